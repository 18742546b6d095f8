/*
 * Tests touch input from recorded script lines to what game scripts and the GUI see. Most touch
 * tests parse a script, let a player deliver the lines due at a tick, then call AgeTouchSlots,
 * which closes the batch and derives mouse state from the fingers. Only after that call do the
 * touch queries show the tick, and ClearFrameEvents must follow before the next one. Other tests
 * cover the script parser itself, the tracker feed, ownership in NativeEvent copies, and a window
 * mouse acting as a finger. Script coordinates run down from the top of a 320 by 480 view, while
 * touch positions run up from the bottom.
 */
#include <cfloat>
#include <cstdio>
#include "Runtime/Input/InputScript.h"
#include "Runtime/Input/TrackerFeed.h"
#include "Runtime/Input/Tests/InputTestSupport.h"
#include "Runtime/Input/WindowMouseFinger.h"

namespace
{
// The table is indexed by the numeric phase, so its order must follow the phase values zero to
// four; other values give a question mark.
const char* PhaseName(int phase)
{
    static const char* const kNames[] = {"began", "moved", "stationary", "ended", "cancelled"};
    return phase >= 0 && phase <= 4 ? kNames[phase] : "?";
}

// What the scripts see at one tick: the touches and the emulated mouse buttons.
std::string TraceFrame(uint32_t tick, const InputManager& input)
{
    char line[160];
    std::string out;
    snprintf(line, sizeof(line), "%u: count %u mouse %d%d%d", tick, TouchCount(), input.GetMouseButton(0),
             input.GetMouseButton(1), input.GetMouseButton(2));
    out += line;
    for (uint32_t i = 0; i < TouchCount(); ++i)
    {
        Touch t;
        // The count and the lookup must agree: an index below TouchCount() has to yield a touch.
        EXPECT_TRUE(GetTouchByIndex(i, t));
        snprintf(line, sizeof(line), " [%d %s (%g,%g) d(%g,%g)]", t.fingerId, PhaseName(t.phase), t.position[0],
                 t.position[1], t.deltaPosition[0], t.deltaPosition[1]);
        out += line;
    }
    return out + "\n";
}

// Plays the script tick by tick as the host does: events, then the tick's
// completion of the batch, then the frame (traced), then the frame's end.
std::string Play(const char* scriptText, uint32_t ticks, InputManager& input,
                 std::vector<std::string>* errors = nullptr)
{
    InputScript script;
    EXPECT_TRUE(script.Parse(scriptText));
    InputScriptPlayer player(script, PlatformView{320, 480});
    std::string trace;
    for (uint32_t tick = 0; tick < ticks; ++tick)
    {
        // A fresh capture for each tick, so that errors[n] holds the reports of tick n alone.
        ReportCapture capture;
        player.DeliverDue(tick, tick / 60.0);
        if (errors)
            errors->push_back(capture.Stop());
        // Moves the frame counter on, which makes this tick's slots visible; tracing before it
        // would show the previous tick.
        AgeTouchSlots();
        trace += TraceFrame(tick, input);
        // Ends the frame for the input manager, so one tick's key edges do not leak into the next.
        input.ClearFrameEvents();
    }
    return trace;
}

class TouchTest : public InputFixture
{
};
} // namespace

