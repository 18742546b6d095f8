/*
 * Tests how windows declared through GUIWindows::DoWindow are stacked, focused, dragged, made
 * modal and destroyed. The fixture registers one callee that declares the current list of windows
 * whenever it is called, and all the windows share one function that logs the event it was given.
 * A test edits the list, sends an event or repaints, and then compares the log, the returned
 * rectangles and the saved window set. Tests that send input repaint first, so the windows already
 * exist when the event arrives.
 */
#include <map>
#include <memory>
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
struct WindowSpec
{
    int id;
    // Declare overwrites this with the rectangle DoWindow returns, so a test that wants the
    // original position back must assign the list again.
    Rectf rect;
    bool modal = false;
};

// One layout-using callee that declares the windows of the list (and so
// runs their functions); each window's function logs, may drag and
// records what it saw.
class GUIWindowsTest : public IMGUIPassTest
{
protected:
    void SetUp() override
    {
        IMGUIPassTest::SetUp();
        // Both objects capture the fixture and are owned by it, and the function is made before
        // the callee that declares windows with it is added to the pass.
        m_Function = std::make_unique<TestWindowFunction>([this](IMGUIState& s, int id) { WindowFunction(s, id); });
        m_Declarer = std::make_unique<NativeGUICallee>(m_Log, "b", true,
                                                       [this](IMGUIState& s, NativeGUICallee&) { Declare(s); });
        Add(*m_Declarer);
    }

    void Declare(IMGUIState& state)
    {
        // As scripts do: the returned rectangle is the next declaration's.
        for (WindowSpec& spec : m_Windows)
        {
            // DoWindow reads the old rectangle before the assignments store its result under the
            // window's ID and in the list. A window dragged from x 10 to 60 is therefore declared
            // at 60 from then on.
            spec.rect = m_Returned[spec.id] = GUIWindows::DoWindow(state, spec.id, spec.rect, m_Function->Declaration(),
                                                                   GUIContent(), false, spec.modal);
        }
    }

    void WindowFunction(IMGUIState& state, int id)
    {
        // The entry is the window's ID and the event type as a number: "w1:0" is window 1
        // receiving a mouse press, and 7 and 8 stand for the repaint and layout passes.
        m_Log.push_back("w" + std::to_string(id) + ":" + std::to_string(state.currentEvent->type));
        // Depth and colour hold what the latest window call saw, while hover is kept per ID
        // because windows in front of and behind a modal one differ.
        m_InsideDepth = state.depth;
        m_InsideColor = state.color;
        m_HoverEnabled[id] = state.globalControls->hoverEnabled;
        // The drag area is far larger than the test windows, so a press anywhere inside a window
        // can start a drag.
        if (m_Drag)
            GUIWindows::DragWindow(state, Rectf(0, 0, 1000, 1000));
        if (m_ConsumeIn == id && state.currentEvent->type != kNativeEventRepaintPass &&
            state.currentEvent->type != kNativeEventLayoutPass)
            state.currentEvent->type = kNativeEventUsed;
    }

    // Looked up afresh on each call, since it comes from the manager's saved focus; the first test
    // asserts that it is not null after a repaint.
    GUIWindowSet* Set() { return Manager().GetSavedFocus().windows; }

    std::unique_ptr<TestWindowFunction> m_Function;
    std::unique_ptr<NativeGUICallee> m_Declarer;
    std::vector<WindowSpec> m_Windows;
    std::map<int, Rectf> m_Returned;
    bool m_Drag = false;
    int m_ConsumeIn = 0;
    int m_InsideDepth = 0;
    ColorRGBAf m_InsideColor;
    std::map<int, bool> m_HoverEnabled;
};

// Keeps the lines that start with the given character and drops layout entries, which would
// otherwise appear beside the event under test. With 'w', "w1:0" stays while "w1:8" is left out.
std::vector<std::string> Only(const std::vector<std::string>& log, char first)
{
    std::vector<std::string> kept;
    for (const std::string& line : log)
        if (!line.empty() && line[0] == first && line.find(":8") == std::string::npos)
            kept.push_back(line);
    return kept;
}
} // namespace

