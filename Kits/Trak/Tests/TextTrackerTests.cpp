// The kit's text tracker and word lists, through its entry points.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <omp.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include "Classes/WebCam/WebCamDevices.h"
#include "Kits/Trak/Kit/TrakKit.h"
#include "Kits/Trak/Kit/TrakTextTracker.h"
#include "Kits/Trak/Kit/TrakWordList.h"
#include "Kits/Trak/Tests/TrakPrintedPage.h"
#include "Platform/Folders.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/ProcessEnvironment.h"

namespace
{
// Runs the text tracker and its word lists through the kit's entry points, on word files and page
// recordings written to a test folder. The fixture resets the kit around each test and collects
// logged errors and warnings in a global list. For a recording, the camera, the tracker and the
// words are set up before reading starts; each update then gives newly found words once, with
// their text, and the words in view by id. One test runs the program again as a child process to
// compare thread counts.
std::vector<std::string> g_Errors;

void KeepError(const std::string& message, const std::string&, int type)
{
    // Warnings count as errors here; plain log messages are dropped.
    if (type == kLogTypeError || type == kLogTypeWarning)
        g_Errors.push_back(message);
}

class TrakText : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetTrakKit();
        folder = MakeTestFolder();
        g_Errors.clear();
        // Hooked up after the reset and the clearing, so messages from resetting an earlier test's
        // kit are not counted against this one.
        SetLogMessageCallback(&KeepError, true);
    }
    void TearDown() override
    {
        // Unhooked before the reset, so the teardown's own messages are not collected. Sources and
        // device scan then go back to their defaults for later tests.
        SetLogMessageCallback(nullptr, true);
        ResetTrakKit();
        SetWebCamSources({});
        SetWebCamDeviceScan(true);
    }
    std::string Write(const std::string& name, const std::string& content)
    {
        const std::string path = folder + "/" + name;
        // Binary mode keeps the bytes as given, which matters for the line ends and the broken
        // encodings in the tests. An existing file of the same name is replaced.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Twelve frames of the printed page, the camera started and the text
    // tracker reading for "hello".
    void StartReadingHello()
    {
        const cv::Mat page = RenderHelloWorldTablePage();
        // The three counts are frames before, with and after the page, so the page is in view from
        // the first frame.
        WriteTrakPageRecording(folder, page, 0, 12, 0);
        SetWebCamSources({WebCamSource{"", (folder + "/frame%03d.png").c_str(), false}});
        SetWebCamDeviceScan(false);
        ASSERT_EQ(cameraDeviceInitCamera(0), 1);
        ASSERT_EQ(cameraDeviceStartCamera(), 1);
        ASSERT_EQ(trackerManagerInitTracker(2), 1);
        ASSERT_EQ(wordListAddWordU(u"hello"), 1);
        // A fatal check here leaves this helper only, so the tests that call it ask
        // HasFatalFailure before they go on.
        ASSERT_EQ(textTrackerStart(), 1);
    }
    std::string folder;
};

std::string Text(const char16_t* s)
{
    std::string out;
    // Null and text that can't be converted both give "(none)", so a comparison fails readably
    // instead of crashing.
    return s != nullptr && TrakWordFromUtf16(s, out) ? out : "(none)";
}

// One run of the kit over a recording: per update, the words announced and
// the ids reported.
struct TextRun
{
    // An update without new words still adds an empty entry, so the index is the update's number.
    std::vector<std::vector<std::string>> announced;
    std::vector<std::set<int>> reported;
    // Collected over the whole run, because the text comes with the announcement while later
    // results carry just the id.
    std::map<int, std::string> names;
    std::vector<std::string> errors;
};

