/*
 * Checks the state shared by GUI code during a behaviour's call: control IDs, named controls and
 * focus, event filtering, and what is reset between calls. Begin opens such a call for a chosen
 * event type and mouse position, and End closes it, so the tests can call the state's methods
 * directly without a callee. The ID list passed to Begin is what makes IDs repeat from one call to
 * the next.
 */
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"

namespace
{
// The GUI state of a manager, inside one behaviour's call for a given event.
class IMGUIStateTest : public IMGUIPassTest
{
protected:
    // Returns the one shared state, so a second Begin refers to the same object as the first. Each
    // call needs a matching End.
    IMGUIState& Begin(int type, BehaviourGUIState& ids, Vector2f mouse = Vector2f(0, 0))
    {
        IMGUIState& state = *IMGUIState::Get();
        NativeEvent event = Event(type, mouse.x, mouse.y);
        state.SetMasterEvent(event);
        state.clipStack.BeginOnGUI(*state.currentEvent);
        state.BeginBehaviour(ids);
        return state;
    }
    // Closes the scopes in the reverse of the order in which Begin opened them.
    void End(IMGUIState& state)
    {
        state.EndBehaviour();
        state.clipStack.EndOnGUI(*state.currentEvent);
    }
};
} // namespace

TEST_F(IMGUIStateTest, ControlIDsAreStableAcrossPassesAndSkippedControls)
{
    // A separate counter makes the expected IDs start at 1, whatever other tests have already
    // handed out.
    GUIGlobalControlState fresh;
    BehaviourGUIState ids;
    auto pass = [&](int type, bool withMiddle)
    {
        IMGUIState& state = Begin(type, ids);
        state.globalControls = &fresh;
        std::vector<int> got;
        got.push_back(state.GetControlID(10, kGUIFocusNative));
        if (withMiddle)
            got.push_back(state.GetControlID(20, kGUIFocusKeyboard));
        got.push_back(state.GetControlID(30, kGUIFocusNative));
        // The same hint as the first control; it must get an ID of its own because controls are
        // matched by order as well as by hint.
        got.push_back(state.GetControlID(10, kGUIFocusNative));
        End(state);
        // Puts the real globals back, since the state would otherwise keep a pointer to a local
        // after the test.
        state.globalControls = &GetGUIGlobalControlState();
        return got;
    };
    const std::vector<int> first = pass(kNativeEventLayoutPass, true);
    EXPECT_EQ(first, (std::vector<int>{1, 2, 3, 4})); // the first ID ever handed out is 1
    EXPECT_EQ(pass(kNativeEventRepaintPass, true), first);
    // The control in the middle skipped by an "if": the ones after it keep their IDs.
    EXPECT_EQ(pass(kNativeEventMouseDown, false), (std::vector<int>{1, 3, 4}));
    // The skipped control gets its old ID 2 back when it reappears.
    EXPECT_EQ(pass(kNativeEventRepaintPass, true), first);
    // Four IDs were handed out in the first pass and none in the other three, so the next one is
    // 5.
    EXPECT_EQ(fresh.nextControlID, 5);
}

TEST_F(IMGUIStateTest, ConsumedEventsAndMissingBehaviourState)
{
    BehaviourGUIState ids;
    IMGUIState& state = Begin(kNativeEventUsed, ids);
    state.SetNextControlName("late");
    // A used event gives out -1 instead of an ID, and nothing is added to the list.
    EXPECT_EQ(state.GetControlID(1, kGUIFocusNative), -1);
    EXPECT_EQ(state.GetControlIDWithRect(1, kGUIFocusKeyboard, Rectf(0, 0, 1, 1)), -1);
    EXPECT_TRUE(ids.idList.empty());
    ASSERT_NE(state.namedControls, nullptr); // the pending name takes -1
    EXPECT_EQ(state.namedControls->at("late").controlID, -1);
    End(state);

    // GUI code outside any behaviour call gets a fresh ID each time.
    const int a = state.GetControlID(1, kGUIFocusNative);
    const int b = state.GetControlID(1, kGUIFocusNative);
    EXPECT_EQ(b, a + 1);
}

TEST_F(IMGUIStateTest, NamedControlsAndFocus)
{
    BehaviourGUIState ids;
    IMGUIState& state = Begin(kNativeEventLayoutPass, ids);
    state.SetNextControlName("zeta");
    const int zeta = state.GetControlID(1, kGUIFocusKeyboard);
    state.SetNextControlName("alpha");
    state.GetControlID(2, kGUIFocusPassive); // passive: keeps the name pending
    // Takes the name "alpha" that the passive control before it left pending.
    const int alpha = state.GetControlID(3, kGUIFocusNative);
    state.SetNextControlName("beta");
    state.GetControlID(4, kGUIFocusNative);
    (*state.namedControls)["beta"].controlID = zeta; // two names on one control: the first by name wins

    state.FocusControl("zeta");
    EXPECT_EQ(state.keyboardControl, zeta);
    // Focus was set through "zeta", but the lookup goes from the ID back to a name, and "beta"
    // sorts first.
    EXPECT_EQ(state.GetNameOfFocusedControl(), "beta");
    state.FocusControl("alpha");
    EXPECT_EQ(state.keyboardControl, alpha);
    EXPECT_EQ(state.GetNameOfFocusedControl(), "alpha");
    // An unknown name clears the focus instead of leaving it where it was.
    state.FocusControl("nobody");
    EXPECT_EQ(state.keyboardControl, 0);
    EXPECT_EQ(state.GetNameOfFocusedControl(), "");
    End(state);
}

