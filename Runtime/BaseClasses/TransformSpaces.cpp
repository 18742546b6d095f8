// The world-space side of Transform: poses walked up the parent chain, the
// cached local-to-world matrix, conversions between spaces, world setters
// and rotations about an axis.
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/Transform.h"

namespace
{
// Longest run of uncached transforms that GetLocalToWorldMatrix gathers in its fixed array. With
// 40 uncached in a row, the nearest 31 go in the array and the 32nd becomes the base, computed by
// ComputeLocalToWorldMatrixIterative.
const int kMaxCachedChain = 31;

Vector3f RotateByMatrixOf(const Quaternionf& q, const Vector3f& v)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m.MultiplyVector3(v);
}

// Bits 1 and 2 or-ed, bit 4 exclusive-or-ed.
int CombineKinds(int a, int b)
{
    // Two mirrored transforms cancel out, so bit 4 has to follow parity while the other bits only
    // accumulate. Kinds 6 and 5 give 3: bits 1 and 2 are both kept and the two 4s cancel.
    return ((a | b) & ~kOddNegativeScaleTransformKind) | ((a ^ b) & kOddNegativeScaleTransformKind);
}

// One non-uniform scale in the chain makes the whole chain non-uniform, so bit 1 gives way to bit
// 2: 3 becomes 2 and 7 becomes 6. A kind without bit 2 passes unchanged.
int ClearUniformUnderNonUniform(int kind)
{
    return (kind & kNonUniformScaleTransformKind) ? (kind & ~kUniformScaleTransformKind) : kind;
}

// 1/s per axis, 0 where |s| is not above the epsilon.
Vector3f InverseScale(const Vector3f& s)
{
    // A flattened axis has no inverse. Using 0 keeps the results finite, at the price of losing
    // that coordinate: (2, 0, 4) gives (0.5, 0, 0.25).
    return Vector3f(std::fabs(s.x) > kEpsilon ? 1.0f / s.x : 0.0f, std::fabs(s.y) > kEpsilon ? 1.0f / s.y : 0.0f,
                    std::fabs(s.z) > kEpsilon ? 1.0f / s.z : 0.0f);
}

Matrix3x3f RotationScale(const Quaternionf& q, const Vector3f& s)
{
    Matrix3x3f r, scale;
    QuaternionToMatrix3x3(q, r);
    scale.SetScale(s);
    return r * scale;
}
} // namespace

// ---------------------------------------------------------------------------
// World pose

Vector3f Transform::GetWorldPosition() const
{
    // The local position is already in the parent's space, so the walk starts at the parent. Each
    // ancestor scales, then rotates, then translates: position (1, 0, 0) under an unrotated parent
    // at (5, 0, 0) with scale 2 ends at (7, 0, 0).
    Vector3f p = m_LocalPosition;
    for (const Transform* a = ResolveParent(); a != nullptr; a = a->ResolveParent())
        p = RotateByMatrixOf(a->m_LocalRotation, Scale(a->m_LocalScale, p)) + a->m_LocalPosition;
    return p;
}

// Ancestors multiply from the left, nearest first. Scales play no part, so a mirroring ancestor
// leaves no trace in the result.
Quaternionf Transform::GetWorldRotation() const
{
    Quaternionf r = m_LocalRotation;
    for (const Transform* a = ResolveParent(); a != nullptr; a = a->ResolveParent())
        r = a->m_LocalRotation * r;
    return r;
}

void Transform::GetWorldPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    GetWorldPoseAndScaleKind(position, rotation);
}