TextRun ReadRecording(const std::string& source, const std::string& wordList, int filterMode,
                      const std::u16string& filterWord, int updates)
{
    TextRun run;
    // Starting from a reset kit lets one test make several runs without words or trackers left
    // over from the run before.
    ResetTrakKit();
    SetWebCamSources({WebCamSource{"", source.c_str(), false}});
    SetWebCamDeviceScan(false);
    EXPECT_EQ(cameraDeviceInitCamera(0), 1);
    EXPECT_EQ(cameraDeviceSelectVideoMode(-1), 1);
    EXPECT_EQ(cameraDeviceStartCamera(), 1);
    EXPECT_EQ(trackerManagerInitTracker(2), 1);
    // With 2 the path is taken as it stands; with 1 it has to lie inside the data folder, as the
    // word file test shows.
    EXPECT_EQ(wordListLoadWordList(wordList.c_str(), 2), 1);
    EXPECT_EQ(wordListSetFilterMode(filterMode), 1);
    if (!filterWord.empty())
    {
        EXPECT_EQ(wordListAddWordToFilterListU(filterWord.c_str()), 1);
    }
    EXPECT_EQ(textTrackerStart(), 1);
    TrakFrameState state;
    initFrameState(&state);
    for (int i = 0; i < updates; ++i)
    {
        updateTrak(nullptr, 0, &state, 3, -1);
        std::vector<std::string> fresh;
        for (int w = 0; w < state.newWordCount; ++w)
        {
            const TrakWordData& d = static_cast<TrakWordData*>(state.newWords)[w];
            fresh.push_back(Text(d.text));
            run.names[d.id] = fresh.back();
            // The words used here are printed in one line, so the box must be wider than high.
            EXPECT_GT(d.size[0], d.size[1]);
        }
        run.announced.push_back(fresh);
        std::set<int> ids;
        for (int w = 0; w < state.wordResultCount; ++w)
        {
            const TrakWordResultData& r = static_cast<TrakWordResultData*>(state.wordResults)[w];
            ids.insert(r.id);
            EXPECT_TRUE(r.status == 2 || r.status == 3);
            EXPECT_GT(r.pose.position[2], 0.f); // in front of the camera
        }
        run.reported.push_back(ids);
    }
    deinitFrameState(&state);
    textTrackerStop();
    cameraDeviceStopCamera();
    cameraDeviceDeinitCamera();
    // The list is not cleared between runs, so this copy holds what was logged since the test's
    // setup.
    run.errors = g_Errors;
    return run;
}
} // namespace

TEST_F(TrakText, WordFilesWithinTheLimitsLoadAndOthersChangeNothing)
{
    ASSERT_EQ(trackerManagerInitTracker(2), 1);
    // The accepted file mixes a byte order mark, both kinds of line end, an empty line and a word
    // with two-byte letters.
    const std::string good = Write("good.txt", "\xEF\xBB\xBFhello\r\nWorld\n\n\xC3\xA9t\xC3\xA9\n");
    ASSERT_EQ(wordListLoadWordList(good.c_str(), 2), 1);
    EXPECT_EQ(wordListContainsWordU(u"HELLO"), 1);
    EXPECT_EQ(wordListContainsWordU(u"world"), 1);
    EXPECT_EQ(wordListContainsWordU(u"\u00e9t\u00e9"), 1);
    EXPECT_EQ(wordListContainsWordU(u"table"), 0);

    // The loop includes its upper bound, which makes 100,001 words. They take 688,898 bytes, less
    // than 1 MiB, so it is the number of words that gets the file refused.
    std::string many;
    for (int i = 0; i <= 100000; ++i)
        many += "w" + std::to_string(i) + "\n";
    // Apart from the last, these files open with the valid word "ok". Its absence after a refusal
    // shows that a file is taken whole or not at all. The 1 MiB case is three bytes over the
    // limit, from the "ok" line put in front.
    const struct
    {
        const char* what;
        std::string content;
    } refused[] = {
        {"a word of 65 units", "ok\n" + std::string(65, 'a') + "\n"},
        {"invalid UTF-8", "ok\nab\xC3\n"},
        {"an overlong encoding", "ok\n\xC0\xAF\n"},
        {"a surrogate", "ok\n\xED\xA0\x80\n"},
        {"a control character", "ok\na\tb\n"},
        {"more than 1 MiB", std::string(kTrakMaxWordFileBytes, 'a').insert(0, "ok\n")},
        {"100,001 words", many},
    };
    for (const auto& c : refused)
    {
        const std::string path = Write("bad.txt", c.content);
        EXPECT_EQ(wordListLoadWordList(path.c_str(), 2), 0) << c.what;
        EXPECT_EQ(wordListAddWordsFromFile(path.c_str(), 2), 0) << c.what;
        EXPECT_EQ(wordListLoadFilterList(path.c_str(), 2), 0) << c.what;
        // A successful load replaces the list, so finding the old word shows that the refused file
        // was rejected before the list was touched.
        EXPECT_EQ(wordListContainsWordU(u"hello"), 1) << c.what;
        EXPECT_EQ(wordListContainsWordU(u"ok"), 0) << c.what;
        EXPECT_EQ(wordListGetFilterListWordCount(), 0) << c.what;
    }
    EXPECT_EQ(wordListLoadWordList((folder + "/missing.txt").c_str(), 2), 0);
    EXPECT_EQ(wordListLoadWordList("../good.txt", 1), 0);
    EXPECT_EQ(wordListLoadWordList(good.c_str(), 1), 0); // an absolute path is not inside the data folder
    // 64 units is the limit, and a word just under the byte limit still loads.
    const std::string longest = Write("longest.txt", std::string(64, 'b') + "\nnew\nhello\n");
    // The answer counts the words that were added: the file has three, but "hello" is already in
    // the list, which leaves 2.
    EXPECT_EQ(wordListAddWordsFromFile(longest.c_str(), 2), 2);
    EXPECT_EQ(wordListContainsWordU(u"world"), 1);
    g_Errors.clear();
    EXPECT_EQ(wordListLoadWordList(longest.c_str(), 2), 1);
    // Loading replaces where adding extends: "world" survived the call above and is gone after
    // this one.
    EXPECT_EQ(wordListContainsWordU(u"world"), 0);
    EXPECT_TRUE(g_Errors.empty()); // refusals are answers, not errors
}

