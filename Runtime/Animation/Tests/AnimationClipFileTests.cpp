/*
 * Writes animation clips to memory or to a file, reads them back and compares fields, bytes and
 * logged errors. The fixture sets up a persistent manager for each test and destroys the clips it
 * recorded. Tests take a clip's bytes and read them as they are, cut short, spliced or patched.
 * Patches go to offsets summed by hand from the stored layout, so a change of field order or size
 * means doing these sums again.
 */
#include <gtest/gtest.h>
#include <limits>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Motrix/ClipMuscle.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Testing/TestFolder.h"

namespace
{
// Builds a curve from time and value pairs, which callers list in ascending order of time. The
// repeat wrap is a setting that tests look for again once the curve is read.
template <class T>
AnimationCurve<T> Curve(std::initializer_list<std::pair<float, T>> keys)
{
    std::vector<Keyframe<T>> k;
    for (const auto& key : keys)
        k.push_back(Keyframe<T>(key.first, key.second));
    AnimationCurve<T> curve;
    curve.SetKeys(k.data(), int(k.size()));
    curve.SetPostInfinity(kCurveWrapRepeat);
    return curve;
}

// Keys are compared as raw bytes, so slopes count as well and no rounding is allowed. The key
// counts are asserted first, which keeps memcmp inside both arrays. A float curve's attribute,
// class and script are not compared here.
template <class Records>
void ExpectSameCurves(const Records& a, const Records& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].path, b[i].path);
        ASSERT_EQ(a[i].curve.GetKeyCount(), b[i].curve.GetKeyCount());
        EXPECT_EQ(0, std::memcmp(a[i].curve.GetKeys(), b[i].curve.GetKeys(),
                                 sizeof(*a[i].curve.GetKeys()) * size_t(a[i].curve.GetKeyCount())));
        EXPECT_EQ(a[i].curve.GetPreInfinity(), b[i].curve.GetPreInfinity());
        EXPECT_EQ(a[i].curve.GetPostInfinity(), b[i].curve.GetPostInfinity());
    }
}

