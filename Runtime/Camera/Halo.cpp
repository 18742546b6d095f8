/*
 * Keeps a list of halos and draws them as camera-facing discs in one triangle strip. A Halo
 * component holds a handle to an entry in the HaloManager and rewrites that entry when its
 * transform changes; lights reach the same list through function pointers placed in the light
 * scene services. The manager registers itself with the camera manager as a renderable, and
 * RenderRenderable turns the entries into camera-space vertices. Entries are found by handle, and
 * handle 0 stands for no entry throughout.
 */
#include "Runtime/Camera/Halo.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

RAROD_IMPLEMENT_CLASS(Halo, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Halo)
RAROD_IMPLEMENT_CLASS(HaloManager, false)

namespace
{
// Made once and kept for the life of the process.
PPtr<Rarod::Material> g_HaloMaterial;

void HandleTransformChanged(Object* receiver, int, MessageData&)
{
    // Without an entry Refresh returns at once, so a message that arrives while the halo is
    // unregistered does no harm.
    static_cast<Halo*>(receiver)->Refresh();
}

int AddHaloEntry()
{
    // The manager is looked up on each call instead of being stored, so these functions stay valid
    // when the manager in the slot is replaced or absent. A result of 0 tells the light that it
    // got no entry.
    HaloManager* manager = GetHaloManagerPtr();
    return manager != nullptr ? manager->AddHalo() : 0;
}

void UpdateHaloEntry(int handle, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layers)
{
    if (HaloManager* manager = GetHaloManagerPtr())
        manager->UpdateHalo(handle, position, color, size, layers);
}

void DeleteHaloEntry(int handle)
{
    if (HaloManager* manager = GetHaloManagerPtr())
        manager->DeleteHalo(handle);
}

struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
} // namespace

HaloManager* GetHaloManagerPtr()
{
    return dynamic_cast<HaloManager*>(GetManagerSlotOrNull(kHaloManager));
}

Rarod::Material* GetHaloMaterial()
{
    if (Rarod::Material* material = g_HaloMaterial.Resolve())
    {
        // Kept for the process, unless its shader went with the resources.
        if (material->ShaderPPtr().Resolve() != nullptr)
            return material;
        DestroyObjectNow(material);
        // Clearing the reference lets the code below build a new material; if the shader can't be
        // found, the next call starts from an empty reference.
        g_HaloMaterial = PPtr<Rarod::Material>();
    }
    Shader* shader = dynamic_cast<Shader*>(
        ResourceManager::FindBuiltinResource(ResourceManagerInstance(), CLASS_Shader, "Internal-Halo.shader"));
    if (shader == nullptr)
        return nullptr;
    Rarod::Material* material = Rarod::Material::CreateWithShader(shader, 13);
    g_HaloMaterial = material;
    return material;
}

// Scales all four channels from zero at one radius to full strength at two. With size 2 and z -3,
// t is 255 * (1.5 - 1) = 127.5 and a is 128, so a channel of 200 becomes 200 * 129 >> 8 = 100. The
// + 1 makes a = 255 return the channel unchanged. The caller must ensure z <= -size; a nearer z
// would make a negative.
ColorRGBA32 HaloFadedColor(const ColorRGBA32& color, float z, float size)
{
    // With size 0 and z <= 0 this returns before the division below.
    if (!(z > -2.0f * size))
        return color;
    const float t = 255.0f * (-z / size - 1.0f);
    const int a = int(std::floor(t + 0.5f));
    auto fade = [a](uint8_t c) { return uint8_t((int(c) * (a + 1)) >> 8); };
    ColorRGBA32 out;
    out.r = fade(color.r);
    out.g = fade(color.g);
    out.b = fade(color.b);
    out.a = fade(color.a);
    return out;
}

void Halo::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &InitializeClass, nullptr, nullptr);
}

void Halo::InitializeClass()
{
    // Transform messages to a Halo arrive at HandleTransformChanged, which keeps the manager's
    // copy of the position current.
    RegisterMessageHandler(kClassID, kTransformChanged, &HandleTransformChanged, kMessageParameterInt);
}

Halo::Halo(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_Size(5.0f), m_Handle(0)
{
    m_Color.r = m_Color.g = m_Color.b = 128;
    m_Color.a = 255;
}

template <class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    // m_Handle is left out because it is only valid for the manager that issued it at run time.
    Super::Transfer(transfer);
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Size, "m_Size");
}

