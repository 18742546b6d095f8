/*
 * Lets a test examine the vertices, channel mask and matrices of a draw without a graphics
 * context. LegacyRenderTest makes RecordingParticleDevice current, and that device hands out its
 * RecordingDynamicVBO as the shared buffer. A renderer then takes, releases and draws a chunk, and
 * the test reads the result through Vertices() and the public fields. Each successful take
 * overwrites the chunk before it.
 */
#pragma once
// What the legacy renderer and trail tests draw with: a device without
// pixels whose shared dynamic buffer keeps every chunk it hands out and
// writes down each draw with the device's matrices at that moment, and a
// perspective camera at the origin looking along +z as the current camera.
#include <cstring>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Particles/Legacy/Tests/LegacyParticleTestSupport.h"

class RecordingDynamicVBO : public DynamicVBO
{
  public:
    bool TakeChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t, int mode, void** outVertices,
                   void** outIndices) override
    {
        // Counted before the refusal, so a test can tell a refused request from one that was not
        // made.
        ++takes;
        if (refuse)
            return false;
        mask = channelMask;
        chunkMode = mode;
        // Zeroed to the full requested size. The vector may reallocate here, so pointers from an
        // earlier chunk are no longer valid.
        bytes.assign(size_t(ChunkStrideForMask(channelMask)) * maxVertices, 0);
        *outVertices = bytes.data();
        if (outIndices != nullptr)
            *outIndices = nullptr;
        return true;
    }
    void ReleaseChunk(uint32_t vertexCount, uint32_t) override { released = vertexCount; }
    void DrawChunk(const ChannelBindings&) override;

    // Copies out the released vertices. Vertex must have the stride of the channel mask, since the
    // bytes are copied as one block.
    template <class Vertex> std::vector<Vertex> Vertices() const
    {
        std::vector<Vertex> out(released);
        if (released != 0)
            std::memcpy(out.data(), bytes.data(), sizeof(Vertex) * released);
        return out;
    }

    std::vector<uint8_t> bytes;
    uint32_t mask = 0;
    int chunkMode = -1;
    uint32_t released = 0;
    int takes = 0;
    int draws = 0;
    bool refuse = false;
    Matrix4x4f viewAtDraw;
    Matrix4x4f modelAtDraw;
};

class RecordingParticleDevice : public NullGfxDevice
{
  public:
    DynamicVBO& SharedDynamicBuffer() override { return buffer; }
    RecordingDynamicVBO buffer;
};

inline void RecordingDynamicVBO::DrawChunk(const ChannelBindings&)
{
    ++draws;
    // The matrices are copied at the draw, so what the caller loads afterwards does not change the
    // record.
    viewAtDraw = CurrentGfxDevice().ViewMatrix();
    modelAtDraw = CurrentGfxDevice().ModelMatrix();
}

class LegacyRenderTest : public LegacyParticleTest
{
  protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        m_Saved = CurrentGfxDeviceUnchecked();
        if (m_UseRecordingDevice)
            SetCurrentGfxDevice(&m_Device);
        CameraManagerInstance().SetWindowRect(Rectf(0, 0, 64, 32));
        GameObject* go = Make("Camera", "Camera");
        m_Camera = go->QueryComponent<Camera>();
        m_Camera->SetFov(60);
        m_Camera->SetNear(0.3f);
        m_Camera->SetFar(1000);
        CameraManagerInstance().SetCurrentCamera(m_Camera);
        // Loaded after the device switch, so the matrices land in the device the test draws with.
        CurrentGfxDevice().LoadViewMatrix(m_Camera->GetWorldToCameraMatrix());
        CurrentGfxDevice().LoadProjectionMatrix(m_Camera->GetProjectionMatrix());
    }
    void TearDown() override
    {
        CameraManagerInstance().SetCurrentCamera(nullptr);
        LegacyParticleTest::TearDown();
        // Restored last, so the objects are destroyed while the recording device is still current.
        // m_UseRecordingDevice must keep the value it had in SetUp.
        if (m_UseRecordingDevice)
            SetCurrentGfxDevice(m_Saved);
    }

    RecordingParticleDevice m_Device;
    GfxDevice* m_Saved = nullptr;
    Camera* m_Camera = nullptr;
    bool m_UseRecordingDevice = true;
};
