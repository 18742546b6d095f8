#include "Runtime/GUIElements/GUITexture.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/GfxDevice/ShaderTexEnv.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GUIElements/GUIClipArea.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(GUITexture, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

namespace
{
PPtr<Shader> g_Shader;
PPtr<Rarod::Material> g_Material;
PPtr<Shader> g_ClipShader; // the immediate-mode GUI's blend material's

int MainTexID()
{
    static const int id = FastPropertyName::InternName("_MainTex");
    return id;
}

void ForgetSharedMaterial()
{
    g_Shader = PPtr<Shader>();
    g_Material = PPtr<Rarod::Material>();
    g_ClipShader = PPtr<Shader>();
}

// The shared shader and material; false while the shader is missing.
bool MakeShared()
{
    if (static_cast<Shader*>(g_Shader) == nullptr)
        g_Shader = dynamic_cast<Shader*>(ResourceManager::FindBuiltinResource(ResourceManagerInstance(), CLASS_Shader,
                                                                             "Internal-GUITexture.shader"));
    Shader* shader = g_Shader;
    if (shader == nullptr)
        return false;
    if (static_cast<Rarod::Material*>(g_Material) == nullptr)
        g_Material = Rarod::Material::CreateWithShader(shader, 13);
    return true;
}

bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

uint8_t ColorByte(float c)
{
    return uint8_t(std::min(std::max(c, 0.0f), 1.0f) * 255.0f + 0.5f);
}

struct GUIVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};

const uint32_t kGUIChannels = (1u << kVertexChannelVertex) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);

// 4 x 4 vertices numbered 4 row + column from the column and row edges.
void FillNineSlice(GUIVertex* out, const float xs[4], const float us[4], const float ys[4], const float vs[4],
                   ColorRGBA32 color)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = GUIVertex{xs[c], ys[r], 0.0f, color, us[c], vs[r]};
}

void FillNineSliceIndices(uint16_t* out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            const uint16_t v = uint16_t(4 * r + c);
            const uint16_t tri[6] = {v, uint16_t(v + 4), uint16_t(v + 1), uint16_t(v + 1), uint16_t(v + 4),
                                     uint16_t(v + 5)};
            std::copy(tri, tri + 6, out);
            out += 6;
        }
}

// Writes the vertices into a chunk; false when the device has none to give.
bool WriteChunk(const GUIVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount)
{
    DynamicVBO& vbo = CurrentGfxDevice().SharedDynamicBuffer();
    void* v = nullptr;
    void* i = nullptr;
    if (!vbo.TakeChunk(kGUIChannels, uint32_t(vertexCount), uint32_t(indexCount), kChunkIndexedTriangles, &v, &i))
        return false;
    std::copy(vertices, vertices + vertexCount, static_cast<GUIVertex*>(v));
    std::copy(indices, indices + indexCount, static_cast<uint16_t*>(i));
    vbo.ReleaseChunk(uint32_t(vertexCount), uint32_t(indexCount));
    return true;
}

// Whether the box around the vertices lies inside the GUI clip area.
bool InsideGUIClip(const GUIVertex* vertices, int count)
{
    MinMaxAABB box;
    for (int i = 0; i < count; ++i)
        box.Encapsulate(Vector3f(vertices[i].x, vertices[i].y, vertices[i].z));
    return GUIRectInsideClipArea(box.GetMin().x, box.GetMin().y, box.GetMax().x, box.GetMax().y);
}

// The least tint alpha byte from which an opaque texture's fragments are
// opaque under the material's shader. The GUI's own shaders make the alpha
// the texel's times the tint's; the GUI texture shader doubles the tint, so
// half the byte does (128 / 255 x 2 > 1, the output clamped). Another
// shader (a script's material) may make its alpha otherwise: 256, never.
constexpr int kOpaqueTint = 255, kOpaqueDoubledTint = 128, kNeverOpaque = 256;
int OpaqueTintOf(const Rarod::Material& material)
{
    const Shader* shader = material.ShaderOrDefault();
    if (shader != nullptr && shader == static_cast<Shader*>(g_Shader))
        return kOpaqueDoubledTint;
    if (static_cast<Shader*>(g_ClipShader) == nullptr)
        g_ClipShader = dynamic_cast<Shader*>(ResourceManager::FindBuiltinResource(
            ResourceManagerInstance(), CLASS_Shader, "Internal-GUITextureClip.shader"));
    return shader != nullptr && shader == static_cast<Shader*>(g_ClipShader) ? kOpaqueTint : kNeverOpaque;
}

