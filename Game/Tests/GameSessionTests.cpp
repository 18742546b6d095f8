// The game session on the play scene: flicks scored through the game's
// messages, stages, the final flick, the streak and the best score, the
// displays it shows and the bus it talks through.
#include <algorithm>
#include <fstream>
#include <sstream>
#include "Game/Tests/PlaySceneTestSupport.h"

using namespace playtest;

namespace
{
// The points of a throw from distance d, worked out here.
int ExpectedPoints(int d, bool finalFlick)
{
    const double max = finalFlick ? 100 : 50;
    return int(std::clamp((d - 300.0) * (max - 15) / 805 + 15, 15.0, max));
}

std::string Joined(const std::vector<int>& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? "," : "") + std::to_string(values[i]);
    return text;
}

class GameSessionTest : public PlaySceneTest
{
  protected:
    void Place(float dx, float height, float dz)
    {
        Call("PlaceCamera", {&dx, &height, &dz});
    }

    void Throw(bool hit, bool combo = false)
    {
        MonoBoolean h = hit, c = combo;
        Call("Throw", {&h, &c});
    }

    // A flick from straight behind the camera's side of the marker.
    void ThrowFrom(int distance, bool hit = true, bool combo = false, float height = 400)
    {
        Place(0, height, -float(distance));
        Throw(hit, combo);
    }

    int PointsFor(int distance) { return Int("PointsFor", {&distance}); }

    // Ten flicks, the creature back at rest, one frame: the result is shown.
    void PlayGame(const std::vector<bool>& hits, bool combos = false)
    {
        for (bool hit : hits)
            ThrowFrom(1200, hit, combos);
        Send("OnFlickResolved");
        Frames(1);
    }

