// The skybox's matrices and draws, and the halo manager's entries, fading,
// culling and batch, over a device that records what it is given.
#include <cstring>
#include "External/shaderscript/Library/intshader.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/BuiltinResourceTestSupport.h"

namespace
{
// Stands in for the shared dynamic vertex buffer. It hands out plain memory and notes each release
// and draw, so the tests can count vertices and chunks without a real device.
class RecordingVBO : public DynamicVBO
{
public:
    // A refused request returns before anything is recorded, so the mask, mode and memory still
    // describe the last granted chunk.
    bool TakeChunk(uint32_t mask, uint32_t maxVertices, uint32_t, int chunkMode, void** vertices, void**) override
    {
        if (refuse)
            return false;
        channelMask = mask;
        mode = chunkMode;
        // Resizing can move the memory, so a pointer handed out for an earlier chunk must not be
        // used once another is taken.
        memory.assign(size_t(maxVertices) * 64, 0);
        *vertices = memory.data();
        return true;
    }
    void ReleaseChunk(uint32_t vertexCount, uint32_t) override { released.push_back(vertexCount); }
    void DrawChunk(const ChannelBindings&) override { ++draws; }

    bool refuse = false;
    uint32_t channelMask = 0;
    int mode = -1;
    std::vector<uint8_t> memory;
    // One vertex count per released chunk, so the size gives the number of chunks and the values
    // what was written into them.
    std::vector<uint32_t> released;
    int draws = 0;
};

class RecordingDevice : public NullGfxDevice
{
public:
    void LoadModelMatrix(const Matrix4x4f& m) override
    {
        models.push_back(m);
        NullGfxDevice::LoadModelMatrix(m);
    }
    void LoadProjectionMatrix(const Matrix4x4f& m) override
    {
        projections.push_back(m);
        NullGfxDevice::LoadProjectionMatrix(m);
    }
    // Nothing is passed on to the base here. One entry per call lets a test count immediate-mode
    // vertices.
    void PutImmediateTexCoordAll(float x, float y, float z) override { texCoords.push_back(Vector3f(x, y, z)); }
    void OpenImmediateBatch(int primitive) override
    {
        batches.push_back(primitive);
        NullGfxDevice::OpenImmediateBatch(primitive);
    }
    // Code that asks the device for its shared buffer gets the recording one, which is how halo
    // and sky chunks end up in vbo.
    DynamicVBO& SharedDynamicBuffer() override { return vbo; }

