#pragma once
// A ray: an origin and a unit direction.
#include "Runtime/Math/Vector3.h"

struct Ray
{
    Vector3f origin;
    Vector3f direction; // unit length
};
