#pragma once
// The root motion an Animator hands with "OnAnimatorMoveBuiltin" to a
// component that applies it itself (a Rigidbody); the receiver sets handled.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct RootMotionData
{
    Vector3f deltaPosition;     // world space, this update
    Quaternionf targetRotation; // the new root rotation, normalised
    float gravityWeight;
    bool didApply;
};
