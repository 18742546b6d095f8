/*
 * Checks how script fields travel between managed objects and the engine: their type trees, exact
 * stream bytes, choice of fields, reference remapping and the native objects behind curves,
 * gradients, styles and offsets. Most stream tests write one pinned instance, read the bytes into
 * another and compare, while the layout itself is pinned down by a stream built by hand. Damaged
 * counts, cut streams and resource images are fed in to see that reads stop or resume at the right
 * byte. Transfers fill some null fields, so the order of writes and checks within a test matters.
 */
#include <cstring>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/EngineMemoryManager.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"

#include "Runtime/IMGUI/GUIStyleBindings.h"
#include "Runtime/Scripting/InternalCallRegistry.h"

namespace
{
// The fixtures' styles and offsets need the native GUI's calls.
const bool kGUIStyleCallsAdded = (AddInternalCallGroup(&RegisterGUIStyleBindings), true);
// The expected stream, built leaf by leaf.
class ExpectedStream
{
public:
    // Leaves are copied in the host's byte order and without padding; a caller adds Align where
    // the stream pads.
    ExpectedStream& Int(int32_t v) { return Raw(&v, 4); }
    ExpectedStream& Float(float v) { return Raw(&v, 4); }
    ExpectedStream& Double(double v) { return Raw(&v, 8); }
    ExpectedStream& Byte(uint8_t v) { return Raw(&v, 1); }
    ExpectedStream& Floats(std::initializer_list<float> values)
    {
        for (float v : values)
            Float(v);
        return *this;
    }
    ExpectedStream& Align()
    {
        // Padding counts from the start of the whole stream: a size of 5 gets three zeros, a size
        // of 8 none.
        while (bytes.size() % 4)
            bytes.push_back(0);
        return *this;
    }
    ExpectedStream& String(const std::string& s)
    {
        // The length is in bytes, without the padding or a terminator: "abc" takes 4 + 3 + 1 = 8
        // bytes, and an empty string just its four-byte zero.
        Int(int32_t(s.size()));
        Raw(s.data(), s.size());
        return Align();
    }
    // A reference takes eight bytes, the ID and a second word that stays zero in these tests.
    ExpectedStream& Reference(int32_t id) { return Int(id).Int(0); }
    ExpectedStream& DefaultGUIStyle()
    {
        // The whole style comes to 312 bytes: 4 for the name, 8 * 24 for the states, 64 for the
        // sixteen ints, then 20 + 4 + 24 + 4. The Align after the name adds nothing, as String has
        // padded already.
        String("").Align();
        for (int i = 0; i < 8; ++i)
            Reference(0).Floats({0, 0, 0, 1});
        for (int i = 0; i < 16; ++i)
            Int(0);
        Reference(0).Int(0).Int(0).Int(0);
        // The two bytes share one padded word; aligning after each would make the style four bytes
        // longer.
        Byte(0).Byte(1).Align();
        Int(0).Int(0).Floats({0, 0, 0, 0});
        return Byte(1).Byte(0).Align();
    }
    ExpectedStream& Raw(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes)
{
    // Copied so that both sides of a comparison have the same type as ExpectedStream's bytes.
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Logs each ID and its flags in call order, then answers from the table, where the first matching
// pair wins. An ID without a pair comes back unchanged, so an empty table makes the functor an
// identity.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        seen.push_back(instanceID);
        flags.push_back(metaFlags);
        for (auto& pair : table)
            if (pair.first == instanceID)
                return pair.second;
        return instanceID;
    }
    std::vector<std::pair<int32_t, int32_t>> table;
    std::vector<int32_t> seen;
    std::vector<uint32_t> flags;
};

void Remap(MonoObject* object, MonoClass* klass, GenerateIDFunctor& functor, bool writeBack)
{
    // With writeBack false the functor is still asked, but replaced references and new empty
    // arrays are not stored in the object.
    ReferenceRemapTransfer transfer(0, writeBack);
    transfer.SetGenerateIDFunctor(&functor);
    TransferScriptFieldsRemap(transfer, object, klass);
}
} // namespace

TEST(ScriptFieldTypeTree, EveryFieldKindMatchesTheGoldenDump)
{
    PinnedInstance kinds("FieldKinds");
    std::string dump = DumpTypeTree(BuildFieldTypeTree(kinds.object, kinds.klass));
    TempString golden;
    // A missing golden file ends the test here, before the dump could be printed below.
    ASSERT_TRUE(ReadWholeFile(golden, std::string(RAROD_TEST_SCRIPTS_DIR) + "/FieldKinds.typetree"));
    EXPECT_EQ(std::string(golden.c_str()), dump);
    // The comparison above is non-fatal, so with this variable set the new dump is printed even
    // when it differs, ready to be compared with the golden file.
    if (std::getenv("RAROD_DUMP_TYPE_TREES"))
        printf("%s", dump.c_str());

}

