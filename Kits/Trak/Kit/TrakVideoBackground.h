#pragma once
// The video background: the latest camera frame in a power-of-two GL ES 2.0
// texture, drawn into the current framebuffer with the configuration's size,
// position and mirroring, or uploaded into a texture the layer draws itself.
#include <cstdint>
#include <vector>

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
    // The frame the next drawing shows (BGRA, top row first).
    void SetFrame(const std::vector<uint8_t>& bgra, int width, int height);
    bool HasFrame() const { return m_Width > 0; }
    TrakVideoTextureInfo TextureInfo() const;
    // 0: the kit draws into the current framebuffer; 1: only the layer's texture is filled.
    void Render(int layerDraws);
    // Forgets the GL names (the context they belong to may be gone).
    void Reset();

    TrakVideoBackgroundConfig config = {1, 0, {0, 0}, {0, 0}, 0};
    uint32_t layerTexture = 0;
    // Clockwise quarter turns of the frame on the surface, those of the
    // latest frame update's poses and of the projection.
    int quarterTurns = 0;

private:
    bool Upload(uint32_t texture, bool& sized);
    std::vector<uint8_t> m_Rgba;
    int m_Width = 0, m_Height = 0;
    bool m_Dirty = false;
    uint32_t m_Texture = 0, m_Program = 0;
    bool m_OwnSized = false, m_LayerSized = false;
    uint32_t m_LayerSizedFor = 0;
};
