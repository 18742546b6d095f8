#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Motrix/Fixtures/ClipBuilder.h"
#include "Runtime/Motrix/ClipEvaluation.h"
#include "Runtime/Motrix/Tests/ClipTestUtility.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
// Frames at 0 s (curve 0: a 1, d 5; curve 1: c 2, d 1) and 1 s (curve 0: d 7).
ClipDescription TwoFrameStream()
{
    ClipDescription d;
    d.streamedCurves = {{{0.0f, 1, 0, 0, 5}, {1.0f, 0, 0, 0, 7}}, {{0.0f, 0, 0, 2, 1}}};
    return d;
}

ClipDescription DenseRamp()
{
    ClipDescription d;
    d.denseFrameCount = 4;
    d.denseCurveCount = 1;
    d.sampleRate = 2.0f;
    d.beginTime = 1.0f;
    d.denseSamples = {10, 20, 30, 40};
    return d;
}

// The records one Animator evaluates a bare clip through.
struct Evaluator
{
    memory::MotrixAllocator heap{kMemAnimation};
    ClipMemory* memory;
    ClipOutput* output;
    const Clip* clip;

    explicit Evaluator(const Clip* c) : clip(c)
    {
        memory = CreateClipMemory(c, heap);
        output = CreateClipOutput(c, heap);
        EXPECT_NE(nullptr, memory);
        EXPECT_NE(nullptr, output);
    }
    ~Evaluator()
    {
        DestroyClipMemory(memory, heap);
        DestroyClipOutput(output, heap);
    }
    const float* At(float time)
    {
        EvaluateClip(clip, ClipInput{time}, *memory, *output);
        return output->m_Values->m_FloatValues.Get();
    }
    float Curve(float time, uint32_t k) { return EvaluateClipCurve(clip, ClipInput{time}, *memory, k); }
};

float WordFloat(uint32_t w)
{
    float f;
    memcpy(&f, &w, 4);
    return f;
}
} // namespace

TEST(ClipEvaluation, StreamedFramesLoadStrictlyBelowTheTimeAndRewind)
{
    for (bool throughFile : {false, true})
    {
        SCOPED_TRACE(throughFile ? "read back" : "built");
        ClipFixture f(TwoFrameStream(), throughFile);
        Evaluator e(f.Clip());
        // Nothing lies below the first frame's time.
        EXPECT_EQ(0.0f, e.At(0.0f)[0]);
        EXPECT_EQ(0.0f, e.At(0.0f)[1]);
        EXPECT_FLOAT_EQ(5.125f, e.At(0.5f)[0]);
        EXPECT_FLOAT_EQ(2.0f, e.At(0.5f)[1]);
        EXPECT_FLOAT_EQ(6.0f, e.At(1.0f)[0]);
        EXPECT_FLOAT_EQ(7.0f, e.At(1.5f)[0]);
        EXPECT_FLOAT_EQ(4.0f, e.At(1.5f)[1]);
        e.At(2.5f);
        EXPECT_FLOAT_EQ(5.008f, e.Curve(0.2f, 0));
        EXPECT_FLOAT_EQ(1.4f, e.Curve(0.2f, 1));
        // The closing frame of infinite time is never loaded.
        e.At(std::numeric_limits<float>::infinity());
        EXPECT_EQ(f.Clip()->m_StreamedClip.dataSize * 4 - 8, e.memory->m_StreamedClipCache.offset);
    }
}

TEST(ClipEvaluation, DenseRowsInterpolateAndClamp)
{
    ClipFixture f(DenseRamp(), true);
    Evaluator e(f.Clip());
    const struct
    {
        float time, value;
    } cases[] = {{1.25f, 15}, {2.4f, 38}, {3.0f, 40}, {0.9f, 8}, {0.4f, 10}, {1.0f, 10}, {9.0f, 40}};
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(c.value, e.At(c.time)[0]) << c.time;
        EXPECT_FLOAT_EQ(c.value, e.Curve(c.time, 0)) << c.time;
    }
}

