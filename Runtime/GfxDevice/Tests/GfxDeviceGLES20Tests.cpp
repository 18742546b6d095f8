/*
 * Runs an OpenGL ES 2.0 device against a live GL context and compares two views of it: the state
 * the device caches, read through State() and the built-in shader parameters, and what reached GL,
 * read from a call recorder or from glGet queries. Many tests follow one path: fill a description,
 * make a state object from it, apply it, then apply it again and expect silence. The capability
 * flags, the host functions and the Gles() call table are globals that the tests edit in place, so
 * an edit has to come before the apply that should notice it. Calls made straight to GL bypass the
 * cache, and the tests then drop or patch the cache by hand.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Tests/GlesCallRecorder.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceGLES20TestSupport.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// A free function has nowhere else to keep what it saw, so the fake writes to these two. The test
// zeroes the counter before its first apply.
int g_AlphaFuncCalls = 0;
float g_AlphaFuncRef = 0.0f;
void FakeAlphaFunc(unsigned, float reference)
{
    ++g_AlphaFuncCalls;
    g_AlphaFuncRef = reference;
}

// Core ES 2.0 has no alpha test, so the enum is spelled out here instead of coming from its
// header.
const GLenum kGL_ALPHA_TEST = 0x0BC0;
} // namespace

// A new device must look exactly as if its cache had just been dropped, so that the first state
// applied is sent whatever GL happens to hold.
TEST_F(DeviceGLES20Test, CreationPrintsAndStartsFromTheDroppedState)
{
    EXPECT_NE(m_CreationText.find("Creating OpenGLES2.0 graphics device\n"), std::string::npos) << m_CreationText;
    EXPECT_EQ(m_Gfx->GetRenderer(), kGfxRendererGLES20);
    const StateBlockGLES20& s = m_Gfx->State();
    // These markers lie outside the range of real settings. A cached depth function of -1 equals
    // no GL enum, so the first comparison after a drop fails and the state is sent.
    EXPECT_EQ(s.depthFunc, -1);
    EXPECT_EQ(s.colorWriteMask, -1);
    EXPECT_EQ(s.polygonOffsetFactor, -1000.0f);
    EXPECT_EQ(s.units[3].mipBias, 1000000.0f);
    EXPECT_EQ(s.lightTypes[7], 1);
    EXPECT_EQ(m_Gfx->Fog().mode, -1);
    const BuiltinShaderParams& p = m_Gfx->GetBuiltinParams();
    EXPECT_EQ(p.Vector(110).x, 1.0f); // _glesFrontMaterial.emission
    EXPECT_EQ(p.Vector(101).w, 1.0f); // _glesFFColor
    EXPECT_EQ(p.Vector(117).x, 0.0f); // _glesFogParams

    // A drop gives the draw its vertex colours back and forgets the program.
    GetGlesProgramState().vertexColorPresent = false;
    GetGlesProgramState().currentProgram = 7;
    // Both program fields were moved away from their reset values just above, so the two checks
    // below pass only if the drop itself rewrites them.
    m_Gfx->DropStateCache();
    EXPECT_TRUE(GetGlesProgramState().vertexColorPresent);
    EXPECT_EQ(GetGlesProgramState().currentProgram, uint32_t(GlesProgramState::kUnknownProgram));
}

// Sharing happens at two levels. Equal descriptions yield the same object pointer, and applying
// the object already in place with the same alpha reference sends nothing to GL.
TEST_F(DeviceGLES20Test, BlendStatesAreSharedAndCached)
{
    GfxBlendDesc alpha;
    alpha.srcBlend = kBlendSrcAlpha;
    alpha.dstBlend = kBlendOneMinusSrcAlpha;
    alpha.alphaTest = kFuncGreater;
    BlendStateObject* blended = m_Gfx->MakeBlendState(alpha);
    EXPECT_EQ(blended, m_Gfx->MakeBlendState(alpha));
    GfxBlendDesc other = alpha;
    other.reserved = 1; // part of the key
    EXPECT_NE(blended, m_Gfx->MakeBlendState(other));

    GfxDeviceCaps& caps = GetGfxDeviceCaps();
    caps.gles20HasAlphaTestQCOM = true;
    // The table is copied by value so the fake can be undone. The fake goes in before the recorder
    // is built, and both see the call: the recorder lists AlphaFuncQCOM and the counter goes up as
    // well.
    const GlesCalls savedCalls = Gles();
    Gles().AlphaFuncQCOM = &FakeAlphaFunc;
    g_AlphaFuncCalls = 0;
    {
        GlesCallRecorder gl;
        // Swallowed calls are still counted, as the checks on this enum below show. A driver
        // without the extension would answer it with GL_INVALID_ENUM.
        gl.Swallow("Enable", kGL_ALPHA_TEST);
        gl.Swallow("Disable", kGL_ALPHA_TEST);
        m_Gfx->ApplyBlendState(blended, 0.5f);
        EXPECT_EQ(gl.Count("ColorMask"), 1);
        EXPECT_EQ(gl.Count("BlendFuncSeparate"), 1);
        EXPECT_EQ(gl.Count("BlendEquationSeparate"), 1);
        EXPECT_EQ(gl.Count("Enable", GL_BLEND), 1);
        EXPECT_EQ(gl.Count("Enable", kGL_ALPHA_TEST), 1);
        EXPECT_EQ(g_AlphaFuncCalls, 1);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));

        gl.Clear();
        m_Gfx->ApplyBlendState(blended, 0.5f);
        EXPECT_EQ(gl.Total(), 0) << gl.Names();

        // Only the alpha test follows a new reference.
        m_Gfx->ApplyBlendState(blended, 0.25f);
        // Names() puts a space after each call name, so the trailing blank belongs to the expected
        // text. Blend function, equation and colour mask are absent because only the reference
        // moved, from 0.5 to 0.25.
        EXPECT_EQ(gl.Names(), "AlphaFuncQCOM Enable ");
        EXPECT_EQ(g_AlphaFuncCalls, 2);
        EXPECT_EQ(g_AlphaFuncRef, 0.25f);

        gl.Clear();
        // A default description has neither blending nor an alpha test. Both are switched off, and
        // no blend factors are sent because GL ignores them while blending is disabled.
        m_Gfx->ApplyBlendState(m_Gfx->MakeBlendState(GfxBlendDesc()), 0.25f);
        EXPECT_EQ(gl.Count("Disable", GL_BLEND), 1);
        EXPECT_EQ(gl.Count("Disable", kGL_ALPHA_TEST), 1);
        EXPECT_EQ(gl.Count("BlendFuncSeparate"), 0);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
    Gles() = savedCalls;
    // Without the extension the programs do the test: no GL call, the reference is kept.
    caps.gles20HasAlphaTestQCOM = false;
    {
        GlesCallRecorder gl;
        m_Gfx->ApplyBlendState(blended, 0.75f);
        EXPECT_EQ(gl.Count("Enable", kGL_ALPHA_TEST), 0);
        EXPECT_EQ(m_Gfx->State().alphaRef, 0.75f);
        EXPECT_EQ(m_Gfx->State().alphaFunc, kFuncGreater);
    }
}

// Without the capability a Min state still applies, but its equation is not sent, so GL keeps the
// one it had.
TEST_F(DeviceGLES20Test, MinAndMaxNeedTheExtension)
{
    GfxBlendDesc add;
    add.srcBlend = kBlendOne;
    add.dstBlend = kBlendOne;
    GfxBlendDesc min = add;
    min.blendOp = kBlendOpMin;
    GetGfxDeviceCaps().hasBlendMinMax = false;
    // Applying the additive state first gives the equation a known value, GL_FUNC_ADD, which the
    // Min state must then leave alone.
    m_Gfx->ApplyBlendState(m_Gfx->MakeBlendState(add), 0);
    {
        GlesCallRecorder gl;
        m_Gfx->ApplyBlendState(m_Gfx->MakeBlendState(min), 0);
        EXPECT_EQ(gl.Count("BlendEquationSeparate"), 0);
    }
    GLint equation = 0;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    EXPECT_EQ(equation, GL_FUNC_ADD);

    GetGfxDeviceCaps().hasBlendMinMax = true;
    // The Min object is still the applied one here, and applying it again with the same reference
    // could be skipped as unchanged. Going through the additive state makes it a real change under
    // the new capability.
    m_Gfx->ApplyBlendState(m_Gfx->MakeBlendState(add), 0);
    m_Gfx->ApplyBlendState(m_Gfx->MakeBlendState(min), 0);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    EXPECT_EQ(equation, 0x8007); // GL_MIN_EXT
}

TEST_F(DeviceGLES20Test, DepthStatesTurnTheTestOnAndOff)
{
    // The defaults matter here: an untouched description means less-or-equal with depth writes on,
    // which the first three call counts below rely on.
    GfxDepthDesc lequal;
    GfxDepthDesc off;
    off.depthFunc = kFuncDisabled;
    off.depthWrite = 0;
    DepthStateObject* test = m_Gfx->MakeDepthState(lequal);
    DepthStateObject* none = m_Gfx->MakeDepthState(off);
    EXPECT_EQ(test, m_Gfx->MakeDepthState(lequal));

    GlesCallRecorder gl;
    m_Gfx->ApplyDepthState(test);
    EXPECT_EQ(gl.Count("DepthFunc", GL_LEQUAL), 1);
    EXPECT_EQ(gl.Count("Enable", GL_DEPTH_TEST), 1);
    EXPECT_EQ(gl.Count("DepthMask", 1), 1);
    gl.Clear();
    m_Gfx->ApplyDepthState(test);
    EXPECT_EQ(gl.Total(), 0);

    m_Gfx->ApplyDepthState(none);
    EXPECT_EQ(gl.Count("Disable", GL_DEPTH_TEST), 1);
    EXPECT_EQ(gl.Count("DepthMask", 0), 1);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

    // The host's raw draws turn the test off behind the objects: the same
    // object must turn it on again afterwards.
    m_Gfx->ApplyDepthState(test);
    // This helper turns the test off and also records kGlesDepthTestOff as the cached function.
    // Without that record the next apply of the same object would compare equal and leave the test
    // off.
    DisableDepthTestCached();
    EXPECT_EQ(m_Gfx->State().depthFunc, GLint(kGlesDepthTestOff));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    m_Gfx->ApplyDepthState(test);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    // A raw disable leaves the cache believing the test is on. Only the drop that follows makes
    // the device send the state again.
    glDisable(GL_DEPTH_TEST);
    m_Gfx->DropStateCache();
    m_Gfx->ApplyDepthState(test);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

// The rows run on one device with no drop between them, so each also checks the change from the
// row before. The third row turns the test on with writes off, and the fourth must turn it off
// again.
TEST_F(DeviceGLES20Test, ADepthTestThatChangesNothingIsSentAsNone)
{
    // Passing every fragment and writing nothing is the same as no test; any
    // other pairing keeps the test, so the next state turns it on again.
    struct Case
    {
        int func;
        bool write;
        bool tested;
        GLint glFunc;
    };
    // Always with writes on has to keep the test: GL updates the depth buffer only while the depth
    // test is enabled, so disabling it would lose the writes. Always with writes off has no such
    // effect and goes out as disabled.
    const Case cases[] = {{kFuncAlways, false, false, 0},      {kFuncAlways, true, true, GL_ALWAYS},
                          {kFuncLEqual, false, true, GL_LEQUAL}, {kFuncAlways, false, false, 0},
                          {kFuncGreater, true, true, GL_GREATER}, {kFuncDisabled, false, false, 0}};
    for (const Case& c : cases)
    {
        GfxDepthDesc desc;
        desc.depthFunc = c.func;
        desc.depthWrite = c.write;
        m_Gfx->ApplyDepthState(m_Gfx->MakeDepthState(desc));
        EXPECT_EQ(bool(glIsEnabled(GL_DEPTH_TEST)), c.tested) << c.func << " " << c.write;
        GLint mask = -1, func = 0;
        glGetIntegerv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(mask, c.write ? 1 : 0);
        // With the test off GL may still hold the function of an earlier row, so the 0 in those
        // rows is a filler and is not compared.
        if (c.tested)
        {
            glGetIntegerv(GL_DEPTH_FUNC, &func);
            EXPECT_EQ(func, c.glFunc) << c.func;
        }
    }
}

TEST_F(DeviceGLES20Test, StencilAndRasterStates)
{
    GfxStencilDesc desc;
    desc.stencilEnable = 1;
    desc.readMask = 0x0F;
    desc.writeMask = 0x3C;
    desc.stencilFuncFront = kFuncEqual;
    desc.stencilPassOpFront = kStencilOpReplace;
    desc.stencilFuncBack = kFuncLess;
    desc.stencilZFailOpBack = kStencilOpIncrWrap;
    StencilStateObject* stencil = m_Gfx->MakeStencilState(desc);
    const GlesStencilState& gles = *static_cast<const GlesStencilState*>(stencil);
    // The order is function, stencil fail, depth fail, pass, first for the front face and then for
    // the back. Replace as the front pass operation lands in slot 3, and the wrapping increment as
    // the back depth-fail operation in slot 6.
    const GLenum expected[8] = {GL_EQUAL, GL_KEEP, GL_KEEP, GL_REPLACE, GL_LESS, GL_KEEP, GL_INCR_WRAP, GL_KEEP};
    EXPECT_EQ(std::memcmp(gles.glValues, expected, sizeof(expected)), 0);

    GfxDeviceCaps& caps = GetGfxDeviceCaps();
    // With two-sided support each face gets its own function and operation call, hence 2 of each.
    // Without it a single StencilFunc carries the front face's GL_EQUAL and the back face's
    // settings go unused.
    for (bool twoSided : {true, false})
    {
        caps.hasTwoSidedStencil = twoSided;
        // Applying null first makes the next apply a real change. Otherwise the second round would
        // find the same object and reference in place and send nothing.
        m_Gfx->ApplyStencilState(nullptr, -1);
        GlesCallRecorder gl;
        m_Gfx->ApplyStencilState(stencil, 3);
        EXPECT_EQ(gl.Count("Enable", GL_STENCIL_TEST), 1);
        EXPECT_EQ(gl.Count("StencilFuncSeparate"), twoSided ? 2 : 0);
        EXPECT_EQ(gl.Count("StencilOpSeparate"), twoSided ? 2 : 0);
        EXPECT_EQ(gl.Count("StencilFunc", GL_EQUAL), twoSided ? 0 : 1);
        EXPECT_EQ(gl.Count("StencilMask", 0x3C), 1);
        gl.Clear();
        m_Gfx->ApplyStencilState(stencil, 3);
        EXPECT_EQ(gl.Total(), 0);
    }
    GLint mask = 0; // (the reference reads back clamped: the target has no stencil bits)
    // 0x0F is the read mask of the description. The write mask 0x3C went out separately through
    // StencilMask.
    glGetIntegerv(GL_STENCIL_VALUE_MASK, &mask);
    EXPECT_EQ(mask, 0x0F);

    GfxRasterDesc back;
    GfxRasterDesc offset;
    offset.cullMode = kCullOff;
    offset.depthBias = 2;
    offset.slopeScaledDepthBias = 1.5f;
    GlesCallRecorder gl;
    m_Gfx->ApplyRasterState(m_Gfx->MakeRasterState(back));
    EXPECT_EQ(gl.Count("CullFace", GL_BACK), 1);
    EXPECT_EQ(gl.Count("Enable", GL_CULL_FACE), 1);
    EXPECT_EQ(gl.Count("Disable", GL_POLYGON_OFFSET_FILL), 1);
    gl.Clear();
    m_Gfx->ApplyRasterState(m_Gfx->MakeRasterState(offset));
    EXPECT_EQ(gl.Count("Disable", GL_CULL_FACE), 1);
    EXPECT_EQ(gl.Count("Enable", GL_POLYGON_OFFSET_FILL), 1);
    // The slope-scaled bias becomes GL's factor and the constant bias its units, so 1.5 and 2 must
    // come back in that order.
    GLfloat factor = 0, units = 0;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_EQ(factor, 1.5f);
    EXPECT_EQ(units, 2.0f);

    // Mirroring and reversed culling flip the winding; equal flags give CW.
    gl.Clear();
    // Mirrored without reversed culling means the flags differ, which gives GL_CCW. The second
    // call changes only the normalize mode, so a single FrontFace is expected for the pair. Once
    // culling is reversed too, the flags are equal and the winding returns to GL_CW.
    m_Gfx->SetNormalizeAndMirror(0, true);
    m_Gfx->SetNormalizeAndMirror(1, true);
    EXPECT_EQ(gl.Names(), "FrontFace ");
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);
    m_Gfx->SetCullingReversed(true);
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CW);
    EXPECT_EQ(m_Gfx->State().normalizeMode, 1);
}

TEST_F(DeviceGLES20Test, ClearsForceTheColourMaskAndViewportAndScissorAreCached)
{
    GfxBlendDesc noColor;
    noColor.renderTargetWriteMask = 0;
    // glClear obeys the colour mask, so with this state in place a plain clear would leave the
    // colour buffer as it was.
    m_Gfx->ApplyBlendState(m_Gfx->MakeBlendState(noColor), 0);
    const float color[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    m_Gfx->ClearTargets(kClearColor | kClearDepth, color, 1.0f, 0);
    EXPECT_EQ(Centre(), (std::vector<int>{0, 255, 0, 255}));
    // The clear overrides the mask that the blend object had set, so it must also forget that
    // object. If it stayed recorded as applied, applying it again would be skipped and the mask
    // would stay at 15. Depth writes are forced on for the same reason, as glClear obeys the depth
    // mask too.
    EXPECT_EQ(m_Gfx->State().colorWriteMask, 15);
    EXPECT_EQ(m_Gfx->AppliedBlendState(), nullptr);
    EXPECT_EQ(m_Gfx->State().depthWrite, 1);

    GlesCallRecorder gl;
    m_Gfx->SetViewportRect(0, 0, kSize, kSize);
    m_Gfx->SetViewportRect(0, 0, kSize, kSize);
    // Two identical rectangles still give two calls: the viewport is sent on every request. The
    // scissor below differs, sending its enable once and its rectangle again when the size
    // changes.
    EXPECT_EQ(gl.Count("Viewport"), 2);
    m_Gfx->EnableScissorRect(1, 2, 3, 4);
    m_Gfx->EnableScissorRect(1, 2, 5, 6);
    EXPECT_EQ(gl.Count("Enable", GL_SCISSOR_TEST), 1);
    EXPECT_EQ(gl.Count("Scissor"), 2);
    int rect[4];
    m_Gfx->ScissorRect(rect);
    // The rectangle is stored as x, y, width, height, so the last element is the 6 of the second
    // call.
    EXPECT_EQ(rect[3], 6);
    EXPECT_TRUE(m_Gfx->ScissorEnabled());
    m_Gfx->DisableScissorRect();
    m_Gfx->DisableScissorRect();
    EXPECT_EQ(gl.Count("Disable", GL_SCISSOR_TEST), 1);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(DeviceGLES20Test, VertexLightsInViewSpace)
{
    // View: 90 degrees about z, then a translation.
    Matrix4x4f view;
    // The rotation sends x to y and y to -x. The translation (1, 2, 3) must affect positions but
    // not directions, which is what separates the two lights below.
    view.SetIdentity();
    view.Get(0, 0) = 0;
    view.Get(0, 1) = -1;
    view.Get(1, 0) = 1;
    view.Get(1, 1) = 0;
    view.Get(0, 3) = 1;
    view.Get(1, 3) = 2;
    view.Get(2, 3) = 3;
    m_Gfx->LoadViewMatrix(view);

    GfxVertexLight directional;
    directional.type = 1;
    directional.position[0] = 1; // R * (1, 0, 0) = (0, 1, 0)
    directional.color[0] = 0.5f;
    directional.range = 3;
    directional.quadAtten = 0.25f;
    GfxVertexLight spot;
    spot.type = 0;
    spot.position[1] = 1; // R * (0, 1, 0) + t = (-1, 0, 0) + (1, 2, 3)
    spot.spotDirection[2] = 1;
    spot.spotAngle = 60;
    spot.range = 2;
    m_Gfx->SetVertexLight(0, directional);
    m_Gfx->SetVertexLight(1, spot);
    const BuiltinShaderParams& p = m_Gfx->GetBuiltinParams();
    // The parameter index is a base plus the light's index: colours start at 0, positions at 8,
    // spot directions at 16 and attenuation at 24. Light 1 is therefore found at 1, 9, 17 and 25.
    auto expectVector = [&](int index, float x, float y, float z, float w) {
        const Vector4f& v = p.Vector(index);
        EXPECT_NEAR(v.x, x, 1e-6f) << index;
        EXPECT_NEAR(v.y, y, 1e-6f) << index;
        EXPECT_NEAR(v.z, z, 1e-6f) << index;
        EXPECT_NEAR(v.w, w, 1e-6f) << index;
    };
    // The rotated direction (0, 1, 0) is stored negated, with w 0 so that no translation applies
    // to it.
    expectVector(8, 0, -1, 0, 0);  // rarod_LightPosition0
    expectVector(16, 0, 0, 1, 0);  // not a spot
    // The first two values, -1 and 1, are what a light without a cone gets. Then come the
    // quadratic attenuation unchanged and the range squared, 3 * 3 = 9.
    expectVector(24, -1, 1, 0.25f, 9);
    expectVector(0, 0.5f, 0, 0, 0);
    expectVector(9, 0, 2, 3, 1);
    // The spot direction is rotated and negated: (0, 0, 1) lies on the rotation axis, so only its
    // sign changes.
    expectVector(17, 0, 0, -1, 0);
    const double a = 60.0 * M_PI / 180.0;
    // For 60 degrees the first value is cos 30 = 0.866, and the second is 1 / (cos 15 - cos 30) =
    // 1 / (0.966 - 0.866), about 10.01. The range of 2 gives 4 in w.
    expectVector(25, float(std::cos(a / 2)), float(1.0 / (std::cos(a / 4) - std::cos(a / 2))), 0, 4);
    EXPECT_EQ(m_Gfx->State().lightTypes[1], 0);

    // Index 4 and above are ignored.
    std::vector<float> snapshot;
    // 33 vectors cover the four groups of eight and one beyond them, so a write for light 4 would
    // show even if it spilled past the last group.
    for (int i = 0; i < 33; ++i)
        snapshot.insert(snapshot.end(), {p.Vector(i).x, p.Vector(i).y, p.Vector(i).z, p.Vector(i).w});
    GfxVertexLight point;
    point.type = 2;
    point.color[1] = 1;
    m_Gfx->SetVertexLight(4, point);
    std::vector<float> after;
    for (int i = 0; i < 33; ++i)
        after.insert(after.end(), {p.Vector(i).x, p.Vector(i).y, p.Vector(i).z, p.Vector(i).w});
    EXPECT_EQ(snapshot, after);
    // The rejected light was of type 2, so the type still being 1 shows that the call returned
    // before touching the cached types.
    EXPECT_EQ(m_Gfx->State().lightTypes[4], 1);

    m_Gfx->SetActiveLightCount(9);
    EXPECT_EQ(m_Gfx->State().activeLightCount, 4); // the maximum vertex lights
    // Lowering the count resets the lights that fall out of use: light 1 becomes black with the
    // default direction (0, 0, 1, 0), while light 0 keeps its colour.
    m_Gfx->SetActiveLightCount(1);
    expectVector(1, 0, 0, 0, 0);
    expectVector(9, 0, 0, 1, 0);
    expectVector(0, 0.5f, 0, 0, 0);
}

// Draws one quad with a colour per vertex and one without, and reads the centre pixel to see which
// source the colour came from.
TEST_F(DeviceGLES20Test, FixedFunctionVertexAndConstantColours)
{
    const uint8_t orange[4] = {255, 128, 0, 255};
    VBO* coloured = MakeQuad(0.0f, orange);
    ClearBlack();
    Draw(*coloured);
    ExpectCentre(1.0f, 128 / 255.0f, 0.0f, "vertex colour");

    // This quad has no colour stream, so the draw must take the constant colour and clear
    // vertexColorPresent on the way.
    VBO* plain = MakeQuad(0.0f);
    const float constant[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Gfx->SetConstantColor(constant);
    ClearBlack();
    Draw(*plain);
    ExpectCentre(0.25f, 0.5f, 0.75f, "constant colour");
    EXPECT_FALSE(GetGlesProgramState().vertexColorPresent);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace
{
// A registered texture: an identifier entered in the texture-ID map with a
// real GL name.
struct TestTexture
{
    GfxTextureId id = 0;
    GLuint name = 0;
    // The texture is built with raw GL calls that the device's cache does not see, so the binding
    // is put back to 0. Entering the name in the map comes last and makes the identifier usable by
    // the device. There is no destructor: the test releases the texture through DestroyTexture.
    TestTexture(GfxDevice& device)
    {
        id = device.NewTextureId();
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        const unsigned char white[4] = {255, 255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glBindTexture(GL_TEXTURE_2D, 0);
        TextureIdMap::UpdateTexture(id, name);
    }
    // Reading a parameter changes the active unit and its binding without telling the device. A
    // caller that goes on using the device must allow for a stale cache.
    GLint Parameter(GLenum unit, GLenum parameter) const
    {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, name);
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
        return value;
    }
};
} // namespace

TEST_F(DeviceGLES20Test, TextureUnitsBindOnceAndTrackTheirTransforms)
{
    TestTexture a(*m_Gfx), b(*m_Gfx);
    {
        GlesCallRecorder gl;
        m_Gfx->BindTextureToUnit(2, 1, 0, a.id, kTexDim2D, 0);
        EXPECT_EQ(gl.Count("ActiveTexture", GL_TEXTURE1), 1);
        EXPECT_EQ(gl.Count("BindTexture", GL_TEXTURE_2D), 1);
        gl.Clear();
        m_Gfx->BindTextureToUnit(2, 1, 0, a.id, kTexDim2D, 0);
        m_Gfx->BindTextureToUnit(2, 2, 0, 9999, kTexDim2D, 0); // no GL name: nothing
        EXPECT_EQ(gl.Total(), 0) << gl.Names();
    }
    // The count runs up to the highest unit bound: unit 1 gives 2. The bind to unit 2 found no GL
    // name and did not raise it.
    EXPECT_EQ(m_Gfx->State().unitsInUse, 2);
    EXPECT_EQ(m_Gfx->State().units[1].texGen, kTexGenDisabled);

    // Sampling goes to the texture of unit 0 even while unit 1 is active.
    m_Gfx->BindTextureToUnit(2, 0, 0, b.id, kTexDim2D, 0);
    m_Gfx->BindTextureToUnit(2, 1, 0, a.id, kTexDim2D, 0);
    glActiveTexture(GL_TEXTURE1);
    // The raw glActiveTexture above went past the cache, so its record is set by hand to agree
    // with GL.
    m_Gfx->State().activeUnit = 1;
    // The texture has no mips, and a minification filter that needs them would make it incomplete
    // in GL. Trilinear therefore falls back to GL_LINEAR.
    m_Gfx->ApplyTextureSampling(b.id, kTexDim2D, kTexFilterTrilinear, kTexWrapClamp, 1, false, 0);
    EXPECT_EQ(b.Parameter(GL_TEXTURE0, GL_TEXTURE_MIN_FILTER), GL_LINEAR); // trilinear without mips
    EXPECT_EQ(b.Parameter(GL_TEXTURE0, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    // GL_REPEAT is GL's initial wrap mode, so texture a was left untouched although its unit was
    // the active one.
    EXPECT_EQ(a.Parameter(GL_TEXTURE1, GL_TEXTURE_WRAP_S), GL_REPEAT);
    // The Parameter() reads above rebound textures behind the device, so its records are dropped
    // before it is used again.
    m_Gfx->DropStateCache();
    m_Gfx->ApplyTextureSampling(b.id, kTexDim2D, kTexFilterNearest, kTexWrapRepeat, 1, true, 0);
    EXPECT_EQ(b.Parameter(GL_TEXTURE0, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    EXPECT_EQ(b.Parameter(GL_TEXTURE0, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    m_Gfx->ApplyTextureSampling(b.id, kTexDim2D, kTexFilterTrilinear, kTexWrapRepeat, 1, true, 0);
    EXPECT_EQ(b.Parameter(GL_TEXTURE0, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);

    // The projective flag: a 2D matrix whose last row is not (0, 0, 0, 1).
    struct Case
    {
        int dimension;
        int element;
        float value;
        bool identity;
        bool projective;
    };
    // Elements are stored column by column, so 3 and 15 both lie in the last row and 0 does not.
    // The fourth row shows that the identity flag wins over the matrix contents, and the fifth
    // that cube maps are not marked projective.
    const Case cases[] = {{kTexDim2D, 15, 2.0f, false, true},  {kTexDim2D, 3, 1.0f, false, true},
                          {kTexDim2D, 0, 2.0f, false, false},  {kTexDim2D, 15, 2.0f, true, false},
                          {kTexDimCUBE, 15, 2.0f, false, false}};
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetIdentity();
        m[c.element] = c.value;
        m_Gfx->SetTextureUnitTransform(0, c.dimension, kTexGenDisabled, c.identity, m);
        EXPECT_EQ(m_Gfx->State().units[0].projective, c.projective) << c.element << " " << c.dimension;
    }

    // Texgen modes feed the two masks; a bound program hides them.
    m_Gfx->BindTextureToUnit(2, 1, 0, a.id, kTexDim2D, 0); // in use again after the drop
    Matrix4x4f identity;
    identity.SetIdentity();
    m_Gfx->SetTextureUnitTransform(0, kTexDim2D, kTexGenEyeLinear, true, identity);
    m_Gfx->SetTextureUnitTransform(1, kTexDim2D, kTexGenCubeNormal, true, identity);
    EXPECT_TRUE(m_Gfx->UnitUsesPositionTexGen(0));
    EXPECT_FALSE(m_Gfx->UnitUsesNormalTexGen(0));
    EXPECT_TRUE(m_Gfx->UnitUsesNormalTexGen(1));
    EXPECT_FALSE(m_Gfx->UnitUsesPositionTexGen(5)); // not in use
    // Each mask holds one bit per unit: eye-linear on unit 0 sets bit 0 of the position mask,
    // giving 1, and cube-normal on unit 1 sets bit 1 of the normal mask, giving 2.
    EXPECT_EQ(m_Gfx->State().positionTexGenMask, 1u);
    EXPECT_EQ(m_Gfx->State().normalTexGenMask, 2u);
    EXPECT_TRUE(m_Gfx->AnyUnitUsesNormalTexGen());

    // Destroying a texture forgets it in every unit and in the map.
    m_Gfx->DestroyTexture(a.id);
    EXPECT_EQ(m_Gfx->TextureNameFor(a.id), 0u);
    // -1 is the forgotten value rather than 0, so a later bind to this unit cannot be mistaken for
    // one already in place.
    EXPECT_EQ(m_Gfx->State().units[1].textureName, -1);
    EXPECT_EQ(m_Gfx->State().units[1].texGen, -1);
    m_Gfx->DestroyTexture(b.id);
}

TEST_F(DeviceGLES20Test, CombinerRecordsAndSmallOperations)
{
    TexEnvStageDesc stages[13];
    TextureCombinersHandle* handle = m_Gfx->MakeTextureCombiners(13, stages); // 13 + 3 >= 16 attributes
    EXPECT_EQ(handle, nullptr);
    handle = m_Gfx->MakeTextureCombiners(2, stages);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->stageCount, 2);
    // The handle is passed by reference and set to null, so the caller is not left with a dangling
    // pointer.
    m_Gfx->FreeTextureCombiners(handle);
    EXPECT_EQ(handle, nullptr);

    {
        ReportCapture capture;
        m_Gfx->PushTexture3D(11, nullptr, 0, 4, 4, 4, 4, 1, 0);
        EXPECT_EQ(capture.Count("3D textures are not supported by OpenGLES!"), 1) << capture.Stop();
    }

    m_Gfx->ReadBackBufferDepthFormat();
    EXPECT_EQ(m_Gfx->BackBufferDepthFormat(), 1); // the 16-bit depth renderbuffer

    GetGfxDeviceCaps().hasRenderToTexture = false;
    GLuint name = 0;
    // Without render-to-texture the function returns 0 and leaves the name unset. The later call
    // can therefore still generate one, store it in the variable and return it again the next
    // time.
    EXPECT_EQ(EnsureFramebufferName(name), 0u);
    GetGfxDeviceCaps().hasRenderToTexture = true;
    const GLuint made = EnsureFramebufferName(name);
    EXPECT_NE(made, 0u);
    EXPECT_EQ(EnsureFramebufferName(name), made);
    glDeleteFramebuffers(1, &name);
    // Deleting a framebuffer that is bound resets the binding to 0, so the fixture's own is bound
    // again for the clear and the pixel read below.
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);

    // Static, so that the lambda can reach it without a capture.
    static int presents = 0;
    GfxDeviceHostFunctions host;
    host.presentFrame = [] { ++presents; };
    SetGfxDeviceHostFunctions(host);
    m_Gfx->StartFrame();
    EXPECT_TRUE(m_Gfx->IsInsideFrame());
    m_Gfx->FinishFrame();
    m_Gfx->ShowFrame();
    EXPECT_EQ(presents, 1);
    // With an empty set of host functions ShowFrame must do without a present callback, and the
    // count stays at 1.
    SetGfxDeviceHostFunctions(GfxDeviceHostFunctions());
    m_Gfx->ShowFrame();
    EXPECT_EQ(presents, 1);

    const float red[4] = {1, 0, 0, 1};
    m_Gfx->ClearTargets(kClearColor, red, 1, 0);
    uint8_t pixel[4] = {};
    EXPECT_TRUE(m_Gfx->ReadScreenPixels(1, 1, 1, 1, pixel));
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);

    // A texture identifier gets its GL name on first need, once.
    const GfxTextureId id = m_Gfx->NewTextureId();
    const GLuint texture = EnsureTextureName(id);
    EXPECT_NE(texture, 0u);
    EXPECT_EQ(EnsureTextureName(id), texture);
    EXPECT_EQ(m_Gfx->TextureNameFor(id), texture);
    m_Gfx->DestroyTexture(id);
    EXPECT_FALSE(glIsTexture(texture));

    // The back buffer's format, and half-float for HDR where it renders.
    EXPECT_EQ(m_Gfx->DefaultColorTargetFormat(), 0);
    EXPECT_EQ(m_Gfx->DefaultHdrTargetFormat(), GetGfxDeviceCaps().supportsRenderTextureFormat[2] ? 2 : 0);

    GlesCallRecorder gl;
    m_Gfx->WaitForGpuIdle();
    EXPECT_EQ(gl.Count("Finish"), 1);
}

TEST_F(DeviceGLES20Test, ColourMaskWorkaroundAndTheLowAlphaReferenceRule)
{
    GfxBlendDesc partial;
    partial.srcBlend = kBlendSrcAlpha;
    partial.dstBlend = kBlendOneMinusSrcAlpha;
    partial.renderTargetWriteMask = 14; // no alpha
    BlendStateObject* state = m_Gfx->MakeBlendState(partial);
    GfxDeviceCaps& caps = GetGfxDeviceCaps();
    struct Case
    {
        bool workaround;
        bool needsResolve;
        int mask;
    };
    // Only the workaround together with a pending MSAA resolve widens the mask. Alpha is the
    // lowest bit, so 14 (binary 1110) becomes 15.
    const Case cases[] = {{false, true, 14}, {true, false, 14}, {true, true, 15}};
    for (const Case& c : cases)
    {
        caps.gles20NeedsFullColorMask = c.workaround;
        GfxDeviceHostFunctions host;
        if (c.needsResolve)
            host.mainSurfaceNeedsMSAAResolve = [](uint32_t) { return true; };
        else
            host.mainSurfaceNeedsMSAAResolve = [](uint32_t) { return false; };
        SetGfxDeviceHostFunctions(host);
        // The same object is applied in every round and only globals change in between, so without
        // a drop the apply could be skipped and the mask of the last round kept.
        m_Gfx->DropStateCache();
        m_Gfx->ApplyBlendState(state, 0);
        EXPECT_EQ(m_Gfx->State().colorWriteMask, c.mask) << c.workaround << " " << c.needsResolve;
        GLboolean written[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, written);
        EXPECT_EQ(written[3], c.mask == 15) << c.workaround << " " << c.needsResolve;
    }
    SetGfxDeviceHostFunctions(GfxDeviceHostFunctions());
    caps.gles20NeedsFullColorMask = false;

    // PowerVR and Adreno skip a Greater test against a reference of at most 0.01.
    GfxBlendDesc greater;
    greater.alphaTest = kFuncGreater;
    BlendStateObject* tested = m_Gfx->MakeBlendState(greater);
    caps.gles20IsPvrOrAdreno = true;
    m_Gfx->ApplyBlendState(tested, 0.01f);
    EXPECT_EQ(m_Gfx->State().alphaFunc, kFuncDisabled);
    m_Gfx->ApplyBlendState(tested, 0.02f);
    EXPECT_EQ(m_Gfx->State().alphaFunc, kFuncGreater);
    caps.gles20IsPvrOrAdreno = false;
    // 0.005 is under the limit as well, so the cleared capability flag alone decides that the test
    // is kept.
    m_Gfx->ApplyBlendState(tested, 0.005f);
    EXPECT_EQ(m_Gfx->State().alphaFunc, kFuncGreater);
    m_Gfx->ApplyBlendState(nullptr, 0.005f); // remembered, nothing else
    EXPECT_EQ(m_Gfx->AppliedBlendState(), nullptr);
}

// Checks that these device entry points are connected and raise no complaint. The capture opens
// before the first call, and its text must still be empty at the end.
TEST_F(DeviceGLES20Test, SurfacesUploadsAndImmediateModeRunThroughTheDevice)
{
    ReportCapture capture;
    const GfxTextureId id = m_Gfx->NewTextureId();
    RenderSurfaceRef color = m_Gfx->MakeColorSurface(id, 8, 8, 1, 0, kTexDim2D, 0, 0);
    EXPECT_NE(color, nullptr);
    const uint8_t pixel[4] = {1, 2, 3, 4};
    const GfxTextureId texture = m_Gfx->NewTextureId();
    m_Gfx->PushTexture2D(texture, kTexDim2D, pixel, 4, 1, 1, 4, 1, 0, 0, 0, 0);
    EXPECT_NE(m_Gfx->TextureNameFor(texture), 0u);
    // Opening and closing a batch with no vertices must be accepted quietly.
    m_Gfx->OpenImmediateBatch(kImmediateTriangles);
    m_Gfx->CloseImmediateBatch();
    RenderSurfaceRef none = nullptr;
    m_Gfx->BindRenderTargets(1, &none, nullptr, 0); // the back buffer
    m_Gfx->FreeSurface(color);
    m_Gfx->DestroyTexture(texture);
    EXPECT_EQ(capture.Stop(), "");
}
