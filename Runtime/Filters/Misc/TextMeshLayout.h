#pragma once
// Text layout: a text, a font and the layout parameters become a mesh of one
// quad per character (one submesh per material) and the position of every
// character for cursors and hit tests. Layouts are cached by all their
// inputs and purged after six frames without use. Main thread only.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Misc/UTF16String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

class Font;
class Mesh;
struct ChannelBindings;

enum
{
    kTextAnchorAny = 9,       // matches every anchor; new layouts take 0
    kTextAlignmentOfAnchor = 3, // the anchor's column
    kTextMaxMaterials = 8,
    kTextMaxCharacters = 16382 // 4 x 16382 + 4 vertices fit 16-bit indices
};

class TextMeshLayout
{
  public:
    static TextMeshLayout* Get(const UTF16String& text, Font* font, int anchor, int alignment, float wrapWidth,
                               float tabSize, float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color,
                               int fontSize, int fontStyle);
    // Once a frame: layouts unused for six frames go.
    static void PurgeUnused();
    static void PurgeAll();
    static size_t GetCacheSize();

    void Generate();

    Vector2f GetTextOffset(const Rectf& rect) const;
    Vector2f GetCursorPosition(const Rectf& rect, int index) const;
    int GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const;
    // Draws submesh 0 and marks the layout used this frame.
    void Render(const ChannelBindings& channels);
    // The layout's font, else the built-in one.
    Font* GetFont() const;

    Mesh* GetMesh() const { return m_Mesh; }
    const Rectf& GetRect() const { return m_Rect; }
    // The box of the mesh's vertices (glyphs may reach past the rectangle).
    const Rectf& GetVertexBox() const { return m_VertexBox; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const UTF16String& GetText() const { return m_Text; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }
    int GetAnchor() const { return m_Anchor; }
    int GetAlignment() const { return m_Alignment; }
    int GetFontSize() const { return m_FontSize; }

    TextMeshLayout() = default; // layouts come from Get
    ~TextMeshLayout();
    TextMeshLayout(const TextMeshLayout&) = delete;
    TextMeshLayout& operator=(const TextMeshLayout&) = delete;

  private:
    friend class TextMeshGenerator;
    float Snap(float v) const;

    float m_WrapWidth = 0.0f;
    int m_Anchor = 0;
    int m_Alignment = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 0.0f;
    bool m_RichText = false;
    PPtr<Font> m_Font;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    bool m_PixelCorrect = false;
    Rectf m_Rect;
    Rectf m_VertexBox;
    UTF16String m_Text;
    Mesh* m_Mesh = nullptr;
    // The mesh's instance ID: at shutdown the engine may destroy the mesh first.
    int m_MeshID = 0;
    dynamic_array<Vector2f> m_CursorPositions;
    int m_LastUsedFrame = 0;
};

// The built-in "Arial.ttf", looked up once; null when the resources lack it.
Font* GetBuiltinFont();
// The frame count layouts are stamped with (the time manager's; 0 without one).
int TextLayoutFrame();
