/*
 * Turns a text with its font and format settings into a mesh, a rectangle and a list of cursor
 * positions, and caches the result. TextMeshLayout::Get looks for a layout with equal settings and
 * otherwise has Generate run a TextMeshGenerator, which lives for that one run. The generator
 * walks the text with a pen and a format stack, and gives character i the vertices 4*i to 4*i+3
 * and cursor slot i, so finished lines and words can be moved by character range. Layouts belong
 * to the cache: PurgeUnused and PurgeAll delete them, after which pointers from Get are dead.
 */
#include "Runtime/Filters/Misc/TextMeshLayout.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/RichText.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// Made on first use and freed, with every layout in it, by the shutdown
// callbacks, while the allocators still take frees back.
dynamic_array<TextMeshLayout*>* g_LayoutCache = nullptr;

dynamic_array<TextMeshLayout*>& LayoutCache()
{
    if (g_LayoutCache == nullptr)
        g_LayoutCache = RAROD_NEW(dynamic_array<TextMeshLayout*>, kMemFont, kMemFont);
    return *g_LayoutCache;
}

void FreeLayoutCache()
{
    if (g_LayoutCache == nullptr)
        return;
    // PurgeAll goes through LayoutCache(), so the pointer must still be set here; clearing it last
    // lets a later use make a new cache.
    TextMeshLayout::PurgeAll();
    RAROD_DELETE(g_LayoutCache, kMemFont);
    g_LayoutCache = nullptr;
}
RegisterRuntimeInitializeAndCleanup s_LayoutCacheCallbacks(nullptr, &FreeLayoutCache);

PPtr<Font> g_BuiltinFont;

// Rounds to the nearest whole number with halves going up: 2.5 gives 3 and -2.5 gives -2.
inline float SnapValue(float v)
{
    return std::floor(v + 0.5f);
}

bool SameFloat(float a, float b)
{
    // Cache keys must match exactly; a tolerance would hand out a layout made for other settings.
    return a == b;
}

bool SameColor(ColorRGBA32 a, ColorRGBA32 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
} // namespace

int TextLayoutFrame()
{
    TimeManager* time = TimeManagerInstanceIfAny();
    // Without a time manager every stamp is 0, so layouts stamped that way don't age against each
    // other.
    return time ? time->GetFrameCount() : 0;
}

Font* GetBuiltinFont()
{
    if (Font* font = g_BuiltinFont)
        return font;
    Font* font =
        dynamic_cast<Font*>(ResourceManager::FindBuiltinResource(ResourceManagerInstance(), CLASS_Font, "Arial.ttf"));
    // A failed lookup stores null, so the next call searches again.
    g_BuiltinFont = font;
    return font;
}

// The working state of one generation.
class TextMeshGenerator
{
  public:
    TextMeshGenerator(TextMeshLayout& layout, Font& font)
        : m_Layout(layout), m_Font(font), m_Changes(kMemFontTemp), m_Positions(kMemFontTemp),
          m_Colors(kMemFontTemp), m_UVs(kMemFontTemp),
          m_Stack(InitTextFormatStack(layout.m_Color, layout.m_FontSize, layout.m_FontStyle))
    {
        // Array members can't take a label in the initialiser list, so they get it here, before
        // anything is pushed.
        for (dynamic_array<uint16_t>& list : m_Indices)
            list.set_label(kMemFontTemp);
    }

    void Run();

  private:
    void Prepare();
    // Takes the index by reference and moves it past the tags it consumes.
    void ApplyFormatChanges(int& i);
    void PutEmpty(int i);
    void PutQuad(int i, const Vector2f corners[4], const Vector2f uvs[4], int material);
    void LineBreak(int i);
    void Space(int i);
    void Tab(int i);
    void Glyph(int i, int c);
    void AlignLine(float width, int from, int to);
    void Move(int from, int to, float dx, float dy);
    void Finish();
    float Snap(float v) const { return m_Layout.m_PixelCorrect ? SnapValue(v) : v; }
    // Size and style a font lookup takes: a static font has only its own.
    int TopSize() const { return m_Font.IsDynamic() ? m_Stack.Top().size : 0; }
    // As with the size, 0 stands for the font's own style.
    int TopStyle() const { return m_Font.IsDynamic() ? m_Stack.Top().style : 0; }