TEST_F(TrakText, WordsAndFilterWordsTravelAsUtf16)
{
    ASSERT_EQ(trackerManagerInitTracker(2), 1);
    EXPECT_EQ(wordListAddWordU(u"Hello"), 1);
    EXPECT_EQ(wordListContainsWordU(u"hELLO"), 1);
    EXPECT_EQ(wordListRemoveWordU(u"HELLO"), 1);
    EXPECT_EQ(wordListRemoveWordU(u"HELLO"), 0);
    // A high surrogate with no low one after it is not valid UTF-16.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    const std::u16string tooLong(65, u'x');
    // The null needs the cast, since a bare nullptr has a type of its own and the list's element
    // type could not be deduced.
    for (const char16_t* bad : {lone, tooLong.c_str(), u"", static_cast<const char16_t*>(nullptr)})
    {
        EXPECT_EQ(wordListAddWordU(bad), 0);
        EXPECT_EQ(wordListAddWordToFilterListU(bad), 0);
    }
    EXPECT_EQ(wordListAddWordU(std::u16string(64, u'x').c_str()), 1);
    EXPECT_EQ(wordListAddWordU(u"\U0001F600"), 1); // two units

    EXPECT_EQ(wordListGetFilterMode(), 0);
    EXPECT_EQ(wordListSetFilterMode(2), 1);
    // The modes run from 0 to 2; a refused one leaves the earlier mode in place.
    EXPECT_EQ(wordListSetFilterMode(3), 0);
    EXPECT_EQ(wordListGetFilterMode(), 2);
    EXPECT_EQ(wordListAddWordToFilterListU(u"World"), 1);
    EXPECT_EQ(wordListAddWordToFilterListU(u"table"), 1);
    // Adding a word again in other letters succeeds but changes nothing: the count stays at 2 and
    // the first spelling, "World", is kept.
    EXPECT_EQ(wordListAddWordToFilterListU(u"WORLD"), 1); // already there: kept once
    ASSERT_EQ(wordListGetFilterListWordCount(), 2);
    EXPECT_EQ(Text(wordListGetFilterListWordU(0)), "World");
    EXPECT_EQ(Text(wordListGetFilterListWordU(1)), "table");
    EXPECT_EQ(wordListGetFilterListWordU(2), nullptr);
    EXPECT_EQ(wordListGetFilterListWordU(-1), nullptr);
    EXPECT_EQ(wordListRemoveWordFromFilterListU(u"world"), 1);
    // Words keep the order they were added in, and removing one moves the later ones up.
    EXPECT_EQ(Text(wordListGetFilterListWordU(0)), "table");
    EXPECT_EQ(wordListClearFilterList(), 1);
    EXPECT_EQ(wordListGetFilterListWordCount(), 0);
    const std::string filter = Write("filter.txt", "one\ntwo\n");
    EXPECT_EQ(wordListLoadFilterList(filter.c_str(), 2), 1);
    EXPECT_EQ(wordListGetFilterListWordCount(), 2);
    // Empties the filter list and the word list together, which the two checks below confirm.
    EXPECT_EQ(wordListUnloadAllLists(), 1);
    EXPECT_EQ(wordListGetFilterListWordCount(), 0);
    EXPECT_EQ(wordListContainsWordU(u"\U0001F600"), 0);
}

