#pragma once
// The component base of everything that draws from the scene (class 25).
// This form holds what bounds readers such as the colliders need: the
// enabled switch, the transform-dirty and bounds-dirty flags, and the cached
// transform info (world matrix, world and local bounds) that each renderer
// class fills through UpdateLocalBounds. Materials, lightmaps, shadows,
// visibility and the renderer scene come with the rendering pipeline; until
// then reading and writing a renderer's file form is refused as not yet
// available.
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

struct TransformInfo
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    float invScale;
    int transformType; // the Transform's scale kind bits
    TransformInfo();
};

class Renderer : public Component
{
    RAROD_DECLARE_CLASS(Renderer, Component)
  public:
    Renderer(MemLabelId label, ObjectCreationMode mode);

    void TransferWrite(StreamWriteTransfer& transfer) override;
    void TransferRead(StreamReadTransfer& transfer) override;
    void TransferRemap(ReferenceRemapTransfer& transfer) override;
    void TransferTypeTree(TypeTreeBuildTransfer& transfer) override;
    static void RegisterMessageHandlers();

    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool GetEnabled() const { return m_Enabled; }
    void MarkTransformDirty();
    void MarkBoundsDirty() { m_BoundsDirty = true; }
    bool IsTransformDirty() const { return m_TransformDirty; }
    bool IsBoundsDirty() const { return m_BoundsDirty; }
    void ClearDirtyFlags() { m_TransformDirty = m_BoundsDirty = false; }

    // Recomputes what is dirty; the caller clears the flags afterwards.
    virtual void UpdateTransformInfo();
    // Writes the local bounds into the transform info (none here).
    virtual void UpdateLocalBounds() {}
    const TransformInfo& GetTransformInfo() const { return m_TransformInfo; }
    // The world bounds, refreshing the transform info when a flag is set.
    void GetWorldAABB(AABB& out);

  protected:
    TransformInfo m_TransformInfo;
    bool m_Enabled;
    bool m_TransformDirty;
    bool m_BoundsDirty;
};
