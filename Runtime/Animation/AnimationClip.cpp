/*
 * Stores an animation clip's curves, events and muscle constant, and edits, cuts, compresses and
 * serializes them. Curve and event edits end in ClipWasModified, which notifies the motion's
 * users, drops the cached range and passes the state list to one shared callback.
 * TransferCurvesAndEvents is the single field list behind reading, writing, type-tree building and
 * reference remapping, which keeps their field order the same. TransferRead then repairs or drops
 * bad values, and AwakeAfterLoad sends the notice that reading leaves out. The muscle constant
 * lives in the clip's own allocator, so its pointer is cleared before that memory is released.
 */
#include "Runtime/Animation/AnimationClip.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Animation/AnimationCurveUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Motrix/ClipMuscle.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/FiniteNumbers.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(Motion, true)
RAROD_IMPLEMENT_CLASS(AnimationClip, false)

namespace
{
// One callback serves all clips. It is null until SetClipChangedCallback runs, so both places that
// call it test it first.
AnimationClip::ClipChangedCallback s_ClipChangedCallback = nullptr;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// An inverted range: the first real time replaces both ends through min and max. No range taken
// from real times equals it, so it also marks the cache as empty.
const std::pair<float, float> kRangeNotComputed(kInfinity, -kInfinity);

void ReportClipError(const std::string& message)
{
    // The line number passed is that of this helper, so the message text alone tells the callers
    // apart.
    EmitLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0, 0);
}

void RegisterAnimationClipClass()
{
    // Registers only when no record exists yet for the class ID, so a second call does no harm.
    if (FindClassRecord(CLASS_AnimationClip) == nullptr)
        AnimationClip::RegisterClass();
}

void InitializeAnimationClipClass()
{
    // Data that stores the flag under m_UseCompression is still read into m_Compressed, the name
    // the transfer below uses.
    GetTransferNameConversions().AddFieldRename("AnimationClip", "m_UseCompression", "m_Compressed");
}

void RegisterMotionClass()
{
    if (FindClassRecord(CLASS_Motion) == nullptr)
        Motion::RegisterClass();
}

bool StartsWith(const EngineString& text, const char* prefix)
{
    // A text shorter than the prefix differs at its terminator, so it never matches.
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// One transform curve set: which list, its two whole names, its letters and
// the error for removing a single component.
enum TransformCurveSet
{
    kNoTransformSet,
    kRotationSet,
    kPositionSet,
    kScaleSet
};

// Matches by prefix, so the whole name "m_LocalRotation" and a component such as
// "m_LocalRotation.x" fall into the same set. The caller tells the two apart later. Other
// Transform properties get kNoTransformSet and are kept as float curves.
TransformCurveSet TransformSetOfProperty(const EngineString& property)
{
    if (StartsWith(property, "m_LocalRotation") || StartsWith(property, "localRotation"))
        return kRotationSet;
    if (StartsWith(property, "m_LocalPosition") || StartsWith(property, "localPosition"))
        return kPositionSet;
    if (StartsWith(property, "m_LocalScale") || StartsWith(property, "localScale"))
        return kScaleSet;
    return kNoTransformSet;
}

// Component index of the property's last letter; -1 when not one of the set.
int ComponentOfProperty(const EngineString& property, int componentCount)
{
    if (property.empty())
        return -1;
    static const char kLetters[] = {'x', 'y', 'z', 'w'};
    // "m_LocalPosition.y" ends in y and gives 1. A last letter w gives 3 for rotations, but -1
    // when only three components are allowed. The whole name "localScale" ends in e and gives -1.
    const char last = property[property.size() - 1];
    for (int i = 0; i < componentCount; ++i)
        if (last == kLetters[i])
            return i;
    return -1;
}

template <class Records>
int FindRecordByPath(const Records& records, const EngineString& path)
{
    // The first record with the path wins, and -1 stands for none. Transform curves are looked up
    // by path alone because each set has its own list.
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].path == path)
            return int(i);
    return -1;
}

template <class Records>
void WidenRange(const Records& records, std::pair<float, float>& range)
{
    for (const auto& record : records)
    {
        // Only widens the range passed in, so the lists can be folded in one after another in any
        // order.
        const std::pair<float, float> r = record.curve.GetRange();
        range.first = std::min(range.first, r.first);
        range.second = std::max(range.second, r.second);
    }
}

