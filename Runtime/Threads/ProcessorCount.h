#pragma once
// The number of processors online, at least 1.
#include <unistd.h>

inline int ProcessorCount()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : int(n);
}
