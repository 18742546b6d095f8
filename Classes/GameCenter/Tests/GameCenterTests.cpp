// The social platform driven from real C# on the real runtime over the local
// Game Center: completions run at later turns of the main queue, queued
// callbacks one a frame.
#include <gtest/gtest.h>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>
#include "Classes/GameCenter/GameCenter.h"
#include "Classes/GameCenter/GameCenterWrappers.h"
#include "Classes/Rarod/ShellHost.h"
#include "Platform/LocalGameCenter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GraphicsScripting/GraphicsBindings.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/Tests/ImageFileFixtures.h"
#include "Runtime/Images/ImageView.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Testing/ReportCapture.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// The image is opened once and kept for the whole process. A failed open leaves the static null,
// so the next call registers the bindings and tries again. SharedLoadedManager runs first because
// the calls below need a live Mono domain.
MonoImage* ProbeImage()
{
    static MonoImage* image = nullptr;
    SharedLoadedManager();
    if (image == nullptr)
    {
        // The native bindings go in before the assembly is opened. Mono looks an internal call up
        // by name when it is first needed, so they must be registered before a script method runs
        // into one.
        RegisterGraphicsBindings();
        RegisterGameCenterBindings();
        const std::string path = TestManagedFolder() + "/GameCenterTestScripts.dll";
        MonoAssembly* assembly = mono_domain_assembly_open(mono_domain_get(), path.c_str());
        EXPECT_NE(nullptr, assembly) << path;
        image = assembly != nullptr ? mono_assembly_get_image(assembly) : nullptr;
    }
    return image;
}

// A null string comes back as "(null)", which keeps it apart from an empty one; the test of the
// raised NullReferenceException relies on that. The cast is unchecked, so the object must be a
// managed string or null.
std::string TextOf(MonoObject* text)
{
    return text != nullptr ? ManagedStringToEngineString(reinterpret_cast<MonoString*>(text)).c_str() : "(null)";
}

// What a managed call left behind. An empty exceptionClass means nothing was thrown. value is a
// bare pointer without a GC handle, and it is null for a void method.
struct Outcome
{
    MonoObject* value = nullptr;
    std::string exceptionClass, exceptionMessage;
};

// The arguments follow Mono's invoke convention: a value type is passed as the address of the
// value and a reference as the object pointer itself. So a call with a string and a double reads
// {a, &ten}. self is null for a static method.
Outcome InvokeMethod(MonoMethod* method, void* self, void** args)
{
    Outcome outcome;
    MonoObject* thrown = nullptr;
    outcome.value = mono_runtime_invoke(method, self, args, &thrown);
    if (thrown != nullptr)
    {
        outcome.exceptionClass = mono_class_get_name(mono_object_get_class(thrown));
        MonoString* message = nullptr;
        // The field is read instead of the Message property, which would put a default text in
        // place of a null message. If the field is not found, message stays null and the text
        // becomes "(null)".
        if (MonoClassField* field = mono_class_get_field_from_name(mono_get_exception_class(), "_message"))
            mono_field_get_value(thrown, field, &message);
        outcome.exceptionMessage = TextOf(reinterpret_cast<MonoObject*>(message));
    }
    return outcome;
}

// GameCenterProbe.<name>(args); an exception fails the test.
MonoObject* Probe(const char* name, std::vector<void*> args = {})
{
    MonoClass* probe = mono_class_from_name(ProbeImage(), "", "GameCenterProbe");
    // The method is looked up by name and number of arguments, without their types, so the vector
    // must hold exactly as many entries as the C# method has parameters.
    MonoMethod* method = probe ? mono_class_get_method_from_name(probe, name, int(args.size())) : nullptr;
    EXPECT_NE(nullptr, method) << name;
    // The expectation above records a failure but does not stop the function, and invoking a null
    // method would crash the whole test run.
    if (method == nullptr)
        return nullptr;
    Outcome outcome = InvokeMethod(method, nullptr, args.data());
    EXPECT_EQ("", outcome.exceptionClass) << name << ": " << outcome.exceptionMessage;
    return outcome.value;
}

// Taking the text also empties it, so an expectation covers what was recorded since the previous
// Take. An expected "" therefore proves that no answer has come in between.
std::string Take()
{
    return TextOf(Probe("Take"));
}

MonoString* Text(const char* utf8)
{
    return mono_string_new(mono_domain_get(), utf8);
}

