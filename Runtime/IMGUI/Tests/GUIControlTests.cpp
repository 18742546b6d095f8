// The managed controls, the GUI utility, button grids, scrollbars and the
// slider handler as real C# runs them inside GUI passes the test brackets
// as the OnGUI pass does, event by event.
#include <gtest/gtest.h>
#include <iterator>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/ExportGenerated/Tests/ManagedMathTestSupport.h"
#include "Runtime/Filters/Tests/TextLayoutTestSupport.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIEventBindings.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyleBindings.h"
#include "Runtime/IMGUI/IMGUIManager.h"
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include "Runtime/Scripting/InternalCallRegistry.h"

namespace
{
// The platform's input-method composition, as a test sets it.
std::string g_Composition;
Vector2f g_CompositionCursor;
MonoString* TestCompositionString() { return mono_string_new(mono_domain_get(), g_Composition.c_str()); }
void TestSetCompositionCursor(const Vector2f* position) { g_CompositionCursor = *position; }

class GUIControlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterCountingTextureDrawer();
        SharedLoadedManager();
        AddInternalCallGroup(&RegisterGUIEventBindings);
        AddInternalCallGroup(&RegisterGUIStyleBindings);
        IMGUIManager::Create();
    }
    void TearDown() override
    {
        if (m_Styles != 0)
            mono_gchandle_free(m_Styles);
        IMGUIManager::Destroy();
    }

    static IMGUIState& State() { return *IMGUIState::Get(); }

    static std::string Text(const char* method, std::initializer_list<void*> arguments = {})
    {
        ManagedOutcome outcome = CallStaticProbe("GUIControlProbe", method, arguments);
        EXPECT_EQ("", outcome.exceptionClass) << method;
        return ManagedText(outcome.value);
    }

    // One behaviour's GUI call on an event, as the pass brackets it.
    std::string InPass(int type, float x, float y, const char* method, std::initializer_list<void*> arguments = {})
    {
        NativeEvent event;
        event.type = type;
        event.mousePosition[0] = x;
        event.mousePosition[1] = y;
        return InPassOf(event, method, arguments);
    }
    std::string InPassOf(const NativeEvent& event, const char* method, std::initializer_list<void*> arguments = {})
    {
        State().SetMasterEvent(event);
        State().clipStack.BeginOnGUI(*State().currentEvent);
        State().BeginBehaviour(m_IDs);
        const std::string result = Text(method, arguments);
        State().EndBehaviour();
        State().clipStack.EndOnGUI(*State().currentEvent);
        return result;
    }

    // Four fresh styles (track, thumb, two arrows) and a track rectangle.
    GUIStyle& Style(int i) { return *NativeGUIStyleOf(mono_array_get(StylesArray(), MonoObject*, i)); }
    void MakeStyles(float x, float y, float width, float height)
    {
        if (m_Styles != 0)
            mono_gchandle_free(m_Styles);
        ManagedOutcome made = CallStaticProbe("GUIControlProbe", "MakeStyles", {&x, &y, &width, &height});
        ASSERT_NE(nullptr, made.value);
        m_Styles = mono_gchandle_new(made.value, true);
    }
    MonoArray* StylesArray() { return reinterpret_cast<MonoArray*>(mono_gchandle_get_target(m_Styles)); }

    BehaviourGUIState m_IDs;
    uint32_t m_Styles = 0;
};

TEST_F(GUIControlTest, ScaledRectanglesFollowTheScaleMode)
{
    struct Case
    {
        int mode;
        float aspect;
        const char* expected;
    };
    // Into (0, 0, 200, 100): a destination aspect of 2.
    const Case cases[] = {
        {0, 1.0f, "(0, 0, 200, 100) (0, 0, 1, 1)"},
        {1, 1.0f, "(0, 0, 200, 100) (0, 0.25, 1, 0.5)"},
        {2, 1.0f, "(50, 0, 100, 100) (0, 0, 1, 1)"},
        {1, 4.0f, "(0, 0, 200, 100) (0.25, 0, 0.5, 1)"},
        {2, 4.0f, "(0, 25, 200, 50) (0, 0, 1, 1)"},
        {1, 2.0f, "(0, 0, 200, 100) (0, 0, 1, 1)"},
        {2, 2.0f, "(0, 0, 200, 100) (0, 0, 1, 1)"},
        {3, 1.0f, "false"},
        {-1, 1.0f, "false"},
    };
    for (const Case& c : cases)
    {
        float x = 0, y = 0, w = 200, h = 100, aspect = c.aspect;
        int mode = c.mode;
        EXPECT_EQ(c.expected, Text("ScaledRects", {&x, &y, &w, &h, &mode, &aspect}))
            << "mode " << c.mode << " aspect " << c.aspect;
    }
}

