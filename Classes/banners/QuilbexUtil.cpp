/*
 * Shows the Game Center views over a root controller and takes them down when their user is done.
 * A request makes or reuses a view, sets the presenter as its delegate and presents it; the first
 * success takes a reference that keeps the presenter alive. The finishing view calls back, and the
 * presenter dismisses it, deletes both views and gives the reference back. Answers to the alert
 * take a separate path that ends in its own release.
 */
#include "Classes/banners/QuilbexUtil.h"
#include "Classes/RarodAppController.h"
#include "Classes/Rarod/OpenURL.h"
#include "Classes/banners/MakerAddresses.h"

namespace
{
RarodViewControllerBase* g_Presenting = nullptr;

RarodViewControllerBase* RootController()
{
    return g_Presenting != nullptr ? g_Presenting : ShellRootViewController();
}
} // namespace

void SetGameCenterPresentingController(RarodViewControllerBase* controller)
{
    g_Presenting = controller;
}

void GameCenterViewController::finish()
{
    // The delegate's answer deletes this view, so no member may be touched after either call.
    if (gameCenterDelegate == nullptr)
        return;
    if (kind == kAchievements)
        gameCenterDelegate->achievementViewControllerDidFinish(this);
    else
        gameCenterDelegate->leaderboardViewControllerDidFinish(this);
}

QuilbexUtil::~QuilbexUtil()
{
    delete achievements;
    delete leaderboardController;
}

void QuilbexUtil::show(GameCenterViewController::ViewKind kind)
{
    GameCenterViewController*& view =
        kind == GameCenterViewController::kAchievements ? achievements : leaderboardController;
    // A view left by a presentation that failed is used again here.
    if (view == nullptr)
        view = new GameCenterViewController(kind);
    view->gameCenterDelegate = this;
    RarodViewControllerBase* root = RootController();
    // A presentation that fails is swallowed.
    if (root == nullptr || !root->PresentViewController(view, true))
        return;
    // One reference serves both views, because closing releases once however often show()
    // succeeded.
    if (!m_KeptForView)
    {
        m_KeptForView = true;
        retain();
    }
}

void QuilbexUtil::showAchievements()
{
    show(GameCenterViewController::kAchievements);
}

void QuilbexUtil::showLeaderboard()
{
    show(GameCenterViewController::kLeaderboard);
}

void QuilbexUtil::closeGameCenterViewController()
{
    RarodViewControllerBase* root = RootController();
    // Dismissal comes before the deletes, while the root still refers to a live view.
    if (root != nullptr && (root->PresentedViewController() == achievements ||
                            root->PresentedViewController() == leaderboardController))
        root->DismissViewController(true, []() {});
    delete achievements;
    delete leaderboardController;
    achievements = nullptr;
    leaderboardController = nullptr;
    if (m_KeptForView)
    {
        m_KeptForView = false;
        // This stays last, since it can destroy the presenter.
        release();
    }
}

void QuilbexUtil::achievementViewControllerDidFinish(GameCenterViewController*)
{
    closeGameCenterViewController();
}

void QuilbexUtil::leaderboardViewControllerDidFinish(GameCenterViewController*)
{
    closeGameCenterViewController();
}

void QuilbexUtil::alertViewClickedButtonAtIndex(ShellAlertView*, int index)
{
    ShellLog("alert view callback\n");
    if (index == 1)
    {
        ShellLog("Clicked YES\n");
        OpenURLInSystem(PrintableTargetAddress().c_str());
    }
    // The alert held the presenter until now.
    release();
}

const WLFieldTable& QuilbexUtil::fieldTable() const
{
    static const WLField fields[] = {WL_FIELD(QuilbexUtil, achievements),
                                     WL_FIELD(QuilbexUtil, leaderboardController)};
    // The count 2 must follow the number of entries above.
    static const WLFieldTable table = {fields, 2, &WLObject::fieldTable()};
    return table;
}
