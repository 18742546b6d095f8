/*
 * Tests that draw through the ES 2.0 vertex buffers on a live GL context and judge the result
 * twice: by reading pixels back and by counting the GL calls made. The fixture installs a
 * BufferDevice as current device, then replaces entries in the Gles() call table with wrappers
 * that bump g_Calls and forward to g_Real. Tests usually set capability flags, load a coloured
 * quad, draw it and compare the centre pixel. The flags, the call table and the counters are
 * global, so SetUp puts them in a known state before a test body runs.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Tests/GlesProgramTestSupport.h"
#include "Runtime/GfxDevice/Tests/GlesTestProgram.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// A pixel-less device that makes the ES 2.0 buffers.
class BufferDevice : public NullGfxDevice
{
public:
    BufferDevice() { m_Renderer = kGfxRendererGLES20; }
    ~BufferDevice() override { delete m_Dynamic; }
    VBO* NewVertexBuffer() override
    {
        // Registration is what lets device-wide operations such as DropAllVBOBuffers reach the
        // buffer; FreeVertexBuffer takes it off the register again.
        VBO* vbo = new GLES2VBO();
        RegisterVBO(vbo);
        return vbo;
    }
    DynamicVBO& SharedDynamicBuffer() override
    {
        // Built on first request, so capability flags that a test sets beforehand are already in
        // place when the constructor runs.
        if (m_Dynamic == nullptr)
            m_Dynamic = new DynamicGLES2VBO();
        return *m_Dynamic;
    }
    void FlushStateForDraw(int) override { ++flushes; }
    // Bit n stands for texture unit n: a mask of 1 makes unit 0 answer true and unit 1 false.
    bool UnitUsesPositionTexGen(int unit) const override { return (positionTexGenUnits >> unit) & 1; }
    bool AnyUnitUsesPositionTexGen() const override { return positionTexGenUnits != 0; }
    int flushes = 0;
    uint32_t positionTexGenUnits = 0;

private:
    DynamicGLES2VBO* m_Dynamic = nullptr;
};

// Totals since SetUp, or since a test last reset a field. drawCounts gets the count argument of
// both draw entry points, so it holds index counts for glDrawElements and vertex counts for
// glDrawArrays.
struct CallCounts
{
    int genBuffers, vertexAttribPointer, enable, disable, bufferData, bufferSubData;
    std::vector<GLsizei> drawCounts;
};
CallCounts g_Calls;
// The call table as it was before the wrappers went in. Wrappers must forward through this copy,
// because going through Gles() would call them again without end.
GlesCalls g_Real;

void CountGen(GLsizei n, GLuint* names)
{
    // Counts names, not calls, so one call for three buffers and three calls for one buffer give
    // the same total.
    g_Calls.genBuffers += n;
    g_Real.GenBuffers(n, names);
}
void CountPointer(GLuint i, GLint s, GLenum t, GLboolean n, GLsizei st, const void* p)
{
    ++g_Calls.vertexAttribPointer;
    g_Real.VertexAttribPointer(i, s, t, n, st, p);
}
void CountEnable(GLuint i)
{
    ++g_Calls.enable;
    g_Real.EnableVertexAttribArray(i);
}
void CountDisable(GLuint i)
{
    ++g_Calls.disable;
    g_Real.DisableVertexAttribArray(i);
}
void CountBufferData(GLenum t, GLsizeiptr s, const void* d, GLenum u)
{
    ++g_Calls.bufferData;
    g_Real.BufferData(t, s, d, u);
}
void CountBufferSubData(GLenum t, GLintptr o, GLsizeiptr s, const void* d)
{
    ++g_Calls.bufferSubData;
    g_Real.BufferSubData(t, o, s, d);
}
void CountDrawElements(GLenum m, GLsizei c, GLenum t, const void* i)
{
    g_Calls.drawCounts.push_back(c);
    g_Real.DrawElements(m, c, t, i);
}
void CountDrawArrays(GLenum m, GLint f, GLsizei c)
{
    g_Calls.drawCounts.push_back(c);
    g_Real.DrawArrays(m, f, c);
}

// The colour and the texture coordinate are added, so a wrong or missing feed of either shows in
// the pixel. With the coordinate array off, GL supplies the attribute's current value, by default
// (0, 0, 0, 1). Opaque red then sums to (1, 0, 0, 2), which clamps to 255, 0, 0, 255.
const char* kVertexShader = "attribute vec4 _glesVertex;\n"
                            "attribute vec4 _glesColor;\n"
                            "attribute vec4 _glesMultiTexCoord0;\n"
                            "varying vec4 v;\n"
                            "void main() { v = _glesColor + _glesMultiTexCoord0; gl_Position = _glesVertex; }\n";
const char* kFragmentShader = "precision mediump float;\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }\n";

// 12 bytes of position and 4 of colour make 16. QuadData's offsets and stride describe this
// layout, and the mapping and chunk tests write through it, so the three must change together.
struct Vertex
{
    float x, y, z;
    uint8_t rgba[4];
};

// Four corners of the screen as one quad (0 1 2 3 counter-clockwise).
const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
} // namespace

class VBOGLES20Test : public GlesProgramTest
{
protected:
    void SetUp() override
    {
        GlesProgramTest::SetUp();
        // Without a context there is nothing to set up; TearDown makes the same check before it
        // touches GL.
        if (m_Context == nullptr)
            return;
        LoadGlesCalls();
        GfxDeviceCaps& caps = GetGfxDeviceCaps();
        caps.maxTexImageUnits = 8;
        // These two flags come from the loaded entry points, so LoadGlesCalls has to run first.
        // Tests that need vertex arrays or mapping branch on them.
        caps.gles20HasVertexArrayObject = Gles().GenVertexArraysOES != nullptr;
        caps.gles20HasMapBuffer = Gles().MapBufferOES != nullptr;
        caps.gles20UseClientArrays = false;
        caps.gles20UseClientMemoryIndices = true;
        caps.gles20UseOneMappedBuffer = false;
        m_BufferDevice = new BufferDevice();
        SetCurrentGfxDevice(m_BufferDevice);
        ResetVertexAttributesGLES20();

        // Must come after LoadGlesCalls and before the assignments below; a copy taken later would
        // hold the wrappers themselves.
        g_Real = Gles();
        // The parentheses value-initialise the struct, which zeroes its plain ints as well as
        // emptying the vector.
        g_Calls = CallCounts();
        Gles().GenBuffers = &CountGen;
        Gles().VertexAttribPointer = &CountPointer;
        Gles().EnableVertexAttribArray = &CountEnable;
        Gles().DisableVertexAttribArray = &CountDisable;
        Gles().BufferData = &CountBufferData;
        Gles().BufferSubData = &CountBufferSubData;
        Gles().DrawElements = &CountDrawElements;
        Gles().DrawArrays = &CountDrawArrays;

        m_Program = MakeProgram();
        glUseProgram(m_Program);
        // The second argument numbers a shader component, not an attribute location: component 1
        // ends up at location 0 and component 2 at location 1. EnabledAttributeMaskGLES20 uses
        // component bits, while AttributeEnabled takes locations.
        m_Bindings.Bind(kVertexChannelVertex, 1);
        m_Bindings.Bind(kVertexChannelColor, 2);
    }

    void TearDown() override
    {
        if (m_Context != nullptr)
        {
            // Checked before the clean-up, so an error found here was raised by the set-up or the
            // test body.
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            ResetVertexAttributesGLES20();
            glUseProgram(0);
            glDeleteProgram(m_Program);
            delete m_BufferDevice; // the dynamic buffer's GL names go with the context still current
            // The device that SetUp made current has just been deleted, so the base fixture's own
            // device takes its place before the base TearDown runs.
            SetCurrentGfxDevice(&m_Device->Device());
        }
        GlesProgramTest::TearDown();
    }

    static GLuint MakeProgram()
    {
        // Fixed locations let tests query and set attributes by number: 0 for position, 1 for
        // colour, 3 for the first texture coordinate.
        return LinkTestProgram(kVertexShader, kFragmentShader,
                               {{0, "_glesVertex"}, {1, "_glesColor"}, {3, "_glesMultiTexCoord0"}});
    }

    // A full-screen quad of one colour: positions and colours interleaved in
    // stream 0 (stride 16).
    VertexBufferData QuadData(const uint8_t rgba[4], uint32_t vertexCount = 4)
    {
        // The returned description points into this member and owns nothing. It stays valid until
        // the next QuadData call, which overwrites or reallocates the same storage.
        m_Vertices.assign(vertexCount, Vertex{});
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            // Corners repeat every four vertices, so larger counts only add bytes: the first four
            // still form the quad that LoadTriangles indexes.
            m_Vertices[i] = Vertex{kCorners[i % 4][0], kCorners[i % 4][1], 0, {rgba[0], rgba[1], rgba[2], rgba[3]}};
        }
        VertexBufferData data;
        data.channels[kVertexChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        // The colour starts after the 12 position bytes and counts as one element of four packed
        // bytes, hence dimension 1.
        data.channels[kVertexChannelColor] = {0, 12, kChannelFormatColor, 1};
        data.streams[0] = {(1u << kVertexChannelVertex) | (1u << kVertexChannelColor), 0, 0, 16, 0};
        data.data = reinterpret_cast<const uint8_t*>(m_Vertices.data());
        data.dataSize = uint32_t(m_Vertices.size() * sizeof(Vertex));
        data.vertexCount = vertexCount;
        return data;
    }

    // Six 16-bit indices, 12 bytes, split the quad along the diagonal from corner 0 to corner 2.
    void LoadTriangles(VBO& vbo)
    {
        IndexBufferData indices;
        indices.indices = kTriangles;
        indices.count = 6;
        indices.topologyMask = 1;
        vbo.LoadIndexData(indices);
    }

    void Clear()
    {
        // Alpha is cleared to 0 too, so a draw that does nothing cannot be mistaken for an opaque
        // black one.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The centre pixel as bytes.
    std::vector<int> Centre()
    {
        unsigned char rgba[4] = {0, 0, 0, 0};
        glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // Asks GL itself rather than the tracked mask. Enable bits belong to the bound vertex array
    // object, so the answer describes whichever one is bound at the time.
    bool AttributeEnabled(int location)
    {
        GLint enabled = 0;
        glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        return enabled != 0;
    }

    static constexpr uint16_t kTriangles[6] = {0, 1, 2, 0, 2, 3};
    static constexpr uint8_t kRed[4] = {255, 0, 0, 255};
    static constexpr uint8_t kGreen[4] = {0, 255, 0, 255};
    BufferDevice* m_BufferDevice = nullptr;
    GLuint m_Program = 0;
    ChannelBindings m_Bindings;
    std::vector<Vertex> m_Vertices;
};

TEST_F(VBOGLES20Test, StaticMeshDrawsFromItsBufferAndReusesItsVertexArray)
{
    VBO* vbo = m_BufferDevice->NewVertexBuffer();
    vbo->LoadVertexData(QuadData(kRed));
    LoadTriangles(*vbo);
    GLES2VBO& gles = static_cast<GLES2VBO&>(*vbo);
    EXPECT_TRUE(gles.VerticesInGL());
    EXPECT_NE(gles.VertexBufferName(0), 0u);
    EXPECT_EQ(gles.VertexBufferName(1), 0u);
    EXPECT_NE(gles.IndexBufferName(), 0u);
    // One name for the vertices and one for the indices; a static stream gets no spare buffers,
    // which is why slot 1 is 0 above.
    EXPECT_EQ(g_Calls.genBuffers, 2);

    Clear();
    vbo->DrawSubMeshRange(m_Bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_EQ(Centre(), (std::vector<int>{255, 0, 0, 255}));
    const GfxFrameStats& stats = m_BufferDevice->GetFrameStats();
    EXPECT_EQ(stats.drawCalls, 1);
    EXPECT_EQ(stats.triangles, 2);
    EXPECT_EQ(stats.vertices, 4);
    EXPECT_EQ(stats.furtherCounters[kStatVertexBufferUploads], 1);
    // Four vertices of 16 bytes, and below it six indices of 2 bytes.
    EXPECT_EQ(stats.furtherCounters[kStatVertexBufferUploadBytes], 64);
    EXPECT_EQ(stats.furtherCounters[kStatIndexBufferUploadBytes], 12);
    EXPECT_EQ(m_BufferDevice->flushes, 1);
    // One pointer call each for position and colour. The second draw must leave this total at 2,
    // since binding the cached vertex array restores both.
    EXPECT_EQ(g_Calls.vertexAttribPointer, 2);
    if (GetGfxDeviceCaps().gles20HasVertexArrayObject)
    {
        EXPECT_EQ(gles.CachedVAOCount(), 1u);
        Clear();
        vbo->DrawSubMeshRange(m_Bindings, 0, 6, kPrimitiveTriangles, 0, 4);
        EXPECT_EQ(Centre(), (std::vector<int>{255, 0, 0, 255}));
        EXPECT_EQ(g_Calls.vertexAttribPointer, 2) << "the vertex array holds the set-up";
        EXPECT_EQ(EnabledAttributeMaskGLES20(), 0u) << "the set-up went into the vertex array";
    }

    // A reload with the same size updates in place.
    vbo->LoadVertexData(QuadData(kGreen));
    // The count runs from SetUp, so this also shows that the first load, of vertices and indices,
    // made no glBufferSubData call.
    EXPECT_EQ(g_Calls.bufferSubData, 1);
    // The reload empties the vertex array cache even though the buffer was updated in place, so
    // the next draw has to describe its attributes afresh.
    EXPECT_EQ(gles.CachedVAOCount(), 0u);
    Clear();
    vbo->DrawSubMeshRange(m_Bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_EQ(Centre(), (std::vector<int>{0, 255, 0, 255}));
    m_BufferDevice->FreeVertexBuffer(vbo);
    EXPECT_EQ(m_BufferDevice->RegisteredVBOCount(), 0);
}

TEST_F(VBOGLES20Test, ClientArraysKeepSmallDynamicDataInMemory)
{
    GetGfxDeviceCaps().gles20UseClientArrays = true;
    struct Case
    {
        uint32_t vertices; // x 16 bytes; 64 = 1,024 bytes
        bool inGL;
    } cases[] = {{62, false}, {64, false}, {65, true}};
    // The limit is inclusive: 62 vertices (992 bytes) and 64 (1,024) stay in client memory, while
    // 65 (1,040) go to GL. The picture must be the same on either side of it.
    for (const Case& c : cases)
    {
        GLES2VBO vbo;
        vbo.SetStreamDynamic(0, 2);
        vbo.LoadVertexData(QuadData(kRed, c.vertices));
        EXPECT_EQ(vbo.VerticesInGL(), c.inGL) << c.vertices;
        EXPECT_EQ(vbo.HasNoVertexBuffer(), !c.inGL);
        EXPECT_EQ(vbo.VertexBufferName(2) != 0, c.inGL) << "a dynamic buffer in GL has three names";
        LoadTriangles(vbo);
        Clear();
        vbo.DrawSubMeshRange(m_Bindings, 0, 6, kPrimitiveTriangles, 0, 4);
        EXPECT_EQ(Centre(), (std::vector<int>{255, 0, 0, 255})) << c.vertices;
    }
    // 1,000 bytes stay in memory too.
    {
        GLES2VBO vbo;
        vbo.SetStreamDynamic(0, 2);
        VertexBufferData data = QuadData(kRed, 62);
        data.streams[1] = {1u << kVertexChannelNormal, 992, 0, 8, 0};
        data.vertexCount = 1; // 16 + 8 packed: tiny
        vbo.LoadVertexData(data);
        EXPECT_FALSE(vbo.VerticesInGL());
    }

    std::vector<uint16_t> indices(513, 0);
    // Indices have the same 1,024-byte limit: 512 of 2 bytes just fit and stay in memory, 513 take
    // 1,026 bytes and go to GL. Nothing is drawn, so their zero values do not matter.
    for (uint32_t count : {512u, 513u})
    {
        GLES2VBO vbo;
        vbo.SetIndicesDynamic(true);
        IndexBufferData data;
        data.indices = indices.data();
        data.count = count;
        vbo.LoadIndexData(data);
        EXPECT_EQ(vbo.IndicesInGL(), count == 513u);
        EXPECT_EQ(vbo.HasNoIndexBuffer(), count == 512u);
    }
}

TEST_F(VBOGLES20Test, QuadsDrawTwoTrianglesPerFourIndices)
{
    // Ten indices hold two whole quads and two left over. The leftovers are dropped and each quad
    // becomes six triangle indices, so the draw count is 12.
    const uint16_t quadIndices[10] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
    for (bool clientArrays : {false, true})
    {
        GetGfxDeviceCaps().gles20UseClientArrays = clientArrays;
        GLES2VBO vbo;
        vbo.LoadVertexData(QuadData(kGreen));
        IndexBufferData data;
        data.indices = quadIndices;
        data.count = 10;
        data.topologyMask = 1u << kPrimitiveQuads;
        vbo.LoadIndexData(data);
        g_Calls.drawCounts.clear();
        Clear();
        vbo.DrawSubMeshRange(m_Bindings, 0, 10, kPrimitiveQuads, 0, 4);
        EXPECT_EQ(g_Calls.drawCounts, std::vector<GLsizei>{12}) << clientArrays;
        EXPECT_EQ(Centre(), (std::vector<int>{0, 255, 0, 255})) << clientArrays;
    }
    // Frame statistics add up over both passes of the loop: two draws of two quads, at two
    // triangles a quad.
    EXPECT_EQ(m_BufferDevice->GetFrameStats().triangles, 8) << "two quads a draw";
}

TEST_F(VBOGLES20Test, MissingChannelsLeaveTheirAttributesOff)
{
    GLES2VBO vbo;
    vbo.LoadVertexData(QuadData(kRed));
    LoadTriangles(vbo);
    ChannelBindings bindings = m_Bindings;
    bindings.Bind(kVertexChannelTexCoord0, 5);
    bindings.Bind(kVertexChannelTangent, 7); // the mesh has neither
    // With vertex arrays off, the enable bits land in the default state, where AttributeEnabled
    // can read them after the draw.
    GetGfxDeviceCaps().gles20HasVertexArrayObject = false;
    // Added to the red vertex colour this gives (1, 0, 1, 1), the magenta expected below. A
    // texture coordinate array left on would replace it.
    glVertexAttrib4f(3, 0, 0, 1, 0); // what a missing texcoord reads
    Clear();
    vbo.DrawSubMeshRange(bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_EQ(Centre(), (std::vector<int>{255, 0, 255, 255}));
    EXPECT_TRUE(AttributeEnabled(0));
    EXPECT_TRUE(AttributeEnabled(1));
    EXPECT_FALSE(AttributeEnabled(3));
    EXPECT_FALSE(AttributeEnabled(5)) << "texcoord set 2 carries tangents";
    // Bits 1 and 2 are the position and colour components, the same two arrays found on at
    // locations 0 and 1 above.
    EXPECT_EQ(EnabledAttributeMaskGLES20(), (1u << 1) | (1u << 2));

    // A second draw without colours only turns the colour array off.
    ChannelBindings positionOnly;
    positionOnly.Bind(kVertexChannelVertex, 1);
    // Positions are already on from the first draw, so switching by difference needs no enable and
    // a single disable.
    g_Calls.enable = g_Calls.disable = 0;
    vbo.DrawSubMeshRange(positionOnly, 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_EQ(g_Calls.enable, 0);
    EXPECT_EQ(g_Calls.disable, 1);
    EXPECT_FALSE(AttributeEnabled(1));
    EXPECT_FALSE(GetGlesProgramState().vertexColorPresent);
}

TEST_F(VBOGLES20Test, InvalidChannelFormatIsReportedAndSkipped)
{
    GLES2VBO vbo;
    VertexBufferData data = QuadData(kRed);
    data.channels[kVertexChannelColor].format = 7;
    vbo.LoadVertexData(data);
    LoadTriangles(vbo);
    // With the bad colour channel skipped, location 1 reads this value, so the quad comes out blue
    // instead of red.
    glVertexAttrib4f(1, 0, 0, 1, 1);
    // Opened after the load, so the one report counted below comes from the draw.
    ReportCapture capture;
    Clear();
    vbo.DrawSubMeshRange(m_Bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_EQ(capture.Count("Vertex channel has invalid type for GLES"), 1);
    EXPECT_EQ(Centre(), (std::vector<int>{0, 0, 255, 255}));
}

TEST_F(VBOGLES20Test, MappingADynamicStreamRotatesItsBuffersAndDropsVertexArrays)
{
    if (!GetGfxDeviceCaps().gles20HasMapBuffer)
        GTEST_SKIP() << "no buffer mapping";
    GLES2VBO vbo;
    vbo.SetStreamDynamic(0, 2);
    vbo.LoadVertexData(QuadData(kRed));
    LoadTriangles(vbo);
    vbo.DrawSubMeshRange(m_Bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    const size_t arraysBefore = vbo.CachedVAOCount();
    // The dynamic stream has three buffers and each map moves to the next, wrapping round: 1, 2,
    // then back to 0.
    const int expected[3] = {1, 2, 0};
    for (int i = 0; i < 3; ++i)
    {
        VertexStreamMapping mapping;
        ASSERT_TRUE(vbo.MapVertexStream(mapping, 0));
        EXPECT_EQ(vbo.CurrentVertexBuffer(), expected[i]);
        EXPECT_EQ(vbo.CpuCopySize(), 0u);
        ASSERT_EQ(mapping.stride, 16u);
        Vertex* vertices = static_cast<Vertex*>(mapping.data);
        // 100, 150 and 200 on the three passes, so a draw from an earlier buffer would show the
        // wrong blue.
        const uint8_t blue = uint8_t(100 + 50 * i);
        for (uint32_t v = 0; v < mapping.vertexCount; ++v)
            vertices[v] = Vertex{kCorners[v][0], kCorners[v][1], 0, {0, 0, blue, 255}};
        vbo.UnmapVertexStream(0);
        EXPECT_FALSE(vbo.VAOAllowed());
        Clear();
        g_Calls.vertexAttribPointer = 0;
        vbo.DrawSubMeshRange(m_Bindings, 0, 6, kPrimitiveTriangles, 0, 4);
        EXPECT_EQ(Centre(), (std::vector<int>{0, 0, blue, 255}));
        EXPECT_EQ(g_Calls.vertexAttribPointer, 2) << "no vertex array after a dynamic map";
    }
    // The draws after the maps added nothing to the cache. The starting count depends on whether
    // the context has vertex arrays.
    EXPECT_EQ(vbo.CachedVAOCount(), arraysBefore);

    // Without a CPU copy a lost context leaves the buffer missing, and the
    // mesh's reload brings it back.
    m_BufferDevice->RegisterVBO(&vbo);
    m_BufferDevice->DropAllVBOBuffers();
    EXPECT_TRUE(vbo.VertexBufferMissing());
    vbo.LoadVertexData(QuadData(kGreen));
    EXPECT_FALSE(vbo.VertexBufferMissing());
    Clear();
    vbo.DrawSubMeshRange(m_Bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_EQ(Centre(), (std::vector<int>{0, 255, 0, 255}));
}

TEST_F(VBOGLES20Test, LostContextReuploadsFromTheCopyAndNullDataKeepsDrawing)
{
    GLES2VBO vbo;
    vbo.LoadVertexData(QuadData(kRed));
    LoadTriangles(vbo);
    // This call also refills m_Vertices with green. The draw still shows red, so the buffer kept
    // its own contents and the load with null data changed nothing.
    VertexBufferData dropped = QuadData(kGreen);
    dropped.data = nullptr;
    vbo.LoadVertexData(dropped);
    Clear();
    vbo.DrawSubMeshRange(m_Bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_EQ(Centre(), (std::vector<int>{255, 0, 0, 255}));

    g_Calls.genBuffers = 0;
    vbo.DropGpuBuffers();
    // Both buffers are made again inside DropGpuBuffers itself, from the copies kept in memory; no
    // reload is needed, unlike after a map.
    EXPECT_EQ(g_Calls.genBuffers, 2);
    EXPECT_FALSE(vbo.VertexBufferMissing());
    Clear();
    vbo.DrawSubMeshRange(m_Bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_EQ(Centre(), (std::vector<int>{255, 0, 0, 255}));
}

TEST_F(VBOGLES20Test, DrawWithIndicesDrawsFromMemoryOrAForcedWindow)
{
    GLES2VBO vbo;
    vbo.LoadVertexData(QuadData(kGreen));
    for (bool memoryIndices : {true, false})
    {
        GetGfxDeviceCaps().gles20UseClientMemoryIndices = memoryIndices;
        g_Calls.bufferSubData = 0;
        Clear();
        vbo.DrawWithIndices(m_Bindings, kTriangles, 6, kPrimitiveTriangles, 0, 3, 4);
        EXPECT_EQ(Centre(), (std::vector<int>{0, 255, 0, 255})) << memoryIndices;
        // With client memory indices the pointer goes straight to the draw; without them the
        // indices are first uploaded with one glBufferSubData.
        EXPECT_EQ(g_Calls.bufferSubData, memoryIndices ? 0 : 1);
    }
}

namespace
{
struct ChunkCase
{
    const char* name;
    bool clientArrays, memoryIndices, oneMapped;
};
// Each row is one combination of capability flags that changes where chunk vertices and indices
// are kept.
const ChunkCase kChunkCases[] = {{"rings", false, true, false},
                                 {"client arrays", true, true, false},
                                 {"client arrays over rings", true, false, false},
                                 {"one mapped buffer", false, true, true}};
} // namespace

TEST_F(VBOGLES20Test, ChunkModesDrawTheScreenOnEveryBufferKind)
{
    const uint32_t mask = (1u << kVertexChannelVertex) | (1u << kVertexChannelColor);
    // As a strip this order gives triangles 0 1 3 and 1 3 2, which together cover the quad.
    const int stripOrder[4] = {0, 1, 3, 2};
    for (const ChunkCase& c : kChunkCases)
    {
        GfxDeviceCaps& caps = GetGfxDeviceCaps();
        caps.gles20UseClientArrays = c.clientArrays;
        caps.gles20UseClientMemoryIndices = c.memoryIndices;
        caps.gles20UseOneMappedBuffer = c.oneMapped;
        // Built after the flags are set, and anew for each case, so no choice of memory carries
        // over from the row before.
        DynamicGLES2VBO chunk;
        EXPECT_EQ(chunk.UsesClientMemory(), c.clientArrays) << c.name;
        for (int mode = 0; mode < 4; ++mode)
        {
            void* vertexMemory = nullptr;
            void* indexMemory = nullptr;
            // Six indices is the most a mode here writes. Only modes 0 and 3 get index memory, and
            // ReleaseChunk is then told how many were used.
            ASSERT_TRUE(chunk.TakeChunk(mask, 4, 6, mode, &vertexMemory, &indexMemory)) << c.name << mode;
            EXPECT_EQ(indexMemory != nullptr, mode == 0 || mode == 3);
            Vertex* vertices = static_cast<Vertex*>(vertexMemory);
            const uint8_t red = uint8_t(60 + 40 * mode);
            for (int v = 0; v < 4; ++v)
            {
                // The unindexed strip has no indices to reorder it, so its vertices are written in
                // strip order. The other modes keep corner order, and the indexed strip does the
                // reordering through its indices.
                const int corner = mode == kChunkTriangleStrip ? stripOrder[v] : v;
                vertices[v] = Vertex{kCorners[corner][0], kCorners[corner][1], 0, {red, 0, 0, 255}};
            }
            uint32_t indexCount = 0;
            uint16_t* indices = static_cast<uint16_t*>(indexMemory);
            if (mode == kChunkIndexedTriangles)
                std::copy(kTriangles, kTriangles + 6, indices), indexCount = 6;
            if (mode == kChunkIndexedTriangleStrip)
                std::copy(stripOrder, stripOrder + 4, indices), indexCount = 4;
            chunk.ReleaseChunk(4, indexCount);
            Clear();
            chunk.DrawChunk(m_Bindings);
            EXPECT_EQ(Centre(), (std::vector<int>{red, 0, 0, 255})) << c.name << " mode " << mode;
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.name;
    }
    // Two triangles for each of modes 0-3, four cases.
    EXPECT_EQ(m_BufferDevice->GetFrameStats().triangles, 2 * 4 * 4);
}

TEST_F(VBOGLES20Test, ChunkRequestsAndEmptyReleases)
{
    DynamicGLES2VBO chunk;
    const uint32_t mask = (1u << kVertexChannelVertex) | (1u << kVertexChannelColor);
    void* vertices = nullptr;
    void* indices = nullptr;
    ASSERT_TRUE(chunk.TakeChunk(mask, 100, 0, kChunkTriangleStrip, &vertices, &indices));
    // Requests are rounded up to a multiple of 1,024 bytes: 100 vertices of 16 bytes are 1,600,
    // which becomes 2,048.
    EXPECT_EQ(chunk.LastVertexRequest(), 2048u);
    EXPECT_EQ(indices, nullptr);
    chunk.ReleaseChunk(0, 0);
    g_Calls.drawCounts.clear();
    chunk.DrawChunk(m_Bindings);
    ASSERT_TRUE(chunk.TakeChunk(mask, 0, 3, kChunkIndexedTriangles, &vertices, &indices));
    EXPECT_EQ(chunk.LastVertexRequest(), 1024u) << "room for 8 vertices";
    // Three vertices but no indices: an indexed chunk is empty without indices, so the draw that
    // follows issues nothing.
    chunk.ReleaseChunk(3, 0);
    chunk.DrawChunk(m_Bindings);
    EXPECT_TRUE(g_Calls.drawCounts.empty()) << "nothing written, nothing drawn";

    // Without a large ring every write goes to the small one.
    GetGfxDeviceCaps().gles20UseOneMappedBuffer = true;
    DynamicGLES2VBO mapped;
    ASSERT_TRUE(mapped.TakeChunk(mask, 4000, 0, kChunkTriangleStrip, &vertices, &indices));
    // 4,000 vertices take 64,000 bytes, and the next multiple of 1,024 is 63 x 1,024 = 64,512.
    EXPECT_EQ(mapped.LastVertexRequest(), 64512u);
    EXPECT_EQ(mapped.ChosenVertexRing()->BufferCount(), 1);
    mapped.ReleaseChunk(4, 0);
}

TEST_F(VBOGLES20Test, LockedWindowsComeFromScratchOrARing)
{
    GetGfxDeviceCaps().gles20UseClientArrays = true;
    GetGfxDeviceCaps().gles20UseClientMemoryIndices = false;
    // The first request creates the shared buffer, so the two flags above must be set before it.
    DynamicVBO& shared = m_BufferDevice->SharedDynamicBuffer();
    ASSERT_NE(dynamic_cast<DynamicGLES2VBO*>(&shared), nullptr);
    void* scratch = LockSharedDynamicBufferGLES20(GL_ARRAY_BUFFER, 100, false);
    EXPECT_NE(scratch, nullptr);
    // Scratch memory has no GL buffer behind it, so the unlock returns name 0. A target that is
    // neither vertex nor index buffer gets no memory at all.
    EXPECT_EQ(UnlockSharedDynamicBufferGLES20(0, false), 0u);
    EXPECT_EQ(LockSharedDynamicBufferGLES20(GL_TEXTURE_2D, 100, false), nullptr);
    void* window = LockSharedDynamicBufferGLES20(GL_ELEMENT_ARRAY_BUFFER, 12, true);
    ASSERT_NE(window, nullptr);
    std::memcpy(window, kTriangles, 12);
    const GLuint name = UnlockSharedDynamicBufferGLES20(0, true);
    EXPECT_NE(name, 0u);
    // GL reports a name as a buffer once it has been bound, so this shows more than that a name
    // was generated.
    EXPECT_TRUE(glIsBuffer(name));
}

TEST_F(VBOGLES20Test, PositionTexGenFeedsPositionsToItsUnitsWithoutVertexArrays)
{
    GLES2VBO vbo;
    vbo.LoadVertexData(QuadData(kRed));
    LoadTriangles(vbo);
    m_BufferDevice->positionTexGenUnits = 1u << 0;
    Clear();
    vbo.DrawSubMeshRange(m_Bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    // Unit 0 reads the position (-1..1, 0) as its coordinates: red plus x and y.
    unsigned char rgba[4];
    // The top right pixel is read because x and y are near 0 at the centre, where the feed would
    // hardly show. Here both are just under 1: red saturates, and green is high but short of 255,
    // hence the lower bound.
    glReadPixels(kSize - 1, kSize - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_GT(rgba[1], 200);
    EXPECT_EQ(rgba[2], 0);
    EXPECT_TRUE(AttributeEnabled(3));
    // Bit 5 is the component of texture unit 0, the same array that is on at location 3. The
    // bindings never named it; the position feed switched it on.
    EXPECT_EQ(EnabledAttributeMaskGLES20(), (1u << 1) | (1u << 2) | (1u << 5));
    EXPECT_EQ(vbo.CachedVAOCount(), 0u);

    m_BufferDevice->positionTexGenUnits = 0;
    GetGfxDeviceCaps().gles20HasVertexArrayObject = false; // a vertex array would leave the default one as it is
    vbo.DrawSubMeshRange(m_Bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_FALSE(AttributeEnabled(3)) << "the feed is switched off by difference";
}