MonoArray* Strings(const std::vector<const char*>& values)
{
    // An empty list gives an array of length zero, not null; a test that wants no list at all
    // passes nullptr instead. The elements are stored with mono_array_setref because a reference
    // written into a managed array has to go through the collector's write barrier.
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_string_class(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        mono_array_setref(array, i, Text(values[i]));
    return array;
}

// For platform methods that the tests invoke directly instead of through the C# probe, such as
// Internal_LoadUsers and OpenLeaderboardViewFor.
MonoClass* PlatformClass()
{
    return CurrentScriptingManager()->GetCommonClasses().Class(kCommonGameCenterPlatform);
}

// One turn of the run loop: the service's completions run.
int Turn()
{
    // The result is the number of completions run, which the tests use to follow a load step by
    // step. A completion that starts further work leaves it for a later turn: a sign-in with a
    // photo gives 1 and then 1 again.
    return ShellMainQueueRunPending();
}

// One frame's end: one queued callback is delivered.
void Frame()
{
    DeliverOneGameCenterCallback();
}

// Turns and frames until nothing is left to do.
void Settle()
{
    // The turn comes first in the condition, so completions run before the frame that may deliver
    // their answer. A sign-in with a photo takes turn 1, an idle frame, turn 2, a frame that
    // delivers the answer, then a turn that returns 0 with an empty queue, which ends the loop.
    // The limit of 200 rounds keeps work that queues itself again from hanging the test, and it
    // also bounds how many callbacks one call can deliver.
    for (int i = 0; i < 200 && (Turn() > 0 || GameCenterCallbackQueueLength() > 0); ++i)
        Frame();
}

void WritePng(const std::string& path, int width, int height)
{
    // Four bytes a pixel, all 200. The content is of no interest, since the tests recognise a
    // picture by its width and height. The cast makes the product a size_t from the first factor
    // on.
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 200);
    ImageView view(kTexFormatRGBA32, width, height, width * 4, pixels.data());
    ASSERT_TRUE(WriteImageAsPNGFile(view, path));
}

void WriteText(const std::string& path, const std::string& text)
{
    // Binary mode keeps line ends and image bytes as given. The tests also write broken PNG files
    // through here, whose zero bytes survive because the std::string carries its own length.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The service, the backend, the graphics device and the OS version are process-wide, so a test
// inherits whatever the one before it left. SetUp brings them to a known state, and the tests then
// change the settings in place.
class GameCenterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here skips the test body but not TearDown, which is why m_Device starts out
        // null: deleting it is then harmless.
        ASSERT_NE(nullptr, ProbeImage());
        m_Device = new NullGfxDevice();
        SetCurrentGfxDevice(m_Device);
        InstallGameCenterPoster();
        // Completions left over from an earlier test run now, before the two resets, so that they
        // do not land in the fresh state.
        Turn();
        ResetLocalGameCenter();
        ResetGameCenterBackendForTests();
        // Some tests go down to 4.3, which changes how photos load and how many turns an answer
        // takes.
        ShellSetOSVersion(7, 0);
        m_Folder = MakeTestFolder();
        // This has to follow both the service's reset, which would drop the settings, and the
        // creation of the folder the paths are built from.
        Configure();
        Take();
    }

    void TearDown() override
    {
        // Leftover completions and callbacks run while the device is still installed. The device
        // is then taken out of use before it is deleted, so the current device never points at
        // freed memory.
        Settle();
        SetGameCenterRootController(nullptr);
        SetCurrentGfxDevice(nullptr);
        delete m_Device;
    }

    // The settings of a test, kept across a sign-out.
    void Configure()
    {
        LocalGameCenterSettings& s = LocalGameCenterConfiguration();
        s.storePath = m_Folder + "/Store.txt";
        s.descriptionsPath = m_Folder + "/GameCenter.txt";
    }

    // A fresh sign-in (or a refused one), the local user refreshed.
    std::string SignIn(bool accepted = true)
    {
        // This is a copy, not a reference, because the reset clears the very settings being saved.
        // signInAccepted is set after they are put back, otherwise the value of an earlier
        // SignIn(false) would win over the argument. Everything else, such as the photo path,
        // failures and signInError, carries over to the new sign-in.
        LocalGameCenterSettings saved = LocalGameCenterConfiguration();
        ResetLocalGameCenter();
        LocalGameCenterConfiguration() = saved;
        LocalGameCenterConfiguration().signInAccepted = accepted;
        Probe("Authenticate");
        Settle();
        return Take();
    }

    NullGfxDevice* m_Device = nullptr;
    std::string m_Folder;
};

