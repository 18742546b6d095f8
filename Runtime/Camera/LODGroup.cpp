/*
 * Picks which detail levels of a group are drawn by comparing view distance or view size with
 * distances worked out in advance. A LODGroup registers while its object is active: the registry
 * gives it a record, and the group stamps the record's index and its level bits into its
 * renderers' scene nodes. Before a cull ComputeLODMasks fills a mask and a fade per record, and
 * GetLODFade turns these into one renderer's fade. Records, masks and fades are parallel arrays;
 * removal moves the last record into the gap, so indices can change and are stamped again.
 */
#include "Runtime/Camera/LODGroup.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(LODGroup, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(LODGroup)

namespace
{
LODGroupRegistry* g_Registry = nullptr;
// Also the upper clamp in GetLODFade, so a returned fade never reaches 1.
const float kNoFade = 0.999f;
const float kMinimumTransitionHeight = 1e-5f;

void HandleTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<LODGroup*>(receiver)->HandleTransformChanged(int(data.data));
}

void SetRegistryLODBias(float bias)
{
    if (g_Registry != nullptr)
        g_Registry->SetLODBias(bias);
}

void SetRegistryMaximumLODLevel(int level)
{
    if (g_Registry != nullptr)
        g_Registry->SetMaximumLODLevel(level);
}

SceneNode* NodeOf(const Renderer& renderer)
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene == nullptr || renderer.GetSceneHandle() == kInvalidSceneHandle)
        return nullptr;
    return &scene->GetNode(renderer.GetSceneHandle());
}

// Returns the highest set bit as a value, not as a position: 6 (binary 110) gives 4.
int HighestBit(uint32_t value)
{
    int bit = 0;
    while (value >>= 1)
        ++bit;
    return 1 << bit;
}
} // namespace

LODGroupRegistry* LODGroupRegistryInstanceUnchecked()
{
    return g_Registry;
}

LODGroupRegistry& LODGroupRegistryInstance()
{
    return *g_Registry;
}

void LODGroup::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &InitializeClass, nullptr, &CleanupClass);
}

void LODGroup::InitializeClass()
{
    RegisterMessageHandler(kClassID, kTransformChanged, &HandleTransformChangedMessage, kMessageParameterInt);
    if (g_Registry == nullptr)
        g_Registry = RAROD_NEW(LODGroupRegistry, kMemRenderer);
    // Read, change and write back, so the other hooks stay. Both callbacks test g_Registry, as
    // they remain installed after CleanupClass.
    QualitySettingsHooks hooks = GetQualitySettingsHooks();
    hooks.setLODBias = &SetRegistryLODBias;
    hooks.setMaximumLODLevel = &SetRegistryMaximumLODLevel;
    SetQualitySettingsHooks(hooks);
}

void LODGroup::CleanupClass()
{
    if (g_Registry == nullptr)
        return;
    RAROD_DELETE(g_Registry, kMemRenderer);
    g_Registry = nullptr;
}

LODGroup::LODGroup(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_LocalReferencePoint(0, 0, 0), m_Size(1.0f), m_LODs(kMemRenderer), m_RegistryIndex(-1),
      m_Enabled(1), m_ScreenRelativeTransitionHeight(0), m_CachedRenderers(kMemDynamicArray)
{
}

LODGroup::~LODGroup()
{
    // Renderers must not keep pointing at a group that is gone.
    for (Renderer* renderer : m_CachedRenderers)
        renderer->SetLODGroup(nullptr);
}

template <class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_ScreenRelativeTransitionHeight, "m_ScreenRelativeTransitionHeight");
    transfer.Transfer(m_LODs, "m_LODs");
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
}

void LODGroup::SetDefaults()
{
    Super::SetDefaults();
    m_LocalReferencePoint = Vector3f(0, 0, 0);
    m_Size = 1.0f;
    m_ScreenRelativeTransitionHeight = 0;
    m_LODs.clear();
}

// Appends to the levels already there, so it expects the empty list that SetDefaults leaves.
void LODGroup::FitDefaultsToContext()
{
    const float heights[] = {0.6f, 0.3f, 0.1f};
    for (float height : heights)
    {
        LOD lod;
        lod.screenRelativeHeight = height;
        m_LODs.push_back(lod);
    }
}

void LODGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Eight levels fit the byte masks and the fixed switchDistances array; further ones are cut
    // off the end.
    if (m_LODs.size() > kMaximumLODLevels)
        m_LODs.resize_initialized(kMaximumLODLevels);
}

