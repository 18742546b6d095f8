// Meshes drawn through the ES 2.0 vertex buffers on Mesa, read back.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Classes/Platform/GlContext.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Tests/GlesTestProgram.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"

namespace
{
// A pixel-less device that makes the ES 2.0 buffers.
class BufferDevice : public NullGfxDevice
{
  public:
    BufferDevice() { m_Renderer = kGfxRendererGLES20; }
    VBO* NewVertexBuffer() override
    {
        VBO* vbo = new GLES2VBO();
        // Registration is what RegisteredVBOCount sees, and NoBufferWithoutIndices uses that count
        // to tell whether a buffer was dropped.
        RegisterVBO(vbo);
        return vbo;
    }
};

// The mode uniform picks which attribute becomes the colour: the vertex colour, the second UV set
// as red and green, or the normal's cosine to +z as grey. Positions go to clip space unchanged.
const char* kVertexShader = "attribute vec4 _glesVertex;\n"
                            "attribute vec4 _glesColor;\n"
                            "attribute vec3 _glesNormal;\n"
                            "attribute vec4 _glesMultiTexCoord1;\n"
                            "uniform int mode;\n"
                            "varying vec4 v;\n"
                            "void main() {\n"
                            "  if (mode == 0) v = _glesColor;\n"
                            "  else if (mode == 1) v = vec4(_glesMultiTexCoord1.xy, 0.0, 1.0);\n"
                            "  else v = vec4(vec3(max(dot(normalize(_glesNormal), vec3(0.0, 0.0, 1.0)), 0.0)), 1.0);\n"
                            "  gl_Position = _glesVertex;\n"
                            "}\n";
const char* kFragmentShader = "precision mediump float;\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }\n";

// The kShow values are the numbers the vertex shader compares with mode, so the two must change
// together. Anything but 0 and 1 falls through to the lighting branch.
enum
{
    kSize = 8,
    kShowColor = 0,
    kShowUv2 = 1,
    kShowLight = 2
};

// Clip-space corners at -1 and 1 cover the whole viewport, so the centre pixel is inside the quad
// without any matrix.
const Vector3f kCorners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
const int32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
} // namespace

