/*
 * Gives each test a fresh device and puts the process-wide state back afterwards. SetUp opens the
 * context, resets the capabilities, builds the framebuffer and only then creates the device;
 * TearDown checks for GL errors first, then releases the device's objects while the context is
 * still current. Quads and uploads go through the device, while pixels are read straight through
 * the Gles() table. Without a context the test is skipped, and TearDown has to cope with a fixture
 * that was never filled.
 */
#pragma once
// The ES 1.1 device made by its factory over a real "OpenGL ES-CM 1.1"
// context drawing into a small RGBA framebuffer with depth, with helpers to
// draw quads through its vertex buffers and to read pixels back.
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Tests/GlesTestContext.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Tests/GlesQuadTestSupport.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles11/RenderTexturesGLES.h"
#include "Runtime/GfxDevice/opengles11/VBOGLES.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Testing/ReportCapture.h"

// Tests may change the capabilities and the Gles() table freely, because TearDown restores the
// first from a copy and resets the second to its defaults.
class DeviceGLESTest : public testing::Test
{
protected:
    enum
    {
        kSize = 16
    };
    struct Vertex
    {
        float position[3];
        float normal[3];
    };

    void SetUp() override
    {
        ShaderScript::InitGlobals();
        m_Context = MakeCurrentTestContext(1);
        if (m_Context == nullptr)
            GTEST_SKIP() << "no ES 1.1 context";
        // Saved only once a context exists. TearDown returns early without one, so it never writes
        // back a copy that was not taken.
        m_SavedCaps = GetGfxDeviceCaps();
        GetGfxDeviceCaps().InitializeDefaults();
        ForgetRenderTargetsGLES();
        // Made before the device, so this framebuffer is the bound one while the factory runs.
        MakeFramebuffer(GL_RGBA8_OES);
        {
            ReportCapture quiet; // the driver strings and the creation line
            m_Gfx = static_cast<GfxDeviceGLES*>(MakeGfxDeviceGLES());
            m_CreationText = quiet.Stop();
        }
        SetCurrentGfxDevice(m_Gfx);
    }

    void TearDown() override
    {
        // TearDown runs after a skipped SetUp too, when there is no device or framebuffer to
        // release.
        if (m_Context == nullptr)
            return;
        // Nothing the device did was refused by GL.
        EXPECT_EQ(Gles().GetError(), GLenum(GL_NO_ERROR));
        // The buffers are freed through the device, so this has to come before the device is
        // deleted.
        for (VBO* vbo : m_Meshes)
            m_Gfx->FreeVertexBuffer(vbo);
        m_Meshes.clear();
        delete m_Gfx; // its GL objects go while the context is current
        m_Gfx = nullptr;
        SetCurrentGfxDevice(nullptr);
        ForgetRenderTargetsGLES();
        // Needs the current context, so it precedes the switch to no context below.
        DeleteFramebuffer();
        GetGfxDeviceCaps() = m_SavedCaps;
        Gles() = DefaultGlesCalls();
        GlContext::SetCurrent(nullptr);
        GlContext::Destroy(m_Context);
        ForgetGLExtensions();
    }

