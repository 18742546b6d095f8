#pragma once
// A texture shown in screen space (class 131): the transform's position is
// the normalised position of its centre, its scale the normalised size; the
// pixel inset adds pixels, and four pixel borders make a nine-slice whose
// corners keep their size. DrawGUITexture is the textured quad the GUI
// styles and the scripts' texture drawing share.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GUIElements/GUIElement.h"
#include "Runtime/Math/Color.h"

class Texture;
namespace Rarod
{
class Material;
}
namespace ShaderScript
{
class PropertySheet;
}

class GUITexture : public GUIElement
{
    RAROD_DECLARE_CLASS(GUITexture, GUIElement)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    GUITexture(MemLabelId label, ObjectCreationMode mode);
    ~GUITexture() override;

    void SetDefaults() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    void Draw(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    void SetTexture(Texture* texture);
    Texture* GetTexture() const;
    void UpdatePropertySheet();

    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    void SetBorders(int left, int right, int top, int bottom);
    ShaderScript::PropertySheet* GetPropertySheet() const { return m_Sheet; }

  private:
    int m_LeftBorder;
    int m_RightBorder;
    int m_TopBorder;
    int m_BottomBorder;
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color;
    Rectf m_PixelInset;
    ShaderScript::PropertySheet* m_Sheet;
    int m_CachedWidth;
    int m_CachedHeight;
    int m_CachedMipSkip;
};

// Pixel edges: truncation of v + 0.5, one less below zero (a floor except
// within 6e-8 of zero).
float SnapGUIPixel(float v);
// The texture's UV scale, or for a 2D texture with a non-power-of-two image on
// a device that cannot sample it so, the part of the GPU copy the image fills.
Vector2f GUITextureScale(const Texture& texture, int imageWidth, int imageHeight);

// Into the GUI rectangle (y0 the top edge) with the caller's matrices; borders
// unscaled, in pixels of both screen and texture; null material: the shared one.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color, Rarod::Material* material);
void DrawGUITextureFullUV(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Rarod::Material* material);
void DrawGUITextureWithBorders(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder,
                               int topBorder, int bottomBorder, ColorRGBA32 color, Rarod::Material* material);
