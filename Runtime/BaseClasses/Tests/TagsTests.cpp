/*
 * Checks the tag and layer tables and how the tag manager serializes them. Built-in names and
 * numbers are looked up both ways, then streams with chosen user tags and layers are read through
 * the manager and compared with what the lookups give, what is reported and what is written back.
 * The lookups are free functions on shared tables, so they show the effect of a read without going
 * through the manager object.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"

namespace
{
class Capture
{
public:
    Capture()
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    // Call it once per capture: googletest permits one running capture for each stream, and both
    // stay taken until this ends them.
    std::string Stop()
    {
        std::string s = testing::internal::GetCapturedStdout();
        return s + testing::internal::GetCapturedStderr();
    }
};

int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// The tag manager's serialized layout, written directly.
struct TagManagerStream
{
    std::vector<EngineString> tags;
    EngineString layers[32];
    template <class TF>
    void Transfer(TF& t)
    {
        t.Transfer(tags, "tags");
        // The 32 layers are written without a count, empty ones included, so a layer's place in
        // the stream is its number.
        for (EngineString& layer : layers)
            t.Transfer(layer, "layer");
    }
};

dynamic_array<uint8_t> Serialize(TagManagerStream& s)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    StreamWriteTransfer transfer(0);
    transfer.SetWriter(writer);
    s.Transfer(transfer);
    transfer.Finish();
    return bytes;
}

struct TagManagerHolder
{
    TagManagerHolder() : manager(static_cast<TagManager*>(CreateTagManagerObject(kMemBaseObject, kCreateObjectDefault))) {}
    // Deleted under the same memory label it was created with.
    ~TagManagerHolder() { RAROD_DELETE(manager, kMemBaseObject); }
    TagManager* manager;
};
} // namespace

TEST(Tags, BuiltInTagsAndLayers)
{
    RegisterDefaultTagsAndLayers();
    // Number 4 has no built-in tag, so the table steps from 3 to 5 and the lookup of 4 below gives
    // an empty name.
    const std::pair<int, const char*> tags[] = {{0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"},
                                                {5, "MainCamera"}, {6, "Player"}, {7, "GameController"}};
    for (const auto& t : tags)
    {
        EXPECT_EQ(TagIndexForName(t.second), t.first);
        EXPECT_EQ(TagNameForIndex(uint32_t(t.first)), t.second);
    }
    EXPECT_EQ(TagNameForIndex(4), "");
    EXPECT_EQ(TagIndexForName("Nope"), -1);
    EXPECT_EQ(LayerToName(0), "Default");
    EXPECT_EQ(LayerToName(1), "TransparentFX");
    EXPECT_EQ(LayerToName(2), "Ignore Raycast");
    EXPECT_EQ(LayerToName(3), "");
    EXPECT_EQ(LayerToName(4), "Water");
    EXPECT_EQ(GetDefaultLayer(), 0);

    Capture capture;
    EXPECT_EQ(LayerToName(32), "");
    // As an unsigned index, -1 becomes 4294967295 and fails the same upper bound as 32; each of
    // the two calls reports once.
    EXPECT_EQ(LayerToName(uint32_t(-1)), "");
    EXPECT_EQ(Occurrences(capture.Stop(), "Layer index out of bounds"), 2);
}

TEST(TagManager, WritesOneEmptyTagWithoutUserTagsAndReadsItBack)
{
    RegisterDefaultTagsAndLayers();
    TagManagerHolder h;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*h.manager, bytes, 0));
    // Count 1 and a string of length 0, then layer 0: length 7, the characters of "Default" and
    // one zero byte that pads to a multiple of four.
    const std::vector<uint8_t> head = {1, 0, 0, 0, 0, 0, 0, 0, // "tags": one empty name
                                       7, 0, 0, 0, 'D', 'e', 'f', 'a', 'u', 'l', 't', 0};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + head.size()), head);
    // Tag count 4, empty tag 4, "Default" 4+7+1, "TransparentFX" 4+13+3, "Ignore Raycast" 4+14+2,
    // empty layer 3, "Water" 4+5+3, then four bytes for each of the empty layers 5 to 31: 184
    // bytes.
    EXPECT_EQ(bytes.size(), 4u + 4 + 12 + 20 + 20 + 4 + 12 + 27 * 4);

    ASSERT_TRUE(ReadObjectFromMemory(*h.manager, bytes, 0));
    // The empty name that was read back takes the first user tag number.
    EXPECT_EQ(TagIndexForName(""), 20000);
    EXPECT_EQ(TagNameForIndex(20000), "");
    EXPECT_EQ(LayerToName(4), "Water");
}

TEST(TagManager, ReadingIgnoresBuiltInLayersAndReportsDuplicates)
{
    TagManagerStream stream;
    // "Player" collides with built-in tag 6, layers 0 and 3 lie in the built-in range below 8, and
    // layers 8 and 9 share a name.
    stream.tags = {"Enemy", "Player"};
    stream.layers[0] = "Renamed";
    stream.layers[3] = "Sneaky";
    stream.layers[8] = "UI";
    stream.layers[9] = "UI";
    stream.layers[31] = "Last";
    dynamic_array<uint8_t> bytes = Serialize(stream);

    TagManagerHolder h;
    Capture capture;
    ASSERT_TRUE(ReadObjectFromMemory(*h.manager, bytes, 0));
    std::string log = capture.Stop();
    EXPECT_EQ(Occurrences(log, "Default GameObject Tag: Player already registered"), 1);
    EXPECT_EQ(Occurrences(log, "Default GameObject BitMask: UI already registered"), 1);
    EXPECT_EQ(Occurrences(log, "already registered"), 2);
    // A duplicate keeps its own number, 20001, but the lookup by name still gives the first
    // holder, 6. Layers behave alike: 8 and 9 are both called "UI", and the name leads to 8.
    EXPECT_EQ(TagIndexForName("Player"), 6);
    EXPECT_EQ(TagNameForIndex(20001), "Player");
    EXPECT_EQ(TagIndexForName("Enemy"), 20000);
    EXPECT_EQ(LayerToName(0), "Default");
    EXPECT_EQ(LayerToName(3), "");
    EXPECT_EQ(LayerToName(8), "UI");
    EXPECT_EQ(LayerToName(9), "UI");
    EXPECT_EQ(LayerFromName("UI"), 8);
    EXPECT_EQ(LayerToName(31), "Last");

    // Written back: user tags in ascending number, then an empty name.
    dynamic_array<uint8_t> again;
    ASSERT_TRUE(WriteObjectToMemory(*h.manager, again, 0));
    TagManagerStream expected;
    expected.tags = {"Enemy", "Player", ""};
    // Layers 0 to 7 are written from the built-in names, so "Renamed" and "Sneaky" from the stream
    // are gone.
    expected.layers[0] = "Default";
    expected.layers[1] = "TransparentFX";
    expected.layers[2] = "Ignore Raycast";
    expected.layers[4] = "Water";
    expected.layers[8] = "UI";
    expected.layers[9] = "UI";
    expected.layers[31] = "Last";
    dynamic_array<uint8_t> expectedBytes = Serialize(expected);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()),
              std::vector<uint8_t>(expectedBytes.begin(), expectedBytes.end()));
}

TEST(TagManager, TypeTreeAndClass)
{
    TagManager::RegisterClass();
    EXPECT_EQ(GetClassIDForName("TagManager"), 78);
    EXPECT_EQ(GetBaseClassID(78), 6);
    TagManagerHolder h;
    EXPECT_TRUE(h.manager->ExcludeFromAssetWalk());
    TypeTree tree;
    BuildObjectTypeTree(*h.manager, tree, 0);
    EXPECT_EQ(tree.m_Type, "TagManager");
    const TypeTree* tags = TypeTree::FindNodeByPath(tree, "tags");
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->m_Type, "vector");
    EXPECT_EQ(tags->m_MetaFlag & 0x800u, 0x800u);
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "tags.Array.data")->m_Type, "string");
    const TypeTree* builtin = TypeTree::FindNodeByPath(tree, "Builtin Layer 7");
    ASSERT_NE(builtin, nullptr);
    // Bit 0x10 separates the two ranges: it is set on layer 7, the last built-in one, and clear on
    // layer 8, the first user layer.
    EXPECT_EQ(builtin->m_MetaFlag & 0x10u, 0x10u);
    const TypeTree* user = TypeTree::FindNodeByPath(tree, "User Layer 8");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->m_MetaFlag & 0x10u, 0u);
    // One child for the tags and one for each of the 32 layers.
    EXPECT_EQ(tree.m_Children.size(), 33u);
}