TEST_F(GUIControlTest, ANullTextureWarnsOnlyOnRepaint)
{
    {
        LogCapture log;
        InPass(kNativeEventLayoutPass, 0, 0, "DrawNullTexture");
        InPass(kNativeEventMouseDown, 0, 0, "DrawNullTexture");
        EXPECT_EQ(0, log.Count("no texture"));
    }
    LogCapture log;
    InPass(kNativeEventRepaintPass, 0, 0, "DrawNullTexture");
    EXPECT_EQ(1, log.Count("GUI.DrawTexture was given no texture to draw."));
}

TEST_F(GUIControlTest, ControlsOutsideOnGUIRaiseTheArgumentError)
{
    EXPECT_EQ("ArgumentException ArgumentException ArgumentException ArgumentException ArgumentException",
              Text("OutsideOnGUI"));
}

TEST_F(GUIControlTest, UtilityTooltipsLeaveSignalStatesAndMatrices)
{
    EXPECT_EQ("tooltip '' leave True True False False state True False True True KeyNotFoundException "
              "rotate0 True pivot (40, 60) turned (0, 10) scaled (40, 60) (10, -6)",
              InPass(kNativeEventRepaintPass, 0, 0, "Utility"));
}

TEST_F(GUIControlTest, ButtonGridCellsSpacingSnappingAndNearestCell)
{
    EXPECT_EQ("three (0, 0, 100, 30)(100, 0, 100, 30)(200, 0, 100, 30) "
              "spacing 10 width 96.667 margins (0, 0, 97, 30)(101, 0, 96, 30)(203, 0, 97, 30) "
              "snapped (0, 0, 34, 30)(34, 0, 33, 30)(67, 0, 33, 30) "
              "grid (0, 0, 50, 30)(50, 0, 50, 30)(0, 30, 50, 30)(50, 30, 50, 30)(0, 60, 50, 30) "
              "under 0 -1 1 -1",
              Text("GridGeometry"));
}

TEST_F(GUIControlTest, AGridReleasedOutsideSelectsTheNearestCell)
{
    EXPECT_EQ("empty takes 0 selected 0 changed False hot True", InPass(kNativeEventMouseDown, 150, 15, "Grid"));
    EXPECT_EQ("empty takes 0 selected 0 changed False hot True", InPass(kNativeEventMouseDrag, 280, 90, "Grid"));
    EXPECT_EQ("empty takes 0 selected 2 changed True hot False", InPass(kNativeEventMouseUp, 280, 90, "Grid"));
}