// Fresh records cut from the source's; the caller fills the other fields.
template <class Records, class CopyFields>
void AppendCurvesInRange(const Records& source, Records& destination, float lo, float hi, bool addLoopFrame,
                         float loopTime, CopyFields copyFields)
{
    // By index: the destination may be the source's own list.
    const size_t count = source.size();
    // The count is taken before the loop, so records appended to the same list are not cut again.
    // Testing source.size() here would make the loop chase its own output.
    for (size_t i = 0; i < count; ++i)
    {
        typename Records::value_type fresh;
        // A false return adds no record, so the destination may gain fewer curves than the source
        // holds.
        if (!CopyKeyRange(source[i].curve, fresh.curve, lo, hi))
            continue;
        fresh.path = source[i].path;
        // The hash can be taken over unchanged because the fresh record keeps the source's path
        // and, for float curves, also its attribute, class and script through copyFields.
        fresh.keyHash = source[i].keyHash;
        copyFields(source[i], fresh);
        // Both ends are set to Once, whatever wrap modes the source curve had.
        fresh.curve.SetPreWrapFromWrapMode(kWrapModeOnce);
        fresh.curve.SetPostWrapFromWrapMode(kWrapModeOnce);
        if (addLoopFrame)
        {
            AddLoopKey(fresh.curve, loopTime);
            // AlignLoopKey is applied to rotation records alone and must follow AddLoopKey, since
            // it works on the key just added. The compile-time test keeps the call out of the
            // other record types.
            if constexpr (std::is_same_v<typename Records::value_type, QuaternionCurve>)
                AlignLoopKey(fresh.curve);
        }
        destination.push_back(fresh);
    }
}
} // namespace

// Replaces the callback for all clips; null switches the state notices off. The callback must
// accept a null clip, which the destructor passes to say that the clip is going away.
void SetClipChangedCallback(AnimationClip::ClipChangedCallback callback)
{
    s_ClipChangedCallback = callback;
}

// ---------------------------------------------------------------------------
// Motion

void Motion::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterMotionClass, nullptr, nullptr, nullptr);
}

Motion::Motion(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this, kMemDynamicArray) {}

Motion::~Motion()
{
    // Runs after the derived destructor, so an AnimationClip has already sent its last notice to
    // the users when the list is emptied.
    m_Users.Clear();
}

// ---------------------------------------------------------------------------
// AnimationClip

void AnimationClip::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterAnimationClipClass, &InitializeAnimationClipClass, nullptr, nullptr);
}

// A new clip has no muscle constant; EnsureMuscleClip makes one when the clip is first read or
// written. The sample rate of 60 is also what TransferRead falls back to.
AnimationClip::AnimationClip(MemLabelId label, ObjectCreationMode mode)
    : Motion(label, mode),
      m_SampleRate(60.0f),
      m_Compressed(false),
      m_WrapMode(kWrapModeDefault),
      m_RotationCurves(kMemAnimation),
      m_PositionCurves(kMemAnimation),
      m_ScaleCurves(kMemAnimation),
      m_FloatCurves(kMemAnimation),
      m_Events(kMemAnimation),
      m_AnimationType(kLegacy),
      m_ClipAllocator(4096),
      m_MuscleClip(nullptr),
      m_MuscleClipSize(0),
      m_CachedRange(0.0f, 0.0f),
      m_Bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f))
{
}

AnimationClip* AnimationClip::Create(MemLabelId label, ObjectCreationMode mode)
{
    // The label is given twice: once for the allocation and once as the constructor's argument.
    return RAROD_NEW(AnimationClip, label, label, mode);
}

AnimationClip::~AnimationClip()
{
    // The states forget the clip before anything of it goes.
    if (s_ClipChangedCallback != nullptr)
        s_ClipChangedCallback(nullptr, m_StateList);
    // Cleared before the users are told, so one that asks for the constant during the notice gets
    // null, and before Release frees the memory it points into.
    m_MuscleClip = nullptr;
    NotifyUsers(kDidModifyMotion);
    m_ClipAllocator.Release();
    m_Events.clear();
    m_FloatCurves.clear();
    m_ScaleCurves.clear();
    m_PositionCurves.clear();
    m_RotationCurves.clear();
    m_StateList.clear();
}

// Reading resets the cached range but tells no one. This is where users and states learn of the
// loaded curves.
void AnimationClip::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    ClipWasModified();
}