TEST(ScriptFieldStream, DefaultInstanceIsByteExact)
{
    PinnedInstance kinds("FieldKinds");
    ExpectedStream e;
    // Single small fields are each padded to four bytes. The title holds an accented letter that
    // takes two bytes in UTF-8, so its length is 6, followed by two bytes of padding.
    e.Byte(1).Align().Byte(7).Align().Int(-3).Float(0.5f).Double(2.25).String("h\xc3\xa9llo");
    e.Byte(2).Align().Int(5);
    e.Floats({1, 2}).Floats({3, 4, 5}).Floats({6, 7, 8, 9}).Floats({10, 11, 12, 13}).Floats({0, 0, 0, 1});
    for (int i = 0; i < 16; ++i)
        e.Float(0);
    // The four bytes 1 to 4 fill one word together, so no Align is needed between or after them.
    e.Floats({1, 1, 1, 2, 2, 2}).Floats({0.25f, 0.5f, 0.75f, 1}).Byte(1).Byte(2).Byte(3).Byte(4).Int(0);
    e.Int(0).String("");                                 // nested, made for the null field
    e.Int(3).Int(1).Int(2).Int(3);                       // numbers
    // Array elements are packed and padded once at the end, unlike the single bytes at the start
    // of the stream.
    e.Int(5).Byte(1).Byte(0).Byte(1).Byte(1).Byte(0).Align(); // flags: 4 + 5 + 3
    e.Int(0);                                            // weights, a new empty list
    e.Int(3).String("a").String("").String("abc");       // names, null as empty
    e.Reference(0);                                      // asset
    e.Int(0);                                            // assets (null)
    e.Int(0).Int(0).Int(0).Int(0);                       // padding
    e.DefaultGUIStyle();                                 // style
    e.Int(0);                                            // nestedArray (null)
    e.Int(1).Byte(1).Align();                            // byteEnums
    e.Int(1).Floats({1, 2, 3});                          // points
    e.Int(2).Floats({0, 1, 0, 0}).Floats({2, 3, 0.5f, -0.5f}).Int(2).Int(2); // curve, keys sorted, clamp
    // An Int of -1 is four bytes of 255, one white and opaque key. Eight keys are stored however
    // few are in use.
    e.Int(-1).Int(-1).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0); // gradient, made for the null field: two white keys
    // Each Int carries two 16-bit times. 0xffff0000 in little-endian order is 0 and then 65535,
    // and the four words make eight times.
    for (int times = 0; times < 2; ++times)              // colour then alpha times: 0, 65535, then zeros
        e.Int(int32_t(0xffff0000u)).Int(0).Int(0).Int(0);
    e.Byte(2).Byte(2).Align();                           // key counts
    // This write has to come before the checks below, because it creates the objects they look
    // for. The expected stream is 768 bytes long.
    EXPECT_EQ(e.bytes, ToVector(WriteFields(kinds.object, kinds.klass)));

    // The write made the missing nested object, list and wrappers.
    EXPECT_NE(nullptr, kinds.Get("nested"));
    EXPECT_NE(nullptr, kinds.Get("weights"));
    EXPECT_NE(nullptr, NativeRectOffsetOf(kinds.Get("padding")));
    EXPECT_NE(nullptr, NativeGUIStyleOf(kinds.Get("style")));
    EXPECT_NE(nullptr, NativeGradientOf(kinds.Get("gradient")));
    // An array of references is written as count 0 and left null, while the null list above was
    // replaced by a new one.
    EXPECT_EQ(nullptr, kinds.Get("assets"));
}