// Random clips against the segments and rows evaluated here in double.
TEST(ClipEvaluation, RandomClipsMatchTheirCurvesOverForwardBackwardAndRandomRuns)
{
    Random rng(58);
    for (int trial = 0; trial < 40; ++trial)
    {
        const uint32_t curves = 1 + rng.Below(9);
        ClipDescription d;
        d.streamedCurves.resize(curves);
        std::vector<float> frameTimes;
        for (float t = 0.0f; t < 4.0f; t += rng.Range(0.05f, 0.6f))
            frameTimes.push_back(t);
        for (uint32_t k = 0; k < curves; ++k)
            for (float t : frameTimes)
                if (rng.Below(3) != 0)
                    d.streamedCurves[k].push_back(
                        {t, rng.Range(-2, 2), rng.Range(-2, 2), rng.Range(-2, 2), rng.Range(-2, 2)});
        ClipFixture f(d, trial % 2 == 0);
        Evaluator grouped(f.Clip());
        Evaluator single(f.Clip());

        auto expected = [&](uint32_t k, double x) {
            const CurveSegment* s = nullptr;
            for (const CurveSegment& seg : d.streamedCurves[k])
                if (seg.time < x)
                    s = &seg;
            if (s == nullptr)
                return 0.0;
            const double dx = x - double(s->time);
            return ((double(s->a) * dx + s->b) * dx + s->c) * dx + s->d;
        };
        // Byte offset of the first frame not below x: forward playback
        // loads each frame once.
        const StreamedClip& stream = f.Clip()->m_StreamedClip;
        auto firstFrameNotBelow = [&](float x) {
            uint32_t at = 0;
            while (WordFloat(stream.data[at]) < x)
                at += 2 + 5 * stream.data[at + 1];
            return at * 4;
        };

        std::vector<float> times;
        const int run = trial % 3;
        for (int i = 0; i < 30; ++i)
            times.push_back(run == 2 ? rng.Range(-0.5f, 4.5f) : 0.15f * float(i) - 0.3f);
        if (run == 1)
            std::reverse(times.begin(), times.end());
        uint32_t lastOffset = 0;
        for (float x : times)
        {
            const float* values = grouped.At(x);
            for (uint32_t k = 0; k < curves; ++k)
            {
                EXPECT_TRUE(Near("curve", values[k], expected(k, x))) << "curve " << k << " at " << x;
                EXPECT_EQ(values[k], single.Curve(x, k)) << "grouped and single differ";
            }
            const uint32_t offset = grouped.memory->m_StreamedClipCache.offset;
            EXPECT_EQ(firstFrameNotBelow(x), offset);
            if (run == 0)
            {
                EXPECT_GE(offset, lastOffset);
            }
            lastOffset = offset;
        }

        // The same rows as a dense clip.
        ClipDescription dense;
        dense.denseFrameCount = int32_t(1 + rng.Below(6));
        dense.denseCurveCount = curves;
        dense.sampleRate = rng.Range(0.5f, 8.0f);
        dense.beginTime = rng.Range(-1.0f, 1.0f);
        for (uint32_t i = 0; i < uint32_t(dense.denseFrameCount) * curves; ++i)
            dense.denseSamples.push_back(rng.Range(-10, 10));
        ClipFixture g(dense, trial % 2 == 1);
        Evaluator e(g.Clip());
        auto row = [&](double x, uint32_t k) {
            double f = (x - dense.beginTime) * dense.sampleRate;
            double i = std::trunc(f), u = f - i;
            auto at = [&](double r) {
                r = std::clamp(r, 0.0, double(dense.denseFrameCount - 1));
                return double(dense.denseSamples[size_t(r) * curves + k]);
            };
            return at(i) + (at(i + 1) - at(i)) * u;
        };
        for (float x : times)
        {
            // One frame before the start the rows jump from extrapolation to
            // the first row; keep clear of it.
            if (std::fabs((x - dense.beginTime) * dense.sampleRate + 1.0f) < 1e-3f)
                continue;
            const float* values = e.At(x);
            for (uint32_t k = 0; k < curves; ++k)
            {
                EXPECT_TRUE(Near("row", values[k], row(x, k), 1e-3)) << k << " at " << x;
                EXPECT_EQ(values[k], e.Curve(x, k));
            }
        }
    }
}

