// The managed controls, the GUI utility, button grids, scrollbars and the
// slider handler as real C# runs them inside GUI passes the test brackets
// as the OnGUI pass does, event by event.
#include <gtest/gtest.h>
#include <iterator>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/ExportGenerated/Tests/ManagedMathTestSupport.h"
#include "Runtime/IMGUI/GUIEventBindings.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyleBindings.h"
#include "Runtime/IMGUI/IMGUIManager.h"
#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include "Runtime/Scripting/InternalCallRegistry.h"

namespace
{
class GUIControlTest : public testing::Test
{
protected:
    void SetUp() override
    {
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