// Writing has an effect on a clip: if it has no muscle clip yet, it gets one. Some callers want
// just that and drop the bytes.
std::vector<uint8_t> Bytes(Object& object)
{
    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(WriteObjectToMemory(object, bytes, 0));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Uses memcpy because the offset need not be aligned. Four bytes must exist there, and they are
// taken in the machine's own byte order.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

class ClipFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesRegistered();
        m_Folder = MakeTestFolder();
        CreatePathNamePersistentManager();
    }
    // Loaded objects are integrated first, so that the lookup by ID can find them. An ID whose
    // object a test has already destroyed is skipped, and the manager goes last, after the
    // objects.
    void TearDown() override
    {
        PersistentManagerInstance().IntegrateAllLoadedObjects();
        for (int id : m_IDs)
            if (Object* o = FindObjectByInstanceID(id))
                DestroyObjectNowLocked(o);
        ReleasePersistentManager();
    }
    AnimationClip* MakeClip(const char* name)
    {
        AnimationClip* clip = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
        AssignNewInstanceID(clip);
        clip->SetName(name);
        m_IDs.push_back(clip->GetInstanceID());
        return clip;
    }
    AnimationClip* Load(int instanceID)
    {
        m_IDs.push_back(instanceID);
        return dynamic_cast<AnimationClip*>(ResolveInstanceID(instanceID));
    }
    EngineString Path(const char* name) const { return (m_Folder + "/" + name).c_str(); }

    // Every kind of curve, an event with an object argument, bounds.
    AnimationClip* FullClip(const char* name, AnimationClip* referenced)
    {
        AnimationClip* clip = MakeClip(name);
        QuaternionCurve rotation;
        rotation.path = "hips/spine";
        rotation.curve = Curve<Quaternionf>({{0.0f, Quaternionf(0, 0, 0, 1)}, {0.5f, Quaternionf(0, 0.6f, 0, 0.8f)}});
        clip->GetRotationCurves().push_back(rotation);
        rotation.path = "hips";
        // A unit quaternion (0.36 + 0.64 = 1) with negative w. It is later compared component by
        // component, so a packed form that returned the opposite sign would fail, although it
        // means the same rotation.
        rotation.curve = Curve<Quaternionf>({{0.25f, Quaternionf(0.6f, 0, 0, -0.8f)}});
        clip->GetRotationCurves().push_back(rotation);
        Vector3Curve position;
        position.path = "hips";
        position.curve = Curve<Vector3f>({{0.0f, Vector3f(1, 2, 3)}, {1.0f, Vector3f(4, 5, 6)}});
        clip->GetPositionCurves().push_back(position);
        position.curve = Curve<Vector3f>({{0.0f, Vector3f(1, 1, 1)}});
        clip->GetScaleCurves().push_back(position);
        FloatCurve light;
        light.path = "lamp";
        light.attribute = "m_Intensity";
        light.classID = 108;
        light.curve = Curve<float>({{0.0f, 1.0f}, {2.0f, 0.5f}});
        clip->GetFloatCurves().push_back(light);
        FloatCurve scripted = light;
        scripted.attribute = "speed";
        scripted.classID = CLASS_MonoBehaviour;
        // The object referred to is itself a clip, not a script; the reference is made from the
        // bare ID, and the tests look at nothing else.
        scripted.script = PPtr<MonoScript>::FromInstanceID(referenced->GetInstanceID());
        clip->GetFloatCurves().push_back(scripted);
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = "Footstep";
        event.data = "left";
        event.objectReferenceParameter = referenced;
        event.floatParameter = 1.5f;
        event.intParameter = 3;
        event.messageOptions = 1;
        clip->AddEventSorted(event);
        clip->SetBounds(AABB(Vector3f(0, 1, 0), Vector3f(2, 3, 4)));
        clip->SetSampleRate(30.0f);
        clip->SetWrapMode(kWrapModeLoop);
        clip->SetAnimationType(AnimationClip::kGeneric);
        return clip;
    }

    std::string m_Folder;
    std::vector<int> m_IDs;
};
} // namespace

// The muscle clip does not exist until the first write, which makes a default one. GetMuscleClip
// returns it from then on, while GetMuscleClipConstant gives null as long as its dense clip has no
// curves.
TEST_F(ClipFileTest, AClipWithoutAMuscleClipWritesTheDefaultConstant)
{
    AnimationClip* clip = MakeClip("Idle");
    EXPECT_EQ(nullptr, clip->GetMuscleClip());
    // The sum below reaches 16 at the first list, 36 behind the lists, 72 at the constant and 1764
    // in total.
    const std::vector<uint8_t> bytes = Bytes(*clip);
    // Name (4 + 4), type, flag and padding, five empty lists, rate, wrap,
    // bounds, size, the default constant (1688 bytes), no events.
    EXPECT_EQ(8u + 4 + 4 + 5 * 4 + 4 + 4 + 24 + 4 + 1688 + 4, bytes.size());
    motrix::ClipMuscleConstant* made = clip->GetMuscleClip();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(nullptr, clip->GetMuscleClipConstant()); // no curves
    EXPECT_EQ(1.0f, made->m_StopTime);
    ASSERT_FALSE(made->m_Clip.IsNull());
    EXPECT_EQ(4096u, clip->GetClipAllocator().FirstChunk()->capacity);
    made->m_Clip->m_DenseClip.m_CurveCount = 2;
    EXPECT_EQ(made, clip->GetMuscleClipConstant());
    // A later write keeps the constant.
    Bytes(*clip);
    EXPECT_EQ(made, clip->GetMuscleClip());

    // The stored size is the first block; from a file at most what is left.
    AnimationClip* sized = MakeClip("Sized");
    sized->SetMuscleClipSize(8192);
    std::vector<uint8_t> sizedBytes = Bytes(*sized);
    EXPECT_EQ(8192u, sized->GetClipAllocator().FirstChunk()->capacity);
    // Counted from the end, to stay clear of the name and its padding: the last 4 bytes are the
    // event count, before them stands the 1688-byte constant, and before that the size.
    const size_t sizeAt = sizedBytes.size() - 4 - 1688 - 4;
    ASSERT_EQ(8192u, WordAt(sizedBytes, sizeAt));
    const uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(&sizedBytes[sizeAt], &huge, 4);
    dynamic_array<uint8_t> corrupt;
    corrupt.assign(sizedBytes.begin(), sizedBytes.end());
    AnimationClip* fresh = MakeClip("Fresh");
    ASSERT_TRUE(ReadObjectFromMemory(*fresh, corrupt, 0));
    // The stored number is kept as read but does not decide the allocation: behind the size field
    // 1688 + 4 bytes are left in the stream, and the first block may not exceed them.
    EXPECT_EQ(huge, fresh->GetMuscleClipSize());
    EXPECT_LE(fresh->GetClipAllocator().FirstChunk()->capacity, 1688u + 4);
    EXPECT_NE(nullptr, fresh->GetMuscleClip());
}

