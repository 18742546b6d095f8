// The internal calls of the managed GameCenterPlatform and GcLeaderboard,
// and the native leaderboard records behind the latter.
#include "Classes/GameCenter/GameCenter.h"

#include <map>
#include "Classes/GameCenter/GameCenterRecords.h"
#include "Classes/GameCenter/GameCenterWrappers.h"
#include "Classes/RarodAppController.h"
#include "Platform/LocalGameCenter.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ManagedRecords.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

namespace
{
// One score load of a managed GcLeaderboard. The managed object holds the
// record's address; completions find the record by its number, so one that
// Dispose released is dropped.
struct LeaderboardRecord
{
    // Numbers count up from 1 and are not reused, so a late completion cannot hit a newer record.
    // Number 0 stands for a load without a record.
    uint64_t id = 0;
    LocalLeaderboardRequest request;
    // True from the start of a load until DeliverScores takes its result. NewRecordFor uses it to
    // decide whether a replaced record can be freed at once.
    bool loading = false;
    // A strong handle, which keeps the managed object alive until it is freed. Zero means the
    // owner has moved on to a newer load.
    uint32_t ownerHandle = 0; // the managed GcLeaderboard
};

// Holds the records by number. An entry leaves the map in DeleteRecord, just before its record is
// deleted.
std::map<uint64_t, LeaderboardRecord*> g_Records;
uint64_t g_NextRecordID = 1;

MonoClassField* RecordAddressField(MonoObject* self)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(self), "m_InternalLeaderboard");
    if (field == nullptr)
        ErrorString("The managed GcLeaderboard has no record field");
    return field;
}

// A null object raises a managed exception. A missing field gives null, the same answer as for an
// object that has no record.
LeaderboardRecord* RecordOf(MonoObject* self)
{
    if (self == nullptr)
        RaiseNullReferenceExceptionEmpty();
    MonoClassField* field = RecordAddressField(self);
    void* address = nullptr;
    if (field != nullptr)
        mono_field_get_value(self, field, &address);
    return static_cast<LeaderboardRecord*>(address);
}

void SetRecordOf(MonoObject* self, LeaderboardRecord* record)
{
    if (MonoClassField* field = RecordAddressField(self))
    {
        // The runtime takes the address of the value to store when a field has a value type, hence
        // the local variable whose address is passed.
        void* address = record;
        mono_field_set_value(self, field, &address);
    }
}

// What the runtime's shutdown frees of a record still held (its handle went
// with the runtime).
void DeleteRecord(void* address)
{
    // Leaves the owner handle alone, since at shutdown the runtime that held it is gone. The
    // number is read for the erase before the record is deleted.
    LeaderboardRecord* record = static_cast<LeaderboardRecord*>(address);
    g_Records.erase(record->id);
    delete record;
}

void FreeRecord(LeaderboardRecord* record)
{
    // The hold goes first, so that shutdown does not free the record a second time. The handle is
    // freed while the record still stores it, and the deletion comes last.
    ReleaseManagedRecord(record);
    if (record->ownerHandle != 0)
        mono_gchandle_free(record->ownerHandle);
    DeleteRecord(record);
}

MonoObject* OwnerOf(const LeaderboardRecord& record)
{
    return record.ownerHandle != 0 ? mono_gchandle_get_target(record.ownerHandle) : nullptr;
}

// An instance method of the owning GcLeaderboard, by name.
void CallOwner(MonoObject* owner, const char* name, void** arguments)
{
    // The lookup asks for exactly one parameter, so the arguments array must carry one entry.
    MonoMethod* method = mono_class_get_method_from_name(mono_object_get_class(owner), name, 1);
    if (method == nullptr)
    {
        EmitLogMessage(FormatToString("Couldn't call method %s in class %s because it wasn't found.", name,
                                      mono_class_get_name(mono_object_get_class(owner)))
                           .c_str(),
                       0, "", __LINE__, kLogModeError, 0, 0);
        return;
    }
    // With a place to put the exception, mono_runtime_invoke returns instead of letting it
    // propagate. A setter that throws is logged, and the caller goes on to the next one.
    MonoObject* thrown = nullptr;
    mono_runtime_invoke(method, owner, arguments, &thrown);
    if (thrown != nullptr)
        LogManagedException(reinterpret_cast<MonoException*>(thrown), 0, "");
}