// Where the pass blends by the source's alpha and every fragment's alpha is
// 1 (an opaque texture under a tint whose alpha byte is at least
// `opaqueTint`, no clip texture read), the blend gives the source itself: it
// is drawn unblended, which spares the software rasteriser reading and
// mixing the pixels beneath.
void DrawOpaqueUnblended(const Texture& texture, ColorRGBA32 color, bool insideClip, int opaqueTint)
{
    if (!insideClip || color.a < opaqueTint || !texture.HasOpaqueDevicePixels())
        return;
    GfxDevice& device = CurrentGfxDevice();
    GfxBlendDesc alphaBlend;
    alphaBlend.srcBlend = alphaBlend.srcBlendAlpha = kBlendSrcAlpha;
    alphaBlend.dstBlend = alphaBlend.dstBlendAlpha = kBlendOneMinusSrcAlpha;
    const BlendStateObject* applied = device.AppliedBlendState();
    if (applied != nullptr && applied == device.MakeBlendState(alphaBlend))
        device.ApplyBlendState(device.MakeBlendState(GfxBlendDesc()), 0.0f);
}

// A value rounded to half precision (to nearest even, or toward zero), as
// the software rasteriser takes it in the GUI shaders; for the values a
// texel and a tint make, 0 to 2.
float RoundToHalf(float value, bool towardZero)
{
    if (value < 0x1p-14f)
    {
        // Below the least normal half: steps of its least subnormal.
        const float steps = value * 0x1p24f;
        return (towardZero ? std::trunc(steps) : std::nearbyint(steps)) * 0x1p-24f;
    }
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t dropped = bits & 0x1FFFu; // the 13 mantissa bits a half lacks
    bits &= ~0x1FFFu;
    if (!towardZero && (dropped > 0x1000u || (dropped == 0x1000u && (bits & 0x2000u) != 0)))
        bits += 0x2000u;
    float rounded;
    std::memcpy(&rounded, &bits, sizeof rounded);
    return rounded;
}

// A channel of the texture read under the tint as the software rasteriser
// makes it in the GUI shaders: the texel's byte over 255 rounded toward zero
// to half precision (its sampler's conversion), the tint's byte over 255 to
// nearest, their product (doubled) to nearest.
float TintedTexelChannel(uint8_t texel, uint8_t tint, bool doubled)
{
    constexpr float kUnit = float(1.0 / 255.0);
    const float read = RoundToHalf(float(texel) * kUnit, true);
    const float product = RoundToHalf(read * RoundToHalf(float(tint) * kUnit, false), false);
    return doubled ? RoundToHalf(product * 2.0f, false) : product;
}

