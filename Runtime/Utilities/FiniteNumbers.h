#pragma once
// The one check numbers cross where they enter the engine from a script or a
// data file: a time, delay, speed, weight, volume, position, velocity, force,
// torque or mass that is not finite, or too large for the arithmetic it feeds,
// is refused or brought into range here, with one report the first time each
// kind is met, so nothing inside has to guard against it.
#include <cmath>
#include <limits>

// The largest magnitude of a position, velocity, force or torque: its square
// and the sums of a few squares stay finite in float.
const float kMaxWorldMagnitude = 1e18f;

inline bool IsFiniteNumber(float value)
{
    return std::isfinite(value);
}

// Reports `message` as an error the first time `kind` is met in this run;
// later values of that kind are handled the same way without a report.
void ReportNumberOnce(const char* kind, const char* message);

// A delay given to `call`: false (and a report naming the call) when it is
// not finite, so the call is not made.
bool CheckDelay(float delay, const char* call);

// `value` given to `call` as `what`: a non-finite one becomes `fallback`, a
// finite one is clamped to [low, high]; either change is reported once.
float CheckNumber(float value, const char* call, const char* what, float fallback, float low, float high);

// The same with the range a position, velocity, force or torque may have.
inline float CheckWorldNumber(float value, const char* call, const char* what, float fallback = 0.0f)
{
    return CheckNumber(value, call, what, fallback, -kMaxWorldMagnitude, kMaxWorldMagnitude);
}

// Each component of a three-vector through CheckWorldNumber.
template <class V>
V CheckWorldVector(V value, const char* call, const char* what)
{
    value.x = CheckWorldNumber(value.x, call, what);
    value.y = CheckWorldNumber(value.y, call, what);
    value.z = CheckWorldNumber(value.z, call, what);
    return value;
}

// A rotation (or an axis and angle as four numbers) given to `call`: false,
// reported once, when any of its numbers is not finite.
bool CheckRotation(float x, float y, float z, float w, const char* call);
template <class Q>
bool CheckRotation(const Q& q, const char* call)
{
    return CheckRotation(q.x, q.y, q.z, q.w, call);
}

// A finite rotation whose numbers are too large to square, scaled down to
// the same turn; any other is returned as it is.
template <class Q>
Q WithinWorldRange(Q q)
{
    const float m = std::fmax(std::fmax(std::fabs(q.x), std::fabs(q.y)), std::fmax(std::fabs(q.z), std::fabs(q.w)));
    if (m > kMaxWorldMagnitude)
    {
        q.x /= m;
        q.y /= m;
        q.z /= m;
        q.w /= m;
    }
    return q;
}

// Forgets which kinds were reported (tests).
void ResetNumberReports();