    TextMeshLayout& m_Layout;
    Font& m_Font;
    dynamic_array<TextFormatChange> m_Changes;
    // Index of the first change not yet applied; it only moves forward, as the walk does.
    size_t m_NextChange = 0;
    // One index list for each material; each becomes the sub-mesh of the same number.
    dynamic_array<uint16_t> m_Indices[kTextMaxMaterials];
    dynamic_array<Vector3f> m_Positions;
    dynamic_array<ColorRGBA32> m_Colors;
    dynamic_array<Vector2f> m_UVs;
    // Characters laid out. Slots run from 0 to this number inclusive, the last one being for the
    // closing line break.
    int m_CharacterCount = 0;
    int m_MaterialCount = 1;
    float m_LineHeight = 0.0f;
    float m_PenX = 0.0f, m_PenY = 0.0f;
    int m_PreviousGlyph = -1;
    // First character of the current word; equal to m_LineStart as long as the line holds no space
    // or tab to break at.
    int m_WordStart = 0;
    int m_LineStart = 0;
    // Width up to the last glyph or tab; spaces after it are left out until another glyph follows.
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    // Pen position before the latest run of spaces or tab, which is the line's width if it is
    // broken there.
    float m_SpaceStartX = 0.0f;
    float m_WordStartX = 0.0f;
    // Width of the spaces since the last glyph, not yet counted in m_LineWidth.
    float m_SpaceWidth = 0.0f;
    float m_Widest = 0.0f;
    bool m_WordWrap = false;
    // How far the pen starts below 0 to make room for text larger than the font's own size;
    // negative if all of it is smaller.
    float m_AscentOffset = 0.0f;
    TextFormatStack m_Stack;
};

void TextMeshGenerator::Prepare()
{
    const UTF16String& text = m_Layout.m_Text;
    if (m_Layout.m_RichText)
        ParseRichText(text.text, text.length, m_Changes);
    const int fontSize = m_Font.GetFontSize();
    // The largest size in the whole text sets the height of every line, not just of the line it is
    // on. A size of 0 counts as the font's own.
    int largest = m_Layout.m_FontSize != 0 ? m_Layout.m_FontSize : fontSize;
    for (TextFormatChange& change : m_Changes)
    {
        if (change.flags & TextFormatChange::kSize)
            largest = std::max(largest, change.format.size != 0 ? change.format.size : fontSize);
        if (change.flags & (TextFormatChange::kMaterial | TextFormatChange::kQuad))
        {
            if (change.format.material >= kTextMaxMaterials || change.format.material < 0)
            {
                WarningStringMsg("Only %d materials are allowed per TextMesh.", int(kTextMaxMaterials));
                change.format.material = 0;
            }
            // Sub-meshes are numbered without gaps, so using material 3 alone still makes four.
            m_MaterialCount = std::max(m_MaterialCount, change.format.material + 1);
        }
    }
    // Must come after parsing, since the changes say which sizes and styles are needed, and before
    // the metrics and glyphs are read below.
    m_Font.RequestCharacters(text.text, text.length, m_Layout.m_FontSize, m_Layout.m_FontStyle, &m_Changes);
    // With a font size of 16, an ascent of 12 and a largest size of 32 this is 12 * (2 - 1) = 12.
    if (m_Font.IsDynamic() && fontSize != 0)
        m_AscentOffset = Snap(m_Font.GetAscent() * (float(largest) / float(fontSize) - 1.0f));
    m_LineHeight = Snap(m_Font.GetLineSpacing(largest) * m_Layout.m_LineSpacing);
    m_PenX = 0.0f;
    m_PenY = m_AscentOffset;
    m_WordWrap = m_Layout.m_WrapWidth != 0.0f;
}