TEST_F(GameCenterTest, SignInAnswersAtALaterTurnWithThePhotoAndAgainAtOnce)
{
    // The odd size of 20x10 shows which picture arrived, since the blank image is 76x76.
    WritePng(m_Folder + "/me.png", 20, 10);
    LocalGameCenterConfiguration().localPlayer = {"G:42", "Marten", m_Folder + "/me.png"};
    LocalGameCenterConfiguration().underage = true;
    ReportCapture capture;
    Probe("Authenticate");
    EXPECT_EQ("", Take()); // nothing at once
    EXPECT_EQ(1, Turn());  // the sign-in completes, the photo is asked for
    EXPECT_EQ(1, Turn());  // the photo arrives, the answer is queued
    EXPECT_EQ("", Take());
    EXPECT_EQ(1u, GameCenterCallbackQueueLength());
    Frame();
    EXPECT_EQ("auth True True G:42 Marten True 20x10\n", Take());
    // Signed in already: the answer comes before the call returns.
    Probe("Authenticate");
    EXPECT_EQ("auth True True G:42 Marten True 20x10\n", Take());
    EXPECT_EQ(0u, GameCenterCallbackQueueLength());
    capture.Stop();
    // Two Authenticate calls ran during the capture but one line is expected: the call answered at
    // once does not log the sign-in again.
    EXPECT_EQ(1, capture.Count("User authenticated (>iOS5)\n"));

    // Below 5.0 no photo is asked for: a blank image.
    ShellSetOSVersion(4, 3);
    ReportCapture older;
    std::string answer = SignIn();
    older.Stop();
    EXPECT_EQ("auth True True G:42 Marten True 76x76\n", answer);
    EXPECT_EQ(1, older.Count("User authenticated\n"));

    // A refused sign-in still refreshes the local user, who is signed out.
    LocalGameCenterConfiguration().signInError = "The player said no.";
    ReportCapture refused;
    answer = SignIn(false);
    refused.Stop();
    // The three spaces in a row are the separators round an empty identifier and an empty name.
    // The last flag is False although underage is still set to true in the settings, so nothing of
    // the configured player shows through.
    EXPECT_EQ("auth False False   False 76x76\n", answer);
    EXPECT_EQ(1, refused.Count("Failed to authenticate local user The player said no.\n"));
}

TEST_F(GameCenterTest, PhotoErrorsGiveTheBlankImageAndSayWhy)
{
    struct Case
    {
        // An empty name stands for a player without a photo. The size tells the three endings
        // apart: 76x76 is the blank image, 8x8 the decoder's placeholder, and 8x6 the real photo,
        // chosen to differ from both.
        const char* photo;
        const char* size;
        int noPhotoLines;
    } cases[] = {{"", "76x76", 1},   {"missing.png", "76x76", 0}, {"text.png", "76x76", 0},
                 {"ok.png", "8x6", 0}, {"cut.png", "8x8", 0},       {"bomb.png", "8x8", 0}};
    WriteText(m_Folder + "/text.png", "not an image");
    WritePng(m_Folder + "/ok.png", 8, 6);
    // A photo that does not decode leaves the decoder's placeholder picture,
    // also one whose header claims 9999 x 9999 in 69 bytes.
    std::ifstream ok(m_Folder + "/ok.png", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(ok)), std::istreambuf_iterator<char>());
    // The first half still begins like a PNG, so it gets as far as the decoder and ends as the 8x8
    // placeholder, while text.png is turned away earlier and gives the blank image.
    WriteText(m_Folder + "/cut.png", whole.substr(0, whole.size() / 2));
    const std::vector<uint8_t> bomb = imagefixture::PngClaiming(9999, 9999);
    WriteText(m_Folder + "/bomb.png", std::string(bomb.begin(), bomb.end()));
    for (const Case& c : cases)
    {
        // The empty name must stay an empty path. With the folder put in front it would be a path
        // that fails to load, which is the case of missing.png, and the line about a missing
        // profile photo would not be logged.
        LocalGameCenterConfiguration().localPlayer.photoPath = *c.photo ? m_Folder + "/" + c.photo : "";
        ReportCapture capture;
        const std::string answer = SignIn();
        capture.Stop();
        EXPECT_NE(std::string::npos, answer.find(std::string(c.size) + "\n")) << c.photo;
        EXPECT_EQ(c.noPhotoLines, capture.Count("The user probably does not have a profile photo set up\n")) << c.photo;
        // The blank image goes with one logged download failure, also for a player without a
        // photo, and the placeholder with none. The std::string is needed because comparing two
        // char pointers would compare addresses.
        EXPECT_EQ(std::string(c.size) == "76x76" ? 1 : 0, capture.Count("Failed to download image: ")) << c.photo;
    }
    // A photo beyond the side limit is named with its size, not as no PNG.
    const std::vector<uint8_t> wide = imagefixture::PngClaiming(20000, 8);
    // The limit is on a side, not on the area: 20000 x 8 is just 160000 pixels and is refused,
    // while 9999 x 9999, nearly 100 million, passes the limit and fails later in the decoder.
    WriteText(m_Folder + "/wide.png", std::string(wide.begin(), wide.end()));
    LocalGameCenterConfiguration().localPlayer.photoPath = m_Folder + "/wide.png";
    ReportCapture wideCapture;
    EXPECT_NE(std::string::npos, SignIn().find(" 76x76\n"));
    wideCapture.Stop();
    EXPECT_EQ(1, wideCapture.Count("Failed to download image: The photo '" + m_Folder +
                                   "/wide.png' is 20000 x 8 pixels, more than 16384 on a side.\n"));
    // Every hostile image is the blank image (no PNG to the platform) or the
    // decoder's placeholder, and costs no memory.
    for (const imagefixture::Bomb& hostile : imagefixture::HeaderBombs())
    {
        WriteText(m_Folder + "/hostile.png", std::string(hostile.bytes.begin(), hostile.bytes.end()));
        LocalGameCenterConfiguration().localPlayer.photoPath = m_Folder + "/hostile.png";
        std::string answer;
        const size_t growth = imagefixture::PeakResidentGrowth([&] { answer = SignIn(); });
        EXPECT_TRUE(answer.find(" 8x8\n") != std::string::npos || answer.find(" 76x76\n") != std::string::npos)
            << hostile.name << ": " << answer;
        // The bound is 10 MiB. Setting aside RGBA pixels for a claimed 9999 x 9999 would take
        // 399920004 bytes, about 381 MiB, so believing such a header shows up at once.
        EXPECT_LT(growth, size_t(10) << 20) << hostile.name;
    }
}

