#pragma once
// The geometry asset: vertices in up to six channels (VertexData), one
// 16-bit index buffer divided into submeshes, skinning data, blend shapes,
// bounds, the copy on the graphics device and the collision data. Every
// component that uses a mesh links a node into its user list and is told
// when it changes ("OnDidModifyMesh", "OnDidModifyMeshBounds") or goes away
// ("OnDidModifyMeshDelete"). Main thread, except AwakeOnLoadingThread.
#include <cstdint>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/SkinningKernels.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Meshes/CollisionMeshData.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

class VBO;
class Mesh;

typedef BoneInfluence4 BoneInfluence;

// One input of Mesh::CombineMeshes.
struct CombineInstance
{
    Mesh* mesh = nullptr; // null when the reference is empty or dead
    int32_t subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f().SetIdentity();
    Vector4f lightmapTilingOffset = Vector4f(1, 1, 0, 0); // applied to the second uv set
};

// A submesh's primitive kind; the values are the device's topology codes.
enum MeshTopology
{
    kMeshTopologyTriangles = kPrimitiveTriangles,
    kMeshTopologyTriangleStrip = kPrimitiveTriangleStrip,
    kMeshTopologyQuads = kPrimitiveQuads,
    kMeshTopologyLines = kPrimitiveLines,
    kMeshTopologyLineStrip = kPrimitiveLineStrip,
    kMeshTopologyPoints = kPrimitivePoints
};
bool IsKnownMeshTopology(int topology);
// Weights that are not finite or below 0 become 0 (a vertex they leave
// without weight follows its first bone); answers how many there were.
int ClampBoneWeights(BoneInfluence* influences, size_t count);

struct SubMesh
{
    static const char* GetTypeString() { return "SubMesh"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    uint32_t firstByte = 0; // of the first index in the index buffer
    uint32_t indexCount = 0;
    int32_t topology = kMeshTopologyTriangles;
    uint32_t firstVertex = 0; // smallest index used
    uint32_t vertexCount = 0; // largest - smallest + 1; 0 when empty
    AABB localAABB = ZeroAABB;
};

struct MeshBlendShape
{
    static const char* GetTypeString() { return "MeshBlendShape"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    EngineString name;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    Vector3f aabbMinDelta = Vector3f::zero;
    Vector3f aabbMaxDelta = Vector3f::zero;
    bool hasNormals = false;
    bool hasTangents = false;
};

struct MeshBlendShapeVertex
{
    static const char* GetTypeString() { return "MeshBlendShapeVertex"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    Vector3f vertex = Vector3f::zero;
    Vector3f normal = Vector3f::zero;
    Vector3f tangent = Vector3f::zero;
    uint32_t index = 0;
};

struct BoneBounds
{
    Vector3f minimum;
    Vector3f maximum;
};

// An intermediate renderer of the rendering layer as the mesh it draws sees
// it: the renderer derives from this and links its node into the mesh's
// second list.
class IntermediateMeshUser
{
  public:
    // The mesh goes away: the renderer forgets its mesh pointer.
    virtual void ForgetMesh() = 0;
    virtual void MeshChanged() = 0;

  protected:
    ~IntermediateMeshUser() = default;
};

// Options of Mesh::SetIndicesWithOptions.
enum
{
    kMeshIndicesAreUInt16 = 1,
    kMeshIndicesOutdateCollision = 4
};

class Mesh : public NamedObject
{
    RAROD_DECLARE_CLASS(Mesh, NamedObject)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    typedef dynamic_array<uint16_t> IndexContainer;
    typedef ListNode<Object> UserNode;
    typedef ListNode<IntermediateMeshUser> IntermediateUserNode;

    Mesh(MemLabelId label, ObjectCreationMode mode);
    ~Mesh() override;

    bool FreeRuntimeResources() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AwakeOnLoadingThread() override;
    void CheckConsistency() override {}
    bool ExcludeFromAssetWalk() const override { return true; }
    int GetMemoryFootprint() const override { return Super::GetMemoryFootprint(); }

    // --- queries ------------------------------------------------------------
    uint32_t GetChannelMask() const { return m_VertexData.GetChannelMask(); }
    uint32_t GetVertexCount() const { return m_VertexData.GetVertexCount(); }
    bool IsScriptAccessible() const { return m_IsReadable; }
    bool HasVertexBytes() const { return m_VertexData.GetDataPtr() != nullptr; }
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    const VertexData& GetVertexData() const { return m_VertexData; }
    VertexData& GetVertexDataForWriting() { return m_VertexData; }
    StrideIterator<uint8_t> ChannelIterator(int channel) const { return m_VertexData.ChannelIterator(channel); }

