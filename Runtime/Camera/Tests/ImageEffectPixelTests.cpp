// Image effects on real ES 2.0 pixels with a native inverting filter: the
// final and opaque chains, their ping-pong and pool textures, the copy out
// with "Hidden/BlitCopy", HDR ending mid-chain, the back-buffer copy, the
// order of components and the blit's pass and mirror rules.
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoopState.h"
#include "Runtime/Camera/SceneLightRegistry.h"
#include "Runtime/Camera/Tests/CameraPixelTestSupport.h"
#include "Runtime/Shaders/ScriptMapper.h"

namespace
{
// 1 - the source's colour; the fixed-function form for ES 1.1.
const char* const kInvertShader = R"(Shader "Test/Invert" {
Properties { _MainTex ("", 2D) = "white" {} }
SubShader {
	Pass {
		ZTest Always Cull Off ZWrite Off
		Program "vp" {
			SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
varying vec2 v_uv;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
varying vec2 v_uv;
void main() {
  gl_FragColor = vec4(1.0 - texture2D(_MainTex, v_uv).rgb, 1.0);
}
#endif
"
			}
		}
	}
}
})";

// Both flat materials use pure colours, so one pixel tells whether the inverting effect has run
// over them: red turns into (0, 255, 255), while green stays (0, 255, 0) when it is drawn after
// the effect and would turn into (255, 0, 255) before it.
const char* const kFlatOpaque = R"(Shader "Test/FlatRed" { SubShader { Pass { Color (1,0,0,1) } } })";
const char* const kFlatTransparent =
    R"(Shader "Test/FlatGreen" { SubShader { Tags { "Queue"="Transparent" } Pass { ZWrite Off Color (0,1,0,1) } } })";

// A behaviour of no behaviour of its own, to carry filters.
class FilterHost : public Behaviour
{
public:
    // The ID under which SetUp registers the class. GetClassIDOfInstance has to return the same
    // number, and no other registered class may use it.
    static constexpr int kClassID = 1096;
    FilterHost() : Behaviour(kMemBaseObject, kCreateObjectDefault) {}
    int GetClassIDOfInstance() const override { return kClassID; }
};

// What one effect was given, taken on entry. The formats and the texel height are copied as values
// because the tests look after the render, when pool textures have gone back; the pointers serve
// for comparing. A null texture, which stands for the back buffer, is recorded as format -1 and
// height 0.
struct FilterCall
{
    Behaviour* behaviour;
    RenderTexture* source;
    RenderTexture* destination;
    int sourceFormat;
    // The sign carries the orientation: positive for an upright picture, negative for one the blit
    // has to mirror.
    float sourceTexelHeight;
    int destinationFormat;
    int handedOut; // pool textures out while the effect runs
};
// Filters are plain function pointers and can't carry state of a test, so they report here. SetUp
// empties it, and a test that renders twice clears it in between to count from zero.
std::vector<FilterCall> g_Calls;
// Borrowed: the fixture's m_Made holds the material and destroys it in TearDown, and the next
// SetUp sets a new one.
Rarod::Material* g_Invert = nullptr;

// Records the call before drawing, so the pool count is the one on entry, then draws the source
// through the inverting material. With a null destination the result goes to the back buffer.
void Invert(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination)
{
    g_Calls.push_back({behaviour, source, destination, source != nullptr ? source->GetColorFormat() : -1,
                       source != nullptr ? source->GetTexelSizeY() : 0,
                       destination != nullptr ? destination->GetColorFormat() : -1,
                       TempRenderTexturePool::HandedOutCount()});
    BlitMaterial(source, destination, g_Invert, -1, true);
}

// Writes its source's colour unchanged (an effect that only watches).
void Copy(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination)
{
    g_Calls.push_back({behaviour, source, destination, source != nullptr ? source->GetColorFormat() : -1,
                       source != nullptr ? source->GetTexelSizeY() : 0,
                       destination != nullptr ? destination->GetColorFormat() : -1,
                       TempRenderTexturePool::HandedOutCount()});
    // The copy blit relies on the shader that SetUp registers as "Hidden/BlitCopy" in the test's
    // own script mapper.
    BlitWithCopyShader(source, destination);
}
} // namespace

