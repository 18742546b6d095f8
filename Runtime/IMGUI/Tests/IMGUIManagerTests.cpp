/*
 * Checks how the manager's pass walks its callees: the order by depth, where windows fit in, when
 * a used event stops the walk, how tab moves focus and how events are queued. Callees log their
 * name and event type before running their own code, so the log shows the exact order of calls.
 * Layout-using callees get a layout call before the real event, while the others are marked
 * "nolayout" and are served first. Input goes front to back and drawing runs back to front.
 */
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/Utilities/SystemClock.h"

namespace
{
typedef std::vector<std::string> Log;

// A window function that logs "window<id>:<type>".
TestWindowFunction::Code LogWindow(std::vector<std::string>& log)
{
    // The log is captured by reference and must outlive the returned function.
    return [&log](IMGUIState& inner, int id)
    { log.push_back("window" + std::to_string(id) + ":" + std::to_string(inner.currentEvent->type)); };
}

// Declares window 1 at (100, 100, 50, 50) with the function.
void DeclareWindow(IMGUIState& state, const TestWindowFunction& function)
{
    // The returned rectangle is dropped, so the window is declared at the same place on each call.
    GUIWindows::DoWindow(state, 1, Rectf(100, 100, 50, 50), function.Declaration(), GUIContent(), false, false);
}

// Drops the lines that end with the given text. The length is tested first because the subtraction
// would wrap around for a shorter line. With ":8", "d0:8" goes and "plain:1:nolayout" stays.
Log Without(const Log& log, const std::string& type)
{
    Log kept;
    for (const std::string& line : log)
        if (line.size() < type.size() || line.compare(line.size() - type.size(), type.size(), type) != 0)
            kept.push_back(line);
    return kept;
}
} // namespace

TEST_F(IMGUIPassTest, WindowsComeBetweenDepthsInBothDirections)
{
    TestWindowFunction window(LogWindow(m_Log));
    NativeGUICallee front(m_Log, "d0", true, [&](IMGUIState& s, NativeGUICallee&) { DeclareWindow(s, window); });
    front.depth = 0;
    NativeGUICallee back(m_Log, "d5", true);
    back.depth = 5;
    Add(back);
    // Added after the deeper callee, so the expected order must come from depth and not from
    // registration.
    Add(front);

    // The point lies inside the window, which spans 100 to 150 both ways.
    Send(Event(kNativeEventMouseDown, 120, 120));
    EXPECT_EQ(Without(m_Log, ":8"), (Log{"d0:0", "window1:0", "d5:0"}));
    m_Log.clear();
    Repaint();
    // Drawing reverses the input order, so what gets input first ends up on top.
    EXPECT_EQ(Without(m_Log, ":8"), (Log{"d5:7", "window1:7", "d0:7"}));
}

TEST_F(IMGUIPassTest, AtTheStartingDepthWindowsGetInputFirstAndDrawLast)
{
    TestWindowFunction window(LogWindow(m_Log));
    NativeGUICallee a(m_Log, "a", true, [&](IMGUIState& s, NativeGUICallee&) { DeclareWindow(s, window); });
    NativeGUICallee b(m_Log, "b", true);
    Add(a);
    Add(b);
    Send(Event(kNativeEventMouseDown, 120, 120));
    // The layout calls for both callees and the window come before the press; then the window gets
    // it ahead of the callees, although one of them declared it.
    EXPECT_EQ(m_Log, (Log{"a:8", "b:8", "window1:8", "window1:0", "a:0", "b:0"}));
    m_Log.clear();
    Repaint();
    EXPECT_EQ(m_Log, (Log{"a:8", "b:8", "window1:8", "b:7", "a:7", "window1:7"}));
}

TEST_F(IMGUIPassTest, UsedPressStopsLaterCalleesAndKeepsKeyboardControl)
{
    NativeGUICallee user(m_Log, "user", true, [](IMGUIState& s, NativeGUICallee&)
                         { if (s.currentEvent->type == kNativeEventMouseDown) s.currentEvent->type = kNativeEventUsed; });
    NativeGUICallee later(m_Log, "later", true);
    Add(user);
    Add(later);
    // An arbitrary focused ID, there to show whether the press clears it.
    Manager().GetSavedFocus().keyboardControl = 42;
    Send(Event(kNativeEventMouseDown));
    EXPECT_EQ(Without(m_Log, ":8"), (Log{"user:0"}));
    EXPECT_EQ(Manager().GetSavedFocus().keyboardControl, 42);
    EXPECT_TRUE(Manager().GetMouseUsed());

    // Nobody uses it: a click on nothing removes keyboard focus.
    user.code = nullptr;
    // Both callees now just log, so the press stays unused.
    Send(Event(kNativeEventMouseDown));
    EXPECT_EQ(Manager().GetSavedFocus().keyboardControl, 0);
    // The repaint clears the flag before drawing.
    Repaint();
    EXPECT_FALSE(Manager().GetMouseUsed());
}