// Gives a character without a picture four transparent vertices at the pen and no indices. The
// slot has to be filled all the same, or the 4*i numbering would break.
void TextMeshGenerator::PutEmpty(int i)
{
    for (int k = 0; k < 4; ++k)
    {
        m_Positions[4 * i + k] = Vector3f(m_PenX, m_PenY, 0.0f);
        m_Colors[4 * i + k] = ColorRGBA32(0, 0, 0, 0);
        m_UVs[4 * i + k] = Vector2f(0.0f, 0.0f);
    }
}

void TextMeshGenerator::PutQuad(int i, const Vector2f corners[4], const Vector2f uvs[4], int material)
{
    const ColorRGBA32 color = m_Stack.Top().colour;
    for (int k = 0; k < 4; ++k)
    {
        m_Positions[4 * i + k] = Vector3f(corners[k].x, corners[k].y, 0.0f);
        m_Colors[4 * i + k] = color;
        m_UVs[4 * i + k] = uvs[k];
    }
    if (material < 0 || material >= kTextMaxMaterials)
        material = 0;
    // Fits in 16 bits because Run limits the character count. Character 2 has base 8 and the
    // triangles 9, 10, 8 and 10, 11, 8.
    const uint16_t base = uint16_t(4 * i);
    const uint16_t quad[6] = {uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3),
                              base};
    for (uint16_t index : quad)
        m_Indices[material].push_back(index);
}

void TextMeshGenerator::ApplyFormatChanges(int& i)
{
    // A loop, because tags can follow each other directly. In "<b>x" the change at 0 has length 3:
    // slots 0 to 2 are emptied and i becomes 3, the 'x'.
    while (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].position <= i)
    {
        const TextFormatChange& change = m_Changes[m_NextChange++];
        const int end = i + change.length;
        const int stop = std::min(end, m_CharacterCount);
        for (int k = i; k < stop; ++k)
            PutEmpty(k);
        // The tag reaches past the characters laid out, as it can when a long text is cut. The
        // walk goes to the final slot and drops the remaining changes.
        if (end > m_CharacterCount)
        {
            i = m_CharacterCount;
            m_NextChange = m_Changes.size();
            return;
        }
        i = end;
        ApplyTextFormatChange(m_Stack, change);
        const bool openingQuad =
            (change.flags & TextFormatChange::kQuad) != 0 && (change.flags & TextFormatChange::kClosing) == 0;
        // A quad is drawn in the slot of the character before i, the last one of its tag, so there
        // must be one.
        if (!openingQuad || i == 0)
            continue;
        const float ascent = m_Font.GetAscent();
        const int fontSize = m_Font.GetFontSize();
        const int topSize = m_Stack.Top().size != 0 ? m_Stack.Top().size : fontSize;
        // The quad is a square whose side is the ascent scaled to the current size: ascent 12,
        // font size 16 and current size 32 give 24. Its edge at the larger y stays at m_PenY +
        // ascent, so a larger quad grows upwards.
        const float s = (m_Font.IsDynamic() && fontSize != 0) ? ascent * float(topSize) / float(fontSize) : ascent;
        const float b = m_PenY + ascent;
        const Vector2f corners[4] = {Vector2f(m_PenX, b - s), Vector2f(m_PenX + s, b - s), Vector2f(m_PenX + s, b),
                                     Vector2f(m_PenX, b)};
        const float* q = change.format.quad;
        const Vector2f uvs[4] = {Vector2f(q[0], q[1] + q[3]), Vector2f(q[0] + q[2], q[1] + q[3]),
                                 Vector2f(q[0] + q[2], q[1]), Vector2f(q[0], q[1])};
        PutQuad(i - 1, corners, uvs, m_Stack.Top().material);
        m_PenX += Snap(s);
    }
}

// Lines are laid out from x = 0 and shifted once their width is known: a width of 10 moves them by
// -5 when centred and by -10 when right-aligned. Both ends of the range are included.
void TextMeshGenerator::AlignLine(float width, int from, int to)
{
    float dx = 0.0f;
    if (m_Layout.m_Alignment == 1)
        dx = -Snap(width * 0.5f);
    else if (m_Layout.m_Alignment == 2)
        dx = -width;
    if (dx != 0.0f)
        Move(from, to, dx, 0.0f);
}