// Adds to the camera fixture an inverting material, a private script mapper and the list of
// objects to destroy. The tests hang filters on a camera, render a frame, then compare g_Calls
// with the pixels that came out.
class ImageEffectPixelTest : public CameraPixelTest
{
protected:
    void SetUp() override
    {
        CameraPixelTest::SetUp();
        // Without a device nothing below is made or replaced. TearDown tests the same pointer, so
        // it doesn't put back a manager slot that was not taken.
        if (m_Device == nullptr)
            return;
        // The class record outlives a single test, so it is registered once and found again by the
        // later ones. Its factory is ProduceNothing; AddFilter therefore creates the hosts with
        // RAROD_NEW and not by class ID.
        if (FindClassRecord(FilterHost::kClassID) == nullptr)
            RegisterObjectClass(FilterHost::kClassID, CLASS_Behaviour, "FilterHost", int(sizeof(FilterHost)),
                                &ProduceNothing, true);
        g_Calls.clear();
        m_Invert = ShaderFrom(kInvertShader);
        g_Invert = Rarod::Material::CreateWithShader(m_Invert, 0);
        m_Made.push_back(g_Invert);
        m_Mapper = static_cast<ScriptMapper*>(
            CreateObjectOfClass(CLASS_ScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(m_Mapper);
        // The slot may be empty here, hence the OrNull form; TearDown puts back whatever was
        // found, null included.
        m_SavedMapper = GetManagerSlotOrNull(kScriptMapper);
        SetManagerSlot(kScriptMapper, m_Mapper);
        Shader* copy = ShaderFrom(BuiltinShaderSource("Internal-BlitCopy.shader").c_str());
        m_Mapper->AddShader(copy, "Hidden/BlitCopy");
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The old mapper goes back first, so the manager slot doesn't point at the test's
            // mapper while that is being destroyed.
            SetManagerSlot(kScriptMapper, m_SavedMapper);
            // Backwards, so a material goes before the shader it was made from. The index is
            // unsigned: comparing before the decrement visits 2, 1, 0 for three entries and stops
            // without wrapping, also for an empty list.
            for (size_t i = m_Made.size(); i-- > 0;)
                DestroyObjectNow(m_Made[i]);
        }
        CameraPixelTest::TearDown();
    }

    Shader* ShaderFrom(const char* source)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
        // EXPECT and not ASSERT, since ASSERT returns without a value and can't be used in a
        // function that returns one. A shader that fails to parse fails the test but is still
        // listed for destruction.
        EXPECT_TRUE(shader->SetScriptText(EngineString(source)));
        m_Made.push_back(shader);
        return shader;
    }

    // Puts a new host on the camera's game object and registers the callback under it. The host
    // must become a component first, because its place among the components decides when its
    // effect runs. It belongs to the game object and is not listed in m_Made.
    Behaviour* AddFilter(Camera& camera, ImageFilterCall call, bool opaque = false, bool toLDR = false)
    {
        FilterHost* host = RAROD_NEW(FilterHost, kMemBaseObject);
        AssignNewInstanceID(host);
        camera.GetGameObject().AddComponentInternal(host);
        // ImageFilter takes the LDR flag before the opaque flag, the reverse of this method's
        // parameters.
        camera.AddImageEffect(ImageFilter{host, call, toLDR, opaque});
        return host;
    }

    // Most of the expected colours come from this background: (0.2, 0.4, 0.6) is (51, 102, 153) in
    // bytes, and inverted it is (204, 153, 102). The three channels differ, so swapped channels
    // would show too.
    Camera* PlainCamera()
    {
        Camera* camera = MakeCamera("Main", 0);
        camera->SetClearFlags(Camera::kClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 1));
        return camera;
    }

    // Everything made by hand, in order of creation; a material must be added after its shader,
    // because TearDown walks the list backwards.
    std::vector<Object*> m_Made;
    Shader* m_Invert = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
};

TEST_P(ImageEffectPixelTest, OneFinalEffectReadsTheCamerasTextureAndWritesItsTarget)
{
    LitScene scene(m_Objects);
    Camera* camera = PlainCamera();
    Behaviour* host = AddFilter(*camera, &Invert);
    RenderLitFrame();
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].behaviour, host);
    EXPECT_NE(g_Calls[0].source, nullptr);
    EXPECT_EQ(g_Calls[0].destination, nullptr) << "the back buffer";
    ExpectPixel(5, 5, 204, 153, 102, "the inverted background");
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), 0);

    // Into the camera's own target texture.
    RenderTexture* target = MakeRenderTexture(kWidth, kHeight);
    camera->SetTargetTexture(target);
    g_Calls.clear();
    // Black wipes the inverted picture of the first render; otherwise the check that the back
    // buffer is left alone couldn't tell old pixels from new ones.
    ClearWhole(0, 0, 0);
    FlushRendererUpdates();
    CameraManagerInstance().RenderTextureCameras();
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].destination, target);
    // ExpectPixel reads whatever target is active, so the back buffer and the texture are each
    // made active before their own check.
    RenderTexture::MakeActive(nullptr);
    ExpectPixel(5, 5, 0, 0, 0, "the back buffer is left alone");
    RenderTexture::MakeActive(target);
    ExpectPixel(5, 5, 204, 153, 102, "the inverted background in the target");
    RenderTexture::MakeActive(nullptr);
    camera->SetTargetTexture(nullptr);
}

