#pragma once
// The options chosen for the player: names, bundle identifier, screen sizes
// and orientation, autorotation, display buffer formats, rendering path and
// colour space, and platform options this player stores but does not use.
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/EngineString.h"

class PlayerSettings : public GlobalGameManager
{
    RAROD_DECLARE_CLASS(PlayerSettings, GlobalGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    // Kept in this order in memory; the stream writes "Others" last.
    struct AspectRatios
    {
        bool others = true;
        bool aspect4by3 = true;
        bool aspect5by4 = true;
        bool aspect16by10 = true;
        bool aspect16by9 = true;
        static const char* GetTypeString() { return "AspectRatios"; }
        static constexpr bool MightContainPPtr() { return false; }
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(aspect4by3, "4:3");
            transfer.Transfer(aspect5by4, "5:4");
            transfer.Transfer(aspect16by10, "16:10");
            transfer.Transfer(aspect16by9, "16:9");
            transfer.Transfer(others, "Others");
        }
    };

    PlayerSettings(MemLabelId label, ObjectCreationMode mode);
    ~PlayerSettings() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    // Orientation 0 portrait, 1 upside down, 2 landscape right, 3 landscape left.
    bool IsAutorotationAllowed(int orientation) const;
    // The colour space to use: the stored one when the device allows linear.
    int GraphicsLevelSetting() const;
    void SetRunInBackground(bool run) { runInBackground = run; }

    bool AndroidProfiler;
    int defaultScreenOrientation;
    int targetDevice;
    int targetGlesGraphics;
    int targetResolution;
    int accelerometerFrequency;
    EngineString companyName;
    EngineString productName;
    PPtr<Object> defaultCursor;
    Vector2f cursorHotspot;
    int defaultScreenWidth;
    int defaultScreenHeight;
    int defaultScreenWidthWeb;
    int defaultScreenHeightWeb;
    int m_RenderingPath;
    int m_ActiveColorSpace;
    bool m_MTRendering;
    bool m_UseDX11;
    int iosShowActivityIndicatorOnLoading;
    int androidShowActivityIndicatorOnLoading;
    int displayResolutionDialog;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool use24BitDepthBuffer;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool runInBackground;
    bool captureSingleScreen;
    bool overrideIPodMusic;
    bool prepareIOSForRecording;
    bool enableHWStatistics;
    bool usePlayerLog;
    bool stripPhysics;
    bool forceSingleInstance;
    bool resizableWindow;
    bool m_ReservedFlag; // stored and written back unchanged
    bool gpuSkinning;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    int macFullscreenMode;
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    int wiiHio2Usage;
    int wiiLoadingScreenRectPlacement;
    ColorRGBAf wiiLoadingScreenBackground;
    int wiiLoadingScreenPeriod;
    EngineString wiiLoadingScreenFileName;
    Rectf wiiLoadingScreenRect;
    AspectRatios m_SupportedAspectRatios;
    EngineString iPhoneBundleIdentifier;
    // The hosting page's values; never serialized, and empty in this player,
    // which no page hosts.
    EngineString srcValue;
    EngineString absoluteURL;

private:
    static void InitializeClass();
};

PlayerSettings& PlayerSettingsInstance();
PlayerSettings* PlayerSettingsInstanceIfAny();

// Whether the graphics device can render in linear colour space; installed by
// the graphics layer. Without one, gamma is used.
typedef bool (*LinearColorSpaceSupportQuery)();
void SetLinearColorSpaceSupportQuery(LinearColorSpaceSupportQuery query);
