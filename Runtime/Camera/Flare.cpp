/*
 * Draws lens flares whose brightness fades per camera as their lights come into view or get
 * hidden. Lights reach the manager through the functions that DeclareClass installs, and each
 * holds a slot index. A FlareLayer registers the camera beside it, which creates a brightness list
 * indexed like the slots. RenderFlares updates the current camera's list first, then draws the
 * used slots that are still bright; a camera without a list gets no flares.
 */
#include "Runtime/Camera/Flare.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Textures/Texture.h"

RAROD_IMPLEMENT_CLASS(FlareLayer, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(FlareLayer)

namespace
{
// Held as a reference, not a raw pointer, so a destroyed material resolves to null and Get can
// make another.
PPtr<Rarod::Material> g_FlareMaterial;

int FlareTextureID()
{
    static const int id = FastPropertyName::InternName("_FlareTexture");
    return id;
}

// Written straight into the vertex chunk, so the field order has to agree with the position, color
// and texcoord mask in DrawFlare.
struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};

ColorRGBA32 ToBytes(const ColorRGBAf& c)
{
    // Clamps before rounding so that bright colors do not wrap: 0.5 gives 128 and 1.7 gives 255.
    auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    ColorRGBA32 out;
    out.r = byte(c.r);
    out.g = byte(c.g);
    out.b = byte(c.b);
    out.a = byte(c.a);
    return out;
}

int AddFlareService()
{
    return FlareManager::Get().AddFlare();
}
void UpdateFlareService(int slot, Object* flare, const Vector3f& position, bool infinite, float brightness,
                        const ColorRGBAf& color, uint32_t layers, uint32_t ignoreLayers)
{
    FlareManager::Get().UpdateFlare(slot, flare, position, infinite, brightness, color, layers, ignoreLayers);
}
void DeleteFlareService(int slot)
{
    FlareManager::Get().DeleteFlare(slot);
}
} // namespace

Flare::Flare() : Object(kMemBaseObject, kCreateObjectDefault) {}

// The manager is created once and never deleted. Each call also checks the material, so a shader
// that was not found earlier is looked up again.
FlareManager& FlareManager::Get()
{
    static FlareManager* manager = new FlareManager();
    Rarod::Material* material = g_FlareMaterial.Resolve();
    if (material == nullptr || material->ShaderPPtr().Resolve() == nullptr)
    {
        Shader* shader = dynamic_cast<Shader*>(
            ResourceManager::FindBuiltinResource(ResourceManagerInstance(), CLASS_Shader, "Internal-Flare.shader"));
        if (shader != nullptr)
        {
            // A material that lost its shader is destroyed before the reference is overwritten, as
            // nothing here could reach it afterwards.
            if (material != nullptr)
                DestroyObjectNow(material);
            g_FlareMaterial = PPtr<Rarod::Material>(Rarod::Material::CreateWithShader(shader, 13));
        }
    }
    return *manager;
}

// Reuses the lowest free slot before growing: with slots 0 to 2 and 1 deleted it returns 1, and
// the next call returns 3.
int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Slots.size(); ++i)
        if (!m_Slots[i].used)
        {
            m_Slots[i].used = true;
            // Clears what the slot's former flare left in each camera's list, so the new one fades
            // in from dark.
            for (auto& list : m_Brightness)
                list.second[i] = 0;
            return int(i);
        }
    // With all layers ignored, UpdateBrightness skips the entry until UpdateFlare supplies real
    // values.
    FlareEntry entry{ColorRGBAf(0, 0, 0, 0), Vector3f(0, 0, 0), 0, ~0u, ~0u, 0, false, true};
    m_Slots.push_back(entry);
    // Grows the lists along with the slots, which keeps the index valid in both.
    for (auto& list : m_Brightness)
        list.second.push_back(0);
    return int(m_Slots.size() - 1);
}

void FlareManager::UpdateFlare(int slot, Object* flare, const Vector3f& position, bool infinite, float brightness,
                               const ColorRGBAf& color, uint32_t layers, uint32_t ignoreLayers)
{
    if (slot < 0 || size_t(slot) >= m_Slots.size())
        return;
    FlareEntry& entry = m_Slots[size_t(slot)];
    // An ID instead of a pointer lets RenderFlares notice that the flare object is gone.
    entry.flare = flare != nullptr ? flare->GetInstanceID() : 0;
    entry.position = position;
    entry.infinite = infinite;
    entry.brightness = brightness;
    entry.color = color;
    entry.layers = layers;
    entry.ignoreLayers = ignoreLayers;
}

