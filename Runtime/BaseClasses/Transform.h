#pragma once
// The position, rotation and scale of a game object relative to its parent,
// the links of the scene hierarchy, change notification with the cached
// local-to-world matrix, and the world-space queries and setters.
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// Scale kinds of a transform and matrix kinds of a world matrix (bits).
enum TransformKind
{
    kNoScaleTransformKind = 0,
    kUniformScaleTransformKind = 1,
    kNonUniformScaleTransformKind = 2,
    kOddNegativeScaleTransformKind = 4
};

// Flags of a change notification and of the "OnTransformChanged" data.
enum TransformChangedFlags
{
    kPositionChanged = 0x1,
    kRotationChanged = 0x2,
    kScaleChanged = 0x8,
    kParentingChanged = 0x20,
    kAllTransformChanged = kPositionChanged | kRotationChanged | kScaleChanged | kParentingChanged,
    kPositionRotationScaleChanged = kPositionChanged | kRotationChanged | kScaleChanged
};

// Supported-message bit of a game object with "OnTransformChanged" listeners.
enum
{
    kSupportsTransformChanged = 8
};

class Transform : public Component
{
    RAROD_DECLARE_CLASS(Transform, Component)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<TaggedObjectPointer<Transform>> TransformComList;

    enum SetParentOption
    {
        kWorldPositionStays = 1 << 0
    };

    Transform(MemLabelId label, ObjectCreationMode mode);
    ~Transform() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    // The transform's own part of the load repair for a batch whose parent
    // cycles BreakParentCycles has broken: invalid values, the father's list
    // and the child list. Links to transforms not loaded yet are checked when
    // they load. It awakes and loads nothing.
    void RepairLinksAfterLoad();
    // Breaks every parent cycle that the transforms close, in time linear in
    // the transforms (ancestors loaded earlier are skipped in amortised
    // constant time).
    static void BreakParentCycles(Transform* const* transforms, size_t count);
    // The transforms are awoken together (a load, a copy, an activation): each
    // one's awake invalidates and notifies itself only, since the others get
    // their own awake. With freshOnly, transforms awoken before (a reread)
    // keep the full walk of their subtree.
    static void MarkBatchAwake(Transform* const* transforms, size_t count, bool freshOnly);
    void SetDefaults() override;
    uint32_t GetSupportedMessages() override;
    void SetSupportedMessages(uint32_t flags) override;

    // Local values.
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalEulerAngles(const Vector3f& degrees);
    Vector3f GetLocalEulerAngles() const;
    void UpdateScaleKind();
    // For writers that notify once afterwards (the animator's write jobs):
    // the local value alone, no notification, the cached matrix left as it is.
    void SetLocalPositionWithoutNotification(const Vector3f& position) { m_LocalPosition = position; }
    void SetLocalRotationWithoutNotification(const Quaternionf& rotation) { m_LocalRotation = rotation; }
    void SetLocalScaleWithoutNotification(const Vector3f& scale) { m_LocalScale = scale; }
    int GetScaleKind() const { return m_InternalTransformType; }
    bool GetHasChanged() const { return m_HasChanged; }
    void SetHasChanged(bool changed) { m_HasChanged = changed; }
    bool IsMatrixValid() const { return m_HasCachedTransformMatrix; }
    bool HasListeners() const { return m_HasListeners; }

    // Change notification.
    void NotifyTransformChanged(int flags);
    void InvalidateCachedMatrices();
    void SendMessageToHierarchy(const EngineMessage& message, MessageData& data);

    // Visits the transform and its descendants depth first, children in list
    // order, without recursion: enter (transform) before the children, and
    // when it returns true, leave (transform) after them. Each child list is
    // read again at every step, since visitors may change it. A list that
    // loops cannot hold the walk: it ends after as many steps as there are
    // live objects.
    template <class Enter, class Leave> void WalkHierarchy(Enter&& enter, Leave&& leave);
    template <class Enter> void WalkHierarchy(Enter&& enter)
    {
        WalkHierarchy(enter, [](Transform&) {});
    }

    // Hierarchy.
    Transform* ResolveParent() const { return m_Father.Resolve(); }
    Transform* GetParent() const { return ResolveParent(); }
    int GetChildrenCount() const { return int(m_Children.size()); }
    // Null when the entry cannot be resolved.
    Transform* GetChildPtr(int index) const { return ResolveListEntry<Transform>(m_Children, size_t(index)); }
    Transform& GetChild(int index) const { return *GetChildPtr(index); }
    TransformComList& GetChildrenInternal() { return m_Children; }
    // Writers of the father link outside the hierarchy operations (copies,
    // destruction) go through here, which forgets the cached ancestors.
    TaggedObjectPointer<Transform>& GetParentInternal();
    bool ChangeParent(Transform* newParent, int options);
    // The child's index in the list, or the count when it is not there.
    int FindChildPosition(const Transform* child) const;
    static void RemoveFromParentChildList(Transform& transform);
    Transform* FindRootAncestor();
    bool IsDescendantOf(const Transform* other) const;
    int GetDepth() const;
    Transform* FindChildByPath(const char* path);

