#include "Player/PlayerRun.h"
#include "Player/PlayerServices.h"
#include "Runtime/Network/WebRequests.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "Classes/Platform/FrameWriter.h"
#include "Classes/Platform/RunLoop.h"
#include "Classes/Platform/Screens.h"
#include "Classes/RarodAppController.h"
#include "Classes/WebCam/WebCamDevices.h"
#include "Classes/Rarod/ShellHost.h"
#include "Platform/Analytics.h"
#include "Platform/Folders.h"
#include "Platform/PreferencesStore.h"
#include "Player/PlayerHost.h"
#include "Runtime/Input/InputScript.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
bool ParseCount(const char* text, int low, int high, int& out)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
        return false;
    out = int(value);
    return true;
}

// "WxH" or "WxH@SCALE" (points, scale 1 to 4).
bool ParseSize(const char* text, PlayerOptions& options)
{
    int w = 0, h = 0;
    float scale = 1;
    char tail = 0;
    const int n = std::sscanf(text, "%dx%d@%f%c", &w, &h, &scale, &tail);
    if (!(n == 2 || n == 3) || w < 16 || h < 16 || w > 8192 || h > 8192 || !(scale >= 1 && scale <= 4))
        return false;
    options.width = w;
    options.height = h;
    options.scale = scale;
    return true;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string ParentFolder(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

std::string LastComponent(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool CreateMainContext(void** window, int* width, int* height, int* api)
{
    ShellWindow* shellWindow = nullptr;
    const bool ok = ShellCreateMainContext(&shellWindow, width, height, api);
    if (window)
        *window = shellWindow;
    return ok;
}

// What a person reads at the end of the run.
void PrintRunSummary(const PlayerOptions& options)
{
    RarodAppController* controller = ShellAppController();
    const int frames = controller ? controller->FramesRun() : 0;
    const EngineString level = PlayerLoadedLevelName();
    std::printf("\nRun summary: %d frames run (%d display-link ticks), level %d%s%s%s loaded, %d frames written to "
                "%s, preferences in %s, analytics in %s\n",
                frames, ShellRunLoop::Main().Fires(), PlayerLoadedLevelIndex(), level.empty() ? "" : " (",
                level.c_str(), level.empty() ? "" : ")", DefaultFrameWriter().FramesWritten(),
                options.frameEvery > 0 ? DefaultFrameWriter().Folder().c_str() : "(none)",
                PreferencesFilePath().c_str(), AnalyticsLogPath().c_str());
    std::fflush(stdout);
}
} // namespace

const char* PlayerUsage()
{
    return "usage: rarod-player --data BUNDLE/Data [--input FILE] [--camera SOURCE]... [--output DIR]\n"
           "                    [--frames N] [--size WxH[@SCALE]] [--frame-every N] [--mono-lib DIR]\n";
}

bool ParsePlayerCommandLine(int argc, char** argv, PlayerOptions& options, std::string& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string flag = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value)
        {
            error = flag.rfind("--", 0) == 0 ? flag + " needs a value" : "unexpected argument " + flag;
            return false;
        }
        ++i;
        if (flag == "--data")
            options.dataFolder = value;
        else if (flag == "--input")
            options.inputScript = value;
        else if (flag == "--output")
            options.outputFolder = value;
        else if (flag == "--mono-lib")
            options.monoLibrary = value;
        else if (flag == "--camera")
            options.cameras.push_back(value);
        else if (flag == "--frames")
        {
            if (!ParseCount(value, 0, 1000000, options.frames))
            {
                error = "--frames takes a count from 0 to 1000000";
                return false;
            }
        }
        else if (flag == "--frame-every")
        {
            if (!ParseCount(value, 0, 1000000, options.frameEvery))
            {
                error = "--frame-every takes a count from 0 to 1000000";
                return false;
            }
        }
        else if (flag == "--size")
        {
            if (!ParseSize(value, options))
            {
                error = "--size takes WxH or WxH@SCALE (16 to 8192 points, scale 1 to 4)";
                return false;
            }
        }
        else
        {
            error = "unknown option " + flag;
            return false;
        }
    }
    if (options.dataFolder.empty())
    {
        error = "--data is required";
        return false;
    }
    if (LastComponent(options.dataFolder) != "Data")
    {
        error = "the data folder must be named \"Data\": its parent folder is the application bundle";
        return false;
    }
    if (options.outputFolder.empty())
    {
        error = "--output needs a folder";
        return false;
    }
    return true;
}

