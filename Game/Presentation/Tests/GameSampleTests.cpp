// The sample game that `make run` plays, run by the real player the same
// way: a retina 3.5-inch phone, the pinned clock and the scripts' draws seeded.
// The expected scores come from the sample's own feed (the camera's
// distance at each flick) and the scoring rule; the run is read back from
// its analytics log, preferences, Game Center store, frames and output.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "Game/Presentation/Tests/GameRunSupport.h"
#include "Kits/Trak/Vision/TrakVision.h"
#include "Runtime/Testing/FrameImage.h"
#include "Tools/DataAuthoring/AuthorGame.h"
#include "Tools/DataAuthoring/AuthorHud.h"
#include "Tools/DataAuthoring/AuthorPages.h"
#include "Tools/DataAuthoring/AuthorPlayPages.h"
#include "Tools/DataAuthoring/AuthorPlayScreens.h"

namespace
{
namespace fs = std::filesystem;

using gamerun::ReadFile;

struct SampleRun
{
    std::string out;
    fs::path output;

    std::string Analytics() const { return ReadFile(output / "analytics.log"); }
    std::string Store() const { return ReadFile(output / "GameCenter" / "Store.txt"); }
    std::string Preferences() const { return gamerun::PreferencesOf(out); }
    // The logged events' names in order, with their parameters.
    std::vector<std::string> Events() const
    {
        std::vector<std::string> events;
        const std::string log = Analytics();
        const std::regex event("\"name\":\"([A-Z_]+)\"(,\"parameters\":\\{([^}]*)\\})?");
        for (std::sregex_iterator it(log.begin(), log.end(), event), end; it != end; ++it)
            events.push_back((*it)[1].str() + ((*it)[3].matched ? " " + (*it)[3].str() : ""));
        return events;
    }
    std::vector<std::string> Lines(const std::string& pattern) const { return Matches(out, pattern); }

    // The first group of each match of the pattern in the text.
    static std::vector<std::string> Matches(const std::string& text, const std::string& pattern)
    {
        std::vector<std::string> found;
        const std::regex line(pattern);
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
            found.push_back((*it)[1]);
        return found;
    }
};

SampleRun PlaySample(const char* name, const std::string& input, int frames, int frameEvery)
{
    const fs::path work = gamerun::WorkFolder(name);
    SampleRun run;
    run.output = work / "Output";
    EXPECT_TRUE(gamerun::RunCommand(gamerun::SampleCommand(input, run.output, frames, frameEvery), run.out)) << run.out;
    std::ofstream(work / "run.txt") << run.out;
    return run;
}

// The points of a flick thrown from `distance` units, the tenth or not.
int PointsFor(int distance, bool tenth)
{
    const double max = tenth ? 100.0 : 50.0;
    const double p = (distance - 300.0) * (max - 15.0) / 805.0 + 15.0;
    return int(std::clamp(p, 15.0, max));
}

// The feed camera's horizontal distance from the marker's centre, truncated,
// when each flick of the input script starts.
std::vector<int> FlickDistances(const std::string& input)
{
    std::vector<int> distances;
    std::istringstream lines(ReadFile(input));
    const std::regex pose("^f\\d+ +arcamera ([-0-9.]+) [-0-9.]+ ([-0-9.]+) ");
    const std::regex flick("^f\\d+ +touch 0 began 320 840$");
    double x = 0, z = 0;
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch m;
        if (std::regex_search(line, m, pose))
        {
            x = std::stod(m[1]);
            z = std::stod(m[2]);
        }
        else if (std::regex_search(line, flick))
            distances.push_back(int(std::sqrt(x * x + z * z)));
    }
    return distances;
}

// One reader for the process: its language data loads once. Null, with the
// reason, when it cannot start.
TrakVision* TextReader(const std::string*& error)
{
    static std::string reason;
    static TrakVision* const vision = [] {
        TrakVision* made = CreateTrakVision(reason);
        if (made != nullptr && !made->StartText())
        {
            made->Destroy();
            made = nullptr;
        }
        return made;
    }();
    error = &reason;
    return vision;
}

// The words the text reader finds in a gray picture, dark letters on light.
std::string ReadGray(const std::vector<uint8_t>& gray, int width, int height)
{
    const std::string* error = nullptr;
    TrakVision* vision = TextReader(error);
    if (vision == nullptr)
        return "(no text reader: " + *error + ")";
    TrakVisionWord words[8];
    const int n = vision->ReadWords(gray.data(), width, height, width, words, 8);
    std::string text;
    for (int i = 0; i < n; ++i)
        text += (i ? " " : "") + std::string(words[i].text);
    return text;
}