void LODGroup::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Leave first, because Register would otherwise add a second record for the same group.
    Unregister();
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActiveInHierarchy())
        Register();
    if (m_RegistryIndex != -1)
    {
        // A loaded change of any field is taken up.
        Unregister();
        Register();
    }
}

void LODGroup::HandleDeactivation(DeactivateOperation operation)
{
    Super::HandleDeactivation(operation);
    Unregister();
}

// The size uses the largest absolute axis scale: scale (1, -3, 2) with m_Size 2 gives 6. Without a
// Transform the local point is used as it is and the scale counts as 1.
void LODGroup::WorldPlacement(Vector3f& referencePoint, float& size) const
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    referencePoint = transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
    size = GetWorldScale() * m_Size;
}

float LODGroup::GetWorldScale() const
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return 1.0f;
    const Vector3f scale = transform->GetLossyScale();
    return std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
}

// Expects a group that is not registered. The index must be settled before CacheRenderers, which
// copies it into the scene nodes. A disabled group still claims its renderers, so that they point
// at the dummy record.
void LODGroup::Register()
{
    if (m_Enabled && g_Registry != nullptr)
    {
        Vector3f point;
        float size;
        WorldPlacement(point, size);
        g_Registry->AddLODGroup(*this, point, size);
    }
    else
        m_RegistryIndex = 0;
    CacheRenderers();
}

// The first level that lists a renderer claims it; later levels of the same group add their bits,
// so one listed in levels 0 and 1 ends with mask 3. A renderer owned by another group stays there
// and only causes a warning. One without a scene node is claimed, but nothing is stamped.
void LODGroup::CacheRenderers()
{
    for (size_t i = 0; i < m_LODs.size(); ++i)
    {
        const int bit = 1 << i;
        for (const LODRenderer& entry : m_LODs[i].renderers)
        {
            Renderer* renderer = entry.renderer.Resolve();
            if (renderer == nullptr)
                continue;
            LODGroup* owner = renderer->GetLODGroup();
            if (owner == nullptr)
            {
                renderer->SetLODGroup(this);
                if (SceneNode* node = NodeOf(*renderer))
                {
                    node->lodGroupIndex = m_RegistryIndex;
                    node->lodMask = bit;
                }
                m_CachedRenderers.push_back(renderer);
            }
            else if (owner != this)
            {
                const std::string message =
                    FormatToString("Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').",
                                   renderer->GetName(), GetName(), owner->GetName());
                WarningStringObject(message.c_str(), renderer);
            }
            else if (SceneNode* node = NodeOf(*renderer))
                node->lodMask |= bit;
        }
    }
}

void LODGroup::ClearCachedRenderers()
{
    for (Renderer* renderer : m_CachedRenderers)
    {
        renderer->SetLODGroup(nullptr);
        if (SceneNode* node = NodeOf(*renderer))
        {
            // Mask 0 marks a renderer without a group; those of a disabled group also have index 0
            // but keep their level bits.
            node->lodGroupIndex = 0;
            node->lodMask = 0;
        }
    }
    m_CachedRenderers.clear();
}

void LODGroup::Unregister()
{
    if (m_RegistryIndex == -1)
        return;
    // Must come before RemoveLODGroup, which ends by setting the index to -1: with the cached list
    // already empty, no node receives that -1.
    ClearCachedRenderers();
    if (m_RegistryIndex > 0 && g_Registry != nullptr)
        g_Registry->RemoveLODGroup(*this);
    else
        m_RegistryIndex = -1;
}

// The registry calls this on adding, on removal and when it moves a record, so nodes already
// stamped follow to the new index.
void LODGroup::SetRegistryIndex(int index)
{
    m_RegistryIndex = index;
    for (Renderer* renderer : m_CachedRenderers)
        if (SceneNode* node = NodeOf(*renderer))
            node->lodGroupIndex = index;
}

// Works from the level lists, not the nodes, and compares instance IDs so that no reference has to
// be resolved.
void LODGroup::GetLODGroupIndexAndMask(const Renderer& renderer, int& index, int& mask) const
{
    index = m_RegistryIndex;
    mask = 0;
    const int id = renderer.GetInstanceID();
    for (size_t i = 0; i < m_LODs.size() && i < 32; ++i)
        for (const LODRenderer& entry : m_LODs[i].renderers)
            if (entry.renderer.GetInstanceID() == id)
                mask |= 1 << i;
}