TEST_F(TrakText, TheRegionOfInterestIsCheckedAndReadBack)
{
    int32_t d[4], t[4];
    EXPECT_EQ(textTrackerSetRegionOfInterest(0, 0, 320, 240, 0, 0, 640, 480, 1), 0); // no text tracker yet
    ASSERT_EQ(trackerManagerInitTracker(2), 1);
    textTrackerGetRegionOfInterest(d, t);
    // Until a region is set, both rectangles cover the full 640 by 480 frame.
    EXPECT_EQ(std::vector<int32_t>(d, d + 4), (std::vector<int32_t>{0, 0, 640, 480}));
    EXPECT_EQ(std::vector<int32_t>(t, t + 4), (std::vector<int32_t>{0, 0, 640, 480}));
    EXPECT_EQ(textTrackerSetRegionOfInterest(10, 20, 330, 260, 5, 6, 600, 470, 4), 1);
    textTrackerGetRegionOfInterest(d, t);
    EXPECT_EQ(std::vector<int32_t>(d, d + 4), (std::vector<int32_t>{10, 20, 330, 260}));
    EXPECT_EQ(std::vector<int32_t>(t, t + 4), (std::vector<int32_t>{5, 6, 600, 470}));
    // Each row breaks one rule: a negative edge, a right edge past 640, a left edge beyond the
    // right one, a bottom edge past 480 in the second rectangle, and 0 and 5 just outside the last
    // argument's range of 1 to 4.
    const int refused[][9] = {{-1, 0, 100, 100, 0, 0, 640, 480, 1}, {0, 0, 641, 100, 0, 0, 640, 480, 1},
                              {100, 0, 50, 100, 0, 0, 640, 480, 1}, {0, 0, 100, 100, 0, 0, 640, 481, 1},
                              {0, 0, 100, 100, 0, 0, 640, 480, 0},  {0, 0, 100, 100, 0, 0, 640, 480, 5}};
    for (const int* v : refused)
        EXPECT_EQ(textTrackerSetRegionOfInterest(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]), 0);
    textTrackerGetRegionOfInterest(d, t);
    // The refused calls left the region that was accepted before them.
    EXPECT_EQ(d[0], 10);
}

TEST_F(TrakText, WithoutTheLanguageDataTheTextTrackerIsRefusedOnce)
{
    // In a process of its own: the language data is loaded once per process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto refused = [this] {
        // The test folder holds no language data, and the variable must point there before the
        // first initialisation, which is when the data is looked for.
        setenv("TESSDATA_PREFIX", folder.c_str(), 1);
        const int first = trackerManagerInitTracker(2);
        const int second = trackerManagerInitTracker(2);
        // Counts the messages that begin with this text. Both attempts fail, but the reason may be
        // logged once only.
        int told = 0;
        for (const std::string& e : g_Errors)
            told += e.rfind("word recognition is not available: ", 0) == 0 ? 1 : 0;
        // Checks made in the child don't reach the parent's results, so the four conditions are
        // folded into the exit code: 0 when they hold and 1 otherwise.
        std::exit(first == 0 && second == 0 && told == 1 && textTrackerStart() == 0 ? 0 : 1);
    };
    EXPECT_EXIT(refused(), testing::ExitedWithCode(0), "");
}

