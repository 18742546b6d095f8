/*
 * Keeps the newest camera frame and either fills a GL texture for the layer or draws the frame as
 * one textured quad through the graphics device. SetFrame takes the pixels and marks what has to
 * be uploaded or sized again; Render then picks one of the two paths. On the device path the
 * upload goes to the next texture of a ring, and a repeated draw of the same frame uses the slot
 * filled last. Device objects are tied to the device they were made on, so a change of device
 * drops them and uploads the kept pixels again.
 */
#include "Kits/Trak/Kit/TrakVideoBackground.h"
#include <GLES2/gl2.h>
#include "Classes/Platform/GlContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionShaderGLES20.h"
#include "Runtime/Images/TextureFormat.h"

namespace
{
// Doubles from 1 until v is reached: 640 gives 1024, 512 stays 512, and 0 gives 1, so a texture
// side is never zero.
int PowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// What the draw changes of the device's state and puts back: the three
// matrices and the scissor rectangle.
class DeviceStateScope
{
public:
    explicit DeviceStateScope(GfxDevice& device)
        : m_Device(device), m_Model(device.ModelMatrix()), m_View(device.ViewMatrix()),
          m_Projection(device.ProjectionMatrix()), m_Scissor(device.ScissorEnabled())
    {
        // Read here, before the draw switches the scissor off, so that the destructor can put back
        // the same rectangle.
        device.ScissorRect(m_ScissorRect);
    }
    ~DeviceStateScope()
    {
        m_Device.LoadModelMatrix(m_Model);
        m_Device.LoadViewMatrix(m_View);
        m_Device.LoadProjectionMatrix(m_Projection);
        // The draw leaves the scissor disabled, so only a scissor that was enabled before needs an
        // action here.
        if (m_Scissor)
            m_Device.EnableScissorRect(m_ScissorRect[0], m_ScissorRect[1], m_ScissorRect[2], m_ScissorRect[3]);
    }
    DeviceStateScope(const DeviceStateScope&) = delete;
    DeviceStateScope& operator=(const DeviceStateScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_Model, m_View, m_Projection;
    bool m_Scissor;
    int m_ScissorRect[4] = {};
};
} // namespace

// Swapping avoids a copy, and the caller gets the previous frame's buffer to fill again. The
// pixels stay in m_Bgra after an upload, which lets a new device be given the same frame without
// another SetFrame.
void TrakVideoBackground::SetFrame(std::vector<uint8_t>& bgra, int width, int height)
{
    m_Bgra.swap(bgra);
    if (width != m_Width || height != m_Height)
    {
        // Storage is allocated per frame size, so each ring texture and the layer's texture must
        // be allocated again before its next partial upload. The texture ids themselves are kept.
        for (bool& sized : m_Sized)
            sized = false;
        m_LayerSized = false;
    }
    m_Width = width, m_Height = height;
    m_Dirty = true;
}

// A 640 x 480 frame gives a texture of 1024 x 512 and an image of 640 x 480; the ratio of the two
// is the part of the texture the frame covers.
TrakVideoTextureInfo TrakVideoBackground::TextureInfo() const
{
    return {{PowerOfTwo(m_Width), PowerOfTwo(m_Height)}, {m_Width, m_Height}};
}

void TrakVideoBackground::UploadToLayerTexture()
{
    // The layer's own GL texture: both API levels take these calls, and BGRA
    // pixels where the context names the extension.
    const GlContext* context = GlContext::Current();
    const bool bgra = context != nullptr && (context->HasExtension("GL_EXT_texture_format_BGRA8888") ||
                                             context->HasExtension("GL_APPLE_texture_format_BGRA8888"));
    GLES_CALL(BindTexture, GL_TEXTURE_2D, layerTexture);
    if (!m_LayerSized)
    {
        // Storage is allocated once at the power-of-two size without pixels; later frames replace
        // only the image's corner through TexSubImage2D.
        const TrakVideoTextureInfo info = TextureInfo();
        GLES_CALL(TexImage2D, GL_TEXTURE_2D, 0, GL_RGBA, info.textureSize[0], info.textureSize[1], 0,
                  bgra ? GLenum(kGL_BGRA_EXT) : GLenum(GL_RGBA), GL_UNSIGNED_BYTE, nullptr);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_LayerSized = true;
    }
    const uint8_t* pixels = m_Bgra.data();
    if (!bgra)
    {
        // Without BGRA support red and blue change places and alpha becomes opaque: bytes 10, 20,
        // 30, 0 become 30, 20, 10, 255. m_Rgba is a member so that its memory is reused from frame
        // to frame.
        m_Rgba.resize(m_Bgra.size());
        for (size_t i = 0; i < m_Rgba.size(); i += 4)
        {
            m_Rgba[i] = m_Bgra[i + 2];
            m_Rgba[i + 1] = m_Bgra[i + 1];
            m_Rgba[i + 2] = m_Bgra[i];
            m_Rgba[i + 3] = 255;
        }
        pixels = m_Rgba.data();
    }
    // Unpack alignment is context state that other code may have changed. Rows are width * 4
    // bytes, so an alignment of 4 reads them without padding.
    GLES_CALL(PixelStorei, GL_UNPACK_ALIGNMENT, 4);
    GLES_CALL(TexSubImage2D, GL_TEXTURE_2D, 0, 0, 0, m_Width, m_Height, bgra ? GLenum(kGL_BGRA_EXT) : GLenum(GL_RGBA),
              GL_UNSIGNED_BYTE, pixels);
}

// Returns the texture that holds the current frame, uploading at most once per SetFrame on a given
// device.
GfxTextureId TrakVideoBackground::UploadToDevice(GfxDevice& device)
{
    // The ids and combiners mean nothing on another device, so they are dropped without being
    // destroyed. With the slots at 0, the check below fails and the frame is uploaded again even
    // when it is not dirty.
    if (m_Device != &device)
        ForgetDeviceObjects();
    m_Device = &device;
    // A frame already uploaded is drawn again from the texture that holds it.
    if (!m_Dirty)
    {
        // m_Next already points past the slot filled last, so this steps one back; adding
        // kTextureCount first keeps the result from going negative when m_Next is 0.
        const int last = (m_Next + kTextureCount - 1) % kTextureCount;
        if (m_Textures[last] != 0 && m_Sized[last])
            return m_Textures[last];
    }
    const int slot = m_Next;
    GfxTextureId& texture = m_Textures[slot];
    if (texture == 0)
    {
        texture = device.NewTextureId();
        m_Sized[slot] = false;
    }
    // The device converts the frame's BGRA where it takes none.
    if (!m_Sized[slot])
    {
        // The power-of-two texture, cleared; the frame fills its corner.
        const TrakVideoTextureInfo info = TextureInfo();
        // Linear filtering at the frame's right and bottom edges can reach texels outside the
        // frame, so the rest of the texture needs defined contents.
        const std::vector<uint8_t> clear(size_t(info.textureSize[0]) * info.textureSize[1] * 4, 0);
        device.PushTexture2D(texture, kTexDim2D, clear.data(), int(clear.size()), info.textureSize[0],
                             info.textureSize[1], kTexFormatBGRA32, 1, 0, 0, 0, 0);
        device.ApplyTextureSampling(texture, kTexDim2D, kTexFilterBilinear, kTexWrapClamp, 1, false, 0);
        m_Sized[slot] = true;
    }
    device.PushTexture2DRegion(texture, m_Bgra.data(), int(m_Bgra.size()), 0, 0, 0, m_Width, m_Height,
                               kTexFormatBGRA32, 0);
    // Cleared and advanced together: the early return above relies on the slot before m_Next
    // holding the current frame.
    m_Dirty = false;
    m_Next = (slot + 1) % kTextureCount;
    return texture;
}

void TrakVideoBackground::Render(int layerDraws)
{
    if (!HasFrame() || !config.enabled)
        return;
    if (layerDraws)
    {
        if (layerTexture == 0)
            return;
        // The owner can put another texture name in layerTexture between calls. The new one has no
        // storage from here, so it must be sized before the partial upload.
        if (m_LayerSizedFor != layerTexture)
            m_LayerSized = false, m_LayerSizedFor = layerTexture;
        // This path does not look at m_Dirty: each call uploads the current frame again.
        UploadToLayerTexture();
        return;
    }
    if (!HasGfxDevice())
        return;
    GfxDevice& device = CurrentGfxDevice();
    const GfxTextureId texture = UploadToDevice(device);

    int viewport[4];
    device.ViewportRect(viewport);
    const float vw = float(viewport[2]), vh = float(viewport[3]);
    // An empty viewport would make the divisions below divide by zero.
    if (vw <= 0 || vh <= 0)
        return;
    // A configured size of zero or less means the viewport's full width or height, each axis on
    // its own.
    const float sx = config.size[0] > 0 ? float(config.size[0]) : vw;
    const float sy = config.size[1] > 0 ? float(config.size[1]) : vh;
    // Position offsets the centre from the screen's, y down the screen.
    const float cx = 0.5f * vw + float(config.position[0]), cy = 0.5f * vh - float(config.position[1]);
    // Pixels become clip coordinates from -1 to 1. In a viewport 800 wide, a size of 400 and a
    // position of 100 put the centre at 500, so x0 is 300 / 800 * 2 - 1 = -0.25 and x1 is 0.75.
    const float x0 = (cx - 0.5f * sx) / vw * 2 - 1, x1 = (cx + 0.5f * sx) / vw * 2 - 1;
    const float y0 = (cy - 0.5f * sy) / vh * 2 - 1, y1 = (cy + 0.5f * sy) / vh * 2 - 1;
    const TrakVideoTextureInfo info = TextureInfo();
    // Limits the texture coordinates to the frame's corner: 640 x 480 in 1024 x 512 gives u =
    // 0.625 and v = 0.9375. Mirroring swaps the left and right u.
    const float u = float(m_Width) / float(info.textureSize[0]), v = float(m_Height) / float(info.textureSize[1]);
    const float ul = config.reflection == 1 ? u : 0, ur = config.reflection == 1 ? 0 : u;
    // The frame's corners clockwise from its top left (its top row is the
    // texture's first: v = 0 at the top edge). Turned by k quarter turns
    // clockwise, the surface's corner i shows the frame's corner i - k.
    const float corners[4][2] = {{ul, 0}, {ur, 0}, {ur, v}, {ul, v}};
    // The remainder of a negative number is negative in C++, so 4 is added and the remainder taken
    // again: -1 turns becomes 3.
    const int k = ((quarterTurns % 4) + 4) % 4;
    // With k = 1, the surface's top left (0) takes the frame's corner 3, its bottom left, as one
    // clockwise turn requires.
    const auto at = [&](int i, int c) { return corners[(i - k + 4) % 4][c]; };
    // Bottom left, bottom right, top right, top left: the surface's corners 3, 2, 1, 0.
    const float quad[4][4] = {{x0, y0, at(3, 0), at(3, 1)},
                              {x1, y0, at(2, 0), at(2, 1)},
                              {x1, y1, at(1, 0), at(1, 1)},
                              {x0, y1, at(0, 0), at(0, 1)}};

    // A fixed-function pass of the device: the texel replaces the colour,
    // nothing blended, tested, culled or written to depth.
    DeviceStateScope saved(device);
    device.DisableScissorRect();
    device.FogOff();
    device.BindShaderPrograms(nullptr, nullptr);
    device.SetFixedLighting(false, false, 0);
    device.ApplyBlendState(device.MakeBlendState(GfxBlendDesc()), 0.0f);
    GfxDepthDesc depth;
    depth.depthWrite = 0;
    depth.depthFunc = kFuncAlways;
    device.ApplyDepthState(device.MakeDepthState(depth));
    GfxRasterDesc raster;
    raster.cullMode = kCullOff;
    device.ApplyRasterState(device.MakeRasterState(raster));
    // Made on the first draw and kept until the device objects are forgotten. If the device makes
    // none, the draw is given up, the matrices and scissor are restored by the scope, and the next
    // draw tries again.
    if (m_Combiners == nullptr)
    {
        TexEnvStageDesc stage;
        stage.colorCombiner = stage.alphaCombiner =
            MakeCombiner(kCombinerReplace, kCombinerSourceTexture, kCombinerOperandColor, 0, 0, 1);
        m_Combiners = device.MakeTextureCombiners(1, &stage);
        if (m_Combiners == nullptr)
            return;
    }
    device.ApplyTextureCombiners(m_Combiners, nullptr);
    device.BindTextureToUnit(0, 0, 0, texture, kTexDim2D, 0.0f);
    // The quad is already in clip coordinates, so all three matrices must leave it as it is.
    const Matrix4x4f identity = Matrix4x4f::Identity();
    device.SetTextureUnitTransform(0, kTexDim2D, kTexGenDisabled, true, identity);
    device.LoadProjectionMatrix(identity);
    device.LoadViewMatrix(identity);
    device.LoadModelMatrix(identity);
    device.OpenImmediateBatch(kImmediateQuads);
    for (const float* corner : quad)
    {
        device.PutImmediateTexCoordAll(corner[2], corner[3], 0);
        device.PutImmediateVertex(corner[0], corner[1], 0);
    }
    device.CloseImmediateBatch();
}

// Only clears the references and destroys nothing, so it also works when the old device is gone.
// Callers that want the objects freed must do so first, as Reset does.
void TrakVideoBackground::ForgetDeviceObjects()
{
    for (int i = 0; i < kTextureCount; ++i)
        m_Textures[i] = 0, m_Sized[i] = false;
    m_Next = 0;
    m_Combiners = nullptr;
    m_Device = nullptr;
}

void TrakVideoBackground::Reset()
{
    // The texture and combiners go with the device that made them while it is in use.
    if (m_Device != nullptr && CurrentGfxDeviceUnchecked() == m_Device)
    {
        for (GfxTextureId texture : m_Textures)
            if (texture != 0)
                m_Device->DestroyTexture(texture);
        m_Device->FreeTextureCombiners(m_Combiners);
    }
    // Must follow the freeing above, which still needs the ids and m_Device.
    ForgetDeviceObjects();
    m_LayerSized = false;
    m_LayerSizedFor = 0;
    layerTexture = 0;
    // A width of 0 makes HasFrame false, so Render draws nothing until the next SetFrame.
    m_Width = m_Height = 0;
    config = {1, 0, {0, 0}, {0, 0}, 0};
    quarterTurns = 0;
}
