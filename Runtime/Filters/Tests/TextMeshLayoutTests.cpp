// Text layout against values computed from the test font's metrics: lines,
// alignment, word wrap, tabs, snapping, kerning, markup, the character cap,
// cursor positions and hit tests, and the layout cache's lifetime.
#include <gtest/gtest.h>
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Tests/TextLayoutTestSupport.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// Gives a test its own static font and short ways to lay out text and read the result. The layout
// cache is shared by the whole process, so TearDown empties it before it destroys the font that
// the cached layouts were made with.
class TextMeshLayoutTest : public testing::Test
{
  protected:
    void SetUp() override { m_Font = MakeTestStaticFont(); }
    void TearDown() override
    {
        TextMeshLayout::PurgeAll();
        DestroyObjectNow(m_Font);
    }

    // The layout belongs to the cache: don't delete it, and don't use it after a purge. Tab stops
    // are 16 apart, and size and style are left to the font.
    TextMeshLayout* Lay(const char* text, int alignment = 0, float wrap = 0.0f, bool pixelCorrect = false,
                        bool rich = false, int anchor = 0)
    {
        return TextMeshLayout::Get(U16(text), m_Font, anchor, alignment, wrap, 16.0f, 1.0f, rich, pixelCorrect,
                                   ColorRGBA32(255, 255, 255, 255), 0, 0);
    }
    // The first vertex of character i (its top-left corner).
    static Vector3f Corner(const TextMeshLayout& layout, int i)
    {
        Vector3f p[4];
        CopyQuad(layout, i, p);
        return p[0];
    }
    // A character's quad starts at vertex 4 * i, and characters that draw nothing, such as line
    // breaks and tags, have one too. CopyVertices writes the whole mesh, so the buffer must hold
    // its full vertex count.
    static void CopyQuad(const TextMeshLayout& layout, int i, Vector3f out[4])
    {
        dynamic_array<Vector3f> all(layout.GetMesh()->GetVertexCount(), Vector3f(0, 0, 0), kMemGeometryTemp);
        layout.GetMesh()->CopyVertices(all.data());
        for (int k = 0; k < 4; ++k)
            out[k] = all[4 * i + k];
    }
    static void ExpectCursor(const TextMeshLayout& layout, int i, float x, float y)
    {
        EXPECT_FLOAT_EQ(layout.GetCursorPositions()[i].x, x) << "cursor " << i;
        EXPECT_FLOAT_EQ(layout.GetCursorPositions()[i].y, y) << "cursor " << i;
    }

    Font* m_Font = nullptr;
};
} // namespace

TEST_F(TextMeshLayoutTest, AnEmptyTextIsOneLine)
{
    TextMeshLayout* layout = Lay("");
    // The mesh has one quad more than the text has characters, so even an empty text gives four
    // vertices.
    EXPECT_EQ(layout->GetMesh()->GetVertexCount(), 4u);
    EXPECT_EQ(layout->GetRect(), Rectf(0, 0, 0, 12));
    ASSERT_EQ(layout->GetCursorPositions().size(), 1u);
    EXPECT_EQ(layout->GetMesh()->GetHideFlags(), 13u);
    EXPECT_TRUE(layout->GetMesh()->IsDynamic());
}

TEST_F(TextMeshLayoutTest, LinesAreAlignedEachByItsOwnWidth)
{
    TextMeshLayout* layout = Lay("AB\nABCD", 1);
    // Alignment 1 centres a line on x = 0: AB is 12 wide and starts at -6, ABCD is 24 wide and
    // starts at -12. Alignment 2 ends lines at 0. The line break is character 2, so the second
    // line begins at 3.
    EXPECT_FLOAT_EQ(Corner(*layout, 0).x, -6.0f);
    EXPECT_FLOAT_EQ(Corner(*layout, 3).x, -12.0f);
    EXPECT_FLOAT_EQ(Corner(*layout, 3).y, 12.0f);
    EXPECT_EQ(layout->GetRect(), Rectf(-12, 0, 24, 24));
    TextMeshLayout* right = Lay("AB\nABCD", 2);
    EXPECT_FLOAT_EQ(Corner(*right, 0).x, -12.0f);
    EXPECT_FLOAT_EQ(Corner(*right, 3).x, -24.0f);
    // The quad: (x, y) to (x + advance, y + 10), uv from the font's table.
    Vector3f q[4];
    CopyQuad(*Lay("A"), 0, q);
    EXPECT_EQ(q[0], Vector3f(0, 0, 0));
    EXPECT_EQ(q[1], Vector3f(6, 0, 0));
    EXPECT_EQ(q[2], Vector3f(6, 10, 0));
    EXPECT_EQ(q[3], Vector3f(0, 10, 0));
}

