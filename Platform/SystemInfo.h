#pragma once
// Device, clock and system information as this machine gives them.
#include <string>

// Seconds since the process started, from a monotonic clock.
double SecondsSinceStartup();

// Tests (and tools) replace the clock; null goes back to the monotonic one.
typedef double (*SecondsSinceStartupFunction)();
void SetSecondsSinceStartupFunction(SecondsSinceStartupFunction clock);