// The array must not be null; both callers check this first. The texts are copied, so a request
// does not refer to managed memory while it is under way.
std::vector<std::string> StringsOf(MonoArray* array)
{
    std::vector<std::string> strings;
    for (uintptr_t i = 0; i < mono_array_length(array); ++i)
    {
        MonoString* text = mono_array_get(array, MonoString*, i);
        strings.push_back(ManagedStringToEngineString(text).c_str());
    }
    return strings;
}

// A new record owned by self, which points at it from now on; a record
// self held before finishes its load on its own.
LeaderboardRecord* NewRecordFor(MonoObject* self, const LocalLeaderboardRequest& request)
{
    if (self == nullptr)
        RaiseNullReferenceExceptionEmpty();
    // The old record loses its handle here, and the zero keeps FreeRecord from freeing that handle
    // again. If it is still loading, it must stay until its completion. For example, when record 1
    // is loading and a second load makes record 2, the result for 1 skips the setters, queues its
    // callback and then frees record 1.
    if (LeaderboardRecord* previous = RecordOf(self))
    {
        mono_gchandle_free(previous->ownerHandle);
        previous->ownerHandle = 0;
        if (!previous->loading)
            FreeRecord(previous);
    }
    LeaderboardRecord* record = new LeaderboardRecord();
    record->id = g_NextRecordID++;
    record->request = request;
    // Not pinned, because just the object's identity matters here: the collector may move it, and
    // the handle still finds it.
    record->ownerHandle = mono_gchandle_new(self, false);
    g_Records[record->id] = record;
    HoldManagedRecord(record, &DeleteRecord);
    SetRecordOf(self, record);
    return record;
}

// Results take one of two routes. With number 0 the array goes straight to the platform's score
// callback; with a record, the owner's setters run at once and the script's callback is queued
// with 1 for success or 0 for failure.
void DeliverScores(uint64_t recordID, const LocalLeaderboardResult& result, const LocalGameCenterError& error)
{
    LeaderboardRecord* record = nullptr;
    if (recordID != 0)
    {
        auto it = g_Records.find(recordID);
        if (it == g_Records.end())
            return; // released while loading
        record = it->second;
        // Cleared before the owner's setters run, so managed code called from here already sees
        // Loading as false.
        record->loading = false;
    }
    MonoClass* klass = GcScoreDataClass();
    if (klass == nullptr)
    {
        ErrorString("The engine assembly lacks a Game Center record class");
        return;
    }
    // A failed load gives an empty array rather than null, and the platform's callback is still
    // called with it.
    const int n = error.failed ? 0 : int(result.scores.size());
    MonoArray* array = mono_array_new(mono_domain_get(), klass, uintptr_t(n));
    // Pinned so that the array is neither moved nor collected while the loop allocates and managed
    // methods run. The handle is freed once the last call that takes the array is done.
    const uint32_t pin = mono_gchandle_new(reinterpret_cast<MonoObject*>(array), true);
    MonoObject* owner = record != nullptr ? OwnerOf(*record) : nullptr;
    if (error.failed)
    {
        ShellLog("Failed to load scores %s\n", error.description.c_str());
        if (record != nullptr)
            QueueGameCenterCallback("LeaderboardCallbackWrapper", 0);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const LocalScore& score = result.scores[i];
            ShellLog("Nr %d: %s - %s - %s\n", i, score.playerID.c_str(), score.formattedValue.c_str(),
                     GameCenterDateText(score.date).c_str());
            ManagedRecord element(klass);
            FillScoreRecord(element, score);
            element.CopyInto(array, i);
        }
        // A record left for a newer load has no owner, so its scores are dropped here although its
        // callback is still queued below.
        if (record != nullptr && owner != nullptr)
        {
            void* scores[1] = {array};
            CallOwner(owner, "SetScores", scores);
            if (result.hasLocalScore)
            {
                ManagedRecord local(klass);
                FillScoreRecord(local, result.localScore);
                // mono_runtime_invoke takes a value-type argument as a pointer to its data, so the
                // record's data is passed without boxing.
                void* arguments[1] = {local.Data()};
                CallOwner(owner, "SetLocalScore", arguments);
            }
            else
                ConsolePrintf("No local player score found\n");
            // A number is passed by address and so needs a local variable, while the title below
            // is an object reference and is passed as it is. A result without a title passes null.
            unsigned maxRange = result.maxRange;
            void* range[1] = {&maxRange};
            CallOwner(owner, "SetMaxRange", range);
            void* title[1] = {result.hasTitle ? CreateManagedStringFromUtf8(result.title.c_str()) : nullptr};
            CallOwner(owner, "SetTitle", title);
        }
        // Queued after the setters, so the owner already has its scores, range and title when the
        // player loop delivers the callback.
        if (record != nullptr)
            QueueGameCenterCallback("LeaderboardCallbackWrapper", 1);
    }
    if (record == nullptr)
        InvokeGameCenterPlatformObject("ScoreLoaderCallbackWrapper", reinterpret_cast<MonoObject*>(array));
    mono_gchandle_free(pin);
    // A record its owner left for a newer load goes once its load is done.
    if (record != nullptr && record->ownerHandle == 0)
        FreeRecord(record);
}