TEST(ScriptFieldStream, WriteThenReadGivesEqualValues)
{
    PinnedInstance a("FieldKinds");
    TextAsset* asset = MakeFieldTextAsset("referenced");
    MonoObject* twin = ManagedWrapperOf(asset);
    a.Set("asset", twin);
    // Slot 0 is left null, so the round trip covers both an empty and a set reference inside one
    // array.
    MonoArray* assets = mono_array_new(mono_domain_get(), mono_object_get_class(twin), 2);
    mono_array_setref(assets, 1, twin);
    a.Set("assets", assets);
    a.Value<int32_t>("count") = 123456;
    a.Value<double>("precise") = -1e300;
    a.Set("title", mono_string_new(mono_domain_get(), "round trip"));
    a.Set("weights", nullptr);
    // These bytes are dropped. Without this first write the native objects edited below would not
    // exist yet for the null wrapper fields.
    WriteFields(a.object, a.klass); // makes the wrappers
    NativeRectOffsetOf(a.Get("padding"))->top = 9;
    GUIStyle* style = NativeGUIStyleOf(a.Get("style"));
    style->m_Name = "Button";
    style->m_States[3].background = asset->GetInstanceID();
    style->m_FontSize = 14;
    style->m_WordWrap = 1;
    const KeyframeFloat keys[3] = {KeyframeFloat(0, 5), KeyframeFloat(1, 6), KeyframeFloat(4, 7)};
    NativeAnimationCurveOf(a.Get("curve"))->SetKeys(keys, 3);
    NativeAnimationCurveOf(a.Get("curve"))->SetPostInfinity(kCurveWrapRepeat);
    NativeGradientOf(a.Get("gradient"))->key[0] = ColorRGBA32(1, 2, 3, 4);
    NativeGradientOf(a.Get("gradient"))->ctime[1] = 30000;
    // Taken after the native edits, so this stream carries both the managed values and those
    // changed behind the wrappers.
    dynamic_array<uint8_t> bytes = WriteFields(a.object, a.klass);

    PinnedInstance b("FieldKinds");
    MonoObject* oldNumbers = b.Get("numbers");
    // Starts as true so that the check below also proves that ReadFields stored its answer.
    bool outOfRange = true;
    // Consuming exactly the written size shows that reader and writer agree on the layout up to
    // the last field.
    EXPECT_EQ(bytes.size(), ReadFields(bytes, b.object, b.klass, &outOfRange));
    EXPECT_FALSE(outOfRange);
    // Writing the copy again compares all streamed fields at once, including those without a check
    // of their own below.
    EXPECT_EQ(ToVector(bytes), ToVector(WriteFields(b.object, b.klass)));

    EXPECT_EQ(123456, b.Value<int32_t>("count"));
    EXPECT_EQ(-1e300, b.Value<double>("precise"));
    EXPECT_EQ("round trip", ManagedText(b.Get("title")));
    // The stored ID resolves to the living asset, so the very same managed object comes back and
    // not a second wrapper.
    EXPECT_EQ(twin, b.Get("asset"));
    ASSERT_EQ(2, ArrayLength(b.Get("assets")));
    EXPECT_EQ(nullptr, mono_array_get((MonoArray*)b.Get("assets"), MonoObject*, 0));
    EXPECT_EQ(twin, mono_array_get((MonoArray*)b.Get("assets"), MonoObject*, 1));
    EXPECT_NE(oldNumbers, b.Get("numbers")); // a read always stores a new array
    EXPECT_EQ(3, ArrayLength(b.Get("numbers")));
    EXPECT_EQ(9, NativeRectOffsetOf(b.Get("padding"))->top);
    EXPECT_EQ("Button", std::string(NativeGUIStyleOf(b.Get("style"))->m_Name.c_str()));
    EXPECT_EQ(asset->GetInstanceID(), NativeGUIStyleOf(b.Get("style"))->m_States[3].background);
    // The stream stores a null string as length 0, so null and empty cannot be told apart after a
    // read.
    EXPECT_EQ("", ManagedText(mono_array_get((MonoArray*)b.Get("names"), MonoObject*, 1))); // null came back empty
    const AnimationCurveFloat* curve = NativeAnimationCurveOf(b.Get("curve"));
    ASSERT_EQ(3, curve->GetKeyCount());
    EXPECT_EQ(4.0f, curve->GetKey(2).time);
    EXPECT_EQ(7.0f, curve->GetKey(2).value);
    EXPECT_EQ(int(kCurveWrapRepeat), curve->GetPostInfinity());
    EXPECT_EQ(int(kCurveWrapClamp), curve->GetPreInfinity());
    const GradientNEW* gradient = NativeGradientOf(b.Get("gradient"));
    EXPECT_TRUE(gradient->key[0] == ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(30000, gradient->ctime[1]);

    // A reference whose object is gone reads as null.
    DestroyObjectNow(asset);
    PinnedInstance c("FieldKinds");
    // The same bytes are used again; they still hold the ID of the asset just destroyed.
    ReadFields(bytes, c.object, c.klass);
    EXPECT_EQ(nullptr, c.Get("asset"));
}

TEST(ScriptFieldStream, CountsAndLengthsBeyondTheStreamAreErrors)
{
    PinnedInstance kinds("FieldKinds");
    dynamic_array<uint8_t> bytes = WriteFields(kinds.object, kinds.klass);
    // The numbers count sits right after the nested object; find it by its value 3 followed by 1, 2, 3.
    size_t at = 0;
    // Steps of four are enough because counts start on word boundaries, and the bound keeps the
    // 16-byte copy inside the stream. In the default stream the match lies at offset 232.
    for (size_t i = 0; i + 16 <= bytes.size(); i += 4)
    {
        int32_t w[4];
        memcpy(w, &bytes[i], 16);
        if (w[0] == 3 && w[1] == 1 && w[2] == 2 && w[3] == 3)
        {
            at = i;
            break;
        }
    }
    // Zero can stand for "not found", as the stream begins with the first field's word 1 and never
    // with the count.
    ASSERT_NE(0u, at);
    // The three values are a count whose byte size would overflow 32 bits, a negative one, and a
    // modest one that still does not fit: 1000 ints need 4000 bytes, and the whole stream has 768.
    for (int32_t bad : {0x7fffffff, -1, 1000})
    {
        dynamic_array<uint8_t> corrupt = bytes;
        memcpy(&corrupt[at], &bad, 4);
        PinnedInstance target("FieldKinds");
        LogCapture log;
        // Starts as false, the opposite of the value expected, so a flag left unset would fail the
        // test.
        bool outOfRange = false;
        ReadFields(corrupt, target.object, target.klass, &outOfRange);
        EXPECT_TRUE(outOfRange) << bad;
        EXPECT_FALSE(log.Empty()) << bad;
        // The constructor gave the array three elements; after a refused count it is a new empty
        // array, neither the old one nor null.
        EXPECT_EQ(0, ArrayLength(target.Get("numbers"))) << bad;
    }

    // A stream cut short is reported too, not read as zeros in silence.
    dynamic_array<uint8_t> cut = bytes;
    // Keeps the valid count of 3 but just two bytes of the first element, so the read fails among
    // the elements and not at the count.
    cut.resize_uninitialized(at + 6);
    PinnedInstance target("FieldKinds");
    LogCapture log;
    bool outOfRange = false;
    ReadFields(cut, target.object, target.klass, &outOfRange);
    EXPECT_TRUE(outOfRange);
    EXPECT_FALSE(log.Empty());
}

TEST(ScriptFieldStream, ANestedArrayCountIsBoundByTheBytesLeft)
{
    // Elements of a class without fields take no bytes, so only the bytes
    // left can bound a stored count.
    for (int32_t stored : {0x7fffffff, 5})
    {
        // The stream is nothing but the count, so no bytes are left after it. Even the plausible 5
        // must therefore be refused, not just the huge value.
        dynamic_array<uint8_t> bytes;
        bytes.resize_uninitialized(4);
        memcpy(bytes.data(), &stored, 4);
        PinnedInstance target("FieldEmptyArray");
        LogCapture log;
        bool outOfRange = false;
        ReadFields(bytes, target.object, target.klass, &outOfRange);
        EXPECT_TRUE(outOfRange) << stored;
        EXPECT_FALSE(log.Empty()) << stored;
        // The result has to be an empty array; a null one would give -1 here.
        EXPECT_EQ(0, ArrayLength(target.Get("empties"))) << stored;
    }
}

TEST(ScriptFieldStream, ListsAndNestedArraysGrowByTheirRules)
{
    PinnedInstance source("FieldLists");
    // The arguments are the element count and the capacity: three ints in a list with room for
    // eight.
    source.Set("ints", CallHelper("MakeList", {3, 8}));
    dynamic_array<uint8_t> bytes = WriteFields(source.object, source.klass);
    int32_t count;
    // The list of ints is the first field of the class, so its count sits at offset 0. It is the
    // used length 3, not the capacity.
    memcpy(&count, &bytes[0], 4);
    EXPECT_EQ(3, count);

    PinnedInstance target("FieldLists");
    ReadFields(bytes, target.object, target.klass);
    MonoObject* list = target.Get("ints");
    ASSERT_NE(nullptr, list);
    ScriptingInvocation capacity = ScriptingInvocation::ByName("", "ScriptFieldHelpers", "ListCapacity");
    capacity.arguments.PushObject(list);
    ASSERT_TRUE(capacity.Validate());
    // The read list is sized to its elements; the five spare slots of the source are not carried
    // over.
    EXPECT_EQ(3, *static_cast<int*>(mono_object_unbox(capacity.Call())));

    // Three nested into a list of five: a new item array.
    PinnedInstance three("FieldLists");
    three.Set("items", CallHelper("MakeNestedList", {3, 3}));
    dynamic_array<uint8_t> threeBytes = WriteFields(three.object, three.klass);
    PinnedInstance five("FieldLists");
    five.Set("items", CallHelper("MakeNestedList", {5, 5}));
    // The field belongs to the closed list type, so this one lookup serves all the nested lists
    // below.
    MonoClassField* itemsField = GenericListSecondField(MONO_TYPE_GENERICINST, mono_field_get_type(five.Field("items")));
    MonoObject* oldItems = nullptr;
    mono_field_get_value(five.Get("items"), itemsField, &oldItems);
    ReadFields(threeBytes, five.object, five.klass);
    MonoObject* newItems = nullptr;
    mono_field_get_value(five.Get("items"), itemsField, &newItems);
    // Going from five elements to three swaps in an array of exactly three, so no stale elements
    // stay behind the end.
    EXPECT_NE(oldItems, newItems);
    EXPECT_EQ(3, ArrayLength(newItems));

    // Five into a list of three over eight slots: the item array and the first three elements stay.
    PinnedInstance fiveSource("FieldLists");
    fiveSource.Set("items", CallHelper("MakeNestedList", {5, 5}));
    dynamic_array<uint8_t> fiveBytes = WriteFields(fiveSource.object, fiveSource.klass);
    PinnedInstance roomy("FieldLists");
    roomy.Set("items", CallHelper("MakeNestedList", {3, 8}));
    mono_field_get_value(roomy.Get("items"), itemsField, &oldItems);
    // Kept to compare identity afterwards: the element must be the same object, filled in again,
    // not a new one with equal values.
    MonoObject* first = mono_array_get((MonoArray*)oldItems, MonoObject*, 0);
    ReadFields(fiveBytes, roomy.object, roomy.klass);
    mono_field_get_value(roomy.Get("items"), itemsField, &newItems);
    EXPECT_EQ(oldItems, newItems);
    EXPECT_EQ(first, mono_array_get((MonoArray*)newItems, MonoObject*, 0));
    // Slots 3 and 4 were beyond the old count, so the read had to supply objects for them.
    EXPECT_NE(nullptr, mono_array_get((MonoArray*)newItems, MonoObject*, 4));
}

TEST(ScriptFieldSelection, AccessAttributesAndSkippedKinds)
{
    PinnedInstance derived("FieldAccessDerived");
    // Both are cleared so that the checks at the end can tell which kinds of list the transfer
    // creates.
    derived.Set("ints", nullptr);
    derived.Set("doubleList", nullptr);
    // Must be alive before the tree is built, or the report about the enum would not be counted.
    LogCapture log;
    TypeTree tree = BuildFieldTypeTree(derived.object, derived.klass);
    const int enumReports = log.Count("Unsupported enum type: shortEnum");
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name.c_str());
    // Base class fields come before those of the derived class, and the order is part of the
    // layout. Fields missing from this list must stay out of the tree.
    EXPECT_EQ((std::vector<std::string>{"baseMarked", "basePublic", "derivedPrivate", "derivedProtected",
                                        "derivedInternal", "self", "ints", "lazyNested", "selfish"}),
              names);
    // A script class is an engine object: a reference. A nested class's field of its own class is skipped.
    EXPECT_EQ("PPtr<$FieldAccessDerived>", std::string(TypeTree::FindNodeByPath(tree, "self")->m_Type.c_str()));
    const TypeTree* selfish = TypeTree::FindNodeByPath(tree, "selfish");
    ASSERT_NE(nullptr, selfish);
    ASSERT_EQ(1u, selfish->m_Children.size());
    EXPECT_EQ("v", std::string(selfish->m_Children.front().m_Name.c_str()));
    // The skipped enum field is reported once for the whole build.
    EXPECT_EQ(1, enumReports);
    // Any transfer fills a null List<int> and a null nested object; a List<double> stays null.
    EXPECT_NE(nullptr, derived.Get("ints"));
    EXPECT_EQ(nullptr, derived.Get("doubleList"));
    EXPECT_NE(nullptr, derived.Get("lazyNested"));
}