// Covers the whole path in one comparison: position flip, merged moves, idle ticks, the delayed
// end of a short tap, slot reuse and emulated buttons. The number in brackets is the slot, not the
// script's touch number, so script touch 1 shows up as finger 0 once that slot is free again.
TEST_F(TouchTest, GoldenTraceOfAScriptedRun)
{
    const char* script = "# one finger drags, then a tap that begins and ends between two ticks\n"
                         "f1 touch 0 began 100 200\n"
                         "f2 touch 0 moved 110 190\n"
                         "f2 touch 0 moved 120 180\n"
                         "f4 touch 0 ended 120 180\n"
                         "f5 touch 1 began 10 10 2\n"
                         "f5 touch 1 ended 10 10 2\n"
                         "f9 touch 2 began 300 0\n"
                         "f9 touch 3 began 20 480\n"
                         "f10 touch 3 moved 40 360\n"
                         "f11 touch 2 ended 300 0\n"
                         "f11 touch 3 ended 40 360\n";
    // Worked values: y 200 of 480 becomes 280. At tick 2 two moves of (10,-10) in the view add up
    // to d(20,20). Tick 3 has no event and turns stationary. The tap of tick 5 shows its begin
    // there and its end at 6. At tick 10 the second finger goes from (20,0) to (40,120), so
    // d(20,120).
    const std::string expected = "0: count 0 mouse 000\n"
                                 "1: count 1 mouse 100 [0 began (100,280) d(0,0)]\n"
                                 "2: count 1 mouse 100 [0 moved (120,300) d(20,20)]\n"
                                 "3: count 1 mouse 100 [0 stationary (120,300) d(0,0)]\n"
                                 "4: count 1 mouse 000 [0 ended (120,300) d(0,0)]\n"
                                 "5: count 1 mouse 100 [0 began (10,470) d(0,0)]\n"
                                 "6: count 1 mouse 000 [0 ended (10,470) d(0,0)]\n"
                                 "7: count 0 mouse 000\n"
                                 "8: count 0 mouse 000\n"
                                 "9: count 2 mouse 110 [0 began (300,480) d(0,0)] [1 began (20,0) d(0,0)]\n"
                                 "10: count 2 mouse 110 [0 stationary (300,480) d(0,0)] [1 moved (40,120) d(20,120)]\n"
                                 "11: count 2 mouse 000 [0 ended (300,480) d(0,0)] [1 ended (40,120) d(0,0)]\n"
                                 "12: count 0 mouse 000\n";
    EXPECT_EQ(Play(script, 13, *input), expected);
}