// A camera in the upper right quarter draws into its texture and copies its
// picture out into that quarter only: the rest of the screen stays as it was.
TEST_P(ImageEffectPixelTest, ACameraWithAViewportRectangleCopiesItsPictureOutIntoItsRectangle)
{
    LitScene scene(m_Objects);
    Camera* camera = PlainCamera();
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.5f, 0.5f));
    AddFilter(*camera, &Invert);
    // A known black everywhere, so any drawing outside the camera's rectangle shows up. GL counts
    // rows from the bottom, so the point at three quarters of both sides lies in the upper right
    // quarter.
    ClearWhole(0, 0, 0);
    RenderLitFrame();
    ASSERT_EQ(g_Calls.size(), 1u);
    ExpectPixel(kWidth * 3 / 4, kHeight * 3 / 4, 204, 153, 102, "the inverted background in the camera's quarter");
    ExpectPixel(kWidth / 4, kHeight / 4, 0, 0, 0, "the screen outside the camera's rectangle");
    ExpectPixel(kWidth * 3 / 4, kHeight / 4, 0, 0, 0, "the screen below the camera's rectangle");
}

TEST_P(ImageEffectPixelTest, ThreeEffectsPingPongAndGiveTheirTemporaryBack)
{
    LitScene scene(m_Objects);
    Camera* camera = PlainCamera();
    Behaviour* a = AddFilter(*camera, &Invert);
    Behaviour* b = AddFilter(*camera, &Invert);
    Behaviour* c = AddFilter(*camera, &Invert);
    RenderLitFrame();
    // ASSERT, because the lines below index the calls and would read past the end if an effect had
    // not run.
    ASSERT_EQ(g_Calls.size(), 3u);
    EXPECT_EQ(g_Calls[0].behaviour, a);
    EXPECT_EQ(g_Calls[1].behaviour, b);
    EXPECT_EQ(g_Calls[2].behaviour, c);
    // Two textures serve the three effects: the first reads the camera's texture and writes the
    // fresh one, the second goes back the other way, and the third reads the camera's texture
    // again and writes to the back buffer.
    RenderTexture* first = g_Calls[0].source;
    RenderTexture* fresh = g_Calls[0].destination;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(g_Calls[1].source, fresh);
    EXPECT_EQ(g_Calls[1].destination, first);
    EXPECT_EQ(g_Calls[2].source, first);
    EXPECT_EQ(g_Calls[2].destination, nullptr);
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), 0) << "every texture back in the pool";
    // An odd number of inversions leaves the picture inverted: 51 becomes 204, then 51, then 204.
    // If one effect's output were dropped, the plain background would show.
    ExpectPixel(5, 5, 204, 153, 102, "inverted three times");
}

TEST_P(ImageEffectPixelTest, EffectsRunInTheOrderOfTheirComponents)
{
    LitScene scene(m_Objects);
    Camera* camera = PlainCamera();
    GameObject& go = camera->GetGameObject();
    // Made by hand and not through AddFilter, which would add the component and register the
    // filter in one step. Here the component comes before the other host, but its filter is
    // registered after.
    FilterHost* early = RAROD_NEW(FilterHost, kMemBaseObject);
    AssignNewInstanceID(early);
    go.AddComponentInternal(early);
    Behaviour* late = AddFilter(*camera, &Invert);
    // Added after, but earlier among the components: it runs first.
    camera->AddImageEffect(ImageFilter{early, &Copy, false, false});
    RenderLitFrame();
    ASSERT_EQ(g_Calls.size(), 2u);
    EXPECT_EQ(g_Calls[0].behaviour, early);
    EXPECT_EQ(g_Calls[1].behaviour, late);

    // The filter to remove is described by an equal value, not by a handle, so the same host,
    // callback and flags are given again.
    camera->RemoveImageEffect(ImageFilter{early, &Copy, false, false});
    g_Calls.clear();
    RenderLitFrame();
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].behaviour, late);
}

