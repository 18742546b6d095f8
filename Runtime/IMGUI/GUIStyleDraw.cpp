// A style's fonts, state choice, content placement and drawing.
#include <cmath>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMeshLayout.h"
#include "Runtime/GUIElements/GUIClipArea.h"
#include "Runtime/GUIElements/GUITexture.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIPixelSnap.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyleInternal.h"
#include "Runtime/IMGUI/IMGUIState.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The default font of all styles; while it is 0, GetCurrentFont moves on to the built-in font.
int32_t g_DefaultFont = 0;
int32_t g_BuiltinFont = 0;
// One material serves the text of every style. DrawTextLayout creates it on first use and again if
// the object has gone.
int32_t g_TextMaterial = 0; // instance ID
// Tested at the start of Draw, so DrawContent still marks the mouse as used and sets tooltips.
bool g_DrawsSkipped = false;
bool g_TextsSkipped = false;

// Backgrounds and images: a texture stretched over the rectangle with
// unscaled borders, through the GUI blend material.
void DrawStyleTexture(const Rectf& rect, Texture* texture, const RectOffset& borders, const ColorRGBA32& color)
{
    DrawGUITextureWithBorders(rect, texture, borders.left, borders.right, borders.top, borders.bottom, color,
                              IMGUI::GetBlendMaterial());
}

} // namespace

// Gives null for an ID of 0, for an object that no longer exists and for one that is not a
// texture, so callers need just one test.
Texture* ResolveGUITexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return dynamic_cast<Texture*>(PPtr<Object>::FromInstanceID(instanceID).Resolve());
}