bool LoadBundleSettings(const std::string& path)
{
    auto& dictionary = ShellInfoDictionary();
    dictionary.clear();
    if (!IsFileAtPath(path))
        return true;
    std::ifstream in(path);
    if (!in)
    {
        ErrorStringMsg("The bundle settings '%s' could not be read", path.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        ++number;
        const std::string text = Trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        const size_t equals = text.find('=');
        const std::string key = equals == std::string::npos ? std::string() : Trim(text.substr(0, equals));
        if (key.empty())
        {
            ErrorStringMsg("%s:%d: expected 'key = value'", path.c_str(), number);
            continue;
        }
        dictionary[key] = Trim(text.substr(equals + 1));
    }
    return true;
}

int RunPlayer(int argc, char** argv, const PlayerOptions& options)
{
    // The platform this process stands for: its folders, screen and logs.
    if (!MakeDirectoryTree(options.outputFolder))
    {
        std::fprintf(stderr, "rarod-player: the output folder '%s' could not be made\n", options.outputFolder.c_str());
        return 1;
    }
    // The platform gives the bundle as an absolute path.
    std::error_code ignored;
    const std::string bundle = ParentFolder(std::filesystem::absolute(options.dataFolder, ignored).lexically_normal().string());
    SetPlatformRootFolder(options.outputFolder);
    SetBundlePath(bundle);
    SetMainScreenSize(float(options.width), float(options.height), options.scale);
    ShellSetSystemLogPath(options.outputFolder + "/system.log");
    AnalyticsSetLogPath(options.outputFolder + "/analytics.log");
    if (options.frameEvery > 0)
    {
        const std::string frames = options.outputFolder + "/Frames";
        MakeDirectoryTree(frames);
        DefaultFrameWriter().Configure(frames, options.frameEvery);
    }
    if (!LoadBundleSettings(bundle + "/Info.settings"))
        return 1;
    if (!options.cameras.empty())
    {
        std::vector<WebCamSource> sources;
        for (const std::string& camera : options.cameras)
        {
            WebCamSource source;
            source.path = EngineString(camera.c_str());
            sources.push_back(source);
        }
        SetWebCamSources(sources);
    }
    if (!options.monoLibrary.empty())
        SetManagedRuntimeLibraryFolder(EngineString(options.monoLibrary.c_str()));

    InputScript script;
    RegisterLifecycleKinds(script);
    if (!options.inputScript.empty())
    {
        if (!script.LoadFile(options.inputScript))
            return 1;
        ShellRunLoop::Main().SetInputScript(&script, float(options.width), float(options.height));
    }
    ShellRunLoop::Main().SetFireLimit(options.frames);
    ShellRunLoop::Main().AddSource([]() { PumpWebRequests(0); });
    ShellRunLoop::Main().SetRunEndObserver([&options]() { PrintRunSummary(options); });

    ShellCallbacks callbacks;
    callbacks.createMainContext = &CreateMainContext;
    callbacks.initGLES = &ShellInitGLES;
    callbacks.setFrameInterval = &ShellSetFrameInterval;
    callbacks.presentMainDisplay = &ShellPresentMainDisplay;
    callbacks.markAutorotationMaskChanged = &MarkAutorotationMaskChanged;
    callbacks.shellOrientation = &ShellOrientation;
    SetShellCallbacks(callbacks);
    RegisterRarodAppControllerClass();

    ShellDetectPlatformFeatures();
    HostPreInitialize(argc, argv);
    InstallPlayerServices();
    RegisterAotModulesAndNativeEntryPoints();
    int moduleCount = 0;
    ShellLog("-> registered mono modules %p\n", (const void*)ManagedModuleNames(moduleCount));
    return ShellApplicationMain(argc, argv, nullptr, "RarodAppController");
}
