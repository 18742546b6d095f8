/*
 * Checks how a named object stores its name and how that name is serialized. One test follows the
 * name handle through empty, common and uncommon names; the other writes a named object to bytes,
 * reads them into a second object and looks for the field in the type tree. A small holder creates
 * and deletes each object.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace
{
struct NamedObjectHolder
{
    NamedObjectHolder() : object(RAROD_NEW(NamedObject, kMemTexture, kMemTexture, kCreateObjectDefault)) {}
    ~NamedObjectHolder() { RAROD_DELETE(object, kMemTexture); }
    NamedObject* object;
};
} // namespace

TEST(NamedObject, CommonNamesAllocateNothingAndSameNameChangesNothing)
{
    NamedObjectHolder h;
    NamedObject& o = *h.object;
    EXPECT_STREQ(o.GetName(), "");
    EXPECT_TRUE(o.GetNameHandle().IsPooled());
    o.SetName("TextMesh");
    EXPECT_TRUE(o.GetNameHandle().IsPooled());
    o.SetName("");
    EXPECT_TRUE(o.GetNameHandle().IsPooled());

    // "Crate" is the uncommon case: it needs a private copy, where "TextMesh" and the empty name
    // were served from the pool.
    o.SetName("Crate");
    EXPECT_TRUE(o.GetNameHandle().IsPrivateCopy());
    // The memory label sits above the low 16 bits of the header, so the shift leaves it alone for
    // the comparison.
    EXPECT_EQ(o.GetNameHandle().GetHeader() >> 16, uint32_t(kMemTexture)); // under the object's own label
    const char* before = o.GetName();
    o.SetName("Crate");
    EXPECT_EQ(o.GetName(), before); // not reassigned
}

TEST(NamedObject, NameIsAStringFieldInStreamAndTypeTree)
{
    NamedObjectHolder source, destination;
    source.object->SetName("Rock");
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*source.object, bytes, 0));
    // A little-endian length of 4 in four bytes, then the characters, with no terminator.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), (std::vector<uint8_t>{4, 0, 0, 0, 'R', 'o', 'c', 'k'}));
    ASSERT_TRUE(ReadObjectFromMemory(*destination.object, bytes, 0));
    EXPECT_STREQ(destination.object->GetName(), "Rock");

    NamedObject::RegisterClass();
    TypeTree tree;
    BuildObjectTypeTree(*source.object, tree, 0);
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.m_Type, "NamedObject");
    const TypeTree* name = TypeTree::FindNodeByPath(tree, "m_Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->m_Type, "string");
    EXPECT_EQ(GetClassIDForName("NamedObject"), 130);
    EXPECT_EQ(GetBaseClassID(130), 18);
    EXPECT_TRUE(FindClassRecord(130)->isAbstract);
}