// The words in rows [top, bottom) of the frame, white letters turned dark on
// light.
std::string ReadLine(const Frame& frame, int top, int bottom)
{
    const int height = bottom - top;
    std::vector<uint8_t> gray(size_t(frame.width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < frame.width; ++x)
        {
            const uint8_t* p = frame.At(x, top + y);
            gray[size_t(y) * size_t(frame.width) + size_t(x)] = uint8_t(255 - (p[0] + p[1] + p[2]) / 3);
        }
    return ReadGray(gray, frame.width, height);
}

// The words of a caption drawn over a button's fill in the rectangle
// [x0, x1) x [y0, y1): the fill, whose colour the rectangle's corner shows,
// turned white and everything else black, whatever the ink's colour.
std::string ReadCaption(const Frame& frame, int x0, int y0, int x1, int y1)
{
    const uint8_t* fill = frame.At(x0, y0);
    const int width = x1 - x0, height = y1 - y0;
    std::vector<uint8_t> gray(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = frame.At(x0 + x, y0 + y);
            const int d = std::abs(p[0] - fill[0]) + std::abs(p[1] - fill[1]) + std::abs(p[2] - fill[2]);
            gray[size_t(y) * size_t(width) + size_t(x)] = d < 120 ? 255 : 0;
        }
    return ReadGray(gray, width, height);
}

bool Near(const uint8_t* p, const ColorRGBAf& c)
{
    return std::abs(p[0] - gamerun::Channel(c.r)) <= 3 && std::abs(p[1] - gamerun::Channel(c.g)) <= 3 &&
           std::abs(p[2] - gamerun::Channel(c.b)) <= 3;
}

const char* const kSample = RAROD_SAMPLE_GAME;
const char* const kPerfectGames = RAROD_SAMPLE_PERFECT_GAMES;
constexpr int kSampleFrames = 3300;
constexpr int kFrameEvery = 30;
} // namespace

