#pragma once
// Shared fixture pieces of the shell tests: a fresh display manager over a
// real EGL context, a scratch folder, and console capture.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Classes/Platform/FrameWriter.h"
#include "Classes/Rarod/DisplayManager.h"
#include "Classes/Rarod/ShellHost.h"

std::string ShellTestFolder(const std::string& name); // created empty
// Console lines printed while the capture is alive.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    std::string Text() const;
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }
};

// Installs a host for a scope; on leaving, the displays (which call the
// host) go first, then the default host is back.
class ScopedShellHost
{
public:
    explicit ScopedShellHost(DefaultShellHost* host) { SetShellHost(host); }
    ~ScopedShellHost();
};

// Brings the main display up as the application controller does: view,
// context (current), extension flags, surface, binding.
class ShellGLTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the main connection with the host's settings; false when no context.
    bool BringUpMainDisplay(int renderW = -1, int renderH = -1);
    DisplayConnection* Main() { return DisplayManager::Instance()->MainDisplay(); }
    RarodRenderingSurface& Surface() { return Main()->surface; }
    // Reads one RGBA pixel of the bound framebuffer.
    std::vector<unsigned char> ReadPixel(int x, int y);

    DefaultShellHost& host = ShellDefaultHost();
};
