/*
 * Drives the animation clip's reader with arbitrary bytes and checks what it leaves behind. Each
 * input becomes a fresh clip whose muscle clip and curves are evaluated, whose fields are checked,
 * and which is then cut by frames, written again and destroyed. A broken promise ends the process
 * through Fault, while a refused stream is only counted. The seed maker builds clips in memory and
 * returns their written bytes. Both create clips, so the classes have to be registered first.
 */
#include "Runtime/Animation/Fuzz/AnimationClipFuzzEntry.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationCurveUtility.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Misc/CoreClasses.h"
#include "Runtime/Motrix/Fixtures/ClipBuilder.h"
#include "Runtime/Motrix/ClipMuscle.h"
#include "Runtime/Motrix/MuscleClip.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace
{
// Totals for the whole process; the replay compares the read count after its seeds with the number
// of built-in seeds.
AnimationClipFuzzStats g_Stats;

// The caller owns the clip and ends it with DestroyObjectNowLocked.
AnimationClip* NewClip()
{
    AnimationClip* clip = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
    AssignNewInstanceID(clip);
    return clip;
}

// Builds keys at 0 and 1.5 seconds. The last key's out-slope takes the first key's value, so
// extreme values also end up in a slope: the "far" seed gets slopes of 3e38.
template <class T>
AnimationCurve<T> TwoKeys(const T& a, const T& b)
{
    Keyframe<T> keys[2] = {Keyframe<T>(0.0f, a), Keyframe<T>(1.5f, b)};
    keys[1].outSlope = a;
    AnimationCurve<T> curve;
    curve.SetKeys(keys, 2);
    return curve;
}

// Every evaluation of the Animator over the clip as read, at a spread of
// times, both forms and every target: whatever the file holds, nothing is
// read or written outside the clip's arrays.
void EvaluateMuscleClip(const motrix::ClipMuscleConstant* constant)
{
    if (constant == nullptr)
        return;
    motrix::memory::MotrixAllocator heap(kMemAnimation);
    motrix::MuscleClipResult* result = motrix::CreateMuscleClipResult(constant, heap);
    motrix::MuscleClipState* state = motrix::CreateMuscleClipState(constant, 1, nullptr, heap);
    if (result != nullptr && state != nullptr)
    {
        // The times also run backwards, from 1.75 to -0.3, and leave the 0 to 1 range on both
        // sides, so the previous time can lie after the current one.
        static const float kTimes[] = {0.0f, 0.25f, 0.5f, 0.99f, 1.0f, 1.75f, -0.3f, 0.1f, 40.0f};
        float previous = 0.0f;
        int target = 0;
        for (float time : kTimes)
        {
            motrix::MuscleClipSampleInput input{};
            input.m_Time = time;
            input.m_PreviousTime = previous;
            input.m_TargetIndex = target;
            // The target number also picks the other options. The fourth time, 0.99, has target 3:
            // the target time is 0.99, and both mirror and reverse are on. Even targets use target
            // time 1 without mirroring.
            input.m_TargetTime = target % 2 == 0 ? 1.0f : time;
            input.m_Mirror = uint8_t(target & 1);
            input.m_Reverse = uint8_t(target == 3);
            motrix::SampleGenericClip(*constant, input, *result, *state);
            motrix::ComputeGenericMotion(*constant, input, *result, *state);
            motrix::SampleHumanClip(*constant, input, *result, *state);
            // The index runs through 0, 3, 6 and on to 18 whatever the clip's curve count, so a
            // clip with few curves is also asked for ones past its end.
            motrix::EvaluateClipCurve(constant->m_Clip.Get(), motrix::ClipInput{time}, *state->m_ClipMemory,
                                      uint32_t(target) * 3);
            previous = time;
            target = (target + 1) % 7;
        }
    }
    motrix::DestroyMuscleClipResult(result, heap);
    motrix::DestroyMuscleClipState(state, heap);
}

// Aborting, rather than returning an error, is what makes libFuzzer report the input as a crash
// and keep it.
[[noreturn]] void Fault(const char* what, const char* path, float time)
{
    std::fprintf(stderr, "curve '%s': %s at time %g\n", path, what, double(time));
    std::abort();
}

// The reader keeps only sound keys (finite, ascending times; values and
// slopes within the bound or stepped): each curve then evaluates to finite
// values at every finite time, inside, outside and at its keys, whatever its
// wraps.
template <class Records>
void EvaluateCurves(const Records& records, bool asRead = true)
{
    static const float kTimes[] = {-3e38f, -1e6f, -40.0f, -1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 7.3f, 1e6f, 3e38f};
    for (const auto& record : records)
    {
        const auto& curve = record.curve;
        // Cuts pass asRead as false: they must still evaluate to finite values, but their keys
        // need not meet the reader's bounds.
        if (asRead && !KeysAreSound(curve))
            Fault("the reader kept keys that are not sound", record.path.c_str(),
                  curve.GetKeyCount() > 0 ? curve.GetKey(0).time : 0.0f);
        if (curve.GetKeyCount() == 0)
            continue;
        std::vector<float> times(std::begin(kTimes), std::end(kTimes));
        // Each key adds its own time and the next float after it, which falls just inside the
        // following segment. The cap of 32 keys holds a long curve to 13 + 64 = 77 times.
        for (int i = 0; i < curve.GetKeyCount() && i < 32; ++i)
            times.insert(times.end(), {curve.GetKey(i).time, std::nextafter(curve.GetKey(i).time, 1e30f)});
        for (float time : times)
        {
            if (!IsFiniteValue(curve.EvaluateClamped(time)))
                Fault("the clamped value is not finite", record.path.c_str(), time);
            // Only float curves have the wrapped Evaluate, so the call must not be compiled for
            // vectors and quaternions.
            if constexpr (std::is_same_v<std::decay_t<decltype(curve.EvaluateClamped(time))>, float>)
                if (!IsFiniteValue(curve.Evaluate(time)))
                    Fault("the wrapped value is not finite", record.path.c_str(), time);
        }
    }
}

// What the reader leaves beside the curves: a positive rate, finite bounds
// and events at finite times.
void CheckClipFields(const AnimationClip& clip)
{
    const float rate = clip.GetSampleRate();
    // Infinity is greater than zero as well, so the finite test is needed beside the comparison.
    if (!(IsFiniteValue(rate) && rate > 0.0f))
        Fault("the sample rate is not a positive number", "", rate);
    if (!IsFiniteValue(clip.GetBounds().GetCenter()) || !IsFiniteValue(clip.GetBounds().GetExtent()))
        Fault("the bounds are not finite", "", 0.0f);
    for (const AnimationEvent& event : clip.GetEvents())
        if (!IsFiniteValue(event.time))
            Fault("an event's time is not finite", "", event.time);
}

// The component's cuts of the clip by frames at its rate, as the Animation
// component adds clips: the cut curves evaluate finite too.
void EvaluateCuts(const AnimationClip& clip)
{
    // Covers a plain range, a reversed one, one far past the keys, an empty one and nearly the
    // whole int range. At a rate of 60, frames 0 to 20 become 0 to 0.333 seconds.
    static const int kFrames[][2] = {{0, 20}, {20, 0}, {-5, 1000000}, {3, 3}, {-2147483647, 2147483647}};
    const float rate = clip.GetSampleRate();
    for (const auto& frames : kFrames)
    {
        AnimationClip* cut = NewClip();
        AnimationClip::CopyCurvesInRange(clip, *cut, float(frames[0]) / rate, float(frames[1]) / rate, true);
        // A loop key may lie beyond the keys a reader keeps, as far as the frame range reaches.
        EvaluateCurves(cut->GetRotationCurves(), false);
        EvaluateCurves(cut->GetPositionCurves(), false);
        EvaluateCurves(cut->GetScaleCurves(), false);
        EvaluateCurves(cut->GetFloatCurves(), false);
        DestroyObjectNowLocked(cut);
    }
}

// Writes with the same last argument, 0, that FuzzAnimationClipInput reads with, so the seeds
// match what it expects.
std::vector<uint8_t> BytesOf(AnimationClip& clip)
{
    dynamic_array<uint8_t> bytes;
    WriteObjectToMemory(clip, bytes, 0);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
} // namespace

AnimationClipFuzzStats& GetAnimationClipFuzzStats()
{
    return g_Stats;
}

void SetUpAnimationClipFuzzing()
{
    // A clip class that is already registered means the set-up was done, so a repeated call
    // changes nothing.
    if (FindClassRecord(CLASS_AnimationClip) != nullptr)
        return;
    RegisterCoreClasses();
    RegisterAnimationClasses();
    RegisterEngineClassCallbacks();
    RunClassRegistrations();
    if (!MessageRegistryExists())
        CreateMessageRegistry();
}

// Returns 0 for refused input too, as libFuzzer expects of an ordinary run.
int FuzzAnimationClipInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    bytes.assign(data, data + size);
    AnimationClip* clip = NewClip();
    // A refused clip goes through the same checks as one that was read: whatever the reader had
    // filled in before it gave up must be sound as well.
    if (ReadObjectFromMemory(*clip, bytes, 0))
        ++g_Stats.read;
    else
        ++g_Stats.refused;
    EvaluateMuscleClip(clip->GetMuscleClip());
    EvaluateCurves(clip->GetRotationCurves());
    EvaluateCurves(clip->GetPositionCurves());
    EvaluateCurves(clip->GetScaleCurves());
    EvaluateCurves(clip->GetFloatCurves());
    // Has to come before the cuts, which divide frame numbers by the sample rate checked here.
    CheckClipFields(*clip);
    EvaluateCuts(*clip);
    // Whatever was read must write again.
    dynamic_array<uint8_t> again(kMemSerializationTemp);
    // The written bytes are not compared with the input; the step only requires that writing gets
    // through.
    WriteObjectToMemory(*clip, again, 0);
    DestroyObjectNowLocked(clip);
    return 0;
}