// Fills the gap with the last entry, so order is not kept. The renderer's own group pointer and
// node are left alone.
void LODGroup::RemoveFromCachedRenderers(Renderer* renderer)
{
    for (size_t i = 0; i < m_CachedRenderers.size(); ++i)
        if (m_CachedRenderers[i] == renderer)
        {
            m_CachedRenderers[i] = m_CachedRenderers.back();
            m_CachedRenderers.pop_back();
            return;
        }
}

void LODGroup::HandleTransformChanged(int flags)
{
    if (m_RegistryIndex == -1)
        return;
    if (m_RegistryIndex == 0 || g_Registry == nullptr)
        return; // a disabled group has no record to move
    Vector3f point;
    float size;
    WorldPlacement(point, size);
    // Scale changes the world size and with it the switch distances; a move needs only the new
    // point.
    if (flags & kScaleChanged)
        g_Registry->UpdateLODGroup(m_RegistryIndex, *this, point, size);
    else
        g_Registry->SetWorldReferencePoint(m_RegistryIndex, point);
}

LODGroupRegistry::LODGroupRegistry()
    : m_LODMasks(kMemRenderer), m_LODFades(kMemRenderer), m_Records(kMemDynamicArray), m_LODBias(1.0f),
      m_MaximumLODLevel(0)
{
    // Takes up index 0, so the first real group gets record 1 and an index above 0 can stand for a
    // live record.
    LODGroupRecord dummy = {};
    m_Records.push_back(dummy);
    m_LODMasks.push_back(0);
    m_LODFades.push_back(0);
}

void LODGroupRegistry::AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    const int index = int(m_Records.size());
    m_LODMasks.push_back(0);
    m_LODFades.push_back(0);
    LODGroupRecord record = {};
    m_Records.push_back(record);
    group.SetRegistryIndex(index);
    UpdateLODGroup(index, group, worldReferencePoint, worldSize);
    m_Records[size_t(index)].forcedLODMask = 0;
}

// Turns each height into the distance at which it is reached for a view scale of 1: size 6 with
// heights 0.6, 0.3 and 0.1 gives 10, 20 and 60, and a squared cull distance of 3600. The cull
// distance is the largest one, whatever the order of the heights.
void LODGroupRegistry::UpdateLODGroup(int index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    LODGroupRecord& record = m_Records[size_t(index)];
    const LODGroup::LODs& lods = group.GetLODs();
    record.worldReferencePoint = worldReferencePoint;
    record.group = &group;
    // The consistency check keeps a group to eight levels; a record holds no more.
    record.lodCount = int(std::min<size_t>(lods.size(), kMaximumLODLevels));
    float cull = 0;
    for (int i = 0; i < record.lodCount; ++i)
    {
        record.switchDistances[i] = worldSize / lods[size_t(i)].screenRelativeHeight;
        cull = std::max(cull, record.switchDistances[i]);
    }
    record.squaredCullDistance = cull * cull;
    const float transition = group.GetScreenRelativeTransitionHeight();
    if (transition > kMinimumTransitionHeight && record.lodCount > 0)
    {
        const float h0 = lods[0].screenRelativeHeight;
        // The distance covered while the height falls from h0 to h0 - transition: size 6, h0 0.6
        // and transition 0.1 give 12 - 10 = 2. This one width serves the fades of all the group's
        // levels.
        record.fadeDistance = worldSize / (h0 - transition) - worldSize / h0;
    }
    else
        record.fadeDistance = 0;
}

// Only for an index above 0, as the dummy must stay. The last record fills the gap together with
// its mask and fade, and its group is told the new index.
void LODGroupRegistry::RemoveLODGroup(LODGroup& group)
{
    const size_t index = size_t(group.GetRegistryIndex());
    const size_t last = m_Records.size() - 1;
    if (index != last)
    {
        m_Records[index] = m_Records[last];
        m_LODMasks[index] = m_LODMasks[last];
        m_LODFades[index] = m_LODFades[last];
        m_Records[index].group->SetRegistryIndex(int(index));
    }
    m_Records.pop_back();
    m_LODMasks.pop_back();
    m_LODFades.pop_back();
    group.SetRegistryIndex(-1);
}

// remaining is the distance left before the switch. Inside the fade width this level and the next
// are both shown while the fade runs from 1 down to 0: width 2, remaining 0.5 and bit 1 give mask
// 3 and fade 0.25. For level 7 the next bit is 256, which the byte cast drops.
void LODGroupRegistry::SetFromSwitch(size_t index, float remaining, int bit)
{
    const LODGroupRecord& record = m_Records[index];
    if (record.fadeDistance == 0 || !(remaining < record.fadeDistance))
    {
        m_LODMasks[index] = uint8_t(bit);
        m_LODFades[index] = 1.0f;
        return;
    }
    m_LODMasks[index] = uint8_t(bit | (bit << 1));
    m_LODFades[index] = remaining / record.fadeDistance;
}

