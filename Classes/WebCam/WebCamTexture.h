#pragma once
// The engine's camera texture: a video texture whose frames come from a
// camera of the device list, captured by a MyAVController.
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Textures/BaseVideoTexture.h"

class MyAVController;

class WebCamTexture : public BaseVideoTexture
{
    RAROD_DECLARE_CLASS(WebCamTexture, BaseVideoTexture)
public:
    WebCamTexture(MemLabelId label, ObjectCreationMode mode);
    // Stops and releases an open capture first.
    ~WebCamTexture() override;

    static Object* Create(MemLabelId label, ObjectCreationMode mode);

    void UpdateFrame() override { PullCameraFrame(); }
    void Play() override { StartCapture(); }
    void Pause() override { PauseCapture(); }
    void Stop() override { StopCapture(); }
    int GetVideoRotationAngle() const override { return RotationAngle(); }
    bool IsVideoVerticallyMirrored() const override { return IsVerticallyFlipped(); }
    int GetBufferTextureFormat() const override;
    bool SetReadable(bool readable) override;

    // Uploads the frame that arrived since the last pull, if any.
    void PullCameraFrame();
    // Opens the capture on first use, starts it and sets playing; true.
    bool StartCapture();
    // Stops the session but keeps the capture; clears playing; false.
    bool PauseCapture();
    // Closes the capture and frees the frame buffer; clears playing; false.
    bool StopCapture();
    // Degrees the picture must turn to stand upright in the screen's
    // orientation; 0 while no capture is open.
    int RotationAngle() const;
    // False without a texture-cache texture, so always here.
    bool IsVerticallyFlipped() const;

    void SetRequestedWidth(int width) { m_RequestedWidth = width; }
    void SetRequestedHeight(int height) { m_RequestedHeight = height; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }
    void SetDevice(const EngineString& name) { m_DeviceName = name; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    const EngineString& GetDevice() const { return m_DeviceName; }

    bool IsCaptureOpen() const { return m_CaptureOpen; }
    MyAVController* GetController() const { return m_Controller; }

private:
    void OpenCapture();

    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    EngineString m_DeviceName;
    bool m_CaptureOpen = false;
    MyAVController* m_Controller = nullptr;
};

// Registers class 158 (Texture first when missing).
void RegisterClassWebCamTexture();
