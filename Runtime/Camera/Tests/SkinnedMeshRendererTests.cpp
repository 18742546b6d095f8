// Skinned mesh renderers on a device whose buffers keep what the skinning
// jobs wrote: bone checks, bones per vertex, bounds, skinning on the first
// visible draw, baking, shape weights and the file form.
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Tests/MeshRendererTestSupport.h"
#include "Runtime/Filters/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// Compares what the renderer writes into its vertex buffer, or into a baked mesh, with the same
// skinning worked out separately in the fixture. A test builds a row of vertices weighted between
// two bones, binds it to a renderer, moves the bones and then draws, bakes or runs a skinning
// pass. The recording device keeps the written bytes and counts buffer maps and draws, which shows
// when skinning really ran. Eight vertices make the weight of bone 1 go from 0 to 1 in steps of
// 1/7.
const int kVertices = 8;

class SkinnedMeshRendererTest : public testing::Test
{
  protected:
    // The device must be current before any renderer draws, since the skinned buffers come from
    // it. The bindings give the draws a position and a normal channel.
    void SetUp() override
    {
        EnsureRendererEngineStarted();
        m_Device = new BatchRecordingDevice();
        SetCurrentGfxDevice(m_Device);
        m_Bindings.Bind(kVertexChannelVertex, 1);
        m_Bindings.Bind(kVertexChannelNormal, 2);
    }
    // Objects are destroyed from the back of the list. Meshes are inserted at the front, so they
    // outlive the renderers that use them. The device goes last, after the objects holding its
    // buffers, and stops being current before it is deleted.
    void TearDown() override
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* o = FindObjectByInstanceID(m_Objects[i]))
                DestroyObjectChecked(o, true);
        SetCurrentGfxDevice(nullptr);
        delete m_Device;
    }

    // The game object is registered for TearDown, so callers must not destroy the returned
    // transform themselves.
    Transform* MakeTransform(const char* name, const Vector3f& position)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        Transform* t = go->QueryComponent<Transform>();
        t->SetWorldPosition(position);
        return t;
    }

    // A row of vertices along x, bone 0 at x = 0 and bone 1 at x = 4; vertex v
    // follows bone 1 with weight v / 7 and bone 0 with the rest, split over
    // the four weights of its record.
    Mesh* SkinnedMesh(int bindPoses = 2)
    {
        Mesh* mesh = NewTestMesh();
        m_Objects.insert(m_Objects.begin(), mesh->GetInstanceID());
        std::vector<Vector3f> p(kVertices), n(kVertices, Vector3f(0, 0, 1));
        std::vector<BoneInfluence> w(kVertices);
        for (int v = 0; v < kVertices; ++v)
        {
            p[v] = Vector3f(float(v) * 4.0f / 7.0f, 0.5f, 0);
            const float t = float(v) / 7.0f;
            // The four weights add up to 1, but the first two only to 0.6, so two-bone skinning
            // has to rescale them. Slot 0 names bone 0 even for vertex 7, where its weight is 0.
            w[v] = BoneInfluence{{0.6f * (1 - t), 0.6f * t, 0.4f * (1 - t), 0.4f * t}, {0, 1, 0, 1}};
        }
        mesh->SetVertices(p.data(), p.size());
        mesh->SetNormals(n.data(), n.size());
        std::vector<int32_t> triangles;
        for (int v = 0; v + 2 < kVertices; ++v)
            triangles.insert(triangles.end(), {v, v + 1, v + 2});
        mesh->SetSubMeshIndices(triangles.data(), uint32_t(triangles.size()), 0, kMeshTopologyTriangles);
        mesh->SetBoneWeights(w.data(), w.size());
        std::vector<Matrix4x4f> poses(static_cast<size_t>(bindPoses));
        for (int b = 0; b < bindPoses; ++b)
            poses[size_t(b)].SetTranslation(Vector3f(-4.0f * float(b), 0, 0)); // inverse of the bone's bind place
        mesh->SetBindposes(poses.data(), poses.size());
        // Comes after all channels are set, so that the layout includes them.
        mesh->UpdateVertexLayout();
        return mesh;
    }

    // Bones are appended to m_Bones and never removed, so with a second renderer its bones start
    // at index 2, while Expected keeps reading from index 0.
    SkinnedMeshRenderer* MakeRenderer(Mesh* mesh, int bones = 2)
    {
        GameObject* go = CreateGameObjectWithComponents("Skinned", "Transform", "SkinnedMeshRenderer", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        SkinnedMeshRenderer* r = go->QueryComponent<SkinnedMeshRenderer>();
        SkinnedMeshRenderer::Bones list;
        for (int b = 0; b < bones; ++b)
        {
            m_Bones.push_back(MakeTransform("Bone", Vector3f(4.0f * float(b), 0, 0)));
            list.push_back(PPtr<Transform>(m_Bones.back()));
        }
        r->SetBones(list);
        r->SetSharedMesh(mesh);
        return r;
    }

    // What vertex v becomes: the weighted sum of the bones' transforms of its bind-pose position.
    Vector3f Expected(Mesh& mesh, SkinnedMeshRenderer& r, int v, int bonesPerVertex)
    {
        std::vector<Vector3f> p(mesh.GetVertexCount());
        mesh.CopyVertices(p.data());
        Matrix4x4f base;
        // The result is in the renderer's own space without its scale, and a root bone plays no
        // part in it.
        r.GetGameObject().QueryComponent<Transform>()->GetWorldToLocalMatrixNoScale(base);
        const BoneInfluence& in = mesh.GetSkin()[size_t(v)];
        float w[4] = {in.weight[0], in.weight[1], in.weight[2], in.weight[3]};
        // One-bone skinning takes slot 0 whatever its weight, so with these meshes every vertex
        // follows bone 0 alone.
        if (bonesPerVertex == 1)
            w[0] = 1, w[1] = w[2] = w[3] = 0;
        // Two-bone skinning divides by the sum of the first two weights. For vertex 3 that is (0.6
        // x 4/7) / 0.6 = 4/7 for bone 0, the same share that the four weights give it in total.
        if (bonesPerVertex == 2)
            w[0] /= (in.weight[0] + in.weight[1]), w[1] = in.weight[1] / (in.weight[0] + in.weight[1]), w[2] = w[3] = 0;
        Vector3f out(0, 0, 0);
        for (int k = 0; k < 4; ++k)
        {
            Matrix4x4f bone;
            m_Bones[size_t(in.boneIndex[k])]->GetLocalToWorldMatrix(bone);
            // The bind pose takes the vertex into the bone's space, the bone takes it to the
            // world, and base takes it into the renderer's space. Vertex 7 at x = 4 becomes 0 in
            // bone 1's space and returns to 4 while that bone stays in its bind place.
            out += (base * bone * mesh.GetBindposes()[size_t(in.boneIndex[k])]).MultiplyPoint3(p[size_t(v)]) * w[k];
        }
        return out;
    }

    // Relies on the position being the first channel of stream 0. The bytes are copied out rather
    // than cast, so their alignment does not matter.
    static Vector3f Skinned(const RecordingVBO& vbo, int v)
    {
        float f[3];
        std::memcpy(f, vbo.stream0.data() + size_t(v) * vbo.layout.streams[0].stride, sizeof(f));
        return Vector3f(f[0], f[1], f[2]);
    }
    // Gives null while the renderer has no buffer yet, so tests assert on it after the first draw
    // before they look inside.
    RecordingVBO* Buffer(SkinnedMeshRenderer& r) { return static_cast<RecordingVBO*>(r.GetSkinnedBuffer()); }

    BatchRecordingDevice* m_Device = nullptr;
    ChannelBindings m_Bindings;
    // Instance ids, not pointers, so that TearDown can tell whether an object is already gone.
    std::vector<int> m_Objects;
    std::vector<Transform*> m_Bones;
};

