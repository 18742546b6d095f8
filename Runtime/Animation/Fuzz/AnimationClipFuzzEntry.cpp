#include "Runtime/Animation/Fuzz/AnimationClipFuzzEntry.h"
#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Misc/CoreClasses.h"
#include "Runtime/Motrix/ClipMuscle.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace
{
AnimationClipFuzzStats g_Stats;

AnimationClip* NewClip()
{
    AnimationClip* clip = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
    AssignNewInstanceID(clip);
    return clip;
}

template <class T>
AnimationCurve<T> TwoKeys(const T& a, const T& b)
{
    Keyframe<T> keys[2] = {Keyframe<T>(0.0f, a), Keyframe<T>(1.5f, b)};
    keys[1].outSlope = a;
    AnimationCurve<T> curve;
    curve.SetKeys(keys, 2);
    return curve;
}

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
    if (FindClassRecord(CLASS_AnimationClip) != nullptr)
        return;
    RegisterCoreClasses();
    RegisterAnimationClasses();
    RegisterEngineClassCallbacks();
    RunClassRegistrations();
    if (!MessageRegistryExists())
        CreateMessageRegistry();
}

int FuzzAnimationClipInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    bytes.assign(data, data + size);
    AnimationClip* clip = NewClip();
    if (ReadObjectFromMemory(*clip, bytes, 0))
        ++g_Stats.read;
    else
        ++g_Stats.refused;
    // Whatever was read must write again.
    dynamic_array<uint8_t> again(kMemSerializationTemp);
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

    // With muscle-clip arrays filled, plain and compressed.
    motrix::ClipMuscleConstant* muscle = full->GetMuscleClip();
    motrix::memory::ChainedAllocator arrays(4096);
    motrix::Clip* clipData = muscle->m_Clip.Get();
    clipData->m_StreamedClip.dataSize = 3;
    clipData->m_StreamedClip.data = motrix::CreateArray<uint32_t>(arrays, 3, 4);
    for (uint32_t i = 0; i < 3; ++i)
        clipData->m_StreamedClip.data[i] = i;
    clipData->m_DenseClip.m_CurveCount = 1;
    clipData->m_DenseClip.m_SampleArraySize = 2;
    clipData->m_DenseClip.m_SampleArray = motrix::CreateArray<float>(arrays, 2, 4);
    clipData->m_DenseClip.m_SampleArray[0] = clipData->m_DenseClip.m_SampleArray[1] = 0.5f;
    muscle->m_ValueArrayDeltaCount = 1;
    muscle->m_ValueArrayDelta = motrix::CreateValueDeltaArray(arrays, 1, 4);
    seeds.push_back(BytesOf(*full));
    full->SetCompressed(true);
    seeds.push_back(BytesOf(*full));
    // The arrays live in this function's allocator: unlink them first.
    clipData->m_StreamedClip.data = nullptr;
    clipData->m_StreamedClip.dataSize = 0;
    clipData->m_DenseClip.m_SampleArray = nullptr;
    clipData->m_DenseClip.m_SampleArraySize = 0;
    muscle->m_ValueArrayDelta = nullptr;
    muscle->m_ValueArrayDeltaCount = 0;
    DestroyObjectNowLocked(full);
    DestroyObjectNowLocked(empty);
    return seeds;
}
