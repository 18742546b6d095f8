/*
 * Opens OpenAL Soft, libsndfile and libmpg123 on first need and hands out their function tables.
 * Each library has an opener that picks the test's file name or the default and fills the table
 * entry by entry. Callers ask a Ready function first and use Al, Sndfile or Mpg123 only after it
 * answers true. A failed attempt leaves its reason in one shared pointer, which LibraryFailure
 * returns.
 */
#include "Kits/SoundKit/SoundKitLibraries.h"

#include <atomic>
#include "Kits/SoundKit/SoundKitState.h"
#include "Runtime/Utilities/ProcessEnvironment.h"

namespace SoundKit
{
namespace
{
// The headers give no major version: Debian's sonames.
const char kOpenAlLibrary[] = "libopenal.so.1";
const char kSndfileLibrary[] = "libsndfile.so.1";
const char kMpg123Library[] = "libmpg123.so.0";
const char kOwner[] = "The audio kit's";

std::atomic<const char*> g_LastFailure{nullptr};

extern "C" void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA's own messages (a device that does not open prints a dozen lines) go
// nowhere; its handler is set before OpenAL's ALSA backend loads it.
void QuietenAlsa()
{
    typedef int (*SetHandler)(void (*)(const char*, int, const char*, int, const char*, ...));
    // The handle is not closed, so ALSA stays loaded with this handler set. If it is absent,
    // nothing happens.
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL))
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(&SilentAlsaError);
}

void OpenOpenAl(LateLibraryLoader& loader, OpenAlCalls& calls)
{
    // OpenAL Soft reads its log level as it starts.
    SetProcessEnvironmentDefaults();
    QuietenAlsa();
    const TestConfiguration test = CurrentTest();
    loader.Open(test.openAlLibrary != nullptr ? test.openAlLibrary : kOpenAlLibrary);
    RAROD_SOUNDKIT_OPENAL_CALLS(RAROD_TAKE_LIBRARY_ENTRY)
}

void OpenSndfile(LateLibraryLoader& loader, SndfileCalls& calls)
{
    const TestConfiguration test = CurrentTest();
    loader.Open(test.sndfileLibrary != nullptr ? test.sndfileLibrary : kSndfileLibrary);
    RAROD_SOUNDKIT_SNDFILE_CALLS(RAROD_TAKE_LIBRARY_ENTRY)
}

void OpenMpg123(LateLibraryLoader& loader, Mpg123Calls& calls)
{
    const TestConfiguration test = CurrentTest();
    loader.Open(test.mpg123Library != nullptr ? test.mpg123Library : kMpg123Library);
    // mpg123_init may be called only when the library and all its entries were found.
    RAROD_SOUNDKIT_MPG123_CALLS(RAROD_TAKE_LIBRARY_ENTRY)
    if (loader.Failure().empty())
        calls.mpg123_init();
}

LateLibraries<OpenAlCalls> g_OpenAl(kOwner, &OpenOpenAl);
LateLibraries<SndfileCalls> g_Sndfile(kOwner, &OpenSndfile);
LateLibraries<Mpg123Calls> g_Mpg123(kOwner, &OpenMpg123);

template <class Calls>
bool ReadyOrKept(LateLibraries<Calls>& libraries)
{
    if (libraries.Ready())
        return true;
    // Stores a pointer, not a copy, so the text must outlive its readers; the loaders are globals.
    // A later failure replaces an earlier one.
    g_LastFailure.store(libraries.Failure().c_str(), std::memory_order_release);
    return false;
}
} // namespace

bool OpenAlReady()
{
    return ReadyOrKept(g_OpenAl);
}

bool SndfileReady()
{
    return ReadyOrKept(g_Sndfile);
}

bool Mpg123Ready()
{
    return ReadyOrKept(g_Mpg123);
}

const OpenAlCalls& Al()
{
    return g_OpenAl.Entries();
}

const SndfileCalls& Sndfile()
{
    return g_Sndfile.Entries();
}

const Mpg123Calls& Mpg123()
{
    return g_Mpg123.Entries();
}

const char* LibraryFailure()
{
    // Acquire pairs with the release store above, so a reader that sees the pointer also sees its
    // text.
    return g_LastFailure.load(std::memory_order_acquire);
}
} // namespace SoundKit