// The camera clears and draws the red cube into its first texture, the effect inverts that into
// the second, the green cube is drawn on top of the result, and with no final effect the second
// texture is copied to the back buffer.
TEST_P(ImageEffectPixelTest, AnOpaqueEffectRunsBeforeTheTransparentObjectsThenItsResultIsCopiedOut)
{
    LitScene scene(m_Objects);
    Rarod::Material* red = Rarod::Material::CreateWithShader(ShaderFrom(kFlatOpaque), 0);
    Rarod::Material* green = Rarod::Material::CreateWithShader(ShaderFrom(kFlatTransparent), 0);
    m_Made.push_back(red);
    m_Made.push_back(green);
    scene.MakeCube(Vector3f(-1.2f, 0, 4), red);
    scene.MakeCube(Vector3f(1.2f, 0, 4), green);
    Camera* camera = PlainCamera();
    AddFilter(*camera, &Invert, true);
    RenderLitFrame();
    ASSERT_EQ(g_Calls.size(), 1u);
    RenderLoopState& state = camera->GetRenderLoopState();
    EXPECT_NE(g_Calls[0].source, nullptr);
    EXPECT_NE(g_Calls[0].destination, nullptr) << "the second texture";
    EXPECT_NE(g_Calls[0].destination, g_Calls[0].source);
    EXPECT_EQ(state.GetImageFilters().GetFirstTexture(), nullptr) << "returned at the end of the render";
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), 0);
    const int y = kHeight / 2;
    ExpectPixel(5, 5, 204, 153, 102, "the inverted background");
    // The red cube stands at x = -1.2 and the green one at 1.2, so nine pixels left and right of
    // the centre hit one each. Only what was drawn before the effect may be inverted.
    ExpectPixel(kWidth / 2 - 9, y, 0, 255, 255, "the opaque cube, inverted");
    ExpectPixel(kWidth / 2 + 9, y, 0, 255, 0, "the transparent cube, drawn over the effect's result");
}

// A camera that clears depth alone must keep the colours already on the screen. As it draws into a
// texture for its effects, those colours have to be copied there first.
TEST_P(ImageEffectPixelTest, DepthOnlyClearingStartsTheChainFromACopyOfTheBackBuffer)
{
    LitScene scene(m_Objects);
    Camera* camera = PlainCamera();
    camera->SetClearFlags(Camera::kClearDepthOnly);
    AddFilter(*camera, &Invert);
    ClearWhole(0.2f, 0.4f, 0.6f);
    // The top half red: the chain must keep the picture upright.
    Gles().Enable(GL_SCISSOR_TEST);
    // The scissor origin is the bottom left corner, so starting at half the height covers the top
    // half. The clear is limited by the scissor, which leaves the lower half in its first colour.
    Gles().Scissor(0, kHeight / 2, kWidth, kHeight / 2);
    ClearWhole(1, 0, 0);
    Gles().Disable(GL_SCISSOR_TEST);
    // The scissor was changed through GL directly, past the device's cached state, so the cache is
    // dropped before the device renders again.
    m_Device->DropStateCache();
    const int copiesBefore = m_Device->ScreenCopyCount();
    RenderLitFrame();
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_GT(m_Device->ScreenCopyCount(), copiesBefore);
    EXPECT_GT(g_Calls[0].sourceTexelHeight, 0) << "the copy is upright, as the camera's textures are";
    ExpectPixel(5, 5, 204, 153, 102, "the earlier contents, inverted");
    ExpectPixel(5, kHeight - 5, 0, 255, 255, "the top half, inverted, still on top");
}