TEST_F(GUIControlTest, AHeldArrowStepsAtOnceAfter250msThenEvery30ms)
{
    const int64_t t0 = 638000000000000000LL, ms = 10000;
    struct Step
    {
        int type;
        int64_t at;
        const char* value;
    };
    for (const bool backward : {false, true})
    {
        MakeStyles(0, 0, 0, 0);
        Style(2).m_FixedWidth = 20;
        Style(3).m_FixedWidth = 20;
        float start = backward ? 50.0f : 0.0f;
        CallStaticProbe("GUIControlProbe", "ResetScrollbar", {&start});
        // The right arrow at (180, 0, 20, 20), held from the press on.
        const Step forward[] = {{kNativeEventMouseDown, 0, "0"},    {kNativeEventRepaintPass, 0, "10"},
                                {kNativeEventRepaintPass, 100, "10"}, {kNativeEventRepaintPass, 250, "20"},
                                {kNativeEventRepaintPass, 270, "20"}, {kNativeEventRepaintPass, 280, "30"},
                                {kNativeEventRepaintPass, 310, "40"}};
        const Step back[] = {{kNativeEventMouseDown, 0, "50"}, {kNativeEventRepaintPass, 0, "40"},
                             {kNativeEventRepaintPass, 250, "30"}};
        const Step* steps = backward ? back : forward;
        const size_t count = backward ? std::size(back) : std::size(forward);
        for (size_t i = 0; i < count; ++i)
        {
            int64_t ticks = t0 + steps[i].at * ms;
            MonoBoolean reversed = backward;
            EXPECT_EQ(steps[i].value, InPass(steps[i].type, 190, 10, "Scrollbar", {&ticks, &reversed}))
                << (backward ? "backward" : "forward") << " step " << i;
        }
        int64_t releaseAt = t0 + 1000 * ms;
        MonoBoolean reversed = backward;
        InPass(kNativeEventMouseUp, 190, 10, "Scrollbar", {&releaseAt, &reversed});
    }
    // Clamped to high - size.
    MakeStyles(0, 0, 0, 0);
    Style(2).m_FixedWidth = 20;
    Style(3).m_FixedWidth = 20;
    float nearEnd = 85.0f;
    CallStaticProbe("GUIControlProbe", "ResetScrollbar", {&nearEnd});
    int64_t ticks = t0;
    MonoBoolean forwardRange = false;
    InPass(kNativeEventMouseDown, 190, 10, "Scrollbar", {&ticks, &forwardRange});
    EXPECT_EQ("90", InPass(kNativeEventRepaintPass, 190, 10, "Scrollbar", {&ticks, &forwardRange}));
    ticks += 300 * ms;
    EXPECT_EQ("90", InPass(kNativeEventRepaintPass, 190, 10, "Scrollbar", {&ticks, &forwardRange}));
}

TEST_F(GUIControlTest, SliderHandlerDragsPagesAndHitsSmallThumbs)
{
    auto slider = [&](int type, float x, float value, float size, float start, float end, int id) {
        return InPass(type, x, 10, "Slider", {&value, &size, &start, &end, &id});
    };
    // 0..50 on 100 pixels of track with a 10-wide thumb: 2 pixels a unit; the
    // thumb of 20 spans 40..50.
    MakeStyles(0, 0, 110, 20);
    Style(1).m_FixedWidth = 10;
    EXPECT_EQ("20 hot True drag True used True", slider(kNativeEventMouseDown, 45, 20, 0, 0, 50, 7));
    EXPECT_EQ("30 hot True drag True used True", slider(kNativeEventMouseDrag, 65, 20, 0, 0, 50, 7));
    EXPECT_EQ("20 hot False drag True used True", slider(kNativeEventMouseUp, 65, 20, 0, 0, 50, 7));
    // A release by a slider that is not hot changes nothing.
    EXPECT_EQ("20 hot False drag True used False", slider(kNativeEventMouseUp, 65, 20, 0, 0, 50, 7));

    // Paging: 0..10, size 2 at 10 pixels a unit; the thumb of 4 spans 40..70.
    struct Page
    {
        float x, value, start, end;
        const char* expected;
    };
    int id = 20;
    for (const Page& p : {Page{90, 4, 0, 10, "5.8"}, Page{20, 4, 0, 10, "2.2"}, Page{90, 4, 10, 0, "2.2"},
                          Page{20, 4, 10, 0, "5.8"}, Page{108, 7.5f, 0, 10, "8"}})
    {
        EXPECT_EQ(std::string(p.expected) + " hot True drag False used True",
                  slider(kNativeEventMouseDown, p.x, p.value, 2, p.start, p.end, ++id))
            << p.x << " on " << p.start << ".." << p.end;
        slider(kNativeEventMouseUp, p.x, p.value, 2, p.start, p.end, id);
    }

    // A 4-wide thumb at 40..44 is hit 5.5 pixels from its centre.
    MakeStyles(0, 0, 104, 20);
    Style(1).m_FixedWidth = 4;
    EXPECT_EQ("20 hot True drag True used True", slider(kNativeEventMouseDown, 47.5f, 20, 0, 0, 50, 40));
    slider(kNativeEventMouseUp, 47.5f, 20, 0, 0, 50, 40);
    // An empty range takes no hot control and leaves the event.
    EXPECT_EQ("5 hot False drag False used False", slider(kNativeEventMouseDown, 50, 5, 0, 5, 5, 41));
    EXPECT_EQ("5 hot False drag False used False", slider(kNativeEventRepaintPass, 50, 5, 0, 5, 5, 41));
}

