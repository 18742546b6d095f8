// A style's measuring against the test font's metrics (advance 6 for most
// characters, 30 for 'W', 10 for 'K'; line spacing 12).
#include "Runtime/Filters/Tests/TextLayoutTestSupport.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// The padding is 3 left, 5 right, 2 top and 4 bottom, so the + 8 and + 6 in the expected sizes
// below are its horizontal and vertical sums.
class GUIStyleMeasureTest : public IMGUIPassTest
{
protected:
    void SetUp() override
    {
        IMGUIPassTest::SetUp();
        m_Font = MakeTestStaticFont();
        m_Style.m_Font = m_Font->GetInstanceID();
        m_Style.m_Padding = RectOffset{3, 5, 2, 4};
        m_Style.m_ImagePosition = kImageBeforeText;
    }
    void TearDown() override
    {
        // Layouts go before the font they were built from, and the base's teardown comes last,
        // mirroring SetUp.
        TextMeshLayout::PurgeAll();
        DestroyObjectNow(m_Font);
        IMGUIPassTest::TearDown();
    }
    GUIContent Text(const char* text)
    {
        GUIContent content;
        content.text = UTF16String(text);
        return content;
    }
    const IMGUIState& State() { return *IMGUIState::Get(); }

    Font* m_Font = nullptr;
    GUIStyle m_Style;
};
} // namespace

TEST_F(GUIStyleMeasureTest, SizeOfTextEmptyContentAndFixedSizes)
{
    // Two 'a' of 6 and a 'K' of 10 make 22, and the padding brings the width to 30.
    const Vector2f text = m_Style.CalcSize(State(), Text("aaK"));
    EXPECT_FLOAT_EQ(text.x, 6 + 6 + 10 + 8);
    EXPECT_FLOAT_EQ(text.y, 12 + 6);
    // Empty content is one line high.
    const Vector2f empty = m_Style.CalcSize(State(), GUIContent());
    EXPECT_FLOAT_EQ(empty.x, 8);
    EXPECT_FLOAT_EQ(empty.y, 12 + 6);
    // A fixed width alone: the content still gives the height.
    m_Style.m_FixedWidth = 50;
    // The newline gives two lines of 12, so the height is 24 + 6 although the width is no longer
    // measured.
    const Vector2f fixedWidth = m_Style.CalcSize(State(), Text("a\nb"));
    EXPECT_FLOAT_EQ(fixedWidth.x, 50);
    EXPECT_FLOAT_EQ(fixedWidth.y, 24 + 6);
    m_Style.m_FixedHeight = 7;
    const Vector2f fixedBoth = m_Style.CalcSize(State(), Text("a\nb"));
    EXPECT_FLOAT_EQ(fixedBoth.x, 50);
    EXPECT_FLOAT_EQ(fixedBoth.y, 7);
    // The fixed height also overrides the height for a given width, so the 100 passed here has no
    // effect.
    EXPECT_FLOAT_EQ(m_Style.CalcHeight(State(), Text("a"), 100), 7);
}

TEST_F(GUIStyleMeasureTest, HeightForAWidthWrapsTheText)
{
    // The width passed in includes the padding: 38 leaves 30 for text, enough for one 24 wide word
    // but not for both.
    m_Style.m_WordWrap = 1;
    // "aaaa aaaa" is 52 wide: at 30 it wraps into two lines.
    EXPECT_FLOAT_EQ(m_Style.CalcHeight(State(), Text("aaaa aaaa"), 30 + 8), 24 + 6);
    EXPECT_FLOAT_EQ(m_Style.CalcHeight(State(), Text("aaaa aaaa"), 200), 12 + 6);
}

TEST_F(GUIStyleMeasureTest, AWrappedTextsSizeIsItsLinesUnwrappedWithThePadding)
{
    // CalcSize is given no width to wrap to, so even with word wrap on just the newline breaks the
    // text.
    m_Style.m_WordWrap = 1;
    const Vector2f text = m_Style.CalcSize(State(), Text("aaaa aaaa\naaK"));
    EXPECT_FLOAT_EQ(text.x, 52 + 8); // "aaaa aaaa", the wider line
    EXPECT_FLOAT_EQ(text.y, 24 + 6);
    const Vector2f word = m_Style.CalcSize(State(), Text("aaaaaaaaaaaa"));
    EXPECT_FLOAT_EQ(word.x, 72 + 8);
    EXPECT_FLOAT_EQ(word.y, 12 + 6);
}

