// Internal calls of Mesh and MeshFilter.
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/GraphicsScripting/GraphicsBindingSupport.h"
#include "Runtime/GraphicsScripting/GraphicsBindings.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Stripifier.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The receiver check comes before the access check in the calls below, because CanAccess needs a
// valid mesh for its test and for the name in its message.
Mesh& MeshOf(MonoObject* self) { return ReceiverOrThrow<Mesh>(self, CLASS_Mesh); }

// Logs "Not allowed to <what> on mesh '<name>'" for a mesh scripts may not read.
bool CanAccess(Mesh& mesh, const char* what)
{
    if (mesh.IsScriptAccessible())
        return true;
    // The mesh is passed along as the object that the log entry belongs to. The formatted string
    // is a temporary that lives until this call returns.
    ErrorStringObject(FormatToString("Not allowed to %s on mesh '%s'", what, mesh.GetName()).c_str(), &mesh);
    return false;
}

// A channel copied out, 12, 16 or 8 bytes per vertex at the stream's stride.
template <class T> MonoArray* ChannelArray(Mesh& mesh, int channel, const char* name, int slot, const char* className)
{
    // A refused mesh is logged by CanAccess, using name as the text of the action, while a missing
    // channel stays silent. Both give the script an empty array, not null, so it can read the
    // length without a test.
    if (!CanAccess(mesh, name) || !mesh.GetVertexData().HasChannel(channel))
        return NewCommonArray(slot, className, 0);
    StrideIterator<T> source = mesh.GetVertexData().ChannelIteratorAs<T>(channel);
    // A null iterator counts as zero vertices, so the loop never reads through it.
    const size_t count = source.IsNull() ? 0 : mesh.GetVertexCount();
    MonoArray* array = NewCommonArray(slot, className, count);
    T* out = ManagedArrayData<T>(array);
    // The source moves on by the vertex stride and the target by sizeof(T). Channels may be
    // interleaved, so a single memcpy over the whole range would mix in data from other channels.
    for (size_t i = 0; i < count; ++i, ++source)
        out[i] = *source;
    return array;
}

MonoArray* IntArray(const dynamic_array<int32_t>& values)
{
    MonoArray* array = NewInt32Array(values.size());
    // For an empty list ManagedArrayData returns null, which memcpy must not be given even for
    // zero bytes.
    if (!values.empty())
        memcpy(ManagedArrayData<int32_t>(array), values.data(), values.size() * sizeof(int32_t));
    return array;
}

