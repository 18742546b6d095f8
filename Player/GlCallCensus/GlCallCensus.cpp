// The player with a census of one frame's GL calls, taken twice: at the GL
// call layer (a counting entry in front of every entry of the table) and at
// the driver's own entry points (every GL ES function this executable
// defines in place of the GL library's, and every one eglGetProcAddress
// hands out, counts and jumps on). Both counts start when the display link
// has fired RAROD_GL_CENSUS_FRAME times and stop one fire later; the census
// prints per entry what either side saw:
//   GL census of frame K: N calls through the call layer, M at the driver
//   GL census: <entry> L through the call layer, D at the driver   (each difference)
// A call that bypasses the layer shows as a driver count the layer lacks.
// With RAROD_GL_CHECK_CALLS set, every call through the layer from the first
// turn of the run loop after the main context is made on is followed by
// glGetError, as a debug build does:
//   OpenGLES error 0x%04X after gl<entry>
// and an error the start-up left unread is reported before the first.
// (asked of the GL library itself, so the census does not count it).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include "Classes/Platform/RunLoop.h"
#include "Player/GlInterposition/GlInterposition.h"
#include "Runtime/GfxDevice/GlesCalls.h"

// The driver side: one counter and one target per GL ES entry of the system
// headers (GlEntryNames.inc, made at configure time: GL_ENTRY(index, name)).
namespace
{
constexpr int kEntryCount = 0
#define GL_ENTRY(index, name) +1
#include "GlEntryNames.inc"
#undef GL_ENTRY
    ;
} // namespace

extern "C" {
__attribute__((visibility("hidden"))) void* rarod_gl_target[kEntryCount];
__attribute__((visibility("hidden"))) unsigned long long rarod_gl_calls[kEntryCount];
}

