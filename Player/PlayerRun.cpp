#include "Player/PlayerRun.h"
#include "Player/PlayerServices.h"
#include "Runtime/Network/WebRequests.h"

#include <GLES2/gl2.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string_view>
#include "Classes/Platform/FileURL.h"
#include "Classes/Platform/FrameWriter.h"
#include "Classes/Platform/PngFile.h"
#include "Classes/Platform/RunLoop.h"
#include "Classes/Platform/Screens.h"
#include "Classes/RarodAppController.h"
#include "Classes/WebCam/WebCamDevices.h"
#include "Classes/Rarod/OpenURL.h"
#include "Classes/Rarod/FFmpegMedia.h"
#include "Classes/Rarod/MoviePlayer.h"
#include "Classes/Rarod/WebEngine.h"
#include "Classes/Rarod/WebView.h"
#include "Classes/Rarod/Screenshot.h"
#include "Classes/Rarod/ShellHost.h"
#include "Classes/banners/DeviceServices.h"
#include "Classes/banners/NativeEntryPoints.h"
#include "Platform/Analytics.h"
#include "Platform/Folders.h"
#include "Platform/PreferencesStore.h"
#include "Platform/SystemInfo.h"
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Player/PlayerHost.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/GfxDevice/opengles11/RenderTexturesGLES.h"
#include "Runtime/GfxDevice/opengles20/RenderSurfaceGLES20.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Input/InputScript.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/SystemClock.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineMathBindings.h"

namespace
{
// A decimal count of the whole text from low to high.
bool ParseBoundedInt(std::string_view text, int low, int high, int& out)
{
    if (text.empty() || text.size() > 9)
        return false;
    int value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high)
        return false;
    out = value;
    return true;
}

// "WxH" or "WxH@SCALE" (points, scale 1 to 4), nothing after.
bool ParseSize(const char* text, PlayerOptions& options)
{
    const std::string_view all(text);
    const size_t x = all.find('x');
    if (x == std::string_view::npos)
        return false;
    const size_t at = all.find('@', x + 1);
    int w = 0, h = 0;
    if (!ParseBoundedInt(all.substr(0, x), 16, 8192, w) ||
        !ParseBoundedInt(all.substr(x + 1, at == std::string_view::npos ? std::string_view::npos : at - x - 1), 16,
                         8192, h))
        return false;
    float scale = 1;
    if (at != std::string_view::npos)
    {
        const std::string scaleText(all.substr(at + 1));
        char* end = nullptr;
        errno = 0;
        scale = std::strtof(scaleText.c_str(), &end);
        if (scaleText.empty() || !std::isdigit((unsigned char)scaleText[0]) || errno != 0 ||
            end != scaleText.c_str() + scaleText.size() || !(scale >= 1 && scale <= 4))
            return false;
    }
    options.width = w;
    options.height = h;
    options.scale = scale;
    return true;
}

