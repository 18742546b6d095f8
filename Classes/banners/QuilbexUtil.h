#pragma once
// The Game Center presenter: shows the achievements or the leaderboard view
// modally over the root view controller and closes it when the user is
// done; also the delegate of the printable-target alert. A presenter lives
// while a view or alert it serves is on screen.
#include <string>
#include "Classes/UI/AlertView.h"
#include "Classes/UI/ViewControllers.h"
#include "Classes/wickerlib/core/WLObject.h"

class QuilbexUtil;

// The platform's Game Center views (kept as state, closed by the user or a test).
class GameCenterViewController : public ShellModalViewController
{
  public:
    enum ViewKind
    {
        kAchievements,
        kLeaderboard
    };
    explicit GameCenterViewController(ViewKind kind) : kind(kind) {}
    const char* Kind() const override { return kind == kAchievements ? "achievements" : "leaderboard"; }
    // The user closes the view: its delegate hears it.
    void finish();
    ViewKind kind;
    QuilbexUtil* gameCenterDelegate = nullptr;
};

class QuilbexUtil : public WLObject, public ShellAlertViewDelegate
{
  public:
    void init() {}
    void showAchievements();
    void showLeaderboard();
    void closeGameCenterViewController();
    void achievementViewControllerDidFinish(GameCenterViewController* view);
    void leaderboardViewControllerDidFinish(GameCenterViewController* view);
    void alertViewClickedButtonAtIndex(ShellAlertView* alert, int index) override;

    GameCenterViewController* achievementsView() const { return achievements; }
    GameCenterViewController* leaderboardView() const { return leaderboardController; }
    const WLFieldTable& fieldTable() const override;

  protected:
    ~QuilbexUtil() override;

  private:
    void show(GameCenterViewController::ViewKind kind);
    GameCenterViewController* achievements = nullptr;          // owned
    GameCenterViewController* leaderboardController = nullptr; // owned
    bool m_KeptForView = false;
};

// The controller the views are presented over; null: the application's root.
void SetGameCenterPresentingController(RarodViewControllerBase* controller);