TEST_F(ClipFileTest, AFullClipReadsBackEqualThroughAFile)
{
    for (bool compressed : {false, true})
    {
        const EngineString path = Path(compressed ? "packed.assets" : "plain.assets");
        AnimationClip* target = MakeClip("Target");
        AnimationClip* clip = FullClip("Walk", target);
        clip->SetCompressed(compressed);
        Bytes(*clip); // makes the muscle clip
        // A curve count above zero is what lets GetMuscleClipConstant return the clip after
        // loading; the stop time differs from the default of 1.
        clip->GetMuscleClip()->m_Clip->m_DenseClip.m_CurveCount = 2;
        clip->GetMuscleClip()->m_StopTime = 3.0f;
        clip->GetMuscleClip()->m_LoopBlend = true;
        PersistentManagerInstance().MakeObjectPersistent(clip->GetInstanceID(), path, 1);
        PersistentManagerInstance().MakeObjectPersistent(target->GetInstanceID(), path, 2);
        ASSERT_TRUE(PersistentManagerInstance().WriteFile(path));
        // Replacing the manager means that the lookups below go through one that took no part in
        // the write.
        ReleasePersistentManager();
        CreatePathNamePersistentManager();

        AnimationClip* back = Load(PersistentManagerInstance().InstanceIDForPathAndLocalID(path, 1));
        ASSERT_NE(nullptr, back);
        // A reference comes back as the ID under which the new manager knows the target, so the
        // checks below compare with this one and not with the ID of the object written.
        const int targetID = PersistentManagerInstance().InstanceIDForPathAndLocalID(path, 2);
        EXPECT_STREQ("Walk", back->GetName());
        EXPECT_EQ(compressed, back->GetCompressed());
        EXPECT_EQ(AnimationClip::kGeneric, back->GetAnimationType());
        EXPECT_EQ(30.0f, back->GetSampleRate());
        EXPECT_EQ(int(kWrapModeLoop), back->GetWrapMode());
        EXPECT_EQ(clip->GetBounds(), back->GetBounds());
        ExpectSameCurves(clip->GetPositionCurves(), back->GetPositionCurves());
        ExpectSameCurves(clip->GetScaleCurves(), back->GetScaleCurves());
        ExpectSameCurves(clip->GetFloatCurves(), back->GetFloatCurves());
        EXPECT_EQ("speed", std::string(back->GetFloatCurves()[1].attribute.c_str()));
        EXPECT_EQ(CLASS_MonoBehaviour, back->GetFloatCurves()[1].classID);
        EXPECT_EQ(targetID, back->GetFloatCurves()[1].script.GetInstanceID());
        EXPECT_EQ(0, back->GetFloatCurves()[0].script.GetInstanceID());
        ASSERT_EQ(1u, back->GetEvents().size());
        const AnimationEvent& event = back->GetEvents()[0];
        EXPECT_STREQ("Footstep", event.functionName.c_str());
        EXPECT_STREQ("left", event.data.c_str());
        EXPECT_EQ(targetID, event.objectReferenceParameter.GetInstanceID());
        EXPECT_EQ(1.5f, event.floatParameter);
        EXPECT_EQ(3, event.intParameter);
        EXPECT_EQ(1, event.messageOptions);
        ASSERT_NE(nullptr, back->GetMuscleClipConstant());
        EXPECT_EQ(3.0f, back->GetMuscleClip()->m_StopTime);
        EXPECT_TRUE(back->GetMuscleClip()->m_LoopBlend);

        const auto& rotations = clip->GetRotationCurves();
        const auto& readRotations = back->GetRotationCurves();
        // Exact equality is asked of the plain form alone. The packed form rounds, so the
        // comparison below allows 0.01 in time and 0.004 in each component.
        if (!compressed)
            ExpectSameCurves(rotations, readRotations);
        ASSERT_EQ(rotations.size(), readRotations.size());
        for (size_t i = 0; i < rotations.size(); ++i)
        {
            EXPECT_EQ(rotations[i].path, readRotations[i].path);
            ASSERT_EQ(rotations[i].curve.GetKeyCount(), readRotations[i].curve.GetKeyCount());
            for (int k = 0; k < rotations[i].curve.GetKeyCount(); ++k)
            {
                EXPECT_NEAR(rotations[i].curve.GetKey(k).time, readRotations[i].curve.GetKey(k).time, 0.01f);
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(rotations[i].curve.GetKey(k).value[c], readRotations[i].curve.GetKey(k).value[c],
                                0.004f);
            }
        }
        // The next file's objects get the same instance IDs.
        DestroyObjectNowLocked(back);
    }
}

