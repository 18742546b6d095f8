/*
 * Samples animation clips stored either as a stream of cubic keys or as dense rows of evenly
 * spaced samples, and creates and destroys the memory and output that sampling needs. EvaluateClip
 * and EvaluateClipCurve pick the form by whether streamed data is present. The streamed path first
 * moves its cache to the requested time and then evaluates the cached cubics, so moving forward is
 * cheap and stepping back replays the stream from its start. The dense path keeps no state between
 * calls. The curve count stored by CreateClipMemory limits what either path evaluates.
 */
#include "Runtime/Motrix/ClipEvaluation.h"
#include <emmintrin.h>
#include <algorithm>
#include <cmath>
#include <limits>

namespace motrix
{
namespace
{
// Cache time before any seek: below every finite time, so the first such seek reads from the
// start.
const float kNegativeInfinity = -std::numeric_limits<float>::infinity();
// A frame is its time and key count, then for each key a curve index and four cubic coefficients,
// one word apiece. Three keys take 2 + 3 x 5 = 17 words.
const uint32_t kFrameHeaderWords = 2;
const uint32_t kKeyWords = 5;

bool IsStreamed(const Clip& clip)
{
    return clip.m_StreamedClip.dataSize != 0;
}

uint32_t FormCurveCount(const Clip& clip)
{
    return IsStreamed(clip) ? clip.m_StreamedClip.curveCount : clip.m_DenseClip.m_CurveCount;
}

uint32_t BindingFloatCount(const ValueArrayConstant* binding)
{
    if (binding == nullptr)
        return 0;
    const ValueConstant* values = binding->m_ValueArray.Get();
    uint32_t n = 0;
    for (uint32_t i = 0; values != nullptr && i < binding->m_Count; ++i)
        n += values[i].m_Type == kFloatType ? 1 : 0;
    return n;
}

float WordAsFloat(uint32_t word)
{
    float f;
    // Copies the bits, because reading the word through a float pointer would break the aliasing
    // rules.
    memcpy(&f, &word, sizeof f);
    return f;
}

// Both forms evaluate through these, so four curves at once give exactly
// what one curve at a time gives.
__m128 Cubic(__m128 x, __m128 t0, __m128 a, __m128 b, __m128 c, __m128 d)
{
    // Evaluates ((a dx + b) dx + c) dx + d, with dx counted from the key's own time. For a = 0, b
    // = 1, c = 2, d = 3 and dx = 2 the result is 11.
    __m128 dx = _mm_sub_ps(x, t0);
    return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, dx), b), dx), c), dx), d);
}
float CubicOne(float x, const StreamedCacheKey& k)
{
    __m128 r = Cubic(_mm_set_ss(x), _mm_set_ss(k.t0), _mm_set_ss(k.a), _mm_set_ss(k.b), _mm_set_ss(k.c),
                     _mm_set_ss(k.d));
    return _mm_cvtss_f32(r);
}

// The two rows around a time and the fraction between them; false when the
// clip has no rows or its samples do not fill them.
bool DenseRows(const DenseClip& clip, float time, const float*& rowA, const float*& rowB, float& u)
{
    const float* samples = clip.m_SampleArray.Get();
    // The sign is tested before the cast to unsigned, and the product is taken in 64 bits so that
    // large counts cannot wrap and pass the size test.
    if (clip.m_FrameCount <= 0 || samples == nullptr ||
        uint64_t(uint32_t(clip.m_FrameCount)) * clip.m_CurveCount > clip.m_SampleArraySize)
        return false;
    float whole;
    // With 10 frames at rate 10 from 0, time 0.25 gives 2.5: rows 2 and 3, fraction 0.5. Time 2
    // gives 20: both rows clamp to 9, so the fraction has no effect.
    u = std::modf((time - clip.m_BeginTime) * clip.m_SampleRate, &whole);
    const float last = float(clip.m_FrameCount - 1);
    // Clamped as floats: a huge or NaN time must not reach an integer cast.
    auto row = [last](float i) { return i >= last ? int32_t(last) : (i > 0.0f ? int32_t(i) : 0); };
    rowA = samples + size_t(row(whole)) * clip.m_CurveCount;
    rowB = samples + size_t(row(whole + 1.0f)) * clip.m_CurveCount;
    return true;
}
} // namespace

uint32_t GetClipCurveCount(const Clip* clip)
{
    if (clip == nullptr)
        return 0;
    // The two counts may differ; the smaller one keeps each curve paired with a float value to
    // write to. A missing binding gives 0.
    return std::min(FormCurveCount(*clip), BindingFloatCount(clip->m_Binding.Get()));
}