// Where every texel the device holds is one colour, filtering returns it
// wherever the draw samples, and under the draw's one tint every fragment is
// one colour: inside the clip area the GUI clip shader's and the GUI texture
// shader's variants under "GUI_UNIFORM_TEXEL" take it as "_MainTexTinted"
// and read no texture. That read was the larger part of the software
// rasteriser's work on a GUI box. `doubled`: the GUI texture shader's
// product, which doubles the tint.
class UniformTexelScope
{
public:
    UniformTexelScope(ShaderScript::PropertySheet& sheet, const Texture& texture, ColorRGBA32 tint, bool doubled,
                      bool insideClip)
    {
        ColorRGBA32 texel;
        if (!insideClip || !texture.HasUniformDeviceTexel(texel))
            return;
        static const int keyword = ShaderKeywordIndex("GUI_UNIFORM_TEXEL");
        static const int tintedID = FastPropertyName::InternName("_MainTexTinted");
        if (g_ShaderKeywords.IsEnabled(keyword))
            return;
        sheet.PutVector(tintedID, Vector4f(TintedTexelChannel(texel.r, tint.r, doubled),
                                           TintedTexelChannel(texel.g, tint.g, doubled),
                                           TintedTexelChannel(texel.b, tint.b, doubled),
                                           TintedTexelChannel(texel.a, tint.a, doubled)));
        g_ShaderKeywords.Enable(keyword);
        m_Switched = keyword;
    }
    ~UniformTexelScope()
    {
        if (m_Switched >= 0)
            g_ShaderKeywords.Disable(m_Switched);
    }
    UniformTexelScope(const UniformTexelScope&) = delete;
    UniformTexelScope& operator=(const UniformTexelScope&) = delete;

private:
    int m_Switched = -1;
};

// The texture into the sheet's "_MainTex" with its GUI scale.
void PutGUITexture(ShaderScript::PropertySheet& sheet, Texture& texture, const Vector2f& scale, bool boundById)
{
    ShaderScript::TexEnvEntry& entry = sheet.PutTexture(MainTexID(), &texture);
    if (entry.scaleOffset == nullptr)
        return;
    if (boundById && entry.texEnv != nullptr)
        entry.texEnv->SetTextureId(texture.GetTextureID(), scale.x, scale.y);
    *entry.scaleOffset = Vector4f(scale.x, scale.y, 0.0f, 0.0f);
}

bool NeedsNPOTScale(const Texture& texture, int width, int height)
{
    return texture.GetTextureDimension() == kTexDim2D && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) &&
           !NonPowerOfTwoSupported(texture.HasMipLevels());
}
} // namespace

float SnapGUIPixel(float v)
{
    // In double: in float, whole negative values would round a step too far.
    double t = double(v + 0.5f);
    if (t < 0.0)
        t -= 0.99999994;
    return float(int64_t(t));
}

Vector2f GUITextureScale(const Texture& texture, int width, int height)
{
    Vector2f scale(texture.GetUVScaleX(), texture.GetUVScaleY());
    if (!NeedsNPOTScale(texture, width, height))
        return scale;
    const int skip = std::min(texture.HasMipLevels() ? Texture::GetGlobalMipSkip() : 0, 31);
    const int gpuWidth = texture.GetGLWidth() >> skip, gpuHeight = texture.GetGLHeight() >> skip;
    const float rx = gpuWidth < 1 ? 1.0f : float(width >> skip) / float(gpuWidth);
    const float ry = gpuHeight < 1 ? 1.0f : float(height >> skip) / float(gpuHeight);
    return Vector2f(rx * scale.x, ry * scale.y);
}

void GUITexture::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, &ForgetSharedMaterial);
}

GUITexture::GUITexture(MemLabelId label, ObjectCreationMode mode)
    : GUIElement(label, mode), m_LeftBorder(0), m_RightBorder(0), m_TopBorder(0), m_BottomBorder(0),
      m_Color(0.5f, 0.5f, 0.5f, 0.5f), m_Sheet(nullptr), m_CachedWidth(0), m_CachedHeight(0),
      m_CachedMipSkip(Texture::GetGlobalMipSkip())
{
}

GUITexture::~GUITexture()
{
    if (m_Sheet != nullptr)
        m_Sheet->Release();
}

void GUITexture::SetDefaults()
{
    Super::SetDefaults();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    m_PixelInset = Rectf();
}

template <class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_Texture, "m_Texture", "PPtr<Texture>", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}

void GUITexture::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    UpdatePropertySheet();
}

void GUITexture::SetBorders(int left, int right, int top, int bottom)
{
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = PPtr<Texture>(texture);
    if (texture != nullptr)
    {
        m_CachedWidth = texture->GetImageWidth();
        m_CachedHeight = texture->GetImageHeight();
        m_CachedMipSkip = texture->HasMipLevels() ? Texture::GetGlobalMipSkip() : 0;
    }
    else
        m_CachedMipSkip = Texture::GetGlobalMipSkip();
    UpdatePropertySheet();
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture;
}