// The entry is only marked free. Erasing it would shift the indices that other lights hold.
void FlareManager::DeleteFlare(int slot)
{
    if (slot >= 0 && size_t(slot) < m_Slots.size())
        m_Slots[size_t(slot)].used = false;
}

void FlareManager::AddCamera(Camera& camera)
{
    // Starts the camera with all flares dark; registering it again restarts the fades.
    m_Brightness[uintptr_t(&camera)].assign(m_Slots.size(), 0.0f);
}

// The key is the camera's address, so the list has to go before that address can belong to another
// camera.
void FlareManager::RemoveCamera(Camera& camera)
{
    m_Brightness.erase(uintptr_t(&camera));
}

// The pointer stays valid until RemoveCamera, since map entries do not move when others are added.
const std::vector<float>* FlareManager::GetBrightness(const Camera& camera) const
{
    auto it = m_Brightness.find(uintptr_t(&camera));
    return it != m_Brightness.end() ? &it->second : nullptr;
}

void FlareManager::UpdateBrightness()
{
    CameraManager* cameras = CameraManagerInstanceUnchecked();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    auto it = m_Brightness.find(uintptr_t(camera));
    if (it == m_Brightness.end())
        return;
    std::vector<float>& brightness = it->second;
    TimeManager* time = TimeManagerInstanceIfAny();
    // In a running game a full fade-in takes a third of a second. A delta of 0.02 gives a step of
    // 0.06, so 17 updates up and, at half speed, 34 down. Otherwise a step of 3 reaches the target
    // in one update.
    const float step = IsGameRunning() && time != nullptr ? 3.0f * time->GetDeltaTime() : 3.0f;
    const Vector3f eye = camera->GetPosition();
    GameManager* physics = dynamic_cast<GameManager*>(GetManagerSlotOrNull(kPhysicsManager));
    for (size_t i = 0; i < m_Slots.size() && i < brightness.size(); ++i)
    {
        const FlareEntry& slot = m_Slots[i];
        // No layer is left once the ignored ones are removed, so the brightness stays as it is.
        if (!slot.used || (slot.layers & ~slot.ignoreLayers) == 0)
            continue;
        float target = 0;
        const Vector3f point = slot.infinite ? eye + slot.position : slot.position;
        const Vector3f viewport = camera->WorldToViewportPoint(point);
        const bool onScreen = viewport.x > 0 && viewport.x < 1 && viewport.y > 0 && viewport.y < 1 &&
                              (slot.infinite || viewport.z < camera->GetFar());
        if (onScreen)
        {
            // Towards the flare, or against an infinite flare's direction, over
            // the layers the flare does not ignore.
            const Vector3f towards = slot.infinite ? -slot.position : slot.position - eye;
            const float length = Magnitude(towards);
            // A finite flare is tested only as far as its own position, so objects behind it do
            // not hide it.
            const float distance = slot.infinite ? 10000.0f : length;
            // Without a physics manager nothing blocks a flare. The length check avoids dividing
            // by zero when the flare sits at the eye.
            const bool hit = physics != nullptr && length > 1e-6f &&
                             physics->LineOfSightRaycastHook(Ray{eye, towards / length}, distance,
                                                             int(~slot.ignoreLayers));
            target = hit ? 0.0f : 1.0f;
        }
        if (brightness[i] < target)
            brightness[i] = std::min(1.0f, brightness[i] + step);
        else if (brightness[i] > target)
            brightness[i] = std::max(0.0f, brightness[i] - step * 0.5f);
    }
}