TEST_F(GUIStyleMeasureTest, MinAndMaxWidth)
{
    float minWidth = 0, maxWidth = 0;
    const GUIContent wide = Text("WWWWWWKK"); // 200 wide
    m_Style.CalcMinMaxWidth(State(), wide, minWidth, maxWidth);
    EXPECT_FLOAT_EQ(minWidth, 200 + 8);
    EXPECT_FLOAT_EQ(maxWidth, 200 + 8);
    // Wrapping lowers the minimum alone; the maximum remains the unwrapped 200 plus padding.
    m_Style.m_WordWrap = 1;
    m_Style.CalcMinMaxWidth(State(), wide, minWidth, maxWidth);
    EXPECT_FLOAT_EQ(minWidth, 32 + 8);
    EXPECT_FLOAT_EQ(maxWidth, 200 + 8);
    // A fixed width replaces both results and already includes the padding, hence 70 and not 78.
    m_Style.m_FixedWidth = 70;
    m_Style.CalcMinMaxWidth(State(), wide, minWidth, maxWidth);
    EXPECT_FLOAT_EQ(minWidth, 70);
    EXPECT_FLOAT_EQ(maxWidth, 70);
}

TEST_F(GUIStyleMeasureTest, CursorPositionsAndIndicesAreInverse)
{
    const Rectf rect(100, 50, 300, 40);
    m_Style.m_ContentOffset = Vector2f(1, 2);
    // Both offsets shift the text: x is 100 + 3 + 1 - 4 = 100 and y is 50 + 2 + 2 + 0 = 54.
    m_Style.clipOffset = Vector2f(-4, 0);
    const GUIContent content = Text("ab\ncd");
    const Vector2f first = m_Style.GetCursorPixelPosition(State(), rect, content, 0);
    EXPECT_FLOAT_EQ(first.x, 100 + 3 + 1 - 4);
    EXPECT_FLOAT_EQ(first.y, 50 + 2 + 2);
    // The newline takes an index of its own (2), so 3 is the start of the second line.
    const Vector2f secondLine = m_Style.GetCursorPixelPosition(State(), rect, content, 3);
    EXPECT_FLOAT_EQ(secondLine.y, first.y + 12);
    // Index 5 is the position after the last character. The nudge of half a pixel right and one
    // down moves the point off the shared edge between characters and lines, where either
    // neighbour could match.
    for (int i = 0; i <= 5; ++i)
    {
        const Vector2f p = m_Style.GetCursorPixelPosition(State(), rect, content, i);
        EXPECT_EQ(m_Style.GetCursorStringIndex(State(), rect, content, p + Vector2f(0.5f, 1)), i) << i;
    }
    EXPECT_FLOAT_EQ(m_Style.GetLineHeight(), 12);
}

TEST_F(GUIStyleMeasureTest, NullManagedContentWarnsOnceAndIsEmpty)
{
    // The capture has to exist before the call to count its report.
    ReportCapture capture;
    const GUIContent& content = GUIContent::FromScript(nullptr);
    EXPECT_EQ(capture.Count("GUIContent is null. Use GUIContent.none."), 1);
    EXPECT_EQ(content.text.length, 0);
    EXPECT_EQ(content.tooltip.length, 0);
    EXPECT_EQ(content.image, 0);
}

TEST_F(GUIStyleMeasureTest, AlignmentsOutsideTheCodesActAsTopLeft)
{
    struct Case
    {
        int code;
        float h, v;
    };
    // Codes 0 to 8 run row by row: code % 3 picks the horizontal factor and code / 3 the vertical
    // one, in halves. Code 5 is column 2, row 1, giving 1 and 0.5.
    const Case cases[] = {{0, 0, 0}, {4, 0.5f, 0.5f}, {8, 1, 1}, {5, 1, 0.5f}, {9, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases)
    {
        const Vector2f f = GUIStyle::AlignmentFactors(c.code);
        EXPECT_EQ(f.x, c.h) << c.code;
        EXPECT_EQ(f.y, c.v) << c.code;
    }
    // An out-of-range code still lays the text out from the top left.
    m_Style.m_Alignment = 42;
    // In a 300 by 100 rectangle a centred or right-aligned 'a' would land far from the padding
    // corner (3, 2).
    const Vector2f p = m_Style.GetCursorPixelPosition(State(), Rectf(0, 0, 300, 100), Text("a"), 0);
    EXPECT_FLOAT_EQ(p.x, 3);
    EXPECT_FLOAT_EQ(p.y, 2);
}
