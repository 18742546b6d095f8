#pragma once
// The video background: the latest camera frame in a power-of-two texture of
// the graphics device, drawn by the device into the current framebuffer with
// the configuration's size, position and mirroring, or uploaded into a GL
// texture the layer draws itself.
#include <cstdint>
#include <vector>
#include "Classes/Platform/GlContext.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
struct TextureCombinersHandle;

struct TrakVideoBackgroundConfig
{
    int32_t enabled, synchronous;
    int32_t position[2];
    int32_t size[2];
    int32_t reflection; // 1: mirrored left to right
};

struct TrakVideoTextureInfo
{
    int32_t textureSize[2];
    int32_t imageSize[2];
};

class TrakVideoBackground
{
public:
    // The frame the next drawing shows (BGRA, top row first). The pixels
    // change hands: `bgra` gets the buffer of the frame before.
    void SetFrame(std::vector<uint8_t>& bgra, int width, int height);
    bool HasFrame() const { return m_Width > 0; }
    TrakVideoTextureInfo TextureInfo() const;
    // 0: the kit draws into the current framebuffer; 1: only the layer's texture is filled.
    void Render(int layerDraws);
    // Frees the texture and combiners on the device that made them when it
    // is still the current one; otherwise only forgets them.
    void Reset();

    TrakVideoBackgroundConfig config = {1, 0, {0, 0}, {0, 0}, 0};
    uint32_t layerTexture = 0;
    // Clockwise quarter turns of the frame on the surface, those of the
    // latest frame update's poses and of the projection.
    int quarterTurns = 0;

private:
    void UploadToLayerTexture();
    GfxTextureId UploadToDevice(GfxDevice& device);
    void ForgetDeviceObjects();
    std::vector<uint8_t> m_Bgra;
    std::vector<uint8_t> m_Rgba; // the layer's copy where its context takes no BGRA
    int m_Width = 0, m_Height = 0;
    bool m_Dirty = false;
    GfxDevice* m_Device = nullptr; // the device the textures and combiners belong to
    // A ring of textures, each frame uploaded into the one the oldest frame
    // drew from: an upload into a texture that a queued frame draws from
    // waits until every queued frame is drawn. The present leaves at most
    // kFramesInFlight frames undrawn, and the software rasteriser lets go of
    // a drawn frame's textures only when the next frame's drawing comes in,
    // so the ring holds one texture more than those frames and this one.
    static constexpr int kTextureCount = GlContext::kFramesInFlight + 2;
    GfxTextureId m_Textures[kTextureCount] = {};
    bool m_Sized[kTextureCount] = {};
    int m_Next = 0;
    TextureCombinersHandle* m_Combiners = nullptr;
    bool m_LayerSized = false;
    uint32_t m_LayerSizedFor = 0;
};
