#pragma once
// The backend's three helper classes over the local service: player loads,
// achievement loads and reports with the achievements view, and the
// leaderboard view. The views show over the root view controller and the
// user is done with them at the next turn of the run loop.
#include <string>
#include <vector>
#include "Classes/UI/ViewControllers.h"

class PlayerWrapper
{
public:
    static void loadFriends();
    // friends: the local player's friends (YES) or users by identifier (NO).
    static void loadUsers(const std::vector<std::string>& identifiers, bool friends, bool failedBefore = false);
    static void processUsers(const std::vector<struct LocalGameCenterPlayer>& players, bool friends);
    static void triggerCallback(bool friends, bool succeeded);
};

// A Game Center view on screen, with the wrapper that presented it.
class GameCenterPlatformView : public ShellModalViewController
{
public:
    explicit GameCenterPlatformView(const char* kind) : m_Kind(kind) {}
    const char* Kind() const override { return m_Kind; }
    std::string category; // the leaderboard view's, when one was given
    int timeScope = 2;

private:
    const char* m_Kind;
};

class AchievementWrapper
{
public:
    static void loadAchievementDescriptions();
    static void loadAchievements();
    static void reportProgress(double progress, const std::string& identifier);
    void showAchievementsUI();
    void achievementViewControllerDidFinish(GameCenterPlatformView* view);

private:
    GameCenterPlatformView* m_AchievementsView = nullptr;
};

class LeaderboardWrapper
{
public:
    // An empty category leaves the view's category and time scope alone.
    void showLeaderboardUI(const std::string& category, int timeScope);
    void leaderboardViewControllerDidFinish(GameCenterPlatformView* view);

private:
    GameCenterPlatformView* m_LeaderboardController = nullptr;
};

// The controller the views show over instead of the root one (tests);
// null: the application's root view controller.
void SetGameCenterRootController(RarodViewControllerBase* controller);

// The achievement cache: absent until the first load or report.
bool GameCenterAchievementCacheExists();
size_t GameCenterAchievementCacheCount();
void ClearGameCenterAchievementCache();