// A clip writes a plain and a compressed rotation list, and at least one of them is empty. Three
// clips that match otherwise, with plain, packed and no rotations, give the lengths of the lists
// by subtraction; a stream holding both is then spliced.
TEST_F(ClipFileTest, CompressedClipsWriteOnlyCompressedRecordsAndTheFlagPicksTheList)
{
    AnimationClip* target = MakeClip("T");
    AnimationClip* plain = FullClip("Both", target);
    AnimationClip* packed = FullClip("Both", target);
    packed->SetCompressed(true);
    AnimationClip* none = FullClip("Both", target);
    none->GetRotationCurves().clear();
    packed->GetRotationCurves()[0].path = "packed/one";
    const std::vector<uint8_t> a = Bytes(*plain), b = Bytes(*packed), c = Bytes(*none);
    // Name "Both" (4 + 4), type, flag: the lists start at 16.
    const size_t h = 16;
    EXPECT_EQ(1, b[12]);
    EXPECT_EQ(0u, WordAt(b, h));
    EXPECT_EQ(2u, WordAt(b, h + 4));
    EXPECT_EQ(2u, WordAt(a, h));
    // The clip without rotations has two empty counts, 4 bytes each, behind the first 16 bytes;
    // what remains is the length of everything after the lists. The other two clips share it,
    // since they differ in nothing that follows.
    const size_t tail = c.size() - h - 8;
    // The length of the filled list with its count: the total less the 16 bytes in front, the 4 of
    // the other, empty list and the tail. The next line does the same for the packed clip.
    const size_t rotationBytes = a.size() - h - 4 - tail;
    const size_t compressedBytes = b.size() - h - 4 - tail;
    EXPECT_EQ(0u, WordAt(a, h + rotationBytes)); // the plain clip's empty compressed list

    // One stream holding both lists; the flag says which is read.
    std::vector<uint8_t> both(a.begin(), a.begin() + long(h + rotationBytes));
    // Starting 4 bytes later leaves out the packed clip's empty plain list, because the plain clip
    // has already supplied a filled one.
    both.insert(both.end(), b.begin() + long(h + 4), b.begin() + long(h + 4 + compressedBytes));
    both.insert(both.end(), a.end() - long(tail), a.end());
    for (uint8_t flag : {0, 1})
    {
        both[12] = flag;
        dynamic_array<uint8_t> stream;
        stream.assign(both.begin(), both.end());
        AnimationClip* read = MakeClip("Read");
        ASSERT_TRUE(ReadObjectFromMemory(*read, stream, 0));
        // Both lists hold two records, so the count cannot tell which one was read; the path
        // changed to "packed/one" does.
        ASSERT_EQ(2u, read->GetRotationCurves().size());
        EXPECT_STREQ(flag ? "packed/one" : "hips/spine", read->GetRotationCurves()[0].path.c_str());
        EXPECT_EQ(flag != 0, read->GetCompressed());
    }
}

