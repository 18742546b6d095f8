// The headless keyboard model and the activity indicator.
#include "Classes/Rarod/RarodView.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/SystemUI.h"

namespace
{
// Runs the keyboard delegate without a real keyboard: tests show an input, drain the main queue to
// let it become first responder, and post notifications that report where the keyboard now is.
// Layout and the active flag follow those notifications, while done and cancelled follow the
// user's actions, so the two can differ. The delegate, the display manager, the status bar and the
// host are shared by the process, which is why the fixture resets them around each test. The
// activity indicator test at the end needs just a parent view.
class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShellDefaultHost() = DefaultShellHost();
        ShellMainQueueRunPending();
        DisplayManager::Initialize();
        DisplayManager::Instance()->MainDisplay()->CreateView(true);
        StatusBar() = ShellStatusBar();
    }
    void TearDown() override
    {
        KeyboardDelegate::Destroy();
        DisplayManager::Destroy();
        ShellMainQueueRunPending();
    }
    // Sends the notification by name, as the platform would, so the delegate's registration is
    // tested along with its handler. The keyboard's top edge is y and its height is fixed at 216.
    static void Post(const char* name, float y, float width = 320)
    {
        KeyboardNotification n;
        n.endFrame = ShellRect{0, y, width, 216};
        ShellPostNotification(name, &n);
    }
};
} // namespace

TEST_F(KeyboardTest, NothingBeforeAKeyboardExists)
{
    EXPECT_FALSE(ShellKeyboardDone());
    ShellHideKeyboard();
    // InstanceIfAny does not create a delegate, so null here shows that asking and hiding did not
    // create one either.
    EXPECT_EQ(KeyboardDelegate::InstanceIfAny(), nullptr);
    // Starts non-empty to show that the call clears the string instead of leaving it alone.
    std::string text = "x";
    ShellKeyboardText(text);
    EXPECT_EQ(text, "");
}

TEST_F(KeyboardTest, OneLineInputRoundTrip)
{
    ShellShowKeyboard(3, false, false, true, true, "Hello", "Name");
    KeyboardDelegate* k = KeyboardDelegate::Instance();
    KeyboardTextInput* field = k->TextField();
    EXPECT_TRUE(k->IsActive());
    EXPECT_FALSE(k->IsDone());
    EXPECT_EQ(k->InputInUse(), field);
    EXPECT_EQ(field->text, "Hello");
    EXPECT_EQ(field->placeholder, "Name");
    EXPECT_EQ(field->keyboardType, 3);
    EXPECT_EQ(field->autocorrectionType, 1); // autocorrection off
    EXPECT_EQ(field->keyboardAppearance, 1); // alert
    EXPECT_TRUE(field->secureTextEntry);
    ASSERT_EQ(k->Toolbar()->items->size(), 3u);
    EXPECT_EQ(k->Toolbar()->items->at(0).customView, field);

    // The keyboard comes up on a later turn of the main loop.
    EXPECT_FALSE(field->firstResponder);
    EXPECT_EQ(k->Toolbar()->Superview(), nullptr);
    ShellMainQueueRunPending();
    EXPECT_TRUE(field->firstResponder);
    EXPECT_EQ(k->Toolbar()->Superview(), ShellRarodView());

    StatusBar().hidden = false;
    Post("UIKeyboardDidShowNotification", 264);
    // With the status bar visible, a keyboard top of 264 puts the bar at y 196, and a width of 320
    // leaves the field 166 wide.
    EXPECT_FLOAT_EQ(k->Toolbar()->frame.y, 264 - 48 - 20);
    EXPECT_FLOAT_EQ(k->Toolbar()->frame.width, 320);
    EXPECT_FLOAT_EQ(field->frame.width, 320 - 54 - 100);
    EXPECT_FALSE(k->Toolbar()->hidden);

    k->InsertText(" world");
    // Return on a one-line field finishes the input: done is set, focus is dropped and the bar
    // leaves the view, yet the text stays readable.
    k->TextFieldShouldReturn();
    EXPECT_TRUE(ShellKeyboardDone());
    EXPECT_FALSE(k->IsActive());
    EXPECT_FALSE(field->firstResponder);
    EXPECT_EQ(k->Toolbar()->Superview(), nullptr);
    std::string text;
    ShellKeyboardText(text);
    EXPECT_EQ(text, "Hello world");
}

TEST_F(KeyboardTest, CancelGivesBackTheInitialText)
{
    ShellShowKeyboard(0, true, true, false, false, nullptr, "unused");
    KeyboardDelegate* k = KeyboardDelegate::Instance();
    EXPECT_TRUE(k->Multiline());
    EXPECT_EQ(k->InputInUse(), k->TextView());
    EXPECT_EQ(k->TextView()->autocorrectionType, 0);
    ShellMainQueueRunPending();
    EXPECT_EQ(k->TextView()->Superview(), ShellRarodView());
    // Set before the notification, since that is what triggers the layout. A top of 264 less 48
    // and the height of 75 gives y 141.
    ShellDefaultHost().dotsPerInch = 326;
    Post("UIKeyboardDidShowNotification", 264);
    EXPECT_FLOAT_EQ(k->TextView()->frame.height, 75);
    EXPECT_FLOAT_EQ(k->TextView()->frame.y, 264 - 48 - 75);
    EXPECT_FALSE(k->TextView()->hidden);
    k->InsertText("typed");
    EXPECT_EQ(k->GetText(), "typed");
    // Cancelling counts as done too, so a caller must ask WasCanceled to tell the two endings
    // apart.
    k->TextInputCancel();
    EXPECT_TRUE(k->WasCanceled());
    EXPECT_TRUE(k->IsDone());
    EXPECT_EQ(k->GetText(), ""); // a null text opened as ""
    EXPECT_EQ(k->TextView()->Superview(), nullptr);
}

