/*
 * Supplies the math tests with two transfer visitors and a set of tolerance comparisons. Both
 * visitors walk a value through its own Transfer method, descending into non-arithmetic members
 * and extending a dotted prefix on the way, so a list recorded by one can be given to the other to
 * refill a value in the same order. The comparisons return an AssertionResult, so a failing
 * EXPECT_TRUE prints the values involved and not just false.
 */
#pragma once
// Helpers shared by the math value-type and geometry tests.
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

// Records every leaf field as (dotted name, value), in transfer order.
struct RecordingTransfer
{
    std::vector<std::pair<std::string, double>> fields;
    std::string prefix;

    template <class T> void TransferWithTypeString(T& value, const char* name, const char*, uint32_t meta = 0)
    {
        Transfer(value, name, meta);
    }
    template <class T> void Transfer(T& value, const char* name, uint32_t = 0)
    {
        // Arithmetic leaves are widened to double, which holds a float or a 32-bit integer
        // exactly. Anything else must have a Transfer member that accepts this visitor.
        if constexpr (std::is_arithmetic_v<T>)
            fields.emplace_back(prefix + name, (double)value);
        else
        {
            // The old prefix comes back once the member is done, so siblings don't inherit it: a
            // leaf x inside a member a is recorded as a.x, and the leaf after a has no a. in
            // front.
            const std::string saved = prefix;
            prefix += std::string(name) + ".";
            value.Transfer(*this);
            prefix = saved;
        }
    }
};

// Plays recorded values back into the fields, checking the names match.
struct ReplayTransfer
{
    std::vector<std::pair<std::string, double>> fields;
    size_t next = 0;
    std::string prefix;

    template <class T> void TransferWithTypeString(T& value, const char* name, const char*, uint32_t meta = 0)
    {
        Transfer(value, name, meta);
    }
    template <class T> void Transfer(T& value, const char* name, uint32_t = 0)
    {
        if constexpr (std::is_arithmetic_v<T>)
        {
            // When the recording has run out, ASSERT_LT returns from this one call only: the field
            // keeps its value and the walk goes on to the next field.
            ASSERT_LT(next, fields.size());
            EXPECT_EQ(fields[next].first, prefix + name);
            value = (T)fields[next].second;
            ++next;
        }
        else
        {
            const std::string saved = prefix;
            prefix += std::string(name) + ".";
            value.Transfer(*this);
            prefix = saved;
        }
    }
};

inline ::testing::AssertionResult VectorNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    // The test is written as !(difference <= tolerance) so that a NaN fails; difference >
    // tolerance would be false for NaN and let it pass.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                                 << ", " << b.y << ", " << b.z << ")";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult MatrixNear(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult MatrixNear(const Matrix3x3f& a, const Matrix3x3f& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 9; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

// q and -q are the same rotation.
inline ::testing::AssertionResult RotationNear(const Quaternionf& a, const Quaternionf& b, float tolerance = 1e-5f)
{
    if (CompareApproximately(a, b, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

inline Quaternionf AxisAngle(const Vector3f& axis, float radians)
{
    // A quarter turn about z gives (0, 0, 0.7071, 0.7071). Normalizing first lets callers pass an
    // axis of any ordinary non-zero length.
    const Vector3f n = Normalize(axis) * std::sin(radians * 0.5f);
    return Quaternionf(n.x, n.y, n.z, std::cos(radians * 0.5f));
}