// Moves the cursor slots together with the vertices, so the caret stays with its character. An
// empty range, with to below from, does nothing.
void TextMeshGenerator::Move(int from, int to, float dx, float dy)
{
    for (int k = std::max(from, 0); k <= to && k <= m_CharacterCount; ++k)
    {
        for (int v = 0; v < 4; ++v)
        {
            m_Positions[4 * k + v].x += dx;
            m_Positions[4 * k + v].y += dy;
        }
        m_Layout.m_CursorPositions[k].x += dx;
        m_Layout.m_CursorPositions[k].y += dy;
    }
}

void TextMeshGenerator::LineBreak(int i)
{
    PutEmpty(i);
    // Must run before the pen and the line state are reset. The break's own slot moves too, so a
    // caret at the end of the line is aligned with it.
    AlignLine(m_LineWidth, m_LineStart, i);
    m_PenX = 0.0f;
    m_PenY += m_LineHeight;
    m_Widest = std::max(m_Widest, m_LineWidth);
    m_LineWidth = 0.0f;
    m_SpaceWidth = 0.0f;
    m_WordStart = m_LineStart = i + 1;
}

void TextMeshGenerator::Space(int i)
{
    PutEmpty(i);
    const float advance = m_Font.GetCharacterAdvance(' ', TopSize(), TopStyle());
    // Only the first space of a run marks where the line would end; the following ones just widen
    // the gap.
    if (m_SpaceWidth == 0.0f)
        m_SpaceStartX = m_PenX;
    m_SpaceWidth += advance;
    m_PenX += advance;
    m_WordStart = i + 1;
    m_WordWidth = 0.0f;
    m_WordStartX = m_PenX;
}

void TextMeshGenerator::Tab(int i)
{
    if (m_SpaceWidth == 0.0f)
        m_SpaceStartX = m_PenX;
    // A tab goes to an absolute column and the line width is set to it, so pending spaces are
    // already contained and must not be added again.
    m_SpaceWidth = 0.0f;
    const float tab = m_Layout.m_TabSize;
    // Without a tab size a tab has no width.
    const float stop = tab > 0.0f ? (std::floor(m_PenX / tab) + 1.0f) * tab : m_PenX;
    // The next stop lies strictly after the pen: with a tab size of 4, pen 5 goes to 8 and pen 8
    // to 12. If that is beyond the wrap width, the tab opens a new line and takes its first stop
    // there.
    if (m_WordWrap && stop > m_Layout.m_WrapWidth)
    {
        AlignLine(m_LineWidth, m_LineStart, i - 1);
        m_PenY += m_LineHeight;
        // The finished line counts among the widest as every other line does.
        m_Widest = std::max(m_Widest, std::max(m_LineWidth, tab));
        m_PenX = m_LineWidth = tab;
        m_WordStart = m_LineStart = i + 1;
    }
    else
        m_PenX = m_LineWidth = stop;
    // Placed after the pen has moved, so the empty vertices lie at the stop.
    PutEmpty(i);
    m_WordStart = i + 1;
    m_WordWidth = 0.0f;
    m_WordStartX = m_PenX;
}