// The tree describes the format, not one clip's contents: both rotation lists are in it although
// the flag is set. The top-level children are joined into one string, so their order is checked
// along with names, types and flags.
TEST_F(ClipFileTest, TypeTreeDescribesBothRotationLists)
{
    AnimationClip* clip = MakeClip("Tree");
    clip->SetCompressed(true);
    TypeTree tree;
    BuildObjectTypeTree(*clip, tree, 0);
    EXPECT_STREQ("Base", tree.m_Name.c_str());
    EXPECT_STREQ("AnimationClip", tree.m_Type.c_str());
    EXPECT_EQ(3, tree.m_Version);
    std::string nodes;
    // The two alignment bits are masked out of the number, and the first of them shows up as the
    // bar. m_Compressed thus reads bool:16 with a bar, which fits the padding behind the one-byte
    // flag.
    for (const TypeTree& child : tree.m_Children)
        nodes += std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str() + ":" +
                 std::to_string(child.m_MetaFlag & ~uint32_t(kMetaAlignAfter | kMetaChildAligns)) +
                 ((child.m_MetaFlag & kMetaAlignAfter) ? "|" : "") + " ";
    EXPECT_EQ("m_Name:string:0 m_AnimationType:int:0 m_Compressed:bool:16| m_RotationCurves:vector:1 "
              "m_CompressedRotationCurves:vector:1 m_PositionCurves:vector:1 m_ScaleCurves:vector:1 "
              "m_FloatCurves:vector:1 m_SampleRate:float:0 m_WrapMode:int:0 m_Bounds:AABB:0 "
              "m_MuscleClipSize:UInt32:0 m_MuscleClip:ClipMuscleConstant:0 m_Events:vector:1 ",
              nodes);
    // Nested nodes are sampled by path. A list adds the steps Array and data, as in
    // m_RotationCurves.Array.data.curve.
    struct Node
    {
        const char* path;
        const char* type;
        int version;
    } expected[] = {
        {"m_RotationCurves.Array.data", "QuaternionCurve", 1},
        {"m_RotationCurves.Array.data.curve", "AnimationCurve", 2},
        {"m_RotationCurves.Array.data.curve.m_Curve.Array.data.inSlope", "Quaternionf", 1},
        {"m_RotationCurves.Array.data.path", "string", 1},
        {"m_CompressedRotationCurves.Array.data.m_Values.m_Data.Array.data", "UInt8", 1},
        {"m_PositionCurves.Array.data.curve.m_Curve.Array.data.outSlope", "Vector3f", 1},
        {"m_FloatCurves.Array.data.script", "PPtr<MonoScript>", 1},
        {"m_FloatCurves.Array.data.curve", "AnimationCurve", 2},
        {"m_Bounds.m_Extent", "Vector3f", 1},
        {"m_MuscleClip.m_Clip.data.m_DenseClip.m_SampleArray", "vector", 1},
        {"m_Events.Array.data.objectReferenceParameter", "PPtr<Object>", 1},
    };
    for (const Node& n : expected)
    {
        const TypeTree* node = TypeTree::FindNodeByPath(tree, n.path);
        ASSERT_NE(nullptr, node) << n.path;
        EXPECT_STREQ(n.type, node->m_Type.c_str()) << n.path;
        EXPECT_EQ(n.version, node->m_Version) << n.path;
    }
    EXPECT_EQ(1u, TypeTree::FindNodeByPath(tree, "m_RotationCurves.Array.data.curve.m_Curve")->m_MetaFlag & 1);
    // The tree made no muscle clip.
    EXPECT_EQ(nullptr, clip->GetMuscleClip());
}