TEST(SampleGame, TenFlicksFromHomeScoreByTheFeedsDistancesTheGameOverScreenShowsTheResultAndARunRepeats)
{
    const SampleRun run = PlaySample("sample", kSample, kSampleFrames, kFrameEvery);
    // The game's own log lines, and nothing else.
    EXPECT_EQ(gamerun::UnexpectedReports(run.out, {"GuiStyleCatalog: ", "Hits so far: ", "Reporting achievement ",
                                                   "Game over: ", "GameOverScreen: ", "Best score reported: ",
                                                   "Taking a photo", "Looking for the photo file",
                                                   "Photo file written: ", "Handing the photo to the album"}),
              std::vector<std::string>());

    // Every flick leaves while the creature stands home, so its points
    // follow from the camera's distance from the marker's centre.
    const std::vector<int> distances = FlickDistances(kSample);
    ASSERT_EQ(distances, (std::vector<int>{280, 450, 703, 1000, 1105, 1200, 600, 350, 900, 703}));
    EXPECT_EQ(run.Lines("Creature: watching the flick object standing at ([^\n]*)\n"),
              std::vector<std::string>(10, "0 0"));
    // After the first flick the photo (its tap throws nothing), then pause
    // and help; the help page's play leads back to the game.
    std::vector<std::string> expected = {"MMENU_SCREEN_SHOWN \"version\":\"1\"", "MMENU_PLAYBT_PRESSED",
                                         "DOWNLOADSCR_ALREADYGOTBT_PRESSED", "PHOTOSCR_SCREEN_SHOWN"};
    int total = 0;
    for (size_t i = 0; i < distances.size(); ++i)
    {
        const int points = PointsFor(distances[i], i == 9);
        total += points;
        expected.push_back("PHOTOSCR_FLICK_DONE \"points\":\"" + std::to_string(points) + "\"");
        if (i == 0)
            expected.insert(expected.end(),
                            {"PHOTOSCR_PHOTOBT_PRESSED", "PHOTOSCR_PAUSEBT_PRESSED", "PHOTOSCR_HELPBT_PRESSED"});
    }
    ASSERT_EQ(total, 356);
    // The four flicks of the third stage strike the bonus target that stands
    // for each on its way to the creature: combos of 5, 5, 5 and the final
    // flick's 10.
    const std::string score = std::to_string(total + 25);
    expected.push_back("LEVELWONSCR_SCREEN_SHOWN \"points\":\"" + score + "\",\"best\":\"" + score + "\"");
    expected.push_back("GLOBAL_ATTR \"version\":\"2.000000\",\"best_score\":\"" + score + "\",\"times_played\":\"1\"");
    // Offline, the game-over screen shows its fallback banner, which is no
    // banner of the banner system and is not reported as one.
    EXPECT_EQ(run.Events(), expected);

    // The best under the local player's key, and in the Game Center store
    // with the achievements the game reached; the ninth flick is caught
    // while the creature walks off home.
    const std::string player = "G:1000000001";
    EXPECT_NE(run.Preferences().find("i\t" + player + "_BestScore\t" + score + "\n"), std::string::npos)
        << run.Preferences();
    const std::string store = run.Store();
    EXPECT_NE(store.find("score\trarod.best\t" + player + "\t" + score + "\t"), std::string::npos) << store;
    std::vector<std::string> achievements =
        SampleRun::Matches(store, "\nachievement\t" + player + "\t([a-z0-9.]+)\t100\t");
    std::sort(achievements.begin(), achievements.end());
    EXPECT_EQ(achievements, (std::vector<std::string>{"rarod.hits10", "rarod.points100", "rarod.points200",
                                                       "rarod.points300", "rarod.run10", "rarod.run3", "rarod.run5",
                                                       "rarod.walkinghit"}))
        << store;

    // The menu at start: each of its buttons reads what it does (the lower
    // part of each button holds its caption; the retina phone's rectangles).
    Frame menu;
    ASSERT_TRUE(ReadFrame((run.output / "Frames" / "frame_000090.png").string(), menu));
    EXPECT_EQ(ReadCaption(menu, 196, 572, 450, 664), "PLAY");
    EXPECT_EQ(ReadCaption(menu, 378, 776, 521, 830), "SETTINGS");
    EXPECT_EQ(ReadCaption(menu, 126, 776, 268, 830), "MARKER");

    // The saved-photo message up after the photo, gone after the touch on
    // its button; then the help page over the game until its play button.
    const auto colour = [](const float* c) { return ColorRGBAf(c[0], c[1], c[2], 1); };
    const auto frame = [&](int n, Frame& f) {
        char name[32];
        std::snprintf(name, sizeof(name), "frame_%06d.png", n);
        return ReadFrame((run.output / "Frames" / name).string(), f);
    };
    Frame popup, after, help;
    ASSERT_TRUE(frame(510, popup) && frame(540, after) && frame(600, help));
    EXPECT_TRUE(Near(popup.At(320, 610), colour(PagePictureLook::kPopupColours[1])));
    EXPECT_TRUE(Near(popup.At(120, 300), colour(PagePictureLook::kPopupColours[0])));
    EXPECT_FALSE(Near(after.At(120, 300), colour(PagePictureLook::kPopupColours[0])));
    EXPECT_TRUE(Near(help.At(320, 40), colour(HelpPageLook::kColours[0])));

    // The summary names the game; the last frame shows the results card
    // with its slots, score plate and the best line reading the score.
    EXPECT_NE(run.out.find("Game: final score " + score + ", best score " + score + " (1 game finished)\n"),
              std::string::npos);
    Frame last;
    ASSERT_TRUE(ReadFrame((run.output / "Frames" / "frame_003300.png").string(), last));
    EXPECT_TRUE(Near(last.At(220, 150), PlayScreensLook::Colour(PlayScreensLook::kSlotHit)));
    EXPECT_TRUE(Near(last.At(160, 370), PlayScreensLook::Colour(PlayScreensLook::kScorePlate)));
    EXPECT_NE(ReadLine(last, 385, 450).find(score), std::string::npos) << ReadLine(last, 385, 450);

    // A second run writes the same frames, byte for byte.
    const SampleRun again = PlaySample("sample-again", kSample, kSampleFrames, kFrameEvery);
    int compared = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(run.output / "Frames"))
    {
        const fs::path other = again.output / "Frames" / entry.path().filename();
        ASSERT_TRUE(fs::exists(other)) << other;
        EXPECT_EQ(ReadFile(entry.path()), ReadFile(other)) << entry.path().filename();
        ++compared;
    }
    EXPECT_EQ(compared, kSampleFrames / kFrameEvery + 1);
}

