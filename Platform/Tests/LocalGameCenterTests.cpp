// The local Game Center's store and its refusals, with completions collected
// in place of the run loop.
#include <gtest/gtest.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>
#include "Platform/LocalGameCenter.h"
#include "Runtime/Testing/ReportCapture.h"
#include "Runtime/Testing/TestFolder.h"

namespace
{
// Completions wait here once the poster installed by SetUp has queued them. They run only when a
// test calls RunPending, so a test can look at the state both before and after delivery.
std::vector<std::function<void()>> g_Pending;

// The queue is swapped into a local batch first. A completion that posts more work then appends to
// the emptied queue, not to the vector being walked, and that work waits for the next call.
void RunPending()
{
    std::vector<std::function<void()>> batch;
    batch.swap(g_Pending);
    for (auto& work : batch)
        work();
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LocalGameCenterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetLocalGameCenter();
        SetLocalGameCenterPoster([](std::function<void()> work) { g_Pending.push_back(std::move(work)); });
        m_Store = MakeTestFolder() + "/GameCenter/Store.txt";
        LocalGameCenterConfiguration().storePath = m_Store;
        AuthenticateLocalGameCenterPlayer([](const LocalGameCenterError&) {});
        // Sign-in also completes through posted work, so the queue is drained here and the tests
        // start with nothing pending from it.
        RunPending();
    }
    void TearDown() override { SetLocalGameCenterPoster(nullptr); }

    std::string m_Store;
};

TEST_F(LocalGameCenterTest, ReportsKeepTheBestAndAreReadBackAfterARestart)
{
    std::vector<bool> failed;
    auto done = [&failed](const LocalGameCenterError& error) { failed.push_back(error.failed); };
    // The value does not fit in 32 bits. Cut to its low 32 bits it would be 3 and lose to the 9
    // reported next, so the check after the restart also proves the full width is stored.
    ReportGameCenterScore("board", (int64_t(1) << 40) + 3, done);
    ReportGameCenterScore("board", 9, done); // lower: the best stays
    LocalAchievement a;
    a.identifier = "first";
    a.percentComplete = 250; // at most 100
    ReportGameCenterAchievement(a, done);
    // Fields in the store file are separated by tabs, so a category holding one is refused. This
    // is the fourth completion and the only one expected to fail.
    ReportGameCenterScore("bad\tcategory", 1, done);
    EXPECT_TRUE(failed.empty()); // nothing completes inside the call
    RunPending();
    EXPECT_EQ((std::vector<bool>{false, false, false, true}), failed);

    const std::string path = m_Store;
    // The reset stands in for a restart: the path has to be configured and the player signed in
    // again before anything can be read back.
    ResetLocalGameCenter();
    LocalGameCenterConfiguration().storePath = path;
    AuthenticateLocalGameCenterPlayer([](const LocalGameCenterError&) {});
    RunPending();
    LocalLeaderboardRequest request;
    request.category = "board";
    LocalLeaderboardResult scores;
    LoadGameCenterScores(request, [&scores](const LocalLeaderboardResult& r, const LocalGameCenterError&) { scores = r; });
    std::vector<LocalAchievement> achievements;
    LoadGameCenterAchievements(
        [&achievements](const std::vector<LocalAchievement>& list, const LocalGameCenterError&) { achievements = list; });
    RunPending();
    ASSERT_EQ(1u, scores.scores.size());
    EXPECT_EQ((int64_t(1) << 40) + 3, scores.scores[0].value);
    EXPECT_EQ(1, scores.scores[0].rank);
    ASSERT_EQ(1u, achievements.size());
    EXPECT_EQ(100.0, achievements[0].percentComplete);
    EXPECT_TRUE(achievements[0].completed);
}

TEST_F(LocalGameCenterTest, ADamagedStoreIsReportedRefusedAndLeftAsItIs)
{
    ReportGameCenterScore("board", 5, [](const LocalGameCenterError&) {});
    RunPending();
    std::ofstream(m_Store, std::ios::app) << "score\tboard\tG:2\tnot-a-number\t0\n";
    const std::string damaged = FileText(m_Store);
    ResetLocalGameCenter();
    LocalGameCenterConfiguration().storePath = m_Store;
    AuthenticateLocalGameCenterPlayer([](const LocalGameCenterError&) {});
    RunPending();
    // The capture opens after sign-in, so the single report counted below comes from the two
    // operations that follow: the damage is reported once, while each operation still fails with
    // its own error.
    ReportCapture capture;
    std::vector<std::string> errors;
    auto done = [&errors](const LocalGameCenterError& error) { errors.push_back(error.failed ? error.description : ""); };
    ReportGameCenterScore("board", 50, done);
    LoadGameCenterAchievements([&errors](const std::vector<LocalAchievement>&, const LocalGameCenterError& error) {
        errors.push_back(error.failed ? error.description : "");
    });
    RunPending();
    capture.Stop();
    EXPECT_EQ(1, capture.Count("is damaged at line 3; it is left as it is"));
    EXPECT_EQ((std::vector<std::string>{"The local Game Center store is damaged.", "The local Game Center store is damaged."}),
              errors);
    // Comparing the whole text shows that the refused score of 50 did not rewrite the file.
    EXPECT_EQ(damaged, FileText(m_Store));
}

TEST_F(LocalGameCenterTest, SignedOutOrUnsupportedOperationsFail)
{
    struct Case
    {
        bool supported, signedIn;
        int code;
    } cases[] = {{true, false, 6}, {false, true, 15}};
    for (const Case& c : cases)
    {
        ResetLocalGameCenter();
        LocalGameCenterConfiguration().storePath = m_Store;
        if (c.signedIn)
        {
            AuthenticateLocalGameCenterPlayer([](const LocalGameCenterError&) {});
            RunPending();
        }
        // Set after the sign-in, so the second case reaches the call with a player who did sign in
        // and fails with 15 for lack of support, not with 6.
        LocalGameCenterConfiguration().supported = c.supported;
        LocalGameCenterError seen;
        LoadLocalPlayerFriends([&seen](const std::vector<std::string>&, const LocalGameCenterError& e) { seen = e; });
        RunPending();
        EXPECT_TRUE(seen.failed);
        EXPECT_EQ(c.code, seen.code);
        EXPECT_EQ("", LocalPlayerID());
    }
}
} // namespace