// A copy has to give the same bytes as its source, name included: the clone starts as "Clone" and
// must be written as "Source".
TEST_F(ClipFileTest, CloneEqualsItsSourceAndTheRemapVisitsEveryReference)
{
    AnimationClip* a = MakeClip("A");
    AnimationClip* b = MakeClip("B");
    for (bool compressed : {false, true})
    {
        AnimationClip* source = FullClip("Source", a);
        source->GetFloatCurves()[0].script = PPtr<MonoScript>::FromInstanceID(b->GetInstanceID());
        AnimationEvent second = source->GetEvents()[0];
        second.time = 0.75f;
        second.objectReferenceParameter = b;
        source->AddEventSorted(second);
        source->SetCompressed(compressed);
        AnimationClip* clone = MakeClip("Clone");
        ASSERT_TRUE(CopyObjectState(*source, *clone));
        EXPECT_EQ(Bytes(*source), Bytes(*clone));
        EXPECT_EQ(source->GetRotationCurves().size(), clone->GetRotationCurves().size());

        // Returns each ID unchanged, so the walk records the references without altering the
        // clone.
        struct Recorder : GenerateIDFunctor
        {
            std::vector<int> seen;
            int32_t GenerateInstanceID(int32_t id, uint32_t) override
            {
                seen.push_back(id);
                return id;
            }
        } recorder;
        ReferenceRemapTransfer remap(0, true);
        remap.SetGenerateIDFunctor(&recorder);
        clone->TransferRemap(remap);
        // The curves' scripts come before the events: the light curve was given b, the scripted
        // one has a, then the event at 0.5 refers to a and the one at 0.75 to b. An ID met twice
        // is passed on twice.
        EXPECT_EQ((std::vector<int>{b->GetInstanceID(), a->GetInstanceID(), a->GetInstanceID(), b->GetInstanceID()}),
                  recorder.seen);
    }
}

TEST_F(ClipFileTest, TruncatedStreamsFailWithoutCrashing)
{
    AnimationClip* target = MakeClip("T");
    AnimationClip* clip = FullClip("Cut", target);
    clip->SetCompressed(true);
    const std::vector<uint8_t> bytes = Bytes(*clip);
    // 3 ends inside the length of the name, 17 is one byte into the first list's count, as the
    // lists start at 16, and size - 5 falls among the last event's numbers.
    for (size_t cut : {size_t(3), size_t(17), bytes.size() / 3, bytes.size() / 2, bytes.size() - 5})
    {
        dynamic_array<uint8_t> part;
        part.assign(bytes.begin(), bytes.begin() + long(cut));
        AnimationClip* read = MakeClip("Read");
        LogCapture log;
        EXPECT_FALSE(ReadObjectFromMemory(*read, part, 0)) << cut;
        // Nothing half-read is kept.
        EXPECT_EQ(read->GetRotationCurves().size() + read->GetPositionCurves().size() +
                      read->GetScaleCurves().size() + read->GetFloatCurves().size() + read->GetEvents().size(),
                  0u)
            << cut;
        EXPECT_EQ(read->GetRange(), std::make_pair(0.0f, 1.0f)) << cut;
    }
    // A stored array of the muscle clip longer than the stream: the read
    // fails as a truncated one does.
    std::vector<uint8_t> corrupt = bytes;
    // One event with its list count takes 48 bytes: count 4, time 4, "Footstep" 4 + 8, "left" 4 +
    // 4, the object reference 8, and the float, the int and the options 4 each.
    const size_t eventsBytes = 4 + 4 + 12 + 8 + 8 + 12;
    // Stepping back over the events and the constant gives the constant's start; the count to
    // patch lies 816 + 240 + 16 = 1072 bytes into it. The assertion that follows notices a moved
    // layout if the word there is no longer 0.
    const size_t streamedCountAt = bytes.size() - eventsBytes - 1688 + 816 + 5 * 48 + 16;
    ASSERT_EQ(0u, WordAt(corrupt, streamedCountAt));
    const uint32_t huge = 0x40000000u;
    std::memcpy(&corrupt[streamedCountAt], &huge, 4);
    dynamic_array<uint8_t> stream;
    stream.assign(corrupt.begin(), corrupt.end());
    AnimationClip* read = MakeClip("Read");
    LogCapture log;
    EXPECT_FALSE(ReadObjectFromMemory(*read, stream, 0));
    EXPECT_EQ(1, log.Count("Error while reading serialized data."));
}

