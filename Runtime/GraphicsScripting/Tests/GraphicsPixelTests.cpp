// The graphics classes on the real ES 2.0 device over Mesa: clears read back, temporary render textures made active and
// cleared, a material's pass set from a script drawing a quad in its
// main colour, and a camera a script renders drawing a cube unless its
// renderer is disabled.
#include "Runtime/Camera/RenderLoopDispatch.h"
#include "Runtime/Camera/Tests/GlesPixelFixture.h"
#include "Runtime/GraphicsScripting/Tests/GraphicsScriptingTestSupport.h"
#include "Runtime/Meshes/MeshPrimitives.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"

namespace
{
// Width and height differ on purpose of the checks: a target made with the two swapped would not
// contain the far corner (63, 31) that the first test reads.
const int kWidth = 64;
const int kHeight = 32;

// Exact float equality fits here because it compares a colour handed to a material with the one
// read back, with no 8-bit framebuffer in between. Colours read from pixels go through Expected
// instead.
bool SameColorForTest(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A channel of 0..1 as an 8-bit framebuffer stores it.
int Byte(float v) { return int(v * 255.0f + 0.5f); }

class GraphicsPixelTest : public GlesPixelFixture<>
{
protected:
    // The order matters to TearDown: the context is opened before the mapper is created, so a
    // skipped test leaves m_Mapper null and has no slot to restore.
    void SetUp() override
    {
        EnsureCameraEngineStarted();
        ASSERT_NE(nullptr, GraphicsProbeImage());
        ShaderScript::InitGlobals();
        if (!OpenGles(2, kWidth, kHeight))
            GTEST_SKIP() << "no ES 2.0 context";
        ASSERT_NE(m_Device, nullptr);
        m_Mapper = static_cast<ScriptMapper*>(
            CreateObjectOfClass(CLASS_ScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
        // Read before the slot is overwritten, since afterwards it would give back the test's own
        // mapper.
        m_SavedMapper = GetManagerSlotOrNull(kScriptMapper);
        SetManagerSlot(kScriptMapper, m_Mapper);
    }

    // GoogleTest runs this even when SetUp skipped, hence the early return without a context.
    // Objects go first, then the mapper, and the context last, so that everything is destroyed
    // while the device still exists.
    void TearDown() override
    {
        if (m_Context == nullptr)
            return;
        // Runs newest to oldest, so a material goes before the shader it was made from. Testing i
        // before the decrement keeps the unsigned index valid: size 3 visits 2, 1, 0 and size 0
        // visits nothing. Looking up by instance ID skips objects that are already gone.
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* object = FindObjectByInstanceID(m_Objects[i]))
                DestroyObjectChecked(object, true);
        if (m_Mapper != nullptr)
        {
            // The slot is switched back before the mapper is destroyed, so it never refers to a
            // dead object.
            SetManagerSlot(kScriptMapper, m_SavedMapper);
            DestroyObjectNow(m_Mapper);
        }
        CloseGles();
    }

    // Alpha is dropped, as a Pixel holds three channels. For example (0.0, 0.2, 0.8) becomes {0,
    // 51, 204}.
    static Pixel Expected(const ColorRGBAf& c) { return {Byte(c.r), Byte(c.g), Byte(c.b)}; }

    void Clear(bool depth, bool color, ColorRGBAf background)
    {
        // Value arguments are passed to the script by address, so the flags need variables of the
        // managed boolean type.
        MonoBoolean d = depth, c = color;
        ProbeValue("Clear", {&d, &c, &background});
    }

    RenderTexture* Temporary(int width, int height, int depth)
    {
        // The result is null when the script returns something that is not a RenderTexture, so
        // callers assert on it before use.
        MonoObject* twin = ProbeValue("Temporary", {&width, &height, &depth});
        return dynamic_cast<RenderTexture*>(ManagedObjectToNative(twin));
    }

    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
    // Instance IDs of what a test creates, in creation order; TearDown relies on that order.
    std::vector<int> m_Objects;
};
} // namespace

TEST_F(GraphicsPixelTest, AColourClearFromAScriptReadsBack)
{
    const ColorRGBAf blue(0.0f, 0.2f, 0.8f, 1.0f);
    Clear(true, true, blue);
    EXPECT_EQ(Expected(blue), At(0, 0));
    EXPECT_EQ(Expected(blue), At(kWidth - 1, kHeight - 1));
    // A depth-only clear leaves the colour.
    Clear(true, false, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(Expected(blue), At(10, 10));
}

TEST_F(GraphicsPixelTest, TemporaryTexturesTakeTheirDepthFormatsAndClearWhenActive)
{
    struct Case
    {
        // Requested depth bits and the depth format expected for them. 8 bits gives the same
        // format as 16, and a negative count the same as 0.
        int bits, format;
    } cases[] = {{24, 2}, {16, 1}, {0, 0}, {8, 1}, {-3, 0}};
    for (const Case& c : cases)
    {
        RenderTexture* texture = Temporary(32, 16, c.bits);
        ASSERT_NE(nullptr, texture) << c.bits;
        EXPECT_EQ(c.format, texture->GetDepthFormat()) << c.bits;
        EXPECT_EQ(32, Unboxed<int>(ProbeValue("Width", {ManagedWrapperOf(texture)})));
        EXPECT_EQ(16, Unboxed<int>(ProbeValue("Height", {ManagedWrapperOf(texture)})));
        // Temporary textures are handed back through the script, so they are not added to
        // m_Objects.
        ProbeValue("Release", {ManagedWrapperOf(texture)});
    }
    int side = 256;
    RenderTexture* sized =
        dynamic_cast<RenderTexture*>(ManagedObjectToNative(ProbeValue("TemporaryOfSize", {&side, &side})));
    ASSERT_NE(nullptr, sized);
    // Asked for by size alone, the texture has no depth format and an antialiasing value of 1.
    EXPECT_EQ(0, sized->GetDepthFormat());
    EXPECT_EQ(1, sized->GetAntiAliasing());

    // Made active, a clear fills the texture; the back buffer keeps its own.
    Clear(true, true, ColorRGBAf(0, 0, 0, 1));
    ProbeValue("Activate", {ManagedWrapperOf(sized)});
    const ColorRGBAf green(0.0f, 1.0f, 0.4f, 1.0f);
    Clear(false, true, green);
    EXPECT_EQ(Expected(green), At(0, 0));
    // (255, 255) lies outside the 64 by 32 back buffer, so this read depends on the texture being
    // the active target.
    EXPECT_EQ(Expected(green), At(255, 255));
    // Null makes the back buffer current again. It must still hold the black from before the
    // switch, which shows that the green clear went only to the texture.
    ProbeValue("Activate", {nullptr});
    EXPECT_EQ((Pixel{0, 0, 0}), At(0, 0));
    ProbeValue("Release", {ManagedWrapperOf(sized)});
}

TEST_F(GraphicsPixelTest, APassSetFromAScriptDrawsInTheMainColour)
{
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    m_Objects.push_back(shader->GetInstanceID());
    // Cull Off and ZTest Always make the quad independent of its winding and of stored depth, so
    // only the pass colour, taken from _Color, decides the result.
    ASSERT_TRUE(shader->SetScriptText("Shader \"Test/Flat\" { Properties { _Color (\"Main Color\", Color) = (1,1,1,1) }"
                                      " SubShader { Pass { Cull Off ZTest Always Color [_Color] } } }"));
    m_Mapper->AddShader(shader, "Test/Flat");
    const ColorRGBAf orange(1.0f, 0.6f, 0.2f, 1.0f);
    ColorRGBAf color = orange;
    MonoString* name = CreateManagedStringFromUtf8("Test/Flat");
    MonoObject* material = ProbeValue("MaterialOf", {name, &color});
    ASSERT_NE(nullptr, material);
    m_Objects.push_back(ManagedObjectInstanceID(material));
    EXPECT_TRUE(SameColorForTest(orange, Unboxed<ColorRGBAf>(ProbeValue("MainColor", {material}))));

    Clear(true, true, ColorRGBAf(0, 0, 0, 1));
    int pass = 0;
    // The pass has to be set before the quad is submitted, because the immediate batch draws with
    // whatever state is current.
    EXPECT_TRUE(Unboxed<MonoBoolean>(ProbeValue("Pass", {material, &pass})));
    // With all three matrices set to identity, corners at -1 and 1 are already the edges of clip
    // space, so the quad covers the whole viewport.
    Matrix4x4f identity;
    identity.SetIdentity();
    m_Device->LoadViewMatrix(identity);
    m_Device->LoadModelMatrix(identity);
    m_Device->LoadProjectionMatrix(identity);
    m_Device->OpenImmediateBatch(kPrimitiveQuads);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners)
        m_Device->PutImmediateVertex(c[0], c[1], 0);
    m_Device->CloseImmediateBatch();
    // Orange reads back as {255, 153, 51}; the black clear before it means the colour can only
    // come from the quad.
    EXPECT_EQ(Expected(orange), At(kWidth / 2, kHeight / 2));

    // The pass count itself is one too many.
    pass = 1;
    ReportCapture capture;
    // The shader has one pass, so index 0 is the only valid one and 1 is the first to be refused.
    EXPECT_FALSE(Unboxed<MonoBoolean>(ProbeValue("Pass", {material, &pass})));
    const std::string log = capture.Stop();
    EXPECT_NE(std::string::npos, log.find("Trying to access pass 1, but material 'Test/Flat' subshader (0) has only 1 valid passes."))
        << log;

    // A pass the quality level does not allow is refused without a message.
    Shader* soft = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    m_Objects.push_back(soft->GetInstanceID());
    ASSERT_TRUE(soft->SetScriptText("Shader \"Test/Soft\" { SubShader { Pass { Tags { \"RequireOptions\"=\"SoftVegetation\" } } } }"));
    m_Mapper->AddShader(soft, "Test/Soft");
    MonoObject* softMaterial = ProbeValue("MaterialOf", {CreateManagedStringFromUtf8("Test/Soft"), &color});
    ASSERT_NE(nullptr, softMaterial);
    m_Objects.push_back(ManagedObjectInstanceID(softMaterial));
    // The refusal below depends on this setting being off, so it is checked first.
    ASSERT_FALSE(SoftVegetationEnabled());
    pass = 0;
    ReportCapture quiet;
    EXPECT_FALSE(Unboxed<MonoBoolean>(ProbeValue("Pass", {softMaterial, &pass})));
    EXPECT_EQ("", quiet.Stop());
}

TEST_F(GraphicsPixelTest, ReadPixelsCopiesTheCurrentTargetIntoTheTexture)
{
    const ColorRGBAf teal(0.0f, 0.4f, 0.6f, 1.0f);
    Clear(true, true, teal);
    int side = 4;
    MonoObject* twin = ProbeValue("Texture", {&side, &side});
    ASSERT_NE(nullptr, twin);
    m_Objects.push_back(ManagedObjectInstanceID(twin));
    // The origin is fractional, but the whole target is teal, so every copied pixel must be {0,
    // 102, 153} wherever the rectangle's edges land. The 4 by 4 texture gives the 16 values
    // expected.
    Rectf source(2.9f, 1.2f, 4.0f, 4.0f);
    const std::vector<ColorRGBAf> pixels = ArrayValues<ColorRGBAf>(ProbeValue("ReadScreen", {twin, &source}));
    ASSERT_EQ(16u, pixels.size());
    for (const ColorRGBAf& p : pixels)
        EXPECT_EQ(Expected(teal), (Pixel{Byte(p.r), Byte(p.g), Byte(p.b)}));

    // Uploaded, the texture has a GL name.
    ProbeValue("RoundTrip", {twin, ProbeValue("ReadScreen", {twin, &source})});
    const int name = Unboxed<int>(ProbeValue("NativeId", {twin}));
    // GL reserves texture name 0, so a nonzero name means a texture object was created.
    EXPECT_NE(0, name);
}

TEST_F(GraphicsPixelTest, ACameraRenderedFromAScriptDrawsTheSceneAndADisabledRendererIsHidden)
{
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    m_Objects.push_back(shader->GetInstanceID());
    // Unlike the quad's shader, this one leaves culling and depth testing at their defaults, as
    // the cube is a closed mesh seen from outside.
    ASSERT_TRUE(shader->SetScriptText("Shader \"Test/Flat\" { Properties { _Color (\"Main Color\", Color) = (1,1,1,1) }"
                                      " SubShader { Pass { Color [_Color] } } }"));
    m_Mapper->AddShader(shader, "Test/Flat");
    ColorRGBAf orange(1.0f, 0.6f, 0.2f, 1.0f);
    MonoObject* material = ProbeValue("MaterialOf", {CreateManagedStringFromUtf8("Test/Flat"), &orange});
    ASSERT_NE(nullptr, material);
    m_Objects.push_back(ManagedObjectInstanceID(material));

    Mesh* cube = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemGeometry, kCreateObjectDefault));
    m_Objects.push_back(cube->GetInstanceID());
    FillCubeMesh(*cube, 1.0f);
    GameObject* box = CreateGameObjectWithComponents("Box", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    m_Objects.push_back(box->GetInstanceID());
    // Three units along z from the eye, whose transform is left where it was created, so the unit
    // cube covers the centre of the view but not its corners.
    box->QueryComponent<Transform>()->SetWorldPosition(Vector3f(0, 0, 3));
    box->QueryComponent<MeshFilter>()->SetMesh(cube);
    MonoObject* renderer = ManagedWrapperOf(box->QueryComponent<MeshRenderer>());
    ProbeValue("SetMaterial", {renderer, material});

    GameObject* eye = CreateGameObjectWithComponents("Eye", "Transform", nullptr);
    m_Objects.push_back(eye->GetInstanceID());
    Camera* camera = static_cast<Camera*>(AddComponentByName(*eye, "Camera", nullptr));
    camera->SetClearFlags(Camera::kClearSolidColor);
    const ColorRGBAf blue(0, 0, 1, 1);
    camera->SetBackgroundColor(blue);
    // Only the script renders it.
    camera->SetEnabled(false);

    const auto renderFromScript = [&] {
        // Black is neither the cube's colour nor the background, so nothing left from an earlier
        // render can satisfy the checks that follow.
        Clear(true, true, ColorRGBAf(0, 0, 0, 1));
        // Pending renderer changes are flushed before the camera draws; the second call depends on
        // this for the disabled state.
        FlushRendererUpdates();
        ProbeValue("Render", {ManagedWrapperOf(camera)});
    };
    renderFromScript();
    EXPECT_EQ(Expected(orange), At(kWidth / 2, kHeight / 2));
    // Near the corner the cube does not reach, so the camera's own background clear shows.
    EXPECT_EQ(Expected(blue), At(1, 1));

    MonoBoolean off = false;
    ProbeValue("SetEnabled", {renderer, &off});
    renderFromScript();
    // The same pixel was orange in the first render, so blue here comes from the renderer being
    // disabled.
    EXPECT_EQ(Expected(blue), At(kWidth / 2, kHeight / 2));
}