// Gives each test an ES 2.0 context, a small framebuffer to read back and a device whose buffers
// are real. The caps, the current device and the call table are global, so TearDown puts them back
// for the tests that follow.
class MeshDraw : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Without a context the test is skipped before anything global has changed.
        m_Context = GlContext::Create(2);
        if (m_Context == nullptr)
            GTEST_SKIP() << "no ES 2.0 context";
        GlContext::SetCurrent(m_Context);
        // Has to come after the context is current and before the caps below, which test the
        // loaded function pointers.
        LoadGlesCalls();
        // Copied before the first change, as TearDown restores the caps from it.
        m_SavedCaps = GetGfxDeviceCaps();
        GfxDeviceCaps& caps = GetGfxDeviceCaps();
        caps.maxTexImageUnits = 8;
        caps.gles20HasVertexArrayObject = Gles().GenVertexArraysOES != nullptr;
        caps.gles20HasMapBuffer = Gles().MapBufferOES != nullptr;
        caps.gles20UseClientArrays = false;
        caps.gles20UseClientMemoryIndices = true;
        caps.hasHighPrecisionVertexHalf = std::strstr(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)),
                                                      "GL_OES_vertex_half_float") != nullptr;
        SetCurrentGfxDevice(&m_Device);
        ResetVertexAttributesGLES20();

        glGenFramebuffers(1, &m_Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glGenRenderbuffers(1, &m_Renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffer);
        // Eight bits per channel let the tests compare exact values. The colour formats that core
        // ES 2.0 guarantees are coarser and could not hold a value such as 128.
        glRenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* GL_RGBA8_OES */, kSize, kSize);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffer);
        glViewport(0, 0, kSize, kSize);
        m_Program = MakeProgram();
        glUseProgram(m_Program);
        // The second argument is the target slot. The device turns it into the attribute location
        // that MakeProgram binds, so a new channel needs an entry in both places.
        m_Bindings.Bind(kVertexChannelVertex, 1);
        m_Bindings.Bind(kVertexChannelColor, 2);
        m_Bindings.Bind(kVertexChannelNormal, 3);
        m_Bindings.Bind(kVertexChannelTexCoord1, 6);
    }

    void TearDown() override
    {
        // TearDown runs even when SetUp skipped, and then there is nothing to undo.
        if (m_Context == nullptr)
            return;
        for (Mesh* mesh : m_Meshes)
            DestroyObjectNow(mesh); // their buffers go while the context is current
        // Asked after the meshes are gone, so an error from drawing or from deleting buffers fails
        // the test.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        ResetVertexAttributesGLES20();
        glUseProgram(0);
        glDeleteProgram(m_Program);
        glDeleteRenderbuffers(1, &m_Renderbuffer);
        glDeleteFramebuffers(1, &m_Framebuffer);
        SetCurrentGfxDevice(nullptr);
        GetGfxDeviceCaps() = m_SavedCaps;
        Gles() = DefaultGlesCalls();
        GlContext::SetCurrent(nullptr);
        GlContext::Destroy(m_Context);
    }

    static GLuint MakeProgram()
    {
        // The device's fixed locations: target slot 1 -> 0, 2 -> 1, 3 -> 2, 6 -> 4.
        return LinkTestProgram(kVertexShader, kFragmentShader,
                               {{0, "_glesVertex"}, {1, "_glesColor"}, {2, "_glesNormal"}, {4, "_glesMultiTexCoord1"}});
    }

    // A full-screen quad with the positions set.
    Mesh* Quad()
    {
        Mesh* mesh = NewMesh();
        m_Meshes.push_back(mesh);
        mesh->SetVertices(kCorners, 4);
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(mesh->SetSubMeshIndices(kQuad, 6, 0, kMeshTopologyTriangles));
        return mesh;
    }

    // Draws submesh 0 from the mesh's shared buffer; the centre pixel.
    std::vector<int> Draw(Mesh& mesh, uint32_t channels, int mode)
    {
        // Transparent black differs from all the expected pixels, which have alpha 255, so a draw
        // that covers nothing is noticed.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glUniform1i(glGetUniformLocation(m_Program, "mode"), mode);
        // Asking for the buffer is also what uploads the mesh, and it may add channels to it. An
        // empty result stands for no buffer, so a comparison with four numbers fails instead of
        // drawing through null.
        VBO* vbo = mesh.GetSharedVBO(channels);
        if (vbo == nullptr)
            return {};
        const SubMesh& sub = mesh.GetSubMesh(0);
        // The index range starts at a byte offset but is counted in indices.
        vbo->DrawSubMeshRange(m_Bindings, sub.firstByte, sub.indexCount, sub.topology, sub.firstVertex,
                              sub.vertexCount);
        unsigned char rgba[4] = {0, 0, 0, 0};
        glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    GlContext* m_Context = nullptr;
    GfxDeviceCaps m_SavedCaps;
    // As a member it outlives the meshes, which TearDown destroys while this is still the current
    // device.
    BufferDevice m_Device;
    GLuint m_Framebuffer = 0, m_Renderbuffer = 0, m_Program = 0;
    ChannelBindings m_Bindings;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshDraw, SecondUvSetFallsBackToTheFirst)
{
    Mesh* mesh = Quad();
    const Vector2f uv[4] = {{1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {1, 0.5f}};
    mesh->SetUvChannel(0, uv, 4);
    // The shader puts u in red and v in green: 1 gives 255, and 0.5 x 255 = 127.5 reads back as
    // 128.
    EXPECT_EQ(Draw(*mesh, kVertexChannelVertexMask | kVertexChannelTexCoord1Mask, kShowUv2),
              (std::vector<int>{255, 128, 0, 255}));
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kVertexChannelTexCoord1)); // only the device's record aliases
    // The mesh records the channels that were asked for, not the first UV set that supplied the
    // data.
    EXPECT_EQ(mesh->GetChannelsInVBO(), uint32_t(kVertexChannelVertexMask | kVertexChannelTexCoord1Mask));
}

TEST_F(MeshDraw, AskingForColoursGivesTheMeshWhiteOnes)
{
    Mesh* mesh = Quad();
    EXPECT_EQ(Draw(*mesh, kVertexChannelVertexMask | kVertexChannelColorMask, kShowColor),
              (std::vector<int>{255, 255, 255, 255}));
    // Unlike the UV fallback, the default colours become part of the mesh's own vertex data.
    ASSERT_TRUE(mesh->GetVertexData().HasChannel(kVertexChannelColor));
    ColorRGBA32 c[4];
    mesh->GetColors32(c);
    EXPECT_EQ(c[3], ColorRGBA32(255, 255, 255, 255));
    // The added channel went up with the same upload, so nothing is left to send.
    EXPECT_FALSE(mesh->AreVerticesDirty());
}

TEST_F(MeshDraw, NoBufferWithoutIndices)
{
    // Built by hand, since Quad would set the indices too.
    Mesh* mesh = NewMesh();
    m_Meshes.push_back(mesh);
    mesh->SetVertices(kCorners, 4);
    EXPECT_EQ(mesh->GetSharedVBO(kVertexChannelVertexMask), nullptr);
    ASSERT_TRUE(mesh->SetSubMeshIndices(kQuad, 6, 0, kMeshTopologyTriangles));
    EXPECT_NE(mesh->GetSharedVBO(kVertexChannelVertexMask), nullptr);
    EXPECT_EQ(m_Device.RegisteredVBOCount(), 1);
    mesh->SetSubMeshCount(0);
    // Setting the vertices again calls for a new upload, which now finds no indices.
    mesh->SetVertices(kCorners, 4);
    EXPECT_EQ(mesh->GetSharedVBO(kVertexChannelVertexMask), nullptr); // the upload drops the buffer
    EXPECT_EQ(m_Device.RegisteredVBOCount(), 0);
}