// Does the work of GetWorldPosition and GetWorldRotation in a single climb and folds in the scale
// kinds on the way. The uniform bit is cleared only at the end, once the whole chain has been
// combined.
int Transform::GetWorldPoseAndScaleKind(Vector3f& position, Quaternionf& rotation) const
{
    Vector3f p = m_LocalPosition;
    Quaternionf r = m_LocalRotation;
    int kind = m_InternalTransformType;
    for (const Transform* a = ResolveParent(); a != nullptr; a = a->ResolveParent())
    {
        p = RotateByMatrixOf(a->m_LocalRotation, Scale(a->m_LocalScale, p)) + a->m_LocalPosition;
        r = a->m_LocalRotation * r;
        kind = CombineKinds(kind, a->m_InternalTransformType);
    }
    position = p;
    rotation = r;
    return ClearUniformUnderNonUniform(kind);
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    Matrix3x3f m = RotationScale(m_LocalRotation, m_LocalScale);
    for (const Transform* a = ResolveParent(); a != nullptr; a = a->ResolveParent())
        m = RotationScale(a->m_LocalRotation, a->m_LocalScale) * m;
    return m;
}

// Takes the world rotation off the left of the full product, using the conjugate as the inverse,
// which holds for unit quaternions. A rotated child under a non-uniformly scaled ancestor can
// leave shear in the off-diagonal elements.
Matrix3x3f Transform::GetWorldScaleMatrix3x3() const
{
    Matrix3x3f inverseRotation;
    QuaternionToMatrix3x3(Conjugate(GetWorldRotation()), inverseRotation);
    return inverseRotation * GetWorldRotationAndScale();
}

// Keeps only the diagonal, so shear is dropped. Under a parent scaled (2, 1, 1), an unscaled child
// turned 90 degrees about z reports (1, 2, 1); turned 45 degrees it reports (1.5, 1.5, 1), and the
// off-diagonal 0.5s are lost.
Vector3f Transform::GetLossyScale() const
{
    Matrix3x3f m = GetWorldScaleMatrix3x3();
    return Vector3f(m[0], m[4], m[8]);
}

// ---------------------------------------------------------------------------
// Matrices

int Transform::GetLocalMatrix(Matrix4x4f& out) const
{
    // The stored kind decides, not the scale itself: while the kind says no scale, m_LocalScale is
    // ignored here. Code that writes the scale must therefore bring the kind up to date, as
    // SetWorldScaleFromMatrix does through UpdateScaleKind.
    if (m_InternalTransformType == kNoScaleTransformKind)
        out.SetTranslationRotation(m_LocalPosition, m_LocalRotation);
    else
        out.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    return m_InternalTransformType;
}

// Turns or-ed kinds into a final kind. An or cannot tell one mirror from two, so when bit 4 is set
// it is recounted from the transform up to the root. A child and parent both of kind 6 arrive as 6
// and come out as 2. Without bit 4 no climb is needed.
int Transform::CombineScaleKind(int bits, const Transform* transform)
{
    int result = bits;
    if (bits & kOddNegativeScaleTransformKind)
    {
        result = bits & ~kOddNegativeScaleTransformKind;
        for (const Transform* t = transform; t != nullptr; t = t->ResolveParent())
            result = CombineKinds(result, t->m_InternalTransformType);
    }
    return ClearUniformUnderNonUniform(result);
}

// Multiplies up the chain until the root or a cached ancestor, and caches the result for this
// transform only. The ancestors passed on the way stay uncached, so an uncached transform does not
// prove that those below it are uncached too; code that clears caches must not rely on that.
int Transform::ComputeLocalToWorldMatrixIterative(Transform& transform, Matrix4x4f& out)
{
    if (transform.m_HasCachedTransformMatrix)
    {
        out = transform.m_CachedTransformMatrix;
        return transform.m_CachedTransformType;
    }
    int bits = transform.GetLocalMatrix(out);
    for (Transform* a = transform.ResolveParent(); a != nullptr; a = a->ResolveParent())
    {
        if (a->m_HasCachedTransformMatrix)
        {
            out = a->m_CachedTransformMatrix * out;
            bits |= a->m_CachedTransformType;
            break;
        }
        Matrix4x4f local;
        bits |= a->GetLocalMatrix(local);
        out = local * out;
    }
    transform.m_CachedTransformMatrix = out;
    transform.m_CachedTransformType = uint8_t(CombineScaleKind(bits, &transform));
    transform.m_HasCachedTransformMatrix = true;
    // These are the raw or-ed bits, where 4 only means that a mirror was met somewhere; the parity
    // is in m_CachedTransformType. The caller just or-s them into its own bits.
    return bits;
}