TEST_F(GameCenterTest, QueuedCallbacksArriveOneAFrameAndThoseQueuedInsideWaitForTheNext)
{
    SignIn();
    MonoString* a = Text("a");
    double ten = 10;
    Probe("ReportProgress", {a, &ten});
    int64_t five = 5;
    Probe("ReportScore", {&five, Text("board")});
    Turn(); // the score is in, the progress waits for the achievement cache
    Turn();
    // The score was reported second but is queued first, because the progress needed one more turn
    // to fill the cache. The queue keeps the order in which answers became ready, not the order of
    // the calls.
    EXPECT_EQ(2u, GameCenterCallbackQueueLength());
    Frame();
    EXPECT_EQ("score 5 True\n", Take());
    Frame();
    EXPECT_EQ("progress a True\n", Take());

    // A lower report is refused at once, from inside the delivery of the
    // first answer: the refusal waits for the next frame.
    double twenty = 20, fifteen = 15;
    // 20 is above the cached 10 and is accepted. The script then reports 15 from inside that
    // answer, which is below 20 and is refused. One turn is enough this time because the cache is
    // already filled.
    Probe("ReportProgressThenAgain", {a, &twenty, &fifteen});
    Turn();
    EXPECT_EQ(1u, GameCenterCallbackQueueLength());
    Frame();
    EXPECT_EQ("progress a True\n", Take());
    EXPECT_EQ(1u, GameCenterCallbackQueueLength());
    Frame();
    EXPECT_EQ("progress a False\n", Take());

    // Entries without a name are passed over; the queue grows and shrinks
    // across its blocks in order.
    for (int i = 0; i < 150; ++i)
        QueueGameCenterCallback(nullptr, i);
    Probe("ReportProgress", {a, &fifteen});
    for (int i = 0; i < 150; ++i)
    {
        // A nameless entry still uses up a frame: the length goes from 151 at the first round to 2
        // at the last, and the refused report is left alone in the queue. It got there without a
        // turn, as 15 is below the cached 20.
        EXPECT_EQ(size_t(151 - i), GameCenterCallbackQueueLength());
        Frame();
    }
    EXPECT_EQ("", Take());
    Frame();
    EXPECT_EQ("progress a False\n", Take());
    EXPECT_EQ(0u, GameCenterCallbackQueueLength());
}

