/*
 * Runs the Game Center requests: each asks the service with a lambda, turns the answer into
 * managed records or textures and passes them to the platform by method name. The contents of a
 * list go over at once, while the trigger that closes a user, friend or description load is
 * queued, so the script hears of it after the data is in place. The achievement cache is shared
 * between loading and reporting, and a report fills it first when it is missing. A wrapper that
 * shows a view is deleted together with that view, so it has to be made with new.
 */
#include "Classes/GameCenter/GameCenterWrappers.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include "Classes/GameCenter/GameCenter.h"
#include "Classes/GameCenter/GameCenterRecords.h"
#include "Classes/RarodAppController.h"
#include "Classes/Platform/MainQueue.h"
#include "Platform/LocalGameCenter.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

namespace
{
// No value means not loaded yet, an empty map means loaded without any achievements.
// reportProgress relies on the difference: it loads only in the first case.
std::optional<std::map<std::string, LocalAchievement>> g_AchievementCache;

// Each load counts its own photos.
struct PhotoCount
{
    // Failed loads count as well; otherwise one missing photo would hold back the closing trigger
    // for good.
    size_t finished = 0;
    // Set to the full number before the first request goes out, so that an early answer cannot
    // look like the last one.
    size_t expected = 0;
};

// A null image asks for a blank texture of the given size. Returns null when no texture object
// could be made.
MonoObject* NewTexture(int width, int height, const LocalGameCenterImage* image)
{
    Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    if (texture == nullptr)
        return nullptr;
    // Allocated at the photo's size first, so that the photo decodes in place;
    // not for a header beyond a photo's budget or that its bytes cannot hold,
    // which decodes to the placeholder.
    const bool fits = ImageFitsBudget(uint64_t(std::max(width, 0)), uint64_t(std::max(height, 0)), kPictureImageBudget) &&
                      (image == nullptr || PNGFileHeaderFits(image->png.data(), image->png.size(), kPictureImageBudget));
    // When the size does not fit, the allocation is skipped but the decoder still runs, to leave
    // its placeholder. When the size fits and the allocation fails, the decoder is skipped.
    // Without an image the allocation on the left still takes place and nothing is decoded.
    if ((!fits || texture->AllocateImage(width, height, kTexFormatARGB32, 0, 1)) && image != nullptr)
        DecodeImageFile(*texture, image->png.data(), image->png.size(), false, 0, nullptr, kPictureImageBudget);
    return ManagedWrapperOf(texture);
}

bool IsFriend(const std::string& playerID)
{
    const std::vector<std::string>& friends = LocalGameCenterConfiguration().friendIDs;
    return std::find(friends.begin(), friends.end(), playerID) != friends.end();
}

// Takes the place of the shell's controller while set, and is not owned here. It should not change
// while a view is up, because CloseView asks for the root again and dismisses only what that root
// presents.
RarodViewControllerBase* g_RootOverride = nullptr;

RarodViewControllerBase* RootController()
{
    return g_RootOverride != nullptr ? g_RootOverride : ShellRootViewController();
}

// Presents the view; the user finishes with it at the next turn. A view
// that cannot be presented is dropped with its wrapper.
template <class Wrapper>
void ShowView(Wrapper* wrapper, GameCenterPlatformView* view, void (Wrapper::*finish)(GameCenterPlatformView*))
{
    // Takes over both pointers. The wrapper is the caller's own object and may be deleted before
    // this returns, so the show methods call it as their last statement and touch no member
    // afterwards.
    RarodViewControllerBase* root = RootController();
    if (root == nullptr || !root->PresentViewController(view, true))
    {
        delete view;
        delete wrapper;
        return;
    }
    // The posted work holds plain pointers, so nothing else may delete the wrapper or the view
    // before it runs. The member pointer lets one template serve both wrapper classes.
    ShellMainQueuePost([wrapper, view, finish] { (wrapper->*finish)(view); });
}

// Dismisses the view when it is the one shown, then releases it and its wrapper.
template <class Wrapper>
void CloseView(Wrapper* wrapper, GameCenterPlatformView* view)
{
    // The root may have gone or may present another view by now; that one is left alone, yet this
    // view and its wrapper are still released.
    RarodViewControllerBase* root = RootController();
    if (root != nullptr && root->PresentedViewController() == view)
        root->DismissViewController(true, [] {});
    delete view;
    delete wrapper;
}
} // namespace