void GUITexture::UpdatePropertySheet()
{
    if (!MakeShared())
        return;
    Texture* texture = m_Texture;
    if (texture == nullptr)
        return;
    if (m_Sheet != nullptr)
        m_Sheet->Release();
    m_Sheet = static_cast<Shader*>(g_Shader)->MakePropertySheet();
    if (m_Sheet == nullptr)
        return;
    const bool npot = NeedsNPOTScale(*texture, m_CachedWidth, m_CachedHeight);
    const Vector2f scale = npot ? GUITextureScale(*texture, m_CachedWidth, m_CachedHeight) : Vector2f(1.0f, 1.0f);
    PutGUITexture(*m_Sheet, *texture, scale, npot);
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    Transform* t = GetGameObject().QueryComponent<Transform>();
    const Vector3f p = t ? t->GetWorldPosition() : Vector3f(0, 0, 0);
    const Vector3f s = t ? t->GetLossyScale() : Vector3f(1, 1, 1);
    const float W = cameraRect.width, H = cameraRect.height;
    const Rectf& inset = m_PixelInset;
    const float x = W * (p.x - s.x * 0.5f) + inset.x;
    const float y = H * (p.y - s.y * 0.5f) + inset.y;
    return Rectf(x, y, (W * (p.x + s.x * 0.5f) + inset.x + inset.width) - x,
                 (H * (p.y + s.y * 0.5f) + inset.y + inset.height) - y);
}

void GUITexture::Draw(const Rectf& cameraRect)
{
    Texture* texture = m_Texture;
    if (texture == nullptr)
        return;
    const int skip = texture->HasMipLevels() ? Texture::GetGlobalMipSkip() : 0;
    if (texture->GetImageWidth() != m_CachedWidth || texture->GetImageHeight() != m_CachedHeight ||
        skip != m_CachedMipSkip)
    {
        m_CachedWidth = texture->GetImageWidth();
        m_CachedHeight = texture->GetImageHeight();
        m_CachedMipSkip = skip;
        UpdatePropertySheet();
    }
    Shader* shader = g_Shader;
    if (shader == nullptr || m_Sheet == nullptr)
        return;
    GfxDevice& device = CurrentGfxDevice();
    GfxMatrixScope matrices;
    LoadOrthoForRect(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true, false);
    device.LoadModelMatrix(Matrix4x4f::Identity());
    const Rectf r = GetScreenRect(cameraRect);
    const float x0 = SnapGUIPixel(r.x), x1 = SnapGUIPixel(r.x + r.width);
    const float y0 = SnapGUIPixel(r.y), y1 = SnapGUIPixel(r.y + r.height);
    const float w = float(texture->GetImageWidth()), h = float(texture->GetImageHeight());
    const ColorRGBA32 color(ColorByte(m_Color.r), ColorByte(m_Color.g), ColorByte(m_Color.b), ColorByte(m_Color.a));
    const float xs[4] = {x0, x0 + float(m_LeftBorder), x1 - float(m_RightBorder), x1};
    const float us[4] = {0.0f, float(m_LeftBorder) / w, 1.0f - float(m_RightBorder) / w, 1.0f};
    const float ys[4] = {y0, y0 + float(m_BottomBorder), y1 - float(m_TopBorder), y1};
    const float vs[4] = {0.0f, float(m_BottomBorder) / h, 1.0f - float(m_TopBorder) / h, 1.0f};
    GUIVertex vertices[16];
    uint16_t indices[54];
    FillNineSlice(vertices, xs, us, ys, vs, color);
    FillNineSliceIndices(indices);
    if (!WriteChunk(vertices, 16, indices, 54))
        return;
    DynamicVBO& vbo = device.SharedDynamicBuffer();
    const UniformTexelScope uniform(*m_Sheet, *texture, color, true, true);
    for (int pass = 0; pass < shader->PassCount(); ++pass)
        if (const ChannelBindings* bindings = shader->ApplyPass(0, pass, m_Sheet))
        {
            DrawOpaqueUnblended(*texture, color, true, kOpaqueDoubledTint);
            vbo.DrawChunk(*bindings);
        }
}

