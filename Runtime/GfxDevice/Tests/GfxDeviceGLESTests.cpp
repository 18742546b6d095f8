/*
 * Drives the fixed-function ES 1.1 device through m_Gfx and checks it from outside: by reading GL
 * state back, by the colour of drawn pixels, by captured warnings and by counting GL calls. The
 * cache checks apply a state, open a GlesCallRecorder in an inner scope, apply the state again and
 * expect no calls. The recorder swaps the shared call table for its lifetime, so its scope decides
 * what is counted. The light test replaces two table entries by hand and puts them back itself.
 */
#include <cmath>
#include <limits>
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/Tests/GlesCallRecorder.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionShaderGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"

namespace
{
// The scalar light and material parameters the device sends, by name.
struct ScalarCall
{
    GLenum name;
    float value;
};
// Global because the call table holds plain function pointers, which cannot carry a reference to a
// test's own list.
std::vector<ScalarCall> g_Scalars;
// Drops the light index, so a match does not tell which light was set, and does not pass the value
// on to GL.
void RecordLightf(GLenum, GLenum name, GLfloat value)
{
    g_Scalars.push_back({name, value});
}
void RecordMaterialf(GLenum, GLenum name, GLfloat value)
{
    g_Scalars.push_back({name, value});
}
bool SentScalar(GLenum name, float value)
{
    for (const ScalarCall& c : g_Scalars)
        if (c.name == name && c.value == value)
            return true;
    return false;
}

// Starts at -1 because GL leaves the output untouched when it refuses a query; the result then
// equals neither GL_TRUE nor GL_FALSE and the expectation fails.
GLint Query(GLenum name)
{
    GLint value = -1;
    Gles().GetIntegerv(name, &value);
    return value;
}

const float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST_F(DeviceGLESTest, MesaES1ContextFillsTheFixedPipelineCaps)
{
    EXPECT_NE(m_CreationText.find("Creating OpenGLES1.x graphics device\n"), std::string::npos) << m_CreationText;
    GfxDeviceCaps& caps = GetGfxDeviceCaps();
    ComputeLightPrePassSupport(caps);
    EXPECT_EQ(m_Gfx->GetRenderer(), kGfxRendererGLES);
    EXPECT_EQ(caps.shaderCaps, 6);
    EXPECT_EQ(caps.maxLights, 8);
    EXPECT_EQ(caps.maxTexImageUnits, 8);
    EXPECT_TRUE(caps.hasRenderToTexture);
    EXPECT_EQ(caps.npot, int(kNPOTFull));
    EXPECT_EQ(caps.maxCubeMapSize, 0);
    EXPECT_FALSE(caps.hasPrePassRenderLoop);
    for (int format : {0, 4, 5, 6})
        EXPECT_TRUE(caps.supportsRenderTextureFormat[format]) << format;
    for (int format : {1, 2, 3, 8, 10})
        EXPECT_FALSE(caps.supportsRenderTextureFormat[format]) << format;
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatDXT1]); // Mesa names the DXT1 extension only
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatDXT5]);
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatBGRA32]);
    // Mesa names GL_OES_vertex_array_object on ES 1.1 but refuses its calls there.
    EXPECT_FALSE(caps.gles1HasVertexArrayObject);
    EXPECT_FALSE(caps.gles1IsPowerVR);
    EXPECT_FALSE(caps.gles1IsAdreno);
    // The OES framebuffer entries are bound on this context.
    EXPECT_NE(Gles().GenerateMipmap, nullptr);
}