MonoObject* TextureFromImage(const LocalGameCenterImage& image)
{
    return NewTexture(image.width, image.height, &image);
}

MonoObject* CreateBlankUserImage()
{
    return NewTexture(76, 76, nullptr);
}

// A failure may still bring a cached photo, which is then used; without one the blank image stands
// in. A success must come with a photo, since the pointer is dereferenced at the end without a
// test.
MonoObject* TextureFromPhotoResult(const LocalGameCenterImage* photo, const LocalGameCenterError& error)
{
    if (error.failed)
    {
        ConsolePrintf("Failed to download image: %s\n", error.description.c_str());
        if (error.domain == kLocalGameCenterErrorDomain && error.code == 3)
            ConsolePrintf("The user probably does not have a profile photo set up\n");
        if (photo == nullptr)
            return CreateBlankUserImage();
        ConsolePrintf("Using cached image\n");
    }
    return TextureFromImage(*photo);
}

void AuthenticateLocalPlayer()
{
    if (!GameCenterInstance::Get().IsSupported())
    {
        // The two answers known beforehand are given directly, so the managed method has run
        // before this returns. The answers from the service go through the queue.
        InvokeGameCenterPlatformInt("AuthenticateCallbackWrapper", 0);
        return;
    }
    if (LocalPlayerAuthenticated())
    {
        InvokeGameCenterPlatformInt("AuthenticateCallbackWrapper", 1);
        return;
    }
    AuthenticateLocalGameCenterPlayer([](const LocalGameCenterError& error) {
        // The player's state decides the outcome, not the error, which only supplies the text of
        // the failure message.
        if (LocalPlayerAuthenticated() && IsSystemVersionAtLeast("5.0"))
        {
            ConsolePrintf("User authenticated (>iOS5)\n");
            const LocalGameCenterPlayer player = LocalGameCenterConfiguration().localPlayer;
            LoadGameCenterPhoto(player, [](const LocalGameCenterImage* photo, const LocalGameCenterError& photoError) {
                // The image is stored before the answer is queued, so a script reacting to the
                // sign-in finds it. A failed photo does not fail the sign-in: the answer is 1
                // either way.
                GameCenterInstance::Get().SetLocalPlayerImage(TextureFromPhotoResult(photo, photoError));
                QueueGameCenterCallback("AuthenticateCallbackWrapper", 1);
            });
        }
        else if (LocalPlayerAuthenticated())
        {
            ConsolePrintf("User authenticated\n");
            GameCenterInstance::Get().SetLocalPlayerImage(CreateBlankUserImage());
            QueueGameCenterCallback("AuthenticateCallbackWrapper", 1);
        }
        else
        {
            ConsolePrintf("Failed to authenticate local user %s\n", error.description.c_str());
            QueueGameCenterCallback("AuthenticateCallbackWrapper", 0);
        }
    });
}

void LoadFriendsOfLocalPlayer()
{
    // Without support or a signed-in player the answer is an immediate 0, and the managed friend
    // list is not cleared.
    if (!GameCenterInstance::Get().IsSupported() || !LocalPlayerAuthenticated())
    {
        ConsolePrintf("Must authenticate first\n");
        InvokeGameCenterPlatformInt("FriendsCallbackWrapper", 0);
        return;
    }
    PlayerWrapper::loadFriends();
}

// ---------------------------------------------------------------------------
// Players

void PlayerWrapper::loadFriends()
{
    LoadLocalPlayerFriends([](const std::vector<std::string>& identifiers, const LocalGameCenterError& error) {
        // A failure is passed along rather than ending here, so that the old list is still cleared
        // and the script still gets its answer.
        loadUsers(identifiers, true, error.failed);
    });
}