    std::vector<Matrix4x4f> models, projections;
    std::vector<Vector3f> texCoords;
    std::vector<int> batches;
    RecordingVBO vbo;
};

class SkyboxHaloTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetCurrentGfxDevice(&m_Recorder);
    }
    void TearDown() override
    {
        // The recorder is a member of this fixture, so m_Device goes back in before the objects
        // are destroyed and before the base tears down.
        SetCurrentGfxDevice(m_Device);
        for (Object* o : m_Made)
            DestroyObjectNow(o);
        CameraTest::TearDown();
    }
    // Builds a shader with the given number of identical passes, since the pass count decides how
    // the sky is drawn: six gives one pass per face, any other count draws the whole cube with
    // each pass. The fixture destroys both objects, so callers must not.
    Rarod::Material* MaterialWithPasses(int passes)
    {
        std::string source = "Shader \"Test/Sky\" { SubShader {";
        for (int i = 0; i < passes; ++i)
            source += " Pass { ZWrite Off }";
        source += " } }";
        Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
        EXPECT_TRUE(shader->SetScriptText(EngineString(source.c_str())));
        m_Made.push_back(shader);
        Rarod::Material* material = Rarod::Material::CreateWithShader(shader, 0);
        m_Made.push_back(material);
        return material;
    }

    RecordingDevice m_Recorder;
    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(SkyboxHaloTest, TheSkyIsScaledPastTheFarPlaneAroundTheCameraWithItsFarPlaneAtInfinity)
{
    Camera* camera = MakeCamera("Eye");
    camera->SetNear(0.3f);
    camera->SetFar(1000);
    camera->GetGameObject().QueryComponent<Transform>()->SetWorldPosition(Vector3f(3, 4, 5));
    DrawSkyboxForCamera(MaterialWithPasses(6), *camera);
    ASSERT_GE(m_Recorder.projections.size(), 1u);
    const Matrix4x4f& p = m_Recorder.projections[0];
    // The reference projection has its near plane at 0.003, a hundredth of the camera's 0.3. Only
    // its x and y scales are compared, because the depth row differs.
    const Matrix4x4f near = camera->ProjectionMatrixWithNear(0.003f);
    EXPECT_FLOAT_EQ(p.Get(0, 0), near.Get(0, 0));
    EXPECT_FLOAT_EQ(p.Get(1, 1), near.Get(1, 1));
    // As the far plane goes to infinity this term tends to -1 and the one in column 3 to -2 x
    // near. Both stop about a millionth short, so a very distant point gets a depth of about
    // 0.999999 and is not clipped at 1.
    EXPECT_FLOAT_EQ(p.Get(2, 2), -0.99999899f);
    EXPECT_FLOAT_EQ(p.Get(3, 2), -1.0f);
    EXPECT_FLOAT_EQ(p.Get(2, 3), 0.003f * -1.9999990f);
    ASSERT_GE(m_Recorder.models.size(), 1u);
    const Matrix4x4f& m = m_Recorder.models[0];
    // The cube is scaled to ten times the far distance: 10 x 1000 = 10000.
    EXPECT_FLOAT_EQ(m.Get(0, 0), 10000.0f);
    EXPECT_FLOAT_EQ(m.Get(2, 2), 10000.0f);
    // The translation column holds the camera's position, which keeps the cube centred on the eye.
    EXPECT_FLOAT_EQ(m.Get(0, 3), 3.0f);
    EXPECT_FLOAT_EQ(m.Get(2, 3), 5.0f);
    // Six faces of four vertices, quads, position and first texture coordinate.
    EXPECT_EQ(m_Recorder.vbo.released, std::vector<uint32_t>(6, 4u));
    EXPECT_EQ(m_Recorder.vbo.mode, int(kChunkQuads));
    EXPECT_EQ(m_Recorder.vbo.channelMask, (1u << kVertexChannelVertex) | (1u << kVertexChannelTexCoord0));

    // A refused chunk skips its face; an orthographic camera keeps x and y unscaled.
    m_Recorder.projections.clear();
    // Emptied so that the checks below see the second draw alone.
    m_Recorder.vbo.released.clear();
    m_Recorder.vbo.refuse = true;
    camera->SetOrthographic(true);
    DrawSkyboxForCamera(MaterialWithPasses(6), *camera);
    EXPECT_TRUE(m_Recorder.vbo.released.empty());
    ASSERT_GE(m_Recorder.projections.size(), 1u);
    EXPECT_FLOAT_EQ(m_Recorder.projections[0].Get(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(m_Recorder.projections[0].Get(2, 2), -0.99999899f);
}

TEST_F(SkyboxHaloTest, AnyOtherPassCountDrawsTheCubeWithItsDirectionAsTextureCoordinate)
{
    Camera* camera = MakeCamera("Eye");
    DrawSkyboxForCamera(MaterialWithPasses(2), *camera);
    EXPECT_EQ(m_Recorder.batches, std::vector<int>({kPrimitiveQuads, kPrimitiveQuads}));
    // Two passes of six faces with four vertices each: 2 x 24 = 48.
    ASSERT_EQ(m_Recorder.texCoords.size(), 48u);
    EXPECT_EQ(m_Recorder.texCoords[0].x, kSkyboxCube[0][0]);
    EXPECT_EQ(m_Recorder.texCoords[0].z, 1.0f) << "+z first";
    // Index 23 is the last vertex of the first pass's cube: face 5, vertex 3.
    EXPECT_EQ(m_Recorder.texCoords[23].y, -1.0f) << "-y last";
    // The table: four vertices per face with u v (0, 1), (1, 1), (1, 0), (0, 0).
    for (int face = 0; face < 6; ++face)
    {
        const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_EQ(kSkyboxCube[face * 4 + v][3], uv[v][0]);
            EXPECT_EQ(kSkyboxCube[face * 4 + v][4], uv[v][1]);
        }
    }
    m_Recorder.batches.clear();
    DrawSkyboxForCamera(nullptr, *camera);
    EXPECT_TRUE(m_Recorder.batches.empty());

    // Passes are counted on the active subshader and set from subshader 0:
    // a pass subshader 0 lacks draws nothing.
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    m_Made.push_back(shader);
    ASSERT_TRUE(shader->SetScriptText(EngineString(
        "Shader \"Test/TwoLevels\" { SubShader { LOD 200 Pass { ZWrite Off } } "
        "SubShader { LOD 100 Pass { ZWrite Off } Pass { ZWrite Off } Pass { ZWrite Off } } }")));
    // A limit of 150 rules out the LOD 200 subshader, so the choice on the next line falls on
    // index 1, which has three passes.
    shader->GetCompiledShader()->SetMaximumLOD(150);
    shader->GetCompiledShader()->ChooseActiveSubShader();
    ASSERT_EQ(shader->GetCompiledShader()->GetActiveSubShaderIndex(), 1);
    Rarod::Material* material = Rarod::Material::CreateWithShader(shader, 0);
    m_Made.push_back(material);
    DrawSkyboxForCamera(material, *camera);
    // Three passes are counted on subshader 1, but only pass 0 exists in subshader 0, which leaves
    // a single batch.
    EXPECT_EQ(m_Recorder.batches, std::vector<int>({kPrimitiveQuads}));
}

// A new handle is the last entry's handle plus one. Handles are therefore reused when the last
// entry goes, but not when one in the middle does.
TEST_F(SkyboxHaloTest, HaloHandlesFollowTheLastEntryAndUnknownHandlesAreIgnored)
{
    HaloManager* manager =
        static_cast<HaloManager*>(CreateObjectOfClass(CLASS_HaloManager, 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(manager);
    EXPECT_EQ(manager->AddHalo(), 1);
    EXPECT_EQ(manager->AddHalo(), 2);
    EXPECT_EQ(manager->AddHalo(), 3);
    manager->DeleteHalo(3);
    // With 3 deleted the last entry is 2, so 3 is given out again.
    EXPECT_EQ(manager->AddHalo(), 3);
    manager->DeleteHalo(2);
    // Deleting 2 leaves 1 and 3; the last is 3, so the next handle is 4 and the gap stays open.
    EXPECT_EQ(manager->AddHalo(), 4);
    manager->DeleteHalo(99);
    ColorRGBA32 red;
    red.r = 255;
    red.g = red.b = 0;
    red.a = 255;
    // An update for an unknown handle must not add an entry: the list still has three below.
    manager->UpdateHalo(99, Vector3f(1, 2, 3), red, 2, 1);
    ASSERT_EQ(manager->GetEntries().size(), 3u);
    EXPECT_EQ(manager->GetEntries()[0].handle, 1);
    EXPECT_EQ(manager->GetEntries()[1].handle, 3);
    EXPECT_EQ(manager->GetEntries()[2].handle, 4);
    // This entry was added but never updated, so it shows the defaults of a new halo.
    const HaloManager::Entry& fresh = manager->GetEntries()[2];
    EXPECT_EQ(fresh.size, 1.0f);
    EXPECT_EQ(fresh.color.a, 255);
    EXPECT_EQ(fresh.color.r, 0);
    EXPECT_EQ(fresh.layers, 1u);
}

// The fade runs from 0 at one radius to 255 at two, and each channel is scaled by (t + 1) / 256.
// With radius 5 at z = -7.5, t is 128 and red becomes 200 x 129 >> 8 = 100. At two radii the
// factor is 256 / 256, so the colour comes through exactly.
TEST_F(SkyboxHaloTest, AHaloFadesInsideTwoRadii)
{
    ColorRGBA32 c;
    c.r = 200;
    c.g = 100;
    c.b = 50;
    c.a = 255;
    struct Case
    {
        // Depth in camera space, where points in front of the camera have negative z.
        float z;
        int r, a;
    } cases[] = {
        {-5.0f, (200 * 1) >> 8, (255 * 1) >> 8},  // one radius: a = 0, x 1/256
        {-7.5f, (200 * 129) >> 8, (255 * 129) >> 8}, // t = 127.5 rounds up to 128
        {-10.0f, 200, 255},                        // two radii: unchanged
        {-50.0f, 200, 255},
    };
    for (const Case& k : cases)
    {
        const ColorRGBA32 out = HaloFadedColor(c, k.z, 5.0f);
        EXPECT_EQ(out.r, k.r) << k.z;
        EXPECT_EQ(out.a, k.a) << k.z;
    }
}

TEST_F(SkyboxHaloTest, TheHaloBatchCullsEntriesAndDrawsAtMost3120)
{
    BuiltinResourceInstaller resources;
    ASSERT_NE(resources.InstallShader("Internal-Halo.shader"), nullptr);
    HaloManager* manager =
        static_cast<HaloManager*>(CreateObjectOfClass(CLASS_HaloManager, 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(manager);
    Camera* camera = MakeCamera("Eye"); // at the origin, looking along +z
    // Every layer bit is set except 3, the layer of the last entry added below.
    camera->SetCullingMask(~(1u << 3));
    // RenderRenderable takes no camera, so the current one has to be set before the call. It is
    // reset at the end so that it does not outlive this test's camera.
    CameraManagerInstance().SetCurrentCamera(camera);
    ColorRGBA32 grey;
    grey.r = grey.g = grey.b = 128;
    grey.a = 255;
    auto add = [&](const Vector3f& p, float size, uint32_t layers) {
        manager->UpdateHalo(manager->AddHalo(), p, grey, size, layers);
    };
    add(Vector3f(0, 0, 20), 5, 1);      // drawn
    add(Vector3f(0, 0, 5), 5, 1);       // exactly one radius: drawn
    add(Vector3f(0, 0, 4.9f), 5, 1);    // closer: not
    add(Vector3f(0, 0, -20), 5, 1);     // behind: not
    add(Vector3f(0, 0, 20), 5, 1u << 3); // a layer the camera skips: not
    manager->RenderRenderable(false);
    ASSERT_EQ(m_Recorder.vbo.released.size(), 1u);
    // Two of the five entries survive the culling, and each takes 21 vertices of the one shared
    // strip: 42 in all.
    EXPECT_EQ(m_Recorder.vbo.released[0], 2u * 21u);
    EXPECT_EQ(m_Recorder.vbo.draws, 1);
    EXPECT_EQ(m_Recorder.vbo.mode, int(kChunkTriangleStrip));

    manager->RenderRenderable(true);
    EXPECT_EQ(m_Recorder.vbo.draws, 1) << "a replacement shader draws no halos";

    // Together with the five entries above this makes 3205, which is past the limit.
    for (int i = 0; i < 3200; ++i)
        add(Vector3f(0, 0, 50), 1, 1);
    m_Recorder.vbo.released.clear();
    manager->RenderRenderable(false);
    ASSERT_EQ(m_Recorder.vbo.released.size(), 1u);
    // The limit applies to entries before culling. The first 3120 hold the five from above, of
    // which two are drawn, and 3115 new ones: 3117 x 21 = 65457 vertices. Had it counted drawn
    // halos, the result would be 3120 x 21.
    EXPECT_EQ(m_Recorder.vbo.released[0], (3120u - 5u + 2u) * 21u) << "only the first 3120 entries";
    CameraManagerInstance().SetCurrentCamera(nullptr);
}
