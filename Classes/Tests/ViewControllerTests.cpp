// Orientation and status-bar answers, run-time methods, and rotations that
// rebuild the main surface.
#include <GLES2/gl2.h>
#include "Classes/RarodAppController.h"
#include "Classes/Rarod/RarodView.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Classes/UI/ViewControllers.h"
#include "Kits/Trak/TrakRarodPlayer.h"

namespace
{
// Orientation answers without any GL. The host is the shared default one, held by reference, so
// each test starts and ends by resetting it.
class OrientationTest : public ::testing::Test
{
protected:
    void SetUp() override { host = DefaultShellHost(); }
    void TearDown() override
    {
        // The property list and the OS version are shared between tests as well, so both go back
        // to their starting state.
        host = DefaultShellHost();
        ShellInfoDictionary().clear();
        ShellSetOSVersion(7, 0);
    }
    bool ShouldAutorotateTo(int o) { return DefaultShouldAutorotateToInterfaceOrientation(nullptr, "", o); }
    DefaultShellHost& host = ShellDefaultHost();
};
} // namespace

TEST_F(OrientationTest, AutomaticRotationFollowsTheAutorotationMask)
{
    // 5 asks for automatic rotation: only then does the mask below count.
    host.requestedOrientation = 5;
    host.autorotationMask = 1; // portrait only
    // The host's bits start at 1 for portrait, while the answer has bit n set for orientation n,
    // so each bit moves up by one: 1 becomes 2 and 4 becomes 8.
    EXPECT_EQ(DefaultSupportedInterfaceOrientations(nullptr, ""), 2u);
    EXPECT_TRUE(DefaultShouldAutorotate(nullptr, ""));
    EXPECT_TRUE(ShouldAutorotateTo(1));
    for (int o : {2, 3, 4})
        EXPECT_FALSE(ShouldAutorotateTo(o)) << o;
    EXPECT_TRUE(ShouldAutorotateTo(99)); // unknown values count as portrait

    // An empty mask stays empty; there is no fallback to portrait.
    host.autorotationMask = 0;
    EXPECT_EQ(DefaultSupportedInterfaceOrientations(nullptr, ""), 0u);
    host.autorotationMask = 1 | 2 | 4 | 8;
    EXPECT_EQ(DefaultSupportedInterfaceOrientations(nullptr, ""), 2u | 4u | 8u | 16u);
    host.autorotationMask = 4;
    EXPECT_EQ(DefaultSupportedInterfaceOrientations(nullptr, ""), 8u);
    // The mask 8 is 1 << 3, so orientation 3 is the one allowed.
    EXPECT_TRUE(ShouldAutorotateTo(3));
}

TEST_F(OrientationTest, FixedOrientationAnswersOnlyItself)
{
    // Orientations 1 to 4 give the mask 1 << n; 0 and 7 lie outside that range and get portrait's
    // mask, 2.
    struct Case
    {
        int requested;
        unsigned mask;
    } cases[] = {{1, 2}, {2, 4}, {3, 8}, {4, 16}, {0, 2}, {7, 2}};
    for (const Case& c : cases)
    {
        host.requestedOrientation = c.requested;
        EXPECT_EQ(DefaultSupportedInterfaceOrientations(nullptr, ""), c.mask) << c.requested;
        EXPECT_FALSE(DefaultShouldAutorotate(nullptr, ""));
        // For 0 and 7 no orientation from 1 to 4 is accepted, not even portrait, although the mask
        // above falls back to it.
        for (int o = 1; o <= 4; ++o)
            EXPECT_EQ(ShouldAutorotateTo(o), o == c.requested) << c.requested << " " << o;
    }
}