void FlareManager::RenderFlares()
{
    Rarod::Material* material = g_FlareMaterial.Resolve();
    Shader* shader = material != nullptr ? material->ShaderOrDefault() : nullptr;
    CameraManager* cameras = CameraManagerInstanceUnchecked();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (shader == nullptr || camera == nullptr)
        return;
    // Must run before the list is read, so that this frame draws with the new fade values.
    UpdateBrightness();
    const std::vector<float>* brightness = GetBrightness(*camera);
    if (brightness == nullptr)
        return;

    GfxDevice& device = CurrentGfxDevice();
    // Both matrices are copied, because the device's own are replaced while flares are drawn.
    const Matrix4x4f savedModel = device.ModelMatrix();
    const Matrix4x4f savedView = device.ViewMatrix();
    // The quads are built in view space, so the view transform must not be applied a second time.
    device.LoadViewMatrix(Matrix4x4f::Identity());
    const Matrix4x4f& worldToCamera = camera->GetWorldToCameraMatrix();
    Texture* previous = nullptr;
    const ChannelBindings* channels = nullptr;
    for (size_t i = 0; i < m_Slots.size() && i < brightness->size(); ++i)
    {
        const FlareEntry& slot = m_Slots[i];
        if (!slot.used || !((*brightness)[i] > 0))
            continue;
        Flare* flare = dynamic_cast<Flare*>(FindObjectByInstanceID(slot.flare));
        if (flare == nullptr)
            continue;
        // An infinite flare is placed against its light's direction, at twice the near distance:
        // near 0.3 and a unit direction put it 0.6 away. It is transformed as a vector, so the
        // camera's position has no effect.
        const Vector3f view =
            slot.infinite ? worldToCamera.MultiplyVector3(-slot.position * (2.0f * camera->GetNear()))
                          : worldToCamera.MultiplyPoint3(slot.position);
        Texture* texture = flare->m_Texture.Resolve();
        if (texture == nullptr)
            continue;
        // Neighbouring slots with the same texture share one pass setup. The texture has to be in
        // the global sheet before the pass is set for the pass to pick it up.
        if (texture != previous || channels == nullptr)
        {
            ShaderScript::GlobalPropertySheet().PutTexture(FlareTextureID(), texture);
            channels = material->SetPassWithShader(0, shader, 0);
            previous = texture;
        }
        if (channels != nullptr)
            DrawFlare(*flare, view, (*brightness)[i] * slot.brightness, slot, *channels);
    }
    device.LoadViewMatrix(savedView);
    device.LoadModelMatrix(savedModel);
}

// hx and hy are half a texel; they pull the edges inward so that filtering does not blend in the
// neighbouring image.
void FlareImageRect(int layout, int image, float hx, float hy, float rect[4])
{
    float u0, u1, v0, v1;
    if (layout == 0)
    {
        if (image == 0)
        {
            u0 = hx, u1 = 1 - hx, v0 = hy, v1 = 0.5f - hy;
        }
        else
        {
            // Below the large image lie cells half as wide and a quarter as high, two per row.
            // Image 3 gives k 2, column 0, row 1: u 0 to 0.5 and v 0.75 to 1, before the inset.
            const int k = image - 1, col = k & 1, row = k / 2;
            u0 = col * 0.5f + hx, u1 = (col + 1) * 0.5f - hx;
            v0 = 0.5f + row * 0.25f + hy, v1 = 0.5f + (row + 1) * 0.25f - hy;
        }
    }
    else if (layout == 1)
    {
        if (image == 0)
            u0 = 0, u1 = 1 - hx, v0 = 0, v1 = 0.5f - hy;
        else if (image == 1)
            u0 = 0, u1 = 0.5f - hx, v0 = 0.5f, v1 = 0.75f - hy;
        else if (image == 2)
            u0 = 0, u1 = 0.5f - hx, v0 = 0.75f, v1 = 1 - hy;
        else
        {
            // Small cells fill the quarter right of images 1 and 2. Image 6 gives k 3, column 1,
            // row 1: u 0.75 to 1 and v 0.625 to 0.75, before the inset.
            const int k = image - 3, col = k % 2, row = k / 2;
            u0 = 0.5f + col * 0.25f + hx, u1 = 0.5f + (col + 1) * 0.25f - hx;
            v0 = 0.5f + row * 0.125f + hy, v1 = 0.5f + (row + 1) * 0.125f - hy;
        }
    }
    else
    {
        // Higher layouts are even grids with layout - 1 cells per side. Layout 4 is 3 by 3, and
        // its image 5 falls in column 2, row 1.
        const int n = layout - 1;
        const float c = 1.0f / float(n);
        const int col = image % n, row = image / n;
        u0 = col * c + hx, u1 = (col + 1) * c - hx, v0 = row * c + hy, v1 = (row + 1) * c - hy;
    }
    rect[0] = u0;
    rect[1] = u1;
    rect[2] = v0;
    rect[3] = v1;
}

