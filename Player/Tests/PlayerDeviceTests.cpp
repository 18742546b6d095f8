// The player's graphics device: made through the host factory, it decides
// the colour space and answers the shell's extension questions.
#include "Player/EngineShellHost.h"
#include "Player/Tests/PlayerHostTestSupport.h"
#include "Classes/Platform/GlContext.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/ReportCapture.h"

using namespace hosttest;

namespace
{
// Answers a single query and gives null for the others. The list holds GL_OES_depth24 so that the
// test can ask for GL_OES_depth, a mere beginning of a listed name, which must count as absent.
const GLubyte* FakeExtensions(GLenum name)
{
    static const char kList[] = "GL_OES_depth24 GL_EXT_discard_framebuffer";
    return name == 0x1F03 ? reinterpret_cast<const GLubyte*>(kList) : nullptr;
}
} // namespace

TEST_F(PlayerHostTest, DeviceStartSetsTheColorSpaceAndAnswersExtensions)
{
    // Starts from the uninitialized value, so that the comparison below shows the device start
    // itself chose the colour space.
    SetCurrentColorSpace(kUninitializedColorSpace);
    SetGfxDeviceHooks(TracingDeviceHooks());
    SetShellCallbacks(ContextShell());
    ASSERT_TRUE(PlayerStartGraphicsDevice());
    ASSERT_TRUE(HasGfxDevice());
    EXPECT_EQ(GetCurrentColorSpace(), PlayerSettingsInstanceIfAny()->GraphicsLevelSetting());
    EXPECT_FALSE(GetGfxDeviceCaps().hasPrePassRenderLoop); // no capability fill yet

    // The GL call table is global, so a copy is kept and put back for the tests that follow.
    GlesCalls saved = Gles();
    Gles().GetString = &FakeExtensions;
    // The extension list is remembered once read. It is forgotten here so that the fake one gets
    // read, and again after the table is restored so that the fake one does not stay.
    ForgetGLExtensions();
    EXPECT_TRUE(GetEngineShellHost().IsGLExtensionPresent("GL_EXT_discard_framebuffer"));
    EXPECT_FALSE(GetEngineShellHost().IsGLExtensionPresent("GL_OES_depth"));
    EXPECT_FALSE(GetEngineShellHost().IsGLExtensionPresent(nullptr));
    Gles() = saved;
    ForgetGLExtensions();
    SetCurrentColorSpace(kUninitializedColorSpace);
}

TEST_F(PlayerHostTest, DeviceMakerThatFailsStopsTheStart)
{
    // A maker that returns null must make the start report failure and leave no device behind, so
    // callers can go by the return value.
    GfxDeviceHooks gfx;
    gfx.makeDevice = [](int) -> GfxDevice* { return nullptr; };
    SetGfxDeviceHooks(gfx);
    SetShellCallbacks(ContextShell());
    EXPECT_FALSE(PlayerStartGraphicsDevice());
    EXPECT_FALSE(HasGfxDevice());
}

TEST_F(PlayerHostTest, PresentHandsTheShellTheDevicesFrameStatistics)
{
    SetGfxDeviceHooks(TracingDeviceHooks());
    SetShellCallbacks(ContextShell());
    ASSERT_TRUE(PlayerStartGraphicsDevice());
    // Static because the callback captures nothing and could not reach a local variable.
    static const void* presented = nullptr;
    ShellCallbacks shell = ContextShell();
    shell.presentMainDisplay = [](const void* stats) { presented = stats; };
    // The shell is replaced only after the device has started, so the present has to go through
    // the callbacks set at that moment.
    SetShellCallbacks(shell);
    HostPresentFrame();
    // Compares addresses: the shell gets the device's own statistics object, not a copy of it.
    EXPECT_EQ(presented, &CurrentGfxDevice().GetFrameStats());
    // The factory gave the devices the host's present.
    EXPECT_EQ(GetGfxDeviceHostFunctions().presentFrame, &HostPresentFrame);
    EXPECT_NE(GetGfxDeviceHostFunctions().mainSurfaceNeedsMSAAResolve, nullptr);
}

TEST_F(PlayerHostTest, ApiLevelOneMakesTheFixedPipelineDevice)
{
    GlContext* context = GlContext::Create(1);
    if (context == nullptr)
        GTEST_SKIP() << "no ES 1.1 context";
    // The context has to be current before the GL calls are loaded and the device is made, since
    // both work on the current context.
    GlContext::SetCurrent(context);
    LoadGlesCalls();
    // Making a real device fills the global capabilities; the earlier ones are put back at the
    // end.
    const GfxDeviceCaps saved = GetGfxDeviceCaps();
    ShellCallbacks shell = ContextShell();
    // Stands in for the shell's context creation: the test has already made the context current,
    // so this only reports a size of 16 x 16 and API level 1, the value that leads to the
    // fixed-pipeline device.
    shell.createMainContext = [](void** window, int* width, int* height, int* api) {
        *window = nullptr;
        *width = 16;
        *height = 16;
        *api = 1;
        return true;
    };
    SetShellCallbacks(shell);
    {
        // The capture ends with this block, so it takes in just the device start, where the line
        // naming the device must appear exactly once.
        ReportCapture report;
        ASSERT_TRUE(PlayerStartGraphicsDevice());
        EXPECT_EQ(report.Count("Creating OpenGLES1.x graphics device\n"), 1);
    }
    EXPECT_EQ(CurrentGfxDevice().GetRenderer(), kGfxRendererGLES);
    EXPECT_EQ(GetGfxDeviceCaps().shaderCaps, 6);

    // The device goes while its context is current.
    SetShellCallbacks(ShellCallbacks());
    // Called for its effect on the existing device, so its result is not looked at.
    PlayerStartGraphicsDevice();
    GetGfxDeviceCaps() = saved;
    // The default calls come back before the context is destroyed, and the extension list read
    // from that context is forgotten last, so neither reaches a later test.
    Gles() = DefaultGlesCalls();
    GlContext::SetCurrent(nullptr);
    GlContext::Destroy(context);
    ForgetGLExtensions();
}