TEST_F(TextMeshLayoutTest, WordWrap)
{
    // A word longer than the width breaks between its characters.
    TextMeshLayout* layout = Lay("AAAAAAAA", 0, 20.0f);
    // Three A's take 18 of the 20 units and a fourth would reach 24, so lines start at characters
    // 3 and 6.
    ExpectCursor(*layout, 3, 0, 12);
    ExpectCursor(*layout, 6, 0, 24);
    EXPECT_FLOAT_EQ(Corner(*layout, 7).x, 6.0f);
    EXPECT_FLOAT_EQ(Corner(*layout, 7).y, 24.0f);
    EXPECT_FLOAT_EQ(layout->GetRect().height, 36.0f);

    // A first glyph wider than the width leaves the line before it empty.
    TextMeshLayout* wide = Lay("W", 0, 20.0f);
    EXPECT_FLOAT_EQ(Corner(*wide, 0).y, 12.0f);
    ExpectCursor(*wide, 0, 0, 12);
    EXPECT_FLOAT_EQ(wide->GetRect().height, 24.0f);

    // Words move whole; the spaces before a break count in no line's width.
    TextMeshLayout* words = Lay("AA  AAA", 2, 30.0f);
    // AA, two spaces and AAA need 12 + 8 + 18 = 38, over 30, so AAA moves down. With the spaces
    // counted, line one would be 20 wide and start at -20.
    EXPECT_FLOAT_EQ(Corner(*words, 0).x, -12.0f) << "line one is AA";
    EXPECT_FLOAT_EQ(Corner(*words, 4).x, -18.0f) << "line two is AAA";
    EXPECT_FLOAT_EQ(Corner(*words, 4).y, 12.0f);
    EXPECT_FLOAT_EQ(words->GetRect().width, 18.0f);
}

TEST_F(TextMeshLayoutTest, TabsMoveToTheNextStop)
{
    // A tab always moves the pen: P is 16 wide and ends exactly on a stop, so its tab goes on to
    // 32, while K ends at 10 and its tab stops at 16.
    struct Case
    {
        const char* text;
        int after;
        float stop;
    } cases[] = {{"K\tA", 2, 16.0f}, {"P\tA", 2, 32.0f}, {"\tA", 1, 16.0f}};
    for (const Case& c : cases)
        ExpectCursor(*Lay(c.text), c.after, c.stop, 0);
}

TEST_F(TextMeshLayoutTest, PixelCorrectSnapsHalvesUpwards)
{
    // 'h' advances 2.5 and starts 2.5 left of the pen.
    TextMeshLayout* snapped = Lay("h", 0, 0.0f, true);
    // Halves round towards positive infinity, so -2.5 becomes -2 and 2.5 becomes 3. Rounding
    // halves away from zero, as std::round does, would give -3 here.
    EXPECT_FLOAT_EQ(Corner(*snapped, 0).x, -2.0f);
    ExpectCursor(*snapped, 1, 3.0f, 0);
    TextMeshLayout* exact = Lay("h");
    EXPECT_FLOAT_EQ(Corner(*exact, 0).x, -2.5f);
    ExpectCursor(*exact, 1, 2.5f, 0);
}

TEST_F(TextMeshLayoutTest, KerningAppliesAcrossSpaces)
{
    EXPECT_FLOAT_EQ(Corner(*Lay("AV"), 1).x, 4.0f);
    // The space adds its 4 but doesn't break the pair: 6 + 4 - 2 = 8.
    EXPECT_FLOAT_EQ(Corner(*Lay("A V"), 2).x, 8.0f);
    EXPECT_FLOAT_EQ(Corner(*Lay("VA"), 1).x, 6.0f) << "pairs are ordered";
}

TEST_F(TextMeshLayoutTest, LongTextsStopAtTheCharacterCap)
{
    std::string text(20000, 'A');
    TextMeshLayout* layout = Lay(text.c_str());
    // Of the 20000 characters 16382 are laid out. With the extra quad that makes 65532 vertices,
    // which 16-bit indices can still address. A cursor index past the cap is clamped to the last
    // position.
    EXPECT_EQ(layout->GetMesh()->GetVertexCount(), 4u * 16382u + 4u);
    EXPECT_EQ(layout->GetCursorPositions().size(), 16383u);
    EXPECT_FLOAT_EQ(layout->GetRect().width, 16382.0f * 6.0f);
    EXPECT_FLOAT_EQ(layout->GetCursorPosition(Rectf(), 19999).x, 16382.0f * 6.0f);
}