TEST(ScriptFieldSelection, DepthLimitEndsAClassLevelAtItsFirstNestedField)
{
    PinnedInstance depth("FieldDepth");
    TypeTree tree = BuildFieldTypeTree(depth.object, depth.klass);
    // An empty path stands for the root. A path that is not found fails the expectation and gives
    // an empty list, so the caller's comparison fails as well.
    auto childNames = [&](const char* path) {
        std::vector<std::string> names;
        const TypeTree* node = *path ? TypeTree::FindNodeByPath(tree, path) : &tree;
        EXPECT_NE(nullptr, node) << path;
        if (node)
            for (const TypeTree& child : node->m_Children)
                names.push_back(child.m_Name.c_str());
        return names;
    };
    typedef std::vector<std::string> Names;
    // Six steps below "deep" a level is still complete. At the seventh it stops at "next" and
    // loses "after" too, although that is a plain field. Seven steps below "deepArray" just "next"
    // is missing and "after" stays.
    EXPECT_EQ((Names{"before", "next", "after"}), childNames("deep.next.next.next.next.next.next"));
    EXPECT_EQ((Names{"before"}), childNames("deep.next.next.next.next.next.next.next"));
    EXPECT_EQ((Names{"before", "after"}), childNames("deepArray.next.next.next.next.next.next.next"));
    EXPECT_EQ((Names{"deep", "deepArray", "tail"}), childNames(""));

    // The stream follows the same layout: a write reads back to the end.
    dynamic_array<uint8_t> bytes = WriteFields(depth.object, depth.klass);
    PinnedInstance copy("FieldDepth");
    // Equal sizes show that writing and reading end the deep levels at the same field; a
    // difference would shift all that follows, down to "tail".
    EXPECT_EQ(bytes.size(), ReadFields(bytes, copy.object, copy.klass));
}

