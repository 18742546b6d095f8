/*
 * Keeps a list of quality levels and the index of the one in use, and passes that level's values
 * to the graphics side through hooks. CheckConsistency makes sure that the list has a level and
 * that the index and values are in range. AwakeAfterLoad then lets a stored choice replace the
 * loaded index and applies the level. The hooks and the stored-value reader are optional and
 * checked before use, so settings can load before any are installed.
 */
#include "Runtime/Misc/QualitySettings.h"
#include <algorithm>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

RAROD_IMPLEMENT_CLASS(QualitySettings, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

namespace
{
QualitySettingsHooks g_Hooks;
StoredIntegerFunction g_StoredInteger = nullptr;

// A zero-based index into DefaultLevels, used for the default choice and as the fallback for an
// empty list. It must follow the "Good" row if rows are added or moved.
const int kGoodLevel = 3;

// 1, 2 or 4: below 1 becomes 1, above 4 becomes 4, 3 becomes 2.
int ClampOneTwoFour(int v)
{
    if (v <= 1)
        return 1;
    if (v >= 4)
        return 4;
    return 2;
}

// Rounds down to a sample count of 0, 2, 4 or 8: 1 becomes 0, 3 becomes 2, 6 becomes 4 and 16
// becomes 8.
int ClampAntiAliasing(int v)
{
    if (v <= 1)
        return 0;
    if (v < 4)
        return 2;
    if (v < 8)
        return 4;
    return 8;
}
} // namespace

// Installing hooks applies nothing by itself; they receive values the next time a level is
// applied.
void SetQualitySettingsHooks(const QualitySettingsHooks& hooks)
{
    g_Hooks = hooks;
}

const QualitySettingsHooks& GetQualitySettingsHooks()
{
    return g_Hooks;
}

void SetStoredQualityLevelReader(StoredIntegerFunction reader)
{
    g_StoredInteger = reader;
}

void QualitySettings::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

QualitySettings::QualitySettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_CurrentQuality(0), m_StrippedMaximumLODLevel(0)
{
}

QualitySettings::~QualitySettings() {}

template <class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

QualitySettings::QualitySettingsList QualitySettings::DefaultLevels()
{
    struct Column
    {
        const char* name;
        int pixelLights, shadows, shadowResolution, shadowCascades;
        float shadowDistance;
        int blendWeights, textureQuality, anisotropic, antiAliasing;
        bool softParticles, softVegetation;
        int vSync;
        float lodBias;
        int raycastBudget;
    };
    // Values follow the order of Column's fields, and a row's position is its level index.
    static const Column kColumns[] = {
        {"Fastest", 0, 0, 0, 1, 15, 1, 1, 0, 0, false, false, 0, 0.3f, 4},
        {"Fast", 0, 0, 0, 1, 20, 2, 0, 0, 0, false, false, 0, 0.4f, 16},
        {"Simple", 1, 1, 0, 1, 20, 2, 0, 1, 0, false, false, 0, 0.7f, 64},
        {"Good", 2, 2, 1, 2, 40, 2, 0, 1, 0, false, true, 1, 1.0f, 256},
        {"Beautiful", 3, 2, 2, 2, 70, 4, 0, 2, 2, true, true, 1, 1.5f, 1024},
        {"Fantastic", 4, 2, 2, 4, 150, 4, 0, 2, 2, true, true, 1, 2.0f, 4096},
    };
    QualitySettingsList levels;
    for (const Column& c : kColumns)
    {
        QualitySetting q; // the "Fastest" column, then this column's values
        q.name = c.name;
        q.pixelLightCount = c.pixelLights;
        q.shadows = c.shadows;
        q.shadowResolution = c.shadowResolution;
        q.shadowProjection = 1;
        q.shadowCascades = c.shadowCascades;
        q.shadowDistance = c.shadowDistance;
        q.blendWeights = c.blendWeights;
        q.textureQuality = c.textureQuality;
        q.anisotropicTextures = c.anisotropic;
        q.antiAliasing = c.antiAliasing;
        q.softParticles = c.softParticles;
        q.softVegetation = c.softVegetation;
        q.vSyncCount = c.vSync;
        q.lodBias = c.lodBias;
        q.maximumLODLevel = 0;
        q.particleRaycastBudget = c.raycastBudget;
        levels.push_back(q);
    }
    return levels;
}

// The table's values already lie within the ranges of ClampLevel, so they are stored as they are.
void QualitySettings::SetDefaults()
{
    m_QualitySettings = DefaultLevels();
    m_CurrentQuality = kGoodLevel;
}

// Out-of-range values are pulled in and the level is kept: shadows of 5 become 2, 3 cascades
// become 2 and a shadow distance of -1 becomes 0.
void QualitySettings::ClampLevel(QualitySetting& q)
{
    q.pixelLightCount = std::max(q.pixelLightCount, 0);
    q.shadows = std::clamp(q.shadows, 0, 2);
    q.shadowResolution = std::clamp(q.shadowResolution, 0, 3);
    q.shadowProjection = std::clamp(q.shadowProjection, 0, 1);
    q.shadowCascades = ClampOneTwoFour(q.shadowCascades);
    q.shadowDistance = std::max(q.shadowDistance, 0.0f);
    q.blendWeights = ClampOneTwoFour(q.blendWeights);
    q.textureQuality = std::clamp(q.textureQuality, 0, 10);
    q.anisotropicTextures = std::clamp(q.anisotropicTextures, 0, 3);
    q.antiAliasing = ClampAntiAliasing(q.antiAliasing);
    q.vSyncCount = std::clamp(q.vSyncCount, 0, 2);
    q.lodBias = std::max(q.lodBias, 0.0f);
    q.maximumLODLevel = std::clamp(q.maximumLODLevel, 0, 7);
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    // The list must be filled before the index is limited, as an empty one would give a highest
    // index of -1.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(DefaultLevels()[kGoodLevel]);
    for (QualitySetting& q : m_QualitySettings)
        ClampLevel(q);
    if (m_CurrentQuality < 0)
        m_CurrentQuality = 0;
    else
        m_CurrentQuality = std::min(m_CurrentQuality, int(m_QualitySettings.size()) - 1);
}

void QualitySettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    const char* const key = "RarodGraphicsQuality";
    // Without a reader the loaded index stands. With one, that index is passed along with the key.
    int stored = g_StoredInteger ? g_StoredInteger(key, m_CurrentQuality) : m_CurrentQuality;
    // The stored number may not fit this list: 9 with six levels becomes 5. An empty list gives
    // -1, which ApplyCurrentLevel ignores.
    if (stored < 0)
        m_CurrentQuality = 0;
    else
        m_CurrentQuality = std::min(stored, int(m_QualitySettings.size()) - 1);
    ApplyCurrentLevel();
}

