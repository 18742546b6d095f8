#pragma once
// The named quality levels and the index of the current one. The current
// level can be overridden per device by the stored preference
// "RarodGraphicsQuality".
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/EngineString.h"

struct QualitySetting
{
    EngineString name;
    int pixelLightCount = 0;
    int shadows = 0;
    int shadowResolution = 0;
    int shadowProjection = 1;
    int shadowCascades = 1;
    float shadowDistance = 15.0f;
    int blendWeights = 1;
    int textureQuality = 1;
    int anisotropicTextures = 0;
    int antiAliasing = 0;
    int vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    float lodBias = 0.3f;
    int maximumLODLevel = 0;
    int particleRaycastBudget = 4;

    static const char* GetTypeString() { return "QualitySetting"; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr size_t kMinimumStreamSize = 64; // every field is always present
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(pixelLightCount, "pixelLightCount");
        transfer.Transfer(shadows, "shadows");
        transfer.Transfer(shadowResolution, "shadowResolution");
        transfer.Transfer(shadowProjection, "shadowProjection");
        transfer.Transfer(shadowCascades, "shadowCascades");
        transfer.Transfer(shadowDistance, "shadowDistance");
        transfer.Transfer(blendWeights, "blendWeights");
        transfer.Transfer(textureQuality, "textureQuality");
        transfer.Transfer(anisotropicTextures, "anisotropicTextures");
        transfer.Transfer(antiAliasing, "antiAliasing");
        transfer.Transfer(softParticles, "softParticles");
        transfer.Transfer(softVegetation, "softVegetation");
        transfer.AlignField();
        transfer.Transfer(vSyncCount, "vSyncCount");
        transfer.Transfer(lodBias, "lodBias");
        transfer.Transfer(maximumLODLevel, "maximumLODLevel");
        transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
        transfer.AlignField();
    }
};

// What applying a level pushes into subsystems outside the manager. Each hook
// may be null: the subsystem does not exist (yet) and nothing is pushed.
struct QualitySettingsHooks
{
    void (*setAnisotropicFilteringMode)(int mode) = nullptr;
    void (*setGlobalMipSkip)(int mipSkip, bool reloadAllTextures) = nullptr;
    // The level-of-detail group registry; both null while it does not exist.
    void (*setLODBias)(float bias) = nullptr;
    void (*setMaximumLODLevel)(int level) = nullptr;
    // The screen manager: its requested size (-1 when no request is pending),
    // current size, full-screen flag and refresh rate; and its pending
    // resolution, applied at the end of the frame.
    bool (*getScreenState)(int& requestedWidth, int& requestedHeight, int& currentWidth, int& currentHeight,
                           bool& fullScreen, int& refreshRate) = nullptr;
    void (*setPendingResolution)(int width, int height, bool fullScreen, int refreshRate) = nullptr;
};
void SetQualitySettingsHooks(const QualitySettingsHooks& hooks);
const QualitySettingsHooks& GetQualitySettingsHooks();

// Reads an integer the player stored in its preferences, or the default when
// none is stored: the player sets it at start-up from the platform's
// preferences store; unset, nothing is stored.
typedef int (*StoredIntegerFunction)(const char* key, int defaultValue);
void SetStoredQualityLevelReader(StoredIntegerFunction reader);

class QualitySettings : public GlobalGameManager
{
    RAROD_DECLARE_CLASS(QualitySettings, GlobalGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::vector<QualitySetting> QualitySettingsList;

    QualitySettings(MemLabelId label, ObjectCreationMode mode);
    ~QualitySettings() override;

    void SetDefaults() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    void ApplyCurrentLevel();
    void SetCurrentAntiAliasing(int value);
    float GetCurrentShadowDistance() const { return GetCurrent().shadowDistance; }
    const QualitySetting& GetCurrent() const { return m_QualitySettings[size_t(m_CurrentQuality)]; }
    int GetCurrentIndex() const { return m_CurrentQuality; }

    // The six levels "Fastest" to "Fantastic".
    static QualitySettingsList DefaultLevels();
    static void ClampLevel(QualitySetting& level);

    QualitySettingsList m_QualitySettings;
    int m_CurrentQuality;
    int m_StrippedMaximumLODLevel;
};

QualitySettings& QualitySettingsInstance();
// The quality level in use; null without quality settings.
const QualitySetting* CurrentQualityLevel();
