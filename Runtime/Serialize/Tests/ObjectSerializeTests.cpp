/*
 * Exercises the transfers that work on whole objects: remapping references, gathering the IDs an
 * object refers to, writing to and reading from memory, and copying state between objects. RefNode
 * sends the same fields through each kind of transfer, and Nodes creates, numbers and finally
 * destroys the nodes of a test. The tests then look at the IDs a functor has seen, at byte counts,
 * at captured reports and at the awake modes a node has recorded.
 */
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/IDCollector.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

namespace
{
// An object with references of each strength, a hierarchy-like list and
// plain fields. Class IDs above the engine's table are free for tests.
class RefNode : public Object
{
public:
    // The class ID is held per instance, so one C++ type can pose as two engine types with the
    // same layout.
    RefNode(MemLabelId label, ObjectCreationMode mode, int classID = 3001) : Object(label, mode), classID(classID) {}
    int GetClassIDOfInstance() const override { return classID; }
    bool HasPerInstanceTypeTree() const override { return perInstance; }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override { awakeModes.push_back(mode); }

    template <class TF>
    void Transfer(TF& t)
    {
        t.Transfer(value, "m_Value");
        t.Transfer(strong, "m_Strong", kMetaStrongReference);
        t.Transfer(weak, "m_Weak");
        // This makes the layout depend on the transfer's flags: a stream written in state-only
        // mode has no list, so it has to be read in that mode too, or the text after it would be
        // read from the wrong place.
        if (!t.IsObjectStateOnly())
            t.Transfer(children, "m_Children", kMetaStrongReference);
        t.Transfer(text, "m_Text");
        // Repeats the value under another name, which changes the layout without needing more
        // storage. With extraFields at 1 the stream grows by 4 bytes.
        for (int i = 0; i < extraFields; ++i)
            t.Transfer(value, "m_Extra");
    }
    void TransferWrite(StreamWriteTransfer& t) override { Transfer(t); }
    void TransferRead(StreamReadTransfer& t) override { Transfer(t); }
    void TransferRemap(ReferenceRemapTransfer& t) override { Transfer(t); }
    void TransferTypeTree(TypeTreeBuildTransfer& t) override { Transfer(t); }

    int classID;
    bool perInstance = false;
    int extraFields = 0;
    int32_t value = 0;
    PPtr<Object> strong;
    PPtr<Object> weak;
    std::vector<PPtr<Object>> children;
    EngineString text;
    std::vector<int> awakeModes;
};

// Owns its nodes through plain pointers and destroys them when the test ends, so a test must not
// destroy a node itself.
struct Nodes
{
    ~Nodes()
    {
        for (RefNode* n : all)
            DestroyObjectNowLocked(n);
    }
    RefNode* Make(int classID = 3001)
    {
        RefNode* n = RAROD_NEW(RefNode, kMemBaseObject, kMemBaseObject, kCreateObjectDefault, classID);
        // The node needs an ID before a PPtr can refer to it or a collector can list it.
        AssignNewInstanceID(n);
        all.push_back(n);
        return n;
    }
    std::vector<RefNode*> all;
};

class RecordingFunctor : public GenerateIDFunctor
{
public:
    // Shifting each ID by 1000 makes a write-back easy to recognise: -100 turns into 900.
    int32_t GenerateInstanceID(int32_t id, uint32_t flags) override
    {
        seen.push_back({id, flags});
        return id + 1000;
    }
    std::vector<std::pair<int32_t, uint32_t>> seen;
};
} // namespace

