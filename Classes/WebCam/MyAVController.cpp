/*
 * Copies camera frames into a buffer the caller supplies, on a thread of its own. InitCapture
 * opens the source and picks size and rate, InitTexture names the destination, and Start runs the
 * queue, which reads a frame, hands it to CaptureOutput and sleeps until the next is due.
 * InitTexture and CaptureOutput share the buffer under m_FrameLock, while m_WaitMutex and m_Wake
 * let Pause end the sleep early.
 */
#include "Classes/WebCam/MyAVController.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <pthread.h>

#include "Classes/WebCam/CapturePresets.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}
} // namespace

MyAVController::MyAVController()
{
    m_Queue.SetName("cameraQueue");
}

MyAVController::~MyAVController()
{
    Stop();
}

bool MyAVController::InitCapture(int index, int width, int, int fps, bool readable)
{
    m_ImageBuffer = nullptr;
    m_DestRowBytes = m_DestRows = 0;
    m_Width = m_Height = 0;
    m_IsUpdated = false;
    if (!readable)
    {
        ErrorString("Webcam capture without a readable frame buffer is not yet available: this platform has no "
                    "video texture cache");
        return false;
    }
    std::vector<WebCamSource> sources = GetWebCamSources();
    if (index < 0 || index >= int(sources.size()) || !m_Session.Open(sources[index]))
        return false;
    m_IsFrontFacing = sources[index].frontFacing;

    m_Preset = ChooseCapturePreset(width, [this](int i) {
        return m_Session.CanSetSessionPreset(kCapturePresetTable[i].width, kCapturePresetTable[i].height);
    });
    if (m_Preset >= 0)
        m_Session.SetSessionPreset(kCapturePresetTable[m_Preset].width, kCapturePresetTable[m_Preset].height);

    // The requested rate is a limit on the source's rate; 0 asks for none.
    m_Session.SetFrameRateLimit(fps);
    m_FrameInterval = 1.0 / m_Session.SourceFrameRate();
    // The longer interval wins: a 30 fps source limited to 15 waits 1/15 s, while a limit of 60
    // leaves it at 1/30 s.
    if (fps > 0)
        m_FrameInterval = std::max(m_FrameInterval, 1.0 / fps);
    return true;
}

void MyAVController::InitTexture(uint32_t* buffer, int rowBytes, int rows)
{
    Mutex::AutoLock lock(m_FrameLock);
    m_ImageBuffer = buffer;
    m_DestRowBytes = rowBytes;
    m_DestRows = rows;
    m_PadOddWidth = !NonPowerOfTwoSupported(false);
}

void MyAVController::UpdateTexture(GfxTextureId)
{
}

void MyAVController::CaptureOutput(const CapturePixelBuffer& frame)
{
    Mutex::AutoLock lock(m_FrameLock);
    m_Width = frame.width;
    m_Height = frame.height;
    if (m_ImageBuffer != nullptr && frame.base != nullptr)
    {
        int rowSize = TextureRowBytes(frame.width, kTexFormatARGB32);
        if (m_PadOddWidth && !IsPowerOfTwo(frame.width))
            rowSize += 4;
        // Never past the buffer: a frame larger than the one the buffer was
        // made for is cut to it.
        const int copyBytes = std::min({frame.bytesPerRow, rowSize, m_DestRowBytes});
        const int rows = std::min(frame.height, m_DestRows);
        uint8_t* dest = reinterpret_cast<uint8_t*>(m_ImageBuffer);
        // Rows are turned upside down, since the source has its top row first: with 480 rows,
        // destination row 0 takes source row 479. If the buffer has only 360, the top 120 rows of
        // the picture are the ones left out.
        for (int row = 0; row < rows; ++row)
            memcpy(dest + size_t(row) * m_DestRowBytes, frame.base + size_t(frame.height - 1 - row) * frame.bytesPerRow,
                   size_t(std::max(copyBytes, 0)));
    }
    // Set even without a buffer, when only the frame's size has been recorded.
    m_IsUpdated = true;
}

void MyAVController::Start()
{
    if (m_Running || !m_Session.IsOpen())
        return;
    // Cleared before the thread starts, or a queue restarted after Pause would end at once.
    m_StopQueue = false;
    m_Running = m_Queue.Start(&MyAVController::QueueMain, this);
    if (m_Running)
        AddEngineThreadOwner(kStopOtherThreads, "cameraQueue",
                             [](void* controller) { static_cast<MyAVController*>(controller)->Pause(); }, this);
}

void MyAVController::Pause()
{
    RemoveEngineThreadOwner(this);
    if (!m_Running)
        return;
    {
        // Holding the mutex keeps the flag from changing between the queue's check and its sleep,
        // where the wake-up would be missed.
        std::lock_guard<std::mutex> lock(m_WaitMutex);
        m_StopQueue = true;
    }
    m_Wake.notify_all();
    m_Queue.WaitUntilFinished();
    m_Running = false;
}

void MyAVController::Stop()
{
    // The queue reads the session without a lock, so its thread must have ended before the session
    // closes.
    Pause();
    m_Session.Close();
}

int MyAVController::QueueMain(void* self)
{
    pthread_setname_np(pthread_self(), "cameraQueue");
    static_cast<MyAVController*>(self)->RunQueue();
    return 0;
}

void MyAVController::RunQueue()
{
    typedef std::chrono::steady_clock Clock;
    const Clock::duration interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_FrameInterval));
    Clock::time_point next = Clock::now();
    while (!m_StopQueue)
    {
        CapturePixelBuffer frame;
        if (m_Session.ReadFrame(frame))
            CaptureOutput(frame);
        next += interval;
        const Clock::time_point now = Clock::now();
        // A late queue starts its schedule afresh instead of catching up in a burst: with a 33 ms
        // interval and a read of 50 ms, next moves from 33 to 50.
        if (next < now)
            next = now;
        std::unique_lock<std::mutex> lock(m_WaitMutex);
        m_Wake.wait_until(lock, next, [this] { return m_StopQueue.load(); });
    }
}