void Halo::SetDefaults()
{
    Super::SetDefaults();
    m_Color.r = m_Color.g = m_Color.b = 128;
    m_Color.a = 255;
    m_Size = 5.0f;
}

void Halo::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Modes with the lowest bit set skip the refresh; RegisterWithManagers does its own once an
    // entry exists.
    if ((int(mode) & 1) == 0)
        Refresh();
    // The result is dropped: the call makes the shared material now, ahead of the first draw.
    GetHaloMaterial();
}

// The manager draws from its own copy, so SetColor and SetSize show only after a later Refresh.
// The layer is stored as a bit, layer 5 as 32, ready to be tested against a camera's culling mask.
void Halo::Refresh()
{
    if (m_Handle == 0)
        return;
    HaloManager* manager = GetHaloManagerPtr();
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (manager == nullptr || transform == nullptr)
        return;
    manager->UpdateHalo(m_Handle, transform->GetWorldPosition(), m_Color, m_Size, 1u << go->GetLayer());
}

void Halo::RegisterWithManagers()
{
    HaloManager* manager = GetHaloManagerPtr();
    if (manager == nullptr)
        return;
    // AddHalo makes a new entry on each call, so a registration must be paired with
    // UnregisterFromManagers before the next one. The new entry holds placeholder values until
    // Refresh fills it.
    m_Handle = manager->AddHalo();
    Refresh();
}

void Halo::UnregisterFromManagers()
{
    // A handle of 0 matches no entry, as handles start at 1.
    if (HaloManager* manager = GetHaloManagerPtr())
        manager->DeleteHalo(m_Handle);
    m_Handle = 0;
}

void HaloManager::DeclareClass()
{
    // Takes over from the stand-in manager of the class table.
    ReplaceClassCallbacks(kClassID, &RegisterClass, &InitializeClass, nullptr, nullptr);
}

void HaloManager::InitializeClass()
{
    // Lights call these pointers, so they share the list, the draw limit and the material with
    // Halo components.
    LightSceneServices& services = GetLightSceneServices();
    services.addHalo = &AddHaloEntry;
    services.updateHalo = &UpdateHaloEntry;
    services.deleteHalo = &DeleteHaloEntry;
}

HaloManager::HaloManager(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode), m_Registered(false)
{
}

HaloManager::~HaloManager()
{
    // The camera manager was given a raw pointer to this object, which must be withdrawn before
    // the object dies. The camera manager may already be gone, hence the null test.
    if (m_Registered)
        if (CameraManager* cameras = CameraManagerInstanceUnchecked())
            cameras->RemoveRenderable(this);
}

void HaloManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Guards against a second registration when the object awakes again. If there was no camera
    // manager, the flag stays false and the next awake tries once more.
    if (m_Registered)
        return;
    if (CameraManager* cameras = CameraManagerInstanceUnchecked())
    {
        cameras->AddRenderable(this, kRenderQueue);
        m_Registered = true;
    }
}

int HaloManager::AddHalo()
{
    Entry entry;
    // Appending one more than the last handle keeps the list in rising order and live handles
    // unique. Numbers can return: after deleting 3 from 1, 2, 3 the next handle is 3 again, while
    // after deleting 2 it is 4. An owner must therefore forget its handle on deletion.
    entry.handle = m_Entries.empty() ? 1 : m_Entries.back().handle + 1;
    entry.position = Vector3f(0, 0, 0);
    entry.color.r = entry.color.g = entry.color.b = 0;
    entry.color.a = 255;
    entry.size = 1.0f;
    entry.layers = 1;
    m_Entries.push_back(entry);
    return entry.handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size,
                             uint32_t layers)
{
    // An unknown handle, 0 included, falls through without effect.
    for (Entry& entry : m_Entries)
        if (entry.handle == handle)
        {
            entry.position = position;
            entry.color = color;
            entry.size = size;
            entry.layers = layers;
            return;
        }
}

void HaloManager::DeleteHalo(int handle)
{
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
        if (it->handle == handle)
        {
            // Erasing in place preserves the rising order. Moving the last entry into the gap
            // would let AddHalo hand out a handle still in use.
            m_Entries.erase(it);
            return;
        }
}