// ---------------------------------------------------------------------------
// GameCenterPlatform

void GameCenterPlatform_CUSTOM_Internal_Authenticate()
{
    AuthenticateLocalPlayer();
}

MonoBoolean GameCenterPlatform_CUSTOM_Internal_Authenticated()
{
    // Support is tested first, so without it the local player is not asked. The other queries do
    // the same and answer false or an empty string.
    return GameCenterInstance::Get().IsSupported() && LocalPlayerAuthenticated();
}

MonoString* GameCenterPlatform_CUSTOM_Internal_UserName()
{
    return CreateManagedStringFromUtf8(GameCenterInstance::Get().IsSupported() ? LocalPlayerAlias().c_str() : "");
}

MonoString* GameCenterPlatform_CUSTOM_Internal_UserID()
{
    return CreateManagedStringFromUtf8(GameCenterInstance::Get().IsSupported() ? LocalPlayerID().c_str() : "");
}

MonoBoolean GameCenterPlatform_CUSTOM_Internal_Underage()
{
    return GameCenterInstance::Get().IsSupported() && LocalPlayerUnderage();
}

MonoObject* GameCenterPlatform_CUSTOM_Internal_UserImage()
{
    GameCenterInstance& instance = GameCenterInstance::Get();
    MonoObject* kept = instance.LocalPlayerImage();
    // A signed-in player gets the kept image. Otherwise a new blank one is made and kept in its
    // place, so a signed-out caller gets a new object on each call, while a signed-in one gets the
    // same blank until another image is set.
    if (GameCenterPlatform_CUSTOM_Internal_Authenticated() && kept != nullptr)
        return kept;
    MonoObject* blank = CreateBlankUserImage();
    instance.SetLocalPlayerImage(blank);
    return blank;
}

void GameCenterPlatform_CUSTOM_Internal_LoadFriends()
{
    LoadFriendsOfLocalPlayer();
}

void GameCenterPlatform_CUSTOM_Internal_LoadUsers(MonoArray* userIds)
{
    // Must come before StringsOf, which reads the array's length at once.
    if (userIds == nullptr)
        RaiseNullReferenceException("(null)");
    PlayerWrapper::loadUsers(StringsOf(userIds), false);
}

void GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions()
{
    AchievementWrapper::loadAchievementDescriptions();
}

void GameCenterPlatform_CUSTOM_Internal_LoadAchievements()
{
    AchievementWrapper::loadAchievements();
}

void GameCenterPlatform_CUSTOM_Internal_ReportProgress(MonoString* id, double progress)
{
    AchievementWrapper::reportProgress(progress, ManagedStringToEngineString(id).c_str());
}