void TextMeshGenerator::Glyph(int i, int c)
{
    const int size = TopSize(), style = TopStyle();
    Rectf vert, uv;
    bool flipped = false;
    m_Font.GetCharacterRenderInfo(c, size, style, vert, uv, flipped);
    float advance = m_Font.GetCharacterAdvance(c, size, style);
    if (m_Layout.m_PixelCorrect)
    {
        advance = SnapValue(advance);
        vert = Rectf(SnapValue(vert.x), SnapValue(vert.y), SnapValue(vert.width), SnapValue(vert.height));
    }
    float kerning = 0.0f;
    if (m_Font.HasKerningValues() && m_PreviousGlyph != -1 && m_Font.GetKerningOffset(m_PreviousGlyph, c, kerning))
    {
        // Kerning values are for the font's own size, so they are scaled to the layout's: a value
        // of 2 at font size 16 becomes 4 at size 32.
        if (m_Layout.m_FontSize != 0 && m_Font.GetFontSize() != 0)
            kerning *= float(m_Layout.m_FontSize) / float(m_Font.GetFontSize());
        m_PenX += Snap(kerning);
    }
    const float x0 = m_PenX + vert.x, x1 = x0 + vert.width;
    const float y0 = m_PenY - vert.y, y1 = y0 - vert.height;
    const Vector2f corners[4] = {Vector2f(x0, y0), Vector2f(x1, y0), Vector2f(x1, y1), Vector2f(x0, y1)};
    Vector2f uvs[4] = {Vector2f(uv.x, uv.y + uv.height), Vector2f(uv.x + uv.width, uv.y + uv.height),
                       Vector2f(uv.x + uv.width, uv.y), Vector2f(uv.x, uv.y)};
    // Swapping two opposite corners exchanges the texture axes: along the glyph's width v now
    // changes instead of u.
    if (flipped)
        std::swap(uvs[0], uvs[2]);
    // Placed on the current line first; if the word wraps, the Move below takes this glyph along
    // with the rest.
    PutQuad(i, corners, uvs, m_Stack.Top().material);

    // With a wrap width of 50 and advances of 10, "aaa bbb" overflows at the second b (50 + 10).
    // The line ends at 30, where the space began; both b's move left by 40 and down a line, to x =
    // 0 and 10. The pen goes to 10, and to 20 after the advance.
    if (m_WordWrap && m_PenX + advance > m_Layout.m_WrapWidth)
    {
        float finished;
        if (m_WordStart != m_LineStart)
            finished = m_SpaceStartX;
        else
        {
            // The word fills the line from its start, so there is no gap to break at and it is
            // split before this character. With the same numbers the sixth of "aaaaaa" starts the
            // next line at 0, and the finished width is 50.
            m_WordStart = i;
            m_WordWidth = 0.0f;
            m_SpaceStartX = m_WordStartX = m_PenX;
            finished = m_PenX;
        }
        AlignLine(finished, m_LineStart, m_WordStart - 1);
        Move(m_WordStart, i, -m_WordStartX, m_LineHeight);
        // The finished line's own width: the word that moves down is not part of it.
        m_Widest = std::max(m_Widest, finished);
        m_PenX -= m_WordStartX;
        // The new line so far holds the moved part of the word without this glyph, whose advance
        // is added below.
        m_LineWidth = m_WordWidth;
        m_PenY += m_LineHeight;
        m_LineStart = m_WordStart;
        m_WordStartX = 0.0f;
        m_SpaceWidth = 0.0f;
    }
    m_WordWidth += advance;
    m_PenX += advance;
    // A glyph after spaces makes them part of the line, so their width is added now.
    m_LineWidth += advance + m_SpaceWidth;
    m_SpaceWidth = 0.0f;
    m_PreviousGlyph = c;
}

void TextMeshGenerator::Run()
{
    Prepare();
    const int length = m_Layout.m_Text.length;
    // Indices are 16-bit and there is one slot more than there are characters. A length of 16382
    // needs 65532 vertices and is kept; 16383 would need 65536, so such a text is cut to
    // kTextMaxCharacters.
    m_CharacterCount = 4 * length + 4 >= 65536 ? int(kTextMaxCharacters) : length;
    const int n = m_CharacterCount;
    const size_t vertexCount = size_t(4 * n + 4);
    m_Positions.resize_initialized(vertexCount, Vector3f(0, 0, 0));
    m_Colors.resize_initialized(vertexCount, ColorRGBA32(0, 0, 0, 0));
    m_UVs.resize_initialized(vertexCount, Vector2f(0, 0));
    m_Layout.m_CursorPositions.clear();
    m_Layout.m_CursorPositions.resize_initialized(size_t(n + 1), Vector2f(0, 0));
    m_Indices[0].reserve(size_t(6 * n));

    const UTF16Unit* text = m_Layout.m_Text.text;
    // The extra round at n acts as a line break, which aligns and measures the last line and gives
    // an empty text the height of one line. text[n] is not read.
    for (int i = 0; i <= n; ++i)
    {
        ApplyFormatChanges(i);
        // Recorded before the character is placed, so slot i is the caret in front of character i.
        // Taking off the ascent offset puts the first line at y = 0.
        m_Layout.m_CursorPositions[i] = Vector2f(m_PenX, m_PenY - m_AscentOffset);
        const int c = i == n ? '\n' : text[i];
        switch (c)
        {
        case '\t': Tab(i); break;
        case ' ': Space(i); break;
        case '\n': LineBreak(i); break;
        default: Glyph(i, c); break;
        }
    }

    Rectf& rect = m_Layout.m_Rect;
    rect.y = m_AscentOffset;
    // Each line break, the final one included, added one line height: three lines of 20 give 60.
    rect.height = m_PenY - m_AscentOffset;
    const float widest = Snap(m_Widest);
    rect.width = widest;
    // Matches the shift in AlignLine, so the rectangle covers lines that extend to the left of 0.
    rect.x = m_Layout.m_Alignment == 1 ? -Snap(m_Widest * 0.5f) : m_Layout.m_Alignment == 2 ? -widest : 0.0f;
    Finish();
}