void QualitySettings::ApplyCurrentLevel()
{
    if (m_CurrentQuality < 0 || size_t(m_CurrentQuality) >= m_QualitySettings.size())
        return; // no level to apply
    const QualitySetting& level = GetCurrent();
    if (g_Hooks.setAnisotropicFilteringMode)
        g_Hooks.setAnisotropicFilteringMode(level.anisotropicTextures);
    // Texture quality is passed as a mip skip, so a higher number means coarser textures and 0
    // skips nothing.
    if (g_Hooks.setGlobalMipSkip)
        g_Hooks.setGlobalMipSkip(level.textureQuality, true);
    if (g_Hooks.setLODBias)
        g_Hooks.setLODBias(level.lodBias);
    int limit = level.maximumLODLevel;
    // A running game does not go below the stripped level: a limit of 0 with a stripped level of 2
    // gives 2. Otherwise the quality level's own value is used.
    if (IsGameRunning())
        limit = std::max(limit, m_StrippedMaximumLODLevel);
    if (g_Hooks.setMaximumLODLevel)
        g_Hooks.setMaximumLODLevel(limit);
}

// Changes the level in use, so m_CurrentQuality must be a valid index here; it is not checked
// first.
void QualitySettings::SetCurrentAntiAliasing(int value)
{
    QualitySetting& level = m_QualitySettings[size_t(m_CurrentQuality)];
    if (level.antiAliasing == value)
        return;
    level.antiAliasing = value;
    // Brings the new value to a supported count, so a request for 3 is stored as 2.
    CheckConsistency();
    // The display surface is rebuilt with the new sample count.
    int requestedWidth, requestedHeight, width, height, refreshRate;
    bool fullScreen;
    // Without the screen hooks or a screen state the new value stays stored; only the rebuild is
    // left out.
    if (g_Hooks.getScreenState == nullptr || g_Hooks.setPendingResolution == nullptr ||
        !g_Hooks.getScreenState(requestedWidth, requestedHeight, width, height, fullScreen, refreshRate))
        return;
    // A requested size of -1 stands for none, so the current one is used: -1 with a width of 1280
    // asks for 1280.
    g_Hooks.setPendingResolution(requestedWidth == -1 ? width : requestedWidth,
                                 requestedHeight == -1 ? height : requestedHeight, fullScreen, refreshRate);
}

// The manager's slot must already be filled, since the pointer is used unchecked.
QualitySettings& QualitySettingsInstance()
{
    return *static_cast<QualitySettings*>(GetManagerSlot(kQualitySettings));
}

// Returns null when the slot is empty or holds another type, so callers can ask before the
// settings exist.
const QualitySetting* CurrentQualityLevel()
{
    QualitySettings* quality = dynamic_cast<QualitySettings*>(GetManagerSlotOrNull(kQualitySettings));
    return quality != nullptr ? &quality->GetCurrent() : nullptr;
}
