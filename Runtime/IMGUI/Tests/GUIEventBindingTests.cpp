// The GUI, GUIUtility, GUIClip and Event internal calls driven from real C#
// on the real runtime, against the native GUI state they share.
#include <gtest/gtest.h>
#include "Platform/SystemInfo.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/ExportGenerated/Tests/ManagedMathTestSupport.h"
#include "Runtime/IMGUI/GUIEventBindings.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// Each test gets its own IMGUIManager, made in SetUp and destroyed in TearDown, while the managed
// runtime and the registered calls last for the whole process. The global control state is reached
// separately through GetGUIGlobalControlState, so the tests measure control IDs from a counter
// value read beforehand instead of expecting fixed numbers.
class GUIEventBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Static because gtest builds a new fixture object for each test, and an instance member
        // would forget that the calls are already registered.
        static bool registered = false;
        SharedLoadedManager();
        if (!registered)
        {
            RegisterGUIEventBindings();
            registered = true;
        }
        IMGUIManager::Create();
    }
    void TearDown() override { IMGUIManager::Destroy(); }

    static IMGUIState& State() { return *IMGUIState::Get(); }

    // Arguments follow Mono's invoke convention: a value type goes in as the address of the value,
    // a string as the object itself. An exception that leaves the script fails the test under the
    // method's name, but execution goes on, because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    static MonoObject* Call(const char* method, std::initializer_list<void*> arguments = {})
    {
        ManagedOutcome outcome = CallStaticProbe("GUIBindingProbe", method, arguments);
        EXPECT_EQ("", outcome.exceptionClass) << method;
        return outcome.value;
    }
    static std::string Text(const char* method, std::initializer_list<void*> arguments = {})
    {
        return ManagedText(Call(method, arguments));
    }
    // A null text stays a managed null instead of becoming an empty string, so a table can test
    // the two separately.
    static MonoString* Managed(const char* text) { return text ? mono_string_new(mono_domain_get(), text) : nullptr; }

    // The clip stack as an OnGUI call has it: the mouse inside the root clip.
    static void BeginClips() { State().clipStack.BeginOnGUI(*State().currentEvent); }
    static void EndClips() { State().clipStack.EndOnGUI(*State().currentEvent); }

    static NativeEvent Mouse(int type, float x, float y)
    {
        NativeEvent event;
        event.type = type;
        event.mousePosition[0] = x;
        event.mousePosition[1] = y;
        return event;
    }

    // One behaviour's GUI call on the event, as the pass makes it.
    template <class Code> void InPass(const NativeEvent& event, Code code)
    {
        // The master event goes in first because BeginClips hands the state's current event to the
        // clip stack. The behaviour is then opened inside the clips, and both are closed in
        // reverse order.
        State().SetMasterEvent(event);
        BeginClips();
        State().BeginBehaviour(m_IDs);
        code();
        State().EndBehaviour();
        EndClips();
    }

    // Kept across the InPass calls of one test, so that a control pressed in one pass can be
    // recognised in the pass that releases it.
    BehaviourGUIState m_IDs;

    // Opening and closing a behaviour with a throwaway ID list resets both tooltips as a side
    // effect.
    static void ClearTooltips()
    {
        BehaviourGUIState ids;
        State().BeginBehaviour(ids);
        State().EndBehaviour();
    }
};

