#pragma once
// Animation clips: rotation, position and scale curves keyed by transform
// path, float curves of component properties, events sorted by time, and the
// users and states told whenever the clip changes. Motion is the base that
// owns the user list.
#include <cstdint>
#include <utility>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Misc/BackRefList.h"
#include "Runtime/Motrix/Allocator.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

class AnimationState;
class MonoScript;
namespace motrix
{
struct ClipMuscleConstant;
}

class Motion : public NamedObject
{
    RAROD_DECLARE_CLASS(Motion, NamedObject)
public:
    Motion(MemLabelId label, ObjectCreationMode mode);
    ~Motion() override;

    BackRefList& GetUsers() { return m_Users; }
    void NotifyUsers(const EngineMessage& message) { m_Users.SendMessageToUsers(message); }

private:
    BackRefList m_Users;
};

struct QuaternionCurve
{
    EngineString path;
    AnimationCurveQuat curve;
    int keyHash = 0; // binding cache, never serialized

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct Vector3Curve
{
    EngineString path;
    AnimationCurveVec3 curve;
    int keyHash = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct FloatCurve
{
    EngineString path;
    EngineString attribute;
    int classID = 0;
    PPtr<MonoScript> script; // the script of a MonoBehaviour curve, else null
    AnimationCurveFloat curve;
    int keyHash = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        transfer.Transfer(classID, "classID");
        transfer.TransferWithTypeString(script, "script", "PPtr<MonoScript>");
    }
};

struct AnimationEvent
{
    float time = 0.0f;
    EngineString functionName;
    EngineString data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int intParameter = 0;
    int messageOptions = 0;
    AnimationState* sendingState = nullptr; // only while the event is delivered; never serialized

    // Calls the event's method on the scripts of the owner's game object;
    // false when that game object is inactive. Works on a copy of the
    // record, so a handler may change the clip's events. Defined with the
    // states (the playback library), which call into scripts.
    static bool Fire(const AnimationEvent& event, AnimationState* state, Rarod::Component* owner);

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

#define RAROD_ANIMATION_RECORD_TRAITS(Record, MinimumSize, HasReferences)                                              \
    template <>                                                                                                        \
    struct SerializeTraits<Record>                                                                                     \
    {                                                                                                                  \
        typedef Record value_type;                                                                                     \
        static const char* GetTypeString() { return #Record; }                                                         \
        static constexpr bool MightContainPPtr() { return HasReferences; }                                             \
        static constexpr size_t MinimumStreamSize() { return MinimumSize; }                                            \
        static constexpr bool IsPlainBytes() { return false; }                                                         \
        template <class TransferFunction>                                                                              \
        static void Transfer(value_type& data, TransferFunction& transfer)                                             \
        {                                                                                                              \
            data.Transfer(transfer);                                                                                   \
        }                                                                                                              \
    };
// The smallest stream of each: empty curves and strings, the scalars.
RAROD_ANIMATION_RECORD_TRAITS(QuaternionCurve, 16, false)
RAROD_ANIMATION_RECORD_TRAITS(Vector3Curve, 16, false)
RAROD_ANIMATION_RECORD_TRAITS(FloatCurve, 32, true)
RAROD_ANIMATION_RECORD_TRAITS(AnimationEvent, 32, true)
#undef RAROD_ANIMATION_RECORD_TRAITS

class AnimationClip : public Motion
{
    RAROD_DECLARE_CLASS(AnimationClip, Motion)
public:
    typedef List<AnimationState> StateList;
    typedef dynamic_array<QuaternionCurve, 16> QuaternionCurves;
    typedef dynamic_array<Vector3Curve, 16> Vector3Curves;
    typedef dynamic_array<FloatCurve, 16> FloatCurves;
    typedef dynamic_array<AnimationEvent, 16> Events;
    typedef dynamic_array<CompressedAnimationCurve, 16> CompressedCurves;
    // Called with the clip after each change, with null when the clip goes.
    typedef void (*ClipChangedCallback)(AnimationClip* clip, StateList& states);

    enum AnimationType
    {
        kLegacy = 1,
        kGeneric = 2,
        kHumanoid = 3
    };

