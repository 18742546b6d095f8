#pragma once
// Whether a segment passes through an axis-aligned box: the shadow and
// occlusion rays the frame tests cast against the boxes of their scenes.
#include <algorithm>
#include <cmath>
#include <utility>
#include "Runtime/Math/Vector3.h"

inline bool SegmentHitsBox(const Vector3f& a, const Vector3f& b, const Vector3f& mn, const Vector3f& mx)
{
    float t0 = 0, t1 = 1;
    const Vector3f d = b - a;
    for (int k = 0; k < 3; ++k)
    {
        if (std::fabs(d[k]) < 1e-9f)
        {
            if (a[k] < mn[k] || a[k] > mx[k])
                return false;
            continue;
        }
        float u = (mn[k] - a[k]) / d[k], v = (mx[k] - a[k]) / d[k];
        if (u > v)
            std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        if (t0 > t1)
            return false;
    }
    return true;
}