TEST_F(DeviceGLESTest, BlendStatesAreCachedAndUnsupportedFactorsDrawUnblended)
{
    GfxBlendDesc alpha;
    alpha.srcBlend = kBlendSrcAlpha;
    alpha.dstBlend = kBlendOneMinusSrcAlpha;
    BlendStateObject* state = m_Gfx->MakeBlendState(alpha);
    EXPECT_EQ(m_Gfx->MakeBlendState(alpha), state);
    m_Gfx->ApplyBlendState(state, 0.0f);
    EXPECT_EQ(Query(GL_BLEND), GL_TRUE);
    {
        GlesCallRecorder gl;
        m_Gfx->ApplyBlendState(state, 0.0f);
        EXPECT_EQ(gl.Total(), 0) << gl.Names();
    }

    // ES 1.1 accepts the source colour just as a destination factor, and the destination colour
    // and the saturate factor just as source factors. In the last case both factors are wrong.
    struct Case
    {
        int src, dst;
        const char* warning;
    } cases[] = {{kBlendSrcColor, kBlendOne, "Blend mode not supported by OpenGLES! Check source factor"},
                 {kBlendOne, kBlendDstColor, "Blend mode not supported by OpenGLES! Check destination factor"},
                 {kBlendSrcColor, kBlendSrcAlphaSaturate,
                  "Blend mode not supported by OpenGLES! Check destination factor"}};
    for (const Case& c : cases)
    {
        // Turns blending on again before each case, so that GL_FALSE below is the work of the
        // unsupported state and not left over from the case before.
        m_Gfx->ApplyBlendState(state, 0.0f);
        GfxBlendDesc bad;
        bad.srcBlend = c.src;
        bad.dstBlend = c.dst;
        ReportCapture report;
        m_Gfx->ApplyBlendState(m_Gfx->MakeBlendState(bad), 0.0f);
        EXPECT_EQ(report.Count(c.warning), 1) << c.src << " " << c.dst;
        EXPECT_EQ(Query(GL_BLEND), GL_FALSE);
    }

    // A drawn quad is unblended: the constant colour replaces the clear colour.
    const float red[4] = {1, 0, 0, 0.25f};
    // The alpha of 0.25 would show a blend that was left on: source alpha over the blue clear
    // would give about (64, 0, 191) instead of pure red.
    m_Gfx->SetConstantColor(red);
    Clear(0, 0, 1);
    Draw(*MakeQuad(0.0f));
    ExpectCentre(255, 0, 0, "unblended");
}

TEST_F(DeviceGLESTest, PowerVRSkipsAnAlphaTestThatKeepsAlmostEverything)
{
    GfxBlendDesc greater;
    greater.alphaTest = kFuncGreater;
    for (bool powerVR : {false, true})
    {
        GetGfxDeviceCaps().gles1IsPowerVR = powerVR;
        // Dropping the cache and applying null makes the second round decide anew with the other
        // flag, instead of finding the same blend object already applied.
        m_Gfx->DropStateCache();
        m_Gfx->ApplyBlendState(nullptr, 0.0f);
        // With 8-bit alpha, a reference of 0.005 rejects just the values 0 and 1, as 1/255 is
        // about 0.0039 and 2/255 about 0.0078. At 0.5 the test matters on PowerVR too.
        m_Gfx->ApplyBlendState(m_Gfx->MakeBlendState(greater), 0.005f);
        EXPECT_EQ(Query(GL_ALPHA_TEST), powerVR ? GL_FALSE : GL_TRUE) << powerVR;
        m_Gfx->ApplyBlendState(m_Gfx->MakeBlendState(greater), 0.5f);
        EXPECT_EQ(Query(GL_ALPHA_TEST), GL_TRUE) << powerVR;
    }
}