TEST_F(OrientationTest, StatusBarAnswersComeFromThePropertyList)
{
    // With no entry in the property list the bar counts as hidden.
    EXPECT_TRUE(DefaultPrefersStatusBarHidden(nullptr, ""));
    ShellInfoDictionary()["UIStatusBarHidden"] = "NO";
    EXPECT_FALSE(DefaultPrefersStatusBarHidden(nullptr, ""));
    ShellInfoDictionary()["UIStatusBarHidden"] = "YES";
    EXPECT_TRUE(DefaultPrefersStatusBarHidden(nullptr, ""));

    EXPECT_EQ(DefaultPreferredStatusBarStyle(nullptr, ""), 0);
    ShellInfoDictionary()["UIStatusBarStyle"] = "UIStatusBarStyleDefault";
    EXPECT_EQ(DefaultPreferredStatusBarStyle(nullptr, ""), 0);
    // The checks for style 0 have to come before this one, because the answer stays at 1 from here
    // on.
    ShellInfoDictionary()["UIStatusBarStyle"] = "UIStatusBarStyleBlackTranslucent";
    EXPECT_EQ(DefaultPreferredStatusBarStyle(nullptr, ""), 1);
    ShellInfoDictionary()["UIStatusBarStyle"] = "UIStatusBarStyleDefault";
    EXPECT_EQ(DefaultPreferredStatusBarStyle(nullptr, ""), 1); // once black, black for good
}

TEST_F(OrientationTest, RunTimeMethodsAreAddedByVersionAndNeverReplaced)
{
    ShellControllerClass modern("Modern");
    // From version 6 on, the older shouldAutorotateToInterfaceOrientation: is left out and the
    // mask-based pair is added.
    ShellSetOSVersion(6, 0);
    AddDefaultOrientationAndStatusBarMethods(modern);
    EXPECT_FALSE(modern.RespondsTo("shouldAutorotateToInterfaceOrientation:"));
    // Objective-C type encoding: the return type (I, an unsigned int), 8 bytes of arguments, the
    // object at offset 0 and the selector at 4, as with 4-byte pointers.
    EXPECT_EQ(modern.Method("supportedInterfaceOrientations")->typeEncoding, "I8@0:4");
    EXPECT_EQ(modern.Method("shouldAutorotate")->typeEncoding, "c8@0:4");
    EXPECT_EQ(modern.Method("prefersStatusBarHidden")->typeEncoding, "c8@0:4");
    EXPECT_EQ(modern.Method("preferredStatusBarStyle")->typeEncoding, "i8@0:4");

    ShellControllerClass old("Old");
    int own = 0;
    // The address of a local serves as a recognisable implementation, so the last check can tell
    // whether the class kept its own method.
    old.methods["supportedInterfaceOrientations"] = ShellMethod{&own, "own"};
    ShellSetOSVersion(5, 1);
    AddDefaultOrientationMethods(old);
    ASSERT_TRUE(old.RespondsTo("shouldAutorotateToInterfaceOrientation:"));
    // One more argument than the others: an int at offset 8, which brings the total to 12 bytes.
    EXPECT_EQ(old.Method("shouldAutorotateToInterfaceOrientation:")->typeEncoding, "c12@0:4i8");
    EXPECT_EQ(old.Method("supportedInterfaceOrientations")->implementation, &own);
}

TEST_F(OrientationTest, MovieControllerDisablesPinchesAndResumesOnDisappear)
{
    ShellGestureRecognizer pinch{"UIPinchGestureRecognizer", true};
    ShellGestureRecognizer tap{"UITapGestureRecognizer", true};
    // Its name only resembles the pinch recogniser's and it must stay enabled, so the class name
    // has to match in full.
    ShellGestureRecognizer pinchSubclass{"MyPinchGestureRecognizer", true};
    ShellTouch touch;
    touch.gestureRecognizers = {&pinch, &tap, &pinchSubclass};
    RarodVideoViewController controller;
    controller.TouchesBegan({&touch});
    EXPECT_FALSE(pinch.enabled);
    EXPECT_TRUE(tap.enabled);
    EXPECT_TRUE(pinchSubclass.enabled);

    controller.interfaceOrientation = 4;
    // The argument is the orientation being left; the one recorded for the app is the controller's
    // current one, 4.
    controller.DidRotateFromInterfaceOrientation(1);
    EXPECT_EQ(AppController().pendingMovieOrientation, 4);
    // Starts paused, so the 0 after the view has disappeared shows that the controller resumed the
    // player.
    host.pauseState = 2;
    controller.ViewDidDisappear(false);
    EXPECT_EQ(host.pauseState, 0);
}

// ---------------------------------------------------------------------------

