/*
 * Finds a vector's direction by scaling with its largest component before squaring, so huge inputs
 * do not overflow; the inverse length is then derived from the two scale outputs.
 */
#include "Runtime/Math/Vector3.h"

Vector3f NormalizeRobust(const Vector3f& v, float& outFactor, float& outLargest)
{
    // Components below the epsilon count as 0 when choosing the direction.
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = Abs(v[i]) < kEpsilon ? 0.0f : v[i];

    if (c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f)
    {
        outFactor = 0.0f;
        outLargest = 1.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    // Ties keep the earlier component.
    int k = 0;
    if (Abs(c[1]) > Abs(c[0]))
        k = 1;
    if (Abs(c[2]) > Abs(c[k]))
        k = 2;

    const float largest = Abs(c[k]);
    const int i1 = (k + 1) % 3;
    const int i2 = (k + 2) % 3;
    const float q1 = c[i1] / largest;
    const float q2 = c[i2] / largest;
    // For finite input both ratios lie in [-1, 1], so the root's argument stays between 1 and 3.
    // With (3, -4, 0), q2 is 0.75 and r is 1 / 1.25 = 0.8.
    const float r = 1.0f / Sqrt(1.0f + q1 * q1 + q2 * q2);

    Vector3f out;
    out[k] = c[k] < 0.0f ? -r : r;
    out[i1] = q1 * r;
    out[i2] = q2 * r;
    outFactor = r;
    outLargest = largest;
    return out;
}

Vector3f NormalizeRobustInvLength(const Vector3f& v, float& outInvLength)
{
    float factor, largest;
    Vector3f out = NormalizeRobust(v, factor, largest);
    outInvLength = factor / largest;
    return out;
}