    // --- vertex data --------------------------------------------------------
    void SetVertices(const Vector3f* data, size_t count);
    void SetNormals(const Vector3f* data, size_t count);
    void SetTangents(const Vector4f* data, size_t count);
    void SetUvChannel(int set, const Vector2f* data, size_t count);
    void SetColors32(const ColorRGBA32* data, size_t count);
    void SetColors(const ColorRGBAf* data, size_t count);
    // The caller provides GetVertexCount() entries; the channel must exist.
    void GetColors32(ColorRGBA32* out) const;
    void GetColors(ColorRGBAf* out) const;
    void CopyVertices(Vector3f* out) const;
    void CopyUvs(int set, Vector2f* out) const;

    // Answers the channels added.
    uint32_t ResizeVertexData(uint32_t vertexCount, uint32_t channelMask, const VertexStreamsLayout& streams,
                              const VertexChannelsLayout& formats);
    uint32_t ResizeVertexDataForSettings(uint32_t vertexCount, uint32_t channelMask);
    void UpdateVertexLayout();
    const VertexStreamsLayout& GetStreamsLayout() const;
    const VertexChannelsLayout& GetChannelsLayout() const;
    void InitChannelsToDefault(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask);

    void CopyTransformedFrom(const Mesh& source, const Matrix4x4f& matrix);
    // Rebuilds this mesh from the instances' meshes, each under its transform
    // when useMatrices is set; one submesh in all, or one an instance.
    void CombineMeshes(const CombineInstance* instances, size_t count, bool mergeSubMeshes, bool useMatrices);
    void ClearContents(bool keepVertexLayout);
    void MarkChanged(uint32_t changedChannels, bool indicesChanged);
    void MarkDynamic() { m_IsDynamic = true; }

    // --- bounds and normals -------------------------------------------------
    void RecalculateBounds();
    void RecalculateBoundsNoNotify();
    void SetBounds(const AABB& box);
    void RecalculateNormals();

    // --- skinning data ------------------------------------------------------
    bool SetBoneWeights(const BoneInfluence* data, size_t count);
    void SetBindposes(const Matrix4x4f* data, size_t count);
    // Per-vertex records for 1, 2 or 4 bones a vertex; null when there is no skin.
    const void* GetSkinInfluence(int bonesPerVertex);
    int GetMaxBoneIndex();
    const dynamic_array<BoneBounds>& GetBonesBounds();
    const dynamic_array<BoneInfluence>& GetSkin() const { return m_Skin; }
    dynamic_array<BoneInfluence>& GetSkinForWriting() { return m_Skin; }
    const dynamic_array<Matrix4x4f>& GetBindposes() const { return m_BindPose; }
    const dynamic_array<MeshBlendShape>& GetBlendShapes() const { return m_Shapes; }