TEST_F(GUIEventBindingTest, TheTooltipReadPrefersAnyMouseTooltipOverTheKeyboardOne)
{
    struct Case
    {
        const char* mouse;    // null: none
        const char* keyboard; // null: none
        const char* expected;
    };
    // The third row is the subtle one: an empty mouse tooltip is still a set tooltip, so it hides
    // "keys" and the read gives null. Only a mouse tooltip that was never set lets the keyboard
    // one through.
    const Case cases[] = {
        {nullptr, "keys", "keys"},
        {"mouse", "keys", "mouse"},
        {"", "keys", "(null)"},
        {nullptr, nullptr, "(null)"},
        {"mouse", nullptr, "mouse"},
    };
    for (const Case& c : cases)
    {
        // The setters below are skipped for null entries, so without this a row would inherit the
        // tooltips of the row before it.
        ClearTooltips();
        if (c.mouse)
            State().SetMouseTooltip(UTF16String(c.mouse));
        if (c.keyboard)
            State().SetKeyboardTooltip(UTF16String(c.keyboard));
        EXPECT_EQ(c.expected, Text("Tooltip")) << (c.mouse ? c.mouse : "none") << "/" << (c.keyboard ? c.keyboard : "none");
        // The mouse-only read ignores the keyboard tooltip, and gives null for an empty text as
        // well as for a missing one.
        EXPECT_EQ(c.mouse && *c.mouse ? c.mouse : "(null)", Text("MouseTooltip"));
    }

    // A script sets both tooltips with one call. The accented letters would show a conversion to
    // UTF-16 that copied bytes one by one.
    Call("SetTooltip", {Managed("Ünïcode tip")});
    ASSERT_NE(State().mouseTooltip, nullptr);
    ASSERT_NE(State().keyboardTooltip, nullptr);
    EXPECT_EQ(*State().mouseTooltip, UTF16String("Ünïcode tip"));
    EXPECT_EQ(*State().keyboardTooltip, UTF16String("Ünïcode tip"));
    EXPECT_EQ("Ünïcode tip", Text("Tooltip"));

    Call("SetTooltip", {Managed("")});
    EXPECT_EQ("(null)", Text("Tooltip"));
    EXPECT_EQ("(null)", Text("MouseTooltip"));
    Call("SetTooltip", {nullptr});
    EXPECT_EQ("(null)", Text("Tooltip"));
}