void GameCenterPlatform_CUSTOM_Internal_ReportScore(int64_t score, MonoString* category)
{
    ReportGameCenterScore(ManagedStringToEngineString(category).c_str(), score, [](const LocalGameCenterError& error) {
        // The outcome waits in the queue for the player loop instead of entering managed code from
        // the completion.
        QueueGameCenterCallback("ScoreCallbackWrapper", error.failed ? 0 : 1);
    });
}

void GameCenterPlatform_CUSTOM_Internal_LoadScores(MonoString* category)
{
    LocalLeaderboardRequest request;
    request.category = ManagedStringToEngineString(category).c_str();
    request.timeScope = 2;
    // Asks for one entry from position 1. Record number 0 below sends the result to the platform's
    // callback, as no GcLeaderboard is involved.
    request.from = 1;
    request.count = 1;
    LoadLeaderboardScores(request, 0);
}

void GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI()
{
    (new AchievementWrapper())->showAchievementsUI();
}

void GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI()
{
    (new LeaderboardWrapper())->showLeaderboardUI(std::string(), 2);
}

void GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI(MonoString* category, int timeScope)
{
    (new LeaderboardWrapper())->showLeaderboardUI(ManagedStringToEngineString(category).c_str(), timeScope);
}

void GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements()
{
    // The achievement cache stays as it is.
    ResetGameCenterAchievements([](const LocalGameCenterError& error) {
        QueueGameCenterCallback("TriggerResetAchievementCallback", error.failed ? 0 : 1);
    });
}

void GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(MonoBoolean value)
{
    SetGameCenterDefaultBanner(value != 0);
}

// ---------------------------------------------------------------------------
// GcLeaderboard

void GcLeaderboard_CUSTOM_Internal_LoadScores(MonoObject* self, MonoString* category, int from, int count,
                                              int playerScope, int timeScope)
{
    LocalLeaderboardRequest request;
    request.category = ManagedStringToEngineString(category).c_str();
    request.timeScope = timeScope;
    request.playerScope = playerScope;
    request.from = from;
    request.count = count;
    // The record is made before the load starts, because the completion carries its number. The
    // request is copied into it, so the local one may go.
    LeaderboardRecord* record = NewRecordFor(self, request);
    LoadLeaderboardScores(record->request, record->id);
}

void GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers(MonoObject* self, MonoString* category, int timeScope,
                                                       MonoArray* userIDs)
{
    // Checked before a record is made, so a null list leaves the object's earlier record as it
    // was.
    if (userIDs == nullptr)
        RaiseNullReferenceException("(null)");
    LocalLeaderboardRequest request;
    request.category = ManagedStringToEngineString(category).c_str();
    request.playerIDs = StringsOf(userIDs);
    request.timeScope = timeScope;
    request.playerScope = 0;
    // The range is fixed at ten entries from position 1, whatever the number of users in the list.
    request.from = 1;
    request.count = 10;
    LeaderboardRecord* record = NewRecordFor(self, request);
    LoadLeaderboardScores(record->request, record->id);
}

MonoBoolean GcLeaderboard_CUSTOM_Loading(MonoObject* self)
{
    // An object that has not loaded yet, or has been disposed, has no record and reads as not
    // loading.
    LeaderboardRecord* record = RecordOf(self);
    return record != nullptr && record->loading;
}

void GcLeaderboard_CUSTOM_Dispose(MonoObject* self)
{
    // Disposing during a load is allowed: the completion looks up the number, finds nothing and
    // returns. Clearing the field afterwards makes a second Dispose find no record.
    if (LeaderboardRecord* record = RecordOf(self))
        FreeRecord(record);
    SetRecordOf(self, nullptr);
}