void AnimationClip::ClipWasModified()
{
    NotifyUsers(kDidModifyMotion);
    // Reset before the states' callback runs, so a GetRange call made from there is computed from
    // the new curves.
    m_CachedRange = kRangeNotComputed;
    ClipWasModifiedForStatesOnly();
}

// Leaves the cached range and the motion's users alone, which suits changes that do not move any
// key in time.
void AnimationClip::ClipWasModifiedForStatesOnly()
{
    if (s_ClipChangedCallback != nullptr)
        s_ClipChangedCallback(this, m_StateList);
}

// Gives the first and last time of all curves and events, and caches the result until
// ClipWasModified or a read resets it. Curves spanning 0.5 to 2 with a last event at 3 give 0.5 to
// 3. A clip without any content gives 0 to 1, so its length is not zero.
std::pair<float, float> AnimationClip::GetRange()
{
    if (m_CachedRange != kRangeNotComputed)
        return m_CachedRange;
    std::pair<float, float> range = kRangeNotComputed;
    WidenRange(m_RotationCurves, range);
    WidenRange(m_PositionCurves, range);
    WidenRange(m_ScaleCurves, range);
    WidenRange(m_FloatCurves, range);
    if (!m_Events.empty())
    {
        // Looking at the first and last event is enough only while the events are in time order,
        // as AddEventSorted keeps them.
        range.first = std::min(range.first, m_Events[0].time);
        range.second = std::max(range.second, m_Events.back().time);
    }
    if (range == kRangeNotComputed)
        range = std::make_pair(0.0f, 1.0f);
    m_CachedRange = range;
    return range;
}

// Sets, replaces or, when the curve is null, removes the curve of one property. Position, rotation
// and scale of a Transform go into per-path vector curves, one component at a time. Anything else
// is a float curve of its own. A refused class or curve is reported and leaves the clip as it was.
void AnimationClip::SetCurveByName(const EngineString& path, int classID, PPtr<MonoScript> script,
                                   const EngineString& property, const AnimationCurveFloat* curve)
{
    if (classID == -1)
    {
        ReportClipError("Can't assign curve because the type does not inherit from Component.");
        return;
    }
    if (curve != nullptr && !KeysAreSound(*curve))
    {
        ReportClipError("Can't assign curve because its keys' times are not finite and ascending or its values or "
                        "slopes are not finite numbers or too large.");
        return;
    }

    const TransformCurveSet set = classID == CLASS_Transform ? TransformSetOfProperty(property) : kNoTransformSet;
    if (set != kNoTransformSet)
    {
        // Indexed by TransformCurveSet, so the rows must keep the enum's order. The empty first
        // row stands for kNoTransformSet, which does not get here.
        static const char* const kWholeNames[][2] = {
            {}, {"m_LocalRotation", "localRotation"}, {"m_LocalPosition", "localPosition"}, {"m_LocalScale", "localScale"}};
        if (curve == nullptr)
        {
            // One record holds all components of a path, so removal takes the whole name:
            // "m_LocalPosition" removes the record, while "m_LocalPosition.x" is refused with an
            // error.
            if (property != kWholeNames[set][0] && property != kWholeNames[set][1])
            {
                if (set == kRotationSet)
                    ReportClipError("Can't remove individual animation rotation curve " + std::string(property.c_str()) +
                                    " you must remove the entire animation curve with m_LocalRotation.");
                else if (set == kPositionSet)
                    ReportClipError("Can't remove individual position animation curve " + std::string(property.c_str()) +
                                    " you must remove the entire animation curve with m_LocalPosition.");
                else
                    ReportClipError("Can't remove individual scale animation curve " + std::string(property.c_str()) +
                                    " you must remove the entire animation curve with m_LocalScale.");
                return;
            }
            // The generic lambda lets one body serve three record types. It returns false when the
            // path has no record, and then no notice is sent.
            const auto eraseAt = [&](auto& records) {
                const int index = FindRecordByPath(records, path);
                if (index < 0)
                    return false;
                records.erase(records.begin() + index);
                return true;
            };
            const bool erased = set == kRotationSet   ? eraseAt(m_RotationCurves)
                                : set == kPositionSet ? eraseAt(m_PositionCurves)
                                                      : eraseAt(m_ScaleCurves);
            if (erased)
                ClipWasModified();
            return;
        }

        // Finds the path's record or appends one, then merges the curve in as a single component.
        // Setting "m_LocalPosition.x" and later "m_LocalPosition.y" on one path thus fills
        // components 0 and 1 of the same record.
        const auto combineInto = [&](auto& records, int componentCount) {
            int index = FindRecordByPath(records, path);
            if (index < 0)
            {
                index = int(records.size());
                records.emplace_back().path = path;
            }
            const int component = ComponentOfProperty(property, componentCount);
            if (component < 0)
            {
                ReportClipError("Can't assign curve because " + std::string(property.c_str()) +
                                " is not a valid Transform property.");
                return;
            }
            CombineComponentCurve(*curve, component, records[size_t(index)].curve);
        };
        if (set == kRotationSet)
            combineInto(m_RotationCurves, 4);
        else if (set == kPositionSet)
            combineInto(m_PositionCurves, 3);
        else
            combineInto(m_ScaleCurves, 3);
        ClipWasModified();
        return;
    }

    int found = -1;
    // A float curve is identified by class, path, attribute and script together. The same field
    // name on two scripts gives two curves. The search stops at the first match.
    for (size_t i = 0; i < m_FloatCurves.size() && found < 0; ++i)
    {
        const FloatCurve& record = m_FloatCurves[i];
        if (record.classID == classID && record.path == path && record.attribute == property && record.script == script)
            found = int(i);
    }
    if (curve == nullptr)
    {
        // Removing a curve that is not there changes nothing, so no notice is sent.
        if (found < 0)
            return;
        m_FloatCurves.erase(m_FloatCurves.begin() + found);
        ClipWasModified();
        return;
    }
    if (found >= 0)
    {
        // Only the keys are replaced; the fields that identify the record stay as they are.
        m_FloatCurves[size_t(found)].curve = *curve;
    }
    else
    {
        FloatCurve& record = m_FloatCurves.emplace_back();
        record.path = path;
        record.attribute = property;
        record.classID = classID;
        record.script = script;
        record.curve = *curve;
    }
    ClipWasModified();
}

