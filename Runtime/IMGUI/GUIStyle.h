#pragma once
// The native side of a GUI style: the serialized members (references to
// backgrounds and the font kept as instance IDs) and the style's measuring
// and drawing, which live with the rest of the native GUI.
#include <cstdint>
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/EngineString.h"

struct IMGUIState;
struct GUIContent;
class Font;
class TextMeshLayout;

struct GUIStyleState
{
    int32_t background = 0; // instance ID of a Texture2D
    ColorRGBAf textColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);

    void TransferWrite(StreamWriteTransfer& transfer);
    void TransferRead(StreamReadTransfer& transfer);
    void TransferRemap(ReferenceRemapTransfer& transfer);
    void TransferTypeTree(TypeTreeBuildTransfer& transfer);
};

enum GUIImagePosition
{
    kImageBeforeText = 0,
    kImageOverText = 1,
    kImageAlone = 2,
    kTextAlone = 3
};

class GUIStyle
{
public:
    enum { kStateCount = 8 };
    enum StateIndex
    {
        kNormal = 0,
        kHover,
        kActive,
        kFocused,
        kOnNormal,
        kOnHover,
        kOnActive,
        kOnFocused
    };

    GUIStyle();
    GUIStyle(const GUIStyle& other) { *this = other; }
    // Copies every member; bools keep only their lowest bit.
    GUIStyle& operator=(const GUIStyle& other);

    void TransferWrite(StreamWriteTransfer& transfer);
    void TransferRead(StreamReadTransfer& transfer);
    void TransferRemap(ReferenceRemapTransfer& transfer);
    void TransferTypeTree(TypeTreeBuildTransfer& transfer);

    // Fonts: the default font (null: the built-in "Arial.ttf"), the one this
    // style draws with, and the built-in one looked up once.
    static void SetDefaultFont(Font* font);
    Font* GetCurrentFont() const;
    static Font* LoadBuiltinFont();

    // With draws skipped, styles still lay out, measure and take events but
    // put nothing on the screen: a check that reads the rectangles alone
    // spares the frame the pixels of every background and text.
    static void SetDrawsSkipped(bool skipped);
    // With texts skipped, styles draw their backgrounds and images but no
    // text: a check reads the pixels a text stands on.
    static void SetTextsSkipped(bool skipped);

    // Drawing, in the current clip.
    void Draw(IMGUIState& state, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on,
              bool hasKeyboardFocus) const;
    void DrawContent(IMGUIState& state, const Rectf& rect, const GUIContent& content, int32_t controlID,
                     bool on) const;
    const GUIStyleState& SelectState(const IMGUIState& state, bool hover, bool active, bool on,
                                     bool hasKeyboardFocus) const;
    void DrawBackground(IMGUIState& state, const Rectf& rect, const GUIStyleState& chosen) const;
    void DrawImageAndText(IMGUIState& state, const Rectf& rect, const GUIContent& content,
                          const GUIStyleState& chosen) const;
    // Places image and text (sizes in, rectangles out) in the rectangle.
    void PlaceContent(const Rectf& rect, const Vector2f& imageSize, const Vector2f& textSize, Rectf& imageRect,
                      Rectf& textRect) const;
    void DrawTextLayout(const Rectf& textRect, TextMeshLayout& layout) const;

    // Text with a selection or a cursor, or an underline under composed text.
    void DrawWithTextSelection(IMGUIState& state, const Rectf& rect, const GUIContent& content, bool hover,
                               bool active, bool on, bool hasKeyboardFocus, bool underline, int first, int last,
                               const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;
    void DrawCursor(IMGUIState& state, const Rectf& rect, const GUIContent& content, int index,
                    const ColorRGBAf& cursorColor) const;
    void DrawSelectionOrCursor(IMGUIState& state, const Rectf& rect, const GUIContent& content, int first,
                               int last, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;
    void DrawTextUnderline(IMGUIState& state, const Rectf& rect, const GUIContent& content, int first, int last,
                           const GUIStyleState& chosen) const;

    // Text layouts of this style.
    TextMeshLayout* GetTextLayout(const Rectf& rect, const GUIContent& content, Font* font,
                                  const ColorRGBAf& color) const;
    TextMeshLayout* GetDrawTextLayout(const Rectf& rect, const GUIContent& content, const ColorRGBAf& color) const;
    TextMeshLayout* GetContentTextLayout(const IMGUIState& state, const Rectf& rect,
                                         const GUIContent& content) const;

    // Measuring.
    Vector2f CalcSize(const IMGUIState& state, const GUIContent& content) const;
    float CalcHeight(const IMGUIState& state, const GUIContent& content, float width) const;
    void CalcMinMaxWidth(const IMGUIState& state, const GUIContent& content, float& minWidth,
                         float& maxWidth) const;
    float GetLineHeight() const;
    Vector2f GetCursorPixelPosition(const IMGUIState& state, const Rectf& rect, const GUIContent& content,
                                    int index) const;
    int GetCursorStringIndex(const IMGUIState& state, const Rectf& rect, const GUIContent& content,
                             const Vector2f& point) const;

    // The rectangle without the padding.
    Rectf PaddingReduced(const Rectf& rect) const;
    // The horizontal and vertical factor of the alignment (0, 0.5 or 1); codes outside 0 ... 8 act as 0.
    static Vector2f AlignmentFactors(int alignment);

    EngineString m_Name;
    GUIStyleState m_States[kStateCount]; // normal, hover, active, focused, then the four "on" states
    RectOffset m_Border, m_Margin, m_Padding, m_Overflow;
    int32_t m_Font = 0; // instance ID of a Font
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    int32_t m_Alignment = 0;
    uint8_t m_WordWrap = 0;
    uint8_t m_RichText = 1;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset = Vector2f(0.0f, 0.0f);
    Vector2f clipOffset = Vector2f(0.0f, 0.0f); // not serialized: shifts the clipping area and cursor positions
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    uint8_t m_StretchWidth = 1;
    uint8_t m_StretchHeight = 0;

private:
    template <class TransferFunction>
    void TransferMembers(TransferFunction& transfer);
};

extern const char* const kGUIStyleStateNames[GUIStyle::kStateCount];