// Three later events share the second tick, each 0.1 seconds after the one before. The first of
// them clears the slot's sums, then each adds its own step: 0.1 + 0.1 + 0.1 = 0.3 seconds, and two
// moves of 10 down give -20 in y.
TEST_F(TouchTest, MovesBetweenTicksAddTheirTimes)
{
    InputScript script;
    ASSERT_TRUE(script.Parse("t0.5 touch 0 began 0 0\n"
                             "t0.6 touch 0 moved 0 10\n"
                             "t0.7 touch 0 moved 0 20\n"
                             "t0.8 touch 0 stationary 0 20\n"));
    InputScriptPlayer player(script, PlatformView{320, 480});
    player.DeliverDue(0, 0.55);
    AgeTouchSlots();
    player.DeliverDue(1, 1.0);
    AgeTouchSlots();
    Touch t;
    ASSERT_TRUE(GetTouchByIndex(0, t));
    EXPECT_EQ(t.phase, kTouchMoved); // a stationary event after moves leaves it moved
    // Compared with a tolerance because slots keep their time stamps as floats.
    EXPECT_NEAR(t.deltaTime, 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(t.deltaPosition[1], -20.0f);
    // Held and not moving: stationary with the delta time of its last event.
    AgeTouchSlots();
    ASSERT_TRUE(GetTouchByIndex(0, t));
    EXPECT_EQ(t.phase, kTouchStationary);
    EXPECT_NEAR(t.deltaTime, 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(t.deltaPosition[1], 0.0f);
}

// The fingers at (100,100) and (200,300) average to (150,200) in the view, which is y 280 counted
// from the bottom. The number of held fingers decides the buttons, so lifting either finger
// releases button 1 and leaves button 0 down.
TEST_F(TouchTest, TwoFingersHoldMouseButtonsZeroAndOneAtTheirMidpoint)
{
    InputScript script;
    ASSERT_TRUE(script.Parse("f0 touch 0 began 100 100\n"
                             "f0 touch 1 began 200 300\n"
                             "f1 touch 1 ended 200 300\n"));
    InputScriptPlayer player(script, PlatformView{320, 480});
    player.DeliverDue(0, 0);
    AgeTouchSlots();
    EXPECT_TRUE(input->GetMouseButton(0));
    EXPECT_TRUE(input->GetMouseButton(1));
    EXPECT_FALSE(input->GetMouseButton(2));
    EXPECT_FLOAT_EQ(input->GetMousePosition()[0], 150.0f);
    EXPECT_FLOAT_EQ(input->GetMousePosition()[1], 480.0f - 200.0f);
    input->ClearFrameEvents();

    // Drops the events of the press, so the list below starts with the release.
    TestHost::GUIEvents().clear();
    player.DeliverDue(1, 1 / 60.0);
    AgeTouchSlots();
    EXPECT_TRUE(input->GetMouseButton(0));
    EXPECT_FALSE(input->GetMouseButton(1));
    EXPECT_TRUE(input->GetKeyUp(324));
    EXPECT_FALSE(input->GetKeyUp(323));

    // Button 1 released: one mouse up at the real position, then one at the largest float.
    std::vector<NativeEvent>& events = TestHost::GUIEvents();
    // Read from the back because the release queues its pair last. The lifted finger still counts
    // toward the midpoint in its final frame, so the mouse has not moved and the real position is
    // still (150,200).
    ASSERT_GE(events.size(), 2u);
    const NativeEvent& real = events[events.size() - 2];
    const NativeEvent& away = events.back();
    EXPECT_EQ(real.type, kNativeEventMouseUp);
    EXPECT_EQ(real.button, 1);
    EXPECT_FLOAT_EQ(real.mousePosition[0], 150.0f);
    EXPECT_FLOAT_EQ(real.mousePosition[1], 200.0f); // GUI y from the top
    EXPECT_FLOAT_EQ(real.pressure, 1.0f);
    EXPECT_EQ(away.type, kNativeEventMouseUp);
    // The far event is a default one with just its type and position set, so the released button
    // number is found on the first event of the pair only.
    EXPECT_EQ(away.button, 0);
    EXPECT_EQ(away.mousePosition[0], 3.4028235e38f);
    EXPECT_EQ(away.mousePosition[1], FLT_MAX);
    EXPECT_EQ(away.clickCount, 0);
    EXPECT_EQ(away.pressure, 0.0f);
}

// Checks the order and the types of GUI events: a move is a plain move until the GUI has been told
// of the press, and a drag from then on.
TEST_F(TouchTest, GUIEventsForDownDragAndTinyMoves)
{
    InputScript script;
    ASSERT_TRUE(script.Parse("f0 touch 0 began 10 10 3\n"
                             "f1 touch 0 moved 10.0005 10\n"
                             "f2 touch 0 moved 30 10\n"));
    InputScriptPlayer player(script, PlatformView{320, 480});
    std::vector<NativeEvent>& events = TestHost::GUIEvents();

    player.DeliverDue(0, 0);
    AgeTouchSlots();
    // The first emulated position moves the mouse from (0, 0): a move, then the press.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, kNativeEventMouseMove);
    EXPECT_EQ(events[1].type, kNativeEventMouseDown);
    // Taken from the tap count at the end of the script line.
    EXPECT_EQ(events[1].clickCount, 3);
    input->ClearFrameEvents();
    events.clear();

    player.DeliverDue(1, 0);
    AgeTouchSlots();
    // The step is 0.0005 and its square 2.5e-7, under the 1e-6 limit on the squared length.
    EXPECT_TRUE(events.empty()); // less than 0.001 pixels: nothing
    input->ClearFrameEvents();

    player.DeliverDue(2, 0);
    AgeTouchSlots();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kNativeEventMouseDrag);
    EXPECT_EQ(events[0].button, 0);
    // The tiny step was swallowed for the GUI but did update the last position, so this delta is
    // 30 - 10.0005 = 19.9995, hence the tolerance.
    EXPECT_NEAR(events[0].delta[0], 20.0f, 1e-3f);
}

// Touch 1 vanishes from the platform's set without an end event. The next update marks its slot
// cancelled but leaves the slot's frame number in the past, so the touch drops out of the count at
// tick 2 instead of appearing once as cancelled.
TEST_F(TouchTest, StaleTouchIsReportedAndNeverShownCancelled)
{
    std::vector<std::string> errors;
    const std::string trace = Play("f1 touch 0 began 10 10\n"
                                   "f1 touch 1 began 20 20\n"
                                   "f2 lost 1\n"
                                   "f2 touch 0 moved 15 15\n"
                                   "f3 touch 0 moved 16 16\n",
                                   4, *input, &errors);
    EXPECT_EQ(trace, "0: count 0 mouse 000\n"
                     "1: count 2 mouse 110 [0 began (10,470) d(0,0)] [1 began (20,460) d(0,0)]\n"
                     "2: count 1 mouse 100 [0 moved (15,465) d(5,-5)]\n"
                     "3: count 1 mouse 100 [0 moved (16,464) d(1,-1)]\n");
    // Errors are indexed by tick: the report comes at tick 2 and is not repeated at tick 3.
    EXPECT_EQ(errors[2].find("Stale touch detected!") != std::string::npos, true);
    EXPECT_EQ(errors[3].find("Stale"), std::string::npos);
    EXPECT_EQ(GetTouchSlot(1).touch, nullptr); // retired at the next event of a later frame
}

// Finger n begins at x = n, so the position tells which finger holds a slot. Fingers 0 to 15 fill
// the sixteen slots; the last one finds none free and leaves the others undisturbed.
TEST_F(TouchTest, SeventeenthFingerIsIgnored)
{
    std::string text;
    for (int finger = 0; finger < 17; ++finger)
        text += "f0 touch " + std::to_string(finger) + " began " + std::to_string(finger) + " 0\n";
    InputScript script;
    ASSERT_TRUE(script.Parse(text));
    InputScriptPlayer player(script, PlatformView{320, 480});
    player.DeliverDue(0, 0);
    AgeTouchSlots();
    EXPECT_EQ(TouchCount(), 16u);
    EXPECT_EQ(CountHeldTouches(), 16u);
    Touch t;
    ASSERT_TRUE(GetTouchByIndex(15, t));
    EXPECT_FLOAT_EQ(t.position[0], 15.0f);
    EXPECT_FALSE(GetTouchByIndex(16, t));
}

TEST_F(TouchTest, ScriptingTouchQueriesCheckTheIndex)
{
    InputScript script;
    ASSERT_TRUE(script.Parse("f0 touch 0 began 1 2\n"));
    InputScriptPlayer player(script, PlatformView{320, 480});
    player.DeliverDue(0, 0);
    AgeTouchSlots();
    EXPECT_EQ(InputGetTouchCount(), 1u);
    Touch t;
    EXPECT_TRUE(InputGetTouch(0, t));
    EXPECT_EQ(t.phase, kTouchBegan);
    // One past the end, below zero, and past the slot table itself.
    for (int bad : {1, -1, 16})
    {
        ReportCapture capture;
        // A marker value that shows the output is cleared even when the index is refused.
        t.fingerId = 77;
        EXPECT_FALSE(InputGetTouch(bad, t));
        EXPECT_EQ(capture.Count("Index out of bounds."), 1) << bad;
        EXPECT_EQ(t.fingerId, 0); // zeroed
    }
}

TEST_F(TouchTest, TouchPointsScaleToTheScreen)
{
    // The screen is twice the view in both directions, so x is 640 * 160/320 = 320 and y is 960 *
    // (1 - 120/480) = 720.
    TestHost::Width() = 640;
    TestHost::Height() = 960;
    PlatformView view{320, 480};
    float x, y;
    TouchPointToScreen(160, 120, &view, x, y);
    EXPECT_FLOAT_EQ(x, 320.0f);
    EXPECT_FLOAT_EQ(y, 720.0f);
    // A view without size would mean dividing by zero; the point goes to the origin instead.
    PlatformView empty{0, 0};
    TouchPointToScreen(160, 120, &empty, x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
}

// Each event must hold its own copy of the command string, since two events sharing one pointer
// would both free it. Null names have to survive copying and assignment too.
TEST(NativeEventTest, CopiesOwnTheirCommandName)
{
    NativeEvent a;
    EXPECT_EQ(a.type, kNativeEventIgnore);
    EXPECT_EQ(a.commandName, nullptr);
    NativeEvent fromNull(a);
    EXPECT_EQ(fromNull.commandName, nullptr);

    NativeEvent::SetCommandName(a, "Copy");
    a.keyCode = 99;
    NativeEvent b(a);
    ASSERT_NE(b.commandName, nullptr);
    // Different addresses with equal text show a duplicate rather than a shared pointer.
    EXPECT_NE(b.commandName, a.commandName);
    EXPECT_STREQ(b.commandName, "Copy");
    EXPECT_EQ(b.keyCode, 99);

    NativeEvent c;
    NativeEvent::SetCommandName(c, "Old");
    c = a; // frees "Old", duplicates "Copy"
    EXPECT_STREQ(c.commandName, "Copy");
    NativeEvent none;
    // Assigning an event without a name must also drop the old "Copy" and leave null.
    c = none;
    EXPECT_EQ(c.commandName, nullptr);
    c = c;
    EXPECT_EQ(c.commandName, nullptr);
}

// Blank and comment lines count toward the line numbers, which is why the first bad line is number
// 4. Parsing goes on after an error, so one run reports all bad lines.
TEST(InputScriptTest, BadLinesAreReportedWithTheirNumbersAndTheScriptIsRefused)
{
    InputScript script;
    ReportCapture capture;
    EXPECT_FALSE(script.Parse("f0 touch 0 began 1 2\n"
                              "\n"
                              "   # indented comment\n"
                              "x3 touch 0 moved 1 2\n"
                              "f1 touch 0 wiggled 1 2\n"
                              "f1 touch 0 moved 1\n"
                              "f1 swipe 3\n"
                              "t-1 accel 0 0 1\n"
                              "t0.5 accel 0 0 one\n"
                              "t0.5 accel 0 0 1\r\n",
                              "sample.input"));
    EXPECT_EQ(capture.Count("sample.input line 4:"), 1);
    EXPECT_EQ(capture.Count("sample.input line 5:"), 1);
    EXPECT_EQ(capture.Count("sample.input line 6:"), 1);
    EXPECT_EQ(capture.Count("unknown event kind 'swipe'"), 1);
    EXPECT_EQ(capture.Count("skipped"), 0); // the script is refused, not patched
    EXPECT_EQ(capture.Count("sample.input line 8:"), 1);
    EXPECT_EQ(capture.Count("sample.input line 9:"), 1);
    // The two good lines, the first and the last, are still listed although Parse returned false.
    // The last one also ends in a carriage return, which must not spoil its final number.
    ASSERT_EQ(script.GetEvents().size(), 2u);
    EXPECT_TRUE(script.GetEvents()[1].byTime);
    EXPECT_DOUBLE_EQ(script.GetEvents()[1].time, 0.5);

    ReportCapture missing;
    EXPECT_FALSE(script.LoadFile("/nonexistent/input.txt"));
    EXPECT_EQ(missing.Count("could not be read"), 1);
}

// Delivery follows the file, not the times. The f2 line comes first, so at tick 1 it blocks two
// lines that are due already; at tick 2 all three go out in file order.
TEST(InputScriptTest, OtherKindsReachTheHandlerInFileOrder)
{
    InputScript script;
    ASSERT_TRUE(script.Parse("f2 registered on\n"
                             "t0.01 memorywarning\n"
                             "f1 registerfailed late\n"));
    InputScriptPlayer player(script, PlatformView{320, 480});
    std::vector<std::string> seen;
    auto handler = [&](const InputScriptEvent& e) {
        seen.push_back(std::string(e.KindName()) + (e.args.empty() ? "" : " " + e.args[0]));
    };
    player.DeliverDue(1, 1.0, handler);
    EXPECT_TRUE(seen.empty()); // the first event is not due and holds back the rest
    player.DeliverDue(2, 2.0, handler);
    EXPECT_EQ(seen, (std::vector<std::string>{"registered on", "memorywarning", "registerfailed late"}));
    EXPECT_TRUE(player.Finished());
}

// Numbers must be finite and use up their whole field: exponents and a leading plus pass, while
// hex, nan, infinities, overflow and trailing characters do not. Two cases are built with an
// explicit length because a zero byte in the middle would otherwise end the string early. Keyboard
// text may be empty or contain spaces, but done takes nothing after it.
TEST(InputScriptTest, NumbersAreFiniteAndFillTheirField)
{
    // (line, accepted)
    const std::pair<std::string, bool> cases[] = {
        {"t0.25 accel 0 0 1", true},
        {"t1e-1 accel 0 0 1", true},
        {"tnan accel 0 0 1", false},
        {"tinf accel 0 0 1", false},
        {"tinfinity accel 0 0 1", false},
        {"t0x10 accel 0 0 1", false},
        {"t1e999 accel 0 0 1", false},
        {"f0 accel nan 0 1", false},
        {"f0 accel 0 -inf 1", false},
        {std::string("f0 accel 0 0 1\0junk", 19), false},
        {std::string("t0.5\0 accel 0 0 1", 18), false},
        {"f0 touch 0 began 1 2 3x", false},
        {"f0 touch +1 began 1 2", true},
        {"f0 terminate now", false},
        {"f0 localnotification {\"a\": 1}", true},
        {"f0 keyboard text hello world", true},
        {"f0 keyboard text", true},
        {"f0 keyboard done", true},
        {"f0 keyboard done now", false},
        {"f0 keyboard typed hello", false},
        {"f0 keyboard", false},
    };
    for (const auto& c : cases)
    {
        InputScript script;
        ReportCapture capture;
        EXPECT_EQ(script.Parse(c.first + "\n", "case.input"), c.second) << c.first;
        // A refused line is reported exactly once, and an accepted one not at all.
        EXPECT_EQ(capture.Count("case.input line 1: "), c.second ? 0 : 1) << c.first;
    }
}

// Marker statuses from -1 to 3 are accepted and the values next to that range refused; a camera
// line needs seven finite numbers. The second half plays a script and reads the feed back through
// both the C++ and the trak functions.
TEST(InputScriptTest, TrackerLinesFeedTheMarkerStatusesAndTheCameraPose)
{
    // (line, accepted)
    const std::pair<std::string, bool> cases[] = {
        {"f0 marker RarodMarker 2", true},  {"f0 marker RarodMarker -1", true},
        {"f0 marker RarodMarker 4", false}, {"f0 marker RarodMarker -2", false},
        {"f0 marker RarodMarker", false},   {"f0 marker RarodMarker two", false},
        {"f0 arcamera 0 300 -300 0.38 0 0 0.92", true},
        {"f0 arcamera 0 300 -300 0.38 0 0", false},
        {"f0 arcamera 0 300 nan 0.38 0 0 0.92", false},
    };
    for (const auto& c : cases)
    {
        InputScript script;
        ReportCapture capture;
        EXPECT_EQ(script.Parse(c.first + "\n", "ar.input"), c.second) << c.first;
        EXPECT_EQ(capture.Count("ar.input line 1: "), c.second ? 0 : 1) << c.first;
    }

    // The feed is shared state, so it is emptied before the checks and again at the end.
    ClearRecordedTrackerFeed();
    InputScript script;
    ASSERT_TRUE(script.Parse("f0 marker RarodMarker 3\n"
                             "f0 arcamera 1 2 3 0 0 0 1\n"
                             "f1 marker Other 2\n"
                             "f2 marker RarodMarker 1\n"));
    InputScriptPlayer player(script, PlatformView{320, 480});
    int status = 0;
    float pose[7];
    // Parsing alone feeds nothing; values appear when the player delivers their lines.
    EXPECT_FALSE(RecordedMarkerStatus("RarodMarker", status));
    EXPECT_EQ(trakRecordedCameraPose(pose), 0);
    int handled = 0;
    player.DeliverDue(0, 0.0, [&](const InputScriptEvent&) { ++handled; });
    ASSERT_EQ(trakRecordedMarkerStatus("RarodMarker", &status), 1);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(trakRecordedMarkerStatus("Other", &status), 0); // not yet named
    ASSERT_EQ(trakRecordedCameraPose(pose), 1);
    EXPECT_EQ(std::vector<float>(pose, pose + 7), (std::vector<float>{1, 2, 3, 0, 0, 0, 1}));
    // Jumps over tick 1, so the lines of ticks 1 and 2 arrive together and in order.
    player.DeliverDue(2, 0.0);
    EXPECT_TRUE(RecordedMarkerStatus("Other", status));
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(RecordedMarkerStatus("RarodMarker", status));
    EXPECT_EQ(status, 1); // the latest line of the trackable holds
    EXPECT_EQ(handled, 0); // the feed is not the life cycle's
    EXPECT_EQ(trakRecordedMarkerStatus(nullptr, &status), 0);
    ClearRecordedTrackerFeed();
    EXPECT_FALSE(RecordedMarkerStatus("RarodMarker", status));
}

// The mark is accepted as the very first bytes of the text and refused at the start of a later
// line.
TEST(InputScriptTest, AByteOrderMarkIsSkipped)
{
    InputScript script;
    ASSERT_TRUE(script.Parse("\xEF\xBB\xBF# recorded on the phone\nf0 accel 0 0 1\n"));
    ASSERT_EQ(script.GetEvents().size(), 1u);
    EXPECT_EQ(script.GetEvents()[0].kind, kInputAccel);
    InputScript inside;
    ReportCapture capture;
    // The literal is split after the mark because a hex escape takes in all hex digits that
    // follow, and the f of f1 is one.
    EXPECT_FALSE(inside.Parse("f0 accel 0 0 1\n\xEF\xBB\xBF" "f1 accel 0 0 1\n", "mark.input"));
    EXPECT_EQ(capture.Count("mark.input line 2: "), 1); // only the first line may carry it
}

// Ties each table row to its enum value, so inserting a kind in one place but not the other fails
// here. Unique names keep the parser's choice of a kind unambiguous.
TEST(InputScriptTest, EveryKindHasOneRowInEnumOrder)
{
    for (size_t i = 0; i < kInputEventKindCount; ++i)
    {
        EXPECT_EQ(size_t(kInputEventKinds[i].kind), i) << kInputEventKinds[i].name;
        EXPECT_STREQ(InputEventKindRow(kInputEventKinds[i].kind).name, kInputEventKinds[i].name);
        // Starting after i compares each pair of rows once.
        for (size_t j = i + 1; j < kInputEventKindCount; ++j)
            EXPECT_STRNE(kInputEventKinds[i].name, kInputEventKinds[j].name);
    }
}

// Follows one mouse through hovering, press, drag, a quick release and press, and a cancel, with
// the button standing for finger contact.
TEST_F(TouchTest, WindowMouseActsAsOneFinger)
{
    WindowMouseFinger mouse(PlatformView{320, 480});
    mouse.Moved(5, 5, 0.0); // hovering: no touch
    AgeTouchSlots();
    EXPECT_EQ(TouchCount(), 0u);

    mouse.ButtonDown(100, 100, 0.1, 2);
    mouse.Moved(110, 100, 0.12);
    AgeTouchSlots();
    Touch t;
    ASSERT_EQ(TouchCount(), 1u);
    ASSERT_TRUE(GetTouchByIndex(0, t));
    // The move came in the same tick as the press, so it updates the position to 110 but the phase
    // stays began.
    EXPECT_EQ(t.phase, kTouchBegan);
    EXPECT_EQ(t.tapCount, 2);
    EXPECT_FLOAT_EQ(t.position[0], 110.0f);
    EXPECT_TRUE(input->GetMouseButton(0));
    input->ClearFrameEvents();

    // Released and pressed again before the next tick: the release shows first.
    mouse.ButtonUp(120, 100, 0.13);
    mouse.ButtonDown(200, 100, 0.14);
    AgeTouchSlots();
    // The released touch keeps its slot for the frame that shows its end, so the new press has to
    // take a second slot.
    ASSERT_EQ(TouchCount(), 2u);
    ASSERT_TRUE(GetTouchByIndex(0, t));
    EXPECT_EQ(t.phase, kTouchEnded);
    ASSERT_TRUE(GetTouchByIndex(1, t));
    EXPECT_EQ(t.phase, kTouchBegan);
    EXPECT_FLOAT_EQ(t.position[0], 200.0f);
    input->ClearFrameEvents();

    mouse.Cancel(0.2);
    AgeTouchSlots();
    // The slot of the earlier release has been retired by now, so index 0 is the second press.
    ASSERT_EQ(TouchCount(), 1u);
    ASSERT_TRUE(GetTouchByIndex(0, t));
    EXPECT_EQ(t.phase, kTouchCancelled);
    EXPECT_FALSE(input->GetMouseButton(0));
    EXPECT_FALSE(mouse.IsDown());
}