// Removes the curves of all four lists but keeps the events, so GetRange then depends on the
// events alone.
void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    ClipWasModified();
}

void AnimationClip::AddEventSorted(const AnimationEvent& event)
{
    // Events are found by time: one at no finite time is never reached and a
    // NaN one would break the order.
    if (!std::isfinite(event.time))
    {
        ReportNumberOnce("AnimationClip.AddEvent time",
                         "AnimationClip.AddEvent: the event's time is not a finite number; the event is not added");
        return;
    }
    // Stops at the first event that is not earlier, so an event at an equal time goes in front of
    // those already there. Adding one at 2 to events at 1, 2 and 2 puts it at index 1.
    AnimationEvent* position = m_Events.begin();
    while (position != m_Events.end() && position->time < event.time)
        ++position;
    m_Events.insert(position, event);
    ClipWasModified();
}

void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& record : m_RotationCurves)
        EnsureContinuity(record.curve);
    // Tells the states only: users get no notice and the cached range stays as it is.
    ClipWasModifiedForStatesOnly();
}

// Appends the cut curves to those the destination already has; events, sample rate and wrap mode
// are not copied. Source and destination may be the same clip. The range may be given in either
// order.
void AnimationClip::CopyCurvesInRange(const AnimationClip& source, AnimationClip& destination, float first, float last,
                                      bool addLoopFrame)
{
    // Sound keys lie within kMaxKeyTime: a range beyond it cuts the same keys
    // and keeps the loop key at a time curves evaluate on.
    const float lo = std::clamp(std::min(first, last), -kMaxKeyTime, kMaxKeyTime);
    // With first 2 and last 1, lo becomes 1 and hi becomes 2.
    const float hi = std::clamp(std::max(first, last), -kMaxKeyTime, kMaxKeyTime);
    // A frame of no more than a thousand seconds: the loop key stays at a time curves evaluate on.
    const float rate = std::isfinite(source.m_SampleRate) ? std::max(source.m_SampleRate, 0.001f) : 60.0f;
    // The loop key's time is counted from the start of the range and lies one frame past its
    // length. A range from 1 to 2 at 60 frames a second gives 1 + 1/60, about 1.017.
    const float loopTime = (hi - lo) + 1.0f / rate;
    const auto pathOnly = [](const auto&, auto&) {};
    AppendCurvesInRange(source.m_RotationCurves, destination.m_RotationCurves, lo, hi, addLoopFrame, loopTime, pathOnly);
    AppendCurvesInRange(source.m_PositionCurves, destination.m_PositionCurves, lo, hi, addLoopFrame, loopTime, pathOnly);
    AppendCurvesInRange(source.m_ScaleCurves, destination.m_ScaleCurves, lo, hi, addLoopFrame, loopTime, pathOnly);
    AppendCurvesInRange(source.m_FloatCurves, destination.m_FloatCurves, lo, hi, addLoopFrame, loopTime,
                        [](const FloatCurve& from, FloatCurve& to) {
                            to.attribute = from.attribute;
                            to.classID = from.classID;
                            to.script = from.script;
                        });
    // One notice after all four lists, so users and states do not see a half-copied clip.
    destination.ClipWasModified();
}

