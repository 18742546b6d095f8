/*
 * Builds type trees from small test structs and checks the sizes, indices, flags and pointers of
 * their nodes, then checks the tables of type conversions and field renames. BuildTree runs an
 * object's Transfer under a root node named Base; tests then reach nodes by position with Child or
 * by dotted path with FindNodeByPath. Nodes keep raw pointers into the object they were built
 * from, so the object must outlive the checks that use them.
 */
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"

namespace
{
struct FloatAndBool
{
    float f = 0;
    bool b = false;
    template <class TF>
    void Transfer(TF& t)
    {
        t.Transfer(f, "m_Float");
        t.Transfer(b, "m_Bool");
    }
};

struct Flagged
{
    TestVector4 v;
    int32_t hidden = 0;
    int32_t shown = 0;
    template <class TF>
    void Transfer(TF& t)
    {
        // One flag that the children inherit (0x800) and one that they do not (kMetaChildAligns).
        t.Transfer(v, "v", 0x800 | kMetaChildAligns);
        t.Transfer(hidden, "hidden", kMetaUnindexedField);
        t.Transfer(shown, "shown");
    }
};

// The object's address and size let the builder give fields inside it a byte offset, while a
// temporary gets -1. AddNode and EndNode must enclose the Transfer call so that the fields become
// children of Base.
template <class T>
void BuildTree(T& object, TypeTree& tree, const char* type, uint32_t flags = 0)
{
    TypeTreeBuildTransfer transfer(tree, flags, &object, int32_t(sizeof(T)));
    transfer.AddNode("Base", type, &object, 0);
    object.Transfer(transfer);
    transfer.EndNode();
}

// Walks the list from its front; i must be below the child count, so check the count first.
const TypeTree& Child(const TypeTree& node, size_t i)
{
    auto it = node.m_Children.begin();
    std::advance(it, i);
    return *it;
}
} // namespace

TEST(TypeTree, FloatAndBoolHaveSizeFiveAndIndicesOneAndTwo)
{
    FloatAndBool object;
    TypeTree tree;
    BuildTree(object, tree, "FloatAndBool");
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.m_Type, "FloatAndBool");
    // Counts stream bytes, 4 + 1 with no padding, not the size of the struct in memory.
    EXPECT_EQ(tree.m_ByteSize, 5);
    EXPECT_EQ(tree.m_Index, 0);
    ASSERT_EQ(tree.m_Children.size(), 2u);
    const TypeTree& f = Child(tree, 0);
    const TypeTree& b = Child(tree, 1);
    EXPECT_EQ(f.m_Type, "float");
    EXPECT_EQ(f.m_ByteSize, 4);
    EXPECT_EQ(f.m_Index, 1);
    EXPECT_EQ(f.m_ByteOffset, 0);
    EXPECT_EQ(f.m_Father, &tree);
    EXPECT_EQ(b.m_Type, "bool");
    EXPECT_EQ(b.m_ByteSize, 1);
    EXPECT_EQ(b.m_Index, 2);
    // The offset, by contrast, is the place in memory, padding included.
    EXPECT_EQ(b.m_ByteOffset, int32_t(offsetof(FloatAndBool, b)));
    EXPECT_EQ(b.m_DirectPtr, &object.b);
}

TEST(TypeTree, EveryFieldKindHasItsStandardShape)
{
    AllKinds object;
    TypeTree tree;
    BuildTree(object, tree, "AllKinds");
    // -1 marks a size that varies; a string or list among the fields makes the size of the whole
    // tree unknown too.
    EXPECT_EQ(tree.m_ByteSize, -1);
    EXPECT_TRUE(tree.m_MetaFlag & kMetaChildAligns); // propagated up from the string

    const TypeTree* name = TypeTree::FindNodeByPath(tree, "name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->m_Type, "string");
    EXPECT_EQ(name->m_ByteSize, -1);
    // The string node records that something below it aligns; the Array node under it carries the
    // alignment itself.
    EXPECT_TRUE(name->m_MetaFlag & kMetaChildAligns);
    const TypeTree* array = TypeTree::FindNodeByPath(tree, "name.Array");
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->m_IsArray, 1);
    EXPECT_TRUE(array->m_MetaFlag & kMetaAlignAfter);
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "name.Array.size")->m_Type, "SInt32");
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "name.Array.data")->m_Type, "char");

    const TypeTree* ref = TypeTree::FindNodeByPath(tree, "ref");
    EXPECT_EQ(ref->m_Type, "PPtr<Object>");
    EXPECT_EQ(ref->m_ByteSize, 8);
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "ref.m_FileID")->m_MetaFlag, kMetaFileIdentifier);
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "ref.m_PathID")->m_Type, "SInt32");

    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "v4")->m_ByteSize, 16);
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "v4.w")->m_Type, "float");
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "ints")->m_Type, "vector");
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "ints.Array.data")->m_Type, "int");
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "ints.Array.data")->m_ByteOffset, -1); // a temporary
    EXPECT_NE(TypeTree::FindNodeByPath(tree, "ints.Array.data")->m_DirectPtr, nullptr);
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "map.Array.data")->m_Type, "pair");
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "map.Array.data.second")->m_Type, "float");
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "vmap")->m_Type, "map");

    const TypeTree* typeless = TypeTree::FindNodeByPath(tree, "typeless");
    EXPECT_EQ(typeless->m_Type, "TypelessData");
    // Typeless data is itself the array node, so the path is typeless.data, with no Array level as
    // in name.Array.data.
    EXPECT_EQ(typeless->m_IsArray, 1);
    EXPECT_EQ(typeless->m_ByteSize, -1);
    EXPECT_TRUE(typeless->m_MetaFlag & kMetaAlignAfter);
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "typeless.data")->m_Type, "UInt8");
    EXPECT_TRUE(TypeTree::FindNodeByPath(tree, "c")->m_MetaFlag & kMetaAlignAfter); // the class's AlignField
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "key1")->m_Type, "int");
}