class RotationTest : public ShellGLTest
{
protected:
    void SetUp() override
    {
        ShellGLTest::SetUp();
        // The host's screen size equals the surface's, so nothing is waiting to be rebuilt when a
        // test begins.
        host.screenWidth = 320;
        host.screenHeight = 480;
        ASSERT_TRUE(BringUpMainDisplay(320, 480));
        // Lets a rebuild run engine frames; the last test clears it and then counts none.
        ShellState().engineStarted = true;
        root.view = ShellRarodView();
        root.AssignRarodView(ShellRarodView());
        // Records "will" only when the notification carries this controller, and "?" for any other
        // sender.
        willRotate = ShellAddObserver("kRarodViewWillRotate", [this](const std::string&, const void* o) {
            notifications.push_back(o == &root ? "will" : "?");
        });
        didRotate = ShellAddObserver("kRarodViewDidRotate", [this](const std::string&, const void* o) {
            notifications.push_back(o == &root ? "did" : "?");
        });
    }
    void TearDown() override
    {
        // The callbacks hold a pointer to this fixture, so they must be gone before it is
        // destroyed.
        ShellRemoveObserver(willRotate);
        ShellRemoveObserver(didRotate);
        ShellGLTest::TearDown();
    }
    RarodDefaultViewController root;
    std::vector<std::string> notifications;
    int willRotate = 0, didRotate = 0;
};

TEST_F(RotationTest, LandscapeRotationSwapsTheSurfaceAndRebuildsOnce)
{
    TrakRarodPlayer* trak = TrakRarodPlayer::Instance();
    // The plugin player is one shared instance whose count carries over from earlier tests, so
    // only differences mean anything.
    const int changesBefore = trak->surfaceChangedCount;
    const GLuint systemBefore = Surface().systemFB;
    host.useOSAutorotation = false;
    // With the OS's autorotation off, view animations stay off from this call until
    // DidRotateFromInterfaceOrientation.
    root.WillRotateToInterfaceOrientation(3, 0.3);
    EXPECT_FALSE(ShellViewAnimationsEnabled());
    EXPECT_EQ(trak->orientation, 3);
    EXPECT_EQ(host.screenOrientation, 3);
    EXPECT_EQ(ShellOrientation(), 3);
    EXPECT_EQ(ShellRarodView()->ContentOrientation(), 3);
    // The test plays the system's part here: the bounds change between the two calls, and the
    // second one rebuilds the surface to fit.
    ShellRarodView()->SetBounds(480, 320);
    root.DidRotateFromInterfaceOrientation(1);
    EXPECT_TRUE(ShellViewAnimationsEnabled());
    EXPECT_EQ(notifications, (std::vector<std::string>{"will", "did"}));

    EXPECT_EQ(Surface().systemW, 480u);
    EXPECT_EQ(Surface().systemH, 320u);
    EXPECT_EQ(Surface().targetW, 480u);
    // The target has no framebuffer of its own; drawing goes straight to the system one.
    EXPECT_EQ(Surface().targetFB, 0u);
    EXPECT_NE(Surface().systemFB, systemBefore);
    EXPECT_EQ(trak->surfaceChangedCount, changesBefore + 1);
    EXPECT_EQ(trak->lastWidth, 480);
    EXPECT_EQ(host.framesRun, 2); // the rebuild's extra frame, then didRotate's frame
    EXPECT_FALSE(ShellState().presentSuppressed);
    EXPECT_FALSE(ShellRarodView()->NeedsRecreate());

    // The next tick finds nothing to do.
    ShellRarodView()->RecreateGLESSurfaceIfNeeded();
    EXPECT_EQ(trak->surfaceChangedCount, changesBefore + 1);

    // The layer really is 480 x 320 now: a clear fills it.
    BindSurfaceFramebuffer(&Surface());
    glViewport(0, 0, 480, 320);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Column 479 lies outside the old 320-pixel width, so magenta there shows that the layer
    // itself has grown, not just the recorded sizes.
    EXPECT_EQ(ReadPixel(479, 319), (std::vector<unsigned char>{255, 0, 255, 255}));
    EXPECT_EQ(Surface().layer->PixelWidth(), 480);
}

