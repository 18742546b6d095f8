// The player:
//   rarod-player --data BUNDLE/Data [--input FILE] [--camera SOURCE]... [--output DIR]
//                [--frames N] [--size WxH[@SCALE]] [--frame-every N] [--mono-lib DIR]
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Classes/Platform/GlContext.h"
#include "Classes/Platform/RunLoop.h"
#include "Classes/banners/NativeEntryPoints.h"
#include "Kits/SoundKit/SoundKit.h"
#include "Kits/Trak/Kit/TrakKit.h"
#include "Player/PlayerHost.h"
#include "Player/PlayerRun.h"
#include "Player/StartPages.h"
#include "Runtime/Filters/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Threads/CrashExit.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Utilities/ProcessEnvironment.h"

namespace
{
// glibc's allocator as the player wants it, set before the engine allocates:
// large blocks from the heap, freed memory kept for reuse, the heap grown
// 32 MB at a time, one heap for every thread, and that heap in huge pages.
// Page faults were most of the start-up's time: the textures' and the GL
// driver's fresh pages, the shader compiler's heap growth, the audio
// device's buffers.
const size_t kMegabyte = size_t(1) << 20;
const size_t kHugeHeapBytes = 256 * kMegabyte;

// glibc asks the kernel for huge pages only when told before the process
// starts; the player tells the kernel itself. The heap is grown once, up
// front, by blocks the heap hands out (each below the mapping threshold),
// the whole range is marked for huge pages and given back to the heap,
// which keeps it (the trim threshold is above it). Nothing is touched but
// the blocks' headers, so nothing becomes resident until used. Skipped
// where the environment names allocator settings or a sanitizer owns the
// allocator.
// The huge pages the game's start fills: the kernel zeroes each on its first
// touch, which on the main thread (or under the heap's lock) held the start
// up. A thread of their own touches them first, without changing a byte, so
// the memory the main thread is handed is already there (in normal pages
// where the machine backs huge pages slowly: Player/StartPages.h). It is
// joined at exit; it touches no allocator. It touches each page by a write
// that adds nothing (the page may already be in use): a write fault takes
// only the heap mapping's own lock, where asking the kernel to fill the
// range takes the process's address-space lock, and every mapping the other
// threads make meanwhile (a thread's stack, a library, a large block)
// waited for it.
constexpr size_t kStartHugePages = 26;
constexpr int kFramesBetweenHeapTrims = 1000;
std::thread* g_Prefault = nullptr;

void JoinPrefault()
{
    if (g_Prefault != nullptr && g_Prefault->joinable())
        g_Prefault->join();
}

// Unused where a sanitizer owns the allocator.
[[maybe_unused]] void PrefaultStartPages(uintptr_t from, size_t bytes, size_t heapBytes)
{
    if (bytes == 0)
        return;
    // Never destroyed: a joinable thread left to a static destructor would end the process.
    g_Prefault = new std::thread(
        [from, bytes, heapBytes] { TouchStartPages(from, bytes, heapBytes, kSlowHugePageTouchNanoseconds); });
    std::atexit(&JoinPrefault);
}

// The audio kit's output library opened and the machine's playback devices
// found on a thread of their own, beside the start: loading OpenAL with its
// backends (ALSA, and the sound server's client where the machine has one)
// and opening each device took the main thread's wait for the display, and
// more than that wait where the client is installed. The audio manager's
// driver count waits for it when it comes first. Joined in the engine's
// stop order, or at exit on a way out before the engine.
struct AudioProbe
{
    std::mutex lock;
    std::thread* thread = nullptr; // never destroyed, as above
} g_AudioProbe;

void JoinAudioProbe(void* = nullptr)
{
    std::lock_guard<std::mutex> hold(g_AudioProbe.lock);
    if (g_AudioProbe.thread == nullptr || !g_AudioProbe.thread->joinable())
        return;
    g_AudioProbe.thread->join();
    RemoveEngineThreadOwner(&g_AudioProbe);
}

void StartAudioProbe()
{
    std::lock_guard<std::mutex> hold(g_AudioProbe.lock);
    if (g_AudioProbe.thread != nullptr)
        return;
    g_AudioProbe.thread = new std::thread([] {
        pthread_setname_np(pthread_self(), "RarodAudioProbe");
        SoundKit::PrepareAhead();
    });
    AddEngineThreadOwner(kStopAudioThreads, "the audio device probe", &JoinAudioProbe, &g_AudioProbe);
    std::atexit([] { JoinAudioProbe(); });
}

void SetAllocatorUp()
{
#if !defined(__SANITIZE_ADDRESS__)
    if (std::getenv("GLIBC_TUNABLES") != nullptr)
        return;
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, int(32 * kMegabyte));
    mallopt(M_TRIM_THRESHOLD, int(kHugeHeapBytes + 64 * kMegabyte));
    mallopt(M_TOP_PAD, int(32 * kMegabyte));
    const size_t block = 24 * kMegabyte;
    std::vector<void*> blocks;
    blocks.reserve(kHugeHeapBytes / block + 1);
    char* const start = static_cast<char*>(sbrk(0));
    for (size_t reserved = 0; reserved < kHugeHeapBytes; reserved += block)
        if (void* p = std::malloc(block))
            blocks.push_back(p);
    char* const end = static_cast<char*>(sbrk(0));
    const uintptr_t page = kHugePageBytes;
    const uintptr_t from = (uintptr_t(start) + page - 1) & ~(page - 1);
    const uintptr_t to = uintptr_t(end) & ~(page - 1);
    if (to > from)
    {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
        PrefaultStartPages(from, std::min<size_t>(to - from, kStartHugePages * page), to - from);
    }
    for (void* p : blocks)
        std::free(p);
    // Free pages inside the heap go back now and then; its top, marked for
    // huge pages, stays.
    PlayerReturnFreeHeapPagesEvery(kFramesBetweenHeapTrims, kHugeHeapBytes);
#endif
}

