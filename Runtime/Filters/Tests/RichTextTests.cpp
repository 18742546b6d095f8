/*
 * Checks the rich text parser and the format stack against literal markup strings. Parse returns
 * the list of changes, an opening and a closing one for a matched pair, and the tests read their
 * positions, lengths, flags and values. The last test applies such a list in order to a
 * TextFormatStack and looks at its top. The fixture sets the device's texture limit, shared state
 * that the size cases depend on, and puts it back afterwards.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Filters/Misc/RichText.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"

namespace
{
dynamic_array<TextFormatChange> Parse(const std::u16string& text)
{
    dynamic_array<TextFormatChange> changes(kMemFontTemp);
    ParseRichText(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), changes);
    return changes;
}

struct Rgba
{
    int r, g, b, a;
};
Rgba Of(ColorRGBA32 c)
{
    return {c.r, c.g, c.b, c.a};
}
bool operator==(const Rgba& x, const Rgba& y)
{
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
// googletest prints both colours with this when a comparison fails; the int fields come out as
// numbers, where 8-bit channels would stream as characters.
std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << c.r << "," << c.g << "," << c.b << "," << c.a;
}

// Sizes are checked against the device limit; these tests want the 4096 cap.
class RichTextTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_Saved = GetGfxDeviceCaps().maxTextureSize;
        GetGfxDeviceCaps().maxTextureSize = 8192;
    }
    void TearDown() override { GetGfxDeviceCaps().maxTextureSize = m_Saved; }
    int m_Saved = 0;
};
} // namespace

TEST_F(RichTextTest, BoldTagsGiveTwoChangesWithTheirLengths)
{
    auto changes = Parse(u"<b>bold</b> plain");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].position, 0);
    EXPECT_EQ(changes[0].length, 3);
    EXPECT_EQ(changes[0].flags, 1);
    // The opening tag takes 3 characters and the word 4, so the closing tag starts at 7. Its flags
    // are the opening's bit 1 plus 0x8000, which marks a closing change.
    EXPECT_EQ(changes[1].position, 7);
    EXPECT_EQ(changes[1].length, 4);
    EXPECT_EQ(changes[1].flags, 0x8001);
}

// Short forms double each digit: the 8 in #0f08 becomes 0x88, which is 136. Without alpha digits
// the alpha is 255. A missing or unknown value still gives a colour change, in white, so the
// closing tag keeps its partner.
TEST_F(RichTextTest, ColourValues)
{
    struct Case
    {
        const char16_t* text;
        Rgba colour;
    } cases[] = {
        {u"<color=#f00>x</color>", {255, 0, 0, 255}},
        {u"<color=#0f08>x</color>", {0, 255, 0, 136}},
        {u"<color=#123456>x</color>", {0x12, 0x34, 0x56, 255}},
        {u"<color=#12345678>x</color>", {0x12, 0x34, 0x56, 0x78}},
        {u"<color=\"lime\">x</color>", {0, 255, 0, 255}},
        {u"<color='Navy'>x</color>", {0, 0, 128, 255}},
        {u"<color=aqua>x</color>", {0, 255, 255, 255}},     // first and last letter equal, no quotes
        {u"<color=LightBlue>x</color>", {173, 216, 230, 255}},
        {u"<color>x</color>", {255, 255, 255, 255}},        // no value
        {u"<color=#zz>x</color>", {255, 255, 255, 255}},    // a length no form has
        {u"<color=mauve>x</color>", {255, 255, 255, 255}},
    };
    for (const Case& c : cases)
    {
        auto changes = Parse(c.text);
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[0].flags, TextFormatChange::kColor);
        EXPECT_EQ(Of(changes[0].format.colour), c.colour);
    }
}

// A number above 4096 or below zero gives size 0 but keeps the change; the largest int must not
// wrap round into a valid size. Trailing letters are ignored, so 12px is 12.
TEST_F(RichTextTest, SizeValuesKeepTheirDigitsAndStayInRange)
{
    struct Case
    {
        const char16_t* text;
        int size;
    } cases[] = {{u"<size=101>x</size>", 101},      {u"<size=121>x</size>", 121},
                 {u"<size=\"40\">x</size>", 40},    {u"<size=4096>x</size>", 4096},
                 {u"<size=4097>x</size>", 0},       {u"<size=99999999>x</size>", 0},
                 {u"<size=2147483647>x</size>", 0}, {u"<size=-3>x</size>", 0},
                 {u"<size=12px>x</size>", 12}};
    for (const Case& c : cases)
    {
        auto changes = Parse(c.text);
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[0].flags, TextFormatChange::kSize);
        EXPECT_EQ(changes[0].format.size, c.size);
    }
}

TEST_F(RichTextTest, QuadClosesItselfWithItsAttributes)
{
    auto changes = Parse(u"a<quad material=1 size=16 x=0.5 y=0 width=0.5 height=0.5>b");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].position, 1);
    EXPECT_EQ(changes[0].length, 56);
    EXPECT_EQ(changes[0].flags, 0x38);
    EXPECT_EQ(changes[0].format.material, 1);
    EXPECT_EQ(changes[0].format.size, 16);
    EXPECT_EQ(changes[0].format.quad[0], 0.5f);
    EXPECT_EQ(changes[0].format.quad[1], 0.0f);
    EXPECT_EQ(changes[0].format.quad[2], 0.5f);
    EXPECT_EQ(changes[0].format.quad[3], 0.5f);
    // A quad has no closing tag, so the parser adds the closing change itself, with length 0
    // because no characters stand for it.
    EXPECT_EQ(changes[1].flags, 0x8038);
    EXPECT_EQ(changes[1].length, 0);
}

// One tag out of order or left open voids the markup of the whole text, even a pair that matches,
// such as the bold one around x=3.
TEST_F(RichTextTest, MarkupThatDoesNotNestIsNoMarkup)
{
    EXPECT_TRUE(Parse(u"<b><i>x</b></i>").empty());
    EXPECT_TRUE(Parse(u"<b>x").empty());
    EXPECT_TRUE(Parse(u"x</b>").empty());
    EXPECT_TRUE(Parse(u"<b><x=3>y</b>").empty()); // "x" as a tag closes nothing
    EXPECT_TRUE(Parse(u"<br>").empty());          // no tag at all
    EXPECT_TRUE(Parse(u"<B>x</B>").size() == 2u); // names ignore case
    EXPECT_TRUE(Parse(u"<b").empty());
    auto nested = Parse(u"<size=20><color=red><i>a</i></color></size>");
    ASSERT_EQ(nested.size(), 6u);
    EXPECT_EQ(nested[5].flags, 0x8008);
}

TEST_F(RichTextTest, HostileTextsEndWithinTheText)
{
    std::u16string longValue = u"<color=";
    longValue.append(100 * 1024, u'f');
    longValue += u">x</color>";
    std::u16string cut = u"<b>x</b><size=12";
    const std::u16string texts[] = {longValue, cut, u"<", u"</", u"<quad", u"<quad size=", u"<material=9999999999>",
                                    u"<quad x=>", std::u16string(1000, u'<')};
    // What these texts parse to is left open here; the rule is that no change reaches beyond the
    // text's end.
    for (const std::u16string& text : texts)
    {
        auto changes = Parse(text);
        for (const TextFormatChange& change : changes)
        {
            EXPECT_GE(change.position, 0);
            EXPECT_LE(change.position + change.length, int(text.size()));
        }
    }
    auto longChanges = Parse(longValue);
    ASSERT_EQ(longChanges.size(), 2u);
    EXPECT_EQ(Of(longChanges[0].format.colour), (Rgba{255, 255, 255, 255}));
}

TEST_F(RichTextTest, StackPushesCopiesAndPopsBackToTheBase)
{
    auto changes = Parse(u"<b><color=red><size=30>x</size></color></b>");
    ASSERT_EQ(changes.size(), 6u);
    TextFormatStack stack = InitTextFormatStack(ColorRGBA32(1, 2, 3, 4), 14, TextFormat::kItalic);
    // Openings push a copy of the top and alter one field, so bold joins the base's italic; the
    // three closings then pop back to the base entry.
    for (int i = 0; i < 3; ++i)
        ApplyTextFormatChange(stack, changes[i]);
    EXPECT_EQ(stack.Top().style, TextFormat::kBold | TextFormat::kItalic);
    EXPECT_EQ(Of(stack.Top().colour), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(stack.Top().size, 30);
    for (int i = 3; i < 6; ++i)
        ApplyTextFormatChange(stack, changes[i]);
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(stack.Top().size, 14);
    EXPECT_EQ(Of(stack.Top().colour), (Rgba{1, 2, 3, 4}));
}