TEST_F(RotationTest, RotationWithoutSizeChangeRunsNoFrame)
{
    const int changesBefore = TrakRarodPlayer::Instance()->surfaceChangedCount;
    ShellRotateInterface(root, 2); // portrait upside down: same size
    EXPECT_EQ(host.framesRun, 0);
    EXPECT_EQ(TrakRarodPlayer::Instance()->surfaceChangedCount, changesBefore);
    // Unlike the half turn above, this swaps width and height, so both frames counted below come
    // from this rotation.
    ShellRotateInterface(root, 4);
    EXPECT_EQ(Surface().systemW, 480u);
    EXPECT_EQ(host.framesRun, 2);
}

TEST_F(RotationTest, RebuildDecisionTable)
{
    // Each row makes one change and says whether the next check must rebuild the surface. The
    // lambdas capture nothing, so they convert to plain function pointers.
    struct Case
    {
        const char* what;
        void (*change)(DefaultShellHost&, RarodView&);
        bool rebuilds;
    } cases[] = {
        {"nothing", [](DefaultShellHost&, RarodView&) {}, false},
        {"same-size layout", [](DefaultShellHost&, RarodView& v) { v.LayoutSubviews(); }, false},
        {"samples without the extension", [](DefaultShellHost& h, RarodView&) { h.msaaSampleCount = 4; }, false},
        {"colour", [](DefaultShellHost& h, RarodView&) { h.use32BitDisplayBuffer = false; }, true},
        {"depth", [](DefaultShellHost& h, RarodView&) { h.use24BitDepthBuffer = false; }, true},
        {"screen width", [](DefaultShellHost& h, RarodView&) { h.screenWidth = 160; }, true},
        {"screen height", [](DefaultShellHost& h, RarodView&) { h.screenHeight = 240; }, true},
        {"view size",
         [](DefaultShellHost&, RarodView& v) {
             // New bounds followed by a layout pass; the same-size row above shows that a layout
             // pass alone does not ask for a rebuild.
             v.SetBounds(320, 400);
             v.LayoutSubviews();
         },
         true},
    };
    for (const Case& c : cases)
    {
        // A copy of the whole host, so whatever a row changes is undone by one assignment.
        const DefaultShellHost saved = host;
        c.change(host, *ShellRarodView());
        // Taken after the change, so only the rebuild made by the next call is counted.
        const int before = TrakRarodPlayer::Instance()->surfaceChangedCount;
        ShellRarodView()->RecreateGLESSurfaceIfNeeded();
        const int after = TrakRarodPlayer::Instance()->surfaceChangedCount;
        EXPECT_EQ(after - before, c.rebuilds ? 1 : 0) << c.what;
        // Back to the start for the next case.
        host = saved;
        ShellRarodView()->SetBounds(320, 480);
        ShellRarodView()->LayoutSubviews();
        // May rebuild as well, back to the starting surface; the next case reads its own `before`,
        // so this one is not counted.
        ShellRarodView()->RecreateGLESSurfaceIfNeeded();
        EXPECT_EQ(Surface().targetW, 320u) << c.what;
        EXPECT_FALSE(ShellRarodView()->NeedsRecreate());
    }
}

TEST_F(RotationTest, RebuildBeforeSetUpOrStartIsLimited)
{
    RarodView* view = ShellRarodView();
    view->SetBounds(480, 320);
    view->LayoutSubviews();
    // While GL is not set up, the call only drops the pending request: the flag is cleared and
    // nobody is told of a new surface.
    ShellState().glesSetUp = false;
    const int before = TrakRarodPlayer::Instance()->surfaceChangedCount;
    view->RecreateGLESSurface();
    EXPECT_FALSE(view->NeedsRecreate());
    EXPECT_EQ(TrakRarodPlayer::Instance()->surfaceChangedCount, before);

    ShellState().glesSetUp = true;
    ShellState().engineStarted = false;
    // The request was already cleared above, yet this rebuilds: unlike
    // RecreateGLESSurfaceIfNeeded, it does not wait for the flag. The surface takes the view's 480
    // x 320, and no frame runs because the engine has not started.
    view->RecreateGLESSurface();
    EXPECT_EQ(TrakRarodPlayer::Instance()->surfaceChangedCount, before + 1);
    EXPECT_EQ(Surface().systemW, 480u);
    EXPECT_EQ(host.framesRun, 0);
}