// Counts that contradict each other cost this curve its keys and nothing more: path and wrap are
// kept, and the next record and the event are read as usual. The reader therefore cannot be using
// the damaged count to find its way through the stream.
TEST_F(ClipFileTest, ACompressedRecordWithDisagreeingCountsReadsWithoutKeys)
{
    AnimationClip* target = MakeClip("T");
    AnimationClip* clip = FullClip("Run", target);
    clip->SetCompressed(true);
    std::vector<uint8_t> bytes = Bytes(*clip);
    // Name "Run" (4 + 4), type, flag, the empty list, the record count; then
    // the first record's path "hips/spine" (4 + 12) and its time count.
    const size_t timesAt = 16 + 4 + 4 + 16;
    // The offset comes to 40, and the curve there has 2 keys, so a wrong offset is noticed before
    // the patch.
    ASSERT_EQ(2u, WordAt(bytes, timesAt));
    const uint32_t huge = 0xFFFFFFFFu;
    std::memcpy(&bytes[timesAt], &huge, 4);
    dynamic_array<uint8_t> stream;
    stream.assign(bytes.begin(), bytes.end());
    AnimationClip* read = MakeClip("Read");
    LogCapture log;
    ASSERT_TRUE(ReadObjectFromMemory(*read, stream, 0));
    EXPECT_EQ(1, log.Count("The compressed rotation curve 'hips/spine' of the animation clip 'Run' is corrupt"));
    ASSERT_EQ(2u, read->GetRotationCurves().size());
    EXPECT_EQ(0, read->GetRotationCurves()[0].curve.GetKeyCount());
    EXPECT_STREQ("hips/spine", read->GetRotationCurves()[0].path.c_str());
    EXPECT_EQ(int(kCurveWrapRepeat), read->GetRotationCurves()[0].curve.GetPostInfinity());
    EXPECT_EQ(1, read->GetRotationCurves()[1].curve.GetKeyCount());
    EXPECT_EQ(1u, read->GetEvents().size());
}

