/*
 * Gives the meshes a table of functions that cook, create and release collision meshes through the
 * kit, and takes it away again. A cook hook writes into a new MemoryStream, a create hook reads a
 * kit mesh out of such a stream, and the release hooks give the meshes and the stream back.
 * Uninstalling makes the meshes drop their kit data first and clears the table last.
 */
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/MemoryStream.h"
#include "Runtime/Physics/PhysicsManager.h"

namespace
{
// The stream starts empty and allocates as the kit writes. On success the caller owns it and
// returns it through ReleaseStream; null means the cooking failed.
template <class Desc, bool (*Cook)(const Desc&, NxStream&)> MemoryStream* CookInto(const Desc& desc)
{
    MemoryStream* stream = RAROD_NEW(MemoryStream, kMemPhysics, nullptr, 0);
    if (Cook(desc, *stream))
        return stream;
    RAROD_DELETE(stream, kMemPhysics);
    return nullptr;
}

NxTriangleMesh* CreateTriangleMesh(MemoryStream& cooked)
{
    NxPhysicsSDK* sdk = GetPhysicsSDK();
    return sdk != nullptr ? sdk->createTriangleMesh(cooked) : nullptr;
}

NxConvexMesh* CreateConvexMesh(MemoryStream& cooked)
{
    NxPhysicsSDK* sdk = GetPhysicsSDK();
    return sdk != nullptr ? sdk->createConvexMesh(cooked) : nullptr;
}

void ReleaseTriangleMesh(NxTriangleMesh* mesh)
{
    if (NxPhysicsSDK* sdk = GetPhysicsSDK())
        sdk->releaseTriangleMesh(*mesh);
}

void ReleaseConvexMesh(NxConvexMesh* mesh)
{
    if (NxPhysicsSDK* sdk = GetPhysicsSDK())
        sdk->releaseConvexMesh(*mesh);
}

void ReleaseStream(MemoryStream* cooked)
{
    RAROD_DELETE(cooked, kMemPhysics);
}

const CollisionMeshKitHooks kCookingHooks = {&ReleaseTriangleMesh,
                                             &ReleaseConvexMesh,
                                             &CookInto<NxTriangleMeshDesc, &NxCookTriangleMesh>,
                                             &CookInto<NxConvexMeshDesc, &NxCookConvexMesh>,
                                             &CreateTriangleMesh,
                                             &CreateConvexMesh,
                                             &ReleaseStream};
} // namespace

void InstallCollisionMeshCooking()
{
    SetCollisionMeshKitHooks(&kCookingHooks);
}

void UninstallCollisionMeshCooking()
{
    // No table means nothing was installed, or it is already gone, so a second call does nothing.
    if (GetCollisionMeshKitHooks() == nullptr)
        return;
    // The SDK frees its meshes with itself: no mesh may keep one past it.
    dynamic_array<Object*> meshes;
    // Without a registered mesh class the list stays empty and the loop below has nothing to do.
    if (FindClassRecord(CLASS_Mesh) != nullptr)
        FindObjectsOfClass(CLASS_Mesh, &meshes, false);
    for (Object* mesh : meshes)
        static_cast<Mesh*>(mesh)->GetCollisionMeshData().Release();
    // Comes last, so the table is still in place while the meshes release their data.
    SetCollisionMeshKitHooks(nullptr);
}