// ---------------------------------------------------------------------------
// Compressed rotation curves

void AnimationClip::CompressRotationCurves(CompressedCurves& output) const
{
    // Output and source records match by index. The clip's own curves stay as they are, since the
    // method is const.
    output.resize_initialized(m_RotationCurves.size());
    bool reported = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const AnimationCurveQuat& curve = m_RotationCurves[i].curve;
        CompressedAnimationCurve::CompressQuaternionCurve(output[i], m_RotationCurves[i]);
        // Looking at the first key is enough because sound keys ascend in time. The small
        // tolerance lets -0.000001 pass while -0.1 is reported. The flag limits this to one
        // message per call, and the curve is compressed either way.
        if (!reported && curve.GetKeyCount() > 0 && curve.GetKey(0).time < -0.00001f)
        {
            reported = true;
            EmitLogMessage(FormatToString("Animation Clip %s contains negative time keys. This may cause your "
                                          "animation to look wrong, as negative time keys are not supported in "
                                          "compressed animation clips!",
                                          GetName())
                               .c_str(),
                           0, "", __LINE__, kLogModeLog, GetInstanceID(), 0);
        }
    }
}

void AnimationClip::DecompressRotationCurves(const CompressedCurves& input)
{
    // The list takes the input's size first, so a corrupt curve costs only its own keys and the
    // later ones keep their index.
    m_RotationCurves.resize_initialized(input.size());
    for (size_t i = 0; i < input.size(); ++i)
        if (!CompressedAnimationCurve::DecompressQuaternionCurve(input[i], m_RotationCurves[i]))
            EmitLogMessage(FormatToString("The compressed rotation curve '%s' of the animation clip '%s' is corrupt; "
                                          "it is read without keys.",
                                          input[i].m_Path.c_str(), GetName())
                               .c_str(),
                           0, "", __LINE__, kLogModeError, GetInstanceID(), 0);
}

// ---------------------------------------------------------------------------
// Muscle clip

const motrix::ClipMuscleConstant* AnimationClip::GetMuscleClipConstant() const
{
    // A constant whose streamed and dense parts hold no curves counts as none, so callers test a
    // single pointer. With 0 streamed and 3 dense curves the constant is returned; with 0 and 0
    // the result is null.
    if (m_MuscleClip == nullptr || m_MuscleClip->m_Clip.IsNull())
        return nullptr;
    const motrix::Clip& clip = *m_MuscleClip->m_Clip;
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount != 0 ? m_MuscleClip : nullptr;
}

// Creates the constant in the clip's allocator unless one exists, in which case the size is
// ignored. The pointer can still be null afterwards, so callers test it. For a read the size is
// capped: a stored 1000000 with 2000 bytes left reserves 2000.
void AnimationClip::EnsureMuscleClip(size_t firstBlockSize)
{
    if (m_MuscleClip != nullptr)
        return;
    m_ClipAllocator.Reserve(firstBlockSize);
    m_MuscleClip = motrix::CreateClipMuscleConstant(m_ClipAllocator, 16);
}

// ---------------------------------------------------------------------------
// Transfers