TEST_F(TextMeshLayoutTest, MarkupCharactersDrawNothing)
{
    TextMeshLayout* layout = Lay("<b>A</b>B", 0, 0.0f, false, true);
    // Tag characters keep their quads and cursor entries, so indices still match the source text,
    // but the quads have no area. Their cursors stay at (0, 0), even those of the closing tag,
    // which follows A.
    for (int i : {0, 1, 2, 4, 5, 6, 7})
    {
        Vector3f q[4];
        CopyQuad(*layout, i, q);
        EXPECT_EQ(q[0], q[2]) << "tag character " << i;
        ExpectCursor(*layout, i, 0, 0);
    }
    EXPECT_FLOAT_EQ(Corner(*layout, 3).x, 0.0f);
    EXPECT_FLOAT_EQ(Corner(*layout, 8).x, 6.0f);
    ExpectCursor(*layout, 9, 12, 0);
    EXPECT_EQ(layout->GetMesh()->GetSubMeshCount(), 1u);
}

TEST_F(TextMeshLayoutTest, CursorIndicesRoundTrip)
{
    TextMeshLayout* layout = Lay("AB\nCDE", 0, 0.0f, false, false, 4);
    const Rectf rect(10, 20, 100, 50);
    // Anchor 4 puts the text's origin at the rect's middle in x and centres its two lines, 24
    // high, in y: 20 + 13 = 33. So y = 34 below falls in the first line.
    EXPECT_EQ(layout->GetTextOffset(rect), Vector2f(10 + 50, 20 + (50 - 24) * 0.5f));
    for (int i = 0; i <= 6; ++i)
        EXPECT_EQ(layout->GetCursorIndexAtPosition(rect, layout->GetCursorPosition(rect, i)), i) << i;
    EXPECT_EQ(layout->GetCursorPosition(rect, -3), layout->GetCursorPosition(rect, 0));
    EXPECT_EQ(layout->GetCursorPosition(rect, 99), layout->GetCursorPosition(rect, 6));
    // Past the end of a line, the line's last position; left of everything, 0.
    EXPECT_EQ(layout->GetCursorIndexAtPosition(rect, Vector2f(500, 34)), 2);
    EXPECT_EQ(layout->GetCursorIndexAtPosition(rect, Vector2f(-50, 34)), 0);
}

TEST_F(TextMeshLayoutTest, TheCacheFindsEqualRequestsAndForgetsUnusedOnes)
{
    TestTimeManager time;
    TextMeshLayout* first = Lay("A", 1, 0.0f, false, false, 4);
    EXPECT_EQ(Lay("A", 1, 0.0f, false, false, 4), first);
    // The alignment differs as well, 0 against the cached 1, and the same layout still comes back.
    EXPECT_EQ(TextMeshLayout::Get(U16("A"), m_Font, kTextAnchorAny, 0, 0.0f, 16.0f, 1.0f, false, false,
                                  ColorRGBA32(255, 255, 255, 255), 0, 0),
              first)
        << "anchor 9 matches any anchor";
    EXPECT_NE(Lay("A", kTextAlignmentOfAnchor, 0.0f, false, false, 5), first);
    EXPECT_EQ(Lay("A", kTextAlignmentOfAnchor, 0.0f, false, false, 5)->GetAlignment(), 2);
    EXPECT_NE(Lay("B", 1, 0.0f, false, false, 4), first);
    // Taken before the purge below empties the cache: the requests so far made at least three
    // different layouts.
    const size_t count = TextMeshLayout::GetCacheSize();

    // Asked for once: it lives six frames.
    TextMeshLayout::PurgeAll();
    Lay("once");
    // Age counts in the time manager's frames: after five the layout survives PurgeUnused, after
    // the sixth it goes.
    time.Advance(5);
    TextMeshLayout::PurgeUnused();
    EXPECT_EQ(TextMeshLayout::GetCacheSize(), 1u);
    time.Advance(1);
    TextMeshLayout::PurgeUnused();
    EXPECT_EQ(TextMeshLayout::GetCacheSize(), 0u);
    EXPECT_GT(count, 2u);

    // A size override on a static font is dropped with a warning, once.
    ReportCapture capture;
    // With the override dropped, both requests share one layout, whose font size is 0, the font's
    // own.
    TextMeshLayout* a = TextMeshLayout::Get(U16("A"), m_Font, 0, 0, 0.0f, 16.0f, 1.0f, false, false,
                                            ColorRGBA32(255, 255, 255, 255), 20, 1);
    TextMeshLayout* b = TextMeshLayout::Get(U16("A"), m_Font, 0, 0, 0.0f, 16.0f, 1.0f, false, false,
                                            ColorRGBA32(255, 255, 255, 255), 20, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetFontSize(), 0);
    EXPECT_EQ(capture.Count("Font size and style overrides are only supported for dynamic fonts."), 1);
}