// A forced level is taken as it is (true); otherwise nothing is selected yet.
bool LODGroupRegistry::TakeForcedOrClear(size_t index)
{
    const LODGroupRecord& record = m_Records[index];
    if (record.forcedLODMask != 0)
    {
        m_LODMasks[index] = uint8_t(record.forcedLODMask);
        m_LODFades[index] = 1.0f;
        return true;
    }
    m_LODMasks[index] = 0;
    m_LODFades[index] = 0;
    return false;
}

void LODGroupRegistry::SelectPerspective(size_t index, float squaredViewScale, const Vector3f& position, int startLevel)
{
    const LODGroupRecord& record = m_Records[index];
    if (TakeForcedOrClear(index))
        return;
    // Compared in squares, so a root is taken only once a level is found. With view scale 1.155 a
    // group 10 units away counts as 11.55, and switch distances 10, 20 and 60 select level 1.
    const float d2 = SqrMagnitude(position - record.worldReferencePoint) * squaredViewScale;
    if (d2 > record.squaredCullDistance)
        return;
    for (int i = startLevel, bit = 1 << startLevel; i < record.lodCount; ++i, bit <<= 1)
    {
        const float s = record.switchDistances[i];
        if (d2 < s * s)
        {
            SetFromSwitch(index, s - std::sqrt(d2), bit);
            return;
        }
    }
}

// Distance plays no part here. The test is strict, so view size 10 against switch distances 10, 20
// and 60 selects level 1; a size that reaches them all leaves the mask at 0.
void LODGroupRegistry::SelectOrthographic(size_t index, float viewSize, int startLevel)
{
    const LODGroupRecord& record = m_Records[index];
    if (TakeForcedOrClear(index))
        return;
    for (int i = startLevel, bit = 1 << startLevel; i < record.lodCount; ++i, bit <<= 1)
    {
        const float s = record.switchDistances[i];
        if (viewSize < s)
        {
            SetFromSwitch(index, s - viewSize, bit);
            return;
        }
    }
}

const uint8_t* LODGroupRegistry::ComputeLODMasks(const SceneCullingParameters& params)
{
    // Twice the tangent of half the field of view is the view height at distance 1: 60 degrees
    // gives 1.155. Dividing by a larger bias makes groups count as nearer, so finer levels last
    // longer.
    float view = params.isOrthographic
                     ? 2.0f * params.orthographicSize
                     : 2.0f * std::tan(params.fieldOfView / 360.0f * 2.0f * 3.14159265358979f * 0.5f);
    view /= m_LODBias;
    // The level comes from the quality settings file: a negative one counts as
    // 0, and one at or past a group's level count culls that group (the walk
    // finds no level), so no shift ever leaves the mask's byte.
    const int start = std::max(0, m_MaximumLODLevel);
    for (size_t r = 1; r < m_Records.size(); ++r)
    {
        if (start >= m_Records[r].lodCount && m_Records[r].forcedLODMask == 0)
        {
            m_LODMasks[r] = 0;
            m_LODFades[r] = 0;
            continue;
        }
        if (params.isOrthographic)
            SelectOrthographic(r, view, start);
        else
            SelectPerspective(r, view * view, params.lodPosition, start);
    }
    // The array belongs to the registry: the next call overwrites it, and adding a group may move
    // it.
    return m_LODMasks.data();
}

// The stored fade belongs to the finer of two shown levels, and a renderer found only in the
// coarser one gets the rest. Mask 3 with fade 0.25 gives 0.25 for renderer mask 1 and 0.75 for
// mask 2. Renderer mask 3 is in both levels, so it has nothing to blend and gets kNoFade.
float LODGroupRegistry::GetLODFade(int index, int rendererLODMask) const
{
    if (index < 0 || size_t(index) >= m_LODMasks.size())
        return kNoFade;
    const int group = m_LODMasks[size_t(index)];
    if (rendererLODMask == 0 || (group & ~rendererLODMask) == 0)
        return kNoFade;
    const int high = HighestBit(uint32_t(group));
    const int tested = group == high ? high : high >> 1;
    float fade = m_LODFades[size_t(index)];
    if ((rendererLODMask & tested) == 0)
        fade = 1.0f - fade;
    return std::clamp(fade, 0.0f, kNoFade);
}
