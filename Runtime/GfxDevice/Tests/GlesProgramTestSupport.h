#pragma once
// What the program tests share: a device of a chosen renderer kind, a real
// ES 2.0 context with a small framebuffer to draw into, shader property IDs
// from the shader globals, and a counter in front of the GL uniform calls.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Runtime/GfxDevice/Tests/GlesTestContext.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GpuProgramParamSet.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles20/GlesProgramState.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/ShaderGlobals.h"

// A pixel-less device that reports the given renderer kind.
class KindDevice : public NullGfxDevice
{
public:
    explicit KindDevice(int kind) { m_Renderer = GfxRendererKind(kind); }
};

// Makes the device current for the scope.
class ScopedDevice
{
public:
    explicit ScopedDevice(int kind) : m_Device(kind) { SetCurrentGfxDevice(&m_Device); }
    ~ScopedDevice() { SetCurrentGfxDevice(nullptr); }
    KindDevice& Device() { return m_Device; }

private:
    KindDevice m_Device;
};

inline void InstallPropertyNames()
{
    ShaderScript::InitGlobals();
}

// A current ES 2.0 context drawing into a size x size RGBA framebuffer with
// depth, an ES 2.0 device of kind 8, the caps the programs read, the program
// cache forgotten, and fog off. Skips the test when EGL makes no context.
class GlesProgramTest : public testing::Test
{
protected:
    enum
    {
        kSize = 16
    };

    void SetUp() override
    {
        InstallPropertyNames();
        m_Context = MakeCurrentTestContext(2);
        if (m_Context == nullptr)
            GTEST_SKIP() << "no ES 2.0 context";
        m_SavedCaps = GetGfxDeviceCaps();
        GfxDeviceCaps& caps = GetGfxDeviceCaps();
        caps.gles20MaxAttributes = 16;
        caps.gles20MaxVaryings = 32;
        caps.maxTexUnits = 8;
        caps.gles20HasHighpFloatInFragment = true;
        ForgetCurrentProgram();
        GetGlesProgramState().fog = GfxFogParams();
        m_Device = new ScopedDevice(kGfxRendererGLES20);

        glGenFramebuffers(1, &m_Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glGenRenderbuffers(2, m_Renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* GL_RGBA8_OES */, kSize, kSize);
        glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kSize, kSize);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_Renderbuffers[1]);
        glViewport(0, 0, kSize, kSize);
    }

    void TearDown() override
    {
        if (m_Context == nullptr)
            return;
        glDeleteRenderbuffers(2, m_Renderbuffers);
        glDeleteFramebuffers(1, &m_Framebuffer);
        delete m_Device;
        GetGfxDeviceCaps() = m_SavedCaps;
        ForgetCurrentProgram();
        GetGlesProgramState().fog = GfxFogParams();
        Gles() = DefaultGlesCalls();
        LoadGlesCalls();
        GlContext::SetCurrent(nullptr);
        GlContext::Destroy(m_Context);
    }

    // Clears to black and draws one full-screen quad at clip depth `z`
    // (w = 1) through attribute 0, with `color` in attribute 1 when given.
    void DrawQuad(float z, const float* color = nullptr)
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const float positions[] = {-1, -1, z, 1, 1, -1, z, 1, -1, 1, z, 1, 1, 1, z, 1};
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, positions);
        if (color)
        {
            glDisableVertexAttribArray(1);
            glVertexAttrib4fv(1, color);
        }
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(0);
    }

    // The centre pixel as 0..1 values.
    void ReadCentre(float out[4])
    {
        unsigned char rgba[4] = {0, 0, 0, 0};
        glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        for (int i = 0; i < 4; ++i)
            out[i] = rgba[i] / 255.0f;
    }

    GlContext* m_Context = nullptr;
    ScopedDevice* m_Device = nullptr;
    GfxDeviceCaps m_SavedCaps;
    GLuint m_Framebuffer = 0;
    GLuint m_Renderbuffers[2] = {0, 0};
};