TEST_F(GUIControlTest, EndingAnAreaOnAConsumedEventChangesNothing)
{
    EXPECT_EQ("2 / 2 (5, 6) rect (0, 0, 1, 1)", InPass(kNativeEventUsed, 0, 0, "ConsumedArea"));
}
} // namespace

TEST_F(GUIControlTest, AWheelOverAnAreaScrollsTwentyFromTheNextPassClamped)
{
    auto wheel = [&](float x, float scrollY) {
        NativeEvent event;
        event.type = kNativeEventWheelScroll;
        event.mousePosition[0] = x;
        event.mousePosition[1] = 25;
        event.delta[1] = 1;
        float px = x, py = 25;
        return InPassOf(event, "WheelArea", {&px, &py, &scrollY});
    };
    auto repaint = [&](float scrollY) {
        float x = 0, y = 0;
        return InPass(kNativeEventRepaintPass, 0, 0, "WheelArea", {&x, &y, &scrollY});
    };
    EXPECT_EQ("0 used True", wheel(50, 0));
    EXPECT_EQ("20 used False ids 7", repaint(0));
    EXPECT_EQ("20 used False ids 7", repaint(20));
    // 70 + 20 is past the 130 - 50 the content leaves.
    EXPECT_EQ("70 used True", wheel(50, 70));
    EXPECT_EQ("80 used False ids 7", repaint(70));
    // Beside the area the wheel is left to others.
    EXPECT_EQ("0 used False ids 7", wheel(150, 0));
    EXPECT_EQ("0 used False ids 7", repaint(0));
    // A layout event takes the bars' IDs too.
    float x = 0, y = 0, s = 0;
    EXPECT_EQ("0 used False ids 7", InPass(kNativeEventLayoutPass, 0, 0, "WheelArea", {&x, &y, &s}));
    EXPECT_EQ("0 used True", InPass(kNativeEventUsed, 0, 0, "WheelArea", {&x, &y, &s}));
}

TEST_F(GUIControlTest, ScrollingToARectangleBelowShowsItsBottomEdge)
{
    auto pass = [&](float scrollY, float top, float height) {
        return InPass(kNativeEventRepaintPass, 0, 0, "ScrollTo", {&scrollY, &top, &height});
    };
    // (0, 100, 10, 20) ends at 120: 70 down puts that edge at the view's 50.
    EXPECT_EQ("0 open True after none", pass(0, 100, 20));
    EXPECT_EQ("70 open True after none", pass(0, 0, 0));
    // Already in view: nothing moves.
    EXPECT_EQ("0 open True after none", pass(0, 10, 20));
    EXPECT_EQ("0 open True after none", pass(0, 0, 0));
    // Past both edges: 40 down for the bottom, then 10 back up for the top.
    EXPECT_EQ("0 open True after none", pass(0, -10, 100));
    EXPECT_EQ("30 open True after none", pass(0, 0, 0));
    // No area open: the stack is empty, and there is no state to scroll.
    EXPECT_EQ("InvalidOperationException NullReferenceException", InPass(kNativeEventRepaintPass, 0, 0, "UnopenedArea"));
}

