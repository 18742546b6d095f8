#pragma once
// The internal calls of the managed math value types and of the engine's
// random integer.
#include <cstdint>

void RegisterMathInternalCalls();

// Restarts the scripts' random generator from a seed, as process start does
// from the calendar time. Native only: no script can reach it.
void SetScriptRandomSeed(uint32_t seed);