// Expects an identity view matrix, which RenderFlares has loaded, and leaves an identity model
// matrix for it to restore.
void DrawFlare(Flare& flare, const Vector3f& view, float b, const FlareEntry& slot, const ChannelBindings& channels)
{
    // -1 marks the half texel as not yet computed; it is then kept with the flare for later draws.
    if (flare.m_HalfTexel[0] == -1)
    {
        Texture* texture = flare.m_Texture.Resolve();
        flare.m_HalfTexel[0] = texture != nullptr ? texture->GetTexelSizeX() * 0.5f : 0;
        flare.m_HalfTexel[1] = texture != nullptr ? texture->GetTexelSizeY() * 0.5f : 0;
    }
    const float hx = flare.m_HalfTexel[0], hy = flare.m_HalfTexel[1];
    // Unit direction from the view axis to the flare, used by rotating elements. Close to the axis
    // there is no usable direction, so it stays (1, 0).
    float dx = 1, dy = 0;
    const float lengthSq = view.x * view.x + view.y * view.y;
    if (lengthSq > 1e-5f)
    {
        const float length = std::sqrt(lengthSq);
        dx = view.x / length;
        dy = view.y / length;
    }
    // Fog lowers b itself, so it dims colors and also shrinks elements that zoom.
    if (flare.m_UseFog)
        if (RenderSettings* settings = GetRenderSettings())
            b *= 1.0f - settings->CalcFogFactor(view.z);

    const size_t count = flare.m_Elements.size();
    if (count == 0)
        return;
    GfxDevice& device = CurrentGfxDevice();
    DynamicVBO& vbo = device.SharedDynamicBuffer();
    const uint32_t mask =
        (1u << kVertexChannelVertex) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);
    void* memory = nullptr;
    // If no chunk can be had, the flare is left out of this frame.
    if (!vbo.TakeChunk(mask, uint32_t(count * 4), 0, kChunkQuads, &memory, nullptr))
        return;
    FlareVertex* out = static_cast<FlareVertex*>(memory);
    for (const FlareElement& element : flare.m_Elements)
    {
        float uv[4];
        FlareImageRect(flare.m_TextureLayout, element.imageIndex, hx, hy, uv);
        const float k = element.zoom ? b * 0.01f : 0.01f;
        // Scaling by depth keeps the size on screen constant. Size 10 at view.z -100 without zoom
        // gives h -10, a quad 20 units wide. In front of the camera h is negative, so cx - c is
        // the right edge and takes the larger u.
        const float h = element.size * view.z * k;
        // A rotating element points a corner along the flare direction. The factor 1.4, about the
        // square root of 2, keeps its half diagonal equal to that of the upright quad.
        const float a = element.rotate ? dy * h * 1.4f : h;
        const float c = element.rotate ? dx * h * 1.4f : h;
        // Position 0.5 lies halfway to the view axis, and 2 lies mirrored on the far side of it.
        const float cx = (1 - element.position) * view.x, cy = (1 - element.position) * view.y;
        ColorRGBAf color = element.color;
        if (element.useLightColor)
        {
            color = ColorRGBAf(color.r * slot.color.r, color.g * slot.color.g, color.b * slot.color.b,
                               color.a * slot.color.a);
            // fade matters only for elements tinted by the light; the others are always scaled by
            // b.
            if (element.fade)
                color = ColorRGBAf(color.r * b, color.g * b, color.b * b, color.a * b);
        }
        else
            color = ColorRGBAf(color.r * b, color.g * b, color.b * b, color.a * b);
        const ColorRGBA32 bytes = ToBytes(color);
        *out++ = {Vector3f(cx - c, cy - a, view.z), bytes, uv[1], 1 - uv[2]};
        *out++ = {Vector3f(cx + a, cy - c, view.z), bytes, uv[0], 1 - uv[2]};
        *out++ = {Vector3f(cx + c, cy + a, view.z), bytes, uv[0], 1 - uv[3]};
        *out++ = {Vector3f(cx - a, cy + c, view.z), bytes, uv[1], 1 - uv[3]};
    }
    // The count must equal the vertices written above, four per element, and the chunk is released
    // before it is drawn.
    vbo.ReleaseChunk(uint32_t(count * 4), 0);
    device.LoadModelMatrix(Matrix4x4f::Identity());
    vbo.DrawChunk(channels);
}

FlareLayer::FlareLayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template <class TransferFunction>
void FlareLayer::Transfer(TransferFunction& transfer)
{
    // The layer has no serialized fields beyond those of its base.
    Super::Transfer(transfer);
}

void FlareLayer::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
    // Lights call these pointers instead of the manager, so the light code needs no link to this
    // one.
    LightSceneServices& services = GetLightSceneServices();
    services.addFlare = &AddFlareService;
    services.updateFlare = &UpdateFlareService;
    services.removeFlare = &DeleteFlareService;
}

// Acts only when a camera sits on the same game object. Get also makes sure that the flare
// material exists before the first draw.
void FlareLayer::AddToManager()
{
    GameObject* go = GetGameObjectPtr();
    if (Camera* camera = go != nullptr ? static_cast<Camera*>(go->FindComponentOfExactClass(CLASS_Camera)) : nullptr)
        FlareManager::Get().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    GameObject* go = GetGameObjectPtr();
    // The lookup is by exact class, which is what makes the static_cast valid.
    if (Camera* camera = go != nullptr ? static_cast<Camera*>(go->FindComponentOfExactClass(CLASS_Camera)) : nullptr)
        FlareManager::Get().RemoveCamera(*camera);
}
