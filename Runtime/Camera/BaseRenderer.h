#pragma once
// The drawable half of every renderer: what culling, the render queues and
// the render loops see. Not an engine object; a Renderer component holds one,
// and so does each intermediate renderer (a drawable that lives for a frame).
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ChannelBindings;
class Object;
class Shader;
namespace Rarod
{
class Material;
}

// A renderer's cached world placement, copied into every visible node.
struct TransformInfo
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    float invScale;    // 1 when the transform has no scale
    int transformType; // the Transform's scale kind bits (2: non-uniform)
    TransformInfo();
};

// The renderer classes; the batching picks its path by it.
enum RendererKind
{
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererLegacyParticle = 5,
    kRendererTrail = 6,
    kRendererParticleSystem = 8
};

enum
{
    kLightmapIndexNone = 255,
    // Has an index but is not drawn lightmapped.
    kLightmapIndexNotLightmapped = 254
};

// Per-renderer property values written into the material before its pass.
// Type 1 with 1 column is a float, type 1 with 4 columns a vector or colour,
// type 4 with 4 columns a matrix; other records are skipped.
struct RendererPropertyBlock
{
    struct Record
    {
        int name; // shader property ID
        uint8_t type;
        uint8_t columns;
        int offset; // of the first value, in floats
    };
    void AddFloat(int name, float value);
    void AddVector(int name, const Vector4f& value);
    void AddMatrix(int name, const Matrix4x4f& value);
    void AddRecord(int name, uint8_t type, uint8_t columns, const float* values, int count);

    dynamic_array<Record> records;
    dynamic_array<float> values;
};

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererKind kind);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // Draws one sub-mesh with the pass's channel bindings.
    virtual void Render(int subsetIndex, const ChannelBindings& channels) = 0;
    // Recomputes the transform info from the dirty flags (the caller clears them).
    virtual void UpdateTransformInfo() = 0;
    virtual void BecameVisible() { m_IsVisibleInScene = true; }
    virtual void BecameInvisible() { m_IsVisibleInScene = false; }
    virtual int GetLayer() const = 0;
    // Subtracted from the sort distance.
    virtual float SortDepthBias() const { return 0; }
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Object> GetMaterial(int index) const = 0;
    virtual int GetSubsetIndex(int materialIndex) const { return materialIndex; }
    // Non-zero for a renderer drawn from a combined static mesh.
    virtual int GetStaticBatchIndex() const { return 0; }
    // Whether the draw-call batcher may merge this renderer's draws with
    // others of its kind (a particle system drawing meshes may not).
    virtual bool MergesInDrawBatches() const { return true; }
    virtual uint32_t GetMeshSortKey() const { return 0; }

    RendererKind GetRendererKind() const { return RendererKind(m_RendererKind); }

    // -1 for none (255).
    int GetLightmapIndex() const { return m_LightmapIndex == kLightmapIndexNone ? -1 : m_LightmapIndex; }
    // -1 stores none; 0..255 are kept; anything else is refused with an error.
    void SetLightmapIndex(int index);
    uint8_t GetLightmapIndexByte() const { return m_LightmapIndex; }
    bool IsLightmapped() const { return m_LightmapIndex < kLightmapIndexNotLightmapped; }
    bool HasLightmapIndex() const { return m_LightmapIndex != kLightmapIndexNone; }
    const Vector4f& GetLightmapTilingOffset() const { return m_LightmapTilingOffset; }
    void SetLightmapTilingOffset(const Vector4f& st) { m_LightmapTilingOffset = st; }
    bool GetCastShadows() const { return m_CastShadows; }
    void SetCastShadows(bool cast) { m_CastShadows = cast; }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive; }

    // Seen by a camera since it last became invisible.
    bool IsVisibleInScene() const { return m_IsVisibleInScene; }
    bool IsTransformDirty() const { return m_TransformDirty; }
    bool IsBoundsDirty() const { return m_BoundsDirty; }
    void ClearDirtyFlags() { m_TransformDirty = m_BoundsDirty = false; }
    const TransformInfo& GetTransformInfo() const { return m_TransformInfo; }
    // The world bounds; refreshes the transform info first when a flag is set.
    void GetWorldAABB(AABB& out);
    // Refreshes the transform info when a flag is set, then clears both.
    void RefreshTransformInfoIfDirty();

    // Takes ownership of the block (null removes it).
    void SetCustomProperties(RendererPropertyBlock* block);
    const RendererPropertyBlock* GetCustomProperties() const { return m_CustomProperties; }
    // Writes the block's values under the names the shader's subshader uses
    // into the material before its pass. False without a block (the material
    // is used unchanged); true otherwise, telling the loop that the
    // material's state may have changed.
    bool ApplyCustomProperties(Rarod::Material& material, Shader* shader, int subShaderIndex);

protected:
    Vector4f m_LightmapTilingOffset;
    uint8_t m_RendererKind;
    uint8_t m_LightmapIndex;
    bool m_CastShadows;
    bool m_ReceiveShadows;
    bool m_IsVisibleInScene;
    bool m_TransformDirty;
    bool m_BoundsDirty;
    TransformInfo m_TransformInfo;
    RendererPropertyBlock* m_CustomProperties;
};