TEST_F(GUIControlTest, TheEditorMovesDeletesSelectsAndUsesTheClipboard)
{
    int platform = 8;
    CallStaticProbe("GUIControlProbe", "BindGroup", {&platform});
    LogCapture log;
    const std::string cases[] = {
        // Word moves on «ab cd»; the word-start and word-end searches.
        "'ab cd' 5 5", "'ab cd' 3 3", "4,4,2", "0,0",
        // Backspace at 0, then over a selection.
        "False 'abc' 0 0", "True 'aef' 1 1",
        // Paste: an empty clipboard, then «xy» over three characters.
        "False False 'abcdef' 1 4", "True True 'axyef' 3 3",
        // A word on empty text; a word selected, then grown to the left.
        "'' 0 0 False", "'ab cd' 5 3 True", "'ab cd' 2 5",
        // A paragraph forward at the end moves only the cursor.
        "'ab\ncd' 5 5",
        // A word forward at the end, and before a carriage return (nothing
        // removed, still true); a line backward.
        "False True 'ab cd' 5 5", "True 'ab\n' 3 3",
        // Cut, then paste at the start.
        "True 'one ' 4 4 [two]", "'twoone ' 3 3",
        // Undo puts text and indices back.
        "'keep' 1 3",
        // Caps lock finds the same key and is put back; an unbound key; an
        // operation that does not exist.
        "True 'abc' 1 1 True", "False 'abc' 1 1", "False 'abc' 1 1"};
    std::string expected;
    for (const std::string& c : cases)
        expected += (expected.empty() ? "" : "|") + c;
    EXPECT_EQ(expected, Text("EditorCases"));
    EXPECT_EQ(1, log.Count("The text editor has no operation 8"));
}

TEST_F(GUIControlTest, EveryBoundKeyOfBothPlatformGroupsReachesItsOperation)
{
    struct Group
    {
        int platform;
        const char* descriptors;
        const char* expected;
    };
    const char* const common = "left right up down #left #right #up #down delete backspace #backspace";
    const char* const commonOps = "|left CaretLeft|right CaretRight|up CaretUp|down CaretDown|#left ExtendLeft|#right "
                                  "ExtendRight|#up ExtendUp|#down ExtendDown|delete DeleteForward|backspace "
                                  "DeleteBackward|#backspace DeleteBackward";
    const Group groups[] = {
        {8,
         "home end %left %right %up %down ^left ^right ^up ^down #^left #^right #^up #^down #home #end ^delete "
         "^backspace %backspace ^a ^x ^c ^v #delete ^insert #insert &left",
         "|home CaretVisualLineStart|end CaretVisualLineEnd|%left CaretWordLeft|%right CaretWordRight|%up "
         "CaretParagraphBackward|%down CaretParagraphForward|^left CaretPreviousWordEnd|^right CaretNextWordStart|^up "
         "CaretParagraphBackward|^down CaretParagraphForward|#^left ExtendPreviousWordEnd|#^right "
         "ExtendNextWordStart|#^up ExtendParagraphBackward|#^down ExtendParagraphForward|#home "
         "ExtendVisualLineStart|#end ExtendVisualLineEnd|^delete DeleteWordForward|^backspace "
         "DeleteWordBackward|%backspace DeleteLineBackward|^a SelectEverything|^x CutSelection|^c CopySelection|^v "
         "PasteText|#delete CutSelection|^insert CopySelection|#insert PasteText|&left unbound"},
        {0,
         "^left ^right &left &right &up &down %left %right %up %down #home #end #^left #^right #^up #^down #&left "
         "#&right #&up #&down #%left #%right #%up #%down %a %x %c %v ^d ^h ^b ^f ^a ^e &delete &backspace "
         "%backspace home",
         "|^left CaretVisualLineStart|^right CaretVisualLineEnd|&left CaretWordLeft|&right CaretWordRight|&up "
         "CaretParagraphBackward|&down CaretParagraphForward|%left CaretVisualLineStart|%right "
         "CaretVisualLineEnd|%up CaretTextStart|%down CaretTextEnd|#home ExtendTextStart|#end ExtendTextEnd|#^left "
         "GrowToVisualLineStart|#^right GrowToVisualLineEnd|#^up ExtendParagraphBackward|#^down "
         "ExtendParagraphForward|#&left ExtendWordLeft|#&right ExtendWordRight|#&up ExtendParagraphBackward|#&down "
         "ExtendParagraphForward|#%left GrowToVisualLineStart|#%right GrowToVisualLineEnd|#%up "
         "ExtendTextStart|#%down ExtendTextEnd|%a SelectEverything|%x CutSelection|%c CopySelection|%v "
         "PasteText|^d DeleteForward|^h DeleteBackward|^b CaretLeft|^f CaretRight|^a CaretLineStart|^e "
         "CaretLineEnd|&delete DeleteWordForward|&backspace DeleteWordBackward|%backspace DeleteLineBackward|home "
         "unbound"},
    };
    for (const Group& g : groups)
    {
        int platform = g.platform;
        CallStaticProbe("GUIControlProbe", "BindGroup", {&platform});
        // 11 common keys and the group's own, none of them colliding.
        const std::string count = g.platform == 8 ? "37" : "48";
        MonoString* commonKeys = mono_string_new(mono_domain_get(), common);
        EXPECT_EQ(count + commonOps, Text("KeyBindings", {commonKeys})) << g.platform;
        MonoString* keys = mono_string_new(mono_domain_get(), g.descriptors);
        EXPECT_EQ(count + g.expected, Text("KeyBindings", {keys})) << g.platform;
    }
    int platform = 8;
    CallStaticProbe("GUIControlProbe", "BindGroup", {&platform});
}