TEST(ScriptFieldRemap, IdentityFillsOnlyReferenceAndWrapperArrays)
{
    PinnedInstance remap("FieldRemap");
    // Clears reference, wrapper, plain and nested arrays alike, so the second remap shows which of
    // them get filled.
    for (const char* name : {"assets", "assetList", "offsets", "styles", "ints", "nestedItems"})
        remap.Set(name, nullptr);
    RecordingFunctor identity;
    // The run without write-back has to be first, since the second one stores empty arrays that
    // would hide the difference.
    Remap(remap.object, remap.klass, identity, false);
    EXPECT_EQ(nullptr, remap.Get("assets")); // without write-back nothing is stored but new objects
    EXPECT_NE(nullptr, remap.Get("style"));
    EXPECT_NE(nullptr, NativeAnimationCurveOf(remap.Get("curve")));
    EXPECT_NE(nullptr, NativeGradientOf(remap.Get("gradient")));

    // Now null arrays of references and of wrappers become empty ones, while the arrays of ints
    // and nested objects are left null.
    Remap(remap.object, remap.klass, identity, true);
    EXPECT_EQ(0, ArrayLength(remap.Get("assets")));
    EXPECT_EQ(0, ArrayLength(remap.Get("offsets")));
    EXPECT_EQ(0, ArrayLength(remap.Get("styles")));
    EXPECT_NE(nullptr, remap.Get("assetList"));
    EXPECT_EQ(nullptr, remap.Get("ints"));
    EXPECT_EQ(nullptr, remap.Get("nestedItems"));
}