// failedBefore tells of an error in the step that produced the identifiers. It counts only when no
// players come out: an empty list after a failure answers 0, an empty list by itself answers 1. If
// identifiers came along and their players load, the answer is success.
void PlayerWrapper::loadUsers(const std::vector<std::string>& identifiers, bool friends, bool failedBefore)
{
    const char* clear = friends ? "ClearFriends" : "ClearUsers";
    if (identifiers.empty())
    {
        // No players: the old list goes before the answer.
        InvokeGameCenterPlatformInt(clear, 0);
        triggerCallback(friends, !failedBefore);
        return;
    }
    // The lambda may keep clear as a bare pointer, because both texts are literals that last as
    // long as the program.
    LoadGameCenterPlayers(identifiers, [friends, failedBefore, clear](const std::vector<LocalGameCenterPlayer>& players,
                                                                     const LocalGameCenterError& error) {
        if (error.failed || players.empty())
        {
            ConsolePrintf("Error while loading user list\n");
            InvokeGameCenterPlatformInt(clear, 0);
            triggerCallback(friends, !error.failed && !failedBefore);
            return;
        }
        processUsers(players, friends);
    });
}

// Works in two passes: first every player's record with its index, then the photos, each sent to
// the same index when it arrives. The closing trigger follows the last photo, or the first pass
// when no photos are loaded.
void PlayerWrapper::processUsers(const std::vector<LocalGameCenterPlayer>& players, bool friends)
{
    const int n = int(players.size());
    InvokeGameCenterPlatformInt(friends ? "ClearFriends" : "ClearUsers", n);
    const bool photos = IsSystemVersionAtLeast("5.0");
    for (int i = 0; i < n; ++i)
    {
        ManagedRecord record(GcUserProfileDataClass());
        // Only a missing class leads here, and it would be missing for the other players too.
        // Leaving the loop, not the method, keeps the closing trigger coming.
        if (!record.Valid())
            break;
        record.SetString("userName", players[i].alias);
        record.SetString("userID", players[i].playerID);
        // The condition reads as (friends || IsFriend(...)) ? 1 : 0. In a friends load the flag is
        // therefore 1 without a search; in a users load the configured friend list decides.
        record.SetInt("isFriend", friends || IsFriend(players[i].playerID) ? 1 : 0);
        // From 5.0 on the image starts as null and is set by the second pass; on older systems the
        // blank image is final.
        record.SetObject("image", photos ? nullptr : CreateBlankUserImage());
        InvokeGameCenterPlatformObjectInt(friends ? "SetFriends" : "SetUser", record.Data(), i);
    }
    // With no photo requests nothing would ever count up to the trigger, so it is queued here.
    if (n == 0 || !photos)
    {
        triggerCallback(friends, true);
        return;
    }
    // The lambdas share ownership, so the count lives until the last of them is gone. It has no
    // lock: the photo answers must not run at the same time.
    std::shared_ptr<PhotoCount> count = std::make_shared<PhotoCount>();
    count->expected = size_t(n);
    for (int i = 0; i < n; ++i)
    {
        LoadGameCenterPhoto(players[i], [count, friends, i](const LocalGameCenterImage* photo,
                                                            const LocalGameCenterError& error) {
            MonoObject* texture = TextureFromPhotoResult(photo, error);
            // The captured index ties the photo to its player, as the answers may come in any
            // order. With three players, the third answer to arrive raises finished to 3 and
            // queues the trigger, whichever player it belongs to.
            InvokeGameCenterPlatformObjectInt(friends ? "SetFriendImage" : "SetUserImage", texture, i);
            if (++count->finished == count->expected)
                triggerCallback(friends, true);
        });
    }
}

void PlayerWrapper::triggerCallback(bool friends, bool succeeded)
{
    // Only the friends trigger carries the result. The users trigger takes no argument, so a
    // failed users load shows in the script only as a cleared list.
    if (friends)
        QueueGameCenterCallback("TriggerFriendsCallbackWrapper", succeeded ? 1 : 0);
    else
        QueueGameCenterCallbackNoArgument("TriggerUsersCallbackWrapper");
}

// ---------------------------------------------------------------------------
// Achievements

void SetGameCenterRootController(RarodViewControllerBase* controller)
{
    g_RootOverride = controller;
}

bool GameCenterAchievementCacheExists()
{
    return g_AchievementCache.has_value();
}

size_t GameCenterAchievementCacheCount()
{
    // 0 stands both for no cache and for an empty one; GameCenterAchievementCacheExists tells them
    // apart.
    return g_AchievementCache ? g_AchievementCache->size() : 0;
}

void ClearGameCenterAchievementCache()
{
    // The next reportProgress then loads the achievements again before it reports.
    g_AchievementCache.reset();
}

