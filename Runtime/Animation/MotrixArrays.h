#pragma once
// The two motrix array makers the clips and the animator share. Both
// announce the allocation to the allocator's bookkeeping first.
#include <cstddef>
#include "Runtime/Motrix/Allocator.h"
#include "Runtime/Motrix/Skeleton.h"
#include "Runtime/Motrix/Xform.h"

namespace motrix
{
// count xforms in one block, each the identity (t 0, q (0, 0, 0, 1), s 1);
// null for count 0 (the allocator is not called) or when it gives nothing.
xform* CreateXformArray(memory::Allocator& allocator, size_t count, size_t alignment);
// One zeroed header of a skeleton pose (count 0, no data); null when the
// allocator gives nothing.
SkeletonPose* CreateValueArrayHeader(memory::Allocator& allocator, size_t alignment);
} // namespace motrix