ColorRGBA32 GUIColorToBytes(const ColorRGBAf& c)
{
    // Clamps before scaling and adds 0.5 to round to nearest: 0.5 becomes 128, and 1.5 becomes 255
    // instead of wrapping round.
    auto byte = [](float v) { return uint8_t(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f); };
    return ColorRGBA32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

ColorRGBAf MultiplyColors(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

void GUIStyle::SetDrawsSkipped(bool skipped) { g_DrawsSkipped = skipped; }
void GUIStyle::SetTextsSkipped(bool skipped) { g_TextsSkipped = skipped; }

void GUIStyle::SetDefaultFont(Font* font)
{
    if (font == nullptr)
        font = dynamic_cast<Font*>(
            ResourceManager::FindBuiltinResource(ResourceManagerInstance(), CLASS_Font, "Arial.ttf"));
    // If even the built-in font is not found, 0 is stored and GetCurrentFont goes on to
    // LoadBuiltinFont.
    g_DefaultFont = font != nullptr ? font->GetInstanceID() : 0;
}

Font* GUIStyle::LoadBuiltinFont()
{
    // The cache holds an ID, so a font that has been destroyed fails to resolve here and is looked
    // up again.
    if (Font* cached = dynamic_cast<Font*>(PPtr<Object>::FromInstanceID(g_BuiltinFont).Resolve()))
        return cached;
    Font* font =
        dynamic_cast<Font*>(ResourceManager::FindBuiltinResource(ResourceManagerInstance(), CLASS_Font, "Arial.ttf"));
    // A failure is not remembered: each further call searches again and logs again.
    if (font == nullptr)
    {
        LogString("Couldn't load default font or font material!");
        return nullptr;
    }
    g_BuiltinFont = font->GetInstanceID();
    return font;
}

// The style's own font wins, then the default, then the built-in one. The result is null only when
// all three are missing.
Font* GUIStyle::GetCurrentFont() const
{
    if (Font* own = dynamic_cast<Font*>(PPtr<Object>::FromInstanceID(m_Font).Resolve()))
        return own;
    if (Font* fallback = dynamic_cast<Font*>(PPtr<Object>::FromInstanceID(g_DefaultFont).Resolve()))
        return fallback;
    return LoadBuiltinFont();
}

// Sizes may go negative: a width of 10 with 6 of padding on each side gives -2.
Rectf GUIStyle::PaddingReduced(const Rectf& r) const
{
    return Rectf(r.x + m_Padding.left, r.y + m_Padding.top, r.width - m_Padding.left - m_Padding.right,
                 r.height - m_Padding.top - m_Padding.bottom);
}

Vector2f GUIStyle::AlignmentFactors(int alignment)
{
    if (alignment < 0 || alignment > 8)
        alignment = 0;
    // Codes run row by row, three to a row. Code 5 gives 5 % 3 = 2 and 5 / 3 = 1, so factors 1 and
    // 0.5: right edge, middle height.
    return Vector2f(float(alignment % 3) * 0.5f, float(alignment / 3) * 0.5f);
}

// Later steps override earlier ones, so active beats focused and focused beats hover. A state
// whose background does not resolve is passed over, which lets a style define only the states it
// needs.
const GUIStyleState& GUIStyle::SelectState(const IMGUIState& state, bool hover, bool active, bool on,
                                           bool hasKeyboardFocus) const
{
    auto present = [this](int index) { return ResolveGUITexture(m_States[index].background) != nullptr; };
    const bool disabled = !state.enabled;
    int chosen = -1;
    auto take = [&](int index)
    {
        if (present(index))
            chosen = index;
    };
    // The "on" states repeat the first four in the same order, so base + kHover is 4 + 1 =
    // kOnHover.
    const int base = on ? kOnNormal : kNormal;
    if (hover)
        take(base + kHover);
    // A focused control without a focused background borrows the hover one, even when the mouse is
    // elsewhere.
    if (hasKeyboardFocus)
    {
        if (present(base + kFocused))
            chosen = base + kFocused;
        else
            take(base + kHover);
    }
    // Active needs hover as well, so a pressed control loses its active look when the mouse leaves
    // it.
    if (active && hover)
        take(base + kActive);
    // Placed last so that a disabled control drops back to its base state, provided that state has
    // a background.
    if (disabled || (on && chosen == -1))
        take(base);
    // Normal is the last resort and is returned even without a background, because its text colour
    // is still needed.
    if (chosen == -1 || !present(chosen))
        chosen = kNormal;
    return m_States[chosen];
}

void GUIStyle::Draw(IMGUIState& state, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on,
                    bool hasKeyboardFocus) const
{
    if (g_DrawsSkipped)
        return;
    // Size and snapping are settled first, so the visibility test, the background and the content
    // all use the same rectangle.
    const Rectf snapped = SnapRectEdges(FixedSizeRect(*this, rect));
    const Rectf& visible = state.clipStack.GetVisibleRect();
    // Skips styles wholly above or below the visible area; the horizontal position is not tested.
    // With a visible range of 0 to 100, a style starting at 100 is still drawn and one at 101 is
    // not.
    if (snapped.y + snapped.height < visible.y || snapped.y > visible.y + visible.height)
        return;
    // Switching hover off globally also removes the active look, since SelectState asks for both.
    const GUIStyleState& chosen =
        SelectState(state, hover && state.globalControls->hoverEnabled, active, on, hasKeyboardFocus);
    // The background must come first: it lies beneath the content, and this call also sets the
    // clip matrix the content relies on.
    DrawBackground(state, snapped, chosen);
    DrawImageAndText(state, snapped, content, chosen);
}

void GUIStyle::DrawBackground(IMGUIState& state, const Rectf& rect, const GUIStyleState& chosen) const
{
    // Set before the early return, because DrawImageAndText needs it even when there is no
    // background.
    IMGUI::SetClipTextureMatrix(state.clipStack.GetVisibleRect());
    Texture* background = ResolveGUITexture(chosen.background);
    if (background == nullptr)
        return;
    ColorRGBAf tint = MultiplyColors(state.color, state.backgroundColor);
    if (!state.enabled)
        tint.a *= 0.5f;
    // Overflow enlarges the drawn background only; the content is still placed in the original
    // rectangle. With left 2 and right 3, a width of 20 is drawn as 25.
    const Rectf grown(rect.x - m_Overflow.left, rect.y - m_Overflow.top,
                      rect.width + m_Overflow.left + m_Overflow.right, rect.height + m_Overflow.top + m_Overflow.bottom);
    DrawStyleTexture(grown, background, m_Border, GUIColorToBytes(tint));
}

void GUIStyle::PlaceContent(const Rectf& r, const Vector2f& imageSize, const Vector2f& textSize, Rectf& imageRect,
                            Rectf& textRect) const
{
    float iw = imageSize.x, ih = imageSize.y;
    const float tw = textSize.x, th = textSize.y;
    if (iw > 0.0f && (m_ImagePosition == kImageBeforeText || m_ImagePosition == kImageOverText ||
                      m_ImagePosition == kImageAlone))
    {
        float s;
        // Text beside the image is given its width first. In a 100 by 20 rectangle with text 60
        // wide, an 80 by 20 image gets min(40 / 80, 20 / 20) = 0.5 and becomes 40 by 10.
        if (m_ImagePosition == kImageBeforeText)
            s = std::min((r.width - tw) / iw, r.height / ih);
        else if (m_ImagePosition == kImageOverText)
            s = std::min(r.width / iw, (r.height - th) / ih);
        else
            s = std::min(r.width / iw, r.height / ih);
        // With text present the scale can fall below zero when the text alone exceeds the
        // rectangle; it is then held at 0, so the text stays and the image vanishes.
        if (m_ImagePosition == kImageAlone)
            s = std::min(1.0f, s);
        else
            s = s < 0.0f ? 0.0f : std::min(1.0f, s); // never enlarged
        iw = SnapToPixel(iw * s);
        ih = SnapToPixel(ih * s);
    }
    float neededWidth = 0.0f, neededHeight = 0.0f;
    switch (m_ImagePosition)
    {
    case kImageBeforeText:
        neededWidth = iw + tw;
        neededHeight = std::max(ih, th);
        break;
    case kImageOverText:
        neededWidth = std::max(iw, tw);
        neededHeight = ih + th;
        break;
    case kImageAlone:
        neededWidth = iw;
        neededHeight = ih;
        break;
    case kTextAlone:
        neededWidth = tw;
        neededHeight = th;
        break;
    default:
        break;
    }
    const Vector2f align = AlignmentFactors(m_Alignment);
    // The alignment factor shares out the free space: width 100 with 40 needed and factor 0.5
    // starts 30 in. Content larger than the rectangle makes that space negative, so centred
    // content sticks out on both sides.
    const float x0 = SnapToPixel(r.x + (r.width - neededWidth) * align.x + m_ContentOffset.x);
    const float y0 = SnapToPixel(r.y + (r.height - neededHeight) * align.y + m_ContentOffset.y);
    // Emptied first, so a width of 0 tells the caller that the part is not to be drawn.
    imageRect = Rectf(0, 0, 0, 0);
    textRect = Rectf(0, 0, 0, 0);
    switch (m_ImagePosition)
    {
    case kImageBeforeText:
        if (iw > 0.0f)
            imageRect = Rectf(x0, y0 + (neededHeight - ih) * 0.5f, iw, ih);
        // Text starts 1 past the image's right edge: with x0 = 10 and iw = 16 it begins at 27. The
        // shorter of the two is centred on the height of the taller.
        if (tw > 0.0f)
            textRect = Rectf(iw > 0.0f ? x0 + iw + 1.0f : x0, y0 + (neededHeight - th) * 0.5f, tw, th);
        break;
    case kImageOverText:
        if (iw > 0.0f)
            imageRect = Rectf(SnapToPixel(x0 + (neededWidth - iw) * 0.5f), y0, iw, ih);
        if (tw > 0.0f)
            textRect = Rectf(SnapToPixel(x0 + (neededWidth - tw) * 0.5f), y0 + ih, tw, th);
        break;
    case kImageAlone:
        if (iw > 0.0f)
            imageRect = Rectf(SnapToPixel(x0 + (neededWidth - iw) * 0.5f), y0, iw, ih);
        break;
    case kTextAlone:
        if (tw > 0.0f)
            textRect = Rectf(x0, y0, tw, th);
        break;
    default:
        break;
    }
}

void GUIStyle::DrawImageAndText(IMGUIState& state, const Rectf& rect, const GUIContent& content,
                                const GUIStyleState& chosen) const
{
    ColorRGBAf imageColor = MultiplyColors(state.color, state.contentColor);
    // Derived before the halving below; otherwise a disabled style's text would have its alpha
    // halved twice.
    ColorRGBAf textColor = MultiplyColors(chosen.textColor, imageColor);
    if (!state.enabled)
    {
        imageColor.a *= 0.5f;
        textColor.a *= 0.5f;
    }
    const Rectf inner = PaddingReduced(rect);
    TextMeshLayout* layout = nullptr;
    Vector2f textSize(0, 0);
    if (m_ImagePosition != kImageAlone && content.text.length != 0)
        layout = GetDrawTextLayout(inner, content, textColor);
    // Without a layout the text size stays zero, and the image is placed as if there were no text.
    if (layout != nullptr)
        textSize = Vector2f(layout->GetRect().width, layout->GetRect().height);
    Texture* image = m_ImagePosition != kTextAlone ? ResolveGUITexture(content.image) : nullptr;
    const Vector2f imageSize = image != nullptr ? Vector2f(float(image->GetImageWidth()), float(image->GetImageHeight()))
                                                : Vector2f(0, 0);
    Rectf imageRect, textRect;
    PlaceContent(inner, imageSize, textSize, imageRect, textRect);

    const Rectf& visible = state.clipStack.GetVisibleRect();
    bool reduced = false;
    const float neededWidth = m_ImagePosition == kImageOverText ? std::max(imageRect.width, textRect.width)
                                                                : imageRect.width + textRect.width;
    const float neededHeight = m_ImagePosition == kImageOverText ? imageRect.height + textRect.height
                                                                 : std::max(imageRect.height, textRect.height);
    // Clipping narrows only when the placed content is larger than the padded rectangle; a
    // clipping mode of 0 lets it spill over.
    if (m_TextClipping != 0 && (neededWidth > inner.width || neededHeight > inner.height))
    {
        Rectf area(inner.x + m_ContentOffset.x + clipOffset.x, inner.y + m_ContentOffset.y + clipOffset.y,
                   inner.width, inner.height);
        area.IntersectWith(visible);
        // Returns before the clip matrix is changed, so there is nothing to restore.
        if (area.width == 0.0f || area.height == 0.0f)
            return;
        IMGUI::SetClipTextureMatrix(area);
        reduced = true;
    }
    // Text goes first, so the image covers it wherever the two overlap.
    if (textRect.width > 0.0f && layout != nullptr && !g_TextsSkipped)
        DrawTextLayout(textRect, *layout);
    if (imageRect.width > 0.0f)
        DrawStyleTexture(imageRect, image, RectOffset(), GUIColorToBytes(imageColor));
    // Puts the full visible area back for whatever is drawn next.
    if (reduced)
        IMGUI::SetClipTextureMatrix(visible);
}

void GUIStyle::DrawTextLayout(const Rectf& textRect, TextMeshLayout& layout) const
{
    Font* font = layout.GetFont();
    IMGUI::InitializeClipTexture();
    Rarod::Material* material = dynamic_cast<Rarod::Material*>(PPtr<Object>::FromInstanceID(g_TextMaterial).Resolve());
    if (material == nullptr)
    {
        Shader* shader = dynamic_cast<Shader*>(ResourceManager::FindBuiltinResource(
            ResourceManagerInstance(), CLASS_Shader, "Internal-GUITextureClipText.shader"));
        if (shader == nullptr)
            return;
        material = Rarod::Material::CreateWithShader(shader, 13);
        g_TextMaterial = material->GetInstanceID();
    }
    static const int kColor = FastPropertyName::InternName("_Color");
    static const int kMainTex = FastPropertyName::InternName("_MainTex");
    // The layout was already built with the text colour, so the shared material is kept white to
    // avoid tinting it again.
    material->SetColor(kColor, ColorRGBAf(1, 1, 1, 1));
    Texture* fontTexture = font != nullptr ? font->GetTextureRef().Resolve() : nullptr;
    // A font without a texture of its own may still have one in its default material.
    if (fontTexture == nullptr && font != nullptr)
        if (Rarod::Material* fontMaterial = font->GetDefaultMaterialRef().Resolve())
            fontTexture = fontMaterial->GetTexture(kMainTex);
    material->SetTexture(kMainTex, fontTexture);

    GfxDevice& device = CurrentGfxDevice();
    // Saved after the last early return, so every path that changes the matrices also restores
    // them.
    const Matrix4x4f savedView = device.ViewMatrix();
    const Matrix4x4f savedWorld = device.ModelMatrix();
    // The layout is moved into place by a translation in the view matrix, so its vertices need no
    // rewriting for a new position.
    const Vector2f offset = layout.GetTextOffset(textRect);
    Matrix4x4f view;
    view.SetTranslation(Vector3f(offset.x, offset.y, 0.0f));
    device.LoadViewMatrix(view);
    {
        // The inner block ends the clip scope before the matrices are put back.
        const Rectf& box = layout.GetVertexBox();
        const GUIClipInsideScope inside(
            GUIRectInsideClipArea(box.x, box.y, box.x + box.width, box.y + box.height));
        for (int pass = 0; pass < material->PassCount(); ++pass)
            if (const ChannelBindings* channels = material->SetPass(pass))
                layout.Render(*channels);
    }
    device.LoadViewMatrix(savedView);
    device.LoadModelMatrix(savedWorld);
}

void GUIStyle::DrawContent(IMGUIState& state, const Rectf& rect, const GUIContent& content, int32_t controlID,
                           bool on) const
{
    const Vector2f mouse(state.currentEvent->mousePosition[0], state.currentEvent->mousePosition[1]);
    const int32_t hot = state.globalControls->hotControl;
    const bool over = rect.Contains(mouse.x, mouse.y);
    bool hover = false;
    if (over && state.clipStack.IsMouseInside())
    {
        // The mouse counts as used even when another control is hot and this one shows no hover.
        state.mouseUsed = 1;
        // While some other control is hot, nothing else lights up under the mouse.
        hover = hot == controlID || hot == 0;
    }
    const bool active = state.enabled && hot == controlID && over;
    const bool focus = state.keyboardControl == controlID && state.enabled && state.hasKeyboardFocus;
    Draw(state, rect, content, hover, active, on, focus);
    if (content.tooltip.length == 0)
        return;
    // The hot control keeps its tooltip after the mouse has left it; others need the mouse inside
    // their visible part.
    if ((over && state.clipStack.GetVisibleRect().Contains(mouse.x, mouse.y)) || hot == controlID)
        state.SetMouseTooltip(content.tooltip);
    if (focus)
        state.SetKeyboardTooltip(content.tooltip);
}
