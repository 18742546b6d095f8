/*
 * Drives the button and toggle controls directly, without a manager pass, and checks which events
 * they use and when they report a click or a new value. Run sets up the shared GUI state for one
 * event, calls the control and returns the event type it left behind. Presses and releases are
 * sent as separate calls, so the hot control in the global state and the fixture's ID list carry a
 * click from one call to the next.
 */
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIControls.h"
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"

namespace
{
// Each event goes to the controls inside one behaviour call, the way the
// pass delivers it; what the call did to the event is kept.
class IMGUIControlsTest : public IMGUIPassTest
{
protected:
    template <class Code>
    int Run(NativeEvent event, Code code)
    {
        IMGUIState& state = *IMGUIState::Get();
        state.SetMasterEvent(event);
        state.clipStack.BeginOnGUI(*state.currentEvent);
        state.BeginBehaviour(m_IDs);
        code(state);
        const int type = state.currentEvent->type;
        state.EndBehaviour();
        state.clipStack.EndOnGUI(*state.currentEvent);
        return type;
    }
    // Returns whether the button reported a click; the optional pointer receives the event type
    // afterwards, where kNativeEventUsed means the button consumed it.
    bool Button(NativeEvent event, int* type = nullptr)
    {
        bool clicked = false;
        const int after =
            Run(event, [&](IMGUIState& s) { clicked = IMGUI::DoButton(s, m_Rect, m_Content, m_Style); });
        if (type != nullptr)
            *type = after;
        return clicked;
    }
    int Hot() const { return GetGUIGlobalControlState().hotControl; }

    // Kept across calls so that the button has the same ID on press and release; with a new list
    // the release would not match the hot control.
    BehaviourGUIState m_IDs;
    GUIStyle m_Style;
    GUIContent m_Content;
    // Covers x 10 to 110 and y 10 to 30, so (20, 15) is inside and (300, 15) is outside.
    Rectf m_Rect = Rectf(10, 10, 100, 20);
};
} // namespace

TEST_F(IMGUIControlsTest, ButtonClicksOnlyWhenPressedAndReleasedInside)
{
    int type = 0;
    EXPECT_FALSE(Button(Event(kNativeEventMouseDown, 20, 15), &type));
    EXPECT_EQ(type, kNativeEventUsed);
    const int id = Hot();
    ASSERT_NE(id, 0);
    EXPECT_FALSE(Button(Event(kNativeEventMouseDrag, 300, 15), &type));
    EXPECT_EQ(type, kNativeEventUsed); // a drag while hot is the button's
    EXPECT_FALSE(Button(Event(kNativeEventMouseUp, 300, 15), &type)); // released outside
    EXPECT_EQ(type, kNativeEventUsed);
    // The release ends the hot state even though it did not count as a click.
    EXPECT_EQ(Hot(), 0);

    // Pressed outside, released inside: the button was never hot.
    EXPECT_FALSE(Button(Event(kNativeEventMouseDown, 300, 15), &type));
    // A press that misses leaves the event untouched for other controls.
    EXPECT_EQ(type, kNativeEventMouseDown);
    EXPECT_FALSE(Button(Event(kNativeEventMouseUp, 20, 15), &type));
    EXPECT_EQ(type, kNativeEventMouseUp);

    // The full click.
    Button(Event(kNativeEventMouseDown, 20, 15));
    IMGUIState::Get()->changed = 0;
    EXPECT_TRUE(Button(Event(kNativeEventMouseUp, 21, 16)));
    EXPECT_EQ(Hot(), 0);
}

TEST_F(IMGUIControlsTest, ButtonAnswersSpaceOnlyWhenItHasKeyboardFocus)
{
    // A layout call gives the button its ID, and as the sole control it is the last entry in the
    // list.
    Button(Event(kNativeEventLayoutPass));
    const int id = m_IDs.idList.back().id;
    // Character 32 is space.
    EXPECT_FALSE(Button(Key(32)));
    IMGUIState::Get()->keyboardControl = id;
    int type = 0;
    EXPECT_TRUE(Button(Key(32), &type));
    EXPECT_EQ(type, kNativeEventUsed);
    EXPECT_FALSE(Button(Key('a')));
    IMGUIState::Get()->keyboardControl = 0;
}

TEST_F(IMGUIControlsTest, ToggleFlipsOnReleaseOverItOrSpace)
{
    // The toggle takes its ID from the caller, so the test can give it keyboard focus without
    // looking an ID up.
    const int id = 555;
    auto toggle = [&](NativeEvent event, bool value, int* type = nullptr)
    {
        bool result = value;
        const int after = Run(event, [&](IMGUIState& s)
                              { result = IMGUI::DoToggle(s, m_Rect, value, m_Content, m_Style, id); });
        if (type != nullptr)
            *type = after;
        return result;
    };
    int type = 0;
    EXPECT_FALSE(toggle(Event(kNativeEventMouseDown, 20, 15), false, &type)); // a press keeps the value
    EXPECT_EQ(type, kNativeEventUsed);
    EXPECT_TRUE(toggle(Event(kNativeEventMouseUp, 20, 15), false));
    EXPECT_EQ(Hot(), 0);
    EXPECT_TRUE(toggle(Key(32), true)); // not focused: unchanged

    IMGUIState::Get()->keyboardControl = id;
    IMGUIState::Get()->changed = 0;
    bool changed = false;
    // Type and changed flag are checked inside the call, before EndBehaviour runs.
    Run(Key(32), [&](IMGUIState& s)
        {
            EXPECT_FALSE(IMGUI::DoToggle(s, m_Rect, true, m_Content, m_Style, id));
            EXPECT_EQ(s.currentEvent->type, kNativeEventUsed);
            changed = s.changed != 0;
        });
    EXPECT_TRUE(changed);
    IMGUIState::Get()->keyboardControl = 0;
}

TEST_F(IMGUIControlsTest, WhileAnotherControlIsHotAPressOutsideTheClipMissesTheButton)
{
    // Stands for some other control that is holding the mouse; the button must not take over.
    GetGUIGlobalControlState().hotControl = 999999;
    int type = 0;
    Run(Event(kNativeEventMouseDown, 20, 15),
        [&](IMGUIState& s)
        {
            // The button sits in a clip that leaves the mouse outside.
            s.clipStack.Push(*s.currentEvent, Rectf(200, 200, 50, 50), Vector2f(0, 0), Vector2f(0, 0), false);
            // The rectangle covers (20, 15) whether it is measured from the screen or from the
            // clip's corner, so the clip alone makes the press miss.
            IMGUI::DoButton(s, Rectf(-200, -200, 400, 400), m_Content, m_Style);
            type = s.currentEvent->type;
            s.clipStack.Pop(*s.currentEvent);
        });
    EXPECT_EQ(type, kNativeEventMouseDown);
    EXPECT_EQ(Hot(), 999999);
    // The hot control is global state, so it is released for the tests that follow.
    GetGUIGlobalControlState().hotControl = 0;
}
