// On the ES 2.0 device over Mesa: a frame of mesh renderers drawn through the
// batcher (one static and one dynamic batch) equals the same frame drawn one
// renderer at a time, and a skinned renderer's frame equals its baked mesh
// drawn by a mesh renderer.
#include "Runtime/Camera/DrawCallBatcher.h"
#include "Runtime/Camera/Tests/MeshRendererTestSupport.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/GfxDevice/Tests/GlesTargetTestSupport.h"

namespace
{
class MeshRendererPixelTest : public GlesTargetTest
{
  protected:
    void SetUp() override
    {
        // The renderer engine is started before the device is set up, and before a test creates
        // its first renderer.
        EnsureRendererEngineStarted();
        GlesTargetTest::SetUp();
        // Without a context the device calls below are skipped.
        if (m_Context == nullptr)
            return;
        // With identity view and projection, world x and y are clip coordinates, so the tests can
        // place shapes directly in the range -1 to 1.
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->LoadProjectionMatrix(identity);
        m_Device->LoadViewMatrix(identity);
        m_Device->SetViewportRect(0, 0, kTargetSize, kTargetSize);
        m_Bindings.Bind(kVertexChannelVertex, 1);
        m_Bindings.Bind(kVertexChannelColor, 2);
    }
    void TearDown() override
    {
        // The list is walked from the back. Meshes are inserted at the front and game objects are
        // added at the back, so the objects go before the meshes they draw. Looking up by ID skips
        // what is already gone, and the decrement inside the condition keeps the unsigned index
        // from wrapping below 0.
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* o = FindObjectByInstanceID(m_Objects[i]))
                DestroyObjectChecked(o, true);
        GlesTargetTest::TearDown();
    }