TEST(TypeTree, FindNodeByPathMatchesWholeNamesOnly)
{
    AllKinds object;
    TypeTree tree;
    BuildTree(object, tree, "AllKinds");
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "nested")->m_Type, "Inner");
    // Counted from the start of the outer object, not from nested.
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "nested.b")->m_ByteOffset,
              int32_t(reinterpret_cast<char*>(&object.nested.b) - reinterpret_cast<char*>(&object)));
    // A mere prefix of a name, an unknown child and an empty last part must give null.
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "nest"), nullptr);
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "nested.c"), nullptr);
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "nested."), nullptr);
}

TEST(TypeTree, MetaFlagsInheritAndUnindexedFieldsSkipTheCounter)
{
    Flagged object;
    TypeTree tree;
    BuildTree(object, tree, "Flagged", kTransferUnindexedFields);
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "v.x")->m_MetaFlag, 0x800u); // inherited, without 0x8000
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "hidden")->m_Index, -1);
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "shown")->m_Index, 6); // Base 0, v 1, x..w 2-5

    TypeTree indexed;
    // Without kTransferUnindexedFields the field's meta flag has no effect on the numbering, so
    // hidden takes the 6 that shown had above.
    BuildTree(object, indexed, "Flagged", 0);
    EXPECT_EQ(TypeTree::FindNodeByPath(indexed, "hidden")->m_Index, 6);
}

TEST(TypeTree, EqualityIgnoresIndicesAndArrayFlagsButNotAlignment)
{
    AllKinds object;
    TypeTree a, b;
    BuildTree(object, a, "AllKinds");
    BuildTree(object, b, "AllKinds");
    EXPECT_TRUE(a == b);
    // An index, an array flag and the meta bit 0x10 are changed in b; equality must not see them.
    TypeTree::FindNodeByPath(b, "u16")->m_Index = 77;
    TypeTree::FindNodeByPath(b, "ints.Array")->m_IsArray = 0;
    TypeTree::FindNodeByPath(b, "ints")->m_MetaFlag |= 0x10;
    EXPECT_TRUE(a == b);
    // This bit does count, since alignment changes where the following field starts in the stream.
    TypeTree::FindNodeByPath(b, "u16")->m_MetaFlag |= kMetaAlignAfter;
    EXPECT_FALSE(a == b);

    TypeTree copy;
    // Assignment links the copied nodes to parents within the copy and drops what refers to the
    // source object. The copy still equals a, so offsets and direct pointers play no part in
    // equality either.
    copy = a;
    EXPECT_TRUE(copy == a);
    const TypeTree* leaf = TypeTree::FindNodeByPath(copy, "nested.a");
    EXPECT_EQ(leaf->m_Father, TypeTree::FindNodeByPath(copy, "nested"));
    EXPECT_EQ(leaf->m_ByteOffset, -1); // not carried over
    EXPECT_EQ(leaf->m_DirectPtr, nullptr);
}

TEST(TransferNameConversions, TablesKeepOrderAndDoNotRepeatRenames)
{
    TransferNameConversions conversions;
    conversions.AddTypeConversion("Vector3f", "Vector2f");
    conversions.AddTypeConversion("PPtr<FileTexture>", "PPtr<Texture2D>");
    conversions.AddTypeConversion("Vector3f", "Vector4f");
    // One source type may have several targets. equal_range gives them in the order they were
    // added, so Vector2f comes before Vector4f even with another type added in between.
    auto range = conversions.GetTypeConversions().equal_range("Vector3f");
    std::vector<std::string> readable;
    for (auto it = range.first; it != range.second; ++it)
        readable.push_back(it->second);
    EXPECT_EQ(readable, (std::vector<std::string>{"Vector2f", "Vector4f"}));

    conversions.AddFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    conversions.AddFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    conversions.AddFieldRename("Camera", "is ortho graphic", "orthographic");
    // Three calls leave two keys, and the repeated rename adds no second entry to its own.
    ASSERT_EQ(conversions.GetFieldRenames().size(), 2u);
    EXPECT_EQ(conversions.GetFieldRenames().begin()->second.size(), 1u);
    conversions.Clear();
    EXPECT_TRUE(conversions.GetTypeConversions().empty());
    EXPECT_TRUE(conversions.GetFieldRenames().empty());

    RegisterDefaultTypeConversions();
    EXPECT_EQ(GetTransferNameConversions().GetTypeConversions().size(), 28u);
    // The defaults went into a shared table, so they are removed here to keep them from reaching
    // other tests.
    GetTransferNameConversions().Clear();
}
