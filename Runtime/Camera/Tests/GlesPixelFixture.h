#pragma once
// The set-up every pixel test over the real ES device shares: a current
// context of the test's API level, the device its factory makes (which fills
// the capabilities), an offscreen RGBA8 framebuffer with depth that is the
// camera manager's window, and the undoing of all of it, restoring the
// capabilities and colour space the test found.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <ostream>
#include "Classes/Platform/GlContext.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles11/RenderTexturesGLES.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GlesProgramState.h"
#include "Runtime/GfxDevice/opengles20/RenderSurfaceGLES20.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Testing/ReportCapture.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

struct Pixel
{
    int r, g, b;
    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "(" << p.r << "," << p.g << "," << p.b << ")";
}

template <class Base = testing::Test>
class GlesPixelFixture : public Base
{
protected:
    // False (and nothing made) when the machine has no context of that level;
    // the caller checks m_Device.
    bool OpenGles(int apiLevel, int width, int height)
    {
        m_Context = GlContext::Create(apiLevel);
        if (m_Context == nullptr)
            return false;
        GlContext::SetCurrent(m_Context);
        LoadGlesCalls();
        m_SavedCaps = GetGfxDeviceCaps();
        m_SavedColorSpace = GetCurrentColorSpace();
        GetGfxDeviceCaps().InitializeDefaults();
        ResetDeviceState();
        GlesCalls& gl = Gles();
        gl.GenFramebuffers(1, &m_Framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        gl.GenRenderbuffers(2, m_Renderbuffers);
        gl.BindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[0]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* RGBA8 */, width, height);
        gl.BindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[1]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffers[0]);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_Renderbuffers[1]);
        gl.Viewport(0, 0, width, height);
        {
            ReportCapture quiet; // the driver strings are logged
            m_Device = apiLevel == 2 ? MakeGfxDeviceGLES20() : MakeGfxDeviceGLES();
        }
        SetCurrentGfxDevice(m_Device);
        CameraManagerInstance().SetWindowRect(Rectf(0, 0, float(width), float(height)));
        CameraManagerInstance().SetCurrentCamera(nullptr);
        return true;
    }

    // Safe to call when OpenGles failed or was never called.
    void CloseGles()
    {
        if (m_Context == nullptr)
            return;
        TempRenderTexturePool::DestroyAll();
        RenderTexture::ReleaseAll();
        delete m_Device; // its GL objects go while the context is current
        m_Device = nullptr;
        SetCurrentGfxDevice(nullptr);
        ResetDeviceState();
        GlesCalls& gl = Gles();
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteRenderbuffers(2, m_Renderbuffers);
        gl.DeleteFramebuffers(1, &m_Framebuffer);
        GetGfxDeviceCaps() = m_SavedCaps;
        SetCurrentColorSpace(m_SavedColorSpace);
        Gles() = DefaultGlesCalls();
        GlContext::SetCurrent(nullptr);
        GlContext::Destroy(m_Context);
        m_Context = nullptr;
        ForgetGLExtensions();
    }

    static void ResetDeviceState()
    {
        GetRenderTargetStateGLES20() = RenderTargetStateGLES20();
        ClearFramebufferCacheGLES20();
        ForgetCurrentProgram();
        ForgetRenderTargetsGLES();
    }

    // The pixel at (x, y) of what is bound, rows from the bottom.
    static Pixel At(int x, int y)
    {
        uint8_t rgba[4] = {0, 0, 0, 0};
        Gles().ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    GlContext* m_Context = nullptr;
    GfxDevice* m_Device = nullptr;
    GfxDeviceCaps m_SavedCaps;
    int m_SavedColorSpace = -1;
    GLuint m_Framebuffer = 0;
    GLuint m_Renderbuffers[2] = {0, 0};
};
