/*
 * Checks how immediate-mode vertices are gathered into batches and when those batches become draw
 * calls. The fixture puts recording functions into the GL call table; they note mode and count in
 * a shared list and pass the call on, so the tests can compare counts and also read real pixels. A
 * test opens a batch, puts vertices and closes it, and a full batch is drawn early, when the next
 * vertex arrives. The list is global and has to be cleared before each group of counts.
 */
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Tests/GlesCallRecorder.h"
#include "Runtime/GfxDevice/Tests/GlesTargetTestSupport.h"

namespace
{
struct Draw
{
    GLenum mode;
    GLsizei count;
};
std::vector<Draw> g_Draws;
void RecordArrays(GLenum mode, GLint first, GLsizei count)
{
    // Noted first, then forwarded to the default entry, because the strip test reads back what was
    // drawn.
    g_Draws.push_back({mode, count});
    DefaultGlesCalls().DrawArrays(mode, first, count);
}
void RecordElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    g_Draws.push_back({mode, count});
    DefaultGlesCalls().DrawElements(mode, count, type, indices);
}

class ImmediateTest : public GlesTargetTest
{
protected:
    void SetUp() override
    {
        GlesTargetTest::SetUp();
        // A skip or failure in the base SetUp returns from that function only, so the missing
        // context has to be checked again here.
        if (m_Context == nullptr)
            return;
        g_Draws.clear();
        Gles().DrawArrays = &RecordArrays;
        Gles().DrawElements = &RecordElements;
        // With identity matrices the vertex positions are already clip coordinates, which the
        // strip test uses to place its columns.
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->LoadProjectionMatrix(identity);
        m_Device->LoadViewMatrix(identity);
        m_Device->SetViewportRect(0, 0, kTargetSize, kTargetSize);
    }
    void Put(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Device->PutImmediateVertex(float(i % 7) * 0.1f, 0, 0);
    }
};
} // namespace

TEST_F(ImmediateTest, BatchesFlushAtPrimitiveBoundaries)
{
    // 2046 is 682 whole triangles. The full batch waits until one more vertex comes, and closing
    // then draws that single leftover vertex as a second call.
    m_Device->OpenImmediateBatch(kImmediateTriangles);
    Put(2046);
    EXPECT_TRUE(g_Draws.empty());
    Put(1);
    ASSERT_EQ(g_Draws.size(), 1u) << "the 2047th vertex draws the 2046 collected";
    EXPECT_EQ(g_Draws[0].count, 2046);
    EXPECT_EQ(m_Device->Immediate().VertexCount(), 1u);
    m_Device->CloseImmediateBatch();
    EXPECT_EQ(g_Draws.size(), 2u);

    g_Draws.clear();
    m_Device->OpenImmediateBatch(kImmediateQuads);
    Put(2044);
    EXPECT_TRUE(g_Draws.empty());
    Put(1);
    ASSERT_EQ(g_Draws.size(), 1u) << "the 2045th quad vertex";
    // 2044 vertices are 511 quads, and each quad takes six indices: 3066.
    EXPECT_EQ(g_Draws[0].count, 2044 / 4 * 6);
    m_Device->CloseImmediateBatch();

    // Whole quads only.
    const int before = m_Device->GetFrameStats().triangles;
    g_Draws.clear();
    for (int n : {8, 6})
    {
        m_Device->OpenImmediateBatch(kImmediateQuads);
        Put(n);
        m_Device->CloseImmediateBatch();
    }
    ASSERT_EQ(g_Draws.size(), 2u);
    EXPECT_EQ(g_Draws[0].count, 12);
    EXPECT_EQ(g_Draws[1].count, 6);
    EXPECT_EQ(m_Device->GetFrameStats().triangles - before, 4 + 2);
    const GLuint indices = m_Device->Immediate().QuadIndexBuffer();
    EXPECT_NE(indices, 0u);
    // A state reset (the tracker's background has one every frame) keeps the
    // element buffer: the next quads make and upload none.
    m_Device->DropStateCache();
    EXPECT_EQ(m_Device->Immediate().QuadIndexBuffer(), indices);
    EXPECT_TRUE(glIsBuffer(indices));
    {
        GlesCallRecorder calls;
        m_Device->OpenImmediateBatch(kImmediateQuads);
        Put(4);
        m_Device->CloseImmediateBatch();
        EXPECT_EQ(calls.Count("GenBuffers") + calls.Count("DeleteBuffers"), 0) << calls.Names();
        EXPECT_EQ(calls.Count("BufferData", GL_ELEMENT_ARRAY_BUFFER), 0) << calls.Names();
    }
    EXPECT_EQ(g_Draws.back().count, 6);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ImmediateTest, CurrentVertexValuesAndAnEmptyBatch)
{
    // Each channel is clamped to 0..1 and then truncated: 0.5 * 255 = 127.5 becomes 127.
    m_Device->PutImmediateColor(-1.0f, 0.5f, 2.0f, 1.0f);
    const uint8_t* c = m_Device->Immediate().Current().color;
    EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{0, 127, 255, 255}));
    m_Device->PutImmediateTexCoordAll(0.5f, 0.25f, 1.0f);
    EXPECT_EQ(m_Device->Immediate().Current().texCoords[7][1], 0.25f);
    {
        ReportCapture capture;
        // Units run from 0 to 7, so 8 is the first one refused.
        m_Device->PutImmediateTexCoord(8, 1, 1, 1);
        EXPECT_NE(capture.Stop().find("Invalid unit for texcoord"), std::string::npos);
    }
    GlesCallRecorder calls;
    m_Device->OpenImmediateBatch(kImmediateQuads);
    m_Device->CloseImmediateBatch();
    EXPECT_EQ(calls.Total(), 0) << calls.Names();
}

TEST_F(ImmediateTest, ALongStripKeepsTheTrianglesAcrossItsBatches)
{
    // 1500 columns; only columns 1018-1026 are on screen, and the batch
    // boundary (vertex 2044, column 1022) lies in the middle of them.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    m_Device->PutImmediateColor(1, 1, 1, 1);
    m_Device->OpenImmediateBatch(kImmediateTriangleStrip);
    for (int i = 0; i < 3000; ++i)
    {
        const int column = i / 2;
        // Columns 1018 to 1026 run from x = -1 to x = 1 in steps of 0.25; earlier columns stay
        // left of -1.9 and later ones lie beyond 1.
        const float x = column < 1018 ? -3.0f + column * 0.001f : -1.0f + (column - 1018) * 0.25f;
        m_Device->PutImmediateVertex(x, (i & 1) ? 1.0f : -1.0f, 0.0f);
    }
    m_Device->CloseImmediateBatch();
    ASSERT_EQ(g_Draws.size(), 2u);
    EXPECT_EQ(g_Draws[0].count, 2044);
    // The second batch starts with the last two vertices of the first one. They are column 1021 at
    // x = -0.25; without them the strip would have a dark gap up to column 1022 at x = 0.
    EXPECT_EQ(g_Draws[1].count, 2 + 3000 - 2044);
    const std::vector<uint8_t> pixels = ReadTarget(kTargetSize, kTargetSize);
    int dark = 0;
    for (size_t p = 0; p < pixels.size(); p += 4)
        dark += pixels[p] < 250;
    EXPECT_EQ(dark, 0) << "every pixel is covered";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