TEST_F(GUIControlTest, ASelectionDroppedAtTheAlternateCursorMovesThereUnlessDroppedInsideItself)
{
    struct Case
    {
        int select, cursor, alt;
        const char* expected;
    };
    const Case cases[] = {
        // Inside the selection: text and selection stay, the drop point goes.
        {2, 6, 4, "'abcdefgh' 6 2 alt -1"},
        {6, 2, 3, "'abcdefgh' 2 6 alt -1"},
        // No alternate cursor: nothing happens.
        {2, 6, -1, "'abcdefgh' 6 2 alt -1"},
        // After it and before it.
        {2, 4, 8, "'abefghcd' 8 8 alt -1"},
        {4, 6, 1, "'aefbcdgh' 1 1 alt -1"},
    };
    for (const Case& c : cases)
    {
        int select = c.select, cursor = c.cursor, alt = c.alt;
        EXPECT_EQ(c.expected, Text("Drop", {&select, &cursor, &alt})) << c.select << ".." << c.cursor << " at " << c.alt;
    }
}

TEST_F(GUIControlTest, AFieldsMaximumLengthCutsOnlyLongerTexts)
{
    const std::pair<int, const char*> cases[] = {
        {0, "  abc"}, {-1, "abc abc abc"}, {3, "abc abc abc"}, {2, "ab ab abc"}};
    for (const auto& c : cases)
    {
        int maxLength = c.first;
        MonoString* text = mono_string_new(mono_domain_get(), "abc");
        EXPECT_EQ(c.second, InPass(kNativeEventLayoutPass, 0, 0, "MaxLength", {text, &maxLength})) << c.first;
    }
}

class GUIEditorDrawTest : public GUIControlTest
{
protected:
    void SetUp() override
    {
        GUIControlTest::SetUp();
        RegisterInternalCall("RarodEngine.Input::get_compositionString", &TestCompositionString);
        RegisterInternalCall("RarodEngine.Input::INTERNAL_set_compositionCursorPos", &TestSetCompositionCursor);
        g_Composition.clear();
        m_Font = MakeTestStaticFont();
        MakeStyles(0, 0, 0, 0);
        Style(0).m_Font = m_Font->GetInstanceID();
        Style(0).m_Padding = RectOffset{4, 4, 2, 2};
    }
    void TearDown() override
    {
        TextMeshLayout::PurgeAll();
        DestroyObjectNow(m_Font);
        // Drawing made the clip texture without a device: later tests make their own.
        IMGUI::CleanupClipTexture();
        GUIControlTest::TearDown();
    }
    // The test font: 6 wide a character, lines of 12.
    std::string Draw(const char* text, int cursor, int select, float width, float scrollX)
    {
        MonoObject* style = mono_array_get(StylesArray(), MonoObject*, 0);
        MonoString* managed = mono_string_new(mono_domain_get(), text);
        return InPass(kNativeEventRepaintPass, 0, 0, "DrawEditor", {style, managed, &cursor, &select, &width, &scrollX});
    }
    Font* m_Font = nullptr;
};