TEST(ScriptFieldRemap, ReferencesAreReplacedByTheTableInOrder)
{
    PinnedInstance remap("FieldRemap");
    TextAsset* from = MakeFieldTextAsset("from");
    TextAsset* to = MakeFieldTextAsset("to");
    MonoObject* fromTwin = ManagedWrapperOf(from);
    MonoObject* toTwin = ManagedWrapperOf(to);
    remap.Set("single", fromTwin);
    // Slot 1 stays null, giving from, null, to: one reference that the table replaces, one empty,
    // and one without an entry.
    MonoArray* assets = mono_array_new(mono_domain_get(), mono_object_get_class(fromTwin), 3);
    mono_array_setref(assets, 0, fromTwin);
    mono_array_setref(assets, 2, toTwin);
    remap.Set("assets", assets);
    MonoClass* offsetClass = FieldTestManager()->GetCommonClasses().Class(kCommonRectOffset);
    MonoArray* offsets = mono_array_new(mono_domain_get(), offsetClass, 2);
    remap.Set("offsets", offsets);

    RecordingFunctor table;
    // Just one pair is given, so "to" must pass through unchanged and not be mapped a second time.
    table.table.push_back({from->GetInstanceID(), to->GetInstanceID()});
    Remap(remap.object, remap.klass, table, true);
    EXPECT_EQ(toTwin, remap.Get("single"));
    MonoArray* result = (MonoArray*)remap.Get("assets");
    EXPECT_EQ((MonoObject*)assets, (MonoObject*)result); // same count: the array stays
    EXPECT_EQ(toTwin, mono_array_get(result, MonoObject*, 0));
    EXPECT_EQ(nullptr, mono_array_get(result, MonoObject*, 1));
    EXPECT_EQ(toTwin, mono_array_get(result, MonoObject*, 2));
    // Read through the local pointer, which shows that the array was filled in place.
    EXPECT_NE(nullptr, mono_array_get(offsets, MonoObject*, 0)); // null RectOffsets were filled

    // single, the three array entries, then the style's eight backgrounds and font; all with 0x800.
    std::vector<int32_t> expected = {from->GetInstanceID(), from->GetInstanceID(), 0, to->GetInstanceID()};
    // Empty references reach the functor too, as ID 0: eight backgrounds and one font give nine
    // zeros, for thirteen calls in all.
    expected.insert(expected.end(), 9, 0);
    EXPECT_EQ(expected, table.seen);
    // Other bits are masked out, so the check holds whatever else the flags carry.
    for (uint32_t flags : table.flags)
        EXPECT_EQ(0x800u, flags & 0x800u);
    DestroyObjectNow(from);
    DestroyObjectNow(to);
}

