/*
 * Instantiates the heap template here for LowLevelAllocator, matching the header's extern
 * declaration.
 */
#include "Runtime/Allocator/DynamicHeapAllocator.h"

template class DynamicHeapAllocator<LowLevelAllocator>;