template <class TransferFunction>
void AnimationClip::TransferCurvesAndEvents(TransferFunction& transfer)
{
    // The kind of transfer is known at compile time, so each instantiation contains only its own
    // branches. A field added or moved here changes the stored layout for reading, writing and the
    // type tree together.
    constexpr bool kTree = TransferFunction::IsBuildingTypeTree();
    if constexpr (kTree)
        transfer.SetVersion(3);
    Super::Transfer(transfer);
    transfer.Transfer(m_AnimationType, "m_AnimationType");
    // Must come before the rotation lists, because the reading branch uses the flag just read to
    // choose between them.
    transfer.Transfer(m_Compressed, "m_Compressed", 16);
    transfer.AlignField();

    if constexpr (kTree)
    {
        // Building the tree needs only the types, so empty lists stand in for the clip's data.
        QuaternionCurves rotations(kMemAnimation);
        CompressedCurves compressed(kMemAnimation);
        transfer.Transfer(rotations, "m_RotationCurves", 1);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", 1);
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        // Both lists are written in either case, one of them empty, so the layout does not depend
        // on the flag. The compressed form is made for the write and discarded afterwards.
        QuaternionCurves noRotations(kMemAnimation);
        CompressedCurves compressed(kMemAnimation);
        if (m_Compressed)
            CompressRotationCurves(compressed);
        transfer.Transfer(m_Compressed ? noRotations : m_RotationCurves, "m_RotationCurves", 1);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", 1);
    }
    else if constexpr (TransferFunction::IsReading())
    {
        // The flag names the list that counts; the other is read and dropped.
        QuaternionCurves dropped(kMemAnimation);
        CompressedCurves compressed(kMemAnimation);
        // Both operands are lists of one type, so the conditional names the chosen list itself and
        // the read lands directly in it. When the flag is set, m_RotationCurves is filled by the
        // decompression below.
        transfer.Transfer(m_Compressed ? dropped : m_RotationCurves, "m_RotationCurves", 1);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", 1);
        if (m_Compressed)
            DecompressRotationCurves(compressed);
    }
    else
    {
        // Remapping only looks for references and rotation curves hold none, so nothing is
        // compressed here.
        QuaternionCurves noRotations(kMemAnimation);
        CompressedCurves compressed(kMemAnimation);
        transfer.Transfer(m_Compressed ? noRotations : m_RotationCurves, "m_RotationCurves", 1);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", 1);
    }

    transfer.Transfer(m_PositionCurves, "m_PositionCurves", 1);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", 1);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", 1);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    // Neither the bounds nor the size holds a reference. The size must come before the muscle
    // clip, since it is used to reserve memory for it.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.TransferWithTypeString(m_Bounds, "m_Bounds", "AABB");
        transfer.TransferWithTypeString(m_MuscleClipSize, "m_MuscleClipSize", "UInt32");
    }

    // The muscle clip's records live in the clip's own allocator.
    transfer.SetAllocator(&static_cast<motrix::memory::Allocator&>(m_ClipAllocator));
    if constexpr (kTree)
    {
        motrix::ClipMuscleConstant defaults;
        motrix::TransferClipMuscleConstant(defaults, transfer, "m_MuscleClip");
    }
    else if constexpr (TransferFunction::IsReading())
    {
        // A stored size is only a hint: never more than the stream could hold.
        EnsureMuscleClip(std::min<size_t>(m_MuscleClipSize, transfer.GetCursor().BytesLeft()));
        if (m_MuscleClip != nullptr)
            motrix::TransferClipMuscleConstant(*m_MuscleClip, transfer);
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        // Writing a clip that has no constant yet creates one, and later writes use it again.
        EnsureMuscleClip(m_MuscleClipSize);
        if (m_MuscleClip != nullptr)
            motrix::TransferClipMuscleConstant(*m_MuscleClip, transfer);
        else
        {
            // Without memory for it the stream still holds a default constant.
            motrix::ClipMuscleConstant defaults;
            motrix::TransferClipMuscleConstant(defaults, transfer);
        }
    }
    // Taken away before the events, so they do not allocate from memory that Release frees as a
    // whole.
    transfer.SetAllocator(nullptr);

    transfer.Transfer(m_Events, "m_Events", 1);
}

void AnimationClip::TransferWrite(StreamWriteTransfer& transfer)
{
    TransferCurvesAndEvents(transfer);
}

