#pragma once
// Builds muscle clips from plain descriptions, for the tests' fixtures: cubic
// segments per curve become the streamed form's frames (ended by a frame of
// infinite time without keys, so the seek stops inside the data), rows
// become the dense form, and each curve gets one float value in the binding.
// Every record lands in the given chained allocator and lives as long as it.
#include <cstdint>
#include <utility>
#include <vector>
#include "Runtime/Motrix/Allocator.h"
#include "Runtime/Motrix/ClipMuscle.h"

namespace motrix
{
// A segment of one curve from its start time until the curve's next segment:
// ((a dx + b) dx + c) dx + d with dx the time since the start.
struct CurveSegment
{
    float time;
    float a, b, c, d;
};

struct ClipDescription
{
    // Streamed form: the segments of each curve, in time order. Used when
    // any curve has a segment.
    std::vector<std::vector<CurveSegment>> streamedCurves;
    // Dense form: frameCount rows of curveCount samples, row after row.
    int32_t denseFrameCount = 0;
    uint32_t denseCurveCount = 0;
    float sampleRate = 30.0f;
    float beginTime = 0.0f;
    std::vector<float> denseSamples;
    // The binding's value identifiers, one float per curve; empty gives
    // 1, 2, 3, ... for the curves in order.
    std::vector<uint32_t> valueIDs;
    // Muscle channels and the curves that drive them; others stay -1.
    std::vector<std::pair<int32_t, int32_t>> channels;
};

// The streamed words of the segments: frames in increasing time, the keys of
// one time in curve order, then the closing frame.
std::vector<uint32_t> MakeStreamedClipData(const std::vector<std::vector<CurveSegment>>& curves);

// The clip records; null when the allocator refuses a block.
Clip* BuildClip(const ClipDescription& description, memory::Allocator& allocator);
// A default constant (every flag as ClipMuscleConstant() sets it) over the
// built clip with the described channels.
ClipMuscleConstant* BuildClipMuscleConstant(const ClipDescription& description, memory::Allocator& allocator);
} // namespace motrix