void ExpectNear(const Vector3f& a, const Vector3f& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}
} // namespace

TEST_F(SkinnedMeshRendererTest, BonesNotMatchingTheBindPosesDrawNothing)
{
    // Bones 0 and 1 exist and are the only ones with weights; the one missing bone in the count is
    // enough to refuse the draw.
    SkinnedMeshRenderer* r = MakeRenderer(SkinnedMesh(30), 29);
    ReportCapture capture;
    r->Render(0, m_Bindings);
    EXPECT_EQ(capture.Count("Number of bind poses doesn't match number of bones in skinned mesh."), 1);
    EXPECT_EQ(m_Device->SingleDraws(), 0u);

    // A negative bone index in the weights is refused the same way.
    Mesh* mesh = SkinnedMesh();
    SkinnedMeshRenderer* negative = MakeRenderer(mesh);
    // One bad index in the last slot of one vertex is enough. Used as it stands, it would read a
    // matrix from before the start of the array.
    mesh->GetSkinForWriting()[3].boneIndex[3] = -1;
    ReportCapture again;
    negative->Render(0, m_Bindings);
    EXPECT_EQ(again.Count("Number of bind poses doesn't match"), 1);
    EXPECT_EQ(m_Device->SingleDraws(), 0u);
}

// Skins the same pose with four, two and one bone per vertex and compares every vertex. Moving the
// renderer as well makes sure that the result is relative to it and not in world space.
TEST_F(SkinnedMeshRendererTest, BonesPerVertexFollowQualityAndMarkTheTransformKind)
{
    Mesh* mesh = SkinnedMesh();
    SkinnedMeshRenderer* r = MakeRenderer(mesh);
    r->GetGameObject().QueryComponent<Transform>()->SetWorldPosition(Vector3f(1, 2, 0));
    m_Bones[1]->SetWorldPosition(Vector3f(4, 3, 0));
    m_Bones[0]->SetWorldRotation(EulerToQuaternion(Vector3f(0, 0, 0.3f)));
    for (int quality : {4, 2, 1})
    {
        r->SetQuality(quality);
        r->OnBecameVisible(); // skinned on the next draw
        r->Render(0, m_Bindings);
        ASSERT_NE(Buffer(*r), nullptr);
        for (int v = 0; v < kVertices; ++v)
            ExpectNear(Skinned(*Buffer(*r), v), Expected(*mesh, *r, v, quality), "skinned vertex");
        r->RefreshTransformInfoIfDirty();
        // The transform kind is worked out during a refresh, and a refresh does nothing on a clean
        // renderer, so it is marked dirty to make the new quality count.
        r->MarkTransformDirty();
        r->RefreshTransformInfoIfDirty();
        // A weighted mix of several bone matrices need not be a rotation any more, so normals need
        // the treatment for non-uniform scale. A single bone does not bring that in.
        EXPECT_EQ((r->GetTransformInfo().transformType & kNonUniformScaleTransformKind) != 0, quality != 1) << quality;
    }
    EXPECT_EQ(Buffer(*r)->draws.size(), 3u);

    // Quality 0 follows the quality level's blend weights.
    r->SetQuality(0);
    // Quality 0 defers to the quality settings manager. With an empty slot it falls back to one
    // bone per vertex.
    EXPECT_EQ(r->BonesPerVertex(), 1) << "without settings";
    QualitySettings* settings =
        static_cast<QualitySettings*>(CreateObjectOfClass(CLASS_QualitySettings, 0, kMemBaseObject, kCreateObjectDefault));
    settings->m_QualitySettings = QualitySettings::DefaultLevels();
    settings->m_CurrentQuality = 0;
    settings->m_QualitySettings[0].blendWeights = 4;
    Object* saved = GetManagerSlotOrNull(kQualitySettings);
    SetManagerSlot(kQualitySettings, settings);
    EXPECT_EQ(r->BonesPerVertex(), 4);
    // The old manager returns to the slot before the temporary one is destroyed, so the slot never
    // holds a dead object.
    SetManagerSlot(kQualitySettings, saved);
    DestroyObjectNow(settings);
}

