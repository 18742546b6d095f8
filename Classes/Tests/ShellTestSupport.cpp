/*
 * Gives the shell tests a scratch folder, a recorder of console lines and a display to draw on.
 * Console output goes through a hook into one string shared by the process, and a mutex guards it
 * there. GL tests reset the shell's shared state in SetUp, and BringUpMainDisplay then makes a
 * context current before it queries extensions and builds the surface.
 */
#include "Classes/Tests/ShellTestSupport.h"
#include "Runtime/Testing/TestFolder.h"

#include <GLES2/gl2.h>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include "Classes/Platform/Screens.h"
#include "Classes/Rarod/Screenshot.h"
#include "Kits/Trak/TrakRarodPlayer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
std::mutex g_ConsoleMutex;
std::string g_Console;
// The text, flag and hook are shared, so only one ConsoleCapture can be alive at a time: a second
// would clear the first one's text, and its end would stop both.
bool g_Capturing = false;
void Hook(int, const char* format, va_list args)
{
    std::lock_guard<std::mutex> lock(g_ConsoleMutex);
    if (g_Capturing)
        g_Console += FormatStringV(format, args);
}
} // namespace

// The name must be relative, as an absolute one would replace the test folder's path when joined.
std::string ShellTestFolder(const std::string& name)
{
    std::filesystem::path path = std::filesystem::path(MakeTestFolder()) / name;
    std::filesystem::create_directories(path);
    return path.string();
}

ConsoleCapture::ConsoleCapture()
{
    g_Console.clear();
    g_Capturing = true;
    SetConsoleOutputHook(Hook);
}

ConsoleCapture::~ConsoleCapture()
{
    g_Capturing = false;
    SetConsoleOutputHook(nullptr);
}

std::string ConsoleCapture::Text() const
{
    std::lock_guard<std::mutex> lock(g_ConsoleMutex);
    return g_Console;
}

ScopedShellHost::~ScopedShellHost()
{
    JoinScreenshotThread();
    DisplayManager::Destroy();
    GlContext::SetCurrent(nullptr);
    SetShellHost(nullptr);
}

void ShellGLTest::SetUp()
{
    host = DefaultShellHost();
    ShellState() = ShellFlags();
    ShellGLExtensions() = ShellGLExtensionFlags();
    SetMainScreenSize(320, 480, 1);
    DefaultFrameWriter().Configure("", 0);
    TrakRarodPlayer::Instance()->surfaceChangedCount = 0;
}

void ShellGLTest::TearDown()
{
    // The writer thread is joined before the displays go, so no screenshot is still being written
    // while they are torn down. The host goes after the displays because they call it.
    JoinScreenshotThread();
    DisplayManager::Destroy();
    GlContext::SetCurrent(nullptr);
    SetShellHost(nullptr);
    SetScreenshotScene(nullptr);
}

bool ShellGLTest::BringUpMainDisplay(int renderW, int renderH)
{
    DisplayManager::Initialize();
    DisplayConnection* main = Main();
    main->CreateView(true, true);
    main->CreateView(false, false);
    main->CreateContext(nullptr);
    if (!main->surface.context)
        return false;
    GlContext::SetCurrent(main->surface.context);
    ShellQueryGLExtensions();
    ShellState().glesSetUp = true;
    main->RecreateSurface(host.Use32BitColor(), host.Use24BitDepth(), 0, renderW, renderH);
    main->surface.allowScreenshot = true;
    BindSurfaceFramebuffer(&main->surface);
    glViewport(0, 0, main->surface.targetW, main->surface.targetH);
    return true;
}

std::vector<unsigned char> ShellGLTest::ReadPixel(int x, int y)
{
    // Starts as zeros, which is what the caller gets if the read fails, since GL then leaves the
    // buffer alone.
    std::vector<unsigned char> pixel(4, 0);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}