TEST_F(IMGUIPassTest, CalleeWithoutLayoutThatUsesTheEventStopsTheLayoutOnes)
{
    NativeGUICallee layout(m_Log, "layout", true);
    // Registered after the layout user but called before it, and using the release here also keeps
    // it from the next callee.
    NativeGUICallee plain(m_Log, "plain", false, [](IMGUIState& s, NativeGUICallee&) { s.currentEvent->type = kNativeEventUsed; });
    NativeGUICallee plain2(m_Log, "plain2", false);
    Add(layout);
    Add(plain);
    Add(plain2);
    Send(Event(kNativeEventMouseUp));
    // The layout pass of the layout user still runs; its event call does not.
    EXPECT_EQ(m_Log, (Log{"plain:1:nolayout", "layout:8"}));
}

TEST_F(IMGUIPassTest, EqualDepthsKeepRegistrationOrderBothWays)
{
    NativeGUICallee a(m_Log, "a", true), b(m_Log, "b", true), c(m_Log, "c", true);
    // With equal depths, only the order of the Add calls is left to sort by.
    a.depth = b.depth = c.depth = 3;
    Add(a);
    Add(b);
    Add(c);
    Send(Event(kNativeEventKeyPress));
    EXPECT_EQ(Without(m_Log, ":8"), (Log{"a:4", "b:4", "c:4"}));
    m_Log.clear();
    Repaint();
    // Repaint walks the whole order backwards, ties included, so the first registered is drawn
    // last.
    EXPECT_EQ(Without(m_Log, ":8"), (Log{"c:7", "b:7", "a:7"}));
}

TEST_F(IMGUIPassTest, TabCyclesAcrossBehavioursInBothDirections)
{
    std::vector<int> ids;
    // Each callee asks for two keyboard controls, which gives four tab stops spread over two ID
    // lists.
    auto twoFields = [&ids](IMGUIState& s, NativeGUICallee&)
    {
        for (int i = 0; i < 2; ++i)
        {
            const int id = s.GetControlID(7, kGUIFocusKeyboard);
            // IDs are collected in the first layout calls alone; the limit of four keeps the
            // layouts of the later key events from adding them again.
            if (s.currentEvent->type == kNativeEventLayoutPass && ids.size() < 4)
                ids.push_back(id);
        }
    };
    NativeGUICallee first(m_Log, "first", true, twoFields), second(m_Log, "second", true, twoFields);
    Add(first);
    Add(second);
    Repaint();
    // Stops the test here if an ID is missing, since the table below indexes all four.
    ASSERT_EQ(ids.size(), 4u);

    struct Case
    {
        int from;
        bool shift;
        int to;
    };
    const Case cases[] = {
        {ids[1], false, ids[2]}, // across behaviours
        {ids[3], false, ids[0]}, // wraps to the first
        {ids[2], true, ids[1]},  // backwards across
        {ids[0], true, ids[3]},  // wraps to the last
        {0, false, ids[0]},      // nothing focused: the first
    };
    for (const Case& c : cases)
    {
        Manager().GetSavedFocus().keyboardControl = c.from;
        // Character 9 is tab, and modifier 1 is shift, which reverses the direction.
        Send(Key(9, c.shift ? 1 : 0));
        EXPECT_EQ(Manager().GetSavedFocus().keyboardControl, c.to) << c.from << (c.shift ? " shift" : "");
    }
    // Back-tab is character 25.
    Manager().GetSavedFocus().keyboardControl = ids[2];
    Send(Key(25, 1));
    EXPECT_EQ(Manager().GetSavedFocus().keyboardControl, ids[1]);

    // Nothing focusable: focus goes to 0.
    first.code = second.code = nullptr;
    Manager().GetSavedFocus().keyboardControl = ids[1];
    Send(Key(9));
    EXPECT_EQ(Manager().GetSavedFocus().keyboardControl, 0);
}