TEST_F(GameCenterTest, AchievementsAreRefusedBeforeSignInKeptInTheStoreAndResetLeavesTheCache)
{
    // Only secret is described here. The achievement first has no line, and it can be reported and
    // fetched all the same.
    WriteText(m_Folder + "/GameCenter.txt", "achievement\tsecret\tSecret\tYes\tNo\t1\t10\n");
    SignIn(false);
    MonoString* first = Text("first");
    double sixty = 60, fifty = 50, hundred = 100;
    Probe("ReportProgress", {first, &sixty});
    Probe("FetchAchievements");
    // Both answers are there without a turn or a frame, so they were given inside the calls. After
    // a sign-in the refusal of a lower value goes through the queue instead, as the next step
    // shows.
    EXPECT_EQ("progress first False\nachievements 0\n", Take());
    EXPECT_EQ(0u, GameCenterCallbackQueueLength());

    SignIn();
    Probe("ReportProgress", {first, &sixty});
    Settle();
    EXPECT_EQ("progress first True\n", Take());
    ReportCapture capture;
    Probe("ReportProgress", {first, &fifty});
    EXPECT_EQ(1u, GameCenterCallbackQueueLength());
    EXPECT_EQ(0, Turn()); // nothing reported
    Frame();
    EXPECT_EQ("progress first False\n", Take());
    EXPECT_EQ(1, capture.Count("Already reported first\n"));
    Probe("ReportProgress", {Text("secret"), &hundred});
    Settle();
    EXPECT_EQ("progress secret True\n", Take());

    // As in a second run: the store file holds both.
    ResetGameCenterBackendForTests();
    SignIn();
    Probe("FetchAchievements");
    Settle();
    EXPECT_EQ("achievements 2 [first 60 False False True] [secret 100 True True True]\n", Take());
    const size_t cached = GameCenterAchievementCacheCount();
    EXPECT_EQ(2u, cached);
    Probe("Reset");
    Settle();
    EXPECT_EQ("reset True\n", Take());
    // The cache still holds 2 entries when the next fetch starts, so the zero that it answers
    // comes from the service and not from the cache.
    EXPECT_EQ(cached, GameCenterAchievementCacheCount());
    Probe("FetchAchievements");
    Settle();
    EXPECT_EQ("achievements 0\n", Take());
}

TEST_F(GameCenterTest, AFailedCacheLoadEndsTheReportWithoutAnAnswer)
{
    SignIn();
    // Failures are keyed by the kind of load, with the error text as the value, and stay in force
    // until removed. The fetch further down therefore fails as well, but it answers with an empty
    // list where the report gives no answer.
    LocalGameCenterConfiguration().failures["achievements"] = "No store today.";
    ReportCapture capture;
    double ten = 10;
    Probe("ReportProgress", {Text("a"), &ten});
    Settle();
    EXPECT_EQ("", Take());
    EXPECT_EQ(1, capture.Count("Failed to populate achievement cache\n"));
    Probe("FetchAchievements");
    Settle();
    EXPECT_EQ("achievements 0\n", Take());
    // After a failed load the cache is absent, which is not the same as present and empty.
    EXPECT_FALSE(GameCenterAchievementCacheExists());
}

TEST_F(GameCenterTest, ScoresArriveWholeAndScoreBoardsLoadTheirRanges)
{
    WriteText(m_Folder + "/GameCenter.txt", "leaderboard\tbig\tThe Big Board\n");
    LocalGameCenterConfiguration().players = {{"G:2", "Two", ""}, {"G:3", "Three", ""}};
    LocalGameCenterConfiguration().friendIDs = {"G:2"};
    const std::string now = std::to_string(time(nullptr));
    WriteText(m_Folder + "/Store.txt", "score\tbig\tG:2\t7\t" + now + "\nscore\tbig\tG:3\t5000000000\t" + now + "\n");
    SignIn();
    // Both values break if cut to 32 bits: 4294967301 would arrive as 5, and 3000000000, above the
    // signed limit of 2147483647, as -1294967296.
    int64_t big = (int64_t(1) << 32) + 5, large = 3000000000LL;
    Probe("ReportScore", {&big, Text("big")});
    Settle();
    EXPECT_EQ("score 4294967301 True\n", Take());
    // Overlapping reports both answer the newer callback.
    Probe("ReportScore", {&large, Text("large")});
    Probe("ReportScore", {&large, Text("large")});
    Settle();
    EXPECT_EQ("score 3000000000 True\nscore 3000000000 True\n", Take());

    // The top score of all time only.
    Probe("FetchScores", {Text("big")});
    Settle();
    EXPECT_EQ("scores 1 [big 5000000000 G:3 1 5000000000]\n", Take());
    Probe("FetchScores", {Text("large")});
    Settle();
    EXPECT_EQ("scores 1 [large 3000000000 G:1000000001 1 3000000000]\n", Take());

    // A board with a user filter loads those users; it is loading until the answer.
    int one = 1, ten = 10;
    // With a user filter the ranks count among the listed users: the local player is first of 2
    // here, but second of 3 in the unfiltered load that follows.
    Probe("LoadBoard", {Text("big"), Strings({"G:1000000001", "G:2"}), &one, &ten});
    EXPECT_TRUE(*static_cast<MonoBoolean*>(mono_object_unbox(Probe("BoardLoading"))));
    Settle();
    EXPECT_FALSE(*static_cast<MonoBoolean*>(mono_object_unbox(Probe("BoardLoading"))));
    EXPECT_EQ("board True 2 [big 4294967301 G:1000000001 1 4294967301] [big 7 G:2 2 7] local 4294967301 1 max 2 "
              "title The Big Board\n",
              Take());
    // Ranks count from 1 over the whole board; the range picks from it.
    int two = 2;
    Probe("LoadBoard", {Text("big"), nullptr, &two, &ten});
    Settle();
    EXPECT_EQ("board True 2 [big 4294967301 G:1000000001 2 4294967301] [big 7 G:2 3 7] local 4294967301 2 max 3 "
              "title The Big Board\n",
              Take());
    // A board without a title in the descriptions gets none; a failing load answers false.
    Probe("LoadBoard", {Text("large"), nullptr, &one, &ten});
    Settle();
    EXPECT_EQ("board True 1 [large 3000000000 G:1000000001 1 3000000000] local 3000000000 1 max 1 title null\n", Take());
    LocalGameCenterConfiguration().failures["scores"] = "Board closed.";
    ReportCapture capture;
    Probe("LoadBoard", {Text("large"), nullptr, &one, &ten});
    Settle();
    capture.Stop();
    EXPECT_EQ("board False 0 local 0 -1 max 0 title Invalid\n", Take());
    EXPECT_EQ(1, capture.Count("Failed to load scores Board closed.\n"));
}