TEST(ReferenceRemap, VisitsReferencesInOrderWithAccumulatedFlags)
{
    Nodes nodes;
    RefNode* n = nodes.Make();
    // These IDs belong to no object; the remap works on the numbers and does not need them to
    // resolve.
    n->strong = PPtr<Object>::FromInstanceID(-100);
    n->weak = PPtr<Object>::FromInstanceID(-102);
    n->children = {PPtr<Object>::FromInstanceID(-104), PPtr<Object>::FromInstanceID(-106)};

    RecordingFunctor functor;
    ReferenceRemapTransfer readOnly(0, false);
    readOnly.SetGenerateIDFunctor(&functor);
    n->TransferRemap(readOnly);
    // The list elements carry 0x40 as well, because the flags given for the field m_Children stay
    // in force while its elements are visited.
    EXPECT_EQ(functor.seen, (std::vector<std::pair<int32_t, uint32_t>>{{-100, 0x40}, {-102, 0}, {-104, 0x40}, {-106, 0x40}}));
    EXPECT_EQ(n->strong.GetInstanceID(), -100); // write-back off: unchanged

    ReferenceRemapTransfer writeBack(0, true);
    writeBack.SetGenerateIDFunctor(&functor);
    writeBack.PushFieldFlags(0x10000);
    n->TransferRemap(writeBack);
    writeBack.PopFieldFlags();
    writeBack.PopFieldFlags(); // the bottom entry stays
    EXPECT_EQ(writeBack.GetCurrentMetaFlags(), 0u);
    // The first pass filled entries 0 to 3 and this one starts at 4 with the strong reference, so
    // 5 is the weak one. It has no flags of its own and shows the pushed ones alone.
    EXPECT_EQ(functor.seen[5].second, 0x10000u); // the weak reference under the pushed flags
    EXPECT_EQ(n->strong.GetInstanceID(), 900);
    // -106 + 1000 = 894, so list elements are written back too.
    EXPECT_EQ(n->children[1].GetInstanceID(), 894);

    // Object-state-only transfers leave the hierarchy-like list out.
    RecordingFunctor stateOnly;
    ReferenceRemapTransfer state(kTransferObjectStateOnly, false);
    state.SetGenerateIDFunctor(&stateOnly);
    n->TransferRemap(state);
    // Two entries are the strong and the weak reference; the two children were not visited.
    EXPECT_EQ(stateOnly.seen.size(), 2u);
}

TEST(IDCollector, FollowsStrongReferencesOnlyAndVisitsEachObjectOnce)
{
    Nodes nodes;
    RefNode* a = nodes.Make();
    RefNode* b = nodes.Make();
    RefNode* c = nodes.Make();
    RefNode* weakOnly = nodes.Make();
    a->strong = b;
    b->strong = a; // a cycle
    b->children = {c, PPtr<Object>::FromInstanceID(-999998)}; // the second cannot be resolved
    c->weak = weakOnly;

    InstanceIDSet ids;
    // The starting node belongs to the result. From b the walk reaches a and c; a leads back to b,
    // which is already in the set, and weakOnly stays out because c holds it weakly.
    GatherReferencedInstanceIDs(*b, ids);
    EXPECT_EQ(ids, (InstanceIDSet{a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()}));

    InstanceIDSet fromA;
    GatherReferencedInstanceIDs(*a, fromA);
    // a refers to b, so the cycle gives the same set from either end.
    EXPECT_EQ(fromA, ids);
}

TEST(IDCollector, LongChainsNeedNoStackDepth)
{
    Nodes nodes;
    // A walk that recursed once per reference would need 100000 nested calls here and could
    // exhaust the stack.
    const int kChain = 100000;
    for (int i = 0; i < kChain; ++i)
    {
        RefNode* n = nodes.Make();
        if (i > 0)
            nodes.all[i - 1]->strong = n;
    }
    InstanceIDSet ids;
    GatherReferencedInstanceIDs(*nodes.all[0], ids);
    EXPECT_EQ(ids.size(), size_t(kChain));
}