int Transform::GetLocalToWorldMatrix(Matrix4x4f& out)
{
    if (m_HasCachedTransformMatrix)
    {
        out = m_CachedTransformMatrix;
        return m_CachedTransformType;
    }

    // The uncached part of the chain, nearest first; a deeper rest is
    // computed without recursion by the iterative walk.
    Transform* chain[kMaxCachedChain];
    int count = 0;
    Transform* base = nullptr;
    int bits = 0;
    for (Transform* t = this; t != nullptr; t = t->ResolveParent())
    {
        if (t != this && t->m_HasCachedTransformMatrix)
        {
            base = t;
            break;
        }
        if (count == kMaxCachedChain)
        {
            base = t;
            // The base's own cache serves as the output, since the loop below reads
            // base->m_CachedTransformMatrix.
            bits = ComputeLocalToWorldMatrixIterative(*t, t->m_CachedTransformMatrix);
            break;
        }
        chain[count++] = t;
    }

    // Runs from the topmost gathered transform down to this one, because each matrix is built on
    // the one just cached above it. Every transform in the array ends up cached, so later queries
    // from siblings can stop early.
    for (int i = count - 1; i >= 0; --i)
    {
        Transform* c = chain[i];
        Matrix4x4f local;
        int kind = c->GetLocalMatrix(local);
        if (base != nullptr)
        {
            c->m_CachedTransformMatrix = base->m_CachedTransformMatrix * local;
            bits |= kind | base->m_CachedTransformType;
        }
        else
        {
            c->m_CachedTransformMatrix = local;
            bits |= kind;
        }
        c->m_CachedTransformType = uint8_t(CombineScaleKind(bits, c));
        c->m_HasCachedTransformMatrix = true;
        base = c;
    }
    out = m_CachedTransformMatrix;
    return m_CachedTransformType;
}

// Multiplies the inverses of each level instead of inverting the finished matrix, so a zero scale
// yields zeros on that axis rather than a singular inversion. It neither reads nor fills the
// cache.
void Transform::GetWorldToLocalMatrix(Matrix4x4f& out) const
{
    // From the root down, so a deep hierarchy costs no stack.
    std::vector<const Transform*> chain;
    for (const Transform* a = this; a != nullptr; a = a->ResolveParent())
        chain.push_back(a);
    out.SetIdentity();
    for (size_t i = chain.size(); i-- > 0;)
    {
        const Transform& a = *chain[i];
        Matrix4x4f m;
        m.SetTranslationRotationInverse(a.m_LocalPosition, a.m_LocalRotation);
        out = m * out;
        if (a.m_InternalTransformType != kNoScaleTransformKind)
        {
            Matrix4x4f inverseScale;
            inverseScale.SetScale(InverseScale(a.m_LocalScale));
            out = inverseScale * out;
        }
    }
}

// Only the axes are free of scale; the position still includes the effect of the ancestors'
// scales.
void Transform::GetLocalToWorldMatrixNoScale(Matrix4x4f& out) const
{
    Vector3f p;
    Quaternionf r;
    GetWorldPositionAndRotation(p, r);
    out.SetTranslationRotation(p, r);
}

void Transform::GetWorldToLocalMatrixNoScale(Matrix4x4f& out) const
{
    Vector3f p;
    Quaternionf r;
    GetWorldPositionAndRotation(p, r);
    out.SetTranslationRotationInverse(p, r);
}

// What is left of a world matrix once the world rotation and position are
// taken off: its scale (and shear), with no translation.
static void ScaleLeftOf(const Matrix4x4f& world, const Vector3f& p, const Quaternionf& r, Matrix4x4f& out)
{
    Matrix4x4f inverse;
    inverse.SetTranslationRotationInverse(p, r);
    out = inverse * world;
    // The translation should already cancel; clearing it removes rounding residue.
    out[12] = out[13] = out[14] = 0.0f;
}