TEST_F(GameCenterTest, ALeaderboardDisposedWhileLoadingDropsItsAnswer)
{
    SignIn();
    MonoClass* boardClass = CurrentScriptingManager()->FindClass("RarodEngine.SocialPlatforms.GameCenter", "GcLeaderboard");
    MonoClass* scoreBoardClass = CurrentScriptingManager()->FindClass("RarodEngine.SocialPlatforms.Impl", "ScoreBoard");
    ASSERT_NE(nullptr, boardClass);
    ASSERT_NE(nullptr, scoreBoardClass);
    MonoObject* scoreBoard = mono_object_new(mono_domain_get(), scoreBoardClass);
    // The native code holds these objects by plain pointers across several managed calls, so
    // pinned handles keep them alive and in place. The handle is taken before the constructor
    // runs, since that may allocate and set off a collection.
    const uint32_t boardPin = mono_gchandle_new(scoreBoard, true);
    mono_runtime_object_init(scoreBoard);
    MonoObject* loader = mono_object_new(mono_domain_get(), boardClass);
    const uint32_t loaderPin = mono_gchandle_new(loader, true);
    void* ctorArgs[1] = {scoreBoard};
    InvokeMethod(mono_class_get_method_from_name(boardClass, ".ctor", 1), loader, ctorArgs);
    auto loading = [&] {
        Outcome outcome = InvokeMethod(mono_class_get_method_from_name(boardClass, "Loading", 0), loader, nullptr);
        return *static_cast<MonoBoolean*>(mono_object_unbox(outcome.value)) != 0;
    };
    EXPECT_FALSE(loading()); // no record yet
    int from = 1, count = 10, scope = 0, time = 2;
    void* loadArgs[5] = {Text("big"), &from, &count, &scope, &time};
    EXPECT_EQ("", InvokeMethod(mono_class_get_method_from_name(boardClass, "Internal_LoadScores", 5), loader, loadArgs)
                      .exceptionClass);
    EXPECT_TRUE(loading());
    // No turn has run since the load began, so its completion is still waiting. It runs in the
    // Settle below, finds the loader disposed and must not queue a callback.
    InvokeMethod(mono_class_get_method_from_name(boardClass, "Dispose", 0), loader, nullptr);
    EXPECT_FALSE(loading());
    Settle();
    EXPECT_EQ(0u, GameCenterCallbackQueueLength());
    EXPECT_EQ("", Take());
    // The handles are freed after Settle, so the late completion runs while the managed loader
    // still exists.
    mono_gchandle_free(loaderPin);
    mono_gchandle_free(boardPin);
}

