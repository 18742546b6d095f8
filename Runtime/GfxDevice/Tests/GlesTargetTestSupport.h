#pragma once
// What the upload, surface and immediate-mode tests share: a current ES 2.0
// context, the ES 2.0 device made by its factory (which fills the
// capabilities), an RGBA8 framebuffer to draw into, and a program that draws a
// texture (2D or one face of a cube) over that framebuffer so that what GL
// samples can be read back.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/Tests/GlesTestContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/RenderSurfaceGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/GfxDevice/opengles20/GlesProgramState.h"
#include "Runtime/Testing/ReportCapture.h"

class GlesTargetTest : public testing::Test
{
protected:
    enum
    {
        kTargetSize = 32
    };

    void SetUp() override
    {
        m_Context = MakeCurrentTestContext(2);
        if (m_Context == nullptr)
            GTEST_SKIP() << "no ES 2.0 context";
        m_SavedCaps = GetGfxDeviceCaps();
        GetRenderTargetStateGLES20() = RenderTargetStateGLES20();
        ClearFramebufferCacheGLES20();
        {
            ReportCapture quiet; // the driver strings are logged
            GetGfxDeviceCaps().InitializeDefaults();
            m_Device.reset(static_cast<GfxDeviceGLES20*>(MakeGfxDeviceGLES20()));
        }
        SetCurrentGfxDevice(m_Device.get());
        ResetVertexAttributesGLES20();

        glGenFramebuffers(1, &m_Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glGenRenderbuffers(1, &m_Color);
        glBindRenderbuffer(GL_RENDERBUFFER, m_Color);
        glRenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* GL_RGBA8_OES */, kTargetSize, kTargetSize);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Color);
        glViewport(0, 0, kTargetSize, kTargetSize);
    }

    void TearDown() override
    {
        if (m_Context == nullptr)
            return;
        m_Device.reset(); // its GL objects go while the context is current
        SetCurrentGfxDevice(nullptr);
        GetRenderTargetStateGLES20() = RenderTargetStateGLES20();
        ClearFramebufferCacheGLES20();
        if (m_Program != 0)
            glDeleteProgram(m_Program);
        glDeleteRenderbuffers(1, &m_Color);
        glDeleteFramebuffers(1, &m_Framebuffer);
        GetGfxDeviceCaps() = m_SavedCaps;
        ForgetCurrentProgram();
        Gles() = DefaultGlesCalls();
        LoadGlesCalls();
        GlContext::SetCurrent(nullptr);
        GlContext::Destroy(m_Context);
        ForgetGLExtensions();
    }

    static GLuint Compile(GLenum type, const char* source)
    {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        EXPECT_TRUE(ok) << source;
        return shader;
    }

    // The program that shows a texture: attribute 0 the clip position,
    // attribute 1 the coordinate (2D: s, t; cube: a direction).
    GLuint SamplingProgram(bool cube)
    {
        if (m_Program != 0 && m_ProgramIsCube == cube)
            return m_Program;
        if (m_Program != 0)
            glDeleteProgram(m_Program);
        const char* vs = "attribute vec4 p; attribute vec3 c; varying vec3 v; void main() { v = c; gl_Position = p; }";
        const char* fs2 = "precision mediump float; varying vec3 v; uniform sampler2D t;"
                          "void main() { gl_FragColor = texture2D(t, v.xy); }";
        const char* fsCube = "precision mediump float; varying vec3 v; uniform samplerCube t;"
                             "void main() { gl_FragColor = textureCube(t, v); }";
        const GLuint a = Compile(GL_VERTEX_SHADER, vs);
        const GLuint b = Compile(GL_FRAGMENT_SHADER, cube ? fsCube : fs2);
        m_Program = glCreateProgram();
        glAttachShader(m_Program, a);
        glAttachShader(m_Program, b);
        glBindAttribLocation(m_Program, 0, "p");
        glBindAttribLocation(m_Program, 1, "c");
        glLinkProgram(m_Program);
        glDeleteShader(a);
        glDeleteShader(b);
        m_ProgramIsCube = cube;
        return m_Program;
    }

    // Draws texture `name` (nearest filtering, no mips used) over a w x h
    // corner of the target and answers its pixels as RGBA rows, bottom first.
    std::vector<uint8_t> Sample2D(GLuint name, int w, int h)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glViewport(0, 0, w, h);
        glUseProgram(SamplingProgram(false));
        ForgetCurrentProgram();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const float p[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        const float c[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        DrawStrip(p, c);
        m_Device->DropStateCache(); // the texture and program were bound behind the device
        return ReadTarget(w, h);
    }

    // The colour a cube texture gives for the centre of face `face`.
    std::vector<uint8_t> SampleCubeFace(GLuint name, int face)
    {
        static const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glViewport(0, 0, 1, 1);
        glUseProgram(SamplingProgram(true));
        ForgetCurrentProgram();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, name);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const float p[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        const float* d = directions[face];
        const float c[] = {d[0], d[1], d[2], d[0], d[1], d[2], d[0], d[1], d[2], d[0], d[1], d[2]};
        DrawStrip(p, c);
        m_Device->DropStateCache();
        return ReadTarget(1, 1);
    }

    std::vector<uint8_t> ReadTarget(int w, int h)
    {
        std::vector<uint8_t> out(size_t(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    // The box of the target's pixels whose channel c is above a threshold.
    struct LitArea
    {
        int minX = 1000, maxX = -1, minY = 1000, maxY = -1, count = 0;
        int Width() const { return maxX - minX + 1; }
        int Height() const { return maxY - minY + 1; }
    };
    LitArea Lit(int c, int threshold)
    {
        const std::vector<uint8_t> pixels = ReadTarget(kTargetSize, kTargetSize);
        LitArea out;
        for (int y = 0; y < kTargetSize; ++y)
            for (int x = 0; x < kTargetSize; ++x)
                if (pixels[size_t(y * kTargetSize + x) * 4 + size_t(c)] > threshold)
                {
                    out.minX = std::min(out.minX, x);
                    out.maxX = std::max(out.maxX, x);
                    out.minY = std::min(out.minY, y);
                    out.maxY = std::max(out.maxY, y);
                    ++out.count;
                }
        return out;
    }

    // The pixels whose centres lie in [from, to] on an axis (target
    // coordinates), give or take one.
    static void ExpectSpan(float from, float to, int lo, int hi, const char* what)
    {
        EXPECT_NEAR(std::ceil(from - 0.5f), float(lo), 1.0f) << what;
        EXPECT_NEAR(std::floor(to - 0.5f), float(hi), 1.0f) << what;
    }

    // Pixels per world unit at depth d under a 60° field of view: half the
    // target over d × tan(30°).
    static float PixelsPerUnit(float depth) { return 16.0f / (depth * std::tan(3.14159265f / 6.0f)); }

    static void DrawStrip(const float* positions, const float* coords)
    {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, coords);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
    }

    GlContext* m_Context = nullptr;
    std::unique_ptr<GfxDeviceGLES20> m_Device;
    GfxDeviceCaps m_SavedCaps;
    GLuint m_Framebuffer = 0;
    GLuint m_Color = 0;
    GLuint m_Program = 0;
    bool m_ProgramIsCube = false;
};