TEST_F(DeviceGLESTest, LightsAndMaterialParameters)
{
    {
        ReportCapture report;
        m_Gfx->SetFixedLighting(true, false, kColorMaterialEmission);
        EXPECT_EQ(report.Count("Unsupported color material mode (only AmbientAndDiffuse is supported by OpenGLES)!"),
                  1);
    }
    EXPECT_EQ(Query(GL_COLOR_MATERIAL), GL_TRUE);
    EXPECT_EQ(Query(GL_LIGHTING), GL_TRUE);

    // Copies the whole table so that one assignment restores it; entries left replaced would go on
    // swallowing light and material calls.
    const GlesCalls saved = Gles();
    Gles().Lightf = &RecordLightf;
    Gles().Materialf = &RecordMaterialf;
    g_Scalars.clear();
    GfxVertexLight spot;
    spot.position[3] = 1;
    spot.spotAngle = 60;
    m_Gfx->SetVertexLight(0, spot);
    // GL measures the cutoff from the axis to the edge of the cone, so a full angle of 60 degrees
    // is sent as 30.
    EXPECT_TRUE(SentScalar(GL_SPOT_CUTOFF, 30.0f));
    EXPECT_TRUE(SentScalar(GL_SPOT_EXPONENT, 12.0f));
    GfxVertexLight point = spot;
    point.spotAngle = -1;
    m_Gfx->SetVertexLight(1, point);
    // A cutoff of 180 is GL's value for light in all directions; a negative spotAngle marks a
    // light without a cone.
    EXPECT_TRUE(SentScalar(GL_SPOT_CUTOFF, 180.0f));

    const float c[4] = {0, 0, 0, 1};
    g_Scalars.clear();
    m_Gfx->SetMaterialColors(c, c, c, c, 2.0f);
    // GL accepts a shininess from 0 to 128. The 2.0 arrives as 128, not as 2, so it is scaled up
    // and then held at the limit; the -0.5 below is held at 0.
    EXPECT_TRUE(SentScalar(GL_SHININESS, 128.0f));
    m_Gfx->SetMaterialColors(c, c, c, c, -0.5f);
    EXPECT_TRUE(SentScalar(GL_SHININESS, 0.0f));
    g_Scalars.clear();
    m_Gfx->SetMaterialColors(c, c, c, c, -0.5f);
    EXPECT_TRUE(g_Scalars.empty()) << "the same shininess again";
    Gles() = saved;

    // Lights past the count go dark and off, once.
    m_Gfx->SetActiveLightCount(1);
    EXPECT_EQ(Query(GL_LIGHT0), GL_TRUE);
    EXPECT_EQ(Query(GL_LIGHT1), GL_FALSE);
    GlesCallRecorder gl;
    m_Gfx->SetActiveLightCount(1);
    EXPECT_EQ(gl.Count("Disable"), 0) << gl.Names();
}

