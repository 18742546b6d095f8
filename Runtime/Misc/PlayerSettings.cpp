/*
 * Stores the player's project-wide settings as a global manager: constructor defaults first, then
 * values streamed in by Transfer, limited by CheckConsistency and put to use by AwakeAfterLoad.
 * The awake picks the process's color space if none has been chosen yet, asking an installed query
 * whether linear color is supported. Other code reaches the object through its manager slot,
 * either by a reference that needs the slot filled or by a pointer that may be null.
 */
#include "Runtime/Misc/PlayerSettings.h"
#include <algorithm>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(PlayerSettings, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

namespace
{
// Null until set, which GraphicsLevelSetting treats as linear color not being supported.
LinearColorSpaceSupportQuery g_LinearSupported;
}

// Install the query before the first PlayerSettings awakes: that awake fixes the color space, and
// a query set later doesn't change it by itself.
void SetLinearColorSpaceSupportQuery(LinearColorSpaceSupportQuery query)
{
    g_LinearSupported = query;
}

void PlayerSettings::DeclareClass()
{
    // InitializeClass is handed over as a callback, so the field renames belong to the class's
    // registration and not to any instance.
    SetClassCallbacks(kClassID, &RegisterClass, &InitializeClass, nullptr, nullptr);
}

void PlayerSettings::InitializeClass()
{
    // Data written with the older web size names still loads: a stored defaultWebScreenWidth is
    // matched to the defaultScreenWidthWeb field that Transfer asks for. Renaming either field in
    // Transfer means updating its entry here.
    TransferNameConversions& conversions = GetTransferNameConversions();
    conversions.AddFieldRename("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    conversions.AddFieldRename("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
}

// These values are what a default manager keeps when no data is loaded, and what a field keeps if
// the data lacks it. The strings not listed, such as companyName, start empty.
PlayerSettings::PlayerSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), AndroidProfiler(false), defaultScreenOrientation(0), targetDevice(2),
      targetGlesGraphics(1), targetResolution(0), accelerometerFrequency(60), cursorHotspot(0, 0),
      defaultScreenWidth(1024), defaultScreenHeight(768), defaultScreenWidthWeb(960), defaultScreenHeightWeb(600),
      m_RenderingPath(1), m_ActiveColorSpace(0), m_MTRendering(true), m_UseDX11(false),
      iosShowActivityIndicatorOnLoading(-1), androidShowActivityIndicatorOnLoading(-1), displayResolutionDialog(1),
      allowedAutorotateToPortrait(true), allowedAutorotateToPortraitUpsideDown(true),
      allowedAutorotateToLandscapeRight(true), allowedAutorotateToLandscapeLeft(true), useOSAutorotation(true),
      use32BitDisplayBuffer(true), use24BitDepthBuffer(false), defaultIsFullScreen(true),
      defaultIsNativeResolution(true), runInBackground(false), captureSingleScreen(false), overrideIPodMusic(false),
      prepareIOSForRecording(false), enableHWStatistics(true), usePlayerLog(true), stripPhysics(false),
      forceSingleInstance(false), resizableWindow(false), m_ReservedFlag(false), gpuSkinning(true),
      xboxEnableAvatar(false), xboxEnableKinect(false), xboxEnableKinectAutoTracking(false), xboxEnableFitness(false),
      macFullscreenMode(2), xboxSpeechDB(0), xboxEnableHeadOrientation(false), wiiHio2Usage(-1),
      wiiLoadingScreenRectPlacement(0), wiiLoadingScreenBackground(1, 1, 1, 1), wiiLoadingScreenPeriod(1000),
      wiiLoadingScreenRect(0, 0, 0, 0), iPhoneBundleIdentifier("com.Company.ProductName")
{
}

PlayerSettings::~PlayerSettings() {}