TEST_F(SkinnedMeshRendererTest, BoundsFollowTheBonesOnlyWhenUpdatedOffscreen)
{
    Mesh* mesh = SkinnedMesh();
    SkinnedMeshRenderer* r = MakeRenderer(mesh);
    r->SetQuality(4);
    r->GetGameObject().QueryComponent<Transform>()->SetWorldPosition(Vector3f(0, 5, 0));
    // The box spans x 0 to 4, y 0 to 1 and z -0.5 to 0.5 around the renderer. With the renderer at
    // y 5 its upper corner is (4, 6, 0.5) in the world, and moving bone 1 to x = 10 must not
    // change that.
    r->SetLocalBounds(AABB(Vector3f(2, 0.5f, 0), Vector3f(2, 0.5f, 0.5f)));
    m_Bones[1]->SetWorldPosition(Vector3f(10, 0, 0));
    r->MarkTransformDirty();
    AABB fixed;
    r->GetWorldAABB(fixed);
    EXPECT_EQ(fixed.GetMax(), Vector3f(4, 6, 0.5f)) << "m_AABB around the root, whatever the bones do";
    EXPECT_FALSE(r->IsVisible());
    r->SetUpdateWhenOffscreen(true);
    AABB moving;
    r->GetWorldAABB(moving);
    // Bone 1's box in its own space is x in [4/7 - 4, 0], y 0.5; it now stands at x = 10.
    EXPECT_NEAR(moving.GetMax().x, 10.0f, 1e-4f);
    EXPECT_NEAR(moving.GetMin().x, 0.0f, 1e-4f) << "bone 0's box starts at its vertex 0";
    EXPECT_NEAR(moving.GetMax().y, 0.5f, 1e-4f);
    // Asking for the world box also updated the local one: y 0.5 in the world less the renderer's
    // 5 is -4.5.
    EXPECT_NEAR(r->GetLocalBounds().GetMax().y, -4.5f, 1e-4f) << "the local box is relative to the root";
}

