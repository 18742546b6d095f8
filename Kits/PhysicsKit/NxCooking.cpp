// Mesh cooking into the kit's own form, and reading cooked meshes back.
//
// Cooked form (little-endian words through the stream): the tag "RKTM"
// (triangle mesh) or "RKCM" (convex mesh), the form version 1, the mesh
// flags, the vertex count, the triangle count (triangle meshes), the
// vertices as three floats each, the triangles as three 32-bit indices each,
// and the closing tag "DONE".
#include <cstring>
#include "Kits/PhysicsKit/NxKitInternal.h"

namespace
{
const NxU32 kTriangleTag = 0x4D544B52; // "RKTM"
const NxU32 kConvexTag = 0x4D434B52;   // "RKCM"
const NxU32 kEndTag = 0x454E4F44;      // "DONE"
const NxU32 kFormVersion = 1;
// Limit on vertex and triangle counts, 4,194,304, applied both when cooking and when reading. It
// bounds what a damaged count can make the reader allocate, about 48 MB for the points.
const NxU32 kMaxCount = 1u << 22;

// Process-wide and borrowed, not owned: the stream must stay alive until NxCloseCooking or another
// NxInitCooking replaces it. Null means that failures go unreported, while g_CookingReady alone
// decides whether cooking runs.
NxUserOutputStream* g_CookingOutput = nullptr;
bool g_CookingReady = false;

bool CookingFails(const char* message)
{
    // The file and line passed on are those of this helper, so the message itself has to name the
    // cooking function that failed.
    if (g_CookingOutput != nullptr)
        g_CookingOutput->reportError(NXE_INVALID_PARAMETER, message, __FILE__, __LINE__);
    return false;
}

NxVec3 PointAt(const void* points, NxU32 stride, NxU32 i)
{
    float xyz[3];
    // The copy allows strides that leave the floats unaligned. The caller must have checked that
    // the stride is at least 12 and that i is below the vertex count.
    memcpy(xyz, static_cast<const char*>(points) + size_t(stride) * i, sizeof(xyz));
    return NxVec3(xyz[0], xyz[1], xyz[2]);
}

void StorePoints(NxStream& stream, const void* points, NxU32 stride, NxU32 count)
{
    for (NxU32 i = 0; i < count; ++i)
    {
        const NxVec3 p = PointAt(points, stride, i);
        stream.storeFloat(p.x).storeFloat(p.y).storeFloat(p.z);
    }
}

bool ReadPoints(const NxStream& stream, NxU32 count, std::vector<NxVec3>& out)
{
    // The stream's reads return no status, so a short stream goes unnoticed here and the result is
    // true regardless. The callers rely on the closing tag instead, and must limit count before
    // this resize.
    out.resize(count);
    for (NxVec3& p : out)
    {
        p.x = stream.readFloat();
        p.y = stream.readFloat();
        p.z = stream.readFloat();
    }
    return true;
}

bool MeshFails(NxPhysicsSDK& sdk, const char* message)
{
    // Reports through the SDK's stream rather than the cooking one, so reading meshes does not
    // depend on NxInitCooking. Callers that return pointers follow it with a comma and nullptr.
    sdk.output().reportError(NXE_INVALID_PARAMETER, message, __FILE__, __LINE__);
    return false;
}
} // namespace

bool NxInitCooking(NxUserAllocator*, NxUserOutputStream* outputStream)
{
    g_CookingOutput = outputStream;
    g_CookingReady = true;
    return true;
}

void NxCloseCooking()
{
    g_CookingReady = false;
    g_CookingOutput = nullptr;
}

bool NxCookTriangleMesh(const NxTriangleMeshDesc& desc, NxStream& stream)
{
    if (!g_CookingReady)
        return false;
    if (desc.numVertices == 0 || desc.numTriangles == 0 || desc.points == nullptr || desc.triangles == nullptr ||
        desc.numVertices > kMaxCount || desc.numTriangles > kMaxCount || desc.pointStrideBytes < 12)
        return CookingFails("NxCookTriangleMesh: the mesh description is not valid");
    const bool small = (desc.flags & NX_MF_16_BIT_INDICES) != 0;
    if (desc.triangleStrideBytes < (small ? 6u : 12u))
        return CookingFails("NxCookTriangleMesh: the triangle stride is too small");
    // The indices are gathered and checked in full before the first word is stored, so a refused
    // mesh leaves the stream untouched.
    std::vector<NxU32> indices(size_t(desc.numTriangles) * 3);
    for (NxU32 t = 0; t < desc.numTriangles; ++t)
        for (int k = 0; k < 3; ++k)
        {
            const char* at = static_cast<const char*>(desc.triangles) + size_t(desc.triangleStrideBytes) * t;
            NxU32 index = 0;
            if (small)
            {
                uint16_t i16;
                memcpy(&i16, at + 2 * k, 2);
                index = i16;
            }
            else
                memcpy(&index, at + 4 * k, 4);
            if (index >= desc.numVertices)
                return CookingFails("NxCookTriangleMesh: a triangle names a vertex that does not exist");
            indices[size_t(t) * 3 + size_t(k)] = index;
        }
    // Only the flip flag is kept. The 16-bit flag is dropped because the indices were widened
    // above: flags of 3 are stored as 1. One triangle with three vertices takes 5 header words, 9
    // floats, 3 indices and the tag, 72 bytes.
    stream.storeDword(kTriangleTag).storeDword(kFormVersion).storeDword(desc.flags & NX_MF_FLIPNORMALS);
    stream.storeDword(desc.numVertices).storeDword(desc.numTriangles);
    StorePoints(stream, desc.points, desc.pointStrideBytes, desc.numVertices);
    for (NxU32 index : indices)
        stream.storeDword(index);
    stream.storeDword(kEndTag);
    return true;
}