TEST_F(IMGUIStateTest, FilteredAndPerControlEventTypes)
{
    BehaviourGUIState ids;
    IMGUIState& state = Begin(kNativeEventMouseDown, ids, Vector2f(50, 50));
    // A clip that leaves the mouse outside.
    state.clipStack.Push(*state.currentEvent, Rectf(0, 0, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
    // The expected values below hold only while the mouse is outside the clip.
    ASSERT_FALSE(state.clipStack.IsMouseInside());

    struct Case
    {
        int type;
        bool enabled;
        int filtered;
    };
    // While enabled, presses, releases, drag hovers and drops are ignored outside the clip, but
    // mouse drags, keys and drag leave still pass. While disabled, input is ignored, yet repaint,
    // layout and used events keep their type.
    const Case cases[] = {
        {kNativeEventMouseDown, true, kNativeEventIgnore},     {kNativeEventMouseUp, true, kNativeEventIgnore},
        {kNativeEventDragHover, true, kNativeEventIgnore},      {kNativeEventDragDrop, true, kNativeEventIgnore},
        {kNativeEventMouseDrag, true, kNativeEventMouseDrag},
        {kNativeEventKeyPress, true, kNativeEventKeyPress},      {kNativeEventDragLeave, true, kNativeEventDragLeave},
        {kNativeEventKeyPress, false, kNativeEventIgnore},      {kNativeEventMouseDrag, false, kNativeEventIgnore},
        {kNativeEventRepaintPass, false, kNativeEventRepaintPass}, {kNativeEventLayoutPass, false, kNativeEventLayoutPass},
        {kNativeEventUsed, false, kNativeEventUsed},
    };
    for (const Case& c : cases)
    {
        // The type is rewritten in the current event, so the clip and mouse position stay the same
        // for all the cases.
        state.currentEvent->type = c.type;
        state.enabled = c.enabled;
        EXPECT_EQ(state.GetFilteredEventType(*state.currentEvent), c.filtered) << c.type << " " << c.enabled;
    }
    state.enabled = 1;

    // With a hot control, a release outside the clip reaches only it.
    state.globalControls->hotControl = 77;
    state.currentEvent->type = kNativeEventMouseUp;
    // The hot control gets the release although the filter alone would turn it into an ignored
    // event; a drag can then end outside the clip.
    EXPECT_EQ(NativeEvent::GetTypeForControl(state, *state.currentEvent, 77), kNativeEventMouseUp);
    EXPECT_EQ(NativeEvent::GetTypeForControl(state, *state.currentEvent, 78), kNativeEventIgnore);
    state.keyboardControl = 78;
    state.currentEvent->type = kNativeEventKeyPress;
    // Keys go by keyboard focus and not by the hot control, which is still 77 here.
    EXPECT_EQ(NativeEvent::GetTypeForControl(state, *state.currentEvent, 78), kNativeEventKeyPress);
    EXPECT_EQ(NativeEvent::GetTypeForControl(state, *state.currentEvent, 79), kNativeEventIgnore);
    state.enabled = 0;
    state.currentEvent->type = kNativeEventRepaintPass;
    // Control 79 is neither hot nor focused, and the GUI is disabled, but it still has to draw.
    EXPECT_EQ(NativeEvent::GetTypeForControl(state, *state.currentEvent, 79), kNativeEventRepaintPass);
    state.currentEvent->type = kNativeEventMouseUp;
    // Disabling the GUI takes the release away even from the hot control.
    EXPECT_EQ(NativeEvent::GetTypeForControl(state, *state.currentEvent, 77), kNativeEventIgnore);
    // Hot control and enabled flag live in shared state, so they are restored before the clip and
    // the call are closed.
    state.globalControls->hotControl = 0;
    state.enabled = 1;
    state.clipStack.Pop(*state.currentEvent);
    End(state);
}

TEST_F(IMGUIStateTest, BehaviourCallsStartFreshAndDropTooltips)
{
    BehaviourGUIState ids;
    IMGUIState& state = Begin(kNativeEventRepaintPass, ids);
    // Sets values that differ from the defaults, so the second Begin below can be seen to reset
    // them.
    state.color = ColorRGBAf(1, 0, 0, 1);
    state.depth = 9;
    state.enabled = 0;
    state.SetMouseTooltip(UTF16String("x"));
    state.keyboardControl = 3;
    End(state);
    EXPECT_EQ(state.mouseTooltip, nullptr);
    // Keyboard focus outlives the call, unlike the tooltip.
    EXPECT_EQ(state.keyboardControl, 3);
    EXPECT_EQ(state.onGUIDepth, 0);
    IMGUIState& again = Begin(kNativeEventRepaintPass, ids);
    EXPECT_EQ(again.depth, 1);
    EXPECT_EQ(again.enabled, 1);
    // Green was set to 0 with the red colour, so 1 shows that the colour is white again.
    EXPECT_EQ(again.color.g, 1.0f);
    // The count returns to 1 and not 2, because End had brought it back to 0.
    EXPECT_EQ(again.onGUIDepth, 1);
    End(again);
}