TEST(SampleGame, TwoPerfectGamesCarryTheStreakAndAFlickPastTheCreatureMisses)
{
    constexpr int kFrames = 7400;
    const SampleRun run = PlaySample("perfect", kPerfectGames, kFrames, kFrameEvery);
    EXPECT_EQ(gamerun::UnexpectedReports(run.out, {"GuiStyleCatalog: ", "Hits so far: ", "Reporting achievement ",
                                                   "Game over: ", "GameOverScreen: ", "Best score reported: "}),
              std::vector<std::string>());
    // From 1105 units on every flick of the two games is worth the most.
    const std::vector<int> distances = FlickDistances(kPerfectGames);
    ASSERT_EQ(distances.size(), 21u);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_TRUE(distances[i] >= 1105 && distances[i] <= 1299) << i << ": " << distances[i];
    std::vector<std::string> flicks, games;
    for (const std::string& e : run.Events())
        if (e.rfind("PHOTOSCR_FLICK_DONE ", 0) == 0)
            flicks.push_back(e.substr(20));
        else if (e.rfind("LEVELWONSCR_", 0) == 0 || e.rfind("GLOBAL_ATTR ", 0) == 0)
            games.push_back(e);
    std::vector<std::string> expected;
    for (int game = 0; game < 2; ++game)
        for (int i = 0; i < 10; ++i)
            expected.push_back(std::string("\"points\":\"") + (i == 9 ? "100" : "50") + "\"");
    // The third game's flick, past the creature.
    expected.push_back("\"points\":\"0\"");
    EXPECT_EQ(flicks, expected);
    // The second perfect game's best carries the first one's streak of 20;
    // in each game flicks 7 to 9 strike the bonus target on their way (5
    // each), and the final flick's higher throw passes over it.
    EXPECT_EQ(games, (std::vector<std::string>{
                         "LEVELWONSCR_SCREEN_SHOWN \"points\":\"565\",\"best\":\"565\"",
                         "GLOBAL_ATTR \"version\":\"2.000000\",\"best_score\":\"565\",\"times_played\":\"1\"",
                         "LEVELWONSCR_REFRESH_PRESSED", "LEVELWONSCR_SCREEN_SHOWN \"points\":\"565\",\"best\":\"585\"",
                         "GLOBAL_ATTR \"version\":\"2.000000\",\"best_score\":\"585\",\"times_played\":\"2\"",
                         "LEVELWONSCR_REFRESH_PRESSED"}));
    // Both games end on the perfect clip (the scene's shutter sound); each
    // refresh, offline, starts the next game at once.
    EXPECT_EQ(run.Lines("GameOverScreen: shown, playing ([A-Za-z]+)\n"), (std::vector<std::string>{"Shutter", "Shutter"}));
    EXPECT_EQ(run.Lines("GameOverScreen: (refresh [a-z ]+)\n"),
              (std::vector<std::string>(2, "refresh starts a new game")));
    EXPECT_NE(run.Preferences().find("_BestScore\t585\n"), std::string::npos) << run.Preferences();
    EXPECT_NE(run.Store().find("score\trarod.best\tG:1000000001\t585\t"), std::string::npos) << run.Store();

    // The second game's card: its second line alternates each second
    // between the best and the streak of 40.
    std::string lines;
    for (int frame = 6030; frame <= 6150; frame += 60)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "frame_%06d.png", frame);
        Frame card;
        ASSERT_TRUE(ReadFrame((run.output / "Frames" / name).string(), card)) << name;
        lines += ReadLine(card, 385, 450) + "|";
    }
    EXPECT_NE(lines.find("585"), std::string::npos) << lines;
    EXPECT_NE(lines.find("40"), std::string::npos) << lines;

    // The miss shows on the display's plate while it holds.
    int missFrames = 0;
    const ColorRGBAf miss(HudLook::kPanelColours[3][0], HudLook::kPanelColours[3][1], HudLook::kPanelColours[3][2], 1);
    for (int frame = 6492; frame <= kFrames; frame += kFrameEvery)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "frame_%06d.png", frame - frame % kFrameEvery);
        Frame shown;
        if (ReadFrame((run.output / "Frames" / name).string(), shown))
            missFrames += Near(shown.At(280, 120), miss);
    }
    EXPECT_GT(missFrames, 0);

    // Then help from the heads-up display, left through the help page's next
    // button and the get-image screen's play: the game is back on at the end.
    const std::vector<std::string> events = run.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"PHOTOSCR_PAUSEBT_PRESSED", "PHOTOSCR_HELPBT_PRESSED"}));
    Frame last;
    ASSERT_TRUE(ReadFrame((run.output / "Frames" / "frame_007380.png").string(), last));
    const ColorRGBAf pause = GameStyleLook::Colour("HudPause");
    EXPECT_TRUE(Near(last.At(630, 950), pause));
}
