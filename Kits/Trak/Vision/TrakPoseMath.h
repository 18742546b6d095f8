/*
 * Turns a rotation matrix into a quaternion by taking the largest usable component from a square
 * root and dividing the off-diagonal sums and differences by it, so that no division comes near
 * zero.
 */
#pragma once
// Rotation matrix to unit quaternion (x, y, z, w), w kept non-negative.
#include <cmath>

inline void TrakQuaternionFromMatrix(const double m[3][3], float out[4])
{
    double q[4];
    const double trace = m[0][0] + m[1][1] + m[2][2];
    // A positive trace means w is above 0.5, and s is 4w. The identity has trace 3, so s = 4, w =
    // 1 and the rest are 0.
    if (trace > 0)
    {
        const double s = std::sqrt(trace + 1.0) * 2;
        q[0] = (m[2][1] - m[1][2]) / s, q[1] = (m[0][2] - m[2][0]) / s, q[2] = (m[1][0] - m[0][1]) / s;
        q[3] = 0.25 * s;
    }
    else if (m[0][0] > m[1][1] && m[0][0] > m[2][2])
    {
        // Here s is 4x. A half turn about x has the diagonal 1, -1, -1, so s = 4 and the result is
        // (1, 0, 0, 0), where dividing by w would fail.
        const double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2;
        q[0] = 0.25 * s, q[1] = (m[0][1] + m[1][0]) / s, q[2] = (m[0][2] + m[2][0]) / s;
        q[3] = (m[2][1] - m[1][2]) / s;
    }
    else if (m[1][1] > m[2][2])
    {
        const double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2;
        q[0] = (m[0][1] + m[1][0]) / s, q[1] = 0.25 * s, q[2] = (m[1][2] + m[2][1]) / s;
        q[3] = (m[0][2] - m[2][0]) / s;
    }
    else
    {
        const double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2;
        q[0] = (m[0][2] + m[2][0]) / s, q[1] = (m[1][2] + m[2][1]) / s, q[2] = 0.25 * s;
        q[3] = (m[1][0] - m[0][1]) / s;
    }
    // q and -q are the same rotation, so flipping all four signs changes only the form.
    const double sign = q[3] < 0 ? -1.0 : 1.0;
    for (int i = 0; i < 4; ++i)
        out[i] = float(sign * q[i]);
}