    // The framebuffer that stands for the shell's: colour of the given
    // storage and 16-bit depth.
    void MakeFramebuffer(GLenum colorStorage)
    {
        // Needs a current context and leaves the new framebuffer bound. The names overwrite the
        // members, so a test that wants other colour storage should call DeleteFramebuffer()
        // first.
        GlesCalls& gl = Gles();
        gl.GenFramebuffers(1, &m_Framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER_OES, m_Framebuffer);
        gl.GenRenderbuffers(2, m_Renderbuffers);
        gl.BindRenderbuffer(GL_RENDERBUFFER_OES, m_Renderbuffers[0]);
        gl.RenderbufferStorage(GL_RENDERBUFFER_OES, colorStorage, kSize, kSize);
        gl.BindRenderbuffer(GL_RENDERBUFFER_OES, m_Renderbuffers[1]);
        gl.RenderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, kSize, kSize);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                   m_Renderbuffers[0]);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                   m_Renderbuffers[1]);
        gl.Viewport(0, 0, kSize, kSize);
    }

    void DeleteFramebuffer()
    {
        Gles().BindFramebuffer(GL_FRAMEBUFFER_OES, 0);
        Gles().DeleteRenderbuffers(2, m_Renderbuffers);
        Gles().DeleteFramebuffers(1, &m_Framebuffer);
    }

    // A full-screen quad (two triangles) at eye depth z facing the viewer.
    VBO* MakeQuad(float z, bool dynamic = false)
    {
        static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        std::vector<Vertex> vertices(4);
        for (int i = 0; i < 4; ++i)
            vertices[i] = Vertex{{corners[i][0], corners[i][1], z}, {0, 0, 1}};
        // The stride is the size of Vertex, six floats or 24 bytes, and must fit in a uint8_t if
        // the struct grows.
        VBO* vbo = LoadQuadVBO(*m_Gfx, vertices.data(), uint8_t(sizeof(Vertex)), false, dynamic);
        // The fixture keeps the buffer and frees it in TearDown, so callers must not free it
        // themselves.
        m_Meshes.push_back(vbo);
        return vbo;
    }

    static ChannelBindings PositionNormal()
    {
        ChannelBindings bindings;
        bindings.Bind(kVertexChannelVertex, 1);
        bindings.Bind(kVertexChannelNormal, 3);
        return bindings;
    }

    // Six indices make the two triangles over vertices 0 to 3.
    void Draw(VBO& vbo) { vbo.DrawSubMeshRange(PositionNormal(), 0, 6, kPrimitiveTriangles, 0, 4); }

    // A full-screen quad through immediate mode, texture coordinates 0..1.
    void DrawImmediateQuad()
    {
        m_Gfx->OpenImmediateBatch(kImmediateQuads);
        static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            // The texture coordinate comes before the vertex, which picks up the current one. A
            // corner at -1 maps to 0 and one at 1 maps to 1.
            m_Gfx->PutImmediateTexCoordAll((c[0] + 1) / 2, (c[1] + 1) / 2, 0);
            m_Gfx->PutImmediateVertex(c[0], c[1], 0);
        }
        m_Gfx->CloseImmediateBatch();
    }

    void Clear(float r, float g, float b)
    {
        const float color[4] = {r, g, b, 1};
        m_Gfx->ClearTargets(kClearColor | kClearDepth, color, 1.0f, 0);
    }

    std::vector<int> Pixel(int x, int y)
    {
        // Zeroed first, so a failed read gives black instead of stray memory.
        unsigned char rgba[4] = {0, 0, 0, 0};
        Gles().ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // Each channel within 2 of the expected 0..255 value.
    void ExpectPixel(int x, int y, int r, int g, int b, const char* what)
    {
        // Alpha is read but not compared. The tolerance of 2 leaves room for rounding in the
        // colour arithmetic.
        const std::vector<int> pixel = Pixel(x, y);
        const int expected[3] = {r, g, b};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(pixel[i], expected[i], 2) << what << " channel " << i;
    }
    void ExpectCentre(int r, int g, int b, const char* what) { ExpectPixel(kSize / 2, kSize / 2, r, g, b, what); }

    // A texture of `format` through the device's upload, made current on unit 0.
    GfxTextureId Upload(int format, int width, int height, const std::vector<uint8_t>& pixels, int mips = 1)
    {
        const GfxTextureId id = m_Gfx->NewTextureId();
        m_Gfx->PushTexture2D(id, kTexDim2D, pixels.data(), int(pixels.size()), width, height, format, mips, 0, 0, 0,
                             0);
        // More than one mip level turns mipmapped sampling on. Nearest filtering and clamping keep
        // neighbouring texels from blending into the pixels that are read back.
        m_Gfx->ApplyTextureSampling(id, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, mips > 1, 0);
        return id;
    }

    GlContext* m_Context = nullptr;
    GfxDeviceGLES* m_Gfx = nullptr;
    GfxDeviceCaps m_SavedCaps;
    std::string m_CreationText;
    std::vector<VBO*> m_Meshes;
    GLuint m_Framebuffer = 0;
    GLuint m_Renderbuffers[2] = {0, 0};
};