TEST_P(ImageEffectPixelTest, ABlitMirrorsANegativeTexelHeightAndRefusesAPassPastTheShader)
{
    LitScene scene(m_Objects);
    CameraManagerInstance().SetCurrentCamera(PlainCamera());
    // A copy to the screen lands in the current camera's rectangle: the whole window here.
    CameraManagerInstance().SetCurrentPixelRect(RectInt{0, 0, kWidth, kHeight});
    // A source whose top half is red and bottom half green.
    RenderTexture* source = MakeRenderTexture(kWidth, kHeight);
    // The clears below and the reading of sourceTop all go to the active target, so the source has
    // to stay active until that pixel is taken.
    RenderTexture::MakeActive(source);
    ClearWhole(0, 1, 0);
    Gles().Enable(GL_SCISSOR_TEST);
    Gles().Scissor(0, kHeight / 2, kWidth, kHeight / 2);
    ClearWhole(1, 0, 0);
    Gles().Disable(GL_SCISSOR_TEST);
    m_Device->DropStateCache();
    const Pixel sourceTop = At(5, kHeight - 5);

    for (const bool mirrored : {false, true})
    {
        // The size stays one over the height and only the sign changes. With a negative height the
        // copy turns the picture over, so the green lower half lands on top, where the source has
        // red.
        source->SetTexelSize(source->GetTexelSizeX(), (mirrored ? -1.0f : 1.0f) / kHeight);
        BlitWithCopyShader(source, nullptr);
        const Pixel top = At(5, kHeight - 5);
        if (mirrored)
            EXPECT_NE(top, sourceTop) << "mirrored";
        else
            EXPECT_EQ(top, sourceTop) << "as it is";
    }

    ReportCapture log;
    ClearWhole(0, 0, 0);
    // The inverting shader has a single pass, number 0, so 1 is the first number past its end. The
    // black clear just before shows that the refused blit drew nothing.
    BlitMaterial(source, nullptr, g_Invert, 1, true);
    EXPECT_EQ(log.Count("Invalid pass number for Graphics.Blit"), 1);
    ExpectPixel(5, 5, 0, 0, 0, "nothing drawn");
}

TEST_P(ImageEffectPixelTest, AnLDREffectMidChainEndsHDRAndGivesItsHDRSourceBackAtOnce)
{
    LitScene scene(m_Objects);
    Camera* camera = PlainCamera();
    camera->SetHDR(true);
    if (!camera->UsesHDR())
        GTEST_SKIP() << "no HDR render-texture format on this device";
    const int hdr = m_Device->DefaultHdrTargetFormat(), ldr = m_Device->DefaultColorTargetFormat();
    // If both formats were the same number, the format checks below would pass without proving
    // that the chain changed from one to the other.
    ASSERT_NE(hdr, ldr);
    AddFilter(*camera, &Invert);
    // The third argument is the opaque flag and the fourth the LDR flag: this is a final effect
    // marked as writing LDR. It stands in the middle, so there is an HDR effect before it and an
    // LDR one after.
    AddFilter(*camera, &Invert, false, true);
    AddFilter(*camera, &Invert);
    RenderLitFrame();
    ASSERT_EQ(g_Calls.size(), 3u);
    EXPECT_EQ(g_Calls[0].sourceFormat, hdr);
    EXPECT_EQ(g_Calls[0].destinationFormat, hdr);
    EXPECT_EQ(g_Calls[1].sourceFormat, hdr);
    EXPECT_EQ(g_Calls[1].destinationFormat, ldr) << "the marked effect writes LDR";
    EXPECT_EQ(g_Calls[2].source, g_Calls[1].destination);
    EXPECT_EQ(g_Calls[2].sourceFormat, ldr);
    // The marked effect's HDR source went back before the next effect ran.
    EXPECT_EQ(g_Calls[2].handedOut, g_Calls[1].handedOut - 1);
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), 0);
    // The values stay between 0 and 1 all the way, 0.2 to 0.8 and back, so the change to LDR
    // clamps nothing and the result matches a plain chain of three.
    ExpectPixel(5, 5, 204, 153, 102, "inverted three times");
}

TEST_P(ImageEffectPixelTest, WithoutNonPowerOfTwoRenderTexturesTheEffectsDoNotRunAndSaySoOnce)
{
    LitScene scene(m_Objects);
    Camera* camera = PlainCamera();
    AddFilter(*camera, &Invert);
    // The capability belongs to the whole process and is put back by hand. No ASSERT may stand
    // before that line, since its early return would leave the value at 0 for later tests.
    const int saved = GetGfxDeviceCaps().npotRT;
    GetGfxDeviceCaps().npotRT = 0;
    ReportCapture log;
    RenderLitFrame();
    RenderLitFrame();
    const int said = log.Count("can't use image filters (npot-RT are not supported or RT are disabled completely)");
    GetGfxDeviceCaps().npotRT = saved;
    // At most one and not exactly one: an earlier render in the same process may have used up the
    // single message, and then this log has none.
    EXPECT_LE(said, 1) << "once a process";
    EXPECT_TRUE(g_Calls.empty());
    ExpectPixel(5, 5, 51, 102, 153, "the camera drew straight to its target");
}