TEST_F(GameCenterTest, FriendsAndUsersLoadWithTheirPhotosAndEveryEndingClearsTheOldList)
{
    WritePng(m_Folder + "/two.png", 12, 4);
    LocalGameCenterConfiguration().players = {{"G:2", "Two", m_Folder + "/two.png"}, {"G:3", "Three", ""},
                                              {"G:4", "Four", m_Folder + "/two.png"}};
    LocalGameCenterConfiguration().friendIDs = {"G:2", "G:3"};
    SignIn();
    Probe("LoadFriends");
    Settle();
    EXPECT_EQ("friends True 2 [G:2 Two True 12x4] [G:3 Three True 76x76]\n", Take());

    // "ClearFriends" with the current size keeps the profiles; another size makes a new array.
    InvokeGameCenterPlatformInt("ClearFriends", 2);
    // InvokeGameCenterPlatformInt calls the managed method right away, past the queue, so the
    // answer can be taken without a turn or a frame.
    InvokeGameCenterPlatformInt("TriggerFriendsCallbackWrapper", 1);
    EXPECT_EQ("friends True 2 [G:2 Two True 12x4] [G:3 Three True 76x76]\n", Take());
    InvokeGameCenterPlatformInt("ClearFriends", 3);
    InvokeGameCenterPlatformInt("TriggerFriendsCallbackWrapper", 1);
    EXPECT_EQ("friends True 3 null null null\n", Take());

    // Overlapping friend and user loads each answer once, with their own photos.
    Probe("LoadFriends");
    Probe("FetchUsers", {Strings({"G:4", "G:2", "G:1000000001"})});
    Settle();
    const std::string both = Take();
    // The order of the two answers is left open, so each is searched for in the text. The count of
    // line ends then rules out a third answer.
    EXPECT_NE(std::string::npos, both.find("friends True 2 [G:2 Two True 12x4] [G:3 Three True 76x76]\n")) << both;
    EXPECT_NE(std::string::npos,
              both.find("users 3 [G:4 Four False 12x4] [G:2 Two True 12x4] [G:1000000001 Player False 76x76]\n"))
        << both;
    EXPECT_EQ(2u, std::count(both.begin(), both.end(), '\n')) << both;

    // No friends after two, then a failing load: the list is cleared first.
    struct Case
    {
        // The friends in force for the second load. G:9 is not among the players, so its
        // identifier loads as a friend but the user behind it does not, and the load answers
        // false.
        std::vector<std::string> friends;
        const char* failure;
        const char* answer;
    } cases[] = {{{}, nullptr, "friends True 0\n"},
                 {{"G:2"}, "No friends today.", "friends False 0\n"},
                 {{"G:9"}, nullptr, "friends False 0\n"}};
    for (const Case& c : cases)
    {
        // A load of two friends comes first in each round, so that there is an old list to clear.
        // Its answer is taken and dropped.
        Probe("LoadFriends");
        Settle();
        Take();
        LocalGameCenterConfiguration().friendIDs = c.friends;
        LocalGameCenterConfiguration().failures.clear();
        if (c.failure != nullptr)
            LocalGameCenterConfiguration().failures["friends"] = c.failure;
        Probe("LoadFriends");
        Settle();
        EXPECT_EQ(c.answer, Take());
        LocalGameCenterConfiguration().friendIDs = {"G:2", "G:3"};
        LocalGameCenterConfiguration().failures.clear();
    }
    // An unknown user fails the whole load, which answers an empty list.
    Probe("FetchUsers", {Strings({"G:4", "G:77"})});
    Settle();
    EXPECT_EQ("users 0\n", Take());
}

TEST_F(GameCenterTest, BelowFiveUsersGetBlankImagesAndAnswerAtOnce)
{
    ShellSetOSVersion(4, 3);
    LocalGameCenterConfiguration().players = {{"G:2", "Two", ""}};
    SignIn();
    Probe("FetchUsers", {Strings({"G:2"})});
    // The turn that brings the users also queues the answer. From 5.0 on, a further turn would be
    // needed for the photos.
    EXPECT_EQ(1, Turn());
    EXPECT_EQ(0, Turn()); // no photo loads
    Frame();
    EXPECT_EQ("users 1 [G:2 Two False 76x76]\n", Take());
}

TEST_F(GameCenterTest, LoadUsersWithoutAListRaisesAndTheUserImageIsKept)
{
    MonoMethod* loadUsers = mono_class_get_method_from_name(PlatformClass(), "Internal_LoadUsers", 1);
    void* none[1] = {nullptr};
    Outcome raised = InvokeMethod(loadUsers, nullptr, none);
    EXPECT_EQ("NullReferenceException", raised.exceptionClass);
    EXPECT_EQ("(null)", raised.exceptionMessage);

    SignIn(false);
    MonoMethod* userImage = mono_class_get_method_from_name(PlatformClass(), "Internal_UserImage", 0);
    MonoObject* image = InvokeMethod(userImage, nullptr, nullptr).value;
    Texture2D* texture = dynamic_cast<Texture2D*>(ManagedObjectToNative(image));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(76, texture->GetImageWidth());
    EXPECT_EQ(76, texture->GetImageHeight());
    // The managed image handed to the script is the very object the instance keeps, not a new one
    // for the call.
    EXPECT_EQ(image, GameCenterInstance::Get().LocalPlayerImage());
}