void DrawGUITexture(const Rectf& rect, Texture* texture, const Rectf& source, int left, int right, int top,
                    int bottom, ColorRGBA32 color, Rarod::Material* material)
{
    MakeShared();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    if (material == nullptr)
        material = g_Material;
    if (material == nullptr)
        return;
    const float x0 = SnapGUIPixel(rect.x), x1 = SnapGUIPixel(rect.x + rect.width);
    const float y0 = SnapGUIPixel(rect.y), y1 = SnapGUIPixel(rect.y + rect.height);
    const float w = float(texture->GetImageWidth()), h = float(texture->GetImageHeight());
    const float sx = source.x, sy = source.y, sw = source.width, sh = source.height;
    GUIVertex vertices[16];
    uint16_t indices[54];
    bool written;
    const bool borderless = left == 0 && right == 0 && top == 0 && bottom == 0;
    if (borderless)
    {
        vertices[0] = GUIVertex{x0, y1, 0.0f, color, sx, sy};
        vertices[1] = GUIVertex{x1, y1, 0.0f, color, sx + sw, sy};
        vertices[2] = GUIVertex{x0, y0, 0.0f, color, sx, sy + sh};
        vertices[3] = GUIVertex{x1, y0, 0.0f, color, sx + sw, sy + sh};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        written = WriteChunk(vertices, 4, quad, 6);
    }
    else
    {
        const float xs[4] = {x0, x0 + float(left), x1 - float(right), x1};
        const float us[4] = {sx, sx + float(left) / w, sx + sw - float(right) / w, sx + sw};
        const float ys[4] = {y1, y1 - float(bottom), y0 + float(top), y0};
        const float vs[4] = {sy, sy + float(bottom) / h, sy + sh - float(top) / h, sy + sh};
        FillNineSlice(vertices, xs, us, ys, vs, color);
        FillNineSliceIndices(indices);
        written = WriteChunk(vertices, 16, indices, 54);
    }
    if (!written)
        return;
    ShaderScript::PropertySheet* sheet = material->GetPropertySheet();
    if (sheet == nullptr)
        return;
    material->MarkPropertiesChanged();
    const bool npot = NeedsNPOTScale(*texture, texture->GetImageWidth(), texture->GetImageHeight());
    PutGUITexture(*sheet, *texture, GUITextureScale(*texture, texture->GetImageWidth(), texture->GetImageHeight()), npot);
    DynamicVBO& vbo = CurrentGfxDevice().SharedDynamicBuffer();
    const bool insideClip = InsideGUIClip(vertices, borderless ? 4 : 16);
    const GUIClipInsideScope inside(insideClip);
    const int opaqueTint = OpaqueTintOf(*material);
    // The product is the GUI's own shaders'.
    const UniformTexelScope uniform(*sheet, *texture, color, opaqueTint == kOpaqueDoubledTint,
                                    insideClip && opaqueTint != kNeverOpaque);
    for (int pass = 0; pass < material->PassCount(); ++pass)
        if (const ChannelBindings* bindings = material->SetPass(pass, 0))
        {
            DrawOpaqueUnblended(*texture, color, insideClip, opaqueTint);
            vbo.DrawChunk(*bindings);
        }
}

void DrawGUITextureFullUV(const Rectf& rect, Texture* texture, ColorRGBA32 color, Rarod::Material* material)
{
    DrawGUITexture(rect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, color, material);
}

void DrawGUITextureWithBorders(const Rectf& rect, Texture* texture, int left, int right, int top, int bottom,
                               ColorRGBA32 color, Rarod::Material* material)
{
    DrawGUITexture(rect, texture, Rectf(0, 0, 1, 1), left, right, top, bottom, color, material);
}
