#include "Runtime/Threads/ProcessorCount.h"
#include <sched.h>
#include <unistd.h>

int ProcessorCount()
{
    // The processors the process may run on: one given a part of the machine
    // (a container's or taskset's share) gets that many workers, not one per
    // core it cannot use.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
    {
        const int usable = CPU_COUNT(&set);
        if (usable > 0)
            return usable;
    }
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 1;
}