void TextMeshGenerator::Finish()
{
    Mesh& mesh = *m_Layout.m_Mesh;
    const uint32_t count = uint32_t(m_Positions.size());
    mesh.SetVertices(m_Positions.data(), count);
    mesh.SetColors32(m_Colors.data(), count);
    mesh.SetUvChannel(0, m_UVs.data(), count);
    mesh.SetSubMeshCount(uint32_t(m_MaterialCount));
    // A material without quads keeps its sub-mesh number but gets no indices.
    for (int m = 0; m < m_MaterialCount; ++m)
        if (!m_Indices[m].empty())
            mesh.SetIndicesWithOptions(m_Indices[m].data(), uint32_t(m_Indices[m].size()), uint32_t(m), kMeshTopologyTriangles,
                                       kMeshIndicesAreUInt16);
    const Rectf& r = m_Layout.m_Rect;
    MinMaxAABB box;
    // The bounds always include the origin, besides the text rectangle.
    box.Encapsulate(Vector3f(0, 0, 0));
    box.Encapsulate(Vector3f(r.x, r.y, 0));
    box.Encapsulate(Vector3f(r.x + r.width, r.y + r.height, 0));
    mesh.SetBounds(AABB(box));
    mesh.MarkChanged(0xFFFFFFFFu, true);
    MinMaxAABB vertices;
    // Covers every vertex, including the empty ones at pen positions, so it can differ from the
    // text rectangle.
    for (const Vector3f& p : m_Positions)
        vertices.Encapsulate(p);
    const Vector3f& low = vertices.GetMin();
    const Vector3f& high = vertices.GetMax();
    m_Layout.m_VertexBox = vertices.IsEmpty() ? Rectf() : Rectf(low.x, low.y, high.x - low.x, high.y - low.y);
}

// ---------------------------------------------------------------------------

TextMeshLayout::~TextMeshLayout()
{
    // A layout made while the engine shuts down can outlive its mesh, which
    // the shutdown destroys with every other object.
    if (m_Mesh != nullptr && ObjectMapExists() && FindObjectByInstanceID(m_MeshID) == m_Mesh)
        DestroyObjectNow(m_Mesh);
}

float TextMeshLayout::Snap(float v) const
{
    return m_PixelCorrect ? SnapValue(v) : v;
}

Font* TextMeshLayout::GetFont() const
{
    if (Font* font = m_Font)
        return font;
    return GetBuiltinFont();
}

