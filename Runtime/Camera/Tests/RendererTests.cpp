// Mesh filters hand their mesh to the mesh renderer, whose bounds follow the
// mesh and the Transform.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace
{
// Holds one mesh and the instance IDs of the objects made, which the tests wire together through
// real components; the mesh outlives the objects unless a test destroys it first.
class RendererTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureCameraEngineStarted();
        m_Mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        m_Mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // Centre, then half sizes. The three half sizes differ, so an axis that is swapped or
        // wrongly scaled shows in the checks.
        m_Mesh->SetBounds(AABB(Vector3f(0, 1, 0), Vector3f(1, 2, 3)));
    }
    void TearDown() override
    {
        // Looking each object up by ID skips any that is already gone, where a kept pointer would
        // dangle.
        for (int id : m_Objects)
            if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(id)))
                DestroyObjectChecked(go, true);
        // Null when the test has destroyed the mesh itself; destroying it again here would touch
        // freed memory.
        if (m_Mesh != nullptr)
            DestroyObjectNow(m_Mesh);
    }

    // The component list ends at the first nullptr, so a null second name gives just a Transform
    // and the first component.
    GameObject* MakeObject(const char* first, const char* second)
    {
        GameObject* go = CreateGameObjectWithComponents("Drawn", "Transform", first, second, nullptr);
        m_Objects.push_back(go->GetInstanceID());
        return go;
    }

    // Needs a MeshRenderer on the object. The query also brings stale bounds up to date, which the
    // dirty-flag checks rely on.
    static AABB WorldBounds(GameObject* go)
    {
        AABB bounds;
        go->QueryComponent<MeshRenderer>()->GetWorldAABB(bounds);
        return bounds;
    }

    Mesh* m_Mesh = nullptr;
    std::vector<int> m_Objects;
};
} // namespace

TEST_F(RendererTest, TheFiltersMeshReachesARendererAddedBeforeOrAfterIt)
{
    // With the filter first, the mesh is set while no renderer exists, so the renderer must pick
    // it up when it is added. In the other order SetMesh must pass it on to the renderer already
    // there.
    for (bool filterFirst : {true, false})
    {
        GameObject* go = filterFirst ? MakeObject("MeshFilter", nullptr) : MakeObject("MeshRenderer", nullptr);
        MeshFilter* filter;
        if (filterFirst)
        {
            filter = go->QueryComponent<MeshFilter>();
            filter->SetMesh(m_Mesh);
            AddComponentByName(*go, "MeshRenderer", nullptr);
        }
        else
        {
            filter = static_cast<MeshFilter*>(AddComponentByName(*go, "MeshFilter", nullptr));
            filter->SetMesh(m_Mesh);
        }
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        ASSERT_NE(nullptr, renderer);
        EXPECT_EQ(m_Mesh->GetInstanceID(), renderer->GetMeshReference()) << filterFirst;
        EXPECT_EQ(m_Mesh, renderer->GetCachedMesh());
        EXPECT_EQ(m_Mesh, filter->GetMeshReference().Resolve());
    }
}

TEST_F(RendererTest, WorldBoundsFollowTheTransformAndTheMeshUntilTheMeshGoesAway)
{
    GameObject* go = MakeObject("MeshFilter", "MeshRenderer");
    go->QueryComponent<MeshFilter>()->SetMesh(m_Mesh);
    Transform* transform = go->QueryComponent<Transform>();
    transform->SetWorldPosition(Vector3f(10, 0, 0));
    transform->SetLocalScale(Vector3f(2, 1, 1));
    AABB bounds = WorldBounds(go);
    // Centre (0, 1, 0) moves by 10 in x; half sizes (1, 2, 3) scaled by (2, 1, 1) give (2, 2, 3).
    EXPECT_EQ(Vector3f(10, 1, 0), bounds.GetCenter());
    EXPECT_EQ(Vector3f(2, 2, 3), bounds.GetExtent());
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    // Both flags are clear after the query, so the dirty flag checked next can come only from the
    // mesh's new bounds.
    EXPECT_FALSE(renderer->IsTransformDirty() || renderer->IsBoundsDirty());

    // The mesh tells its users of new bounds.
    m_Mesh->SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    EXPECT_TRUE(renderer->IsBoundsDirty());
    EXPECT_EQ(Vector3f(2, 1, 1), WorldBounds(go).GetExtent());

    DestroyObjectNow(m_Mesh);
    // Keeps TearDown from destroying the mesh a second time.
    m_Mesh = nullptr;
    // The renderer must not hand out the dead mesh, and its box shrinks to zero size instead of
    // keeping the last one.
    EXPECT_EQ(nullptr, renderer->GetCachedMesh());
    EXPECT_EQ(Vector3f(0, 0, 0), WorldBounds(go).GetExtent());
}

TEST_F(RendererTest, TheFilterRoundTripsItsMesh)
{
    GameObject* go = MakeObject("MeshFilter", "MeshRenderer");
    MeshFilter* filter = go->QueryComponent<MeshFilter>();
    filter->SetMesh(m_Mesh);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*filter, bytes, 0));
    MeshFilter* copy =
        static_cast<MeshFilter*>(CreateObjectOfClass(CLASS_MeshFilter, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    // The mesh is stored as a reference, so the copy resolves to the same live object, not to a
    // second mesh.
    EXPECT_EQ(m_Mesh, copy->GetMeshReference().Resolve());
    // The copy sits on no game object and is not in m_Objects, so TearDown would miss it.
    DestroyObjectNow(copy);
}