// The order matters: the mesh gets its ID and defaults, is then bound to the managed object, and
// is awakened last, when it is fully set up.
void Mesh_CUSTOM_Internal_Create(MonoObject* self)
{
    Mesh* mesh = RAROD_NEW(Mesh, kMemGeometry, kMemGeometry, kCreateObjectDefault);
    AssignNewInstanceID(mesh);
    mesh->SetDefaults();
    BindManagedWrapper(self, mesh);
    mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// Goes without CanAccess, so a mesh that scripts may not read can still be cleared.
void Mesh_CUSTOM_Clear(MonoObject* self, MonoBoolean keepVertexLayout) { MeshOf(self).ClearContents(keepVertexLayout != 0); }
// Answers for both isReadable and canAccess, and gives the same test that CanAccess makes, without
// the log entry.
MonoBoolean Mesh_Get_Custom_PropIsReadable(MonoObject* self) { return MeshOf(self).IsScriptAccessible(); }

// Each read makes a new managed array with a copy of the positions. Scripts should keep it instead
// of reading the property in a loop, and edits reach the mesh only when the array is assigned
// back.
MonoArray* Mesh_Get_Custom_PropVertices(MonoObject* self)
{
    return ChannelArray<Vector3f>(MeshOf(self), kVertexChannelVertex, "access vertices", kCommonVector3, "Vector3");
}
MonoArray* Mesh_Get_Custom_PropNormals(MonoObject* self)
{
    return ChannelArray<Vector3f>(MeshOf(self), kVertexChannelNormal, "access normals", kCommonVector3, "Vector3");
}
// Tangents have four components, so both the element type and the managed class differ from those
// of the normals. The two must be changed together, since the elements are written as raw T
// values.
MonoArray* Mesh_Get_Custom_PropTangents(MonoObject* self)
{
    return ChannelArray<Vector4f>(MeshOf(self), kVertexChannelTangent, "access tangents", kCommonVector4, "Vector4");
}
// Reads texture coordinate channel 0, the counterpart of SetUvChannel(0) in the setter; uv2 pairs
// channel 1 in the same way.
MonoArray* Mesh_Get_Custom_PropUv(MonoObject* self)
{
    return ChannelArray<Vector2f>(MeshOf(self), kVertexChannelTexCoord0, "access uv", kCommonVector2, "Vector2");
}
MonoArray* Mesh_Get_Custom_PropUv2(MonoObject* self)
{
    return ChannelArray<Vector2f>(MeshOf(self), kVertexChannelTexCoord1, "access uv2", kCommonVector2, "Vector2");
}

// The managed array is passed in place, without a copy. A null or empty array arrives as a null
// pointer with length 0.
void Mesh_Set_Custom_PropVertices(MonoObject* self, MonoArray* values)
{
    Mesh& mesh = MeshOf(self);
    if (CanAccess(mesh, "access vertices"))
        mesh.SetVertices(ManagedArrayData<Vector3f>(values), ManagedArrayLength(values));
}
// A refused mesh is logged and left unchanged; no exception reaches the script, here or in the
// other channel setters.
void Mesh_Set_Custom_PropNormals(MonoObject* self, MonoArray* values)
{
    Mesh& mesh = MeshOf(self);
    if (CanAccess(mesh, "access normals"))
        mesh.SetNormals(ManagedArrayData<Vector3f>(values), ManagedArrayLength(values));
}
void Mesh_Set_Custom_PropTangents(MonoObject* self, MonoArray* values)
{
    Mesh& mesh = MeshOf(self);
    if (CanAccess(mesh, "access tangents"))
        mesh.SetTangents(ManagedArrayData<Vector4f>(values), ManagedArrayLength(values));
}
void Mesh_Set_Custom_PropUv(MonoObject* self, MonoArray* values)
{
    Mesh& mesh = MeshOf(self);
    if (CanAccess(mesh, "access uv"))
        mesh.SetUvChannel(0, ManagedArrayData<Vector2f>(values), ManagedArrayLength(values));
}
// Must stay on the same channel as the uv2 getter, or a script would not read back what it wrote.
void Mesh_Set_Custom_PropUv2(MonoObject* self, MonoArray* values)
{
    Mesh& mesh = MeshOf(self);
    if (CanAccess(mesh, "access uv2"))
        mesh.SetUvChannel(1, ManagedArrayData<Vector2f>(values), ManagedArrayLength(values));
}

// The bytes flag, T and the managed class must agree: true goes with ColorRGBA32 and false with
// ColorRGBAf. With the wrong flag, 16-byte float colours would be written into 4-byte elements,
// four times the size of the array.
template <class T> MonoArray* ColorArray(MonoObject* self, int slot, const char* className, bool bytes)
{
    Mesh& mesh = MeshOf(self);
    if (!CanAccess(mesh, "access colors") || !mesh.GetVertexData().HasChannel(kVertexChannelColor))
        return NewCommonArray(slot, className, 0);
    // Sized for every vertex, because the mesh's own colour functions below fill the array without
    // being told its length.
    MonoArray* array = NewCommonArray(slot, className, mesh.GetVertexCount());
    // Both branches are compiled for each T, so the casts are needed even in the branch that a
    // given T never takes.
    if (bytes)
        mesh.GetColors32(reinterpret_cast<ColorRGBA32*>(ManagedArrayData<T>(array)));
    else
        mesh.GetColors(reinterpret_cast<ColorRGBAf*>(ManagedArrayData<T>(array)));
    return array;
}
MonoArray* Mesh_Get_Custom_PropColors(MonoObject* self) { return ColorArray<ColorRGBAf>(self, kCommonColor, "Color", false); }
MonoArray* Mesh_Get_Custom_PropColors32(MonoObject* self)
{
    return ColorArray<ColorRGBA32>(self, kCommonColor32, "Color32", true);
}
void Mesh_Set_Custom_PropColors(MonoObject* self, MonoArray* values)
{
    Mesh& mesh = MeshOf(self);
    if (CanAccess(mesh, "access colors"))
        mesh.SetColors(ManagedArrayData<ColorRGBAf>(values), ManagedArrayLength(values));
}
// Takes byte colours directly, so a script that has Color32 values needn't turn them into floats
// first.
void Mesh_Set_Custom_PropColors32(MonoObject* self, MonoArray* values)
{
    Mesh& mesh = MeshOf(self);
    if (CanAccess(mesh, "access colors"))
        mesh.SetColors32(ManagedArrayData<ColorRGBA32>(values), ManagedArrayLength(values));
}

// Neither bounds call asks CanAccess, so bounds can be read and set on a mesh whose vertices are
// closed to scripts. RecalculateBounds does ask.
void Mesh_CUSTOM_INTERNAL_get_bounds(MonoObject* self, AABB* out) { *out = MeshOf(self).GetLocalAABB(); }
void Mesh_CUSTOM_INTERNAL_set_bounds(MonoObject* self, const AABB* value) { MeshOf(self).SetBounds(*value); }

void Mesh_CUSTOM_RecalculateBounds(MonoObject* self)
{
    Mesh& mesh = MeshOf(self);
    // The text is completed by CanAccess, giving "Not allowed to call RecalculateBounds() on mesh
    // ..." in the log.
    if (CanAccess(mesh, "call RecalculateBounds()"))
        mesh.RecalculateBounds();
}
void Mesh_CUSTOM_RecalculateNormals(MonoObject* self)
{
    Mesh& mesh = MeshOf(self);
    if (CanAccess(mesh, "call RecalculateNormals()"))
        mesh.RecalculateNormals();
}
void Mesh_CUSTOM_Optimize(MonoObject* self) { MeshOf(self); }

MonoArray* Mesh_Get_Custom_PropTriangles(MonoObject* self)
{
    Mesh& mesh = MeshOf(self);
    // Stays empty if access is refused, so the script then gets an array of length 0 instead of
    // null.
    dynamic_array<int32_t> triangles;
    if (CanAccess(mesh, "access triangles"))
        mesh.GetAllTriangles(triangles);
    return IntArray(triangles);
}

void Mesh_Set_Custom_PropTriangles(MonoObject* self, MonoArray* values)
{
    Mesh& mesh = MeshOf(self);
    if (!CanAccess(mesh, "access triangles"))
        return;
    // Submesh 0 takes the triangles first: a refused array leaves every
    // submesh as it was.
    const bool hadNone = mesh.GetSubMeshCount() == 0;
    // Creates submesh 0 for the indices to go into when the mesh has none; the flag lets this be
    // undone if they are refused.
    if (hadNone)
        mesh.SetSubMeshCount(1);
    // On success the count drops to 1, so further submeshes disappear. A mesh with three submeshes
    // ends with one if the array is accepted and keeps three if it is refused; a mesh that had
    // none goes back to none when refused.
    if (mesh.SetSubMeshIndices(ManagedArrayData<int32_t>(values), uint32_t(ManagedArrayLength(values)), 0,
                               kMeshTopologyTriangles))
        mesh.SetSubMeshCount(1);
    else if (hadNone)
        mesh.SetSubMeshCount(0);
}

MonoArray* Mesh_CUSTOM_GetTriangles(MonoObject* self, int submesh)
{
    Mesh& mesh = MeshOf(self);
    dynamic_array<int32_t> triangles;
    // The index is passed on as unsigned, so -1 arrives as 4294967295; the range is left to the
    // mesh to judge.
    if (CanAccess(mesh, "call GetTriangles()"))
        mesh.GetSubMeshTriangles(triangles, uint32_t(submesh));
    return IntArray(triangles);
}

// Replaces the indices of one submesh and leaves the number of submeshes alone, unlike
// set_triangles, which reduces it to one.
void Mesh_CUSTOM_SetTriangles(MonoObject* self, MonoArray* values, int submesh)
{
    Mesh& mesh = MeshOf(self);
    if (CanAccess(mesh, "call SetTriangles()"))
        mesh.SetSubMeshIndices(ManagedArrayData<int32_t>(values), uint32_t(ManagedArrayLength(values)),
                               uint32_t(submesh), kMeshTopologyTriangles);
}

MonoArray* Mesh_CUSTOM_GetIndices(MonoObject* self, int submesh)
{
    Mesh& mesh = MeshOf(self);
    dynamic_array<int32_t> indices;
    if (CanAccess(mesh, "call GetIndices()"))
        mesh.GetSubMeshIndices(indices, uint32_t(submesh));
    return IntArray(indices);
}

// The general form of SetTriangles: the topology comes from the script and is handed on as it is,
// where SetTriangles fixes it to triangles.
void Mesh_CUSTOM_SetIndices(MonoObject* self, MonoArray* values, int topology, int submesh)
{
    Mesh& mesh = MeshOf(self);
    if (CanAccess(mesh, "call SetIndices()"))
        mesh.SetSubMeshIndices(ManagedArrayData<int32_t>(values), uint32_t(ManagedArrayLength(values)),
                               uint32_t(submesh), topology);
}

int Mesh_CUSTOM_GetTopology(MonoObject* self, int submesh)
{
    Mesh& mesh = MeshOf(self);
    // The sign is tested before the conversion to unsigned. With two submeshes, 0 and 1 are
    // accepted, and -1 or 2 is logged.
    if (submesh < 0 || uint32_t(submesh) >= mesh.GetSubMeshCount())
    {
        ErrorStringObject("Failed getting topology. Submesh index is out of bounds.", &mesh);
        // A filler value: only the log entry tells the caller that the index was wrong.
        return 0;
    }
    return mesh.GetSubMesh(uint32_t(submesh)).topology;
}

int Mesh_Get_Custom_PropVertexCount(MonoObject* self) { return int(MeshOf(self).GetVertexCount()); }
int Mesh_Get_Custom_PropSubMeshCount(MonoObject* self) { return int(MeshOf(self).GetSubMeshCount()); }

void Mesh_Set_Custom_PropSubMeshCount(MonoObject* self, int count)
{
    Mesh& mesh = MeshOf(self);
    // Must come before the conversion, which would turn -1 into a request for 4294967295
    // submeshes.
    if (count < 0)
    {
        ErrorStringObject("subMeshCount can't be set to negative value", &mesh);
        return;
    }
    mesh.SetSubMeshCount(uint32_t(count));
}

void Mesh_CUSTOM_SetTriangleStrip(MonoObject* self, MonoArray* values, int submesh)
{
    // Strips are handled by free functions that take the mesh as an argument, not by methods of
    // the mesh as with the other index calls.
    SetMeshTriangleStrip(MeshOf(self), ManagedArrayData<int32_t>(values), uint32_t(ManagedArrayLength(values)),
                         uint32_t(submesh));
}

MonoArray* Mesh_CUSTOM_GetTriangleStrip(MonoObject* self, int submesh)
{
    // Filled by the call below and then copied into a managed array, so the script never holds the
    // mesh's own memory.
    dynamic_array<int32_t> strip;
    GetMeshTriangleStrip(MeshOf(self), uint32_t(submesh), strip);
    return IntArray(strip);
}

MonoArray* Mesh_Get_Custom_PropBoneWeights(MonoObject* self)
{
    Mesh& mesh = MeshOf(self);
    const dynamic_array<BoneInfluence>& skin = mesh.GetSkin();
    // A mesh without skin gives an empty array, whatever its vertex count.
    const size_t count = skin.empty() ? 0 : mesh.GetVertexCount();
    // The smaller count keeps the copy within the skin list: 100 vertices with 80 influences give
    // 80 elements. The copy is raw, so BoneInfluence must have the layout of the managed
    // BoneWeight.
    return NewFilledArray(kCommonBoneWeight, "BoneWeight", skin.data(), std::min(count, skin.size()));
}

void Mesh_Set_Custom_PropBoneWeights(MonoObject* self, MonoArray* values)
{
    // Reads the managed elements directly as BoneInfluence, so this relies on the same matching
    // layout as the getter.
    MeshOf(self).SetBoneWeights(ManagedArrayData<BoneInfluence>(values), ManagedArrayLength(values));
}

MonoArray* Mesh_Get_Custom_PropBindposes(MonoObject* self)
{
    const dynamic_array<Matrix4x4f>& poses = MeshOf(self).GetBindposes();
    // The matrices are copied as one block, which works because they lie next to each other in the
    // list, unlike vertex channels at a stride.
    return NewFilledArray(kCommonMatrix4x4, "Matrix4x4", poses.data(), poses.size());
}

void Mesh_Set_Custom_PropBindposes(MonoObject* self, MonoArray* values)
{
    MeshOf(self).SetBindposes(ManagedArrayData<Matrix4x4f>(values), ManagedArrayLength(values));
}

// The layout of the managed CombineInstance.
struct ManagedCombineInstance
{
    // The mesh is named by its ID, not by an object reference, so the record holds plain values
    // only and can be read in place from the managed array.
    int32_t meshInstanceID;
    int32_t subMeshIndex;
    Matrix4x4f transform;
};

void Mesh_CUSTOM_CombineMeshes(MonoObject* self, MonoArray* combine, MonoBoolean mergeSubMeshes,
                               MonoBoolean useMatrices)
{
    Mesh& mesh = MeshOf(self);
    const size_t count = ManagedArrayLength(combine);
    // Null when the array is null or empty; count is then 0 and the loop doesn't touch it.
    const ManagedCombineInstance* source = ManagedArrayData<ManagedCombineInstance>(combine);
    dynamic_array<CombineInstance> instances(kMemGeometryTemp);
    instances.resize_initialized(count);
    // Each record is translated into the engine's own form, since the two structs differ: one
    // holds an ID, the other a pointer to the mesh.
    for (size_t i = 0; i < count; ++i)
    {
        CombineInstance& instance = instances[i];
        instance.subMeshIndex = source[i].subMeshIndex;
        instance.transform = source[i].transform;
        // Turns the ID into a pointer that is used only until the call below returns, as the list
        // is gone when this function ends.
        instance.mesh = PPtr<Mesh>::FromInstanceID(source[i].meshInstanceID).Resolve();
    }
    mesh.CombineMeshes(instances.data(), instances.size(), mergeSubMeshes != 0, useMatrices != 0);
}

void Mesh_CUSTOM_MarkDynamic(MonoObject* self)
{
    Mesh& mesh = MeshOf(self);
    // Asks the mesh directly instead of through CanAccess, so a closed mesh is skipped without a
    // log entry.
    if (mesh.IsScriptAccessible())
        mesh.MarkDynamic();
}

void MeshFilter_Set_Custom_PropMesh(MonoObject* self, MonoObject* value)
{
    // The filter is required and raises if wrong; the mesh goes through the plain conversion, and
    // its result is passed to SetMesh as it comes.
    ReceiverOrThrow<MeshFilter>(self, CLASS_MeshFilter)
        .SetMesh(static_cast<Mesh*>(ScriptingObjectToObjectOfClass(value, CLASS_Mesh)));
}

MonoObject* MeshFilter_Get_Custom_PropSharedMesh(MonoObject* self)
{
    // Hands out the wrapper of the mesh that the filter refers to and makes no copy here, so a
    // script's edits apply to that very mesh.
    Mesh* mesh = ReceiverOrThrow<MeshFilter>(self, CLASS_MeshFilter).GetMeshReference();
    return ManagedWrapperOf(mesh);
}

// Lets the compiler work out the pointer type of each function, as the signatures in the list
// below differ widely.
template <class F> void Add(const char* name, F function) { RegisterInternalCall(name, function); }
} // namespace

