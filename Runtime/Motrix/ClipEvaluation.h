#pragma once
// Evaluation of a muscle clip's curves at a time in seconds: the streamed
// form (cubic segments read forward through a per-Animator cache) and the
// dense form (rows sampled at a fixed rate). Curve k writes float k of the
// clip's output.
//
// Clip data comes from files, so nothing here trusts its stored numbers: a
// clip has as many curves as its form counts and its binding holds floats
// (the smaller of the two, fixed when the memory is made); a key naming a
// curve beyond the cache is skipped; a curve index outside the clip reads 0;
// a dense clip whose samples do not fill its rows reads 0; the streamed seek
// stops at the stored word count.
#include <cstdint>
#include "Runtime/Motrix/Allocator.h"
#include "Runtime/Motrix/ClipMuscle.h"
#include "Runtime/Motrix/ValueArray.h"

namespace motrix
{
// One loaded segment: start time t0 and the coefficients; the value at x is
// ((a dx + b) dx + c) dx + d with dx = x - t0.
struct StreamedCacheKey
{
    float t0, a, b, c, d;
};

struct StreamedClipCache
{
    StreamedCacheKey* keys;
    uint32_t curveCount;
    float time;      // negative infinity before first use
    uint32_t offset; // byte offset of the first frame not loaded yet
};

// The skeleton node and the component kind (the float's index inside an
// xform) a curve drives; -1 for both until the Animator binds the clip.
struct ClipBinding
{
    int32_t m_NodeIndex;
    int32_t m_Kind;
};

struct ClipMemory
{
    ClipBinding* m_Bindings;
    uint32_t m_BindingCount;
    StreamedClipCache m_StreamedClipCache;
    uint32_t m_CurveCount; // the curves any reader may ask for
};

struct ClipOutput
{
    ValueArray* m_Values;
};

struct ClipInput
{
    float m_Time;
};

// The curves of the clip's active form (streamed when it has data words,
// else dense) that its binding gives a float each. 0 for a null clip.
uint32_t GetClipCurveCount(const Clip* clip);

// Null when the allocator refuses a block (nothing is left behind).
ClipMemory* CreateClipMemory(const Clip* clip, memory::Allocator& allocator);
void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator);
ClipOutput* CreateClipOutput(const Clip* clip, memory::Allocator& allocator);
void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator);

// Fills the cache for curveCount curves (zeroed keys, time negative
// infinity, offset 0); false when the keys are refused (the cache is then
// empty).
bool CreateStreamedClipCache(const StreamedClip& clip, uint32_t curveCount, StreamedClipCache& cache,
                             memory::Allocator& allocator);
void DestroyStreamedClipCache(StreamedClipCache& cache, memory::Allocator& allocator);

// Loads every frame whose time is strictly below the time; a smaller time
// than the cache's rewinds to the start first.
void SeekStreamedClip(const StreamedClip& clip, StreamedClipCache& cache, float time);
// Seek, then the first count cached curves (at most the cache's) into
// output, in groups of four and then one by one, with the same results.
void EvaluateStreamedClip(const StreamedClip& clip, StreamedClipCache& cache, float time, float* output,
                          uint32_t count);
float EvaluateStreamedClipCurve(const StreamedClip& clip, StreamedClipCache& cache, float time, uint32_t curve);

// The first count curves (at most m_CurveCount) interpolated between two rows.
void EvaluateDenseClip(const DenseClip& clip, float time, float* output, uint32_t count);
float EvaluateDenseClipCurve(const DenseClip& clip, float time, uint32_t curve);

// Every curve the memory and the output both hold, curve k into float k.
void EvaluateClip(const Clip* clip, const ClipInput& input, ClipMemory& memory, ClipOutput& output);
// One curve; 0 for a curve outside the clip.
float EvaluateClipCurve(const Clip* clip, const ClipInput& input, ClipMemory& memory, uint32_t curve);
} // namespace motrix