// The number of buffer maps counts the skinning runs: once in the first draw, none in a repeated
// draw, and once for each pass over the registered renderers.
TEST_F(SkinnedMeshRendererTest, VisibleRenderersJoinThePassAndAreSkinnedOnTheirFirstDraw)
{
    Mesh* mesh = SkinnedMesh();
    SkinnedMeshRenderer* r = MakeRenderer(mesh);
    EXPECT_FALSE(r->IsRegisteredForSkinning());
    r->OnBecameVisible();
    EXPECT_TRUE(r->IsRegisteredForSkinning());
    r->Render(0, m_Bindings);
    ASSERT_NE(Buffer(*r), nullptr);
    const int maps = Buffer(*r)->maps;
    EXPECT_EQ(maps, 1) << "skinned in its first draw";
    r->Render(0, m_Bindings);
    EXPECT_EQ(Buffer(*r)->maps, maps) << "not again until something asks for it";
    m_Bones[1]->SetWorldPosition(Vector3f(4, 2, 0));
    // Pass 1 is the one for rendering and skins straight into the vertex buffer; pass 0 is used
    // with cloth further down.
    SkinnedMeshRenderer::SkinAllRegistered(1, nullptr);
    EXPECT_EQ(Buffer(*r)->maps, maps + 1);
    // No quality was set, so one bone per vertex applies. Vertex 7 then follows slot 0, which is
    // bone 0, and stays where it is although bone 1 has moved up.
    ExpectNear(Skinned(*Buffer(*r), 7), Expected(*mesh, *r, 7, 1), "the per-frame pass");
    r->OnBecameInvisible();
    EXPECT_FALSE(r->IsRegisteredForSkinning());
    SkinnedMeshRenderer::SkinAllRegistered(1, nullptr);
    EXPECT_EQ(Buffer(*r)->maps, maps + 1) << "invisible renderers are not skinned";

    Mesh* plain = NewGridMesh(3, {{0, 1, 2}});
    m_Objects.insert(m_Objects.begin(), plain->GetInstanceID());
    // The grid mesh has neither weights nor shapes, so the draw has nothing to skin from and
    // reports it.
    r->SetSharedMesh(plain);
    ReportCapture capture;
    r->Render(0, m_Bindings);
    EXPECT_EQ(capture.Count("SkinnedMeshRenderer requires a mesh with skinning or blendshape information."), 1);
}

