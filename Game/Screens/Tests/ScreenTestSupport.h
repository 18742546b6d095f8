#pragma once
// The play scene of the in-process player (PlaySceneTestSupport.h) drawn by
// a real ES 2.0 device into an offscreen 320 x 480 framebuffer, so that the
// displays' GUI passes run and their pixels read back, on the fake clock.
// Touches come from recorded input-script lines.
#include <GLES2/gl2.h>
#include <cmath>
#include <fstream>
#include <sstream>
#include "Classes/Platform/GlContext.h"
#include "Runtime/Math/Color.h"
#include "Game/Tests/PlaySceneTestSupport.h"
#include "Runtime/Input/InputScript.h"

namespace screentest
{
using namespace playtest;

constexpr int kWidth = 320;
constexpr int kHeight = 480;

inline GLuint& Framebuffer()
{
    static GLuint framebuffer = 0;
    return framebuffer;
}

// The main context: the device renders into the framebuffer bound here.
inline bool CreateOffscreenContext(void** window, int* width, int* height, int* api)
{
    GlContext* context = GlContext::Create(2);
    if (context == nullptr || !GlContext::SetCurrent(context))
        return false;
    GLuint buffers[2];
    glGenFramebuffers(1, &Framebuffer());
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer());
    glGenRenderbuffers(2, buffers);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, kGL_RGBA8_OES, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    glViewport(0, 0, kWidth, kHeight);
    *window = nullptr;
    *width = kWidth;
    *height = kHeight;
    *api = 2;
    return true;
}

struct Rgb
{
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool Near(const Rgb& o, int tolerance = 3) const
    {
        return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& p)
{
    return out << "(" << p.r << "," << p.g << "," << p.b << ")";
}

inline Rgb Channels(const ColorRGBAf& c)
{
    return Rgb{int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
}

// The authored skins' colour of a style's pictures (the data tool's rule).
inline Rgb StyleColour(const std::string& name)
{
    uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ uint8_t(c)) * 16777619u;
    return Rgb{int(h & 0xff), int((h >> 8) & 0xff), int((h >> 16) & 0xff)};
}

class ScreenTest : public PlaySceneTest
{
  protected:
    void SetUp() override
    {
        if (!PlayerStarted())
        {
            ShellCallbacks shell;
            shell.createMainContext = &CreateOffscreenContext;
            SetShellCallbacks(shell);
        }
        PlaySceneTest::SetUp();
        ASSERT_NE(0u, Framebuffer()) << "no ES 2.0 context";
        Call("WithoutInitErrorWindow", {}, "ScreenProbe");
        Frames(1);
        MarkAnalytics();
    }

    // A pixel of the last frame at view point (x, y), origin top left.
    Rgb At(int x, int y)
    {
        uint8_t p[4] = {};
        glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer());
        glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return Rgb{p[0], p[1], p[2]};
    }

    // The frames with the input-script lines (f<N> counting from now).
    void Play(int frames, const std::string& lines = "")
    {
        InputScript script;
        ASSERT_TRUE(script.Parse(lines)) << lines;
        InputScriptPlayer player(script, PlatformView{float(kWidth), float(kHeight)});
        for (int i = 0; i < frames; ++i)
        {
            player.DeliverDue(uint32_t(i), Now());
            Frames(1);
        }
    }

    // A tap: down at frame f, up two frames later.
    static std::string Tap(int f, float x, float y)
    {
        std::ostringstream out;
        out << "f" << f << " touch 0 began " << x << " " << y << "\n"
            << "f" << f + 2 << " touch 0 ended " << x << " " << y << "\n";
        return out.str();
    }

    static std::string WholeAnalyticsLog()
    {
        std::ifstream in(AnalyticsLogPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The analytics log since the last mark.
    std::string Analytics()
    {
        const std::string all = WholeAnalyticsLog();
        return all.substr(std::min(m_AnalyticsStart, all.size()));
    }
    void MarkAnalytics() { m_AnalyticsStart = WholeAnalyticsLog().size(); }

    static int Count(const std::string& text, const std::string& in)
    {
        int n = 0;
        for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1))
            ++n;
        return n;
    }

    void Prepare(int deviceClass, int language = 0)
    {
        Call("Prepare", {&deviceClass, &language}, "ScreenProbe");
    }
    std::string Probe(const char* name, std::vector<void*> args = {}) { return Text(name, std::move(args), "ScreenProbe"); }

    size_t m_AnalyticsStart = 0;
};
} // namespace screentest