    // Squares of half-size 0.2 at the centres, one submesh each, one colour each.
    Mesh* Squares(const std::vector<Vector2f>& centres, const std::vector<ColorRGBA32>& colours)
    {
        Mesh* mesh = NewTestMesh();
        // Inserted at the front so that TearDown, which runs backwards, reaches it after the game
        // objects that use it.
        m_Objects.insert(m_Objects.begin(), mesh->GetInstanceID());
        std::vector<Vector3f> positions;
        std::vector<ColorRGBA32> vertexColours;
        for (size_t s = 0; s < centres.size(); ++s)
            for (const Vector2f& c : {Vector2f(-0.2f, -0.2f), Vector2f(0.2f, -0.2f), Vector2f(0.2f, 0.2f),
                                      Vector2f(-0.2f, 0.2f)})
            {
                positions.push_back(Vector3f(centres[s].x + c.x, centres[s].y + c.y, 0));
                // The four corners of a square share one colour, so interpolation gives a flat
                // fill and the test can count pixels by exact value.
                vertexColours.push_back(colours[s]);
            }
        mesh->SetVertices(positions.data(), positions.size());
        mesh->SetColors32(vertexColours.data(), vertexColours.size());
        mesh->SetSubMeshCount(uint32_t(centres.size()));
        for (size_t s = 0; s < centres.size(); ++s)
        {
            // Indices count through the whole mesh, not per submesh. The second square starts at 4
            // and gets 4, 5, 6 and 4, 6, 7.
            const int32_t b = int32_t(s * 4);
            const int32_t quad[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            mesh->SetSubMeshIndices(quad, 6, uint32_t(s), kMeshTopologyTriangles);
        }
        return mesh;
    }
    // The game object is registered for TearDown here, so callers just use the renderer they get
    // back.
    MeshRenderer* Place(Mesh* mesh, const Vector3f& position)
    {
        GameObject* go = CreateGameObjectWithComponents("Drawn", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        go->QueryComponent<Transform>()->SetWorldPosition(position);
        go->QueryComponent<MeshFilter>()->SetMesh(mesh);
        return go->QueryComponent<MeshRenderer>();
    }

    ChannelBindings m_Bindings;
    // IDs are kept instead of pointers, so an object destroyed earlier simply is not found in
    // TearDown.
    std::vector<int> m_Objects;
};

// A renderer with this list draws a single submesh of its mesh, which is how two renderers can
// share one combined mesh.
Renderer::SubsetIndices OneSubset(uint32_t index)
{
    Renderer::SubsetIndices out;
    out.push_back(index);
    return out;
}
} // namespace

TEST_F(MeshRendererPixelTest, ABatchedFrameEqualsTheUnbatchedOne)
{
    // Two parts of one combined mesh (static), three small meshes (dynamic).
    Mesh* combined = Squares({Vector2f(-0.6f, 0.6f), Vector2f(0.6f, 0.6f)}, {{255, 0, 0, 255}, {0, 255, 0, 255}});
    Mesh* small = Squares({Vector2f(0, 0)}, {{0, 0, 255, 255}});
    Mesh* other = Squares({Vector2f(0, 0)}, {{255, 255, 0, 255}});
    // Each pair is a renderer and the subset index passed to Render and Add. Both passes walk the
    // same list, so they draw the same things in the same order.
    std::vector<std::pair<MeshRenderer*, int>> draws;
    for (uint32_t s = 0; s < 2; ++s)
    {
        // Both parts stand at the origin because their places are already in the vertices of the
        // combined mesh.
        MeshRenderer* part = Place(combined, Vector3f(0, 0, 0));
        part->SetSubsetIndices(OneSubset(s));
        draws.push_back({part, int(s)});
    }
    // The five squares do not overlap, so the picture does not depend on draw order. The two users
    // of the small mesh have another mesh between them, so the dynamic batch has to join different
    // meshes.
    draws.push_back({Place(small, Vector3f(-0.5f, -0.5f, 0)), 0});
    draws.push_back({Place(other, Vector3f(0.1f, -0.4f, 0)), 0});
    draws.push_back({Place(small, Vector3f(0.6f, -0.1f, 0)), 0});

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (auto& [renderer, subset] : draws)
    {
        // The transform info is cached, so it has to be refreshed after placing the objects and
        // before its matrix is read.
        renderer->RefreshTransformInfoIfDirty();
        const TransformInfo& info = renderer->GetTransformInfo();
        m_Device->SetModelMatrixWithKind(info.worldMatrix, info.transformType);
        renderer->Render(subset, m_Bindings);
    }
    const std::vector<uint8_t> single = ReadTarget(kTargetSize, kTargetSize);

    glClear(GL_COLOR_BUFFER_BIT);
    // The counters are cleared after the first pass, so the numbers checked below belong to the
    // batcher alone.
    m_Device->GetFrameStats().ClearCounters();
    DrawCallBatcher batcher;
    for (auto& [renderer, subset] : draws)
    {
        // No refresh is needed here: the first pass did it and nothing has moved since.
        const TransformInfo& info = renderer->GetTransformInfo();
        batcher.Add(renderer, subset, &m_Bindings, info.worldMatrix, info.transformType);
    }
    // Add may hold draws back to join them with later ones. The flush sends out what is still
    // waiting, and without it the pixels read next could lack the last batch.
    batcher.Flush();
    const std::vector<uint8_t> batched = ReadTarget(kTargetSize, kTargetSize);

    EXPECT_EQ(m_Device->GetFrameStats().batches, 2) << "one static and one dynamic batch";
    // Two static parts plus three dynamic meshes make five draws in two batches.
    EXPECT_EQ(m_Device->GetFrameStats().batchedDrawCalls, 5);
    // Pixels are counted as red, green, blue and yellow, four bytes per pixel. This guards the
    // comparison below, which two blank frames would pass as well.
    int coloured[4] = {0, 0, 0, 0};
    for (size_t p = 0; p < single.size(); p += 4)
    {
        coloured[0] += single[p] == 255 && single[p + 1] == 0;
        coloured[1] += single[p] == 0 && single[p + 1] == 255;
        coloured[2] += single[p + 2] == 255;
        coloured[3] += single[p] == 255 && single[p + 1] == 255;
    }
    for (int c : coloured)
        EXPECT_GT(c, 10) << "every square is drawn";
    EXPECT_TRUE(single == batched) << "batching draws the same pixels";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MeshRendererPixelTest, ASkinnedFrameEqualsItsBakedMeshDrawnByAMeshRenderer)
{
    // A strip of two quads; the right column follows bone 1, which is moved up and turned.
    Mesh* mesh = NewTestMesh();
    m_Objects.insert(m_Objects.begin(), mesh->GetInstanceID());
    // Vertices 0 to 2 are the bottom row and 3 to 5 the top, so v % 3 gives the column.
    const Vector3f p[6] = {{-0.6f, -0.3f, 0}, {0, -0.3f, 0}, {0.6f, -0.3f, 0},
                           {-0.6f, 0.3f, 0},  {0, 0.3f, 0},  {0.6f, 0.3f, 0}};
    // Each vertex has its own colour, so a swapped or misplaced vertex changes the picture and not
    // just the outline.
    const ColorRGBA32 c[6] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                              {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    mesh->SetVertices(p, 6);
    mesh->SetColors32(c, 6);
    const int32_t t[12] = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4};
    mesh->SetSubMeshIndices(t, 12, 0, kMeshTopologyTriangles);
    BoneInfluence w[6] = {};
    for (int v = 0; v < 6; ++v)
    {
        // The weight of bone 1 grows by column: 0 on the left, 0.5 in the middle, 1 on the right.
        // The middle column blends both bones, and the two weights add up to 1 at each vertex.
        const float right = (v % 3) / 2.0f;
        w[v] = BoneInfluence{{1 - right, right, 0, 0}, {0, 1, 0, 0}};
    }
    mesh->SetBoneWeights(w, 6);
    Matrix4x4f poses[2];
    poses[0].SetIdentity();
    // A bind pose takes a vertex from mesh space into the space of its bone at rest. Bone 1 rests
    // at x = 0.6, so its pose moves by -0.6; bone 0 rests at the origin and has the identity.
    poses[1].SetTranslation(Vector3f(-0.6f, 0, 0));
    mesh->SetBindposes(poses, 2);
    mesh->UpdateVertexLayout();

    GameObject* go = CreateGameObjectWithComponents("Skinned", "Transform", "SkinnedMeshRenderer", nullptr);
    m_Objects.push_back(go->GetInstanceID());
    go->QueryComponent<Transform>()->SetWorldPosition(Vector3f(0.1f, -0.2f, 0));
    SkinnedMeshRenderer::Bones bones;
    // Bone 0 stays at its rest place, while bone 1 is raised by 0.25 from (0.6, 0). Together with
    // the turn below this bends the strip; with both bones at rest, a renderer that ignored
    // skinning could pass.
    for (const Vector3f& at : {Vector3f(0, 0, 0), Vector3f(0.6f, 0.25f, 0)})
    {
        GameObject* bone = CreateGameObjectWithComponents("Bone", "Transform", nullptr);
        m_Objects.push_back(bone->GetInstanceID());
        bone->QueryComponent<Transform>()->SetWorldPosition(at);
        bones.push_back(PPtr<Transform>(bone->QueryComponent<Transform>()));
    }
    // The turn is 0.4 radians about z, so the strip bends within the picture plane and its
    // vertices stay at z = 0.
    bones[1].Resolve()->SetWorldRotation(EulerToQuaternion(Vector3f(0, 0, 0.4f)));
    SkinnedMeshRenderer* skinned = go->QueryComponent<SkinnedMeshRenderer>();
    skinned->SetBones(bones);
    skinned->SetQuality(2);
    skinned->SetSharedMesh(mesh);

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    skinned->RefreshTransformInfoIfDirty();
    m_Device->SetModelMatrixWithKind(skinned->GetTransformInfo().worldMatrix, skinned->GetTransformInfo().transformType);
    skinned->Render(0, m_Bindings);
    const std::vector<uint8_t> skinnedPixels = ReadTarget(kTargetSize, kTargetSize);

    Mesh* baked = NewTestMesh();
    m_Objects.insert(m_Objects.begin(), baked->GetInstanceID());
    // The bake takes the current pose, so no bone may move between the skinned draw above and this
    // call.
    skinned->BakeIntoMesh(*baked);
    // The baked mesh goes to the same position as the skinned object, since both frames are drawn
    // with their own renderer's matrix and must land on the same pixels.
    MeshRenderer* plain = Place(baked, Vector3f(0.1f, -0.2f, 0));
    glClear(GL_COLOR_BUFFER_BIT);
    plain->RefreshTransformInfoIfDirty();
    m_Device->SetModelMatrixWithKind(plain->GetTransformInfo().worldMatrix, plain->GetTransformInfo().transformType);
    plain->Render(0, m_Bindings);
    const std::vector<uint8_t> bakedPixels = ReadTarget(kTargetSize, kTargetSize);

    int lit = 0;
    // A pixel counts as lit if one of its colour channels is above 0. Alpha is left out because
    // the clear colour already sets it to 1.
    for (size_t i = 0; i < skinnedPixels.size(); i += 4)
        lit += skinnedPixels[i] > 0 || skinnedPixels[i + 1] > 0 || skinnedPixels[i + 2] > 0;
    // Two black frames would also be equal, so a minimum of lit pixels is required first.
    EXPECT_GT(lit, 100);
    EXPECT_TRUE(skinnedPixels == bakedPixels) << "the skinned frame equals the baked mesh drawn plainly";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
