/*
 * Drives a camera capture behind the video texture interface. Playing opens a controller for the
 * chosen device on demand, each pull uploads its newest frame, pausing keeps the controller and
 * stopping deletes it. m_Controller and m_CaptureOpen are set and cleared together. Device name,
 * size, rate and readability are handed over only when the capture opens, so new values need a
 * stop and a new start.
 */
#include "Classes/WebCam/WebCamTexture.h"
#include <new>
#include "Classes/WebCam/MyAVController.h"
#include "Classes/WebCam/WebCamDevices.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Platform/ScreenManager.h"
#include "Runtime/Utilities/LogAssert.h"

bool WebCamTexture::IsAbstractStatic()
{
    return false;
}

void WebCamTexture::RegisterClass()
{
    if (FindClassRecord(Super::kClassID) == nullptr)
        Super::RegisterClass();
    RegisterObjectClass(kClassID, Super::kClassID, "WebCamTexture", int(sizeof(WebCamTexture)), &WebCamTexture::Create,
                        false);
}

void WebCamTexture::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClassWebCamTexture, nullptr, nullptr, nullptr);
}

void RegisterClassWebCamTexture()
{
    WebCamTexture::RegisterClass();
}


Object* WebCamTexture::Create(MemLabelId label, ObjectCreationMode mode)
{
    void* storage = LabelledAllocateAligned(sizeof(WebCamTexture), alignof(WebCamTexture), label,
                                            kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) WebCamTexture(label, mode);
}

WebCamTexture::WebCamTexture(MemLabelId label, ObjectCreationMode mode) : BaseVideoTexture(label, mode)
{
}

WebCamTexture::~WebCamTexture()
{
    StopCapture();
}

int WebCamTexture::GetBufferTextureFormat() const
{
    // Four bytes a pixel, which the row size in PullCameraFrame relies on.
    return kTexFormatBGRA32;
}

void WebCamTexture::OpenCapture()
{
    const int index = FindWebCamDeviceIndex(m_DeviceName);
    if (index == -1)
        return;
    MyAVController* controller = RAROD_NEW(MyAVController, kMemWebCam);
    // The rate loses its fraction: 29.97 is requested as 29.
    if (!controller->InitCapture(index, m_RequestedWidth, m_RequestedHeight, int(m_RequestedFPS), IsReadable()))
    {
        // Closed, as with a missing device: a later start tries again.
        RAROD_DELETE(controller, kMemWebCam);
        return;
    }
    m_Controller = controller;
    m_CaptureOpen = true;
}

bool WebCamTexture::StartCapture()
{
    if (!m_CaptureOpen)
        OpenCapture();
    if (m_CaptureOpen)
        m_Controller->Start();
    // Set even when no capture could be opened, so playing doesn't prove that frames are coming.
    SetPlaying(true);
    return true;
}

bool WebCamTexture::PauseCapture()
{
    if (m_CaptureOpen)
        m_Controller->Pause();
    SetPlaying(false);
    return false;
}

bool WebCamTexture::StopCapture()
{
    if (m_CaptureOpen)
    {
        // The controller was given the frame buffer in InitTexture, so it is stopped and deleted
        // before that buffer is released.
        m_Controller->Stop();
        RAROD_DELETE(m_Controller, kMemWebCam);
        m_Controller = nullptr;
        m_CaptureOpen = false;
        ReleaseVideoBuffer();
    }
    SetPlaying(false);
    return false;
}

void WebCamTexture::PullCameraFrame()
{
    if (!m_CaptureOpen || m_Controller == nullptr)
        return;
    // Held to the end of the function, so testing the flag, uploading and clearing the flag happen
    // under one lock.
    Mutex::AutoLock lock(m_Controller->FrameLock());
    if (!m_Controller->IsUpdated())
        return;
    if (m_Controller->NeedInitTexture())
    {
        // The buffer waits for the first frame and takes the controller's size. A padded width of
        // 640 makes rows of 2560 bytes.
        InitVideoBuffer(m_Controller->Width(), m_Controller->Height());
        if (GetImageBuffer() != nullptr)
            m_Controller->InitTexture(GetImageBuffer(), GetPaddedWidth() * 4, GetPaddedHeight());
    }
    m_Controller->UpdateTexture(GetTextureID());
    UploadFrame();
    m_Controller->ClearUpdated();
}

int WebCamTexture::RotationAngle() const
{
    if (!m_CaptureOpen || m_Controller == nullptr)
        return 0;
    const ScreenManagerIPhone* screen = ScreenManagerExists();
    const bool front = m_Controller->IsFrontFacing();
    switch (screen != nullptr ? screen->GetScreenOrientation() : 0)
    {
    case kPortrait:
        return 90;
    case kPortraitUpsideDown:
        return 270;
    // In landscape the front camera's angle is half a turn from the other's; in portrait both
    // share one.
    case kLandscapeLeft:
        return front ? 180 : 0;
    case kLandscapeRight:
        return front ? 0 : 180;
    default:
        return 0;
    }
}

bool WebCamTexture::IsVerticallyFlipped() const
{
    return false;
}

bool WebCamTexture::SetReadable(bool readable)
{
    // Nothing is stored here; the result says whether the change is allowed. A paused texture may
    // change, as pausing clears playing.
    if (IsPlaying())
    {
        ErrorString("Can't change readable state while already playing.");
        return false;
    }
    if (readable)
        return true;
    if (MyAVController::TextureCacheAvailable())
        return true;
    WarningString("Can't change readable state because CVOpenGLESTextureCache is not supported.");
    return false;
}