TEST(ObjectToMemory, RoundTripsAndReportsFailures)
{
    Nodes nodes;
    RefNode* source = nodes.Make();
    source->value = 17;
    source->strong = PPtr<Object>::FromInstanceID(-40);
    source->children = {PPtr<Object>::FromInstanceID(-42)};
    source->text = "abcde";
    dynamic_array<uint8_t> bytes;
    bytes.push_back(1); // released first
    EXPECT_TRUE(WriteObjectToMemory(*source, bytes, 0));
    // In order: value 4, strong 8, weak 8, list count 4, one child 8, text length 4, and the five
    // letters with 3 fill bytes 8, which makes 44.
    EXPECT_EQ(bytes.size(), 4u + 8 + 8 + 4 + 8 + 4 + 8);
    // The buffer is left without spare room.
    EXPECT_EQ(bytes.capacity(), bytes.size());

    RefNode* back = nodes.Make();
    {
        ReportCapture reports;
        EXPECT_TRUE(ReadObjectFromMemory(*back, bytes, 0));
        EXPECT_EQ(reports.Stop(), "");
    }
    EXPECT_EQ(back->value, 17);
    EXPECT_EQ(back->strong.GetInstanceID(), -40);
    EXPECT_EQ(back->children.size(), 1u);
    EXPECT_EQ(back->text, "abcde");

    // Fewer bytes read than held is not an error; a read past the end is.
    bytes.resize_initialized(bytes.size() + 8, 0);
    {
        ReportCapture reports;
        EXPECT_TRUE(ReadObjectFromMemory(*back, bytes, 0));
        EXPECT_EQ(reports.Count("Error while reading serialized data."), 0);
    }
    // Ten bytes hold the 4-byte value and only 6 of the 8 bytes of the strong reference, so the
    // read runs out inside that field.
    bytes.resize_initialized(10);
    {
        ReportCapture reports;
        EXPECT_FALSE(ReadObjectFromMemory(*back, bytes, 0));
        EXPECT_EQ(reports.Count("Error while reading serialized data."), 1);
    }

    class FailingWriter : public MemoryCacheWriter
    {
    public:
        using MemoryCacheWriter::MemoryCacheWriter;
        // Accepts the bytes and fails only at completion, so an error that shows up at the very
        // end has to reach the caller.
        bool CompleteWriting(size_t) override { return false; }
    };
    dynamic_array<uint8_t> sink;
    FailingWriter failing(sink);
    ReportCapture reports;
    EXPECT_FALSE(WriteObjectToCacheWriter(*source, failing, 0));
    EXPECT_EQ(reports.Count("Error while writing serialized data."), 1);
}

TEST(CopyObjectState, CopiesStateButNotHierarchyAndAwakesWithMode4)
{
    Nodes nodes;
    RefNode* source = nodes.Make();
    RefNode* destination = nodes.Make();
    source->value = 5;
    source->text = "copied";
    source->children = {PPtr<Object>::FromInstanceID(-60)};
    destination->children = {PPtr<Object>::FromInstanceID(-70), PPtr<Object>::FromInstanceID(-72)};
    EXPECT_TRUE(CopyObjectState(*source, *destination));
    EXPECT_EQ(destination->value, 5);
    EXPECT_EQ(destination->text, "copied");
    EXPECT_EQ(destination->children.size(), 2u); // its own links stay
    EXPECT_EQ(destination->awakeModes, (std::vector<int>{kInstantiateOrCreateFromCodeAwakeFromLoad}));
}

TEST(CopyObjectState, MismatchedTypesLeaveTheDestinationUntouched)
{
    Nodes nodes;
    // Both nodes have the same fields, so only the class IDs can make the copy fail.
    RefNode* texture = nodes.Make(3001);
    RefNode* mesh = nodes.Make(3002);
    texture->value = 1;
    mesh->value = 2;
    {
        ReportCapture reports;
        EXPECT_FALSE(CopyObjectState(*texture, *mesh));
        EXPECT_EQ(reports.Count("Source and Destination Types do not match"), 1);
    }
    EXPECT_EQ(mesh->value, 2);
    // A refused copy must not awake the destination either.
    EXPECT_TRUE(mesh->awakeModes.empty());

    // Per-instance layouts are compared first.
    RefNode* script = nodes.Make();
    RefNode* other = nodes.Make();
    // With the class IDs now equal, this flag makes the copy compare the layouts of the two
    // objects. The extra field on one side is the difference it has to find.
    script->perInstance = other->perInstance = true;
    script->extraFields = 1;
    script->value = 3;
    other->value = 4;
    {
        ReportCapture reports;
        EXPECT_FALSE(CopyObjectState(*script, *other));
        EXPECT_EQ(reports.Count("Source and Destination Types do not match"), 1);
    }
    EXPECT_EQ(other->value, 4);
    // Gives both nodes the same layout, after which the same call succeeds.
    other->extraFields = 1;
    EXPECT_TRUE(CopyObjectState(*script, *other));
    EXPECT_EQ(other->value, 3);
}
