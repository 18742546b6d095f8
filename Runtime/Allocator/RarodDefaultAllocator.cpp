/*
 * Holds the single instantiation that the header's extern template declaration refers to.
 */
#include "Runtime/Allocator/RarodDefaultAllocator.h"

template class RarodDefaultAllocator<LowLevelAllocator>;