// Keys the writer never makes (times out of order, or not finite, values
// that are not numbers) leave their curve without keys, each with one
// error; an event at no finite time is left out. The clip plays finite values.
TEST_F(ClipFileTest, KeysAtTimesThatAreNotFiniteAndAscendingAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AnimationClip* clip = MakeClip("Hostile");
    // Fills the key container directly instead of calling SetKeys, so the keys go in just as
    // listed, out of order or not finite.
    const auto add = [&](const char* path, std::vector<Keyframe<Vector3f>> keys) {
        Vector3Curve record;
        record.path = path;
        record.curve.GetKeyContainer().assign(keys.begin(), keys.end());
        clip->GetPositionCurves().push_back(record);
    };
    add("swapped", {Keyframe<Vector3f>(1.0f, Vector3f(1, 0, 0)), Keyframe<Vector3f>(0.0f, Vector3f(0, 0, 0))});
    add("nan", {Keyframe<Vector3f>(0.0f, Vector3f(1, 0, 0)), Keyframe<Vector3f>(nan, Vector3f(0, 0, 0))});
    add("infinite", {Keyframe<Vector3f>(-std::numeric_limits<float>::infinity(), Vector3f(0, 0, 0))});
    add("value", {Keyframe<Vector3f>(0.0f, Vector3f(nan, 0, 0))});
    Keyframe<Vector3f> falling(1.0f, Vector3f(1, 0, 0));
    falling.inSlope = Vector3f(-std::numeric_limits<float>::infinity(), 0, 0);
    add("slope", {Keyframe<Vector3f>(0.0f, Vector3f(0, 0, 0)), falling});
    // Each value is finite, but the step from 3e38 to -3e38 is 6e38, beyond the largest float of
    // about 3.4e38.
    add("huge", {Keyframe<Vector3f>(0.0f, Vector3f(3e38f, 0, 0)), Keyframe<Vector3f>(1.0f, Vector3f(-3e38f, 0, 0))});
    // This curve must be accepted: an infinite outgoing slope marks a stepped key, and two keys
    // share the time 0.5, so ascending allows equal times.
    Keyframe<Vector3f> stepped(0.5f, Vector3f(2, 0, 0));
    stepped.outSlope = Vector3f(std::numeric_limits<float>::infinity(), 0, 0);
    add("sound", {Keyframe<Vector3f>(0.0f, Vector3f(0, 0, 0)), stepped, Keyframe<Vector3f>(0.5f, Vector3f(3, 0, 0))});
    AnimationEvent event;
    event.time = 0.25f;
    event.functionName = "Step";
    clip->AddEventSorted(event);
    event.time = nan;
    event.functionName = "Never";
    // Pushed past the sorted insertion, since NaN compares false with any time and has no place in
    // an order.
    const_cast<AnimationClip::Events&>(clip->GetEvents()).push_back(event);
    clip->SetSampleRate(0.0f);
    clip->SetBounds(AABB(Vector3f(nan, 0, 0), Vector3f(1, 1, 1)));
    const std::vector<uint8_t> bytes = Bytes(*clip);

    dynamic_array<uint8_t> stream;
    stream.assign(bytes.begin(), bytes.end());
    AnimationClip* read = MakeClip("Read");
    LogCapture log;
    ASSERT_TRUE(ReadObjectFromMemory(*read, stream, 0));
    const char* refused[] = {"swapped", "nan", "infinite", "value", "slope", "huge"};
    for (const char* path : refused)
        EXPECT_EQ(1, log.Count(("The curve '" + std::string(path) +
                                "' of the animation clip 'Hostile' has keys whose times are not finite and ascending "
                                "or whose values or slopes are not finite numbers or too large; it is read without "
                                "keys.")
                                   .c_str()))
            << path;
    EXPECT_EQ(1, log.Count("The animation clip 'Hostile' has 1 event(s) at times that are not finite numbers; they "
                           "are left out."));
    EXPECT_EQ(1, log.Count("The animation clip 'Hostile' has a sample rate that is not a positive number; it is read "
                           "as 60."));
    EXPECT_EQ(1, log.Count("The animation clip 'Hostile' has bounds that are not finite; it is read with empty "
                           "bounds."));
    EXPECT_EQ(read->GetSampleRate(), 60.0f);
    EXPECT_TRUE(IsFinite(read->GetBounds().GetCenter()));
    // Refused curves stay as records without keys, so the list keeps seven entries and the ones
    // behind do not shift.
    ASSERT_EQ(read->GetPositionCurves().size(), 7u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(read->GetPositionCurves()[size_t(i)].curve.GetKeyCount(), 0) << i;
    EXPECT_EQ(read->GetPositionCurves()[6].curve.GetKeyCount(), 3) << "a stepped key and a repeated time are sound";
    ASSERT_EQ(read->GetEvents().size(), 1u);
    EXPECT_EQ(read->GetEvents()[0].time, 0.25f);
    // The range comes from the last curve alone, whose keys run from 0 to 0.5; the event kept at
    // 0.25 lies inside it.
    EXPECT_EQ(read->GetRange(), std::make_pair(0.0f, 0.5f));
}
