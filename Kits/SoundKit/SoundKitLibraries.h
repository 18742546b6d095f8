#pragma once
// The audio kit's three libraries, OpenAL Soft, libsndfile and libmpg123,
// each opened when the kit first needs it (the output, a WAV or Ogg file, an
// MPEG file), not with the process: linked in, they and the twenty libraries
// under them (ALSA, sndio, the codecs) were mapped and started before main in
// every run, one that plays no sound too. Each call goes through the entries
// taken here. A library that does not load, or lacks an entry, fails what
// needed it with kResultPlugin, whose text is then the reason.
#include <AL/al.h>
#include <AL/alc.h>
#include <mpg123.h>
#include <sndfile.h>
#include "Runtime/Utilities/LateLibraries.h"

#define RAROD_SOUNDKIT_OPENAL_CALLS(X) \
    X(alBufferData) \
    X(alDeleteBuffers) \
    X(alDeleteSources) \
    X(alGenBuffers) \
    X(alGenSources) \
    X(alGetEnumValue) \
    X(alGetError) \
    X(alGetSourcei) \
    X(alSourcePlay) \
    X(alSourceQueueBuffers) \
    X(alSourceStop) \
    X(alSourceUnqueueBuffers) \
    X(alSourcei) \
    X(alcCloseDevice) \
    X(alcCreateContext) \
    X(alcDestroyContext) \
    X(alcGetProcAddress) \
    X(alcGetString) \
    X(alcIsExtensionPresent) \
    X(alcMakeContextCurrent) \
    X(alcOpenDevice)

#define RAROD_SOUNDKIT_SNDFILE_CALLS(X) \
    X(sf_close) \
    X(sf_command) \
    X(sf_open_virtual) \
    X(sf_readf_float) \
    X(sf_readf_int) \
    X(sf_readf_short) \
    X(sf_seek)

#define RAROD_SOUNDKIT_MPG123_CALLS(X) \
    X(mpg123_close) \
    X(mpg123_delete) \
    X(mpg123_format) \
    X(mpg123_format_none) \
    X(mpg123_getformat) \
    X(mpg123_init) \
    X(mpg123_length) \
    X(mpg123_new) \
    X(mpg123_open_handle) \
    X(mpg123_param) \
    X(mpg123_read) \
    X(mpg123_replace_reader_handle) \
    X(mpg123_scan) \
    X(mpg123_seek)

namespace SoundKit
{
struct OpenAlCalls
{
    RAROD_SOUNDKIT_OPENAL_CALLS(RAROD_LIBRARY_ENTRY)
};
struct SndfileCalls
{
    RAROD_SOUNDKIT_SNDFILE_CALLS(RAROD_LIBRARY_ENTRY)
};
struct Mpg123Calls
{
    RAROD_SOUNDKIT_MPG123_CALLS(RAROD_LIBRARY_ENTRY)
};

// True once the library's entries can be called (it is opened on the first
// call, from any thread); false, its reason kept for ResultText, otherwise.
bool OpenAlReady();
bool SndfileReady();
bool Mpg123Ready();
// The entries, once the library's Ready has answered true.
const OpenAlCalls& Al();
const SndfileCalls& Sndfile();
const Mpg123Calls& Mpg123();

// Why the last library the kit needed did not load; null while none failed.
const char* LibraryFailure();
} // namespace SoundKit