std::vector<std::vector<uint8_t>> MakeAnimationClipSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    AnimationClip* empty = NewClip();
    seeds.push_back(BytesOf(*empty));

    AnimationClip* full = NewClip();
    full->SetName("Seed");
    QuaternionCurve rotation;
    rotation.path = "root/spine";
    // Both rotations have unit length but a negative dot product, -0.8, so the seed holds
    // neighbouring keys in opposite hemispheres.
    rotation.curve = TwoKeys(Quaternionf(0, 0, 0, 1), Quaternionf(0, 0.6f, 0, -0.8f));
    full->GetRotationCurves().push_back(rotation);
    Vector3Curve position;
    position.path = "root";
    position.curve = TwoKeys(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    full->GetPositionCurves().push_back(position);
    full->GetScaleCurves().push_back(position);
    FloatCurve property;
    property.path = "lamp";
    property.attribute = "m_Intensity";
    property.classID = 108;
    property.curve = TwoKeys(0.0f, 1.0f);
    full->GetFloatCurves().push_back(property);
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "Step";
    full->AddEventSorted(event);
    seeds.push_back(BytesOf(*full));

    // With a built muscle clip (streamed curves driving motion, root and a
    // muscle, one value delta), plain and compressed; then its dense form.
    motrix::ClipMuscleConstant* muscle = full->GetMuscleClip();
    motrix::memory::ChainedAllocator arrays(4096);
    motrix::ClipDescription description;
    description.streamedCurves = {{{0.0f, 0, 0, 1, 0}, {0.5f, 0, 0, 0, 0.5f}},
                                  {{0.0f, 0, 0, 0, 1}},
                                  {{0.25f, 1, 0, 0, 0.2f}},
                                  {{0.0f, 0, 0.3f, 0, 0}}};
    description.channels = {{motrix::kMotionPositionChannel, 0},
                            {motrix::kMotionRotationChannel + 3, 1},
                            {motrix::kRootPositionChannel + 1, 2},
                            {motrix::kBodyMuscleChannel, 3}};
    motrix::Clip* clipData = muscle->m_Clip.Get();
    // Keeps the clip's own data, because useBuilt overwrites it with data whose arrays belong to
    // the local allocator.
    const motrix::Clip saved = *clipData;
    // Takes only the clip data and the index array from the built constant. The other fields stay,
    // so the loop blend and the value delta set after the first call are still there for the dense
    // seed.
    const auto useBuilt = [&](const motrix::ClipDescription& d) {
        const motrix::ClipMuscleConstant* b = motrix::BuildClipMuscleConstant(d, arrays);
        *clipData = *b->m_Clip;
        std::copy(b->m_IndexArray, b->m_IndexArray + motrix::ClipMuscleConstant::kIndexArrayCount,
                  muscle->m_IndexArray);
    };
    useBuilt(description);
    muscle->m_LoopBlend = true;
    muscle->m_ValueArrayDeltaCount = 1;
    muscle->m_ValueArrayDelta = motrix::CreateValueDeltaArray(arrays, 1, 4);
    seeds.push_back(BytesOf(*full));
    // The flag is not reset, so the dense seed further down is written in the compressed form too.
    full->SetCompressed(true);
    seeds.push_back(BytesOf(*full));
    motrix::ClipDescription dense;
    dense.denseFrameCount = 3;
    dense.denseCurveCount = 2;
    // Three frames of two curves make six samples; the counts above and this list have to change
    // together.
    dense.denseSamples = {0, 1, 0.5f, 1, 1, 1};
    dense.channels = {{motrix::kRootPositionChannel, 0}, {motrix::kRootRotationChannel + 3, 1}};
    useBuilt(dense);
    seeds.push_back(BytesOf(*full));
    // Numbers no writer of a sound clip makes: a falling-infinite slope,
    // keys near the float's end, no sample rate and bounds that are not finite.
    AnimationClip* hostile = NewClip();
    Vector3Curve steep;
    steep.path = "steep";
    steep.curve = TwoKeys(Vector3f(0, 0, 0), Vector3f(-std::numeric_limits<float>::infinity(), 0, 0));
    hostile->GetPositionCurves().push_back(steep);
    Vector3Curve far;
    far.path = "far";
    far.curve = TwoKeys(Vector3f(3e38f, -3e38f, 0), Vector3f(-3e38f, 3e38f, 0));
    hostile->GetPositionCurves().push_back(far);
    hostile->SetSampleRate(0.0f);
    hostile->SetBounds(AABB(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0), Vector3f(1, 1, 1)));
    // The replay fails unless every built-in seed reads, so the reader must accept this stream and
    // still leave only sound keys, a positive rate and finite bounds.
    seeds.push_back(BytesOf(*hostile));
    DestroyObjectNowLocked(hostile);
    // The arrays live in this function's allocator: unlink them first.
    *clipData = saved;
    muscle->m_ValueArrayDelta = nullptr;
    muscle->m_ValueArrayDeltaCount = 0;
    DestroyObjectNowLocked(full);
    DestroyObjectNowLocked(empty);
    return seeds;
}
