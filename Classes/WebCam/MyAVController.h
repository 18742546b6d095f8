#pragma once
// The capture of one webcam texture: a camera session, and the serial queue
// "cameraQueue" (a thread of its own) on which frames arrive and are copied,
// bottom row first, into the texture's frame buffer.
//
// What this does not do: the texture-cache path (a camera frame becoming a GL
// texture directly), which this platform lacks; capture is readable only.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include "Classes/WebCam/CaptureSession.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

class MyAVController
{
public:
    MyAVController();
    // Stops the queue and closes the session.
    ~MyAVController();
    MyAVController(const MyAVController&) = delete;
    MyAVController& operator=(const MyAVController&) = delete;

    // Opens device `index` of the device list with the preset closest to the
    // width and a frame rate of at most `fps` (0: the source's own rate).
    // False when the device cannot be opened or capture is not readable.
    bool InitCapture(int index, int width, int height, int fps, bool readable);
    // True while no destination buffer is set.
    bool NeedInitTexture() const { return m_ImageBuffer == nullptr; }
    // The frame buffer frames are copied into, with its row pitch and rows.
    void InitTexture(uint32_t* buffer, int rowBytes, int rows);
    // The texture-cache path; nothing here, there is no cache texture.
    void UpdateTexture(GfxTextureId id);
    static bool TextureCacheAvailable() { return false; }

    void Start();
    void Pause();
    void Stop();
    bool IsRunning() const { return m_Running; }

    // One frame from the session, top row first; runs on "cameraQueue".
    void CaptureOutput(const CapturePixelBuffer& frame);

    // Held around the copy of a frame and around its upload.
    Mutex& FrameLock() { return m_FrameLock; }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    bool IsUpdated() const { return m_IsUpdated; }
    void ClearUpdated() { m_IsUpdated = false; }
    bool IsFrontFacing() const { return m_IsFrontFacing; }
    int ChosenPreset() const { return m_Preset; }
    // Seconds between two frames the queue delivers.
    double FrameInterval() const { return m_FrameInterval; }

private:
    static int QueueMain(void* self);
    void RunQueue();

    CaptureSession m_Session;
    Mutex m_FrameLock;
    uint32_t* m_ImageBuffer = nullptr;
    int m_DestRowBytes = 0;
    int m_DestRows = 0;
    bool m_PadOddWidth = false;
    int m_Width = 0;
    int m_Height = 0;
    bool m_IsUpdated = false;
    bool m_IsFrontFacing = false;
    int m_Preset = -1;
    double m_FrameInterval = 1.0 / 30.0;

    Thread m_Queue;
    bool m_Running = false;
    std::mutex m_WaitMutex;
    std::condition_variable m_Wake;
    std::atomic<bool> m_StopQueue{false};
};