TEST_F(DeviceGLESTest, LitQuadIsDiffuseTimesLightColour)
{
    const float black[4] = {0, 0, 0, 1};
    const float diffuse[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    m_Gfx->SetFixedLighting(true, false, kColorMaterialDisabled);
    m_Gfx->SetAmbientColor(black);
    m_Gfx->SetMaterialColors(black, diffuse, black, black, 0.0f);
    GfxVertexLight light;
    light.position[2] = -1; // shining into the screen, onto the quad's front
    for (float& channel : light.color)
        channel = 1;
    light.spotAngle = -1;
    m_Gfx->SetVertexLight(0, light);
    m_Gfx->SetActiveLightCount(1);
    Clear(0, 0, 0);
    Draw(*MakeQuad(0.0f));
    // The light is white and meets the quad head on, so the diffuse colour comes through
    // unchanged: 1.0, 0.5 and 0.25 times 255 round to 255, 128 and 64.
    ExpectCentre(255, 128, 64, "lit");

    m_Gfx->SetActiveLightCount(0);
    Clear(0, 0, 0);
    Draw(*MakeQuad(0.0f));
    ExpectCentre(0, 0, 0, "no lights");
}

TEST_F(DeviceGLESTest, LinearFogHalfWayMixesHalfTheFogColour)
{
    const float white[4] = {1, 1, 1, 1};
    m_Gfx->SetConstantColor(white);
    GfxFogParams fog;
    fog.mode = kFogLinear;
    fog.start = 0.0f;
    fog.end = 1.0f;
    fog.color[0] = 0;
    fog.color[1] = 0;
    fog.color[2] = 1;
    fog.color[3] = 1;
    // The fog factor is (end - distance) / (end - start) = (1 - 0.5) / 1 = 0.5. Half of white plus
    // half of blue gives 127.5 in red and green, read as 128, and full blue.
    m_Gfx->FogOn(fog);
    Clear(0, 0, 0);
    Draw(*MakeQuad(-0.5f)); // eye distance 0.5
    ExpectCentre(128, 128, 255, "fogged");
    m_Gfx->FogOff();
    EXPECT_EQ(Query(GL_FOG), GL_FALSE);
    Clear(0, 0, 0);
    Draw(*MakeQuad(-0.5f));
    ExpectCentre(255, 255, 255, "fog off");
}

TEST_F(DeviceGLESTest, TwoStagesTextureTimesConstantColour)
{
    const GfxTextureId texture = Upload(kTexFormatRGBA32, 1, 1, {200, 100, 50, 255});
    TexEnvStageDesc stages[2];
    // Stage 0 hands the texture colour on unchanged, and stage 1 multiplies that result by its
    // constant: 200 x 0.5 = 100, 100 x 1 = 100, 50 x 0.5 = 25.
    stages[0].colorCombiner = stages[0].alphaCombiner =
        MakeCombiner(kCombinerReplace, kCombinerSourceTexture, kCombinerOperandColor, 0, 0, 1);
    stages[1].colorCombiner = stages[1].alphaCombiner = MakeCombiner(
        kCombinerModulate, kCombinerSourcePrevious, kCombinerOperandColor, kCombinerSourceConstant, kCombinerOperandColor, 1);
    stages[1].constantColor.SetValue(0.5f, 1.0f, 0.5f, 1.0f);
    stages[1].setsConstantColor = true;
    TextureCombinersHandle* combiners = m_Gfx->MakeTextureCombiners(2, stages);
    ASSERT_NE(combiners, nullptr);
    m_Gfx->ApplyTextureCombiners(combiners, nullptr);
    // The stages name no texture property: bind the texture on both units.
    Matrix4x4f identity;
    identity.SetIdentity();
    for (int unit = 0; unit < 2; ++unit)
    {
        // ES 1.1 skips the combiner of a unit that has no texture enabled. Unit 1 does not sample
        // its texture, but without one the multiplication by the constant would drop out.
        m_Gfx->BindTextureToUnit(0, unit, unit, texture, kTexDim2D, kInf);
        m_Gfx->SetTextureUnitTransform(unit, kTexDim2D, kTexGenDisabled, true, identity);
    }
    Clear(0, 0, 0);
    DrawImmediateQuad();
    ExpectCentre(100, 100, 25, "texture x constant");

    // The same combiners with the same sheet again: only while the vertex-lit loop caches.
    {
        GlesCallRecorder gl;
        m_Gfx->ApplyTextureCombiners(combiners, nullptr);
        EXPECT_GT(gl.Total(), 0);
    }
    SetTextureCombinerCacheEnabled(true);
    {
        GlesCallRecorder gl;
        m_Gfx->ApplyTextureCombiners(combiners, nullptr);
        EXPECT_EQ(gl.Total(), 0) << gl.Names();
    }
    SetTextureCombinerCacheEnabled(false);

    // A three-argument operation other than lerp has no ES 1.1 form.
    TexEnvStageDesc threeArgs = stages[0];
    threeArgs.colorCombiner = kCombinerThreeArgument | (1u << 13);
    EXPECT_EQ(m_Gfx->MakeTextureCombiners(1, &threeArgs), nullptr);
    // Nine is more than the eight texture units of this context. The array holds two stages, so
    // the count has to be refused before they are read.
    EXPECT_EQ(m_Gfx->MakeTextureCombiners(9, stages), nullptr);
    m_Gfx->FreeTextureCombiners(combiners);
    EXPECT_EQ(combiners, nullptr);
}

TEST_F(DeviceGLESTest, EyeLinearTexGenMapsPositionsThroughTheUnitMatrix)
{
    // Left texel red, right texel green.
    const GfxTextureId texture = Upload(kTexFormatRGBA32, 2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
    TexEnvStageDesc stage;
    stage.colorCombiner = stage.alphaCombiner =
        MakeCombiner(kCombinerReplace, kCombinerSourceTexture, kCombinerOperandColor, 0, 0, 1);
    TextureCombinersHandle* combiners = m_Gfx->MakeTextureCombiners(1, &stage);
    m_Gfx->ApplyTextureCombiners(combiners, nullptr);
    m_Gfx->BindTextureToUnit(0, 0, 0, texture, kTexDim2D, kInf);
    Matrix4x4f toUnit;
    toUnit.SetIdentity();
    // Halves a position and adds one half: x = -0.5 becomes 0.25 and x = 0.5 becomes 0.75, the
    // centres of the left and the right texel, well away from the border between them.
    toUnit.Get(0, 0) = toUnit.Get(1, 1) = 0.5f;
    toUnit.Get(0, 3) = toUnit.Get(1, 3) = 0.5f;
    m_Gfx->SetTextureUnitTransform(0, kTexDim2D, kTexGenEyeLinear, false, toUnit);
    EXPECT_TRUE(m_Gfx->UnitUsesPositionTexGen(0));
    EXPECT_TRUE(m_Gfx->AnyUnitUsesPositionTexGen());
    Clear(0, 0, 0);
    Draw(*MakeQuad(0.0f)); // the quad has no texture coordinates: positions feed them
    ExpectPixel(kSize / 4, kSize / 2, 255, 0, 0, "left");
    ExpectPixel(3 * kSize / 4, kSize / 2, 0, 255, 0, "right");

    // Cube modes have no ES 1.1 form: identity, and a warning every draw.
    m_Gfx->SetTextureUnitTransform(0, kTexDim2D, kTexGenCubeReflect, true, toUnit);
    // Opened after the mode is set, so the two warnings come from the two draws.
    ReportCapture report;
    Draw(*MakeQuad(0.0f));
    Draw(*MakeQuad(0.0f));
    EXPECT_EQ(report.Count("TexGen cube modes are not supported by OpenGLES!"), 2);
    m_Gfx->FreeTextureCombiners(combiners);
}

TEST_F(DeviceGLESTest, ImmediateBatchesSplitAtWholePrimitives)
{
    // A long batch is cut where no primitive is torn: 252 vertices are 84 whole triangles. A strip
    // of 300 vertices has 300 - 2 = 298 triangles, and two draws reach that number only if the
    // second repeats the last two vertices of the first. Of 6 quad vertices the last two are
    // dropped.
    struct Case
    {
        int primitive;
        int vertices;
        int draws;
        int triangles;
    } cases[] = {{kImmediateTriangles, 253, 2, 84}, // 252 + 1: the odd vertex makes no triangle
                 {kImmediateTriangleStrip, 300, 2, 298}, // every triangle of the strip
                 {kImmediateQuads, 6, 1, 2}};            // one whole quad
    for (const Case& c : cases)
    {
        m_Gfx->GetFrameStats().ClearCounters();
        GlesCallRecorder gl;
        m_Gfx->OpenImmediateBatch(c.primitive);
        for (int i = 0; i < c.vertices; ++i)
            m_Gfx->PutImmediateVertex(float(i % 7) * 0.1f, float(i % 5) * 0.1f, 0.0f);
        m_Gfx->CloseImmediateBatch();
        const GfxFrameStats& stats = m_Gfx->GetFrameStats();
        EXPECT_EQ(stats.drawCalls, c.draws) << c.primitive;
        EXPECT_EQ(stats.triangles, c.triangles) << c.primitive;
        // Either call may carry a draw, as ES has no quad primitive; the statistics have to match
        // what really reached GL.
        EXPECT_EQ(gl.Count("DrawArrays") + gl.Count("DrawElements"), c.draws) << c.primitive;
    }
    ReportCapture report;
    m_Gfx->PutImmediateTexCoord(8, 0, 0, 0);
    EXPECT_EQ(report.Count("Invalid unit for texcoord"), 1);

    // Channels clamp to 0..1 and round down to bytes, as on the ES 2.0 device; NaN is 0.
    m_Gfx->PutImmediateColor(-1.0f, 0.5f, 2.0f, std::nanf(""));
    // 0.5 x 255 is 127.5 and is cut to 127, not rounded to 128. NaN fails every ordered
    // comparison, so a clamp gives 0 for it only if written with that in mind.
    const uint8_t* color = m_Gfx->Immediate().Current().color;
    EXPECT_EQ(std::vector<int>(color, color + 4), (std::vector<int>{0, 127, 255, 0}));
}

TEST_F(DeviceGLESTest, UnsupportedFeaturesAreReportedAndSkipped)
{
    ReportCapture report;
    // The test's own address serves as a program that is not null; it points to no SubProgram, so
    // the device must refuse it unread.
    ShaderScript::SubProgram* programs[2] = {reinterpret_cast<ShaderScript::SubProgram*>(this), nullptr};
    m_Gfx->BindShaderPrograms(programs, nullptr);
    EXPECT_FALSE(m_Gfx->HasBoundShaderProgram());
    m_Gfx->PushTextureCube(m_Gfx->NewTextureId(), nullptr, 0, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    m_Gfx->PushTexture3D(m_Gfx->NewTextureId(), nullptr, 0, 4, 4, 4, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(m_Gfx->NewGpuSkin(), nullptr);
    EXPECT_EQ(report.Count("Shaders are not supported by OpenGLES!"), 1);
    EXPECT_EQ(report.Count("Cube textures are not supported by OpenGLES!"), 1);
    EXPECT_EQ(report.Count("3D textures are not supported by OpenGLES!"), 1);
}

TEST_F(DeviceGLESTest, StateSetTwiceIssuesNothingUntilTheCacheIsDropped)
{
    GfxDepthDesc depthDesc;
    GfxRasterDesc rasterDesc;
    rasterDesc.cullMode = kCullFront;
    const DepthStateObject* depth = m_Gfx->MakeDepthState(depthDesc);
    const RasterStateObject* raster = m_Gfx->MakeRasterState(rasterDesc);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    auto apply = [&] {
        m_Gfx->ApplyDepthState(depth);
        m_Gfx->ApplyRasterState(raster);
        m_Gfx->SetNormalizeAndMirror(1, false);
        m_Gfx->SetAmbientColor(grey);
        m_Gfx->SetFixedLighting(false, false, kColorMaterialDisabled);
        m_Gfx->DisableScissorRect();
        m_Gfx->FogOff();
    };
    apply();
    EXPECT_EQ(Query(GL_CULL_FACE), GL_TRUE);
    EXPECT_EQ(Query(GL_RESCALE_NORMAL), GL_TRUE);
    {
        GlesCallRecorder gl;
        apply();
        EXPECT_EQ(gl.Total(), 0) << gl.Names();
    }
    m_Gfx->DropStateCache();
    m_Gfx->ApplyDepthState(nullptr);
    m_Gfx->ApplyRasterState(nullptr);
    GlesCallRecorder gl;
    apply();
    EXPECT_GT(gl.Total(), 0);

    // Mirroring flips the winding; a reversed cull flips it back.
    m_Gfx->SetNormalizeAndMirror(1, true);
    EXPECT_EQ(Query(GL_FRONT_FACE), GL_CCW);
    m_Gfx->SetCullingReversed(true);
    EXPECT_EQ(Query(GL_FRONT_FACE), GL_CW);
}

// GL writes depth just while the depth test is enabled. So kFuncAlways with writing needs
// GL_DEPTH_TEST on, although each fragment passes, while kFuncAlways without writing has no effect
// at all and can be sent as disabled. Going back to the first state has to enable the test again.
TEST_F(DeviceGLESTest, ADepthTestThatChangesNothingIsSentAsNone)
{
    GfxDepthDesc always;
    always.depthFunc = kFuncAlways;
    always.depthWrite = false;
    GfxDepthDesc alwaysWritten = always;
    alwaysWritten.depthWrite = true;
    m_Gfx->ApplyDepthState(m_Gfx->MakeDepthState(alwaysWritten));
    EXPECT_EQ(Query(GL_DEPTH_TEST), GL_TRUE);
    m_Gfx->ApplyDepthState(m_Gfx->MakeDepthState(always));
    EXPECT_EQ(Query(GL_DEPTH_TEST), GL_FALSE);
    m_Gfx->ApplyDepthState(m_Gfx->MakeDepthState(alwaysWritten));
    EXPECT_EQ(Query(GL_DEPTH_TEST), GL_TRUE);
}

TEST_F(DeviceGLESTest, TheHostsDepthOffGoesThroughTheCache)
{
    GfxDepthDesc lessEqual;
    GfxDepthDesc noWrite;
    noWrite.depthWrite = false;
    const DepthStateObject* test = m_Gfx->MakeDepthState(lessEqual);
    const DepthStateObject* sameTest = m_Gfx->MakeDepthState(noWrite);
    m_Gfx->ApplyDepthState(test);
    ASSERT_EQ(Query(GL_DEPTH_TEST), GL_TRUE);
    // The present path's raw draws turn the test off; whichever object
    // comes next, even the same one, turns it on again.
    for (const DepthStateObject* next : {test, sameTest})
    {
        m_Gfx->ApplyDepthState(test);
        DisableDepthTestCached();
        EXPECT_EQ(Query(GL_DEPTH_TEST), GL_FALSE);
        // Clearing the applied object is what makes the next ApplyDepthState work: with the old
        // pointer kept, applying the same object would look like a repeat and send nothing.
        EXPECT_EQ(m_Gfx->AppliedDepthState(), nullptr);
        m_Gfx->ApplyDepthState(next);
        EXPECT_EQ(Query(GL_DEPTH_TEST), GL_TRUE) << (next == test ? "the same object" : "another object");
    }
}