TEST(ScriptFieldWrappers, ManagedCurveKeysAreTheNativeCurvesKeys)
{
    // No PinnedInstance is made here, so the class tables have to be refreshed by hand before a
    // helper is called.
    FieldTestManager();
    MonoObject* curve = CallHelper("MakeCurve");
    ASSERT_NE(nullptr, curve);
    // The curve is passed to several managed calls and its native pointer is kept between them, so
    // it is held until the end of the test.
    uint32_t handle = NewPinnedGCHandle(curve);
    AnimationCurveFloat* native = NativeAnimationCurveOf(curve);
    ASSERT_NE(nullptr, native);
    ASSERT_EQ(2, native->GetKeyCount()); // the constructor's keys, sorted
    EXPECT_EQ(0.0f, native->GetKey(0).time);
    EXPECT_EQ(3.0f, native->GetKey(0).inSlope);
    EXPECT_EQ(4.0f, native->GetKey(0).outSlope);
    EXPECT_EQ(2.0f, native->GetKey(1).value);

    ScriptingInvocation sum = ScriptingInvocation::ByName("", "ScriptFieldHelpers", "CurveKeySum");
    sum.arguments.PushObject(curve);
    ASSERT_TRUE(sum.Validate());
    // The sum comes to ((7) * 10 + 3) * 100 + 2 = 7302. The factors put each group into its own
    // digits, so a wrong key value shows where it came from.
    EXPECT_EQ(((0 + 0 + 3 + 4) * 10 + (1 + 2)) * 100 + 2, *static_cast<float*>(mono_object_unbox(sum.Call())));

    ScriptingInvocation clear = ScriptingInvocation::ByName("", "ScriptFieldHelpers", "ClearCurve");
    clear.arguments.PushObject(curve);
    ASSERT_TRUE(clear.Validate());
    clear.Call();
    // The pointer was fetched before the managed call, so an empty curve here proves that both
    // sides work on one object and not on copies.
    EXPECT_EQ(0, native->GetKeyCount());
    FreeGCHandle(handle);
}

TEST(ScriptFieldWrappers, ScriptCurveCallsReachTheNativeCurve)
{
    FieldTestManager();
    MonoObject* result = CallHelper("CurveCalls");
    ASSERT_NE(nullptr, result);
    // Mono allocates this UTF-8 copy for the caller, who must release it with mono_free.
    char* text = mono_string_to_utf8(reinterpret_cast<MonoString*>(result));
    // The helper joins the results of its calls into one string, with bars between the groups. The
    // check is non-fatal, so the copy is freed even on a mismatch.
    EXPECT_STREQ("0 0 0 0.5|2 1 0.5 0|sorted 012|"
                 "IndexOutOfRangeException'' IndexOutOfRangeException'' IndexOutOfRangeException''|add -1 3 2|move -1 4 1.5|eval 0.15625|wrap 8 2", text);
    mono_free(text);
}

