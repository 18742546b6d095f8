#pragma once
// The local Game Center: the platform's social service as this machine
// stands it in. One local player whose name, identifier, age flag, photo,
// friends and the outcome of the sign-in are settings; achievements and
// scores live in a store file under the platform root (written atomically,
// one line a record); achievement descriptions and leaderboard titles come
// from a text file in the data folder. Photos are PNG files.
//
// Main thread only. Every operation finishes later: its completion handler
// is handed to the poster (the main run loop's deferred work), never run
// inside the call.
//
// What it does not do: no network, no other device sees the store, a
// player's best score is kept per leaderboard (a time-scoped load filters
// by the date of that best score), nothing is ever underway across a
// restart.
//
// The descriptions file, tab-separated, '#' starts a comment line:
//   achievement <id> <title> <achieved text> <unachieved text> <hidden 0|1> <points> [<image.png>]
//   leaderboard <category> <title>
// Image paths are relative to the file's folder.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct LocalGameCenterError
{
    bool failed = false;
    std::string domain;
    int code = 0;
    std::string description;
};

// The service's error domain; code 3 of it is "no photo set up".
extern const char* const kLocalGameCenterErrorDomain;

struct LocalGameCenterPlayer
{
    std::string playerID;
    std::string alias;
    std::string photoPath; // a PNG file; empty: the player has no photo
};

struct LocalGameCenterSettings
{
    // Off: the service is missing on this device.
    bool supported = true;
    bool signInAccepted = true;
    std::string signInError = "The requested operation has been cancelled.";
    LocalGameCenterPlayer localPlayer = {"G:1000000001", "Player", ""};
    bool underage = false;
    // The local player's friends, by identifier (each among the players or unknown).
    std::vector<std::string> friendIDs;
    // Every other player the service knows.
    std::vector<LocalGameCenterPlayer> players;
    // Operations made to fail, by name ("friends", "players", "photo",
    // "achievements", "report", "reset", "descriptions", "descriptionImage",
    // "score", "scores"), with the error's description.
    std::map<std::string, std::string> failures;
    std::string storePath;        // empty: "GameCenter/Store.txt" under the platform root
    std::string descriptionsPath; // empty: "GameCenter.txt" in the data folder
};

// The settings in force (change them before the operations that read them).
LocalGameCenterSettings& LocalGameCenterConfiguration();
// Back to the defaults, signed out, the store forgotten (tests).
void ResetLocalGameCenter();

// Where completion handlers go: a task for a later turn of the main run loop.
typedef std::function<void(std::function<void()>)> LocalGameCenterPoster;
void SetLocalGameCenterPoster(LocalGameCenterPoster poster);

struct LocalGameCenterImage
{
    std::vector<uint8_t> png;
    int width = 0, height = 0;
};

struct LocalAchievement
{
    std::string identifier;
    double percentComplete = 0;
    bool completed = false;
    bool hidden = false;
    int64_t lastReportedDate = 0; // seconds since 1970
    bool showsCompletionBanner = false;
};

struct LocalAchievementDescription
{
    std::string identifier, title, achievedDescription, unachievedDescription;
    bool hidden = false;
    int maximumPoints = 0;
    std::string imagePath;
};

struct LocalScore
{
    std::string category;
    int64_t value = 0;
    int64_t date = 0;
    std::string playerID;
    std::string formattedValue;
    int rank = 0;
};

struct LocalLeaderboardRequest
{
    std::string category;
    std::vector<std::string> playerIDs; // not empty: only these players
    int playerScope = 0;                // 0 everybody, 1 friends
    int timeScope = 2;                  // 0 today, 1 this week, 2 all time
    int from = 1, count = 10;           // ranks from 1
};

struct LocalLeaderboardResult
{
    std::vector<LocalScore> scores;
    bool hasLocalScore = false;
    LocalScore localScore;
    unsigned maxRange = 0;
    bool hasTitle = false;
    std::string title;
};

bool LocalGameCenterSupported();
bool LocalPlayerAuthenticated();
// Empty before the sign-in (the service gives none then).
std::string LocalPlayerAlias();
std::string LocalPlayerID();
bool LocalPlayerUnderage();
const LocalGameCenterPlayer* FindLocalGameCenterPlayer(const std::string& playerID);

void AuthenticateLocalGameCenterPlayer(std::function<void(const LocalGameCenterError&)> done);
void LoadLocalPlayerFriends(std::function<void(const std::vector<std::string>&, const LocalGameCenterError&)> done);
void LoadGameCenterPlayers(const std::vector<std::string>& playerIDs,
                           std::function<void(const std::vector<LocalGameCenterPlayer>&, const LocalGameCenterError&)> done);
// The image is null on an error.
void LoadGameCenterPhoto(const LocalGameCenterPlayer& player,
                         std::function<void(const LocalGameCenterImage*, const LocalGameCenterError&)> done);
void LoadGameCenterAchievements(
    std::function<void(const std::vector<LocalAchievement>&, const LocalGameCenterError&)> done);
void ReportGameCenterAchievement(const LocalAchievement& achievement,
                                 std::function<void(const LocalGameCenterError&)> done);
void ResetGameCenterAchievements(std::function<void(const LocalGameCenterError&)> done);
void LoadGameCenterAchievementDescriptions(
    std::function<void(const std::vector<LocalAchievementDescription>&, const LocalGameCenterError&)> done);
void LoadGameCenterDescriptionImage(const LocalAchievementDescription& description,
                                    std::function<void(const LocalGameCenterImage*, const LocalGameCenterError&)> done);
void ReportGameCenterScore(const std::string& category, int64_t value,
                           std::function<void(const LocalGameCenterError&)> done);
void LoadGameCenterScores(const LocalLeaderboardRequest& request,
                          std::function<void(const LocalLeaderboardResult&, const LocalGameCenterError&)> done);

// The longest side a photo's header may claim.
constexpr int kMaxPhotoSide = 16384;
// The size in a PNG file's header, whatever it is; false when the bytes are no PNG.
bool PngHeaderSize(const std::vector<uint8_t>& bytes, uint32_t& width, uint32_t& height);
// The size in a PNG file's header; false when the bytes are no PNG or a side
// is 0 or more than kMaxPhotoSide.
bool PngImageSize(const std::vector<uint8_t>& bytes, int& width, int& height);