TEST_F(KeyboardTest, KeyboardLeavingTheScreenClearsActiveOnly)
{
    ShellShowKeyboard(0, true, false, false, false, "a", "");
    KeyboardDelegate* k = KeyboardDelegate::Instance();
    ShellMainQueueRunPending();
    // A top of 200 plus the height of 216 ends at 416, inside the 480-high view, so the keyboard
    // still counts as on screen.
    Post("UIKeyboardDidChangeFrameNotification", 200);
    EXPECT_TRUE(k->IsActive());
    EXPECT_FALSE(k->Toolbar()->hidden);
    Post("UIKeyboardDidChangeFrameNotification", 480); // the view's height: off screen
    EXPECT_FALSE(k->IsActive());
    // The user neither finished nor cancelled, so losing the keyboard must not report the input as
    // done.
    EXPECT_FALSE(k->IsDone());
    EXPECT_TRUE(k->Toolbar()->hidden);

    // Without user info nothing happens.
    KeyboardNotification none;
    none.hasUserInfo = false;
    // The keyboard is inactive at this point, so staying inactive shows that the notification was
    // ignored.
    k->KeyboardDidShow(&none);
    EXPECT_FALSE(k->IsActive());
}

TEST_F(KeyboardTest, ShowWhileActiveHidesFirstAndReorientationHidesTheBar)
{
    ShellShowKeyboard(0, true, false, false, false, "first", "");
    KeyboardDelegate* k = KeyboardDelegate::Instance();
    ShellMainQueueRunPending();
    Post("UIKeyboardDidShowNotification", 264);
    // Both reorientation calls are static and act on the existing delegate; the field keeps its
    // focus while the bar is hidden.
    KeyboardDelegate::StartReorientation();
    EXPECT_TRUE(k->Toolbar()->hidden);
    KeyboardDelegate::FinishReorientation();
    EXPECT_FALSE(k->Toolbar()->hidden);
    EXPECT_TRUE(k->TextField()->firstResponder);

    ShellShowKeyboard(0, true, false, false, false, "second", "");
    EXPECT_TRUE(k->IsActive());
    // Hiding the first input marks it done, so the second show has to clear that flag again.
    EXPECT_FALSE(k->IsDone());
    EXPECT_EQ(k->GetText(), "second");
}

TEST_F(KeyboardTest, InputHidingNeedsOneLineAndASimpleType)
{
    struct Case
    {
        // The type and the line count are tested apart: type 4 is refused on one line, and type 0
        // is refused once it is multiline.
        int type;
        bool multiline, hidden;
    } cases[] = {{0, false, true}, {7, false, true}, {4, false, false}, {0, true, false}};
    KeyboardDelegate* k = KeyboardDelegate::Instance();
    for (const Case& c : cases)
    {
        ShellShowKeyboard(c.type, true, c.multiline, false, false, "", "");
        // This is a request; InputHidden reports whether the current input allows it.
        // UpdateInputHidden then applies the answer to the return key and the bar.
        k->SetInputHidden(true);
        EXPECT_EQ(k->InputHidden(), c.hidden) << c.type << c.multiline;
        k->UpdateInputHidden();
        EXPECT_EQ(k->TextField()->returnKeyType, c.hidden ? 9 : 0);
        EXPECT_EQ(k->Toolbar()->hidden, c.hidden);
        k->Hide();
    }
    // The shell's own setting is off: a fresh show never hides the input.
    ShellShowKeyboard(0, true, false, false, false, "", "");
    // Type 0 on one line was hidden in the first row above, so false here comes from the request
    // being dropped and not from the kind of input.
    EXPECT_FALSE(k->InputHidden());
}

TEST(ActivityIndicatorTest, OneIndicatorAtATimeCentredOnItsParent)
{
    ShellView parent(ShellRect{0, 0, 320, 480});
    // A negative style means no indicator, so nothing is created.
    ShowActivityIndicator(&parent, -1);
    EXPECT_EQ(ActivityIndicator::Instance(), nullptr);
    ShowActivityIndicator(&parent, 2);
    ActivityIndicator* shown = ActivityIndicator::Instance();
    ASSERT_NE(shown, nullptr);
    // A second show while one is up is ignored: the style stays 2 and the parent keeps one
    // subview.
    ShowActivityIndicator(&parent, 0);
    EXPECT_EQ(ActivityIndicator::Instance(), shown);
    EXPECT_EQ(parent.Subviews().size(), 1u);
    EXPECT_TRUE(shown->animating);
    EXPECT_EQ(shown->style, 2);
    // Half of the parent's 320 by 480.
    EXPECT_FLOAT_EQ(shown->centerX, 160);
    EXPECT_FLOAT_EQ(shown->centerY, 240);
    HideActivityIndicator();
    EXPECT_EQ(ActivityIndicator::Instance(), nullptr);
    EXPECT_TRUE(parent.Subviews().empty());
    // Hiding with nothing shown must do no harm.
    HideActivityIndicator();
}