TEST_F(SkinnedMeshRendererTest, BakingGivesTheUnscaledLocalPoseAndKeepsTheRootBone)
{
    Mesh* mesh = SkinnedMesh();
    SkinnedMeshRenderer* r = MakeRenderer(mesh);
    r->SetQuality(4);
    Transform* self = r->GetGameObject().QueryComponent<Transform>();
    self->SetWorldPosition(Vector3f(0, 1, 0));
    self->SetLocalScale(Vector3f(2, 2, 2));
    m_Bones[1]->SetWorldPosition(Vector3f(4, 3, 0));
    // A root bone away from the renderer would shift the result if the bake used it as its space.
    // Baking must ignore it and still leave it set afterwards.
    r->SetRootBone(PPtr<Transform>(m_Bones[1]));
    Mesh* baked = NewTestMesh();
    m_Objects.insert(m_Objects.begin(), baked->GetInstanceID());
    r->BakeIntoMesh(*baked);
    EXPECT_EQ(r->GetRootBone().GetInstanceID(), m_Bones[1]->GetInstanceID());
    ASSERT_EQ(baked->GetVertexCount(), uint32_t(kVertices));
    // The baked mesh is a plain one: the pose is already in its vertices, and weights left in it
    // would allow it to be skinned a second time.
    EXPECT_TRUE(baked->GetSkin().empty());
    EXPECT_EQ(baked->GetSubMesh(0).indexCount, mesh->GetSubMesh(0).indexCount);
    std::vector<Vector3f> p(kVertices);
    baked->CopyVertices(p.data());
    for (int v = 0; v < kVertices; ++v)
        ExpectNear(p[size_t(v)], Expected(*mesh, *r, v, 4), "baked in the renderer's unscaled space");
    // Vertex 7 sits 0.5 above bone 1 at y 3, and the renderer stands at y 1: 3 + 0.5 - 1 = 2.5.
    // The renderer's scale of 2 does not enter.
    EXPECT_NEAR(baked->GetLocalAABB().GetMax().y, 2.5f, 1e-4f);

    // Baking into the renderer's own mesh skins from a copy of its stream.
    std::vector<Vector3f> expected(kVertices);
    // Has to come before the bake, which overwrites the positions and drops the weights that
    // Expected reads.
    for (int v = 0; v < kVertices; ++v)
        expected[size_t(v)] = Expected(*mesh, *r, v, 4);
    r->BakeIntoMesh(*mesh);
    mesh->CopyVertices(p.data());
    for (int v = 0; v < kVertices; ++v)
        ExpectNear(p[size_t(v)], expected[size_t(v)], "baked into itself");
}

TEST_F(SkinnedMeshRendererTest, BakingIntoItsOwnMeshSkinsFromCopiesAtEveryBoneCount)
{
    // The mesh drops its weights (and the one- and two-bone forms made from
    // them) before it is skinned into.
    for (int bonesPerVertex : {1, 2, 4})
    {
        SCOPED_TRACE(bonesPerVertex);
        Mesh* mesh = SkinnedMesh();
        SkinnedMeshRenderer* r = MakeRenderer(mesh);
        r->SetQuality(bonesPerVertex);
        // The last bone is bone 1 of this round's renderer. Expected reads the first round's
        // bones, and bone 1 there was moved to the same place, so both describe one pose in every
        // round.
        m_Bones[m_Bones.size() - 1]->SetWorldPosition(Vector3f(4, 2, 0));
        std::vector<Vector3f> expected(kVertices);
        for (int v = 0; v < kVertices; ++v)
            expected[size_t(v)] = Expected(*mesh, *r, v, bonesPerVertex);
        r->BakeIntoMesh(*mesh);
        EXPECT_TRUE(mesh->GetSkin().empty());
        std::vector<Vector3f> p(kVertices);
        mesh->CopyVertices(p.data());
        for (int v = 0; v < kVertices; ++v)
            ExpectNear(p[size_t(v)], expected[size_t(v)], "baked into itself");
    }
}

