#pragma once
// The base of textures whose pixels come from a live video source: a CPU
// frame buffer at the video's size, a GPU texture rounded up to powers of two
// when the device needs it, and a playing state. Every video texture is in
// one list, updated once a frame by the player loop.
#include <cstdint>
#include "Runtime/Textures/Texture.h"

class BaseVideoTexture : public Texture
{
public:
    BaseVideoTexture(MemLabelId label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    int GetMemoryFootprint() const override { return m_TextureWidth * m_TextureHeight * 4; }

    int GetTextureDimension() const override { return 2; }
    // The frame at the video size, unscaled; false without a frame buffer.
    bool CopyToImage(ImageView& destination, int imageIndex) const override;
    int GetImageWidth() const override { return m_VideoWidth; }
    int GetImageHeight() const override { return m_VideoHeight; }
    bool HasMipLevels() const override { return false; }
    int GetMipLevelCount() const override { return 1; }
    void ReleaseFromDevice(bool) override {}
    void ReuploadToDevice() override {}

    // Fetches and uploads the current frame.
    virtual void UpdateFrame() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    virtual int GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }
    virtual int GetBufferTextureFormat() const;
    // Answers whether the readable state may become `readable`; the caller
    // stores it (StoreReadable) only on true.
    virtual bool SetReadable(bool readable) { return readable; }

    // Sizes the texture for the video and, for a readable texture, makes the
    // frame buffer and uploads a first, opaque texture.
    void InitVideoBuffer(int videoWidth, int videoHeight);
    void ReleaseVideoBuffer();
    // Pads the picture's edges and uploads the frame buffer.
    void UploadFrame();

    uint32_t* GetImageBuffer() const { return m_ImageBuffer; }
    int GetVideoWidth() const { return m_VideoWidth; }
    int GetVideoHeight() const { return m_VideoHeight; }
    int GetTextureWidth() const { return m_TextureWidth; }
    int GetTextureHeight() const { return m_TextureHeight; }
    int GetPaddedWidth() const { return m_PaddedWidth; }
    int GetPaddedHeight() const { return m_PaddedHeight; }
    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    bool IsReadable() const { return m_IsReadable; }
    void StoreReadable(bool readable) { m_IsReadable = readable; }

    // Every video texture, in creation order.
    static void UpdateAll();
    // Pause on every video texture (a level load finished, the application paused).
    static void PauseAll();
    static void SuspendAll() { PauseAll(); }
    // Stop, release and re-upload on every video texture (quit, resume).
    static void StopAll();
    static void ResumeAll() { StopAll(); }
    static int Count();

protected:
    void SetPlaying(bool playing) { m_IsPlaying = playing; }

private:
    uint32_t* m_ImageBuffer = nullptr; // one row into its block
    int m_VideoWidth = 16, m_VideoHeight = 16;
    int m_TextureWidth = 16, m_TextureHeight = 16;
    int m_PaddedWidth = 0, m_PaddedHeight = 0;
    bool m_IsPlaying = false;
    bool m_DidUpdateThisFrame = false;
    bool m_IsReadable = true;
};