namespace
{
template <class Records>
void DropUnsoundKeys(Records& records, const char* clipName, int instanceID)
{
    // The record keeps its path and its place in the list and loses only its keys. The cache must
    // be invalidated along with them, or the curve could still answer from the removed keys.
    for (auto& record : records)
        if (!KeysAreSound(record.curve))
        {
            EmitLogMessage(FormatToString("The curve '%s' of the animation clip '%s' has keys whose times are not "
                                          "finite and ascending or whose values or slopes are not finite numbers "
                                          "or too large; it is read without keys.",
                                          record.path.c_str(), clipName)
                               .c_str(),
                           0, "", __LINE__, kLogModeError, instanceID, 0);
            record.curve.GetKeyContainer().clear();
            record.curve.InvalidateCache();
        }
}
} // namespace

// Reads the fields, then makes the values fit what the rest of the clip relies on: sound keys, a
// positive sample rate, finite bounds and finite event times. It sends no notice to users or
// states.
void AnimationClip::TransferRead(StreamReadTransfer& transfer)
{
    TransferCurvesAndEvents(transfer);
    if (transfer.IsOutOfRange())
    {
        // A read that ran out of data is refused (its reader says so): what
        // it had read so far is not kept, the clip is left empty.
        m_RotationCurves.clear();
        m_PositionCurves.clear();
        m_ScaleCurves.clear();
        m_FloatCurves.clear();
        m_Events.clear();
        // The pointer goes first, since Release frees the memory it points into. A later read then
        // finds null in EnsureMuscleClip and creates a new constant.
        m_MuscleClip = nullptr;
        m_ClipAllocator.Release();
        m_MuscleClipSize = 0;
        m_Compressed = false;
        m_SampleRate = 60.0f;
        m_Bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        m_CachedRange = kRangeNotComputed;
        return;
    }
    m_CachedRange = kRangeNotComputed; // the curves are new
    // Comes after the transfer has decompressed the rotations, so curves from the compressed list
    // are checked as well.
    DropUnsoundKeys(m_RotationCurves, GetName(), GetInstanceID());
    DropUnsoundKeys(m_PositionCurves, GetName(), GetInstanceID());
    DropUnsoundKeys(m_ScaleCurves, GetName(), GetInstanceID());
    DropUnsoundKeys(m_FloatCurves, GetName(), GetInstanceID());
    // Zero, -30, NaN and infinity all become 60, while 0.5 stays. CopyCurvesInRange divides by
    // this rate.
    if (!(std::isfinite(m_SampleRate) && m_SampleRate > 0.0f))
    {
        EmitLogMessage(FormatToString("The animation clip '%s' has a sample rate that is not a positive number; it is "
                                      "read as 60.",
                                      GetName())
                           .c_str(),
                       0, "", __LINE__, kLogModeError, GetInstanceID(), 0);
        m_SampleRate = 60.0f;
    }
    const Vector3f& center = m_Bounds.GetCenter();
    const Vector3f& extent = m_Bounds.GetExtent();
    // The whole condition is negated, so a NaN, which fails each comparison, ends up in the repair
    // branch. Extents of zero pass; a negative one is replaced too.
    if (!(IsFinite(center) && IsFinite(extent) && extent.x >= 0.0f && extent.y >= 0.0f && extent.z >= 0.0f))
    {
        EmitLogMessage(FormatToString("The animation clip '%s' has bounds that are not finite; it is read with empty "
                                      "bounds.",
                                      GetName())
                           .c_str(),
                       0, "", __LINE__, kLogModeError, GetInstanceID(), 0);
        m_Bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    }
    // Events are found by time: one at no finite time is never reached.
    const size_t events = m_Events.size();
    // remove_if keeps the order of the events that stay. The count taken beforehand gives the
    // number left out: 5 before and 3 after reports 2.
    m_Events.erase(std::remove_if(m_Events.begin(), m_Events.end(),
                                  [](const AnimationEvent& e) { return !std::isfinite(e.time); }),
                   m_Events.end());
    if (m_Events.size() != events)
        EmitLogMessage(FormatToString("The animation clip '%s' has %d event(s) at times that are not finite numbers; "
                                      "they are left out.",
                                      GetName(), int(events - m_Events.size()))
                           .c_str(),
                       0, "", __LINE__, kLogModeError, GetInstanceID(), 0);
}

void AnimationClip::TransferTypeTree(TypeTreeBuildTransfer& transfer)
{
    TransferCurvesAndEvents(transfer);
}

void AnimationClip::TransferRemap(ReferenceRemapTransfer& transfer)
{
    // Only float-curve scripts and event arguments hold references; the
    // muscle clip holds none.
    TransferCurvesAndEvents(transfer);
}
