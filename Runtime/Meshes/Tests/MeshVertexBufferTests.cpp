/*
 * Checks which uploads a mesh sends to its vertex buffer, and in what order. A device that
 * installs itself as the current one hands out recording buffers, whose calls end up as short
 * strings in the device's log; the tests compare that log whole and clear it between steps. The
 * mesh must be destroyed while the device still exists, because releasing its buffer goes back
 * through the device and into the log.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"

namespace
{
// Writes down what the mesh hands its buffer.
class RecordingVBO : public VBO
{
  public:
    explicit RecordingVBO(std::vector<std::string>& log) : m_Log(log) {}
    void LoadVertexData(const VertexBufferData& data) override
    {
        m_Log.push_back(data.data != nullptr ? "vertices" : "layout");
        // Kept past the call so a test can look at the channel formats, which the log text leaves
        // out.
        last = data;
    }
    void LoadIndexData(const IndexBufferData& data) override
    {
        m_Log.push_back("indices " + std::to_string(data.count) + " mask " + std::to_string(data.topologyMask));
    }
    void DrawSubMeshRange(const ChannelBindings&, uint32_t, uint32_t, int, uint32_t, uint32_t) override {}
    void DrawWithIndices(const ChannelBindings&, const uint16_t*, uint32_t, int, uint32_t, uint32_t, uint32_t) override
    {
    }
    bool MapVertexStream(VertexStreamMapping&, int) override { return false; }
    void UnmapVertexStream(int) override {}
    bool VertexBufferMissing() const override { return missing; }
    uint32_t CpuCopySize() const override { return 0; }
    void SetStreamDynamic(int stream, uint8_t mode) override
    {
        // to_string takes the uint8_t as an int, so mode 2 is logged as the digit 2 and not as a
        // character.
        m_Log.push_back("dynamic stream " + std::to_string(stream) + " mode " + std::to_string(mode));
    }
    void SetIndicesDynamic(bool) override { m_Log.push_back("dynamic indices"); }

    VertexBufferData last;
    bool missing = false;

  private:
    // Held by reference: the vector has to outlive the buffer.
    std::vector<std::string>& m_Log;
};

class RecordingBufferDevice : public NullGfxDevice
{
  public:
    RecordingBufferDevice() { SetCurrentGfxDevice(this); }
    ~RecordingBufferDevice() override { SetCurrentGfxDevice(nullptr); }
    VBO* NewVertexBuffer() override
    {
        log.push_back("new");
        RecordingVBO* vbo = new RecordingVBO(log);
        RegisterVBO(vbo);
        return vbo;
    }
    void FreeVertexBuffer(VBO* vbo) override
    {
        log.push_back("free");
        NullGfxDevice::FreeVertexBuffer(vbo);
    }
    std::vector<std::string> log;
};

const Vector3f kTriangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const int32_t kIndices[3] = {0, 1, 2};
} // namespace

TEST(MeshVertexBuffer, UploadsOnlyWhatChangedAndTheMaskOnlyGrows)
{
    RecordingBufferDevice device;
    Mesh* mesh = NewMesh();
    mesh->SetVertices(kTriangle, 3);
    mesh->SetNormals(kTriangle, 3);
    mesh->SetSubMeshCount(2);
    mesh->SetSubMeshIndices(kIndices, 3, 1, kMeshTopologyLines);
    VBO* vbo = mesh->GetSharedVBO(0); // 0 asks for positions
    ASSERT_NE(vbo, nullptr);
    // Mask 9 is 1 + 8. The triangle mesh of the next test gives 1, so the lines add the 8; the 1
    // is there before submesh 0 has indices.
    EXPECT_EQ(device.log, (std::vector<std::string>{"new", "vertices", "indices 3 mask 9"}));
    // Normals were set too, but nobody has asked for them yet, so they stay out of the buffer.
    EXPECT_EQ(mesh->GetChannelsInVBO(), uint32_t(kVertexChannelVertexMask));

    device.log.clear();
    EXPECT_EQ(mesh->GetSharedVBO(kVertexChannelVertexMask), vbo);
    EXPECT_TRUE(device.log.empty());

    mesh->GetSharedVBO(kVertexChannelNormalMask);
    // A further channel costs one vertex upload: no new buffer, and the indices are not sent
    // again.
    EXPECT_EQ(device.log, (std::vector<std::string>{"vertices"}));
    EXPECT_EQ(mesh->GetChannelsInVBO(), uint32_t(kVertexChannelVertexMask | kVertexChannelNormalMask));
    EXPECT_EQ(static_cast<RecordingVBO*>(vbo)->last.channels[kVertexChannelNormal].dimension, 3);

    device.log.clear();
    mesh->SetSubMeshIndices(kIndices, 3, 0, kMeshTopologyTriangles);
    mesh->GetSharedVBO(kVertexChannelVertexMask);
    // The indices of both submeshes go up together, 3 + 3 = 6, and the unchanged vertices are left
    // alone.
    EXPECT_EQ(device.log, (std::vector<std::string>{"indices 6 mask 9"}));

    // Another buffer of the caller's: filled, the mesh's own state untouched.
    std::vector<std::string> other;
    RecordingVBO copy(other);
    EXPECT_TRUE(mesh->CopyToVBO(kVertexChannelVertexMask, copy));
    EXPECT_EQ(other, (std::vector<std::string>{"vertices", "indices 6 mask 9"}));
    DestroyObjectNow(mesh);
    EXPECT_EQ(device.log.back(), "free");
}

TEST(MeshVertexBuffer, DynamicMeshesRotateAndReloadWhenTheirBufferIsGone)
{
    RecordingBufferDevice device;
    Mesh* mesh = NewMesh();
    mesh->MarkDynamic();
    mesh->SetVertices(kTriangle, 3);
    mesh->SetSubMeshIndices(kIndices, 3, 0, kMeshTopologyTriangles);
    RecordingVBO* vbo = static_cast<RecordingVBO*>(mesh->GetSharedVBO(kVertexChannelVertexMask));
    ASSERT_NE(vbo, nullptr);
    // The dynamic call for the stream comes before its vertices, and the one for the indices
    // before theirs.
    EXPECT_EQ(device.log, (std::vector<std::string>{"new", "dynamic stream 0 mode 2", "vertices", "dynamic indices",
                                                    "indices 3 mask 1"}));
    device.log.clear();
    vbo->missing = true;
    mesh->GetSharedVBO(kVertexChannelVertexMask);
    // The same buffer object is refilled, without a "new". Its stream is declared dynamic again
    // first, and the indices are not resent.
    EXPECT_EQ(device.log, (std::vector<std::string>{"dynamic stream 0 mode 2", "vertices"}));
    DestroyObjectNow(mesh);
}