// A getter and its setter are registered separately, so a new property needs both lines. The names
// must match the managed declarations exactly, and two names may share a function, as isReadable
// and canAccess do.
void RegisterMeshBindings()
{
    Add("RarodEngine.Mesh::Internal_Create", &Mesh_CUSTOM_Internal_Create);
    Add("RarodEngine.Mesh::Clear", &Mesh_CUSTOM_Clear);
    Add("RarodEngine.Mesh::get_isReadable", &Mesh_Get_Custom_PropIsReadable);
    Add("RarodEngine.Mesh::get_canAccess", &Mesh_Get_Custom_PropIsReadable);
    Add("RarodEngine.Mesh::get_vertices", &Mesh_Get_Custom_PropVertices);
    Add("RarodEngine.Mesh::set_vertices", &Mesh_Set_Custom_PropVertices);
    Add("RarodEngine.Mesh::get_normals", &Mesh_Get_Custom_PropNormals);
    Add("RarodEngine.Mesh::set_normals", &Mesh_Set_Custom_PropNormals);
    Add("RarodEngine.Mesh::get_tangents", &Mesh_Get_Custom_PropTangents);
    Add("RarodEngine.Mesh::set_tangents", &Mesh_Set_Custom_PropTangents);
    Add("RarodEngine.Mesh::get_uv", &Mesh_Get_Custom_PropUv);
    Add("RarodEngine.Mesh::set_uv", &Mesh_Set_Custom_PropUv);
    Add("RarodEngine.Mesh::get_uv2", &Mesh_Get_Custom_PropUv2);
    Add("RarodEngine.Mesh::set_uv2", &Mesh_Set_Custom_PropUv2);
    Add("RarodEngine.Mesh::get_colors", &Mesh_Get_Custom_PropColors);
    Add("RarodEngine.Mesh::set_colors", &Mesh_Set_Custom_PropColors);
    Add("RarodEngine.Mesh::get_colors32", &Mesh_Get_Custom_PropColors32);
    Add("RarodEngine.Mesh::set_colors32", &Mesh_Set_Custom_PropColors32);
    Add("RarodEngine.Mesh::INTERNAL_get_bounds", &Mesh_CUSTOM_INTERNAL_get_bounds);
    Add("RarodEngine.Mesh::INTERNAL_set_bounds", &Mesh_CUSTOM_INTERNAL_set_bounds);
    Add("RarodEngine.Mesh::RecalculateBounds", &Mesh_CUSTOM_RecalculateBounds);
    Add("RarodEngine.Mesh::RecalculateNormals", &Mesh_CUSTOM_RecalculateNormals);
    Add("RarodEngine.Mesh::Optimize", &Mesh_CUSTOM_Optimize);
    Add("RarodEngine.Mesh::get_triangles", &Mesh_Get_Custom_PropTriangles);
    Add("RarodEngine.Mesh::set_triangles", &Mesh_Set_Custom_PropTriangles);
    Add("RarodEngine.Mesh::GetTriangles", &Mesh_CUSTOM_GetTriangles);
    Add("RarodEngine.Mesh::SetTriangles", &Mesh_CUSTOM_SetTriangles);
    Add("RarodEngine.Mesh::GetIndices", &Mesh_CUSTOM_GetIndices);
    Add("RarodEngine.Mesh::SetIndices", &Mesh_CUSTOM_SetIndices);
    Add("RarodEngine.Mesh::GetTopology", &Mesh_CUSTOM_GetTopology);
    Add("RarodEngine.Mesh::get_vertexCount", &Mesh_Get_Custom_PropVertexCount);
    Add("RarodEngine.Mesh::get_subMeshCount", &Mesh_Get_Custom_PropSubMeshCount);
    Add("RarodEngine.Mesh::set_subMeshCount", &Mesh_Set_Custom_PropSubMeshCount);
    Add("RarodEngine.Mesh::SetTriangleStrip", &Mesh_CUSTOM_SetTriangleStrip);
    Add("RarodEngine.Mesh::GetTriangleStrip", &Mesh_CUSTOM_GetTriangleStrip);
    Add("RarodEngine.Mesh::get_boneWeights", &Mesh_Get_Custom_PropBoneWeights);
    Add("RarodEngine.Mesh::set_boneWeights", &Mesh_Set_Custom_PropBoneWeights);
    Add("RarodEngine.Mesh::get_bindposes", &Mesh_Get_Custom_PropBindposes);
    Add("RarodEngine.Mesh::set_bindposes", &Mesh_Set_Custom_PropBindposes);
    Add("RarodEngine.Mesh::CombineMeshes", &Mesh_CUSTOM_CombineMeshes);
    Add("RarodEngine.Mesh::MarkDynamic", &Mesh_CUSTOM_MarkDynamic);
    Add("RarodEngine.MeshFilter::set_mesh", &MeshFilter_Set_Custom_PropMesh);
    Add("RarodEngine.MeshFilter::get_sharedMesh", &MeshFilter_Get_Custom_PropSharedMesh);
}