TEST_F(TrakText, WordsOnAPrintedPageAreAnnouncedOnceFollowedAndLost)
{
    const cv::Mat page = RenderHelloWorldTablePage();
    ASSERT_FALSE(page.empty());
    // The page is in view in updates 4 to 27 of 34, with an empty scene on both sides.
    const int before = 4, during = 24, after = 6;
    WriteTrakPageRecording(folder, page, before, during, after);
    const std::string source = folder + "/frame%03d.png";
    const std::string list = Write("words.txt", "hello\nworld\n");
    const int updates = before + during + after;

    const TextRun run = ReadRecording(source, list, 0, u"", updates);
    EXPECT_TRUE(run.errors.empty()) << run.errors[0];
    std::map<std::string, int> announcedAt;
    for (int i = 0; i < updates; ++i)
        for (const std::string& w : run.announced[size_t(i)])
        {
            // Checked before the entry is written, so a second announcement is noticed at the
            // update where it happens.
            EXPECT_EQ(announcedAt.count(w), 0u) << w << " announced again at " << i;
            announcedAt[w] = i;
        }
    ASSERT_EQ(announcedAt.size(), 2u);
    // The words come back in capitals although the list has them in lower case.
    ASSERT_EQ(announcedAt.count("HELLO"), 1u);
    ASSERT_EQ(announcedAt.count("WORLD"), 1u);
    for (const auto& [word, at] : announcedAt)
    {
        EXPECT_GE(at, before) << word;
        // A word may take up to two read lags after the page appears at update 4, but can't be
        // announced before it.
        EXPECT_LE(at, before + 2 * kTrakReadLag) << word;
        // Followed from then on while the page is in view, and lost with it.
        for (int i = at; i < before + during; ++i)
        {
            bool seen = false;
            // Looking up an id that was never announced throws, so this also checks that results
            // refer to known words.
            for (int id : run.reported[size_t(i)])
                seen = seen || run.names.at(id) == word;
            EXPECT_TRUE(seen) << word << " not reported at " << i;
        }
    }
    for (int i = 0; i < updates; ++i)
        if (i < before || i >= before + during)
        {
            EXPECT_TRUE(run.reported[size_t(i)].empty()) << "a word reported without the page at " << i;
        }

    // The same recording gives the same run.
    const TextRun again = ReadRecording(source, list, 0, u"", updates);
    // The words are compared update by update, so a word read one frame earlier or later would
    // also fail.
    EXPECT_EQ(again.announced, run.announced);

    // A black list holding world leaves hello.
    const TextRun filtered = ReadRecording(source, list, 1, u"World", updates);
    std::set<std::string> words;
    for (const auto& frame : filtered.announced)
        words.insert(frame.begin(), frame.end());
    EXPECT_EQ(words, (std::set<std::string>{"HELLO"}));
}

TEST_F(TrakText, AWordGivesItsLetterBoxesAndMask)
{
    StartReadingHello();
    if (HasFatalFailure())
        return;
    TrakFrameState state;
    initFrameState(&state);
    TrakWordData word = {};
    // An id of 0 means that no word has come yet. Ten tries stay within the twelve recorded
    // frames.
    for (int i = 0; i < 10 && word.id == 0; ++i)
    {
        updateTrak(nullptr, 0, &state, 3, -1);
        if (state.newWordCount == 1)
            word = *static_cast<TrakWordData*>(state.newWords);
    }
    ASSERT_NE(word.id, 0);
    // The call is given no length, so the caller provides four floats, left, top, right and
    // bottom, for each of the word's five letters.
    float boxes[5][4];
    ASSERT_EQ(wordGetLetterBoundingBoxes(word.id, &boxes[0][0]), 1);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_GE(boxes[i][0], 0.f);
        EXPECT_LT(boxes[i][0], boxes[i][2]);
        EXPECT_LE(boxes[i][2], word.size[0] + 1);
        EXPECT_LE(boxes[i][3], word.size[1] + 1);
        if (i > 0)
        {
            EXPECT_GT(boxes[i][0], boxes[i - 1][0]); // left to right
        }
    }
    TrakImageHeaderData h = {};
    // The word's size is fractional; cutting it and adding 1 gives whole pixels that cover it.
    // Equal width and buffer width leave no padding, so the mask has one byte per pixel.
    h.width = h.bufferWidth = int(word.size[0]) + 1;
    h.height = h.bufferHeight = int(word.size[1]) + 1;
    h.pixelFormat = kTrakFormatGrayscale;
    std::vector<uint8_t> mask(size_t(h.width * h.height));
    // The mask takes two calls: without a buffer the first succeeds but asks for one, and the
    // second, with the pixels set, fills it.
    EXPECT_EQ(wordGetLetterMask(word.id, &h), 1);
    EXPECT_EQ(h.needsReallocation, 1); // no buffer yet
    h.pixels = mask.data();
    ASSERT_EQ(wordGetLetterMask(word.id, &h), 1);
    EXPECT_EQ(h.needsReallocation, 0);
    EXPECT_EQ(h.hasNewPixels, 1);
    size_t ink = 0;
    for (uint8_t m : mask)
    {
        EXPECT_TRUE(m == 0 || m == 255);
        ink += m == 255;
    }
    // Letters cover part of their box, not all of it.
    EXPECT_GT(ink, mask.size() / 5);
    EXPECT_LT(ink, mask.size() * 4 / 5);
    // An id that belongs to no word is refused even though the header is in order.
    EXPECT_EQ(wordGetLetterMask(word.id + 1000, &h), 0);
    deinitFrameState(&state);
}