// Without non-uniform scale, the matrix keeps its scale, scaleMatrix is identity and uniformScale
// is the product of the x scales, such as 2 * 3 = 6. Otherwise the matrix is reduced to rotation
// and translation, scaleMatrix takes the scale and shear, and uniformScale is 1.
int Transform::ComputeMatrixWithScaleSplit(Matrix4x4f& matrix, Matrix4x4f& scaleMatrix, float& uniformScale) const
{
    uniformScale = m_LocalScale.x;
    int kind = m_InternalTransformType;
    GetLocalMatrix(matrix);
    for (const Transform* a = ResolveParent(); a != nullptr; a = a->ResolveParent())
    {
        kind = CombineKinds(kind, a->m_InternalTransformType);
        Matrix4x4f local;
        a->GetLocalMatrix(local);
        matrix = local * matrix;
        uniformScale *= a->m_LocalScale.x;
    }
    kind = ClearUniformUnderNonUniform(kind);
    if ((kind & kNonUniformScaleTransformKind) == 0)
    {
        scaleMatrix.SetIdentity();
        return kind;
    }
    Vector3f p;
    Quaternionf r;
    GetWorldPositionAndRotation(p, r);
    // Must come before the next line, which overwrites the full matrix that this reads.
    ScaleLeftOf(matrix, p, r, scaleMatrix);
    matrix.SetTranslationRotation(p, r);
    uniformScale = 1.0f;
    return kind;
}

int Transform::GetWorldScaleMatrix4x4(Matrix4x4f& out)
{
    Matrix4x4f m;
    int kind = GetLocalToWorldMatrix(m);
    if ((kind & (kUniformScaleTransformKind | kNonUniformScaleTransformKind)) == 0)
    {
        out.SetIdentity();
        return kind;
    }
    Vector3f p;
    Quaternionf r;
    GetWorldPositionAndRotation(p, r);
    ScaleLeftOf(m, p, r, out);
    return kind;
}

// ---------------------------------------------------------------------------
// Points and directions

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    // Starts at this transform, not at its parent as GetWorldPosition does, since the point lies
    // in this transform's own space. The origin maps to the world position.
    Vector3f p = point;
    for (const Transform* a = this; a != nullptr; a = a->ResolveParent())
        p = RotateByMatrixOf(a->m_LocalRotation, Scale(a->m_LocalScale, p)) + a->m_LocalPosition;
    return p;
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return RotateByMatrixOf(GetWorldRotation(), direction);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    std::vector<const Transform*> chain;
    for (const Transform* a = this; a != nullptr; a = a->ResolveParent())
        chain.push_back(a);
    Vector3f v = point;
    // Undoes TransformPoint in reverse: root first, and at each level translation, then rotation,
    // then scale. On an axis with zero scale the result is 0, whatever the input.
    for (size_t i = chain.size(); i-- > 0;)
    {
        const Transform& a = *chain[i];
        v = RotateByMatrixOf(Conjugate(a.m_LocalRotation), v - a.m_LocalPosition);
        if (a.m_InternalTransformType != kNoScaleTransformKind)
            v = Scale(v, InverseScale(a.m_LocalScale));
    }
    return v;
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateByMatrixOf(Conjugate(GetWorldRotation()), direction);
}

// ---------------------------------------------------------------------------
// World setters

void Transform::SetWorldPosition(const Vector3f& position)
{
    const Transform* parent = ResolveParent();
    // The local position is expressed in the parent's space, so the parent does the conversion,
    // not this transform.
    m_LocalPosition = parent ? parent->InverseTransformPoint(position) : position;
    NotifyTransformChanged(kPositionChanged);
}

void Transform::SetWorldRotation(const Quaternionf& rotation)
{
    const Transform* parent = ResolveParent();
    m_LocalRotation = NormalizeOrIdentity(parent ? Conjugate(parent->GetWorldRotation()) * rotation : rotation);
    NotifyTransformChanged(kRotationChanged);
}

// Unlike SetWorldRotation, stores the product as it comes, without normalising it.
void Transform::SetWorldRotationFromPhysics(const Quaternionf& rotation)
{
    const Transform* parent = ResolveParent();
    m_LocalRotation = parent ? Conjugate(parent->GetWorldRotation()) * rotation : rotation;
    NotifyTransformChanged(kRotationChanged);
}

