/*
 * Tests the font class's registration, reference remapping, size transfer and reference
 * collection, then the stack that resolves nested text formats. The font tests create an object
 * through the class registry, run TransferRemap with a transfer whose ID functor logs what it is
 * handed, and compare that log with an expected list. Fonts made here have no fixture to own them,
 * so a test that makes one destroys it at its end. The format tests feed opening and closing
 * changes to a stack and check the top entry or the depth between steps.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/RichText.h"
#include "Runtime/Serialize/IDCollector.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"

namespace
{
// Records every reference the remap visit hands over, and answers with a
// replacement when one is given.
class RecordingFunctor : public GenerateIDFunctor
{
  public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        // The ID is logged before any replacement, so the log holds what the font stored, not what
        // the functor answered.
        seen.emplace_back(instanceID, metaFlags);
        return instanceID == from ? to : instanceID;
    }
    std::vector<std::pair<int, uint32_t>> seen;
    // With these defaults no ID used in these tests matches, so a plain RecordingFunctor only
    // observes and returns every ID unchanged.
    int from = -999999;
    int to = 0;
};

Font* MakeFont()
{
    EnsureEngineClassesRegistered();
    Object* object = CreateObjectOfClass(CLASS_Font, 0, kMemBaseObject, kCreateObjectDefault);
    // The cast gives null both when creation fails and when the object is of another type, so one
    // null check covers both.
    return dynamic_cast<Font*>(object);
}

void Visit(Font& font, RecordingFunctor& functor, bool writeBack = false)
{
    ReferenceRemapTransfer transfer(0, writeBack);
    transfer.SetGenerateIDFunctor(&functor);
    font.TransferRemap(transfer);
}
} // namespace

TEST(Font, IsRegisteredWithItsFactory)
{
    EnsureEngineClassesRegistered();
    const ClassRecord* record = FindClassRecord(CLASS_Font);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name, "Font");
    EXPECT_EQ(GetBaseClassID(CLASS_Font), CLASS_NamedObject);
    EXPECT_EQ(record->factory, &CreateFontObject);
    Font* font = MakeFont();
    ASSERT_NE(font, nullptr);
    // The literal pins the class ID's value; a comparison with CLASS_Font would still pass if the
    // constant changed.
    EXPECT_EQ(font->GetClassIDOfInstance(), 128);
    EXPECT_EQ(font->GetFontSize(), 0);
    EXPECT_EQ(font->GetDefaultMaterialRef().GetInstanceID(), 0);
    EXPECT_TRUE(font->GetFallbackFonts().empty());
    DestroyObjectFully(font);
}

TEST(Font, FactoryWithoutStorageMakesNothing)
{
    // A label the memory manager refuses gives no storage.
    void* probe = LabelledAllocateAligned(16, 16, -1, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (probe != nullptr)
    {
        // The probe goes back under the label it was taken with, before the skip leaves the test.
        LabelledFree(probe, -1);
        GTEST_SKIP() << "this memory manager hands out storage for any label";
    }
    LogCapture log;
    EXPECT_EQ(CreateFontObject(-1, kCreateObjectDefault), nullptr);
}

TEST(Font, NewFontShowsTwoEmptyReferences)
{
    Font* font = MakeFont();
    RecordingFunctor functor;
    Visit(*font, functor);
    // Unset references are still handed over, with ID 0. The empty fallback list adds no entry, so
    // only the material and the texture appear.
    std::vector<std::pair<int, uint32_t>> expected = {{0, 0u}, {0, 0x1u}};
    EXPECT_EQ(functor.seen, expected);
    DestroyObjectFully(font);
}

TEST(Font, RemapOrderIsMaterialTextureThenFallbacks)
{
    Font* font = MakeFont();
    font->GetDefaultMaterialRef().SetInstanceID(-100);
    font->GetTextureRef().SetInstanceID(-102);
    for (int id : {-104, -106, -108})
        font->GetFallbackFonts().push_back(PPtr<Font>::FromInstanceID(id));
    RecordingFunctor functor;
    // Only the middle fallback is replaced, so the checks below can tell a write to the right
    // element from one that touches its neighbours.
    functor.from = -106;
    functor.to = -200;
    Visit(*font, functor, true);
    std::vector<std::pair<int, uint32_t>> expected = {
        {-100, 0u}, {-102, 0x1u}, {-104, 0x1u}, {-106, 0x1u}, {-108, 0x1u}};
    EXPECT_EQ(functor.seen, expected);
    EXPECT_EQ(font->GetFallbackFonts()[1].GetInstanceID(), -200); // written back
    EXPECT_EQ(font->GetFallbackFonts()[0].GetInstanceID(), -104);

    // The caller's flags reach every reference.
    RecordingFunctor flagged;
    // Built by hand because Visit has no way to pass flags to TransferRemap.
    ReferenceRemapTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(&flagged);
    font->TransferRemap(transfer, 0x40);
    ASSERT_EQ(flagged.seen.size(), 5u);
    EXPECT_EQ(flagged.seen[0].second, 0x40u);
    // The caller's flag joins the reference's own: 0x40 | 0x1 = 0x41. The material has none of its
    // own and shows plain 0x40.
    EXPECT_EQ(flagged.seen[1].second, 0x41u);
    // The flags applied during the visit must be undone by its end, or they would leak into
    // whatever the same transfer visits next.
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0u);
    DestroyObjectFully(font);
}

TEST(Font, FontSizeTakesItsFloatForm)
{
    Font* font = MakeFont();
    RecordingFunctor functor;
    // 1 << 24 is 16777216, the end of the range in which a float holds every integer exactly.
    for (int size : {0, 12, -7, 1 << 24})
    {
        font->SetFontSize(size);
        Visit(*font, functor);
        EXPECT_EQ(font->GetFontSize(), size);
    }
    font->SetFontSize((1 << 24) + 1); // not representable as a float
    Visit(*font, functor);
    // 16777217 lies halfway between the floats 16777216 and 16777218, and rounding to even picks
    // the lower one.
    EXPECT_EQ(font->GetFontSize(), 1 << 24);
    DestroyObjectFully(font);
}

TEST(Font, CollectorFollowsNoReferenceOfAFont)
{
    Font* font = MakeFont();
    Font* fallback = MakeFont();
    font->GetFallbackFonts().push_back(PPtr<Font>(fallback));
    InstanceIDSet collected;
    GatherReferencedInstanceIDs(*font, collected);
    // The one collected ID is the font's own; a followed fallback would make it two.
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(*collected.begin(), font->GetInstanceID());
    DestroyObjectFully(fallback);
    DestroyObjectFully(font);
}

// ---------------------------------------------------------------------------

namespace
{
const ColorRGBA32 kWhite(255, 255, 255, 255);
uint32_t Packed(ColorRGBA32 c)
{
    // Red is the lowest byte and alpha the highest, so 0xFF0000FF is opaque red.
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
}

// The flags say which attributes the change names. A value passed without its flag still travels
// in the change, which the quad test uses to show that it is ignored.
TextFormatChange Open(int32_t flags, uint32_t colour = 0, int size = 0, int material = 0)
{
    TextFormatChange change{};
    change.flags = flags;
    change.format.colour = ColorRGBA32(colour);
    change.format.size = size;
    change.format.material = material;
    return change;
}

TextFormatChange Close(int32_t flags)
{
    // The values stay zero because a closing change only names attributes; what comes back is
    // taken from the stack.
    return Open(flags | TextFormatChange::kClosing);
}
} // namespace

TEST(TextFormatStack, BoldInsideItalicAccumulatesAndUnwinds)
{
    TextFormatStack stack(0, kWhite, 14);
    stack.ApplyFormatChange(Open(TextFormatChange::kItalic));
    EXPECT_EQ(stack.Top().style, 0x2);
    stack.ApplyFormatChange(Open(TextFormatChange::kBold));
    EXPECT_EQ(stack.Top().style, 0x3);
    // The base entry plus one for each open change.
    EXPECT_EQ(stack.Depth(), 3u);
    stack.ApplyFormatChange(Close(TextFormatChange::kBold));
    EXPECT_EQ(stack.Top().style, 0x2);
    stack.ApplyFormatChange(Close(TextFormatChange::kItalic));
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(stack.Top().style, 0);
    EXPECT_EQ(stack.Top().size, 14);
}

TEST(TextFormatStack, InnerSizeHoldsUntilItsClosingTag)
{
    TextFormatStack stack(TextFormat::kBold, kWhite, 14);
    stack.ApplyFormatChange(Open(TextFormatChange::kSize, 0, 30));
    stack.ApplyFormatChange(Open(TextFormatChange::kColor, 0xFF0000FFu));
    // The stack now holds sizes 14, 30, 30 and 0, the third entry being the colour change that
    // inherited 30. Zero is a real value here and must not be read as "not set".
    stack.ApplyFormatChange(Open(TextFormatChange::kSize, 0, 0)); // 0: the font's own size
    EXPECT_EQ(stack.Top().size, 0);
    EXPECT_EQ(Packed(stack.Top().colour), 0xFF0000FFu);
    EXPECT_EQ(stack.Top().style, int32_t(TextFormat::kBold));
    stack.ApplyFormatChange(Close(TextFormatChange::kSize));
    EXPECT_EQ(stack.Top().size, 30);
    stack.ApplyFormatChange(Close(TextFormatChange::kColor));
    EXPECT_EQ(Packed(stack.Top().colour), Packed(kWhite));
    stack.ApplyFormatChange(Close(TextFormatChange::kSize));
    EXPECT_EQ(stack.Top().size, 14);
}

TEST(TextFormatStack, QuadPushesOnlyTheAttributesItNames)
{
    TextFormatStack stack(0, kWhite, 14);
    // A copy, so that it still holds the base values after the stack has changed.
    const TextFormat base = stack.Top();

    // Names material and size.
    stack.ApplyFormatChange(
        Open(TextFormatChange::kQuad | TextFormatChange::kMaterial | TextFormatChange::kSize, 0x12345678u,
             40, 2));
    EXPECT_EQ(stack.Top().material, 2);
    EXPECT_EQ(stack.Top().size, 40);
    EXPECT_EQ(Packed(stack.Top().colour), Packed(kWhite)); // colour not named
    const float unit[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stack.Top().quad[i], unit[i]);
    stack.ApplyFormatChange(
        Close(TextFormatChange::kQuad | TextFormatChange::kMaterial | TextFormatChange::kSize));
    // One closing change removes one entry, however many attributes it names.
    EXPECT_EQ(stack.Depth(), 1u);

    // Names nothing: an exact copy.
    stack.ApplyFormatChange(Open(TextFormatChange::kQuad, 0x1u, 99, 7));
    EXPECT_EQ(stack.Depth(), 2u);
    // Compares every byte, so a leak of the unnamed colour, 99 or 7 into the new entry would show.
    EXPECT_EQ(std::memcmp(&stack.Top(), &base, sizeof(base)), 0);
}

TEST(TextFormatStack, StrayClosingChangeKeepsTheBaseEntry)
{
    TextFormatStack stack(TextFormat::kItalic, kWhite, 10);
    stack.ApplyFormatChange(Close(TextFormatChange::kBold));
    // Popping the last entry would leave Top with nothing to return.
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(stack.Top().style, int32_t(TextFormat::kItalic));
}