void HaloManager::RenderRenderable(bool replacementShaderInUse)
{
    if (replacementShaderInUse || m_Entries.empty())
        return;
    Rarod::Material* material = GetHaloMaterial();
    if (material == nullptr)
        return;
    Shader* shader = material->ShaderOrDefault();
    CameraManager* cameras = CameraManagerInstanceUnchecked();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    // 3120 halos of 21 vertices make 65520 vertices, which stays below 65536. Later entries are
    // not drawn, and the cut is made before culling, so skipped halos count towards it.
    const size_t count = std::min<size_t>(m_Entries.size(), kMaxDrawnHalos);
    GfxDevice& device = CurrentGfxDevice();
    DynamicVBO& vbo = device.SharedDynamicBuffer();
    const uint32_t channels =
        (1u << kVertexChannelVertex) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);
    void* memory = nullptr;
    // Space is taken for the worst case, before it is known how many halos pass the tests below;
    // ReleaseChunk reports the number really used.
    if (!vbo.TakeChunk(channels, uint32_t(count * kVerticesPerHalo), 0, kChunkTriangleStrip, &memory, nullptr))
        return;
    const uint32_t cullingMask = camera->GetCullingMask();
    const Matrix4x4f& worldToCamera = camera->GetWorldToCameraMatrix();
    HaloVertex* out = static_cast<HaloVertex*>(memory);
    size_t written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Entry& entry = m_Entries[i];
        const Vector3f p = worldToCamera.MultiplyPoint3(entry.position);
        const float s = entry.size;
        // The camera looks down negative z, so this keeps halos at least one radius in front, as
        // HaloFadedColor requires. The negated form also rejects a NaN depth.
        if (!(p.z <= -s) || (entry.layers & cullingMask) == 0)
            continue;
        const ColorRGBA32 color = HaloFadedColor(entry.color, p.z, s);
        // The centre lies a third of a radius nearer the camera than the rim, which makes the disc
        // a shallow cone.
        const HaloVertex centre{Vector3f(p.x, p.y, p.z + 0.333f * s), color, 0.5f, 0.5f};
        const HaloVertex rim[8] = {
            {Vector3f(p.x - s, p.y, p.z), color, 0, 0.5f},     {Vector3f(p.x - s, p.y - s, p.z), color, 0, 0},
            {Vector3f(p.x, p.y - s, p.z), color, 0.5f, 0},     {Vector3f(p.x + s, p.y - s, p.z), color, 1, 0},
            {Vector3f(p.x + s, p.y, p.z), color, 1, 0.5f},     {Vector3f(p.x + s, p.y + s, p.z), color, 1, 1},
            {Vector3f(p.x, p.y + s, p.z), color, 0.5f, 1},     {Vector3f(p.x - s, p.y + s, p.z), color, 0, 1},
        };
        // C, C, then each rim vertex after a C, the left one again, and C twice:
        // a fan as one strip, joined to the next halo by degenerate triangles.
        HaloVertex* v = out + written * kVerticesPerHalo;
        *v++ = centre;
        // Nine rounds over eight rim points return to the first one and close the fan: 1 + 9 * 2 +
        // 2 gives the 21 vertices of kVerticesPerHalo.
        for (int k = 0; k < 9; ++k)
        {
            *v++ = centre;
            *v++ = rim[k % 8];
        }
        *v++ = centre;
        *v++ = centre;
        // Counts drawn halos apart from i, so a culled entry leaves no gap in the strip.
        ++written;
    }
    // Must come before the early return, since the chunk was taken even if nothing was written.
    vbo.ReleaseChunk(uint32_t(written * kVerticesPerHalo), 0);
    if (written == 0)
        return;
    const Matrix4x4f savedModel = device.ModelMatrix();
    const Matrix4x4f savedView = device.ViewMatrix();
    // The vertices are already in camera space, so view and model must be identity while they are
    // drawn. The saved copies are put back even when SetPassWithShader gives no bindings.
    device.LoadViewMatrix(Matrix4x4f::Identity());
    device.LoadModelMatrix(Matrix4x4f::Identity());
    if (const ChannelBindings* bindings = material->SetPassWithShader(0, shader, 0))
        vbo.DrawChunk(*bindings);
    device.LoadViewMatrix(savedView);
    device.LoadModelMatrix(savedModel);
}