TEST_F(TextMeshLayoutTest, ATextMeshIsItsLayoutScaledIntoTheObject)
{
    ReportCapture quiet; // made before it has a font: no built-in font here
    GameObject* go = CreateGameObjectWithComponents("Text", "Transform", "MeshRenderer", "TextMesh", nullptr);
    quiet.Stop();
    ASSERT_NE(go, nullptr);
    TextMesh* text = static_cast<TextMesh*>(go->FindComponentOfExactClass(CLASS_TextMesh));
    ASSERT_NE(text, nullptr);
    // Pixel scale times character size gives the factor k below: 0.5 * 2 = 1.
    m_Font->SetPixelScale(0.5f);
    text->SetFont(m_Font);
    text->SetCharacterSize(2.0f);
    text->SetOffsetZ(3.0f);
    text->SetAnchor(4);
    text->SetAlignment(1);
    text->SetText("AB\nC");
    MeshRenderer* renderer = static_cast<MeshRenderer*>(go->FindComponentOfExactClass(CLASS_MeshRenderer));
    EXPECT_EQ(renderer->GetMeshReference(), text->GetMesh()->GetInstanceID());

    // The layout point (x, y) lands at (k (x + o.x), k (o.y - y), z).
    TextMeshLayout* layout = TextMeshLayout::Get(U16("AB\nC"), m_Font, 4, 1, 0.0f, 4.0f, 1.0f, true, false,
                                                 ColorRGBA32(255, 255, 255, 255), 0, 0);
    const float k = 1.0f;
    const Rectf r = layout->GetRect();
    // The rect is 12 wide and 24 high, so o is (0, 12): centred lines already lie around x = 0,
    // and half the height lifts the text's middle to y = 0. Layout y grows downwards and object y
    // upwards, hence the sign change for y.
    const Vector2f o = Vector2f(-r.width * 0.5f + r.width * 0.5f, (2.0f * r.height - r.height) * 0.5f);
    const uint32_t n = layout->GetMesh()->GetVertexCount();
    ASSERT_EQ(text->GetMesh()->GetVertexCount(), n);
    dynamic_array<Vector3f> source(n, Vector3f(0, 0, 0), kMemGeometryTemp), placed(n, Vector3f(0, 0, 0), kMemGeometryTemp);
    layout->GetMesh()->CopyVertices(source.data());
    text->GetMesh()->CopyVertices(placed.data());
    for (uint32_t v = 0; v < n; ++v)
    {
        EXPECT_FLOAT_EQ(placed[v].x, k * (source[v].x + o.x)) << v;
        EXPECT_FLOAT_EQ(placed[v].y, k * (o.y - source[v].y)) << v;
        EXPECT_FLOAT_EQ(placed[v].z, 3.0f) << v;
    }

    // A font texture rebuild purges the layouts and lays every text mesh out again.
    InstallTextLayoutHooks();
    Font::CharacterInfos wider = m_Font->GetCharacterInfos();
    // Only the drawn width doubles; the advance stays, so the pens and the line's alignment don't
    // move.
    for (CharacterInfo& info : wider)
        info.vert.width *= 2.0f;
    m_Font->SetCharacterInfos(wider);
    // Without the purge an equal request could be answered with the cached layout and its old
    // widths. The layout pointer from above must not be used from here on.
    TextMeshLayout::PurgeAll();
    Font::RebuildAllTextMeshes();
    // Copied out before the next read overwrites the array. Corner 0 stays where it was, so the
    // new placed[0] serves both widths: A goes from 6 to 12.
    const Vector3f before = placed[1];
    text->GetMesh()->CopyVertices(placed.data());
    EXPECT_FLOAT_EQ(placed[1].x - placed[0].x, 2.0f * (before.x - placed[0].x));
    DestroyObjectChecked(go, true);
}