void Transform::SetWorldPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    const Transform* parent = ResolveParent();
    if (parent != nullptr)
    {
        m_LocalPosition = parent->InverseTransformPoint(position);
        m_LocalRotation = Conjugate(parent->GetWorldRotation()) * rotation;
    }
    else
    {
        m_LocalPosition = position;
        m_LocalRotation = rotation;
    }
    NotifyTransformChanged(kPositionChanged | kRotationChanged);
}

// Writes the local pose without notifying, and leaves any cached matrix in place. A caller that
// needs the change seen must notify afterwards, as SetWorldPositionAndRotationFromPhysics does.
void Transform::SetWorldPoseForInterpolation(const Vector3f& position, const Quaternionf& rotation)
{
    const Transform* parent = ResolveParent();
    if (parent != nullptr)
    {
        m_LocalPosition = parent->InverseTransformPoint(position);
        m_LocalRotation = NormalizeOrIdentity(Conjugate(parent->GetWorldRotation()) * rotation);
    }
    else
    {
        m_LocalPosition = position;
        m_LocalRotation = NormalizeOrIdentity(rotation);
    }
}

void Transform::SetWorldPositionAndRotationFromPhysics(const Vector3f& position, const Quaternionf& rotation)
{
    SetWorldPoseForInterpolation(position, rotation);
    NotifyTransformChanged(kPositionChanged | kRotationChanged);
}

void Transform::AlignLocalPointTo(const Vector3f& worldTarget, const Vector3f& localPoint)
{
    // Shifts the transform by the gap between the target and the point's present place. With the
    // transform at 10, the point at 12 and the target at 15, it moves to 13, which carries the
    // point to 15.
    SetWorldPosition(worldTarget - TransformPoint(localPoint) + GetWorldPosition());
}

void Transform::SetWorldScaleFromMatrix(const Matrix3x3f& rotationAndScale)
{
    // With the own scale set to one, the inverse below removes just the ancestors and the own
    // rotation, leaving the wanted local scale on the diagonal. Under a parent of scale 2, a
    // target scale of 6 gives 3.
    m_LocalScale = Vector3f::one;
    Matrix3x3f m = GetWorldRotationAndScale();
    m.Invert();
    Matrix3x3f n = m * rotationAndScale;
    m_LocalScale = Vector3f(n[0], n[4], n[8]);
    UpdateScaleKind();
    NotifyTransformChanged(kPositionRotationScaleChanged);
}

// ---------------------------------------------------------------------------
// Rotations

void Transform::PreRotateByAxisAngle(const Vector3f& unitAxis, float angle)
{
    // Multiplying on the left turns about an axis given in the parent's space. The axis must have
    // unit length, as the division by the magnitude does not correct the angle: an axis of length
    // 2 would turn a 90 degree request into about 127.
    float half = angle * 0.5f;
    float s = std::sin(half);
    Quaternionf a(unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(half));
    Quaternionf q = a * m_LocalRotation;
    m_LocalRotation = q / Magnitude(q);
    NotifyTransformChanged(kRotationChanged);
}

void Transform::RotateAroundLocalAxis(const Vector3f& axis, float angle)
{
    // The test is on the squared length. An axis too short to normalise changes nothing and sends
    // no notification.
    if (SqrMagnitude(axis) <= kEpsilon)
        return;
    PreRotateByAxisAngle(Normalize(axis), angle);
}

void Transform::RotateAroundWorldAxis(const Vector3f& axis, float angle)
{
    // The axis is brought into this transform's own space, which is why the turn is multiplied on
    // the right below, where PreRotateByAxisAngle multiplies on the left.
    Vector3f local = InverseTransformDirection(axis);
    if (SqrMagnitude(local) <= kEpsilon)
        return;
    local = Normalize(local);
    float half = angle * 0.5f;
    float s = std::sin(half);
    Quaternionf a(local.x * s, local.y * s, local.z * s, std::cos(half));
    Quaternionf q = m_LocalRotation * a;
    m_LocalRotation = q / Magnitude(q);
    NotifyTransformChanged(kRotationChanged);
}
