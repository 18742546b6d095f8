/*
 * Rounds and orders rational media times, and keeps the process's one audio output pointer in an
 * atomic.
 */
#include "Classes/Rarod/MediaBackend.h"
#include <atomic>
#include <cmath>

namespace
{
std::atomic<MediaAudioOutput*> g_AudioOutput{nullptr};
}

void SetMediaAudioOutput(MediaAudioOutput* output)
{
    g_AudioOutput.store(output);
}

MediaAudioOutput* GetMediaAudioOutput()
{
    return g_AudioOutput.load();
}

MediaTime MediaTime::WithSeconds(double seconds, int32_t timescale)
{
    MediaTime t;
    t.timescale = timescale;
    // Halves round away from zero: 0.5 s at scale 25 is 12.5, stored as 13.
    t.value = llround(seconds * timescale);
    return t;
}

// Both time scales must be positive, or the order turns round.
int CompareMediaTime(const MediaTime& a, const MediaTime& b)
{
    // Cross-multiplied so that different time scales compare exactly.
    const __int128 left = (__int128)a.value * b.timescale, right = (__int128)b.value * a.timescale;
    return left < right ? -1 : left > right ? 1 : 0;
}
