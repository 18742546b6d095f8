/*
 * Lets tests check what a renderer writes by reading its vertices back from memory. A draw reaches
 * the current device, takes a chunk from its shared buffer, fills it, then releases and draws it;
 * the chunk stays in a list that only the test clears. Releasing and drawing act on the newest
 * chunk, so they must follow a successful take. The fixture swaps the recording device in for the
 * length of a test and supplies systems whose particles are written directly, without emission.
 */
#pragma once
// What the particle renderer tests draw with: a device without pixels whose
// shared dynamic buffer keeps every chunk it hands out (vertices, indices,
// mode) until the test reads them, and a perspective camera at the origin
// looking along +z as the current camera.
#include <cstring>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

class ChunkRecordingVBO : public DynamicVBO
{
  public:
    struct Chunk
    {
        uint32_t mask = 0;
        int mode = -1;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        uint32_t vertexCount = 0, indexCount = 0;
        bool drawn = false;
    };
    bool TakeChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int mode, void** outVertices,
                   void** outIndices) override
    {
        // Fails before anything is stored, so a refused request leaves the list and the caller's
        // pointers as they were.
        if (refuse)
            return false;
        Chunk c;
        c.mask = channelMask;
        c.mode = mode;
        c.vertices.assign(size_t(ChunkStrideForMask(channelMask)) * maxVertices, 0);
        c.indices.assign(maxIndices, 0);
        // Stored before the pointers are taken, so that they lead into the kept chunk. When the
        // list grows, its chunks are moved and their byte buffers stay at the same address.
        chunks.push_back(std::move(c));
        *outVertices = chunks.back().vertices.data();
        if (outIndices != nullptr)
            *outIndices = maxIndices != 0 ? chunks.back().indices.data() : nullptr;
        return true;
    }
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override
    {
        chunks.back().vertexCount = vertexCount;
        chunks.back().indexCount = indexCount;
    }
    void DrawChunk(const ChannelBindings&) override { chunks.back().drawn = true; }

    // Checks neither the index nor the layout: Vertex has to match the channel mask the chunk was
    // taken with. The pointer lasts until the list is cleared.
    template <class Vertex> const Vertex* Vertices(size_t chunk) const
    {
        return reinterpret_cast<const Vertex*>(chunks[chunk].vertices.data());
    }

    std::vector<Chunk> chunks;
    bool refuse = false;
};

class ChunkRecordingDevice : public NullGfxDevice
{
  public:
    DynamicVBO& SharedDynamicBuffer() override { return buffer; }
    ChunkRecordingVBO buffer;
};

class ParticleRenderTest : public ParticleTest
{
  protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        ParticleSystemRenderer::InstallHooks();
        m_Saved = CurrentGfxDeviceUnchecked();
        SetCurrentGfxDevice(&m_Device);
        CameraManagerInstance().SetWindowRect(Rectf(0, 0, 64, 64));
        GameObject* go = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        m_Camera = go->QueryComponent<Camera>();
        m_Camera->SetFov(60);
        m_Camera->SetNear(0.3f);
        m_Camera->SetFar(1000);
        CameraManagerInstance().SetCurrentCamera(m_Camera);
        // Only the view matrix is loaded, because the tests compare corners in view space and
        // never project them.
        m_Device.LoadViewMatrix(m_Camera->GetWorldToCameraMatrix());
    }
    void TearDown() override
    {
        CameraManagerInstance().SetCurrentCamera(nullptr);
        ParticleTest::TearDown();
        // Put back last, so whatever the base's TearDown releases still meets the recording
        // device, which is a member and outlives this call.
        SetCurrentGfxDevice(m_Saved);
    }

    // A system with a renderer; its particles set by the test.
    ParticleSystem* MakeDrawnSystem(ParticleSystemRenderer*& renderer, const char* name = "Drawn",
                                    GameObject* parent = nullptr)
    {
        ParticleSystem* system = MakeSystem(name, parent);
        renderer = static_cast<ParticleSystemRenderer*>(
            AddComponentByName(system->GetGameObject(), "ParticleSystemRenderer", nullptr));
        system->GetSettings().moveWithTransform = false;
        return system;
    }

    static void SetParticles(ParticleSystem& system, size_t n, const Vector3f& at = Vector3f(0, 0, 10),
                             float size = 1.0f)
    {
        ParticleArrays& p = system.GetParticles();
        p.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            p.position[i] = at;
            p.velocity[i] = Vector3f(0, 0, 0);
            p.moduleVelocity[i] = Vector3f(0, 0, 0);
            p.rotation[i] = 0.0f;
            p.size[i] = size;
            p.color[i] = ColorRGBA32(255, 255, 255, 255);
            // The factor is odd, so no two particles get the same seed: 13, 7932, 15851 and so on.
            // The mesh test relies on varied seeds to get both meshes.
            p.randomSeed[i] = uint32_t(i * 7919u + 13u);
            // One second left of two makes each particle's age 1 until a test sets it otherwise.
            p.lifetime[i] = 1.0f;
            p.startLifetime[i] = 2.0f;
        }
    }

    ChunkRecordingDevice m_Device;
    GfxDevice* m_Saved = nullptr;
    Camera* m_Camera = nullptr;
    ChannelBindings m_Bindings;
};