TEST_F(GUIWindowsTest, ClickBringsToFrontFocusesAndReachesTheWindow)
{
    // The two windows share the square from (50, 50) to (100, 100), which makes the stacking order
    // decide who gets a press there.
    m_Windows = {{1, Rectf(0, 0, 100, 100)}, {2, Rectf(50, 50, 100, 100)}};
    Repaint();
    ASSERT_NE(Set(), nullptr);
    m_Log.clear();
    Send(Event(kNativeEventMouseDown, 10, 10)); // only window 1 is there
    EXPECT_EQ(Only(m_Log, 'w'), (std::vector<std::string>{"w1:0"}));
    EXPECT_EQ(Set()->focusedWindowID, 1);
    // The front of the list is the front window on screen, so a click moves the window to index 0.
    EXPECT_EQ(Set()->windowList[0]->id, 1);
    // Window 2 over the overlap after clicking it.
    Send(Event(kNativeEventMouseDown, 140, 140));
    EXPECT_EQ(Set()->windowList[0]->id, 2);
    m_Log.clear();
    // The point (75, 75) lies in both windows, and window 1 must not log anything for it.
    Send(Event(kNativeEventMouseDown, 75, 75)); // the overlap: the front one gets it
    EXPECT_EQ(Only(m_Log, 'w'), (std::vector<std::string>{"w2:0"}));

    // Windows draw back to front.
    m_Log.clear();
    Repaint();
    EXPECT_EQ(Only(m_Log, 'w'), (std::vector<std::string>{"w1:7", "w2:7"}));

    // Empty space unfocuses.
    Send(Event(kNativeEventMouseDown, 500, 500));
    // The value -1 means that no window has focus.
    EXPECT_EQ(Set()->focusedWindowID, -1);
}

TEST_F(GUIWindowsTest, UndeclaredWindowsAreDestroyedAndForgotten)
{
    m_Windows = {{1, Rectf(0, 0, 100, 100)}, {2, Rectf(200, 0, 100, 100)}};
    Repaint();
    // Window 1 is left out of this pass, which is what destroys it.
    m_Windows = {{2, Rectf(200, 0, 100, 100)}};
    Repaint();
    ASSERT_EQ(Set()->windowList.size(), 1u);
    EXPECT_EQ(Set()->windowList[0]->id, 2);
    // Window 1 returns with another rectangle. The x of 5 shows that the new declaration counts
    // and nothing is left of the earlier window at 0.
    m_Windows = {{1, Rectf(5, 5, 10, 10)}, {2, Rectf(200, 0, 100, 100)}};
    Repaint();
    EXPECT_EQ(m_Returned[1].x, 5.0f);
}

TEST_F(GUIWindowsTest, DraggedPositionWinsOverTheNextDeclaration)
{
    m_Windows = {{1, Rectf(10, 10, 100, 50)}};
    Repaint();
    // Dragging is switched on after the first repaint, so the press, the drag and the release all
    // reach DragWindow.
    m_Drag = true;
    Send(Event(kNativeEventMouseDown, 20, 20));
    NativeEvent drag = Event(kNativeEventMouseDrag, 70, 45);
    // The delta agrees with the mouse path from (20, 20) to (70, 45). Added to the window's origin
    // (10, 10) it gives the (60, 35) expected below.
    drag.delta[0] = 50;
    drag.delta[1] = 25;
    Send(drag);
    Send(Event(kNativeEventMouseUp, 70, 45));
    // The release must give up the hot control that the drag took, or later input would still
    // belong to the window.
    EXPECT_EQ(GetGUIGlobalControlState().hotControl, 0);
    m_Drag = false;
    Repaint();
    const Rectf got = m_Returned[1];
    EXPECT_EQ(got.x, 60.0f);
    EXPECT_EQ(got.y, 35.0f);
    EXPECT_EQ(got.width, 100.0f);
    EXPECT_EQ(got.height, 50.0f);
    // The declaration in the repaint has picked up the dragged position, so the mark is cleared
    // and later declarations can place the window again.
    EXPECT_FALSE(Set()->windowList[0]->moved);
}