// Returns the cached layout for these settings or makes one. The result stays owned by the cache,
// so callers must not delete it or hold it across a purge.
TextMeshLayout* TextMeshLayout::Get(const UTF16String& text, Font* font, int anchor, int alignment, float wrapWidth,
                                    float tabSize, float lineSpacing, bool richText, bool pixelCorrect,
                                    ColorRGBA32 color, int fontSize, int fontStyle)
{
    if (font == nullptr)
        font = GetBuiltinFont();
    bool overridesDropped = false;
    if (font != nullptr && !font->IsDynamic())
    {
        // Cleared before the search, so that a static font's requests with different overrides
        // share one layout.
        overridesDropped = fontSize != 0 || fontStyle != 0;
        fontSize = 0;
        fontStyle = 0;
    }
    // Anchors count three to a row, so the column is the remainder: anchor 5 gives 2,
    // right-aligned.
    if (alignment == kTextAlignmentOfAnchor && anchor >= 0 && anchor <= 8)
        alignment = anchor % 3;
    const int fontID = font ? font->GetInstanceID() : 0;
    const int frame = TextLayoutFrame();
    for (TextMeshLayout* layout : LayoutCache())
    {
        if (layout->m_Font.GetInstanceID() != fontID)
            continue;
        // kTextAnchorAny accepts a layout of any anchor and alignment, for callers to whom the
        // placement doesn't matter.
        if (anchor != kTextAnchorAny && (layout->m_Anchor != anchor || layout->m_Alignment != alignment))
            continue;
        if (!SameFloat(layout->m_WrapWidth, wrapWidth) || !SameFloat(layout->m_TabSize, tabSize) ||
            !SameFloat(layout->m_LineSpacing, lineSpacing))
            continue;
        if (layout->m_FontSize != fontSize || layout->m_FontStyle != fontStyle || layout->m_RichText != richText ||
            layout->m_PixelCorrect != pixelCorrect || !SameColor(layout->m_Color, color) || layout->m_Text != text)
            continue;
        // A hit renews the stamp, so a layout that is asked for regularly isn't purged.
        layout->m_LastUsedFrame = frame;
        return layout;
    }
    // Reached only when nothing matched, so repeated requests answered from the cache don't repeat
    // the warning.
    if (overridesDropped)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");

    TextMeshLayout* layout = RAROD_NEW(TextMeshLayout, kMemFont);
    layout->m_WrapWidth = wrapWidth;
    layout->m_Anchor = anchor == kTextAnchorAny ? 0 : anchor;
    layout->m_Alignment = alignment;
    layout->m_LineSpacing = lineSpacing;
    layout->m_TabSize = tabSize;
    layout->m_RichText = richText;
    layout->m_Font = PPtr<Font>(font);
    layout->m_FontSize = fontSize;
    layout->m_FontStyle = fontStyle;
    layout->m_Color = color;
    layout->m_PixelCorrect = pixelCorrect;
    layout->m_Text = text;
    layout->m_CursorPositions.set_label(kMemFont);
    // Stamped now: a layout asked for once lives its six frames.
    layout->m_LastUsedFrame = frame;
    // Generated before it joins the cache: should the cache be purged during generation, this
    // layout isn't in it and can't be deleted while in use.
    layout->Generate();
    LayoutCache().push_back(layout);
    return layout;
}

void TextMeshLayout::Generate()
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemGeometry, kCreateObjectDefault));
        m_Mesh->SetDefaults();
        m_Mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Mesh->SetHideFlags(13);
        m_Mesh->MarkDynamic();
        // The destructor uses the ID to check that m_Mesh still is the living object it made.
        m_MeshID = m_Mesh->GetInstanceID();
    }
    else
        m_Mesh->ClearContents(true);
    Font* font = GetFont();
    if (font == nullptr)
    {
        ErrorString("Text has no font to lay out with: the built-in \"Arial.ttf\" is missing");
        // One zeroed slot for each character and one for the end, so cursor queries still work
        // without a font.
        m_CursorPositions.clear();
        m_CursorPositions.resize_initialized(size_t(std::min(m_Text.length, int(kTextMaxCharacters)) + 1),
                                             Vector2f(0, 0));
        m_Rect = Rectf();
        return;
    }
    TextMeshGenerator generator(*this, *font);
    generator.Run();
}

void TextMeshLayout::PurgeUnused()
{
    dynamic_array<TextMeshLayout*>& cache = LayoutCache();
    const int frame = TextLayoutFrame();
    // Runs backwards, because erasing moves the later entries down and a forward walk would skip
    // one. A layout last used in frame 10 is kept through frame 15 and deleted in frame 16.
    for (size_t i = cache.size(); i-- > 0;)
        if (frame - cache[i]->m_LastUsedFrame >= 6)
        {
            RAROD_DELETE(cache[i], kMemFont);
            cache.erase(cache.begin() + i);
        }
}