TEST_P(ImageEffectPixelTest, ACameraDisabledDuringItsRenderShowsItsFrameAndGivesItsTexturesBack)
{
    LitScene scene(m_Objects);
    Camera* camera = PlainCamera();
    AddFilter(*camera, &Invert);
    RenderMessageRecorder* recorder = AddRecorder(*camera);
    // OnPostRender comes after the objects are drawn and before the final effects run. Disabling
    // the camera there hits the moment when its pool textures are out and its effect is still to
    // come.
    recorder->action = [camera](const std::string& message) {
        if (message == "OnPostRender")
            camera->SetEnabled(false);
    };
    RenderLitFrame();
    EXPECT_FALSE(camera->GetEnabled());
    ASSERT_EQ(g_Calls.size(), 1u) << "the frame it began goes through its effect";
    EXPECT_EQ(camera->GetRenderLoopState().GetImageFilters().GetFirstTexture(), nullptr);
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), 0) << "both textures back in the pool";
    ExpectPixel(5, 5, 204, 153, 102, "the inverted background");
}

namespace
{
// An opaque effect that renders another camera, then passes its source on.
Camera* g_InnerCamera = nullptr;
void RenderInnerCamera(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination)
{
    // The formats and the texel height are not looked up here; -1 and 0 are fillers and say
    // nothing about the textures. The test must set g_InnerCamera before it renders.
    g_Calls.push_back({behaviour, source, destination, -1, 0, -1, TempRenderTexturePool::HandedOutCount()});
    // A complete render nested in the outer camera's loop, with its own targets and light culling.
    // The outer camera still has its transparent objects to draw when this returns.
    g_InnerCamera->RenderNow(Camera::kRenderFlagSetTargets, nullptr, "");
    BlitWithCopyShader(source, destination);
}
} // namespace

// The cube is transparent and so drawn after the opaque effect, with the lights the outer camera
// culled before it. If the nested render disturbed that light data, the cube would come out with a
// different colour.
TEST_P(ImageEffectPixelTest, ACameraRenderedInsideAnOpaqueEffectLeavesTheOuterLightsWhole)
{
    LitScene scene(m_Objects);
    scene.MakeLight(Light::kDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f);
    m_Mapper->AddShader(ShaderFrom(BuiltinShaderSource("VertexLit.shader").c_str()), "VertexLit");
    Shader* transparent = ShaderFrom(BuiltinShaderSource("Transparent-Diffuse.shader").c_str());
    Rarod::Material* glass = Rarod::Material::CreateWithShader(transparent, 0);
    m_Made.push_back(glass);
    glass->SetColor(FastPropertyName::InternName("_Color"), ColorRGBAf(1, 1, 1, 1));
    glass->SetTexture(FastPropertyName::InternName("_MainTex"), scene.m_White);
    scene.MakeCube(Vector3f(0, 0, 4), glass);
    Camera* camera = PlainCamera();
    // The lit picture without anything nested.
    RenderLitFrame();
    // The reference is measured and not written as a number, so the test compares two renders of
    // the same scene and doesn't depend on the lighting formula.
    const Pixel lit = At(kWidth / 2, kHeight / 2);

    Camera* inner = MakeCamera("Inner", -1);
    // Disabled, so an ordinary frame doesn't render it; the effect calls it explicitly, and one
    // frame gives one nested render.
    inner->SetEnabled(false);
    inner->SetTargetTexture(MakeRenderTexture(kWidth, kHeight));
    g_InnerCamera = inner;
    AddFilter(*camera, &RenderInnerCamera, true);
    SceneLightRegistry& registry = *SceneLightRegistryInstance();
    ClearWhole(0, 0, 0);
    RenderLitFrame();
    ASSERT_EQ(g_Calls.size(), 1u);
    ExpectPixel(kWidth / 2, kHeight / 2, lit.r, lit.g, lit.b, "the transparent cube, still lit after the nested render");
    // The nested begin and end of culling must balance, so none is left open after the frame.
    EXPECT_FALSE(registry.IsCullingBegun());
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), 0);
    inner->SetTargetTexture(nullptr);
}

// The name function ignores its parameter. A second value would need a name of its own, because
// the test framework refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(ES20, ImageEffectPixelTest, testing::Values(2),
                         [](const testing::TestParamInfo<int>&) { return std::string("ES20"); });