TEST_F(IMGUIPassTest, CalleesThatUnlinkOrDestroyOthersDoNotBreakTheWalk)
{
    // Allocated with new because it is deleted in the middle of a pass.
    NativeGUICallee* victim = new NativeGUICallee(m_Log, "victim", true);
    NativeGUICallee quitter(m_Log, "quitter", false,
                            [&victim](IMGUIState&, NativeGUICallee& self)
                            {
                                // The callee unlinks itself while the pass is calling it, and the
                                // walk must still find the next one.
                                self.node.RemoveFromList();
                                delete victim; // collected already: the pass must not call it again
                                victim = nullptr;
                            });
    // Comes after the callee that unlinks itself, so its log line proves that the walk went on.
    NativeGUICallee last(m_Log, "last", false);
    NativeGUICallee layout(m_Log, "layout", true);
    Add(*victim);
    Add(quitter);
    Add(last);
    Add(layout);
    Send(Event(kNativeEventKeyPress));
    // The victim uses layout and its turn would come after the plain callees. By then it is
    // deleted, so it logs neither layout nor the key event.
    EXPECT_EQ(m_Log, (Log{"quitter:4:nolayout", "last:4:nolayout", "layout:8", "layout:4"}));
    m_Log.clear();
    Send(Event(kNativeEventKeyPress));
    // The unlinked callee is still alive but is no longer called.
    EXPECT_EQ(m_Log, (Log{"last:4:nolayout", "layout:8", "layout:4"}));
}

TEST_F(IMGUIPassTest, NoCalleesEndsThePassAtOnce)
{
    Manager().GetSavedFocus().keyboardControl = 5;
    Send(Event(kNativeEventMouseDown));
    // With no callees, even an unused press leaves the focus alone, unlike a click that callees
    // saw and ignored.
    EXPECT_EQ(Manager().GetSavedFocus().keyboardControl, 5);
    EXPECT_FALSE(Manager().GetMouseUsed());
}

namespace
{
// A global, because the clock is installed as a plain function pointer and cannot capture a test's
// variable.
double g_FakeSeconds = 0.0;
double FakeClock() { return g_FakeSeconds; }
} // namespace

TEST_F(IMGUIPassTest, QueueKeepsMotionOutAndStampsInputTime)
{
    NativeGUICallee watcher(m_Log, "w", false,
                            [this](IMGUIState& s, NativeGUICallee&)
                            {
                                m_Log.push_back(std::to_string(int(s.currentEvent->mousePosition[0])) + "," +
                                                std::to_string(int(s.currentEvent->mousePosition[1])));
                            });
    Add(watcher);
    SetSecondsSinceStartupFunction(&FakeClock);
    g_FakeSeconds = 2.5;
    Manager().QueueEvent(Event(kNativeEventMouseMove, 30, 40)); // never queued, not an input stamp
    EXPECT_EQ(Manager().GetQueuedEventCount(), 0u);
    // The clock already reads 2.5, so a value of 0 shows that the mouse move was not stamped.
    EXPECT_EQ(Manager().GetLastInputTime(), 0.0f);
    Manager().QueueEvent(Event(kNativeEventIgnore, 99, 99)); // changes nothing
    // The move was still recorded as the last event, and the ignored event at (99, 99) did not
    // replace it.
    EXPECT_EQ(Manager().GetLastEvent().mousePosition[0], 30.0f);
    Manager().DispatchQueuedEvents();
    EXPECT_TRUE(m_Log.empty());
    Manager().Repaint();
    // The repaint has no queued event to go by, so it takes the mouse position from the last
    // recorded one.
    EXPECT_EQ(m_Log, (Log{"w:7:nolayout", "30,40"}));

    m_Log.clear();
    g_FakeSeconds = 4.0;
    Manager().QueueEvent(Event(kNativeEventMouseDown, 1, 2));
    Manager().QueueEvent(Event(kNativeEventMouseDrag, 3, 4));
    // Stamped when the events are queued, before any of them is dispatched.
    EXPECT_EQ(Manager().GetLastInputTime(), 4.0f);
    g_FakeSeconds = 6.0;
    Manager().QueueEvent(Event(kNativeEventKeyPress));
    EXPECT_EQ(Manager().GetLastInputTime(), 6.0f);
    Manager().DispatchQueuedEvents();
    EXPECT_EQ(Manager().GetQueuedEventCount(), 0u);
    // Events come out in the order they were queued, each with its own mouse position; the key
    // press was made without one and shows 0,0.
    EXPECT_EQ(m_Log, (Log{"w:0:nolayout", "1,2", "w:3:nolayout", "3,4", "w:4:nolayout", "0,0"}));
    // Removes the fake clock, which would otherwise stay installed after this test.
    SetSecondsSinceStartupFunction(nullptr);
}