bool CreateStreamedClipCache(const StreamedClip&, uint32_t curveCount, StreamedClipCache& cache,
                             memory::Allocator& allocator)
{
    cache.keys = CreateZeroedArray<StreamedCacheKey>(allocator, curveCount, alignof(StreamedCacheKey));
    // A failed allocation leaves a count of 0, so loops over the cache never touch null keys.
    // Asking for no curves still counts as success.
    cache.curveCount = cache.keys != nullptr ? curveCount : 0;
    cache.time = kNegativeInfinity;
    cache.offset = 0;
    return curveCount == 0 || cache.keys != nullptr;
}

void DestroyStreamedClipCache(StreamedClipCache& cache, memory::Allocator& allocator)
{
    DestroyArray(allocator, cache.keys);
    cache.keys = nullptr;
    cache.curveCount = 0;
}

ClipMemory* CreateClipMemory(const Clip* clip, memory::Allocator& allocator)
{
    ClipMemory* memory = CreateZeroedRecord<ClipMemory>(allocator, alignof(ClipMemory));
    if (memory == nullptr)
        return nullptr;
    const uint32_t curves = GetClipCurveCount(clip);
    // One entry per curve of both forms; more than the binding's values
    // could ever be bound.
    uint64_t entries = 0;
    if (clip != nullptr)
    {
        entries = uint64_t(clip->m_StreamedClip.curveCount) + clip->m_DenseClip.m_CurveCount;
        const ValueArrayConstant* binding = clip->m_Binding.Get();
        entries = std::min<uint64_t>(entries, binding != nullptr ? binding->m_Count : 0);
    }
    memory->m_Bindings = CreateArray<ClipBinding>(allocator, size_t(entries), alignof(ClipBinding));
    memory->m_BindingCount = uint32_t(entries);
    for (uint32_t i = 0; memory->m_Bindings != nullptr && i < memory->m_BindingCount; ++i)
        memory->m_Bindings[i] = ClipBinding{-1, -1};
    // A dense clip gets an empty cache, as it is sampled straight from its rows.
    const uint32_t cached = clip != nullptr && IsStreamed(*clip) ? curves : 0;
    memory->m_CurveCount = curves;
    if ((entries != 0 && memory->m_Bindings == nullptr) ||
        !CreateStreamedClipCache(clip != nullptr ? clip->m_StreamedClip : StreamedClip{}, cached,
                                 memory->m_StreamedClipCache, allocator))
    {
        // If the bindings failed, the cache was never created; the zeroed record leaves its keys
        // null for this teardown.
        DestroyClipMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    DestroyArray(allocator, memory->m_Bindings);
    DestroyStreamedClipCache(memory->m_StreamedClipCache, allocator);
    allocator.Deallocate(memory);
}

ClipOutput* CreateClipOutput(const Clip* clip, memory::Allocator& allocator)
{
    ClipOutput* output = CreateZeroedRecord<ClipOutput>(allocator, alignof(ClipOutput));
    if (output == nullptr)
        return nullptr;
    const ValueArrayConstant* binding = clip != nullptr ? clip->m_Binding.Get() : nullptr;
    // A binding that counts values but has no array cannot describe an output; that clip gets a
    // bare record, as does one without a binding.
    const bool described = binding != nullptr && (binding->m_Count == 0 || !binding->m_ValueArray.IsNull());
    output->m_Values = described ? CreateValueArray(binding, allocator) : CreateValueArrayRecord(allocator, 4);
    // A value array that exists but is incomplete is also a failure, so the caller receives a
    // whole output or null.
    if (output->m_Values == nullptr || (described && !ValueArrayIsComplete(binding, output->m_Values)))
    {
        DestroyClipOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValueArray(output->m_Values, allocator);
    allocator.Deallocate(output);
}

// Plays the frames strictly earlier than the time into the cache, leaving each curve its latest
// key, and remembers where the first unplayed frame starts. Frames must be stored in ascending
// time, because the loop stops at the first one that is not earlier. With frames at 0, 1 and 2,
// seeking to 1.5 plays two, and then 2.5 plays only the third.
void SeekStreamedClip(const StreamedClip& clip, StreamedClipCache& cache, float time)
{
    if (time == cache.time)
        return;
    // A NaN on either side starts over as a smaller time does.
    if (!(time >= cache.time))
    {
        // Curves keyed only later must read 0 again, as before first use.
        for (uint32_t i = 0; i < cache.curveCount; ++i)
            cache.keys[i] = StreamedCacheKey{};
        cache.time = kNegativeInfinity;
        cache.offset = 0;
    }
    const uint32_t* words = clip.data.Get();
    const uint32_t wordCount = words != nullptr ? clip.dataSize : 0;
    uint32_t at = cache.offset / 4;
    // The min keeps the unsigned subtraction from wrapping when the cached offset lies past the
    // words, as it can when the data is null.
    while (wordCount - std::min(at, wordCount) >= kFrameHeaderWords)
    {
        const float frameTime = WordAsFloat(words[at]);
        // Checked below by dividing the room left, since keyCount x 5 could wrap for a huge count.
        const uint32_t keyCount = words[at + 1];
        // A frame that does not fit in the stored words ends the stream.
        if (!(frameTime < time) || keyCount > (wordCount - at - kFrameHeaderWords) / kKeyWords)
            break;
        const uint32_t* key = words + at + kFrameHeaderWords;
        for (uint32_t k = 0; k < keyCount; ++k, key += kKeyWords)
        {
            // The stream may hold keys for curves beyond the cached ones; they are skipped while
            // the rest of the frame still applies.
            if (key[0] >= cache.curveCount)
                continue;
            cache.keys[key[0]] = StreamedCacheKey{frameTime, WordAsFloat(key[1]), WordAsFloat(key[2]),
                                                  WordAsFloat(key[3]), WordAsFloat(key[4])};
        }
        at += kFrameHeaderWords + keyCount * kKeyWords;
    }
    cache.offset = at * 4;
    // Stores the requested time, not the last frame's, so asking again for the same time returns
    // at once.
    cache.time = time;
}

void EvaluateStreamedClip(const StreamedClip& clip, StreamedClipCache& cache, float time, float* output,
                          uint32_t count)
{
    SeekStreamedClip(clip, cache, time);
    // Outputs past the cached curves are left as they were.
    count = std::min(count, cache.curveCount);
    const StreamedCacheKey* k = cache.keys;
    const __m128 x = _mm_set1_ps(time);
    uint32_t i = 0;
    // Ten curves take two passes of four, and the loop after this one handles the last two.
    for (; i + 4 <= count; i += 4)
    {
        auto lanes = [k, i](float StreamedCacheKey::*field) {
            return _mm_setr_ps(k[i].*field, k[i + 1].*field, k[i + 2].*field, k[i + 3].*field);
        };
        __m128 r = Cubic(x, lanes(&StreamedCacheKey::t0), lanes(&StreamedCacheKey::a), lanes(&StreamedCacheKey::b),
                         lanes(&StreamedCacheKey::c), lanes(&StreamedCacheKey::d));
        // Unaligned store, so the output needs no 16-byte alignment.
        _mm_storeu_ps(output + i, r);
    }
    for (; i < count; ++i)
        output[i] = CubicOne(time, k[i]);
}

float EvaluateStreamedClipCurve(const StreamedClip& clip, StreamedClipCache& cache, float time, uint32_t curve)
{
    // Seeks before the range check, so even a curve out of range moves the cache that all curves
    // share.
    SeekStreamedClip(clip, cache, time);
    return curve < cache.curveCount ? CubicOne(time, cache.keys[curve]) : 0.0f;
}

void EvaluateDenseClip(const DenseClip& clip, float time, float* output, uint32_t count)
{
    count = std::min(count, clip.m_CurveCount);
    const float *a, *b;
    float u;
    if (!DenseRows(clip, time, a, b, u))
    {
        // Without usable rows the outputs become 0 instead of keeping values from an earlier
        // evaluation.
        std::fill(output, output + count, 0.0f);
        return;
    }
    for (uint32_t k = 0; k < count; ++k)
        output[k] = a[k] + (b[k] - a[k]) * u;
}

float EvaluateDenseClipCurve(const DenseClip& clip, float time, uint32_t curve)
{
    const float *a, *b;
    float u;
    if (curve >= clip.m_CurveCount || !DenseRows(clip, time, a, b, u))
        return 0.0f;
    return a[curve] + (b[curve] - a[curve]) * u;
}

void EvaluateClip(const Clip* clip, const ClipInput& input, ClipMemory& memory, ClipOutput& output)
{
    ValueArray* values = output.m_Values;
    if (clip == nullptr || values == nullptr || values->m_FloatValues.IsNull())
        return;
    // Bounded by both sides, so neither the clip's curves nor the output's float values are
    // overrun.
    const uint32_t count = std::min(memory.m_CurveCount, values->m_FloatCount);
    if (IsStreamed(*clip))
        EvaluateStreamedClip(clip->m_StreamedClip, memory.m_StreamedClipCache, input.m_Time,
                             values->m_FloatValues.Get(), count);
    else
        EvaluateDenseClip(clip->m_DenseClip, input.m_Time, values->m_FloatValues.Get(), count);
}

float EvaluateClipCurve(const Clip* clip, const ClipInput& input, ClipMemory& memory, uint32_t curve)
{
    if (clip == nullptr || curve >= memory.m_CurveCount)
        return 0.0f;
    if (IsStreamed(*clip))
        return EvaluateStreamedClipCurve(clip->m_StreamedClip, memory.m_StreamedClipCache, input.m_Time, curve);
    return EvaluateDenseClipCurve(clip->m_DenseClip, input.m_Time, curve);
}
} // namespace motrix