bool NxCookConvexMesh(const NxConvexMeshDesc& desc, NxStream& stream)
{
    if (!g_CookingReady)
        return false;
    if (desc.numVertices < 4 || desc.points == nullptr || desc.numVertices > kMaxCount || desc.pointStrideBytes < 12)
        return CookingFails("NxCookConvexMesh: a convex mesh needs at least four vertices");
    // The points are stored as given, with no hull worked out here. Unlike the triangle form there
    // is no triangle count, so the vertices follow directly after their own count.
    stream.storeDword(kConvexTag).storeDword(kFormVersion).storeDword(desc.flags & NX_CF_FLIPNORMALS);
    stream.storeDword(desc.numVertices);
    StorePoints(stream, desc.points, desc.pointStrideBytes, desc.numVertices);
    stream.storeDword(kEndTag);
    return true;
}

NxTriangleMesh* NxPhysicsSDK::createTriangleMesh(const NxStream& stream)
{
    // The || operators fix the order of the reads: tag first, then version, and the version is not
    // read when the tag is wrong.
    if (stream.readDword() != kTriangleTag || stream.readDword() != kFormVersion)
        return MeshFails(*this, "createTriangleMesh: the stream holds no cooked triangle mesh"), nullptr;
    const NxU32 flags = stream.readDword();
    const NxU32 vertices = stream.readDword();
    const NxU32 triangles = stream.readDword();
    if (vertices == 0 || triangles == 0 || vertices > kMaxCount || triangles > kMaxCount)
        return MeshFails(*this, "createTriangleMesh: the cooked mesh's counts are not valid"), nullptr;
    // Made with plain new, so it is released with delete, unlike the skeletons in the user
    // allocator's memory.
    NxTriangleMesh* mesh = new NxTriangleMesh;
    mesh->m_Flipped = (flags & NX_MF_FLIPNORMALS) != 0;
    ReadPoints(stream, vertices, mesh->m_Points);
    mesh->m_Indices.resize(size_t(triangles) * 3);
    bool valid = true;
    for (NxU32& index : mesh->m_Indices)
    {
        index = stream.readDword();
        // Once false, valid stays false, and the loop still reads the remaining indices. The
        // closing tag is then not read, and the mesh is deleted before it is ever registered.
        valid = valid && index < vertices;
    }
    if (!valid || stream.readDword() != kEndTag)
    {
        delete mesh;
        return MeshFails(*this, "createTriangleMesh: the cooked mesh is cut short or damaged"), nullptr;
    }
    m_TriangleMeshes.insert(mesh);
    return mesh;
}

void NxPhysicsSDK::releaseTriangleMesh(NxTriangleMesh& mesh)
{
    // Erasing doubles as the ownership test: a mesh this SDK does not list is left alone without a
    // report. Shapes using the mesh are not checked for, so they must be released first.
    if (m_TriangleMeshes.erase(&mesh) != 0)
        delete &mesh;
}

NxConvexMesh* NxPhysicsSDK::createConvexMesh(const NxStream& stream)
{
    if (stream.readDword() != kConvexTag || stream.readDword() != kFormVersion)
        return MeshFails(*this, "createConvexMesh: the stream holds no cooked convex mesh"), nullptr;
    // The flags word is read and dropped to stay in step with the cooked form; without this read
    // the flags would be taken for the vertex count.
    stream.readDword();
    const NxU32 vertices = stream.readDword();
    if (vertices < 4 || vertices > kMaxCount)
        return MeshFails(*this, "createConvexMesh: the cooked mesh's counts are not valid"), nullptr;
    NxConvexMesh* mesh = new NxConvexMesh;
    ReadPoints(stream, vertices, mesh->m_Points);
    // A stream that is shorter or longer than its vertex count says will normally not have the tag
    // at this point, which is how damage is noticed.
    if (stream.readDword() != kEndTag)
    {
        delete mesh;
        return MeshFails(*this, "createConvexMesh: the cooked mesh is cut short or damaged"), nullptr;
    }
    m_ConvexMeshes.insert(mesh);
    return mesh;
}

void NxPhysicsSDK::releaseConvexMesh(NxConvexMesh& mesh)
{
    // Works as releaseTriangleMesh does: the set decides ownership, and shapes built on the mesh
    // must be gone before this call.
    if (m_ConvexMeshes.erase(&mesh) != 0)
        delete &mesh;
}