TEST_F(MeshDraw, UnreadableMeshDropsItsCopiesAndStillDraws)
{
    Mesh* mesh = Quad();
    const ColorRGBA32 red[4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
    mesh->SetColors32(red, 4);
    mesh->SetIsReadable(false);
    // Waking is the step that uploads the data and then frees the processor's copies. The submesh
    // record survives, and Draw needs its index count.
    mesh->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_FALSE(mesh->HasVertexBytes());
    EXPECT_EQ(mesh->GetVertexCount(), 4u); // the layout stays
    EXPECT_TRUE(mesh->GetIndexBuffer().empty());
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 6u);
    EXPECT_EQ(Draw(*mesh, kVertexChannelVertexMask | kVertexChannelColorMask, kShowColor),
              (std::vector<int>{255, 0, 0, 255}));
    // A pass that asks for more: the device learns the wider layout and keeps its data.
    EXPECT_EQ(Draw(*mesh, kVertexChannelVertexMask | kVertexChannelColorMask | kVertexChannelNormalMask, kShowColor),
              (std::vector<int>{255, 0, 0, 255}));

    // Kept vertices stay on the processor.
    Mesh* kept = Quad();
    kept->SetIsReadable(false);
    kept->SetKeepVertices(true);
    kept->SetKeepIndices(true);
    kept->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_TRUE(kept->HasVertexBytes());
    EXPECT_EQ(kept->GetIndexBuffer().size(), 6u);
}

TEST_F(MeshDraw, CompressedNormalsLightLikeFloatOnes)
{
    // A unit vector, since 0.36 + 0.64 = 1. Its cosine to +z is 0.8, and 0.8 x 255 = 204 is the
    // grey expected below.
    const Vector3f n(0.6f, 0, 0.8f);
    Mesh* reference = Quad();
    const Vector3f normals[4] = {n, n, n, n};
    reference->SetNormals(normals, 4);
    const std::vector<int> lit = Draw(*reference, kVertexChannelVertexMask | kVertexChannelNormalMask, kShowLight);
    ASSERT_EQ(lit.size(), 4u);
    EXPECT_NEAR(lit[0], 204, 1);

    // As a file stores them: bytes (v / 255 x 2 - 1) and halves.
    struct Case
    {
        const char* name;
        uint8_t compression;
        const VertexChannelsLayout* formats;
    } cases[] = {{"byte", 2, &kByteChannelFormats}, {"half", 1, &kHalfChannelFormats}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = NewMesh();
        m_Meshes.push_back(mesh);
        mesh->SetStreamCompression(c.compression);
        // Fills the vertex data directly, because SetNormals takes floats and could not leave the
        // compressed formats a loaded mesh has.
        VertexData& data = mesh->GetVertexDataForWriting();
        data.Resize(4, kVertexChannelVertexMask | kVertexChannelNormalMask, kDefaultStreamLayout, *c.formats);
        StrideIterator<Vector3f> p = data.ChannelIteratorAs<Vector3f>(kVertexChannelVertex);
        // Typed as bytes, but the iterator steps by whole vertices, so &normal[v] is where vertex
        // v's normal starts.
        StrideIterator<uint8_t> normal = data.ChannelIterator(kVertexChannelNormal);
        for (int v = 0; v < 4; ++v)
        {
            p[v] = kCorners[v];
            if (c.compression == 2)
            {
                // 204 decodes to 0.6, 128 to about 0.004 and 230 to about 0.804. The shader
                // normalises the result, which brings z back to about 0.801 and the grey to 204.
                const uint8_t bytes[4] = {204, 128, 230, 255};
                std::memcpy(&normal[v], bytes, 4);
            }
            else
            {
                // The halves nearest to 0.6 and 0.8, with zero for y.
                const uint16_t halves[4] = {0x38cd, 0x0000, 0x3a66, 0x0000};
                std::memcpy(&normal[v], halves, 8);
            }
        }
        // Set after Resize, as indices at or past the vertex count are refused, and before waking,
        // as a mesh without indices gets no buffer.
        ASSERT_TRUE(mesh->SetSubMeshIndices(kQuad, 6, 0, kMeshTopologyTriangles));
        mesh->AwakeAfterLoad(kDidLoadFromDisk);
        // Byte normals are made float on wake; halves stay half where the device takes them.
        const bool half = c.compression == 1 && GetGfxDeviceCaps().hasHighPrecisionVertexHalf;
        EXPECT_EQ(mesh->GetVertexData().GetChannel(kVertexChannelNormal).format,
                  half ? kChannelFormatFloat16 : kChannelFormatFloat);
        const std::vector<int> got = Draw(*mesh, kVertexChannelVertexMask | kVertexChannelNormalMask, kShowLight);
        ASSERT_EQ(got.size(), 4u);
        // Rounding in the compressed formats may shift the grey by one step.
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(std::abs(got[k] - lit[k]), 1) << k;
    }
}