TEST_F(GUIEventBindingTest, ColoursFlagsAndDepthAreTheStates)
{
    // The text shows what the script reads back, and the native fields below show that the values
    // reached the shared state and not just a managed copy.
    EXPECT_EQ("(0.25 0.5 0.75 1) (1 0 0 0.5) (0 1 0 0.25) True False 7 False True True", Text("StateRoundTrip"));
    EXPECT_EQ(State().color, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(State().backgroundColor, ColorRGBAf(1, 0, 0, 0.5f));
    EXPECT_EQ(State().contentColor, ColorRGBAf(0, 1, 0, 0.25f));
    EXPECT_EQ(State().depth, 7);
    EXPECT_EQ(State().enabled, 1);
}

TEST_F(GUIEventBindingTest, UtilityCallsReachTheSharedControlsClipboardAndInput)
{
    // The probe runs twice below and each run takes two permanent IDs, which gives the difference
    // of four checked near the end.
    const int before = GetGUIGlobalControlState().nextControlID;
    // Without an input manager the text-field flag reads false.
    EXPECT_EQ("1 42 9 copied text|True False 0 0 [] (x:0.00, y:0.00, width:0.00, height:0.00) False",
              Text("Utility"));
    // With an input manager in its slot the same probe gives the same text except for the last
    // flag, which now reads true.
    InputManager* input = RAROD_NEW(InputManager, kMemManager, kMemManager, kCreateObjectDefault);
    AssignNewInstanceID(input);
    SetManagerSlot(kInputManager, input);
    EXPECT_EQ("1 42 9 copied text|True False 0 0 [] (x:0.00, y:0.00, width:0.00, height:0.00) True",
              Text("Utility"));
    EXPECT_FALSE(input->IsTextFieldInput()) << "the probe sets it back";
    // The slot is emptied before the object is destroyed, so no later lookup can reach a dead
    // manager.
    SetManagerSlot(kInputManager, nullptr);
    DestroyObjectNow(input);
    EXPECT_EQ(before + 4, GetGUIGlobalControlState().nextControlID) << "permanent IDs are successive";
    EXPECT_EQ("copied text", ReadLocalClipboard());
    EXPECT_EQ(0, GetGUIGlobalControlState().hotControl);
    EXPECT_EQ(DeviceGenerationCode(), UnboxAs<int>(Call("Generation")));
}

TEST_F(GUIEventBindingTest, ControlIDsComeFromTheRunningBehavioursList)
{
    // Outside a behaviour both calls hand out permanent IDs.
    int hint = 77;
    // Read before the probe runs, because the call itself advances the counter: the two IDs must
    // be this value and the one after it.
    const int next = GetGUIGlobalControlState().nextControlID;
    EXPECT_EQ(std::to_string(next) + " " + std::to_string(next + 1), Text("NextControlIDs", {&hint}));

    // Inside a behaviour the two requests add two entries to this list, and the script must have
    // been given the IDs stored there.
    BehaviourGUIState ids;
    State().BeginBehaviour(ids);
    const std::string inPass = Text("NextControlIDs", {&hint});
    State().EndBehaviour();
    ASSERT_EQ(ids.idList.size(), 2u);
    EXPECT_EQ(inPass, std::to_string(ids.idList[0].id) + " " + std::to_string(ids.idList[1].id));
    // A control asked for without a rectangle is recorded with -1 in all four fields.
    EXPECT_EQ(ids.idList[0].rect, Rectf(-1, -1, -1, -1));
    EXPECT_EQ(ids.idList[1].rect, Rectf(1, 2, 3, 4)) << "the rectangle form records it";
    EXPECT_TRUE(ids.idList[1].focusable);
}

TEST_F(GUIEventBindingTest, TheEventTypeIsFilteredByTheGUIState)
{
    // A mouse press gets through only when the GUI is enabled and the mouse is inside the clip;
    // the first and fourth rows each break one of these conditions. A mouse move passes with the
    // mouse outside, and layout and repaint pass even when the GUI is disabled, whereas a key
    // press then becomes Ignore.
    struct Case
    {
        int raw;
        bool enabled;
        bool mouseInside;
        int expected;
    };
    // The state starts with the mouse outside every clip; a pass's root clip holds it.
    const Case cases[] = {
        {kNativeEventMouseDown, true, false, kNativeEventIgnore},
        {kNativeEventMouseMove, true, false, kNativeEventMouseMove},
        {kNativeEventKeyPress, true, false, kNativeEventKeyPress},
        {kNativeEventMouseDown, false, true, kNativeEventIgnore},
        {kNativeEventLayoutPass, false, true, kNativeEventLayoutPass},
        {kNativeEventRepaintPass, false, true, kNativeEventRepaintPass},
        {kNativeEventKeyPress, false, true, kNativeEventIgnore},
        {kNativeEventMouseDown, true, true, kNativeEventMouseDown},
    };
    for (const Case& c : cases)
    {
        // The root clip is opened just for the rows that want the mouse inside and closed again
        // below, so the next row starts without it.
        if (c.mouseInside)
            BeginClips();
        int raw = c.raw;
        bool enabled = c.enabled;
        EXPECT_EQ(c.expected, UnboxAs<int>(Call("FilteredType", {&raw, &enabled}))) << c.raw << " " << c.enabled;
        if (c.mouseInside)
            EndClips();
    }
}

TEST_F(GUIEventBindingTest, EventFieldsLiveInTheNativeRecordAndCopiesOwnTheirCommandName)
{
    EXPECT_EQ("[] 11 0 0 0 0 0 0 | Copy Paste 2 3 0.5 x F5 (3.0, 4.0) (-1.0, 2.0) 12 11", Text("FreshEvent"));
    // The script catches the exception and returns its name as text, because Call treats an
    // exception that escapes as a failure.
    EXPECT_EQ("ArgumentException", Text("NullCopy"));
}

TEST_F(GUIEventBindingTest, EveryCallOnACleanedUpEventRaisesNullReference)
{
    // The exceptions have to be caught in the script as well, so the result of this probe is
    // carried by its text alone.
    EXPECT_EQ("", Text("CallsOnCleanedUpEvent"));
}

TEST_F(GUIEventBindingTest, KeyStringsParseModifierPrefixesAndKeyNames)
{
    struct Case
    {
        const char* text;
        const char* expected; // type, modifiers, key code, character
        int errors;
    };
    // The prefixes add bits: # is 1, ^ is 2, & is 4 and % is 8. Arrows, function keys, backspace
    // and the paging keys add 64 themselves, so "#&left" gives 1 + 4 + 64 = 69. Letter case does
    // not matter, and a control prefix on a letter removes its character: "a" gives 97 97, "^a"
    // gives 97 0. A prefix with no key after it keeps its modifier but reports an error, while
    // empty and null texts give no key and no error.
    const Case cases[] = {
        {"^a", "4 2 97 0", 0},         {"a", "4 0 97 97", 0},        {"A", "4 0 97 97", 0},
        {"#", "4 1 0 0", 1},           {"$a", "4 0 0 0", 1},         {"", "4 0 0 0", 0},
        {nullptr, "4 0 0 0", 0},       {"return", "4 0 13 10", 0},   {"&up", "4 68 273 0", 0},
        {"f5", "4 64 286 0", 0},       {"F15", "4 64 296 0", 0},     {"[=]", "4 0 272 61", 0},
        {"equals", "4 0 272 61", 0},   {"[3]", "4 0 259 51", 0},     {"enter", "4 0 271 10", 0},
        {"%space", "4 8 32 32", 0},    {"^&tab", "4 6 9 0", 0},      {"escape", "4 0 27 0", 0},
        {"backspace", "4 64 8 0", 0},  {"page down", "4 64 281 0", 0}, {"pgup", "4 64 280 0", 0},
        {"^[+]", "4 2 270 43", 0},     {"Keypad5", "4 0 261 0", 0},  {"#&left", "4 69 276 0", 0},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row, so that an error counted for one text is not counted again
        // for the next.
        ReportCapture capture;
        const std::string parsed = Text("Key", {Managed(c.text)});
        EXPECT_EQ(c.expected, parsed) << (c.text ? c.text : "null");
        EXPECT_EQ(c.errors, capture.Count("Unable to find key name that matches")) << (c.text ? c.text : "null");
    }
    // The message quotes the whole text, including the $, which is not a prefix.
    ReportCapture capture;
    Text("Key", {Managed("$a")});
    EXPECT_EQ(1, capture.Count("Unable to find key name that matches '$a'"));
}

TEST_F(GUIEventBindingTest, ModifierSettersChangeOneBitEach)
{
    // As sums of bits, 47 is 32 + 8 + 4 + 2 + 1 and 110 is 64 + 32 + 8 + 4 + 2: between them bit 1
    // is cleared and bit 64 set, with the rest untouched.
    EXPECT_EQ("17 True 1 47 TrueTrueTrueTrueTrueFalse 110 True", Text("Modifiers"));
}

TEST_F(GUIEventBindingTest, TheMasterEventIsCurrentUntilAScriptSetsAnotherAndAgainAfterNull)
{
    EXPECT_EQ("True True True True", Text("Currents"));
    // The state's current event is the master's record again.
    MonoObject* record = Call("CurrentRecord");
    // This compares addresses, so an equal copy of the event would not pass.
    EXPECT_EQ(State().currentEvent, UnboxAs<NativeEvent*>(record));
}

TEST_F(GUIEventBindingTest, MouseEventsAtOnePlaceAreEqualAndRepaintsNever)
{
    BeginClips();
    EXPECT_EQ("True False False True True False False False False True", Text("Equality"));
    EXPECT_EQ("3589 3591 37 True", Text("Hashes"));
    // The text depends on the kind of event: keys show character, modifiers and key code, a mouse
    // press its position, a command its quoted name, and a layout pass just its type. A zero
    // character prints as \0 and a letter as its number, 97 for a.
    EXPECT_EQ("Event:KeyPress   Character:\\0   Modifiers:Control   KeyCode:A|"
              "Event:KeyPress   Character:97   Modifiers:None   KeyCode:A|"
              "Event:MousePress   Position:(1.0, 2.0)   Modifiers:None|"
              "Event:ExecuteCommand  \"Copy\"|LayoutPass",
              Text("Texts"));
    EndClips();
    EXPECT_EQ("(0.0, 1.0, 0.0) (0.0, 1.0, 0.0)", Text("Ray"));
}

TEST_F(GUIEventBindingTest, ThePassMakesTheManagedMasterEventCurrentWithTheEventInIt)
{
    NativeEvent press = Mouse(kNativeEventMouseDown, 20, 15);
    press.button = 1;
    std::string seen;
    InPass(press, [&] { seen = Text("CurrentEvent"); });
    // The clip stack leaves the position in the root clip's space, which is the screen's.
    EXPECT_EQ("0 (20.0, 15.0) 1", seen);
    // The master's record is still the current one after the pass has been closed.
    EXPECT_EQ(State().currentEvent, UnboxAs<NativeEvent*>(Call("CurrentRecord")));
}

TEST_F(GUIEventBindingTest, NativeControlsRunFromScriptsWithANativeStyle)
{
    GUIStyle style;
    // The script takes the style as a native pointer value, so the argument passed is the address
    // of this variable.
    GUIStyle* pointer = &style;
    bool clicked = true;
    // The flag starts out true, so the check below proves that the press returned false. A press
    // only takes the hot control; the click is reported on release.
    InPass(Mouse(kNativeEventMouseDown, 20, 15), [&] { clicked = UnboxAs<uint8_t>(Call("Button", {&pointer})); });
    EXPECT_FALSE(clicked);
    EXPECT_NE(0, GetGUIGlobalControlState().hotControl);
    // The release is one pixel away from the press in each direction, since it only has to land on
    // the control, not on the same point.
    InPass(Mouse(kNativeEventMouseUp, 21, 16), [&] { clicked = UnboxAs<uint8_t>(Call("Button", {&pointer})); });
    EXPECT_TRUE(clicked);
    EXPECT_EQ(0, GetGUIGlobalControlState().hotControl);

    // This control's ID is passed in by the caller, so one is taken from the shared counter and
    // the counter moved past it.
    int id = GetGUIGlobalControlState().nextControlID++;
    // Both calls are given false, so a true result can only come from the release flipping the
    // value.
    bool value = false, result = false;
    InPass(Mouse(kNativeEventMouseDown, 20, 15), [&] { Call("Toggle", {&pointer, &id, &value}); });
    InPass(Mouse(kNativeEventMouseUp, 20, 15),
           [&] { result = UnboxAs<uint8_t>(Call("Toggle", {&pointer, &id, &value})); });
    EXPECT_TRUE(result) << "released over it, the toggle flips";

    InPass(Mouse(kNativeEventLayoutPass, 0, 0), [&] { Call("Label", {&pointer}); });
    GUIStyle* missing = nullptr;
    // Called directly and not through Call, which would record the expected exception as a
    // failure.
    ManagedOutcome outcome = CallStaticProbe("GUIBindingProbe", "Label", {&missing});
    EXPECT_EQ("NullReferenceException", outcome.exceptionClass) << "a style record is required";
}

TEST_F(GUIEventBindingTest, WindowCallsMoveFocusAndStackTheStatesWindows)
{
    InPass(Mouse(kNativeEventLayoutPass, 0, 0), [&] {
        IMGUIState& state = State();
        GUIWindows::Declaration declaration;
        for (int id : {1, 2})
            GUIWindows::DoWindow(state, id, Rectf(0, 0, 50, 50), declaration, GUIContent(), false, false);
        // Declaring a window or changing its depth does not by itself settle the order in the
        // list, so the test sorts before each look at it.
        GUIWindows::SortWindows(*state.windows);

        ReportCapture capture;
        EXPECT_EQ("(x:5.00, y:6.00, width:70.00, height:80.00) (x:0.00, y:0.00, width:0.00, height:0.00) False",
                  Text("Windows"));
        // Dragging outside a window function is reported as an error and does not raise, so the
        // script runs on.
        EXPECT_EQ(1, capture.Count("Dragwindow can only be called within a window callback"));
        EXPECT_TRUE(GUIWindows::FindWindow(state, 1)->moved);
        EXPECT_EQ(2, state.windows->focusedWindowID);
        GUIWindows::SortWindows(*state.windows);
        // The front of the list is the topmost window and the back is the lowest one.
        EXPECT_EQ(1, state.windows->windowList.back()->id) << "sent to the back";
        int one = 1;
        Call("Front", {&one});
        GUIWindows::SortWindows(*state.windows);
        EXPECT_EQ(1, state.windows->windowList.front()->id);
        Call("Unfocus");
        // -1 stands for no focused window.
        EXPECT_EQ(-1, state.windows->focusedWindowID);
    });
}

TEST_F(GUIEventBindingTest, ScriptsDeclareModalAndPlainWindowsWithTheirFunctions)
{
    InPass(Mouse(kNativeEventLayoutPass, 0, 0), [&] {
        EXPECT_EQ("(x:10.00, y:10.00, width:100.00, height:50.00) (x:20.00, y:30.00, width:40.00, height:50.00) True",
                  Text("DeclareWindows"));
        IMGUIState& state = State();
        // A failed ASSERT returns from the lambda only, so InPass still closes the behaviour and
        // the clips.
        ASSERT_NE(state.windows, nullptr);
        ASSERT_NE(state.windows->modalWindow, nullptr);
        // The modal window, 5, has a slot of its own in the state, while the plain window, 6, is
        // looked up by its ID.
        EXPECT_EQ(5, state.windows->modalWindow->id);
        GUIWindow* plain = GUIWindows::FindWindow(state, 6);
        ASSERT_NE(plain, nullptr);
        EXPECT_TRUE(plain->HasFunction()) << "the script's delegate is held";
        EXPECT_NE(0u, plain->function);
    });
}

TEST_F(GUIEventBindingTest, AWrapperOfAnEngineRecordLeavesItToItsOwner)
{
    NativeEvent* record = RAROD_NEW(NativeEvent, kMemUtility);
    NativeEvent::SetCommandName(*record, "owned by the engine");
    // The script writes the button through its wrapper. Finding 5 in the record shows that it
    // worked on this memory and not on a copy, and the intact command name shows that letting go
    // of the wrapper did not release the record's text.
    Call("WrapAndDrop", {&record});
    EXPECT_EQ(5, record->button);
    EXPECT_STREQ("owned by the engine", record->commandName);
    // The record is still owned here, and is deleted under the memory label it was allocated with.
    RAROD_DELETE(record, kMemUtility);

    int count = 50;
    Call("MakeAndDrop", {&count});
}

TEST_F(GUIEventBindingTest, ClipConversionsAreInversesWithinOneClip)
{
    BeginClips();
    // The script's clip shifts points by (15, 26): (3, 4) becomes (18, 30), and the inverse
    // conversion brings it back to (3, 4).
    EXPECT_EQ("(18.0, 30.0) (3.0, 4.0) (x:16.00, y:27.00, width:8.00, height:9.00) (3.0, 4.0)", Text("ClipRoundTrip"));
    // Just the root clip is left, so whatever the script pushed has been popped again.
    EXPECT_EQ(State().clipStack.GetCount(), 1);

    ReportCapture capture;
    EXPECT_EQ("2 3 1 2", Text("Matrices"));
    EXPECT_EQ(1, capture.Count("Ignoring invalid matrix"));
    // The rejected matrix must leave no trace: the stack ends with the identity, ones on the
    // diagonal and zeros elsewhere.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(State().clipStack.GetMatrix().Get(row, column), row == column ? 1.0f : 0.0f);
    EndClips();
}
} // namespace