// The folder the player's executable is in: its helpers lie beside it.
std::string ExecutableFolder()
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return ".";
    const std::string path(self, size_t(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string LastComponent(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string SystemLogPath(const PlayerOptions& options)
{
    return options.outputFolder + "/system.log";
}

// The largest surface the current context makes, in pixels a side.
int LargestSurfaceSide(int api)
{
    GLint viewport[2] = {0, 0};
    GLES_CALL(GetIntegerv, GL_MAX_VIEWPORT_DIMS, viewport);
    int side = std::min(viewport[0], viewport[1]);
    side = std::min(side, QueryGlesInteger(GL_MAX_TEXTURE_SIZE, side));
    if (api >= 2)
        side = std::min(side, QueryGlesInteger(GL_MAX_RENDERBUFFER_SIZE, side));
    return side;
}

bool CreateMainContext(void** window, int* width, int* height, int* api)
{
    ShellWindow* shellWindow = nullptr;
    int w = 0, h = 0, level = 0;
    const bool ok = ShellCreateMainContext(&shellWindow, &w, &h, &level);
    if (ok)
    {
        // A surface the context cannot make would draw nothing, frame after frame.
        const int side = LargestSurfaceSide(level);
        if (side > 0 && (w > side || h > side))
        {
            std::fprintf(stderr,
                         "rarod-player: the surface of %d x %d pixels (--size times its scale) is larger than the GL "
                         "context makes (at most %d x %d)\n",
                         w, h, side, side);
            std::fflush(stdout);
            std::_Exit(1);
        }
    }
    if (window)
        *window = shellWindow;
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (api)
        *api = level;
    return ok;
}

// The engine reads the run loop's manual clock, a background load ends in
// the frame after it is asked for (the first shown frame takes none in), a screenshot and a photo-album save are
// written where they are asked for, and a full-screen movie shows its first
// frame in the tick it is presented: then nothing in a run depends on how
// fast the machine is.
void PinRunClock()
{
    static ShellManualFrameClock clock;
    ShellRunLoop::Main().SetClock(&clock);
    SetSecondsSinceStartupFunction([]() { return clock.Now(); });
    PreloadManager::SetFinishOperationsEachFrame(true);
    SetScreenshotWritesInFrame(true);
    SetPhotoAlbumWritesInCall(true);
    SetMovieOpensInFrame(true);
    SetWebPagesLoadInFrame(true);
}

std::string (*g_RunSummaryLines)() = nullptr;

// Whether a new file can be made in the folder (a read-only mount or an
// immutable folder cannot take one, whatever its mode says); false, reported
// with the cause, when not.
bool FolderTakesNewFiles(const std::string& folder, const char* what)
{
    const std::string probe = folder + "/.rarod-player-probe." + std::to_string(::getpid());
    const int probeFd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (probeFd >= 0 && ::close(probeFd) == 0 && ::unlink(probe.c_str()) == 0)
        return true;
    std::fprintf(stderr, "rarod-player: the %s '%s' cannot be written (%s)\n", what, folder.c_str(),
                 std::strerror(errno));
    return false;
}

// One player an output folder: a second would mix its logs and frames with
// the first's. The lock file is held for the whole process (and let go by
// the system when it ends, however it ends). Creating it also shows the
// folder can be written.
bool LockOutputFolder(const std::string& folder)
{
    const std::string path = folder + "/" + kPlayerLockFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        std::fprintf(stderr, "rarod-player: the output folder '%s' cannot be written (%s)\n", folder.c_str(),
                     std::strerror(errno));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            std::fprintf(stderr, "rarod-player: the output folder '%s' is in use by another player\n", folder.c_str());
        else
            std::fprintf(stderr, "rarod-player: the output folder '%s' cannot be locked (%s)\n", folder.c_str(),
                         std::strerror(error));
        return false;
    }
    // A writable lock file shows little: the folder itself (a read-only
    // mount, an immutable folder) must take a new file.
    if (!FolderTakesNewFiles(folder, "output folder"))
    {
        ::close(fd);
        return false;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::write(fd, pid.data(), pid.size()) != ssize_t(pid.size()))
    {
        std::fprintf(stderr, "rarod-player: the output folder '%s' cannot be written (%s)\n", folder.c_str(),
                     std::strerror(errno));
        ::close(fd);
        return false;
    }
    return true; // the descriptor stays open: it holds the lock
}

// A data folder with its "mainData" but without the engine's script
// assembly would start, log a hundred missing scripts and play nothing. (A
// folder without "mainData" is the engine's own start-up failure.)
bool CheckDataFolder(const PlayerOptions& options)
{
    if (!IsFileAtPath(options.dataFolder + "/mainData") ||
        IsFileAtPath(options.dataFolder + "/Managed/RarodEngine.dll"))
        return true;
    std::fprintf(stderr, "rarod-player: the data folder '%s' has no script assemblies (no Managed/RarodEngine.dll)\n",
                 options.dataFolder.c_str());
    return false;
}

// The game's own files, checked before the engine starts: a cut or a
// folder in a file's place would otherwise start, report and play nothing
// (or a level short). What each holds is the engine's to judge; here only
// whether it is whole.
namespace GameFiles
{
// "" when the file is a regular one that opens, else why not.
std::string Unreadable(const std::string& path, struct stat& info)
{
    if (::stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return std::strerror(EISDIR);
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    return std::string();
}

bool ReadHead(const std::string& path, unsigned char* bytes, size_t count)
{
    std::ifstream in(path, std::ios::binary);
    return in.read(reinterpret_cast<char*>(bytes), std::streamsize(count)) && in.gcount() == std::streamsize(count);
}

uint32_t BigEndian(const unsigned char* b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// A serialized file (a level, the shared assets, the resources) whose
// header's length is what the file holds.
std::string SerializedFileFault(const std::string& path)
{
    struct stat info = {};
    if (std::string cause = Unreadable(path, info); !cause.empty())
        return cause;
    unsigned char header[20];
    if (info.st_size < off_t(sizeof(header)) || !ReadHead(path, header, sizeof(header)))
        return "cut short: no whole header";
    const uint32_t version = BigEndian(header + 8);
    const uint32_t length = BigEndian(header + 4);
    if (version < 5 || version > 64 || BigEndian(header) == 0)
        return "not a data file of the engine";
    if (off_t(length) > info.st_size)
        return "cut short: its header gives " + std::to_string(length) + " bytes, it holds " +
               std::to_string(info.st_size);
    return std::string();
}

// A .NET assembly: the DOS stub's "MZ" and the "PE" signature it points to.
std::string AssemblyFault(const std::string& path)
{
    struct stat info = {};
    if (std::string cause = Unreadable(path, info); !cause.empty())
        return cause;
    unsigned char head[64];
    unsigned char signature[4];
    if (info.st_size < off_t(sizeof(head)) || !ReadHead(path, head, sizeof(head)) || head[0] != 'M' || head[1] != 'Z')
        return "not an assembly (no MZ header)";
    const uint32_t pe = uint32_t(head[60]) | uint32_t(head[61]) << 8 | uint32_t(head[62]) << 16 | uint32_t(head[63]) << 24;
    std::ifstream in(path, std::ios::binary);
    if (off_t(pe) + 4 > info.st_size || !in.seekg(pe) || !in.read(reinterpret_cast<char*>(signature), 4) ||
        std::memcmp(signature, "PE\0\0", 4) != 0)
        return "not an assembly (no PE signature)";
    return std::string();
}

bool FileHolds(const std::string& path, const std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find(text) != std::string::npos;
}

// The names in the folder, sorted; none when it does not open.
std::vector<std::string> SortedEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(dir))
            names.push_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool IsLevelName(const std::string& name)
{
    return name.size() > 5 && name.compare(0, 5, "level") == 0 &&
           std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool EndsWith(const std::string& text, const char* end)
{
    const size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}
} // namespace GameFiles

// False (reported) when a file the game plays is not whole: its script
// assembly (when mainData names it), its levels, shared assets and
// resources, and the tracker's data sets under Raw/Trak.
bool CheckGameFiles(const PlayerOptions& options)
{
    using namespace GameFiles;
    const std::string data = options.dataFolder;
    if (!IsFileAtPath(data + "/mainData"))
        return true; // the engine's own refusal says where it looked
    std::vector<std::pair<std::string, std::string>> faults;
    const std::string game = data + "/Managed/Assembly-CSharp.dll";
    struct stat info = {};
    if (::stat(game.c_str(), &info) == 0 || FileHolds(data + "/mainData", "Assembly-CSharp.dll"))
        if (std::string cause = AssemblyFault(game); !cause.empty())
            faults.emplace_back("the game's script assembly '" + game + "'", cause);
    for (const std::string& name : SortedEntries(data))
        if (IsLevelName(name) || EndsWith(name, ".assets") || name == "rarod default resources")
            if (std::string cause = SerializedFileFault(data + "/" + name); !cause.empty())
                faults.emplace_back(std::string(IsLevelName(name) ? "the level" : "the game file") + " '" + data + "/" +
                                        name + "'",
                                    cause);
    const std::string trak = data + "/Raw/Trak";
    for (const std::string& name : SortedEntries(trak))
    {
        const std::string path = trak + "/" + name;
        if (EndsWith(name, ".xml"))
        {
            TrakDataSetDesc desc;
            std::vector<TrakTargetFeatures> features;
            std::string error;
            if (!LoadTrakDataSetFiles(path, desc, features, error))
                faults.emplace_back("the marker's data set '" + path + "'", error);
        }
        else if (EndsWith(name, ".dat") && !IsFileAtPath(path.substr(0, path.size() - 4) + ".xml"))
            faults.emplace_back("the marker's data set '" + path.substr(0, path.size() - 4) + ".xml'",
                                std::strerror(ENOENT));
    }
    for (const auto& [what, cause] : faults)
        std::fprintf(stderr, "rarod-player: %s cannot be played (%s)\n", what.c_str(), cause.c_str());
    return faults.empty();
}

// --mono-lib names the folder above "mono/4.5/mscorlib.dll"; naming
// "mono/4.5" itself is the likely slip.
bool CheckManagedLibraryFolder(const std::string& folder)
{
    if (folder.empty() || IsFileAtPath(folder + "/mono/4.5/mscorlib.dll") || !IsFileAtPath(folder + "/mscorlib.dll"))
        return true;
    std::fprintf(stderr,
                 "rarod-player: --mono-lib takes the folder that holds mono/4.5/mscorlib.dll; '%s' holds "
                 "mscorlib.dll itself (name the folder two levels up)\n",
                 folder.c_str());
    return false;
}

// RAROD_RANDOM_SEED, when set, starts the scripts' random draws from that
// seed, so a run's choices repeat; false (reported) when it is no number.
bool ApplyRandomSeedSetting()
{
    const char* setting = std::getenv("RAROD_RANDOM_SEED");
    if (setting == nullptr || *setting == '\0')
        return true;
    char* end = nullptr;
    errno = 0;
    const unsigned long long seed = std::strtoull(setting, &end, 10);
    if (errno != 0 || *end != '\0' || !std::isdigit(static_cast<unsigned char>(*setting)) || seed > 0xffffffffull)
    {
        std::fprintf(stderr, "rarod-player: RAROD_RANDOM_SEED '%s' is not a whole number from 0 to 4294967295\n",
                     setting);
        return false;
    }
    SetScriptRandomSeed(static_cast<uint32_t>(seed));
    return true;
}

// RAROD_HWSTATS_URL, when set, is the base address of an http or https
// endpoint (https without a scheme); false (reported) when it is no such address.
bool CheckStatisticsAddressSetting()
{
    const char* setting = std::getenv("RAROD_HWSTATS_URL");
    if (setting == nullptr || *setting == '\0')
        return true;
    const std::string_view text(setting);
    const char* cause = nullptr;
    const size_t scheme = text.find("://");
    const std::string_view rest = scheme == std::string_view::npos ? text : text.substr(scheme + 3);
    const std::string_view host = rest.substr(0, rest.find_first_of("/:?#"));
    if (text.size() > 2048)
        cause = "longer than 2048 bytes";
    else if (std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c <= ' ' || c == 0x7f; }))
        cause = "it holds a space or a control character";
    else if (scheme != std::string_view::npos && text.substr(0, scheme) != "http" && text.substr(0, scheme) != "https")
        cause = "its scheme is neither http nor https";
    else if (host.empty() ||
             !std::all_of(host.begin(), host.end(), [](char c) {
                 return std::isalnum((unsigned char)c) || c == '.' || c == '-' || c == '[' || c == ']';
             }))
        cause = "it names no host";
    if (cause == nullptr)
        return true;
    std::fprintf(stderr,
                 "rarod-player: RAROD_HWSTATS_URL is no http or https base address such as http://127.0.0.1:8080 "
                 "(%s)\n",
                 cause);
    return false;
}

// What a person reads at the end of the run, however it ends: on standard
// output, or on standard error when standard output is gone (a closed pipe).
void PrintRunSummary(const PlayerOptions& options)
{
    const EngineString level = PlayerLoadedLevelName();
    const int levelIndex = PlayerLoadedLevelIndex();
    std::string levelText = "no level";
    if (levelIndex >= 0)
        levelText = "level " + std::to_string(levelIndex) + (level.empty() ? "" : " (" + std::string(level.c_str()) + ")");
    levelText += " loaded";
    if (const std::string refused = PlayerRefusedLevel(); !refused.empty())
        levelText += ", " + refused + " refused";
    std::string text = "\nRun summary: " + std::to_string(PlayerLoopFramesRun()) + " frames run (" +
                       std::to_string(ShellRunLoop::Main().Fires()) + " display-link ticks), " + levelText + ", " +
                       std::to_string(DefaultFrameWriter().FramesWritten()) + " frames written to " +
                       (options.frameEvery > 0 ? DefaultFrameWriter().Folder() : std::string("(none)")) +
                       ", preferences in " + PreferencesFilePath() + ", analytics in " + AnalyticsLogPath() + ", " +
                       "system log in " + SystemLogPath(options) + "\n";
    // A headless run opens no URL on the machine; the reader sees them here.
    for (const std::string& url : OpenedURLs())
        text += "Opened URL: " + url + "\n";
    if (g_RunSummaryLines != nullptr)
        text += g_RunSummaryLines();
    std::fflush(stdout);
    const bool stdoutGone = std::ferror(stdout) != 0;
    FILE* const out = stdoutGone ? stderr : stdout;
    std::fputs(text.c_str(), out);
    if (std::fflush(out) != 0 && !stdoutGone)
    {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
}

// The shell's display buffers reach the surface records of the device of
// their API level.
void InstallDisplaySurfaceHooks()
{
    GfxDeviceHooks gfx = GetGfxDeviceHooks();
    gfx.wrapColorSurface = [](int api, void* previous, unsigned texture, unsigned renderbuffer, int width, int height,
                              bool use32bitColor) -> void* {
        if (api == 1)
            return WrapColorSurfaceGLES(static_cast<RenderSurfaceGLES*>(previous), GfxTextureId(texture),
                                        renderbuffer, width, height, use32bitColor);
        return WrapColorSurfaceGLES20(static_cast<RenderSurfaceGLES20*>(previous), texture, renderbuffer, width,
                                      height, use32bitColor);
    };
    gfx.wrapDepthSurface = [](int api, void* previous, unsigned texture, unsigned renderbuffer, int width, int height,
                              bool use24bitDepth) -> void* {
        if (api == 1)
            return WrapDepthSurfaceGLES(static_cast<RenderSurfaceGLES*>(previous), GfxTextureId(texture),
                                        renderbuffer, width, height, use24bitDepth);
        return WrapDepthSurfaceGLES20(static_cast<RenderSurfaceGLES20*>(previous), texture, renderbuffer, width,
                                      height, use24bitDepth);
    };
    gfx.freeColorSurface = [](int api, void* surface) {
        if (api == 1)
            FreeWrappedColorSurfaceGLES(static_cast<RenderSurfaceGLES*>(surface));
        else
            FreeWrappedColorSurfaceGLES20(static_cast<RenderSurfaceGLES20*>(surface));
    };
    gfx.freeDepthSurface = [](int api, void* surface) {
        if (api == 1)
            FreeWrappedDepthSurfaceGLES(static_cast<RenderSurfaceGLES*>(surface));
        else
            FreeWrappedDepthSurfaceGLES20(static_cast<RenderSurfaceGLES20*>(surface));
    };
    gfx.setDefaultFramebuffer = [](unsigned name) { SetDefaultFramebufferGLES20(name); };
    SetGfxDeviceHooks(gfx);
}
} // namespace

void SetRunSummaryLines(std::string (*lines)())
{
    g_RunSummaryLines = lines;
}

const char* PlayerUsage()
{
    return "usage: rarod-player --data BUNDLE/Data [--input FILE] [--camera SOURCE]... [--output DIR]\n"
           "                    [--frames N] [--size WxH[@SCALE]] [--frame-every N] [--mono-lib DIR]\n"
           "                    [--clock machine|pinned] [--mark-first-frame] [--verbose]\n"
           "                    [--movie FILE [--movie-scaling MODE] [--movie-controls MODE]] [--web-page URL]\n"
           "  --data BUNDLE/Data    the data folder to play; its parent folder is the application bundle\n"
           "  --input FILE          a recorded input script: touches, sensor readings, life-cycle events\n"
           "  --camera SOURCE       a camera source: a video file, an image pattern (frames/%03d.png) or\n"
           "                        a V4L2 device; repeatable, listed before the machine's own devices\n"
           "  --output DIR          frames, preferences, analytics and system log (default RarodOutput)\n"
           "  --frames N            end the run after N display-link ticks (default: until terminated)\n"
           "  --size WxH[@SCALE]    the main screen in points, 16 to 8192, scale 1 to 4 (default 320x480@1)\n"
           "  --frame-every N       write every N-th presented frame as PNG; 0: none (default 30)\n"
           "  --mono-lib DIR        the folder that holds mono/4.5/mscorlib.dll, such as /usr/lib (not\n"
           "                        mono/4.5 itself; default: the system's)\n"
           "  --clock pinned        each tick moves the clocks by exactly one tick and a level asked for in\n"
           "                        the background is in by the next frame after the first shown one, so\n"
           "                        runs repeat exactly; the run goes as fast as the work allows (default:\n"
           "                        machine)\n"
           "  --mark-first-frame    print \"First frame presented\" when the first frame is presented\n"
           "  --movie FILE          play the movie file full-screen once the game has started (movies are\n"
           "                        files: no http or https); the game is paused while it plays and goes\n"
           "                        on after it\n"
           "  --movie-scaling MODE  none, fit (default), fill (the screen, cut to the aspect) or stretch\n"
           "  --movie-controls MODE full (default), minimal, hidden, or cancel: the first touch ends it\n"
           "  --web-page URL        open the page (an http, https or file URL, or a file) in the web view once\n"
           "                        the game has started; its Close button closes it\n"
           "  --verbose             also print the GL context's extension list\n"
           "  --help                this text\n"
           "environment:\n"
           "  RAROD_DEVICE_MODEL    the device model the game lays itself out for, such as iPhone3,1\n"
           "                        (default: the machine's name, which is no model the game knows)\n"
           "  RAROD_RANDOM_SEED     the scripts' random seed, 0 to 4294967295 (default: from the clock)\n"
           "  RAROD_HWSTATS_URL     the http or https base address the hardware statistics are posted\n"
           "                        to (default: empty, none is sent)\n"
           "  RAROD_HWSTATS_SALT    the salt of that report's digest (default: the endpoint's own)\n"
           "  RAROD_TRAK_LIBRARY    the tracker's local target library (default: Trak/Library under Raw)\n"
           "  RAROD_TRAK_AHEAD      1 or 0: a recording's next frame tracked ahead or not (default: 1 on\n"
           "                        4 processors or more)\n"
           "  RAROD_TRAK_MATCH      plain, sse4.2, avx2 or avx512: the tracker's descriptor search\n"
           "                        (default: the fastest the processor has)\n"
           "  GLIBC_TUNABLES        when set, the allocator as it says (default: the player's settings)\n"
           "exit codes:\n"
           "  0      the run ran and ended (by --frames, a terminate event or signal, a script's quit)\n"
           "  1      it could not start: an output folder, a file of the game, a setting, the engine\n"
           "  2      the command line is wrong\n"
           "  3      a frame could not be written (a full disk, a file-size limit)\n"
           "  4      the run ended but an engine thread did not stop in time\n"
           "  128+N  it crashed of signal N (134: an abort) after the crash report\n";
}

bool ParsePlayerCommandLine(int argc, char** argv, PlayerOptions& options, std::string& error)
{
    std::string modeGiven; // a movie's mode, which means nothing without the movie
    for (int i = 1; i < argc; ++i)
    {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h")
        {
            options.help = true;
            return true;
        }
        if (flag == "--verbose")
        {
            options.verbose = true;
            continue;
        }
        if (flag == "--mark-first-frame")
        {
            options.markFirstFrame = true;
            continue;
        }
        static const char* const kFlags[] = {"--data",   "--input", "--output", "--mono-lib",
                                             "--camera", "--frames", "--frame-every", "--size",
                                             "--clock",  "--movie", "--movie-scaling", "--movie-controls",
                                             "--web-page"};
        bool known = false;
        for (const char* name : kFlags)
            known = known || flag == name;
        if (!known)
        {
            error = flag.rfind("-", 0) == 0 ? "unknown option " + flag : "unexpected argument " + flag;
            return false;
        }
        // A flag in a value's place is a value left out, not a file named "--frames".
        const char* value = i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0 ? argv[i + 1] : nullptr;
        if (!value)
        {
            error = flag + " needs a value";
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
        {
            // An empty name would be taken from the working directory: the folder itself.
            if (*value == '\0')
            {
                error = "--camera needs a source: the name is empty";
                return false;
            }
            options.cameras.push_back(value);
        }
        else if (flag == "--frames")
        {
            if (!ParseBoundedInt(value, 0, 1000000, options.frames))
            {
                error = "--frames takes a count from 0 to 1000000";
                return false;
            }
        }
        else if (flag == "--clock")
        {
            if (std::strcmp(value, "machine") != 0 && std::strcmp(value, "pinned") != 0)
            {
                error = "--clock takes machine or pinned";
                return false;
            }
            options.pinnedClock = std::strcmp(value, "pinned") == 0;
        }
        else if (flag == "--movie")
        {
            // An empty name would be taken from the working directory: the folder itself.
            if (*value == '\0')
            {
                error = "--movie needs a file: the name is empty";
                return false;
            }
            options.movie = value;
        }
        else if (flag == "--web-page")
        {
            if (*value == '\0')
            {
                error = "--web-page needs a URL: the text is empty";
                return false;
            }
            options.webPage = value;
        }
        else if (flag == "--movie-scaling" || flag == "--movie-controls")
        {
            static const char* const kScaling[] = {"none", "fit", "fill", "stretch"};
            static const char* const kControls[] = {"full", "minimal", "cancel", "hidden"};
            const char* const* names = flag == "--movie-scaling" ? kScaling : kControls;
            int& mode = flag == "--movie-scaling" ? options.movieScaling : options.movieControls;
            mode = -1;
            for (int m = 0; m < 4; ++m)
                if (std::strcmp(value, names[m]) == 0)
                    mode = m;
            modeGiven = flag.c_str() + 2;
            if (mode < 0)
            {
                error = flag == "--movie-scaling" ? "--movie-scaling takes none, fit, fill or stretch"
                                                  : "--movie-controls takes full, minimal, hidden or cancel";
                return false;
            }
        }
        else if (flag == "--frame-every")
        {
            if (!ParseBoundedInt(value, 0, 1000000, options.frameEvery))
            {
                error = "--frame-every takes a count from 0 to 1000000";
                return false;
            }
        }
        else if (!ParseSize(value, options))
        {
            error = "--size takes WxH or WxH@SCALE (16 to 8192 points, scale 1 to 4)";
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
    if (!modeGiven.empty() && options.movie.empty())
    {
        error = "--" + modeGiven + " places the movie of --movie, which is not given";
        return false;
    }
    // Paths mean what they mean in the shell that gave them, whatever the
    // engine later takes as its base folder.
    for (std::string* path :
         {&options.dataFolder, &options.inputScript, &options.outputFolder, &options.monoLibrary, &options.movie})
        if (!path->empty())
            *path = AbsolutePathFromWorkingDirectory(*path);
    for (std::string& camera : options.cameras)
        camera = AbsolutePathFromWorkingDirectory(camera);
    // A file rather than a URL: its file URL.
    if (!options.webPage.empty() && !IsWellFormedURL(options.webPage.c_str()))
        options.webPage = FileURLOfPath(AbsolutePathFromWorkingDirectory(options.webPage));
    return true;
}

namespace
{
// Whether the JPEG bytes decode whole, every warning an error.
bool JPEGDecodesWhole(const std::vector<uint8_t>& bytes)
{
    JPEGDecoder jpeg(true);
    std::vector<uint8_t> row;
    if (setjmp(jpeg.errors.jump) != 0)
        return false;
    jpeg.Begin(bytes.data(), bytes.size(), kPictureImageBudget);
    jpeg_start_decompress(&jpeg.decoder);
    row.resize(size_t(jpeg.decoder.output_width) * size_t(jpeg.decoder.output_components));
    while (jpeg.decoder.output_scanline < jpeg.decoder.output_height)
    {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&jpeg.decoder, rows, 1);
    }
    jpeg_finish_decompress(&jpeg.decoder);
    return true;
}

// "" when the file is a picture that decodes whole, else what is wrong.
std::string CameraFrameFault(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::strerror(errno != 0 ? errno : EIO);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (HasPNGSignature(bytes.data(), bytes.size()))
    {
        PngImage image;
        return ReadPngFile(path, image, kPictureImageBudget) ? std::string() : "a PNG image that does not decode";
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return JPEGDecodesWhole(bytes) ? std::string() : "a JPEG image that does not decode whole";
    return "neither a JPEG nor a PNG image";
}
} // namespace

std::string CameraSequenceWithoutFrames(const std::string& source)
{
    // An image sequence: "%d" or "%0Nd" in the file name.
    const size_t slash = source.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : source.substr(0, slash);
    const std::string name = source.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t percent = name.find('%');
    if (percent == std::string::npos)
        return std::string();
    size_t d = percent + 1;
    while (d < name.size() && std::isdigit(static_cast<unsigned char>(name[d])))
        ++d;
    if (d >= name.size() || name[d] != 'd')
        return std::string();
    const std::string prefix = name.substr(0, percent), suffix = name.substr(d + 1);
    std::vector<std::pair<long, std::string>> frames;
    for (const std::string& file : GameFiles::SortedEntries(folder))
    {
        if (file.size() <= prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) != 0 ||
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string digits = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        frames.emplace_back(std::atol(digits.c_str()), folder + "/" + file);
    }
    std::sort(frames.begin(), frames.end());
    std::string first;
    // The first frame that decodes ends the search: a good recording costs one frame.
    for (const auto& frame : frames)
    {
        const std::string fault = CameraFrameFault(frame.second);
        if (fault.empty())
            return std::string();
        if (first.empty())
            first = "'" + frame.second + "': " + fault;
    }
    if (frames.empty())
        return std::string(); // the camera's own open says there is no frame
    return "none of its " + std::to_string(frames.size()) + (frames.size() == 1 ? " frame" : " frames") +
           " can be read (the first, " + first + ")";
}

bool LoadBundleSettings(const std::string& path)
{
    auto& dictionary = ShellInfoDictionary();
    dictionary.clear();
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT)
        return true;
    std::ifstream in;
    if (!S_ISDIR(info.st_mode))
        in.open(path);
    if (S_ISDIR(info.st_mode) || !in.is_open())
    {
        std::fprintf(stderr, "rarod-player: the bundle settings '%s' could not be read (%s)\n", path.c_str(),
                     std::strerror(S_ISDIR(info.st_mode) ? EISDIR : errno != 0 ? errno : EIO));
        return false;
    }
    std::string line;
    int number = 0;
    bool ok = true;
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
            std::fprintf(stderr, "rarod-player: %s line %d: expected 'key = value'\n", path.c_str(), number);
            ok = false;
            continue;
        }
        dictionary[key] = Trim(text.substr(equals + 1));
    }
    return ok;
}

// The exit code of a run that ended because an output file could not be written.
constexpr int kOutputFailureExitCode = 3;

// Makes a folder of the output; false (reported with the cause) when it cannot be made.
bool MakeOutputFolder(const std::string& folder, const char* what)
{
    if (MakeDirectoryTree(folder))
        return true;
    std::fprintf(stderr, "rarod-player: the %s '%s' could not be made (%s)\n", what, folder.c_str(),
                 std::strerror(errno));
    return false;
}

int RunPlayer(int argc, char** argv, const PlayerOptions& options)
{
    // The platform this process stands for: its folders, screen and logs.
    if (!MakeOutputFolder(options.outputFolder, "output folder"))
        return 1;
    if (!LockOutputFolder(options.outputFolder) || !CheckDataFolder(options))
        return 1;
    if (!CheckManagedLibraryFolder(options.monoLibrary))
    {
        std::fputs(PlayerUsage(), stderr);
        return 2;
    }
    // The stored preferences stay; the frames are this run's alone.
    const std::string frames = options.outputFolder + "/Frames";
    std::string error;
    // Each folder the run writes takes new files (the preferences and frames
    // are written under a temporary name), or the start is refused.
    const std::string preferences = options.outputFolder + "/Library/Preferences";
    if (!MakeOutputFolder(preferences, "preferences folder") ||
        !FolderTakesNewFiles(preferences, "preferences folder") ||
        (options.frameEvery > 0 &&
         (!MakeOutputFolder(frames, "frames folder") || !FolderTakesNewFiles(frames, "frames folder"))))
        return 1;
    if (!RemoveWrittenFrames(frames, error))
    {
        std::fprintf(stderr, "rarod-player: %s\n", error.c_str());
        return 1;
    }
    SetPrintGlesExtensionList(options.verbose);
    // The platform gives the bundle as an absolute path.
    const std::string bundle = AbsolutePathFromWorkingDirectory(options.dataFolder + "/..");
    SetPlatformRootFolder(options.outputFolder);
    SetBundlePath(bundle);
    SetMainScreenSize(float(options.width), float(options.height), options.scale);
    ShellSetSystemLogPath(SystemLogPath(options));
    AnalyticsSetLogPath(options.outputFolder + "/analytics.log");
    if (options.frameEvery > 0)
        DefaultFrameWriter().Configure(frames, options.frameEvery);
    // The first frame that cannot be written ends the run: what follows
    // would be missing from the folder with no word.
    DefaultFrameWriter().SetWriteFailureHandler([](const std::string& path, const std::string& cause) {
        std::fprintf(stderr, "rarod-player: the frame '%s' could not be written (%s); the run ends\n", path.c_str(),
                     cause.c_str());
        SetPlayerRunFailureExitCode(kOutputFailureExitCode);
        ShellRunLoop::Main().Stop();
    });
    DefaultFrameWriter().SetMarkFirstFrame(options.markFirstFrame);
    if (!LoadBundleSettings(bundle + "/Info.settings") || !ApplyRandomSeedSetting() ||
        !CheckStatisticsAddressSetting() || !CheckGameFiles(options))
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
    if (!options.inputScript.empty())
    {
        std::vector<std::string> errors;
        if (!script.LoadFile(options.inputScript, &errors))
        {
            for (const std::string& message : errors)
                std::fprintf(stderr, "rarod-player: %s\n", message.c_str());
            return 1;
        }
        ShellRunLoop::Main().SetInputScript(&script, float(options.width), float(options.height));
    }
    ShellRunLoop::Main().SetFireLimit(options.frames);
    ShellRunLoop::Main().AddSource([]() { PumpWebRequests(0); });
    // Someone at a terminal sees the run move: a line a second on standard
    // error, which no log of the run holds.
    if (::isatty(STDERR_FILENO) == 1)
        ShellRunLoop::Main().AddSource([frames = options.frames, last = std::chrono::steady_clock::now()]() mutable {
            const auto now = std::chrono::steady_clock::now();
            if (now - last < std::chrono::seconds(1))
                return;
            last = now;
            const int done = ShellRunLoop::Main().Fires();
            if (frames > 0)
                std::fprintf(stderr, "rarod-player: %d of %d display-link ticks (%d%%)\n", done, frames,
                             int(int64_t(done) * 100 / frames));
            else
                std::fprintf(stderr, "rarod-player: %d display-link ticks\n", done);
        });
    if (options.pinnedClock)
        PinRunClock();
    SetPlayerRunEndObserver([&options]() { PrintRunSummary(options); });
    ShellRunLoop::Main().SetRunEndObserver(&NotifyPlayerRunEnd);

    InstallDisplaySurfaceHooks();
    ShellCallbacks callbacks;
    callbacks.createMainContext = &CreateMainContext;
    callbacks.initGLES = &ShellInitGLES;
    callbacks.setFrameInterval = &ShellSetFrameInterval;
    callbacks.presentMainDisplay = &ShellPresentMainDisplay;
    callbacks.markAutorotationMaskChanged = &MarkAutorotationMaskChanged;
    callbacks.shellOrientation = &ShellOrientation;
    SetShellCallbacks(callbacks);
    RegisterRarodAppControllerClass();

    if (!options.movie.empty())
    {
        static PlayerOptions movie;
        movie = options;
        // At the main queue's first turn after the game has started, as a script of its first level would.
        static std::function<void()> startWhenTheGameRuns = []() {
            if (!ShellState().engineStarted)
            {
                ShellMainQueuePost(startWhenTheGameRuns);
                return;
            }
            static const float kBlack[4] = {0, 0, 0, 1};
            // The control modes' platform control styles: full screen, embedded, none, none.
            static const int kControlStyle[4] = {2, 1, 0, 0};
            PlayFullScreenMovie(FileURLOfPath(movie.movie), kBlack, kControlStyle[movie.movieControls],
                                movie.movieScaling, movie.movieControls == 2);
        };
        ShellMainQueuePost(startWhenTheGameRuns);
    }
    SetWebViewBackend(WebEngineViewBackend(ExecutableFolder() + "/rarod-web-engine"));
    if (!options.webPage.empty())
    {
        static std::string page;
        page = options.webPage;
        static std::function<void()> openWhenTheGameRuns = []() {
            if (!ShellState().engineStarted)
                ShellMainQueuePost(openWhenTheGameRuns);
            else
                OpenWebPage(page);
        };
        ShellMainQueuePost(openWhenTheGameRuns);
    }
    // The game lays itself out by the device class: which one this run is, once.
    const char* modelSetting = std::getenv("RAROD_DEVICE_MODEL");
    const std::string model = DeviceModelString();
    std::printf("Device model: %s (%s)\n", model.c_str(),
                modelSetting != nullptr && *modelSetting != '\0'
                    ? (DeviceGenerationFromModel(model) == 0 ? "RAROD_DEVICE_MODEL, a model the game does not know"
                                                             : "RAROD_DEVICE_MODEL")
                    : "the machine's name, a model the game does not know: RAROD_DEVICE_MODEL sets one");
    ShellDetectPlatformFeatures();
    HostPreInitialize(argc, argv);
    InstallPlayerServices();
    RegisterAotModulesAndNativeEntryPoints();
    RegisterMakerNativeEntryPoints();
    int moduleCount = 0;
    ShellLog("-> registered mono modules %p\n", (const void*)ManagedModuleNames(moduleCount));
    return PlayerRunExitCode(ShellApplicationMain(argc, argv, nullptr, "RarodAppController"));
}