// Each entry counts and jumps on to its target, whatever its signature:
// nothing but the counter and the flags is touched.
#define GL_ENTRY(index, name)                                                                                          \
    asm(".text\n.globl " #name "\n.type " #name ", @function\n" #name ":\n\tlock incq rarod_gl_calls+8*" #index        \
        "(%rip)\n\tjmp *rarod_gl_target+8*" #index "(%rip)\n.size " #name ", .-" #name "\n");
#include "GlEntryNames.inc"
#undef GL_ENTRY

#define GL_ENTRY(index, name) extern "C" void name();
#include "GlEntryNames.inc"
#undef GL_ENTRY

std::span<const GlWrappedEntry> GlWrappedEntries()
{
    static const GlWrappedEntry entries[] = {
#define GL_ENTRY(index, name) {#name, &name, &rarod_gl_target[index]},
#include "GlEntryNames.inc"
#undef GL_ENTRY
    };
    return entries;
}

// The call layer's side: a counting entry in front of each table entry.
namespace
{
GlesCalls g_Forwarded;

template <auto Member> inline const char* g_MemberName = "";

// A counter per entry, safe from whichever thread calls through the table
// (insertions into one shared map are not).
template <auto Member> inline std::atomic<long long> g_MemberCalls{0};

template <auto Member, class R, class... A> R CountAndForward(A... args)
{
    g_MemberCalls<Member>.fetch_add(1, std::memory_order_relaxed);
    return (g_Forwarded.*Member)(args...);
}

// Every entry's name and counter.
struct LayerCounter
{
    const char* name;
    std::atomic<long long>* calls;
};
std::span<const LayerCounter> LayerCounters()
{
    static const LayerCounter counters[] = {
#define LAYER_COUNTER(entry) {#entry, &g_MemberCalls<&GlesCalls::entry>},
        GLES_CALL_ENTRIES(LAYER_COUNTER)
#undef LAYER_COUNTER
    };
    return counters;
}

struct Counting
{
    template <auto Member, class R, class... A> static auto For(R (*)(A...))
    {
        return &CountAndForward<Member, R, A...>;
    }
};

// Puts the kind's entry in front of every entry the table has; `saved`
// keeps the entries it forwards to.
template <class Kind> void WrapEntries(GlesCalls& saved)
{
    saved = Gles();
    GlesCalls& calls = Gles();
#define WRAP_ENTRY(entry)                                                                                              \
    if (calls.entry != nullptr)                                                                                        \
    {                                                                                                                  \
        g_MemberName<&GlesCalls::entry> = #entry;                                                                      \
        calls.entry = Kind::template For<&GlesCalls::entry>(calls.entry);                                              \
    }
    GLES_CALL_ENTRIES(WRAP_ENTRY)
#undef WRAP_ENTRY
}

void InstallLayerCounter()
{
    WrapEntries<Counting>(g_Forwarded);
}

void RemoveLayerCounter()
{
    Gles() = g_Forwarded;
}

// The debug build's check after each call.
GlesCalls g_Checked;
using ErrorQuery = unsigned (*)();
ErrorQuery RawGetError()
{
    // Through EGL's own lookup: the GL library itself may not be among the
    // executable's libraries, which define every GL entry here.
    static const ErrorQuery query = reinterpret_cast<ErrorQuery>(GlRealProcAddress("glGetError"));
    return query;
}

template <auto Member, class R, class... A> R CallAndCheck(A... args)
{
    if constexpr (std::is_void_v<R>)
    {
        (g_Checked.*Member)(args...);
        if (const unsigned error = RawGetError()())
            std::printf("OpenGLES error 0x%04X after gl%s\n", error, g_MemberName<Member>);
    }
    else
    {
        R result = (g_Checked.*Member)(args...);
        if (const unsigned error = RawGetError()())
            std::printf("OpenGLES error 0x%04X after gl%s\n", error, g_MemberName<Member>);
        return result;
    }
}

struct Checking
{
    template <auto Member, class R, class... A> static auto For(R (*)(A...))
    {
        return &CallAndCheck<Member, R, A...>;
    }
};

void InstallCallCheck()
{
    // What the start-up left unread.
    if (const unsigned error = RawGetError()())
        std::printf("OpenGLES error 0x%04X pending after the start-up\n", error);
    WrapEntries<Checking>(g_Checked);
    GlesCalls& calls = Gles();
    // glGetError itself answers the caller.
    calls.GetError = g_Checked.GetError;
}

// A driver name as the layer names its entry: without "gl", and without the
// "OES" an ES 1.1 context's framebuffer and mip-map entries carry.
std::string LayerNameOf(const std::string& driverName)
{
    static const std::map<std::string, int> members = [] {
        std::map<std::string, int> m;
#define MEMBER_NAME(entry) m[#entry] = 1;
        GLES_CALL_ENTRIES(MEMBER_NAME)
#undef MEMBER_NAME
        return m;
    }();
    std::string name = driverName.substr(2);
    if (members.count(name) == 0 && name.size() > 3 && name.compare(name.size() - 3, 3, "OES") == 0)
        name.resize(name.size() - 3);
    return name;
}

void Report(int frame)
{
    std::map<std::string, long long> driver;
    long long driverTotal = 0, layerTotal = 0;
    const std::span<const GlWrappedEntry> entries = GlWrappedEntries();
    for (int i = 0; i < kEntryCount; ++i)
        if (rarod_gl_calls[i] != 0)
        {
            driver[LayerNameOf(entries[i].name)] += (long long)rarod_gl_calls[i];
            driverTotal += (long long)rarod_gl_calls[i];
        }
    std::map<std::string, long long> layer;
    for (const LayerCounter& counter : LayerCounters())
        if (const long long count = counter.calls->load())
        {
            layer[counter.name] += count;
            layerTotal += count;
        }
    std::printf("GL census of frame %d: %lld calls through the call layer, %lld at the driver\n", frame, layerTotal,
                driverTotal);
    std::map<std::string, long long> names = driver;
    names.insert(layer.begin(), layer.end());
    for (const auto& [name, unused] : names)
    {
        const long long d = driver.count(name) ? driver[name] : 0;
        const long long l = layer.count(name) ? layer[name] : 0;
        if (d != l)
            std::printf("GL census: %s %lld through the call layer, %lld at the driver\n", name.c_str(), l, d);
    }
    std::fflush(stdout);
}

// Polled once a turn of the run loop: the census covers exactly one fire.
struct CensusSource
{
    CensusSource()
    {
        const char* frame = std::getenv("RAROD_GL_CENSUS_FRAME");
        const bool check = std::getenv("RAROD_GL_CHECK_CALLS") != nullptr;
        if (frame == nullptr && !check)
            return;
        const int first = frame != nullptr ? std::atoi(frame) : -1;
        ShellRunLoop::Main().AddSource([first, check, counting = false, checking = false]() mutable {
            // Once the table is fetched for the main context.
            if (check && !checking && Gles().api != 0)
            {
                InstallCallCheck();
                checking = true;
            }
            const int fires = ShellRunLoop::Main().Fires();
            if (!counting && fires == first)
            {
                std::memset(rarod_gl_calls, 0, sizeof(rarod_gl_calls));
                for (const LayerCounter& counter : LayerCounters())
                    counter.calls->store(0);
                InstallLayerCounter();
                counting = true;
            }
            else if (counting && fires > first)
            {
                RemoveLayerCounter();
                counting = false;
                Report(first);
            }
        });
    }
} g_CensusSource;
} // namespace