TEST_F(GUIEditorDrawTest, TheCursorStaysInViewByTheScrollOffset)
{
    // «abc» (18 + 8) fits in 100: no scroll wherever the cursor is.
    EXPECT_EQ("0 pixel (22, 2) text 'abc' offsets (0, 0)", Draw("abc", 3, 3, 100, 40));
    // Twenty characters (120 + 8) in 100: the cursor at the end sits at the
    // padded right edge, 124 - 92; back at 2 (pixel 16) it sits at the left
    // padding, 16 - 4.
    EXPECT_EQ("32 pixel (124, 2) text 'aaaaaaaaaaaaaaaaaaaa' offsets (0, 0)", Draw("aaaaaaaaaaaaaaaaaaaa", 20, 20, 100, 0));
    EXPECT_EQ("12 pixel (16, 2) text 'aaaaaaaaaaaaaaaaaaaa' offsets (0, 0)", Draw("aaaaaaaaaaaaaaaaaaaa", 2, 2, 100, 32));
    // An index inside the view keeps the offset.
    EXPECT_EQ("32 pixel (52, 2) text 'aaaaaaaaaaaaaaaaaaaa' offsets (0, 0)", Draw("aaaaaaaaaaaaaaaaaaaa", 8, 8, 100, 32));
}

TEST_F(GUIEditorDrawTest, ACompositionIsDrawnInsideTheTextAndTheTextIsRestored)
{
    // «abcdef» (36 + 8) fits in 46; with «ka» at its end (48 + 8) it does
    // not, so the cursor at 6 (pixel 40) scrolls by 40 - 38.
    EXPECT_EQ("0 pixel (40, 2) text 'abcdef' offsets (0, 0)", Draw("abcdef", 6, 6, 46, 0));
    g_Composition = "ka";
    EXPECT_EQ("2 pixel (40, 2) text 'abcdef' offsets (0, 0)", Draw("abcdef", 6, 6, 46, 0));
    // The input method's window goes under the cursor: the field's corner
    // plus the pixel, a line lower.
    EXPECT_EQ(50, g_CompositionCursor.x);
    EXPECT_EQ(19, g_CompositionCursor.y);
    EXPECT_EQ("0 pixel (22, 2) text 'abcdef' offsets (0, 0)", Draw("abcdef", 3, 3, 100, 0));
}

TEST_F(GUIEditorDrawTest, APixelIsOverTheSelectionOnlyStrictlyInsideIt)
{
    MonoObject* style = mono_array_get(StylesArray(), MonoObject*, 0);
    // Indices 2 (pixel 16), 3 (22) and 5 (34).
    EXPECT_EQ("False True False", Text("OverSelection", {style}));
}

TEST_F(GUIEditorDrawTest, DragsSnapToWholeLinesAndWords)
{
    struct Case
    {
        const char* text;
        int cursor;
        bool lines;
        int column, line;
        const char* expected;
    };
    const Case cases[] = {
        // The paragraph «cd» picked, then dragged down a line: from its
        // start to the text's end; up a line: from the start to its line feed.
        {"ab\ncd\nef", 3, true, 1, 2, "8 3"},
        {"ab\ncd\nef", 3, true, 1, 0, "0 5"},
        // One line: no line feed before the click, the selection ends at 0.
        {"abc", 1, true, 1, 0, "0 0"},
        // The word «cd» picked (the click at its end, 5), dragged back into
        // «ab»: the selection runs to the end of the space after the click;
        // on into «ef»: from the word's start.
        {"ab cd ef", 4, false, 1, 0, "0 6"},
        {"ab cd ef", 4, false, 7, 0, "8 3"},
    };
    MonoObject* style = mono_array_get(StylesArray(), MonoObject*, 0);
    for (const Case& c : cases)
    {
        MonoString* text = mono_string_new(mono_domain_get(), c.text);
        int cursor = c.cursor, column = c.column, line = c.line;
        MonoBoolean lines = c.lines;
        EXPECT_EQ(c.expected, Text("DragSnapped", {style, text, &cursor, &lines, &column, &line}))
            << c.text << " to " << c.column << ", " << c.line;
    }
}