    // World pose (no cache).
    Vector3f GetWorldPosition() const;
    Quaternionf GetWorldRotation() const;
    void GetWorldPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    int GetWorldPoseAndScaleKind(Vector3f& position, Quaternionf& rotation) const;
    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix3x3f GetWorldScaleMatrix3x3() const;
    Vector3f GetLossyScale() const;

    // Matrices.
    int GetLocalMatrix(Matrix4x4f& out) const;
    int GetLocalToWorldMatrix(Matrix4x4f& out);
    void GetLocalToWorldMatrixCopy(Matrix4x4f& out) { GetLocalToWorldMatrix(out); }
    void GetWorldToLocalMatrix(Matrix4x4f& out) const;
    void GetLocalToWorldMatrixNoScale(Matrix4x4f& out) const;
    void GetWorldToLocalMatrixNoScale(Matrix4x4f& out) const;
    int ComputeMatrixWithScaleSplit(Matrix4x4f& matrix, Matrix4x4f& scaleMatrix, float& uniformScale) const;
    int GetWorldScaleMatrix4x4(Matrix4x4f& out);
    int GetCachedMatrixKind() const { return m_CachedTransformType; }
    static int CombineScaleKind(int bits, const Transform* transform);

    // Points and directions.
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;

    // World setters.
    void SetWorldPosition(const Vector3f& position);
    void SetWorldRotation(const Quaternionf& rotation);
    void SetWorldRotationFromPhysics(const Quaternionf& rotation);
    void SetWorldPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetWorldPositionAndRotationFromPhysics(const Vector3f& position, const Quaternionf& rotation);
    void SetWorldPoseForInterpolation(const Vector3f& position, const Quaternionf& rotation);
    void AlignLocalPointTo(const Vector3f& worldTarget, const Vector3f& localPoint);
    void SetWorldScaleFromMatrix(const Matrix3x3f& rotationAndScale);

    // Rotations (radians).
    void RotateAroundLocalAxis(const Vector3f& axis, float angle);
    void RotateAroundWorldAxis(const Vector3f& axis, float angle);
    void PreRotateByAxisAngle(const Vector3f& unitAxis, float angle);

    // depth counts the nested searches so far (1 for the outermost).
    Transform* FindChildByPathNested(const char* path, int depth);

private:
    void NotifySelf(int flags, bool activate);
    void DetachFromLoopedParent();
    void CheckPendingLinksOnLoad();
    Transform* LoadedParent() const;
    static void ReportHierarchyLoop();
    static int ComputeLocalToWorldMatrixIterative(Transform& transform, Matrix4x4f& out);

    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    Matrix4x4f m_CachedTransformMatrix;
    uint8_t m_CachedTransformType;
    bool m_HasCachedTransformMatrix;
    bool m_HasChanged;
    uint8_t m_InternalTransformType;
    bool m_HasListeners;
    bool m_AwakeInBatch;
    bool m_HasAwoken;
    // An ancestor (or the transform itself) that the cycle check reached from
    // here, valid while m_TopEpoch is the hierarchy's current epoch.
    uint32_t m_TopEpoch;
    Transform* m_TopCache;
    mutable TransformComList m_Children;
    mutable TaggedObjectPointer<Transform> m_Father;

    friend Transform* FindGameObjectByPathNested(const char* path, int depth);
};

template <class Enter, class Leave> void Transform::WalkHierarchy(Enter&& enter, Leave&& leave)
{
    if (!enter(*this))
        return;
    if (m_Children.empty())
    {
        leave(*this);
        return;
    }
    struct Frame
    {
        Transform* transform;
        size_t next;
    };
    dynamic_array<Frame> stack(kMemTransformTemp);
    stack.push_back(Frame{this, 0});
    size_t steps = 0;
    while (!stack.empty())
    {
        Transform* top = stack.back().transform;
        const size_t next = stack.back().next;
        if (next >= top->m_Children.size())
        {
            stack.pop_back();
            leave(*top);
            continue;
        }
        stack.back().next = next + 1;
        Transform* child = ResolveListEntry<Transform>(top->m_Children, next);
        if (child == nullptr)
            continue;
        if (++steps > 4096 && steps > size_t(GetLiveObjectCount()))
        {
            ReportHierarchyLoop();
            while (!stack.empty())
            {
                top = stack.back().transform;
                stack.pop_back();
                leave(*top);
            }
            return;
        }
        if (enter(*child))
            stack.push_back(Frame{child, 0});
    }
}

// The active game object at the path ('/' separated names; a leading '/'
// accepts only roots), or null.
Transform* FindGameObjectByPath(const char* path);

// The deepest nesting of path searches before they give up.
enum
{
    kMaxPathSearchNesting = 2000
};