TEST_F(GameCenterTest, DescriptionsLoadWithTheirImagesEachLoadCountingItsOwn)
{
    WritePng(m_Folder + "/badge.png", 16, 16);
    WriteText(m_Folder + "/GameCenter.txt", "# two\nachievement\ta\tA\tGot it\tNot yet\t0\t10\tbadge.png\n"
                                            "achievement\tb\tB\tGot it\tNot yet\t1\t5\n");
    SignIn();
    ReportCapture capture;
    Probe("FetchDescriptions");
    Probe("FetchDescriptions");
    Settle();
    EXPECT_EQ("descriptions 2 [a A False 10 16x16] [b B True 5 none]\n"
              "descriptions 2 [a A False 10 16x16] [b B True 5 none]\n",
              Take());
    // One line for each of the two loads: b has no image, and the numbering starts at 0, so the
    // second description is nr 1.
    EXPECT_EQ(2, capture.Count("Failed to load achievement image nr 1\n"));
    // The file is emptied without a new sign-in, so the load that follows must read it afresh.
    WriteText(m_Folder + "/GameCenter.txt", "");
    ReportCapture none;
    Probe("FetchDescriptions");
    Settle();
    EXPECT_EQ("descriptions 0\n", Take());
    EXPECT_EQ(1, none.Count("Achievement description loading was successful but none were returned\n"));
}

TEST_F(GameCenterTest, AnImmediateCallFromAWorkerThreadIsAttachedForIt)
{
    SignIn();
    double ten = 10;
    Probe("ReportProgress", {Text("a"), &ten});
    Settle();
    Take();
    // The report above has left its callback in place, and its own answer is already taken. A
    // plain std::thread is unknown to Mono and must be attached before it runs managed code.
    // Joining it before Take makes sure the answer is in.
    std::thread worker([] { InvokeGameCenterPlatformInt("ProgressCallbackWrapper", 1); });
    worker.join();
    EXPECT_EQ("progress a True\n", Take());
}

TEST_F(GameCenterTest, TheViewsShowOverTheRootControllerAndCloseAtTheNextTurn)
{
    RarodDefaultViewController root;
    SetGameCenterRootController(&root);
    Probe("OpenViews");
    ASSERT_NE(nullptr, root.PresentedViewController());
    EXPECT_STREQ("achievements", root.PresentedViewController()->Kind());
    EXPECT_TRUE(root.PresentedViewController()->presentedAnimated);
    Turn();
    EXPECT_EQ(nullptr, root.PresentedViewController());
    MonoMethod* specific = mono_class_get_method_from_name(PlatformClass(), "OpenLeaderboardViewFor", 2);
    // The view's time scope starts at 2, so reading back 1 proves that the argument arrived.
    int week = 1;
    void* args[2] = {Text("big"), &week};
    InvokeMethod(specific, nullptr, args);
    auto* view = dynamic_cast<GameCenterPlatformView*>(root.PresentedViewController());
    ASSERT_NE(nullptr, view);
    EXPECT_EQ("big", view->category);
    EXPECT_EQ(1, view->timeScope);
    Turn();
    EXPECT_EQ(nullptr, root.PresentedViewController());
    // Without a controller to show over, nothing is shown and nothing leaks.
    SetGameCenterRootController(nullptr);
    Probe("OpenViews");
    // A zero here means that no closing was queued for a view that never showed.
    EXPECT_EQ(0, Turn());
}

TEST(GameCenterUnsupported, SignInAndFriendsAnswerFalseAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a process of its own, so switching the support off does not reach the
    // other tests. With the threadsafe style that process starts the test binary anew instead of
    // going on from a fork of a running Mono. The answers are printed to stderr because that is
    // what the pattern is matched against, after the capture has stopped, and _Exit leaves without
    // running static destructors.
    EXPECT_EXIT(
        {
            ProbeImage();
            InstallGameCenterPoster();
            LocalGameCenterConfiguration().supported = false;
            std::string answers;
            {
                ReportCapture capture;
                Probe("Authenticate");
                answers = Take();
                Probe("LoadFriends");
                answers += Take();
                answers = capture.Stop() + answers;
            }
            std::fprintf(stderr, "%s", answers.c_str());
            std::fprintf(stderr, "queued %d\n", int(GameCenterCallbackQueueLength() + size_t(ShellMainQueueRunPending())));
            std::fflush(stderr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "Warning, GameCenter is not supported on this device\n(.|\n)*Must authenticate first\n(.|\n)*"
        "auth False False   False 76x76\nfriends False 0\nqueued 0\n");
}
} // namespace