    std::string AnalyticsLog()
    {
        std::ifstream in(AnalyticsLogPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

const std::vector<bool> kAllHits(10, true);
} // namespace

TEST_F(GameSessionTest, FlicksScoreByTheirHorizontalDistance)
{
    Send("OnStartGame");
    const size_t analyticsBefore = AnalyticsLog().size();
    // Before any flick: the minimum and the near-maximum of a normal flick.
    EXPECT_EQ(PointsFor(300), ExpectedPoints(300, false));
    EXPECT_EQ(PointsFor(1104), 49);
    EXPECT_EQ(ExpectedPoints(1104, false), 49);

    const int distances[10] = {280, 450, 703, 1000, 1105, 1200, 600, 350, 900, 703};
    std::vector<int> expected;
    int total = 0;
    for (int i = 0; i < 10; ++i)
    {
        if (i == 9)
        {
            // The tenth flick: its own maximum.
            EXPECT_EQ(PointsFor(300), 15);
            EXPECT_EQ(PointsFor(1104), 99);
            EXPECT_EQ(PointsFor(1105), 100);
        }
        // The height never counts.
        ThrowFrom(distances[i], true, false, 100.0f * i);
        expected.push_back(ExpectedPoints(distances[i], i == 9));
        total += expected.back();
    }
    EXPECT_EQ(Joined(expected), "15,21,32,45,50,50,28,17,41,57");
    EXPECT_EQ(total, 356);
    EXPECT_EQ(Text("FlickPoints"), Joined(expected));
    EXPECT_NE(Text("Totals").find("left 0 over 1 current 356 index -1"), std::string::npos) << Text("Totals");

    // Every flick reported its points.
    const std::string events = AnalyticsLog().substr(analyticsBefore);
    size_t at = 0;
    for (int points : expected)
    {
        const std::string line = "\"name\":\"PHOTOSCR_FLICK_DONE\",\"parameters\":{\"points\":\"" +
                                 std::to_string(points) + "\"}";
        at = events.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << events;
    }
}

TEST_F(GameSessionTest, DistanceIsMeasuredOnTheGroundPlane)
{
    Place(600, 5000, -800);
    EXPECT_EQ(Int("MeasureDistance"), 1000);
    Place(-3, -700, 4);
    EXPECT_EQ(Int("MeasureDistance"), 5);
}

TEST_F(GameSessionTest, AMissScoresNothingAndReportsZero)
{
    Send("OnStartGame");
    const size_t before = AnalyticsLog().size();
    ThrowFrom(1200, false, true);
    ThrowFrom(1200, true);
    EXPECT_EQ(Text("FlickPoints"), "0,50,-1,-1,-1,-1,-1,-1,-1,-1");
    EXPECT_EQ(Text("FlickCombos"), "0,0,0,0,0,0,0,0,0,0");
    const std::string events = AnalyticsLog().substr(before);
    const size_t zero = events.find("\"PHOTOSCR_FLICK_DONE\",\"parameters\":{\"points\":\"0\"}");
    EXPECT_NE(zero, std::string::npos) << events;
    EXPECT_NE(events.find("\"points\":\"50\"}", zero), std::string::npos) << events;
}

TEST_F(GameSessionTest, PerfectGamesBuildTheStreakAndTheBestScore)
{
    const std::string player = Text("LocalPlayer");
    MonoString* other = mono_string_new(mono_domain_get(), (player + "-friend").c_str());
    int otherBest = 300;
    Call("SetBestScoreOf", {other, &otherBest});

    struct Game
    {
        std::vector<bool> hits;
        bool combos, breakStreak;
        const char* results; // final, best, carried, streak
    };
    std::vector<bool> oneMiss = kAllHits;
    oneMiss[1] = false;
    const Game games[] = {
        {kAllHits, false, false, "final 550 best 550 carried 0 streak 20 combos 0"},
        {kAllHits, false, false, "final 550 best 570 carried 20 streak 40 combos 0"},
        // A lower score (500 + 40) leaves the best; the streak ends.
        {oneMiss, false, false, "final 500 best 570 carried 40 streak 0 combos 0"},
        {kAllHits, false, false, "final 550 best 570 carried 0 streak 20 combos 0"},
        // The player broke the streak: the next perfect game starts it again.
        {kAllHits, false, true, "final 550 best 570 carried 20 streak 20 combos 0"},
        // Combos of 5 on nine flicks and 10 on the last.
        {kAllHits, true, false, "final 605 best 625 carried 20 streak 40 combos 55"},
    };
    Send("OnStartGame");
    for (const Game& game : games)
    {
        Send("OnRestartGame");
        if (game.breakStreak)
            Send("OnBreakStreak");
        PlayGame(game.hits, game.combos);
        EXPECT_EQ(Text("Totals").rfind(game.results, 0), 0u) << Text("Totals");
        EXPECT_EQ(Text("Displays"), "hud 0 scan 0 over 1");
    }
    EXPECT_EQ(Text("GameOverFields"), "50,50,50,50,50,50,50,50,50,100 final 605 best 625 carried 20 streak 40 combos 55");
    EXPECT_EQ(Int("BestScoreOf", {mono_string_new(mono_domain_get(), player.c_str())}), 625);
    // Another local player's best is its own.
    EXPECT_EQ(Int("BestScoreOf", {other}), 300);
}

TEST_F(GameSessionTest, StagesChangeAtFlicksOneFourAndSevenAndTheFinalFlickIsAnnouncedOnce)
{
    Call("AddStageListener");
    Send("OnStartGame");
    std::string expected = "1+ ";
    for (int flick = 1; flick <= 10; ++flick)
    {
        ThrowFrom(800);
        const int index = flick; // the flick to come
        if (flick == 10)
            expected += "resolved over ";
        else
        {
            // The creature faces the player for the last flick: back to
            // idle, but the hits come from the bus while it still watches
            // the flick object, so that flick is not resolved yet.
            if (index == 9)
                expected += "final ";
            expected += std::to_string(index < 3 ? 1 : index < 6 ? 2 : 3) + (index == 3 || index == 6 ? "+ " : "= ");
        }
        expected += "hit ";
    }
    EXPECT_EQ(Text("StageLog"), expected);
    EXPECT_NE(Text("Totals").find("left 0 over 1"), std::string::npos) << Text("Totals");
    // A stray result after the tenth flick starts no new flick.
    ThrowFrom(800);
    EXPECT_NE(Text("Totals").find("left 0 over 1"), std::string::npos) << Text("Totals");
    EXPECT_EQ(Text("StageLog"), "hit ");
}

TEST_F(GameSessionTest, TheMarkerChoosesTheDisplayAndFarThrowsShowTheHint)
{
    Send("OnStartGame");
    Place(0, 400, -700);
    Frames(1);
    EXPECT_EQ(Text("Displays"), "hud 0 scan 1 over 0");
    Send("OnTargetFound");
    Frames(1);
    // The scan display plays its hints out first; the game display follows
    // once it has closed.
    EXPECT_EQ(Text("Displays"), "hud 0 scan 1 over 0");
    Seconds(0.75);
    EXPECT_EQ(Text("Displays"), "hud 1 scan 0 over 0");
    // The display previews the current flick at the current distance.
    const int preview = ExpectedPoints(700, false);
    EXPECT_EQ(Text("HudFields"), std::to_string(preview) + ",-1,-1,-1,-1,-1,-1,-1,-1,-1 index 0 last " +
                                     std::to_string(preview) + " left 10 points 0 combos 0");

    struct Device
    {
        int which; // -1 none
        const char* rect;
    };
    const Device devices[] = {{0, "74,188 172x104"}, {1, "-12,136.5 344x207"}, {2, "-12,136.5 344x207"},
                              {3, "-12,136.5 344x207"}, {4, "-184,33 688x414"}, {-1, "74,188 172x104"}};
    for (const Device& d : devices)
    {
        int which = d.which;
        Call("SetDevice", {&which});
        int w = 320, h = 480;
        EXPECT_EQ(Text("TooFar", {&w, &h}), std::string("hidden ") + d.rect) << d.which;
    }
    Place(0, 400, -1299);
    Frames(1);
    int w = 320, h = 480;
    EXPECT_EQ(Text("TooFar", {&w, &h}).substr(0, 6), "hidden");
    Place(0, 400, -1300);
    Frames(1);
    EXPECT_EQ(Text("TooFar", {&w, &h}).substr(0, 5), "shown");

    Send("OnTargetLost");
    Frames(1);
    EXPECT_EQ(Text("Displays"), "hud 0 scan 1 over 0");
    EXPECT_EQ(Text("TooFar", {&w, &h}).substr(0, 6), "hidden");
}

TEST_F(GameSessionTest, TheBusSkipsDeadListenersAndUnheardMessagesAreDropped)
{
    Call("MakeGappedBus");
    Frames(1);
    LogLines().clear();
    EXPECT_EQ(Text("BroadcastOverGaps"), "hit miss ");
    for (const std::string& line : LogLines())
        ADD_FAILURE() << "unexpected log line: " << line;
}
