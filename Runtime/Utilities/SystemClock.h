#pragma once
// The engine's clock: seconds since the process started, from a monotonic
// clock. Any thread.

// Seconds since the process started.
double SecondsSinceStartup();
// Tests (and tools) replace the clock; null goes back to the monotonic one.
typedef double (*SecondsSinceStartupFunction)();
void SetSecondsSinceStartupFunction(SecondsSinceStartupFunction clock);