// Baking into the renderer's own mesh keeps every channel it does not skin
// (colours, uvs) and skins the tangents as it does into another mesh.
TEST_F(SkinnedMeshRendererTest, BakingIntoItsOwnMeshKeepsColoursUvsAndTangents)
{
    // Both targets run through the same checks, so baking into the own mesh is held to the result
    // of baking into a separate one.
    for (bool ownMesh : {false, true})
    {
        SCOPED_TRACE(ownMesh);
        Mesh* mesh = SkinnedMesh();
        std::vector<ColorRGBA32> colours(kVertices, ColorRGBA32(10, 20, 30, 40));
        std::vector<Vector2f> uvs(kVertices), uv2(kVertices);
        std::vector<Vector4f> tangents(kVertices, Vector4f(1, 0, 0, 1));
        for (int v = 0; v < kVertices; ++v)
            uvs[size_t(v)] = Vector2f(0.125f * float(v), 0.5f), uv2[size_t(v)] = Vector2f(0.25f, 0.0625f * float(v));
        mesh->SetColors32(colours.data(), colours.size());
        mesh->SetUvChannel(0, uvs.data(), uvs.size());
        mesh->SetUvChannel(1, uv2.data(), uv2.size());
        mesh->SetTangents(tangents.data(), tangents.size());
        mesh->UpdateVertexLayout();
        SkinnedMeshRenderer* r = MakeRenderer(mesh);
        r->SetQuality(4);
        m_Bones[m_Bones.size() - 1]->SetWorldPosition(Vector3f(4, 2, 0)); // a translation: tangents stay
        Mesh* target = mesh;
        if (!ownMesh)
        {
            target = NewTestMesh();
            m_Objects.insert(m_Objects.begin(), target->GetInstanceID());
        }
        r->BakeIntoMesh(*target);
        ASSERT_EQ(target->GetVertexCount(), uint32_t(kVertices));
        std::vector<ColorRGBA32> colourBack(kVertices);
        std::vector<Vector2f> uvBack(kVertices), uv2Back(kVertices);
        target->GetColors32(colourBack.data());
        target->CopyUvs(0, uvBack.data());
        target->CopyUvs(1, uv2Back.data());
        StrideIterator<Vector4f> tangent = target->ChannelIterator(kVertexChannelTangent).As<Vector4f>();
        // A null iterator means the target has no tangent channel; the assertion stops the test
        // before the loop reads through it.
        ASSERT_FALSE(tangent.IsNull());
        for (int v = 0; v < kVertices; ++v, ++tangent)
        {
            EXPECT_EQ(colourBack[size_t(v)], colours[size_t(v)]) << v;
            EXPECT_EQ(uvBack[size_t(v)], uvs[size_t(v)]) << v;
            EXPECT_EQ(uv2Back[size_t(v)], uv2[size_t(v)]) << v;
            const Vector4f t = *tangent;
            EXPECT_NEAR(t.x, 1.0f, 1e-5f) << v;
            EXPECT_NEAR(t.y, 0.0f, 1e-5f) << v;
            EXPECT_NEAR(t.z, 0.0f, 1e-5f) << v;
            // The fourth component is a sign and not a direction, so skinning must pass it on
            // exactly and the comparison allows no tolerance.
            EXPECT_EQ(t.w, 1.0f) << v;
        }
    }
}

TEST_F(SkinnedMeshRendererTest, ShapeWeightsOutOfRangeAreRefused)
{
    SkinnedMeshRenderer* r = MakeRenderer(SkinnedMesh());
    // The mesh has no blend shapes, so there are no weights and even index 0 is out of range. The
    // index is reported, not used to enlarge the array.
    EXPECT_TRUE(r->GetShapeWeights().empty());
    for (int index : {0, -1})
    {
        ReportCapture capture;
        r->SetShapeWeight(index, 1.0f);
        EXPECT_EQ(capture.Count("Array index (" + std::to_string(index) + ") is out of bounds (size=0)"), 1);
    }
}