// Clip numbers that point outside the clip's arrays read nothing there.
TEST(ClipEvaluation, CorruptClipsStayInsideTheirArrays)
{
    // A key for a curve the clip does not count, then a frame cut short.
    ClipFixture f(TwoFrameStream());
    Clip* clip = f.constant->m_Clip.Get();
    StreamedClip& s = clip->m_StreamedClip;
    s.data[2] = 7;                 // first key of frame 0: curve 7 of 2
    {
        Evaluator e(clip);
        EXPECT_EQ(0.0f, e.At(0.5f)[0]);
        EXPECT_FLOAT_EQ(2.0f, e.At(0.5f)[1]);
    }
    s.data[2] = 0;
    const uint32_t secondFrame = 2 + 5 * 2;
    s.data[secondFrame + 1] = 1000; // more keys than words
    {
        Evaluator e(clip);
        EXPECT_FLOAT_EQ(32.0f, e.At(3.0f)[0]); // frame 1 never loads
        EXPECT_EQ(secondFrame * 4, e.memory->m_StreamedClipCache.offset);
    }
    // Without the closing frame the seek stops at the word count.
    s.data[secondFrame + 1] = 1;
    s.dataSize = secondFrame + 2 + 5;
    {
        Evaluator e(clip);
        EXPECT_FLOAT_EQ(7.0f, e.At(1e30f)[0]);
        EXPECT_EQ(s.dataSize * 4, e.memory->m_StreamedClipCache.offset);
        // A NaN time loads nothing and the next time starts over.
        e.At(std::nanf(""));
        EXPECT_FLOAT_EQ(5.125f, e.At(0.5f)[0]);
    }
    // A curve count far beyond the binding: only the bound curves exist.
    s.curveCount = 0x7FFFFFFF;
    {
        Evaluator e(clip);
        EXPECT_EQ(2u, e.memory->m_CurveCount);
        EXPECT_EQ(2u, e.memory->m_StreamedClipCache.curveCount);
        EXPECT_EQ(2u, e.memory->m_BindingCount);
        EXPECT_EQ(0.0f, e.Curve(0.5f, 5));
    }

    // Dense clips whose samples do not fill their rows read 0.
    ClipFixture g(DenseRamp());
    DenseClip& d = g.constant->m_Clip->m_DenseClip;
    for (int32_t frames : {0, -3, 5, 0x7FFFFFFF})
    {
        d.m_FrameCount = frames;
        Evaluator e(g.Clip());
        EXPECT_EQ(0.0f, e.At(1.25f)[0]) << frames;
        EXPECT_EQ(0.0f, e.Curve(0.4f, 0)) << frames;
    }
    d.m_FrameCount = 4;
    d.m_CurveCount = 2; // rows of 2 need 8 samples
    {
        Evaluator e(g.Clip());
        EXPECT_EQ(0.0f, e.Curve(1.25f, 0));
    }

    // An output smaller than the clip takes only what it holds.
    ClipFixture h(TwoFrameStream());
    h.constant->m_Clip->m_Binding->m_Count = 1;
    Evaluator e(h.Clip());
    EXPECT_EQ(1u, e.output->m_Values->m_FloatCount);
    EXPECT_FLOAT_EQ(5.125f, e.At(0.5f)[0]);
    EXPECT_EQ(0.0f, e.Curve(0.5f, 1));
}

TEST(ClipEvaluation, MemoryHasAnUnboundEntryPerCurveAndRefusalsLeaveNothing)
{
    ClipFixture f(TwoFrameStream());
    {
        Evaluator e(f.Clip());
        ASSERT_EQ(2u, e.memory->m_BindingCount);
        EXPECT_EQ(-1, e.memory->m_Bindings[1].m_NodeIndex);
        EXPECT_EQ(-std::numeric_limits<float>::infinity(), e.memory->m_StreamedClipCache.time);
    }
    for (size_t refuse = 1; refuse <= 6; ++refuse)
    {
        CountingAllocator counting;
        counting.refuse = refuse;
        ClipMemory* memory = CreateClipMemory(f.Clip(), counting);
        ClipOutput* output = CreateClipOutput(f.Clip(), counting);
        EXPECT_TRUE(memory == nullptr || output == nullptr) << refuse;
        DestroyClipMemory(memory, counting);
        DestroyClipOutput(output, counting);
        EXPECT_EQ(0u, counting.bytes) << refuse;
        EXPECT_FALSE(counting.unknownFrees);
        EXPECT_EQ(counting.announcements, counting.allocations);
    }
}
