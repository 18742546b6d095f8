#include "Runtime/Threads/ProcessorCount.h"
#include <unistd.h>

int ProcessorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 1;
}