// The camera frames (counting from 0) in which each trackable came into view
// and left it, once the tracker kit has taken camera frames.
std::string TrackerSummary()
{
    const int frames = TrakKitCameraFrames();
    if (frames == 0)
        return std::string();
    const std::vector<TrakViewChange> changes = TrakKitViewChanges();
    if (changes.empty())
        return "Tracker: nothing found in " + std::to_string(frames) + " camera frames\n";
    std::vector<std::string> names;
    for (const TrakViewChange& c : changes)
        if (std::find(names.begin(), names.end(), c.name) == names.end())
            names.push_back(c.name);
    std::string out;
    for (const std::string& name : names)
    {
        std::string found, lost;
        for (const TrakViewChange& c : changes)
        {
            if (c.name != name)
                continue;
            std::string& list = c.found ? found : lost;
            list += (list.empty() ? "" : ", ") + std::to_string(c.cameraFrame);
        }
        out += "Tracker: " + name + " found in camera frames " + found + "; lost in camera frames " +
               (lost.empty() ? "(none)" : lost) + " (of " + std::to_string(frames) + ")\n";
    }
    return out;
}

// The frames in which particles were emitted, by either particle kind.
std::string ParticleSummary()
{
    std::string out;
    if (const int frames = ParticleSystem::GetFramesWithEmission(); frames > 0)
        out += "Particle systems: emitted in " + std::to_string(frames) + " frames\n";
    if (const int frames = ParticleEmitter::GetFramesWithEmission(); frames > 0)
        out += "Legacy particles: emitted in " + std::to_string(frames) + " frames\n";
    return out;
}

// The last game the scripts finished, the frames that drew a skinned mesh, then
// the tracker's and the particles' lines.
std::string SummaryLines()
{
    std::string out;
    const GameOverReport game = LastGameOverReport();
    if (game.count > 0)
        out += "Game: final score " + std::to_string(game.points) + ", best score " + std::to_string(game.best) +
               " (" + std::to_string(game.count) + (game.count == 1 ? " game" : " games") + " finished)\n";
    if (const int skinned = SkinnedMeshRenderer::FramesDrawn(); skinned > 0)
        out += "Skinned meshes: drawn in " + std::to_string(skinned) + (skinned == 1 ? " frame\n" : " frames\n");
    return out + TrackerSummary() + ParticleSummary();
}
// The camera sources named on the command line, less those that do not
// open: each is named, and the next one is tried. False when none opens.
bool KeepOpenableCameraSources(PlayerOptions& options)
{
    if (options.cameras.empty())
        return true;
    std::vector<std::string> refused;
    std::string error;
    // A recording with no frame that can be read opens, and shows nothing.
    std::vector<std::string> readable;
    for (const std::string& path : options.cameras)
        if (const std::string cause = CameraSequenceWithoutFrames(path); cause.empty())
            readable.push_back(path);
        else
            std::fprintf(stderr, "rarod-player: the camera source '%s' has no frame to show: %s\n", path.c_str(),
                         cause.c_str());
    const bool found = !readable.empty() && TrakKitOpenableCameraSource(readable, refused, error);
    if (readable.empty())
        error = "no camera source opens";
    for (const std::string& path : refused)
        std::fprintf(stderr, "rarod-player: the camera source '%s' does not open (no such file, or not a video, "
                             "image sequence or capture device)%s\n",
                     path.c_str(), found ? "; trying the next one" : "");
    if (!found)
    {
        std::fprintf(stderr, "rarod-player: %s\n", error.c_str());
        return false;
    }
    for (const std::string& path : refused)
        readable.erase(std::find(readable.begin(), readable.end(), path));
    options.cameras = readable;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // A file-size limit or a closed pipe answers the write that meets it
    // (EFBIG, EPIPE), which the player reports, rather than ending the
    // process with nothing kept. Set before any thread.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // A crash on any thread ends the process by the crash, never by an
    // ordinary way out that another thread reaches meanwhile.
    InstallCrashExit();
    std::atexit(&WaitWhileProcessCrashes);
    SetProcessEnvironmentDefaults(); // before any thread
    SetPlayerRasterThreads();
    SetAllocatorUp();
    // A terminate signal from the first moment: the run loop ends at its
    // first turn, or a start that takes longer ends after the grace, with 0.
    InstallTerminateSignalHandlers();
    PlayerOptions options;
    std::string error;
    if (!ParsePlayerCommandLine(argc, argv, options, error))
    {
        std::fprintf(stderr, "rarod-player: %s\n%s", error.c_str(), PlayerUsage());
        return 2;
    }
    if (options.help)
    {
        std::fputs(PlayerUsage(), stdout);
        return 0;
    }
    if (const std::string wrong = TrakKitSettingsError(); !wrong.empty())
    {
        std::fprintf(stderr, "rarod-player: %s\n", wrong.c_str());
        return 1;
    }
    // The GL driver and the audio devices start beside everything up to
    // the graphics device.
    GlContext::StartDisplayEarly();
    StartAudioProbe();
    // The tracker kit fills the shell's tracker glue and its rows of the
    // P/Invoke table.
    RegisterTrakNativeEntryPoints();
    InstallTrakKit();
    if (!KeepOpenableCameraSources(options))
    {
        GlContext::FinishDisplayStart();
        return 1;
    }
    SetRunSummaryLines(&SummaryLines);
    const int code = RunPlayer(argc, argv, options);
    SetEngineWayOutExitCode(code);
    GlContext::FinishDisplayStart();
    JoinPrefault();
    WaitWhileProcessCrashes();
    return code;
}
