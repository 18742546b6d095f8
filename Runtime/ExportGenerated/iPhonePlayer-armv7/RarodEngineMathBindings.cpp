// Native side of the quaternion, matrix and random internal calls. Value
// types arrive by reference and results leave through the leading out
// pointer, laid out as the managed structs.
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineMathBindings.h"

#include <ctime>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Shorter rotation axes give the identity.
constexpr float kAxisEpsilon = 1e-6f;

void Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis(Quaternionf* value, float angle, const Vector3f* axis)
{
    const float length = Magnitude(*axis);
    if (!(length > kAxisEpsilon))
    {
        *value = Quaternionf::identity();
        return;
    }
    const float half = Deg2Rad(angle) * 0.5f;
    const float s = std::sin(half) / length;
    *value = Quaternionf(axis->x * s, axis->y * s, axis->z * s, std::cos(half));
}

void Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation(Quaternionf* value, const Vector3f* from, const Vector3f* to)
{
    FromToRotationQuaternion(*value, *from, *to);
}

void Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(Quaternionf* value, const Vector3f* forward, const Vector3f* up)
{
    Quaternionf q = Quaternionf::identity();
    if (!QuaternionLookingAlong(*forward, *up, q))
    {
        // Forward along up, or too short to look along: turn +z onto it.
        const float length = Magnitude(*forward);
        if (length > kEpsilon)
        {
            Matrix3x3f m;
            m.SetRotationBetween(Vector3f::zAxis, *forward / length);
            QuaternionFromRotationMatrix(m, q);
        }
        else
            LogString("Look rotation viewing vector is zero");
    }
    *value = q;
}

void Quaternion_CUSTOM_INTERNAL_CALL_Slerp(Quaternionf* value, const Quaternionf* from, const Quaternionf* to, float t)
{
    SlerpQuaternion(*value, *from, *to, Clamp01(t));
}

// Takes the shorter way; the blend is normalised without a zero test.
void Quaternion_CUSTOM_INTERNAL_CALL_Lerp(Quaternionf* value, const Quaternionf* from, const Quaternionf* to, float t)
{
    t = Clamp01(t);
    const Quaternionf& a = *from;
    const Quaternionf b = Dot(a, *to) < 0.0f ? -*to : *to;
    *value = Normalize(Quaternionf(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
                                   a.w + t * (b.w - a.w)));
}

// The conjugate only: exact for unit rotations, which is what scripts hold.
void Quaternion_CUSTOM_INTERNAL_CALL_Inverse(Quaternionf* value, const Quaternionf* rotation)
{
    *value = Conjugate(*rotation);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(Vector3f* value, const Quaternionf* rotation)
{
    QuaternionToEulerAngles(*value, NormalizeOrIdentity(*rotation));
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(Quaternionf* value, const Vector3f* euler)
{
    EulerAnglesToQuaternion(*value, *euler);
}

void Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(Matrix4x4f* value, const Vector3f* position, const Quaternionf* rotation,
                                        const Vector3f* scale)
{
    value->SetTRS(*position, *rotation, *scale);
}

// Xorshift over 128 bits, the one generator scripts draw from.
struct ScriptRandom
{
    uint32_t x, y, z, w;

    explicit ScriptRandom(uint32_t seed) { Seed(seed); }

    void Seed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    uint32_t Next()
    {
        uint32_t t = x ^ (x << 11);
        t ^= t >> 8;
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t;
        return w;
    }
};

// Seeded once, before any script runs, and never reseeded by the engine.
ScriptRandom g_ScriptRandom(static_cast<uint32_t>(std::time(nullptr)));

// Unsigned arithmetic throughout, so that the full int range neither
// overflows nor leaves the range.
int Random_CUSTOM_RandomRangeInt(int min, int max)
{
    const uint32_t low = static_cast<uint32_t>(min);
    const uint32_t high = static_cast<uint32_t>(max);
    if (min < max)
        return static_cast<int>(low + g_ScriptRandom.Next() % (high - low));
    if (min > max)
        return static_cast<int>(low - g_ScriptRandom.Next() % (low - high));
    return min;
}

template <class F>
void Add(const char* name, F* function)
{
    RegisterInternalCall(name, function);
}
} // namespace

void SetScriptRandomSeed(uint32_t seed)
{
    g_ScriptRandom.Seed(seed);
}

void RegisterMathInternalCalls()
{
    Add("RarodEngine.Quaternion::INTERNAL_CALL_AngleAxis", &Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis);
    Add("RarodEngine.Quaternion::INTERNAL_CALL_FromToRotation", &Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation);
    Add("RarodEngine.Quaternion::INTERNAL_CALL_LookRotation", &Quaternion_CUSTOM_INTERNAL_CALL_LookRotation);
    Add("RarodEngine.Quaternion::INTERNAL_CALL_Slerp", &Quaternion_CUSTOM_INTERNAL_CALL_Slerp);
    Add("RarodEngine.Quaternion::INTERNAL_CALL_Lerp", &Quaternion_CUSTOM_INTERNAL_CALL_Lerp);
    Add("RarodEngine.Quaternion::INTERNAL_CALL_Inverse", &Quaternion_CUSTOM_INTERNAL_CALL_Inverse);
    Add("RarodEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad",
        &Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad);
    Add("RarodEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
        &Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad);
    Add("RarodEngine.Matrix4x4::INTERNAL_CALL_TRS", &Matrix4x4_CUSTOM_INTERNAL_CALL_TRS);
    Add("RarodEngine.Random::RandomRangeInt", &Random_CUSTOM_RandomRangeInt);
}
