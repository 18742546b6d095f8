#pragma once
// Each test executable's one list of libraries whose classes it has: written
// by the build from the executable's CMake line (rarod_add_tests CLASSES) and
// called by the test main before any test runs.
void RegisterTestClasses();