void AchievementWrapper::loadAchievementDescriptions()
{
    LoadGameCenterAchievementDescriptions([](const std::vector<LocalAchievementDescription>& descriptions,
                                             const LocalGameCenterError& error) {
        if (error.failed)
        {
            ShellLog("Failed to load achievement descriptions %s\n", error.description.c_str());
            // Both calls are queued here, and the queue keeps their order, so the list is cleared
            // before the script is told.
            QueueGameCenterCallback("ClearAchievementDescriptions", 0);
            QueueGameCenterCallbackNoArgument("TriggerAchievementDescriptionCallback");
            return;
        }
        const int n = int(descriptions.size());
        // The count goes over ahead of the entries, which are then set by index.
        InvokeGameCenterPlatformInt("ClearAchievementDescriptions", n);
        if (n == 0)
        {
            ConsolePrintf("Achievement description loading was successful but none were returned\n");
            QueueGameCenterCallbackNoArgument("TriggerAchievementDescriptionCallback");
            return;
        }
        std::shared_ptr<PhotoCount> count = std::make_shared<PhotoCount>();
        count->expected = size_t(n);
        for (int i = 0; i < n; ++i)
        {
            const LocalAchievementDescription& d = descriptions[i];
            {
                // The inner block ends the record's life, and with it the pin, before the image is
                // requested.
                ManagedRecord record(GcAchievementDescriptionDataClass());
                if (!record.Valid())
                    return;
                record.SetString("identifier", d.identifier);
                record.SetString("title", d.title);
                record.SetObject("image", nullptr);
                record.SetString("achievedDescription", d.achievedDescription);
                record.SetString("unachievedDescription", d.unachievedDescription);
                record.SetInt("hidden", d.hidden ? 1 : 0);
                record.SetInt("points", d.maximumPoints);
                InvokeGameCenterPlatformObjectInt("SetAchievementDescription", record.Data(), i);
            }
            LoadGameCenterDescriptionImage(d, [count, i](const LocalGameCenterImage* image,
                                                         const LocalGameCenterError& imageError) {
                // Counted before the result is looked at, so a failed image moves the load on too.
                // The trigger is tested only after the image has been handed over, so the last one
                // is in place when the script is told.
                ++count->finished;
                if (imageError.failed || image == nullptr)
                    ConsolePrintf("Failed to load achievement image nr %d\n", i);
                else
                    InvokeGameCenterPlatformObjectInt("SetAchievementDescriptionImage", TextureFromImage(*image), i);
                if (count->finished == count->expected)
                    QueueGameCenterCallbackNoArgument("TriggerAchievementDescriptionCallback");
            });
        }
    });
}

void AchievementWrapper::loadAchievements()
{
    LoadGameCenterAchievements([](const std::vector<LocalAchievement>& achievements, const LocalGameCenterError& error) {
        // Looked up before the error is examined, because the failure answer is an empty array of
        // this class and needs it as well.
        MonoClass* klass = GcAchievementDataClass();
        if (klass == nullptr)
        {
            ErrorString("The engine assembly lacks a Game Center record class");
            return;
        }
        if (error.failed)
        {
            ShellLog("Failed to load achievements %s\n", error.description.c_str());
            InvokeGameCenterPlatformObject("AchievementCallbackWrapper",
                                           reinterpret_cast<MonoObject*>(mono_array_new(mono_domain_get(), klass, 0)));
            return;
        }
        const int n = int(achievements.size());
        MonoArray* array = mono_array_new(mono_domain_get(), klass, uintptr_t(n));
        // Each record below allocates, and the pin keeps the array from being moved or collected
        // meanwhile. It is freed only after the callback has returned.
        const uint32_t pin = mono_gchandle_new(reinterpret_cast<MonoObject*>(array), true);
        ConsolePrintf("Achievements loaded %d\n", n);
        // Starts the cache afresh, dropping entries that this load does not return. A failed load
        // has already left by now and keeps the old cache.
        g_AchievementCache.emplace();
        for (int i = 0; i < n; ++i)
        {
            const LocalAchievement& a = achievements[i];
            ShellLog("Nr %d: %s - %d - %s\n", i, a.identifier.c_str(), a.completed ? 1 : 0,
                     GameCenterDateText(a.lastReportedDate).c_str());
            (*g_AchievementCache)[a.identifier] = a;
            // The value is copied into the array, so the record and its pin can go at the end of
            // each turn.
            ManagedRecord record(klass);
            FillAchievementRecord(record, a);
            record.CopyInto(array, i);
        }
        InvokeGameCenterPlatformObject("AchievementCallbackWrapper", reinterpret_cast<MonoObject*>(array));
        mono_gchandle_free(pin);
    });
}

