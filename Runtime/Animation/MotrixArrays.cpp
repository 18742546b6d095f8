/*
 * Creates xform arrays and pose headers in memory taken from the caller's allocator.
 */
#include "Runtime/Animation/MotrixArrays.h"

namespace motrix
{
xform* CreateXformArray(memory::Allocator& allocator, size_t count, size_t alignment)
{
    xform* array = CreateArray<xform>(allocator, count, alignment);
    // The loop must skip a null array, or placement new would write through null.
    if (array != nullptr)
        for (size_t i = 0; i < count; ++i)
            new (array + i) xform(xformIdentity());
    return array;
}

SkeletonPose* CreateValueArrayHeader(memory::Allocator& allocator, size_t alignment)
{
    return CreateZeroedRecord<SkeletonPose>(allocator, alignment);
}
} // namespace motrix