template <class F>
void Add(const char* name, F function)
{
    // The cast drops the function's type, so nothing here checks that its parameters match the
    // managed declaration. Both sides must be changed together.
    RegisterInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

void LoadLeaderboardScores(const LocalLeaderboardRequest& request, uint64_t recordID)
{
    if (recordID != 0)
    {
        auto it = g_Records.find(recordID);
        // Set before the request goes out, because the completion clears it; set afterwards, it
        // could overwrite that and stay true.
        if (it != g_Records.end())
            it->second->loading = true;
    }
    // Captures the number and not the record's address, since the record may be freed before the
    // result comes.
    LoadGameCenterScores(request, [recordID](const LocalLeaderboardResult& result, const LocalGameCenterError& error) {
        DeliverScores(recordID, result, error);
    });
}

void RegisterGameCenterBindings()
{
// Adjacent literals join at compile time, so each name below becomes the full
// "namespace.class::method" text. It must match the managed side exactly; note that Loading and
// Dispose are registered without the Internal_ prefix.
#define GC_PLATFORM "RarodEngine.SocialPlatforms.GameCenter.GameCenterPlatform::"
#define GC_LEADERBOARD "RarodEngine.SocialPlatforms.GameCenter.GcLeaderboard::"
    Add(GC_PLATFORM "Internal_Authenticate", &GameCenterPlatform_CUSTOM_Internal_Authenticate);
    Add(GC_PLATFORM "Internal_Authenticated", &GameCenterPlatform_CUSTOM_Internal_Authenticated);
    Add(GC_PLATFORM "Internal_UserName", &GameCenterPlatform_CUSTOM_Internal_UserName);
    Add(GC_PLATFORM "Internal_UserID", &GameCenterPlatform_CUSTOM_Internal_UserID);
    Add(GC_PLATFORM "Internal_Underage", &GameCenterPlatform_CUSTOM_Internal_Underage);
    Add(GC_PLATFORM "Internal_UserImage", &GameCenterPlatform_CUSTOM_Internal_UserImage);
    Add(GC_PLATFORM "Internal_LoadFriends", &GameCenterPlatform_CUSTOM_Internal_LoadFriends);
    Add(GC_PLATFORM "Internal_LoadUsers", &GameCenterPlatform_CUSTOM_Internal_LoadUsers);
    Add(GC_PLATFORM "Internal_LoadAchievementDescriptions", &GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions);
    Add(GC_PLATFORM "Internal_LoadAchievements", &GameCenterPlatform_CUSTOM_Internal_LoadAchievements);
    Add(GC_PLATFORM "Internal_ReportProgress", &GameCenterPlatform_CUSTOM_Internal_ReportProgress);
    Add(GC_PLATFORM "Internal_ReportScore", &GameCenterPlatform_CUSTOM_Internal_ReportScore);
    Add(GC_PLATFORM "Internal_LoadScores", &GameCenterPlatform_CUSTOM_Internal_LoadScores);
    Add(GC_PLATFORM "Internal_ShowAchievementsUI", &GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI);
    Add(GC_PLATFORM "Internal_ShowLeaderboardUI", &GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI);
    Add(GC_PLATFORM "Internal_ShowSpecificLeaderboardUI", &GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI);
    Add(GC_PLATFORM "Internal_ResetAllAchievements", &GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements);
    Add(GC_PLATFORM "Internal_ShowDefaultAchievementBanner",
        &GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner);
    Add(GC_LEADERBOARD "Internal_LoadScores", &GcLeaderboard_CUSTOM_Internal_LoadScores);
    Add(GC_LEADERBOARD "Internal_LoadScoresWithUsers", &GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers);
    Add(GC_LEADERBOARD "Loading", &GcLeaderboard_CUSTOM_Loading);
    Add(GC_LEADERBOARD "Dispose", &GcLeaderboard_CUSTOM_Dispose);
#undef GC_PLATFORM
#undef GC_LEADERBOARD
}

void ClearGameCenterQueueForTests();

void ResetGameCenterBackendForTests()
{
    ClearGameCenterQueueForTests();
    ClearGameCenterAchievementCache();
    // FreeRecord erases the entry it is given, so the loop takes the first one afresh each time
    // instead of advancing an iterator. The number counter is not set back, so a load still under
    // way cannot be taken for a later record.
    while (!g_Records.empty())
        FreeRecord(g_Records.begin()->second);
}