void AchievementWrapper::reportProgress(double progress, const std::string& identifier)
{
    if (!g_AchievementCache)
    {
        // progress and identifier are captured by value, since the caller's string may be gone
        // when the achievements arrive.
        LoadGameCenterAchievements([progress, identifier](const std::vector<LocalAchievement>& achievements,
                                                          const LocalGameCenterError& error) {
            if (error.failed)
            {
                // The report ends here, without an answer.
                ConsolePrintf("Failed to populate achievement cache\n");
                return;
            }
            g_AchievementCache.emplace();
            for (const LocalAchievement& a : achievements)
            {
                ConsolePrintf("Adding to cache %s - %f\n", a.identifier.c_str(), a.percentComplete);
                (*g_AchievementCache)[a.identifier] = a;
            }
            // The cache now exists, even if empty, so this second call goes past the load and on
            // to the report.
            reportProgress(progress, identifier);
        });
        return;
    }
    ConsolePrintf("Looking for %s, cache count is %d\n", identifier.c_str(), int(g_AchievementCache->size()));
    auto found = g_AchievementCache->find(identifier);
    LocalAchievement* achievement = nullptr;
    if (found != g_AchievementCache->end())
    {
        // Progress can only rise: with 50 cached, a report of 40 or 50 is answered with 0 and one
        // of 75 goes on. At 100 or more nothing further is sent, whatever the new value.
        if (found->second.percentComplete >= 100.0 || found->second.percentComplete >= progress)
        {
            ConsolePrintf("Already reported %s\n", identifier.c_str());
            QueueGameCenterCallback("ProgressCallbackWrapper", 0);
            return;
        }
        // The cache takes the value before the service answers, so an equal report made in the
        // meantime counts as already reported.
        found->second.percentComplete = progress;
        achievement = &found->second;
    }
    else
    {
        // An identifier the service did not list is entered at any progress, even 0. The default
        // banner setting applies only to such new entries; the others keep the flag they were
        // loaded with.
        LocalAchievement fresh;
        fresh.identifier = identifier;
        fresh.percentComplete = progress;
        if (IsSystemVersionAtLeast("5.0"))
            fresh.showsCompletionBanner = GameCenterDefaultBanner();
        // Points at the entry inside the map, not at the local copy, which ends with this block.
        achievement = &((*g_AchievementCache)[identifier] = fresh);
    }
    ConsolePrintf("Reporting achievement %s, with %f\n", identifier.c_str(), progress);
    ReportGameCenterAchievement(*achievement, [](const LocalGameCenterError& error) {
        QueueGameCenterCallback("ProgressCallbackWrapper", error.failed ? 0 : 1);
    });
}

void AchievementWrapper::showAchievementsUI()
{
    m_AchievementsView = new GameCenterPlatformView("achievements");
    ShowView(this, m_AchievementsView, &AchievementWrapper::achievementViewControllerDidFinish);
}

void AchievementWrapper::achievementViewControllerDidFinish(GameCenterPlatformView* view)
{
    // Deletes this object, so nothing may follow the call.
    CloseView(this, view);
}

void LeaderboardWrapper::showLeaderboardUI(const std::string& category, int timeScope)
{
    m_LeaderboardController = new GameCenterPlatformView("leaderboard");
    // Without a category the time scope is ignored too, and the view keeps its own defaults for
    // both.
    if (!category.empty())
    {
        m_LeaderboardController->category = category;
        m_LeaderboardController->timeScope = timeScope;
    }
    ShowView(this, m_LeaderboardController, &LeaderboardWrapper::leaderboardViewControllerDidFinish);
}

void LeaderboardWrapper::leaderboardViewControllerDidFinish(GameCenterPlatformView* view)
{
    // As with the achievements view, this object is gone when the call returns.
    CloseView(this, view);
}