namespace
{
int ThreadCount()
{
    int count = 0;
    // Linux lists one folder here per running thread of the process, so this counts the OpenMP
    // runtime's threads along with the program's own.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        count += entry.is_directory() ? 1 : 0;
    return count;
}

// This test again in a process of its own, with the environment's thread
// limit given from the start or not; its most threads while words are read
// (-1 if it failed), and the limit its OpenMP runtime took.
int MostThreadsOfAChildRun(bool limitFromTheStart, const std::string& report, int& runtimeLimit)
{
    std::vector<std::string> environment;
    // An inherited limit would spoil the late case, so it is always dropped and put back on
    // request. The 17 characters include the equals sign, so a longer name with the same beginning
    // is kept.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "OMP_THREAD_LIMIT=", 17) != 0)
            environment.push_back(*e);
    if (limitFromTheStart)
        environment.push_back("OMP_THREAD_LIMIT=1");
    // This variable sends the child into the measuring branch of the test and tells it where to
    // write.
    environment.push_back("RAROD_TRAK_THREAD_REPORT=" + report);
    std::vector<char*> env, args;
    // The pointers refer into the strings of the vector, so they are taken after its last
    // addition; growing it later could leave them dangling.
    for (std::string& e : environment)
        env.push_back(e.data());
    env.push_back(nullptr);
    // The same executable is run again, limited to one test; the filter must follow the test's
    // name if that changes.
    std::string self = "/proc/self/exe", filter = "--gtest_filter=TrakText.TheWordReaderKeepsTheLimitSetAfterTheStart";
    args = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Silences the child's standard output only, so what it writes to standard error still shows.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &quiet, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A failed check in the child makes its exit code nonzero, so it ends up here and not as a
    // thread count.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    int most = -1;
    // Read in the order the child writes them. If the file can't be opened, both values keep what
    // they held before.
    std::ifstream(report) >> most >> runtimeLimit;
    return most;
}
} // namespace

// An OpenMP runtime that comes in with the program (a library linked in may
// bring it) takes its thread limit as it loads, before the player sets the
// engine's limit of one thread: the reader keeps to that limit all the same,
// with no more threads than where the limit was there from the start (four a
// read otherwise).
TEST_F(TrakText, TheWordReaderKeepsTheLimitSetAfterTheStart)
{
    // Set in the child only. The branch returns before the code that starts children, so a child
    // never starts another.
    if (const char* report = std::getenv("RAROD_TRAK_THREAD_REPORT"))
    {
        SetProcessEnvironmentDefaults(); // as the player's main does
        // The test program links the runtime: it came in before the limit was set.
        const auto limit = &omp_get_thread_limit;
        StartReadingHello();
        if (HasFatalFailure())
            return;
        TrakFrameState state;
        initFrameState(&state);
        int most = 0, found = 0;
        for (int i = 0; i < 12; ++i)
        {
            updateTrak(nullptr, 0, &state, 3, -1);
            found += state.newWordCount;
            // Sampled after each update, so this is the highest count seen at those points.
            most = std::max(most, ThreadCount());
        }
        deinitFrameState(&state);
        textTrackerStop();
        cameraDeviceStopCamera();
        cameraDeviceDeinitCamera();
        // The thread count means something only if reading took place, so exactly one word,
        // "hello", must have been found over the twelve updates.
        ASSERT_EQ(found, 1);
        std::ofstream(report) << most << ' ' << limit();
        return;
    }
    int limitTaken = 0, noLimitTaken = 0;
    const int limited = MostThreadsOfAChildRun(true, folder + "/limited.txt", limitTaken);
    const int late = MostThreadsOfAChildRun(false, folder + "/late.txt", noLimitTaken);
    // Rules out -1, so the comparison at the end can't pass because both children failed.
    ASSERT_GT(limited, 0);
    ASSERT_EQ(limitTaken, 1);
    ASSERT_GT(noLimitTaken, 1) << "the runtime took the limit at the start: the late case is not met";
    // The limits the runtimes took differ, 1 against more than 1, yet the number of threads must
    // be the same.
    EXPECT_EQ(late, limited);
}