// The same body reads, writes, builds the type tree and remaps references, so the order of calls
// is the data layout. A new field needs a matching place in each of them, which a single call here
// provides. The quoted names are the stored keys and may differ from the member names.
template <class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    // Pads after the lone flag so the integers that follow start aligned; the later calls do the
    // same after runs of flags and after strings.
    transfer.AlignField();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(targetGlesGraphics, "targetGlesGraphics");
    // The stored number must be in place before the conversion below. It turns 2 into 0 and 1 into
    // 6, and neither result is converted again if the object is transferred once more.
    transfer.Transfer(targetResolution, "targetResolution");
    // Old data: 2 meant native resolution, 1 the 640x960 setting.
    if (targetResolution == 2)
        targetResolution = 0;
    else if (targetResolution == 1)
        targetResolution = 6;
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.AlignField();
    transfer.Transfer(companyName, "companyName");
    transfer.AlignField();
    transfer.Transfer(productName, "productName");
    transfer.AlignField();
    // The type name is passed explicitly here, so the type tree records the reference as a
    // Texture2D pointer whatever the member's own C++ type says.
    transfer.TransferWithTypeString(defaultCursor, "defaultCursor", "PPtr<Texture2D>");
    transfer.TransferWithTypeString(cursorHotspot, "cursorHotspot", "Vector2f");
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_UseDX11, "m_UseDX11");
    transfer.AlignField();
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(use24BitDepthBuffer, "use24BitDepthBuffer");
    // Closes the run of seven flags that began with allowedAutorotateToPortrait; a flag added to
    // that run belongs above this call.
    transfer.AlignField();
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    // The keys of this field and the next contain spaces. They must stay exactly so, or existing
    // data no longer matches them.
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(enableHWStatistics, "enableHWStatistics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(stripPhysics, "stripPhysics");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    // Still streamed to hold its place among the flags; removing it would shift those after it.
    transfer.Transfer(m_ReservedFlag, "reservedFlag");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.AlignField();
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    // Recorded as an unsigned 32-bit type in the type tree.
    transfer.TransferWithTypeString(xboxSpeechDB, "xboxSpeechDB", "UInt32");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.AlignField();
    transfer.Transfer(wiiHio2Usage, "wiiHio2Usage");
    transfer.Transfer(wiiLoadingScreenRectPlacement, "wiiLoadingScreenRectPlacement");
    transfer.TransferWithTypeString(wiiLoadingScreenBackground, "wiiLoadingScreenBackground", "ColorRGBA");
    transfer.Transfer(wiiLoadingScreenPeriod, "wiiLoadingScreenPeriod");
    transfer.Transfer(wiiLoadingScreenFileName, "wiiLoadingScreenFileName");
    transfer.AlignField();
    transfer.TransferWithTypeString(wiiLoadingScreenRect, "wiiLoadingScreenRect", "Rectf");
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.AlignField();
    transfer.Transfer(iPhoneBundleIdentifier, "iPhoneBundleIdentifier");
    transfer.AlignField();
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Out-of-range values are pulled to the nearest limit instead of being rejected: a rendering
    // path of 5 becomes 2 and -1 becomes 0. The color space is held to 0 or 1 in the same way.
    m_RenderingPath = std::clamp(m_RenderingPath, 0, 2);
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, 1);
}

void PlayerSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Only the first awake sets the color space. Once one is chosen, loading other settings leaves
    // it alone, so it doesn't change while the program runs on account of this method.
    if (GetCurrentColorSpace() == kUninitializedColorSpace)
        SetCurrentColorSpace(GraphicsLevelSetting());
}

int PlayerSettings::GraphicsLevelSetting() const
{
    // The null test comes first, so a missing query counts as a no. With m_ActiveColorSpace at 1
    // and no query, the result is kGammaColorSpace; with a query that returns true it is 1.
    const bool linearSupported = g_LinearSupported != nullptr && g_LinearSupported();
    return linearSupported ? m_ActiveColorSpace : kGammaColorSpace;
}

bool PlayerSettings::IsAutorotationAllowed(int orientation) const
{
    // The numbers are positions in this order: portrait, upside-down portrait, landscape right,
    // landscape left. Any other value, such as 4 or -1, logs an error and counts as not allowed.
    switch (orientation)
    {
    case 0:
        return allowedAutorotateToPortrait;
    case 1:
        return allowedAutorotateToPortraitUpsideDown;
    case 2:
        return allowedAutorotateToLandscapeRight;
    case 3:
        return allowedAutorotateToLandscapeLeft;
    default:
        ErrorString("orientation out of range");
        return false;
    }
}

PlayerSettings& PlayerSettingsInstance()
{
    // The cast is unchecked and the result dereferenced, so the slot must already hold a
    // PlayerSettings. Code that may run before the slots are filled needs the variant below.
    return *static_cast<PlayerSettings*>(GetManagerSlot(kPlayerSettings));
}

PlayerSettings* PlayerSettingsInstanceIfAny()
{
    // The dynamic cast gives null both for an empty slot and for an object of another type, so
    // callers have just one case to test.
    return dynamic_cast<PlayerSettings*>(GetManagerSlotOrNull(kPlayerSettings));
}