TEST_F(SkinnedMeshRendererTest, RoundTripsThroughTheWriter)
{
    Mesh* mesh = SkinnedMesh();
    SkinnedMeshRenderer* r = MakeRenderer(mesh);
    r->SetQuality(2);
    r->SetUpdateWhenOffscreen(true);
    r->SetRootBone(PPtr<Transform>(m_Bones[0]));
    r->SetLocalBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*r, bytes, 0));
    // A second object in the same process, so the references it reads lead to the very same mesh
    // and bones as the original's.
    SkinnedMeshRenderer* copy = static_cast<SkinnedMeshRenderer*>(
        CreateObjectOfClass(CLASS_SkinnedMeshRenderer, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    EXPECT_EQ(copy->GetQuality(), 2);
    EXPECT_TRUE(copy->GetUpdateWhenOffscreen());
    EXPECT_EQ(copy->GetMesh(), mesh);
    ASSERT_EQ(copy->GetBones().size(), 2u);
    EXPECT_EQ(copy->GetBones()[1].GetInstanceID(), m_Bones[1]->GetInstanceID());
    EXPECT_EQ(copy->GetRootBone().GetInstanceID(), m_Bones[0]->GetInstanceID());
    // With updating on, the local box can be worked out from the bones instead of being the stored
    // one. Switching it off first lets the stored box be compared.
    copy->SetUpdateWhenOffscreen(false);
    EXPECT_EQ(copy->GetLocalBounds().GetCenter(), Vector3f(1, 2, 3));
    DestroyObjectNow(copy); // never on a game object
}

namespace
{
// Records the calls the renderer makes. Of the constraint data it keeps pointers only, so the test
// has to read it while the skinned memory still exists.
struct RecordingCloth : SkinnedCloth
{
    void AdjustVisibleCount(int raise) override
    {
        calls.push_back(raise);
        // Only the value 1 raises the count. It starts at 1, so the first call with 0 brings it
        // down to 0.
        count += raise == 1 ? 1 : -1;
    }
    int VisibleCount() const override { return count; }
    void SetSkinnedConstraints(const void* p, const void* n, const void* t, int s) override
    {
        positions = static_cast<const float*>(p);
        normals = n;
        tangents = t;
        stride = s;
    }
    std::vector<int> calls;
    int count = 1;
    const float* positions = nullptr;
    const void* normals = nullptr;
    const void* tangents = nullptr;
    int stride = 0;
};
} // namespace

TEST_F(SkinnedMeshRendererTest, TheClothPassSkinsIntoCpuMemoryAndUploadsAfterwards)
{
    Mesh* mesh = SkinnedMesh();
    SkinnedMeshRenderer* r = MakeRenderer(mesh);
    r->SetQuality(4);
    RecordingCloth cloth;
    r->SetCloth(&cloth);
    r->OnBecameVisible();
    EXPECT_EQ(cloth.calls, (std::vector<int>{0})) << "a visible renderer lowers the cloth's count";
    r->Render(0, m_Bindings); // the buffer exists from the first draw
    m_Bones[1]->SetWorldPosition(Vector3f(4, 1, 0));
    // The running state is global, so it is saved here and put back as soon as the passes are
    // done.
    const bool wasRunning = IsGameRunning();
    SetIsGameRunning(true);
    SkinnedMeshRenderer::SkinAllRegistered(1, nullptr);
    EXPECT_EQ(Buffer(*r)->maps, 1) << "a renderer with a cloth is not in the render pass";
    dynamic_array<SkinnedMeshRenderer*> kept(kMemDynamicArray);
    // Pass 0 skins into CPU memory, hands the pointers to the cloth and lists the renderer in
    // kept, so that its vertices can be uploaded later.
    SkinnedMeshRenderer::SkinAllRegistered(0, &kept);
    SetIsGameRunning(wasRunning);
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_NE(cloth.positions, nullptr);
    EXPECT_EQ(cloth.stride, int(mesh->GetVertexData().GetStream(0).stride));
    EXPECT_NE(cloth.normals, nullptr);
    // The test mesh has no tangents, and the cloth is told so with a null pointer.
    EXPECT_EQ(cloth.tangents, nullptr);
    // Relative to the root's world position only (the root stands at the origin).
    EXPECT_NEAR(cloth.positions[7 * cloth.stride / 4 + 1], 1.5f, 1e-4f) << "vertex 7 follows bone 1 up by 1";
    // Until this call the buffer still holds the vertices of the first draw, where vertex 7 is at
    // y 0.5.
    SkinnedMeshRenderer::UploadSkinnedVertices(kept);
    EXPECT_NEAR(Skinned(*Buffer(*r), 7).y, 1.5f, 1e-4f);
    r->OnBecameInvisible();
    EXPECT_EQ(cloth.calls, (std::vector<int>{0, 1}));
    // The cloth is a local variable and dies at the end of the test, before TearDown destroys the
    // renderer, which would otherwise be left with a dangling pointer.
    r->SetCloth(nullptr); // the cloth goes before the renderer
}