    // --- indices ------------------------------------------------------------
    uint32_t GetSubMeshCount() const { return uint32_t(m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SubMeshes[index]; }
    const IndexContainer& GetIndexBuffer() const { return m_IndexBuffer; }
    const uint16_t* GetSubMeshIndexPointer(uint32_t submesh) const;
    void SetSubMeshCount(uint32_t count);
    bool SetSubMeshIndices(const int32_t* indices, uint32_t count, uint32_t submesh, int topology);
    bool SetIndicesWithOptions(const void* indices, uint32_t count, uint32_t submesh, int topology, int options);
    void GetSubMeshTriangles(dynamic_array<int32_t>& out, uint32_t submesh) const;
    void GetAllTriangles(dynamic_array<int32_t>& out) const;
    void GetSubMeshIndices(dynamic_array<int32_t>& out, uint32_t submesh) const;
    int CountTriangles() const;
    void RecalculateSubMeshVertexRange(uint32_t submesh);
    void RecalculateSubMeshBounds(uint32_t submesh);
    // Every index (of the array, or of the whole index buffer) below the count.
    bool CheckIndicesInRange(uint32_t vertexCount, const uint16_t* indices = nullptr, size_t count = 0) const;
    uint32_t GetTopologyMask() const;

    // --- device copy --------------------------------------------------------
    VBO* GetSharedVBO(uint32_t channelMask);
    void UploadToVBO(uint32_t channelMask);
    bool CopyToVBO(uint32_t channelMask, VBO& vbo);
    void FillVertexBufferData(VertexBufferData& out, uint32_t channelMask);
    void FillIndexBufferData(IndexBufferData& out) const;
    void EnsureColorChannel(uint32_t channelMask);
    VBO* GetVBO() const { return m_VBO; }
    uint32_t GetChannelsInVBO() const { return m_ChannelsInVBO; }
    bool AreVerticesDirty() const { return m_VerticesDirty; }
    bool AreIndicesDirty() const { return m_IndicesDirty; }
    bool IsDynamic() const { return m_IsDynamic; }

    // --- users --------------------------------------------------------------
    void AddObjectUser(UserNode& node) { m_ObjectUsers.push_back(node); }
    void AddIntermediateUser(IntermediateUserNode& node) { m_IntermediateUsers.push_back(node); }
    bool HasObjectUsers() const { return !m_ObjectUsers.empty(); }
    void NotifyObjectUsers(const EngineMessage& message);
    void NotifyIntermediateUsers(bool goingAway);
    // Stored by a renderer that hands the mesh's data to a job or a batch.
    void SetCpuFence(uint32_t fence)
    {
        m_CpuFence = fence;
        m_WaitOnCpuFence = true;
    }
    void WaitOnCpuFence();

    CollisionMeshData& GetCollisionMeshData() { return m_CollisionMesh; }
    // The kit's meshes made from this mesh, cooked on first use and kept.
    NxTriangleMesh* GetSharedTrianglePhysicsMesh() { return m_CollisionMesh.GetTriangleMesh(*this); }
    NxConvexMesh* GetSharedConvexPhysicsMesh() { return m_CollisionMesh.GetConvexMesh(*this); }
    // A new kit mesh from the welded positions and triangles: an NxConvexMesh
    // when convex, else an NxTriangleMesh. With option bits the positions are
    // first taken through the matrix's 3x3 part; option bit 4 flips normals.
    // Null (no message of its own) when anything fails.
    void* CookPhysicsMesh(bool convex, const Matrix4x4f& matrix, int options) const;

    // --- stored settings ----------------------------------------------------
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    uint8_t GetStreamCompression() const { return m_StreamCompression; }
    void SetStreamCompression(uint8_t choice) { m_StreamCompression = choice; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    uint32_t GetInternalMeshID() const { return m_InternalMeshID; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }

  private:
    friend struct CompressedMesh;
    template <class TransferFunction> void TransferVertexArrays(TransferFunction& transfer, bool ownData);
    // Reports and drops what a read file gave that does not fit together.
    void CheckReadData();
    // An error naming this mesh.
    void ReportError(const char* message) const;
    void NotifyBoundsChanged();
    void ClearSkinCaches();
    template <class Element> void SetChannel(int channel, const Element* data, size_t count, const char* name);

    VertexData m_VertexData;
    uint8_t m_MeshCompression;
    uint8_t m_StreamCompression;
    bool m_IsReadable;
    bool m_KeepVertices;
    bool m_KeepIndices;
    uint32_t m_InternalMeshID;
    int32_t m_MeshUsageFlags;
    IndexContainer m_IndexBuffer;
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<MeshBlendShape> m_Shapes;
    dynamic_array<MeshBlendShapeVertex> m_ShapeVertices;
    dynamic_array<BoneBounds> m_CachedBonesBounds;
    dynamic_array<BoneInfluence> m_Skin;
    dynamic_array<BoneInfluence2> m_CachedSkin2;
    dynamic_array<BoneInfluence1> m_CachedSkin1;
    int32_t m_MaxBoneIndex;
    AABB m_LocalAABB;
    CollisionMeshData m_CollisionMesh;
    List<Object> m_ObjectUsers;
    List<IntermediateMeshUser> m_IntermediateUsers;
    uint32_t m_CpuFence;
    bool m_WaitOnCpuFence;
    VBO* m_VBO;
    uint32_t m_ChannelsInVBO;
    bool m_VerticesDirty;
    bool m_IndicesDirty;
    bool m_IsDynamic;
};

// Registers class 43 (its base first).
void RegisterMeshClass();