    AnimationClip(MemLabelId label, ObjectCreationMode mode);
    ~AnimationClip() override;
    static AnimationClip* Create(MemLabelId label, ObjectCreationMode mode);

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // The clip's file form. A compressed clip writes its rotation curves as
    // compressed records and reads them back into ordinary curves; the
    // muscle clip is made in the clip's allocator on the first transfer.
    // The read touches no global state (it may run on the loading thread).
    void TransferWrite(StreamWriteTransfer& transfer) override;
    void TransferRead(StreamReadTransfer& transfer) override;
    void TransferRemap(ReferenceRemapTransfer& transfer) override;
    void TransferTypeTree(TypeTreeBuildTransfer& transfer) override;

    // (start, stop) over every curve and event; (0, 1) when there are none.
    std::pair<float, float> GetRange();
    // Sets (or, with a null curve, removes) one curve; transform properties
    // write one component of the path's rotation, position or scale curve.
    void SetCurveByName(const EngineString& path, int classID, PPtr<MonoScript> script, const EngineString& property,
                        const AnimationCurveFloat* curve);
    void ClearCurves();
    void AddEventSorted(const AnimationEvent& event);
    void EnsureQuaternionContinuity();
    // The source's curves cut to [min, max] of the two times and shifted to
    // zero, appended to the destination; optionally closed with a loop key.
    static void CopyCurvesInRange(const AnimationClip& source, AnimationClip& destination, float first, float last,
                                  bool addLoopFrame);

    bool IsHumanMotion() const { return m_AnimationType == kHumanoid; }
    bool IsLegacy() const { return m_AnimationType == kLegacy; }
    // The muscle clip as read or made; null before the first transfer.
    motrix::ClipMuscleConstant* GetMuscleClip() const { return m_MuscleClip; }
    // For the Animator: the muscle clip only when it has curves.
    const motrix::ClipMuscleConstant* GetMuscleClipConstant() const;
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    void SetMuscleClipSize(uint32_t size) { m_MuscleClipSize = size; }
    const motrix::memory::ChainedAllocator& GetClipAllocator() const { return m_ClipAllocator; }
    // Clips made in code: a muscle clip built in the clip's own allocator.
    motrix::memory::ChainedAllocator& GetClipAllocator() { return m_ClipAllocator; }
    void SetMuscleClip(motrix::ClipMuscleConstant* clip) { m_MuscleClip = clip; }

    // One compressed record per rotation curve (the negative-time message at
    // most once a call); and back, replacing the rotation curves.
    void CompressRotationCurves(CompressedCurves& output) const;
    void DecompressRotationCurves(const CompressedCurves& input);

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    int GetAnimationType() const { return m_AnimationType; }
    void SetAnimationType(int type) { m_AnimationType = type; }
    // Stored as they are: no change steps.
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    const QuaternionCurves& GetRotationCurves() const { return m_RotationCurves; }
    const Vector3Curves& GetPositionCurves() const { return m_PositionCurves; }
    const Vector3Curves& GetScaleCurves() const { return m_ScaleCurves; }
    const FloatCurves& GetFloatCurves() const { return m_FloatCurves; }
    const Events& GetEvents() const { return m_Events; }
    StateList& GetStateList() { return m_StateList; }

    // Users told, range dropped, states refreshed: after every change of
    // curves or events. Callers that fill the lists directly run it.
    void ClipWasModified();

private:
    void ClipWasModifiedForStatesOnly();
    template <class TransferFunction>
    void TransferCurvesAndEvents(TransferFunction& transfer);
    // The default constant in a first block of the given size, unless there is one.
    void EnsureMuscleClip(size_t firstBlockSize);

    StateList m_StateList;
    float m_SampleRate;
    bool m_Compressed;
    int m_WrapMode;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    Events m_Events;
    int m_AnimationType;
    motrix::memory::ChainedAllocator m_ClipAllocator;
    motrix::ClipMuscleConstant* m_MuscleClip;
    uint32_t m_MuscleClipSize;
    std::pair<float, float> m_CachedRange;
    AABB m_Bounds;
};

// The one process-wide clip-changed callback; a later call replaces it.
void SetClipChangedCallback(AnimationClip::ClipChangedCallback callback);