TEST(ScriptFieldWrappers, CollectedCurvesFreeTheirNativeCurves)
{
    FieldTestManager();
    BaseAllocator* allocator = GetEngineMemoryManager().GetAllocator(kMemMono);
    ASSERT_NE(nullptr, allocator);
    // A first round, so that what calling the helpers caches is not counted.
    CallHelper("HoldCurves");
    CallHelper("DropCurves");
    CallHelper("HoldCurves");
    // Counted while the curves are still held, after the warm-up round, so the drop below can be
    // put down to the curves.
    const int held = allocator->NumberOfAllocations();
    CallHelper("DropCurves");
    // Each curve owns two blocks: the curve and its keys.
    EXPECT_LE(allocator->NumberOfAllocations(), held - 40);
}

namespace
{
// Reads the stream with the image attached, as a class does right before its one array in the image.
size_t ReadWithImage(const ExpectedStream& stream, ResourceImage& image, PinnedInstance& target)
{
    dynamic_array<uint8_t> bytes;
    bytes.assign(stream.bytes.begin(), stream.bytes.end());
    MemoryCacheReader reader(bytes);
    StreamReadTransfer transfer(0);
    transfer.SetReader(reader, 0, bytes.size());
    // The image has to be attached before the transfer starts, as the first array met takes it. A
    // class without an array would leave it attached and fail the check below.
    transfer.SetActiveResourceImage(&image);
    TransferScriptFieldsRead(transfer, target.object, target.klass);
    EXPECT_EQ(nullptr, transfer.GetActiveResourceImage()); // the array detached it
    EXPECT_FALSE(transfer.IsOutOfRange());
    // The count covers the bytes of the stream itself, not any data held in the image.
    return transfer.Finish();
}
} // namespace

TEST(ScriptFieldStream, AnArrayWithAResourceImageTakesTheImageReferenceInsteadOfElements)
{
    FieldTestManager();
    const std::string path = MakeTestFolder() + "/fields.res";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    const uint8_t zeros[64] = {};
    fwrite(zeros, 1, sizeof(zeros), file);
    // Closed before the image opens it, so the 64 bytes are really in the file.
    fclose(file);
    ResourceImage image(path.c_str(), false);
    ASSERT_TRUE(image.IsValid());

    // The list of ints is the first array: it gets (count, offset) and ends up empty; the
    // arrays after it read their elements again. A reference outside the image is reported.
    for (int32_t count : {3, 100})
    {
        PinnedInstance lists("FieldLists");
        lists.Set("ints", CallHelper("MakeList", {2, 2}));
        ExpectedStream e;
        // The first two ints are the image reference, the next two zeros cover the fields between,
        // and 2, 7, 8 is the "numbers" array with its count: 28 bytes in all.
        e.Int(count).Int(0).Int(0).Int(0).Int(2).Int(7).Int(8);
        LogCapture log;
        // The full size is consumed for the bad reference as well, so the fields after it are not
        // shifted.
        EXPECT_EQ(e.bytes.size(), ReadWithImage(e, image, lists)) << count;
        EXPECT_EQ(count == 100, !log.Empty()) << count;
        MonoClassField* itemsField = GenericListSecondField(MONO_TYPE_GENERICINST, mono_field_get_type(lists.Field("ints")));
        MonoObject* items = nullptr;
        mono_field_get_value(lists.Get("ints"), itemsField, &items);
        // The list began with two elements, so a length of 0 shows that they were dropped and not
        // kept.
        EXPECT_EQ(0, ArrayLength(items)) << count;
        ASSERT_EQ(2, ArrayLength(lists.Get("numbers"))) << count;
        EXPECT_EQ(8, mono_array_get((MonoArray*)lists.Get("numbers"), int32_t, 1)) << count;
    }

    // An array of nested objects keeps its current array untouched.
    PinnedInstance nested("FieldImageNested");
    MonoObject* before = nested.Get("items");
    ExpectedStream e;
    // Count 5 and offset 0 are the image reference, and 9 is the value of "tail".
    e.Int(5).Int(0).Int(9);
    EXPECT_EQ(e.bytes.size(), ReadWithImage(e, image, nested));
    EXPECT_EQ(before, nested.Get("items"));
    // Two elements remain although the stream said five, so the stored count was not applied to
    // the array.
    EXPECT_EQ(2, ArrayLength(nested.Get("items")));
    // Had elements been read for the array, "tail" would not have received the 9.
    EXPECT_EQ(9, nested.Value<int32_t>("tail"));
}