TEST_F(GUIWindowsTest, ModalWindowTakesClicksAndHidesHover)
{
    m_Windows = {{1, Rectf(0, 0, 100, 100)}, {2, Rectf(200, 200, 50, 50), true}};
    Repaint();
    ASSERT_NE(Set()->modalWindow, nullptr);
    std::vector<int> seen;
    // A second callee, outside any window, records the event type it is handed while the modal
    // window is open.
    NativeGUICallee watcher(m_Log, "x", true,
                            [&seen](IMGUIState& s, NativeGUICallee&) { seen.push_back(s.currentEvent->type); });
    Add(watcher);
    m_Log.clear();
    Send(Event(kNativeEventMouseDown, 10, 10)); // on window 1, behind the modal
    // The point (10, 10) is outside the modal window too, yet the modal window receives the press
    // and window 1 gets none.
    EXPECT_EQ(Only(m_Log, 'w'), (std::vector<std::string>{"w2:0"}));
    EXPECT_EQ(seen.back(), kNativeEventIgnore);
    EXPECT_EQ(Set()->focusedWindowID, 2);
    // Drawn last, and hover is off behind it.
    m_Log.clear();
    Repaint();
    EXPECT_EQ(Only(m_Log, 'w'), (std::vector<std::string>{"w1:7", "w2:7"}));
    EXPECT_FALSE(m_HoverEnabled[1]);
    EXPECT_TRUE(m_HoverEnabled[2]); // the modal itself shows hover
}

TEST_F(GUIWindowsTest, SecondModalWindowIsRefused)
{
    m_Windows = {{1, Rectf(0, 0, 10, 10), true}, {2, Rectf(20, 20, 30, 30), true}};
    // The capture has to exist before the repaint, because the message is reported while the
    // windows are being declared.
    ReportCapture capture;
    Repaint();
    // At least one rather than exactly one: a repaint calls a layout-using callee for layout and
    // again for drawing, and each call declares both windows.
    EXPECT_GE(capture.Count("You cannot show two modal windows at once"), 1);
    // A refused declaration hands its rectangle back unchanged.
    EXPECT_EQ(m_Returned[2].x, 20.0f);
    // The accepted modal window is held in modalWindow and not in the list, so the list stays
    // empty.
    EXPECT_EQ(Set()->windowList.size(), 0u);
    EXPECT_EQ(Set()->modalWindow->id, 1);
}

TEST_F(GUIWindowsTest, InsideAWindowDepthIsOneAndColoursWhite)
{
    m_Windows = {{1, Rectf(0, 0, 100, 100)}};
    // Replaces the callee's code so that depth and colour are changed before the windows are
    // declared; the window function must see neither the 4 nor the 0.5.
    m_Declarer->code = [this](IMGUIState& s, NativeGUICallee&)
    {
        s.depth = 4;
        s.color = ColorRGBAf(0.5f, 0, 0, 1);
        Declare(s);
    };
    Repaint();
    EXPECT_EQ(m_InsideDepth, 1);
    EXPECT_EQ(m_InsideColor.r, 1.0f);
    EXPECT_EQ(Set()->windowList[0]->savedColor.r, 0.5f); // the frame's colours
}

TEST_F(GUIWindowsTest, DragOutsideAWindowIsAnError)
{
    ReportCapture capture;
    // No pass is running here, so there is no current window to drag.
    GUIWindows::DragWindow(*IMGUIState::Get(), Rectf(0, 0, 10, 10));
    EXPECT_EQ(capture.Count("Dragwindow can only be called within a window callback"), 1);
}