void TextMeshLayout::PurgeAll()
{
    dynamic_array<TextMeshLayout*>& cache = LayoutCache();
    for (TextMeshLayout* layout : cache)
        RAROD_DELETE(layout, kMemFont);
    cache.clear();
}

size_t TextMeshLayout::GetCacheSize()
{
    return LayoutCache().size();
}

// Finds the point in the rectangle at which the text's origin goes. Column and row come from the
// anchor: 5 is column 2, row 1. The text's width isn't subtracted, since the alignment has already
// shifted the lines.
Vector2f TextMeshLayout::GetTextOffset(const Rectf& rect) const
{
    float x = 0.0f, y = 0.0f;
    if (m_Anchor < 0 || m_Anchor > 8)
        return Vector2f(0.0f, 0.0f);
    switch (m_Anchor % 3)
    {
    case 0: x = rect.x; break;
    case 1: x = rect.x + rect.width * 0.5f; break;
    default: x = rect.x + rect.width; break;
    }
    switch (m_Anchor / 3)
    {
    case 0: y = rect.y; break;
    // Centres the text's height: y = 10, height 100 and a text 20 high give (10 + 10 + 100 - 20) /
    // 2 = 50, with 40 left on either side.
    case 1: y = (rect.y + rect.y + rect.height - m_Rect.height) * 0.5f; break;
    default: y = rect.y + rect.height - m_Rect.height; break;
    }
    return Vector2f(Snap(x), Snap(y));
}

Vector2f TextMeshLayout::GetCursorPosition(const Rectf& rect, int index) const
{
    if (m_CursorPositions.empty())
        return GetTextOffset(rect);
    index = std::max(index, 0);
    // An index equal to the text length is the caret behind the last character. A cut text has
    // fewer slots, so the slot count limits it as well.
    index = std::min(index, std::min(m_Text.length, int(m_CursorPositions.size()) - 1));
    return GetTextOffset(rect) + m_CursorPositions[index];
}

// Binary search over the cursor slots, which relies on them being in reading order: y never
// falling, and x rising within a line.
int TextMeshLayout::GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const
{
    const Vector2f local = point - GetTextOffset(rect);
    const Font* font = GetFont();
    const float lineHeight = font ? Snap(font->GetLineSpacing(m_FontSize)) : 0.0f;
    const int count = int(m_CursorPositions.size());
    int low = 0, high = count - 1;
    while (low <= high)
    {
        const int m = (low + high) / 2;
        const Vector2f& p = m_CursorPositions[m];
        const Vector2f& previous = m_CursorPositions[std::max(m - 1, 0)];
        const Vector2f& next = m_CursorPositions[std::min(m + 1, count - 1)];
        if (p.y > local.y)
        {
            high = m - 1;
            continue;
        }
        // With the test above, this keeps slots whose line covers the point, from p.y up to but
        // not including p.y + lineHeight.
        if (p.y <= local.y - lineHeight)
        {
            low = m + 1;
            continue;
        }
        // A slot owns the space up to halfway to its neighbours. With slots at 0, 10 and 20, x = 7
        // falls between 5 and 15 and gives slot 1. At the end of a line there is no neighbour, so
        // the large limits let it take everything beyond.
        const float right = next.y == p.y && m + 1 < count ? (p.x + next.x) * 0.5f : 10000.0f;
        if (right < local.x)
        {
            low = m + 1;
            continue;
        }
        const float left = previous.y == p.y && m > 0 ? (p.x + previous.x) * 0.5f : -10000.0f;
        if (left > local.x)
        {
            high = m - 1;
            continue;
        }
        return m;
    }
    // No slot covers the point, so the last one before it is taken: the end for a point below the
    // text, 0 for one above it or for no slots.
    return std::max(high, 0);
}

void TextMeshLayout::Render(const ChannelBindings& channels)
{
    if (m_Mesh != nullptr)
        DrawMeshSubMesh(channels, *m_Mesh, 0);
    // Drawing counts as use, so a layout that is kept and drawn without another Get isn't purged
    // for age.
    m_LastUsedFrame = TextLayoutFrame();
}
