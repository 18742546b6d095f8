/*
 * Plays the Game Center service from local settings and two text files: a store of achievements
 * and scores that it reads and writes, and a descriptions file that it only reads. A request first
 * checks support, sign-in and any failure the settings ask for, does its work at once, and then
 * hands the completion to the poster to run. Sign-in differs in that its state changes inside the
 * completion. A poster must be set before the first request, or no completion runs. The settings,
 * store and sign-in flag are globals without a lock, so calls and completions must not run at the
 * same time.
 */
#include "Platform/LocalGameCenter.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include "Platform/Folders.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

const char* const kLocalGameCenterErrorDomain = "GKErrorDomain";

namespace
{
// These numbers reach callers as the error's code, so changing one changes what they see.
enum ErrorCode
{
    kErrorUnknown = 1,
    kErrorCancelled = 2,
    kErrorNoPhoto = 3,
    kErrorNotAuthenticated = 6,
    kErrorInvalidParameter = 17,
    kErrorNotSupported = 15
};

// One "achievement" line of the store. The date is in seconds since 1970, and the members stand in
// the order in which the braces below fill them.
struct StoredAchievement
{
    std::string playerID, identifier;
    double percent = 0;
    int64_t date = 0;
};

// One "score" line of the store. Here the category comes before the player, the other way round
// from an achievement; the brace initialisers depend on it.
struct StoredScore
{
    std::string category, playerID;
    int64_t value = 0;
    int64_t date = 0;
};

struct Store
{
    // True once the file has been tried, even if it was missing or damaged, so it is not read
    // again.
    bool loaded = false;
    // Blocks saving, so that a file that could not be understood is not replaced by an empty one.
    bool damaged = false;
    std::vector<StoredAchievement> achievements;
    std::vector<StoredScore> scores;
};

LocalGameCenterSettings g_Settings;
LocalGameCenterPoster g_Poster;
bool g_Authenticated = false;
Store g_Store;

LocalGameCenterError Failure(int code, const std::string& description)
{
    LocalGameCenterError error;
    error.failed = true;
    error.domain = kLocalGameCenterErrorDomain;
    error.code = code;
    error.description = description;
    return error;
}

// A failure the settings ask for, or none.
LocalGameCenterError Injected(const char* operation)
{
    // Looked up with find, so that asking about an operation adds no entry to the settings.
    auto it = g_Settings.failures.find(operation);
    return it == g_Settings.failures.end() ? LocalGameCenterError() : Failure(kErrorUnknown, it->second);
}

// What every operation of a signed-in player checks first.
LocalGameCenterError Refusal(const char* operation)
{
    // The order decides which error is seen: missing support hides a missing sign-in, and both
    // hide a failure set up for the operation.
    if (!g_Settings.supported)
        return Failure(kErrorNotSupported, "Game Center is not available on this device.");
    if (!g_Authenticated)
        return Failure(kErrorNotAuthenticated, "The requested operation could not be completed because local player has not been authenticated.");
    return Injected(operation);
}

void Post(std::function<void()> work)
{
    // Only the completion is lost here: a report has already changed and saved the store by the
    // time it posts.
    if (!g_Poster)
    {
        ErrorString("The local Game Center has no run loop to complete on; the operation is dropped");
        return;
    }
    g_Poster(std::move(work));
}

int64_t Now()
{
    return int64_t(std::time(nullptr));
}

bool ReadFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    // An empty file counts as read: the insertion that found no characters marks `text` as failed,
    // not `in`.
    return !in.bad();
}

// Writes the whole content to a temporary file and renames it over the old one, so a reader finds
// either the old store or the new one, never half of one. On failure the old file stays and errno
// holds the cause.
bool WriteFileAtomically(const std::string& path, const std::string& content)
{
    // In the same folder, because rename cannot cross file systems; the process number keeps two
    // processes from sharing one temporary file.
    const std::string temporary = path + ".tmp." + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t written = 0;
    bool ok = true;
    while (ok && written < content.size())
    {
        const ssize_t n = write(fd, content.data() + written, content.size() - written);
        // A short write goes on where it stopped: of 10 bytes with 4 written, the next call gets
        // the remaining 6. An interrupted call is repeated, while a result of 0 ends the loop as a
        // failure.
        ok = n > 0 || (n < 0 && errno == EINTR);
        if (n > 0)
            written += size_t(n);
    }
    // The data must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    ok = ok && fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even after a failed
    // write.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
    {
        // unlink may overwrite errno.
        const int cause = errno; // the caller reports it
        unlink(temporary.c_str());
        errno = cause;
    }
    return ok;
}

std::vector<std::string> SplitTabs(const std::string& line)
{
    // The result has at least one field, even for an empty line, so callers may read f[0]
    // unchecked. Empty fields are kept so that later ones hold their position: "a", tab, tab, "b"
    // gives three fields.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;)
    {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

bool ParseInt64(const std::string& text, int64_t& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The end must be the end of the text: "12x" stops after two characters and is refused. `out`
    // is left alone on failure.
    if (errno != 0 || end != text.c_str() + text.size())
        return false;
    out = value;
    return true;
}

bool ParseDouble(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // Unlike ParseInt64 this writes `out` even when it returns false, so the value counts only
    // with a true result.
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// Text that a line of the store can hold.
bool Storable(const std::string& text)
{
    // A tab would shift the fields after it and a line break would split the record, so the next
    // load would find the store damaged.
    return !text.empty() && text.find_first_of("\t\r\n") == std::string::npos;
}

std::string StorePath()
{
    // A configured path wins. It is consulted when the store is loaded and at each save.
    if (!g_Settings.storePath.empty())
        return g_Settings.storePath;
    return GetPlatformRootFolder() + "/GameCenter/Store.txt";
}

std::string DescriptionsPath()
{
    if (!g_Settings.descriptionsPath.empty())
        return g_Settings.descriptionsPath;
    return std::string(DataFolderPath().c_str()) + "/GameCenter.txt";
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "data/Store.txt" gives "data"; a bare file name gives ".", so that something can still be
    // joined to it.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The store as the file holds it; a damaged file is reported once and then
// neither read nor overwritten.
Store& LoadedStore()
{
    // Later calls get the copy in memory. A new store path or an edited file is not read until
    // ResetLocalGameCenter clears the flag.
    if (g_Store.loaded)
        return g_Store;
    g_Store = Store();
    // Set before reading, so that each early return below also counts as loaded.
    g_Store.loaded = true;
    const std::string path = StorePath();
    std::string bytes;
    if (!ReadFile(path, bytes))
        return g_Store; // none yet
    std::istringstream lines(bytes);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = SplitTabs(line);
        // Stays false for an unknown kind or a wrong number of fields, so a single such line is
        // enough to reject the whole file.
        bool ok = false;
        if (f[0] == "achievement" && f.size() == 5)
        {
            // The fields are kind, player, identifier, percent and date, for example achievement,
            // p1, first-win, 50, 1700000000.
            StoredAchievement a{f[1], f[2]};
            ok = Storable(a.playerID) && Storable(a.identifier) && ParseDouble(f[3], a.percent) && ParseInt64(f[4], a.date);
            if (ok)
                g_Store.achievements.push_back(a);
        }
        else if (f[0] == "score" && f.size() == 5)
        {
            // The fields are kind, category, player, value and date.
            StoredScore s{f[1], f[2]};
            ok = Storable(s.category) && Storable(s.playerID) && ParseInt64(f[3], s.value) && ParseInt64(f[4], s.date);
            if (ok)
                g_Store.scores.push_back(s);
        }
        if (!ok)
        {
            ErrorStringMsg("The Game Center store '%s' is damaged at line %d; it is left as it is", path.c_str(), number);
            // Records read before the bad line are dropped too, so no caller works with part of a
            // store.
            g_Store.achievements.clear();
            g_Store.scores.clear();
            g_Store.damaged = true;
            return g_Store;
        }
    }
    return g_Store;
}

// Writes everything in memory, not just the latest change. If it fails, the change stays in memory
// and goes out with the next save that works.
bool SaveStore()
{
    Store& store = LoadedStore();
    if (store.damaged)
        return false;
    std::string content = "# The local Game Center's achievements and scores\n";
    char number[64];
    for (const StoredAchievement& a : store.achievements)
    {
        // 17 significant digits bring a double back exactly: 33.3 is written as 33.299999999999997
        // and reads as the same value.
        std::snprintf(number, sizeof(number), "%.17g", a.percent);
        content += "achievement\t" + a.playerID + "\t" + a.identifier + "\t" + number + "\t" + std::to_string(a.date) + "\n";
    }
    for (const StoredScore& s : store.scores)
        content += "score\t" + s.category + "\t" + s.playerID + "\t" + std::to_string(s.value) + "\t" +
                   std::to_string(s.date) + "\n";
    const std::string path = StorePath();
    // The folder comes first, since opening the temporary file does not create it.
    if (!MakeDirectoryTree(FolderOf(path)) || !WriteFileAtomically(path, content))
    {
        ErrorStringMsg("The Game Center store '%s' could not be written (%s)", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

LocalGameCenterError StoreRefusal()
{
    // The first call loads the store. Callers ask this after Refusal, so a request refused there
    // does not touch the file.
    if (LoadedStore().damaged)
        return Failure(kErrorUnknown, "The local Game Center store is damaged.");
    return LocalGameCenterError();
}

// What one reading of the descriptions file gives. It is not cached, so an edit to the file shows
// at the next request.
struct Descriptions
{
    std::vector<LocalAchievementDescription> achievements;
    std::map<std::string, std::string> titles;
};

// False means a damaged line; a file that cannot be opened gives true and an empty result.
bool ReadDescriptions(Descriptions& out)
{
    const std::string path = DescriptionsPath();
    std::string bytes;
    if (!ReadFile(path, bytes))
        return true; // the game has none
    const std::string folder = FolderOf(path);
    std::istringstream lines(bytes);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        // getline leaves the carriage return of a Windows line ending, which would spoil the last
        // field: a points number would not parse and a title would end in it.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = SplitTabs(line);
        int64_t hidden = 0, points = 0;
        // An achievement line has the kind, identifier, title, achieved text, unachieved text,
        // hidden flag and points, with an image path as an optional eighth field. Both numbers
        // must parse, or the line counts as damaged.
        if (f[0] == "achievement" && (f.size() == 7 || f.size() == 8) && !f[1].empty() && ParseInt64(f[5], hidden) &&
            ParseInt64(f[6], points))
        {
            LocalAchievementDescription d;
            d.identifier = f[1];
            d.title = f[2];
            d.achievedDescription = f[3];
            d.unachievedDescription = f[4];
            d.hidden = hidden != 0;
            // Clamped while still 64 bits wide, so the cast to int cannot lose anything:
            // 5000000000 becomes 100000.
            d.maximumPoints = int(std::clamp<int64_t>(points, 0, 100000));
            // A relative image path starts at the descriptions file's folder: "a.png" beside
            // "/game/GameCenter.txt" becomes "/game/a.png".
            if (f.size() == 8 && !f[7].empty())
                d.imagePath = f[7][0] == '/' ? f[7] : folder + "/" + f[7];
            out.achievements.push_back(d);
        }
        else if (f[0] == "leaderboard" && f.size() == 3 && !f[1].empty())
            out.titles[f[1]] = f[2];
        else
        {
            // Entries from the lines before stay in `out`; only the result says that the list is
            // incomplete.
            ErrorStringMsg("The Game Center descriptions '%s' are damaged at line %d", path.c_str(), number);
            return false;
        }
    }
    return true;
}

bool DescriptionHidden(const std::string& identifier)
{
    Descriptions descriptions;
    // An achievement counts as visible when the descriptions are damaged or do not list it. The
    // file is read again for each achievement asked about.
    if (!ReadDescriptions(descriptions))
        return false;
    for (const LocalAchievementDescription& d : descriptions.achievements)
        if (d.identifier == identifier)
            return d.hidden;
    return false;
}

LocalAchievement ToAchievement(const StoredAchievement& stored)
{
    LocalAchievement a;
    a.identifier = stored.identifier;
    a.percentComplete = stored.percent;
    // Derived from the percentage rather than stored, so the two cannot disagree: 99.9 is not
    // complete, 100 is.
    a.completed = stored.percent >= 100.0;
    a.hidden = DescriptionHidden(stored.identifier);
    a.lastReportedDate = stored.date;
    return a;
}

// The PNG at the path, or the error the service gives.
LocalGameCenterError ReadImage(const std::string& path, LocalGameCenterImage& image)
{
    if (path.empty())
        return Failure(kErrorNoPhoto, "The requested photo is not available.");
    std::string bytes;
    if (!ReadFile(path, bytes))
        return Failure(kErrorUnknown, "The photo '" + path + "' could not be read.");
    image.png.assign(bytes.begin(), bytes.end());
    // This fails both for data that is no PNG and for a picture that is too large. The header is
    // then read again without the limit, to choose the message.
    if (!PngImageSize(image.png, image.width, image.height))
    {
        uint32_t width = 0, height = 0;
        if (PngHeaderSize(image.png, width, height) && width != 0 && height != 0)
            return Failure(kErrorUnknown, "The photo '" + path + "' is " + std::to_string(width) + " x " +
                                              std::to_string(height) + " pixels, more than " +
                                              std::to_string(kMaxPhotoSide) + " on a side.");
        return Failure(kErrorUnknown, "The photo '" + path + "' is not a PNG image.");
    }
    return LocalGameCenterError();
}

// Reads the picture now and posts only the result. `operation` is the key under which the settings
// can ask for a failure.
void PostImage(const std::string& path, const char* operation,
               std::function<void(const LocalGameCenterImage*, const LocalGameCenterError&)> done)
{
    LocalGameCenterImage image;
    LocalGameCenterError error = Refusal(operation);
    if (!error.failed)
        error = ReadImage(path, image);
    // The picture lives in the posted function, so the pointer given to `done` must not be kept
    // after the call. On an error it is null.
    Post([done = std::move(done), image = std::move(image), error] { done(error.failed ? nullptr : &image, error); });
}
} // namespace

LocalGameCenterSettings& LocalGameCenterConfiguration()
{
    return g_Settings;
}

// The poster stays, and so does the store file: only the copy in memory is dropped, and the next
// use reads the file again.
void ResetLocalGameCenter()
{
    g_Settings = LocalGameCenterSettings();
    g_Authenticated = false;
    g_Store = Store();
}

void SetLocalGameCenterPoster(LocalGameCenterPoster poster)
{
    g_Poster = std::move(poster);
}

bool PngHeaderSize(const std::vector<uint8_t>& bytes, uint32_t& width, uint32_t& height)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // 4 of width and 4 of height. The size check must come first, as the others read those bytes.
    if (bytes.size() < 24 || !std::equal(kSignature, kSignature + 8, bytes.begin()) ||
        std::string(bytes.begin() + 12, bytes.begin() + 16) != "IHDR")
        return false;
    // PNG numbers have the highest byte first: 00 00 01 00 is 256. Each byte is widened before the
    // shift, since shifting a large one by 24 would overflow an int.
    auto word = [&bytes](size_t at) {
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
               uint32_t(bytes[at + 3]);
    };
    width = word(16);
    height = word(20);
    return true;
}

bool PngImageSize(const std::vector<uint8_t>& bytes, int& width, int& height)
{
    uint32_t w = 0, h = 0;
    // Compared as unsigned, so a size above the range of int is refused instead of turning
    // negative. The outputs are not touched on failure.
    if (!PngHeaderSize(bytes, w, h) || w == 0 || h == 0 || w > uint32_t(kMaxPhotoSide) || h > uint32_t(kMaxPhotoSide))
        return false;
    width = int(w);
    height = int(h);
    return true;
}

bool LocalGameCenterSupported()
{
    return g_Settings.supported;
}

bool LocalPlayerAuthenticated()
{
    // Support is asked again here because the settings can be changed after the sign-in.
    return g_Settings.supported && g_Authenticated;
}

std::string LocalPlayerAlias()
{
    return LocalPlayerAuthenticated() ? g_Settings.localPlayer.alias : std::string();
}

std::string LocalPlayerID()
{
    return LocalPlayerAuthenticated() ? g_Settings.localPlayer.playerID : std::string();
}

bool LocalPlayerUnderage()
{
    return LocalPlayerAuthenticated() && g_Settings.underage;
}

const LocalGameCenterPlayer* FindLocalGameCenterPlayer(const std::string& playerID)
{
    // The local player need not be in the list of players. The pointer leads into the settings, so
    // copy whatever must outlast a change to them.
    if (playerID == g_Settings.localPlayer.playerID)
        return &g_Settings.localPlayer;
    for (const LocalGameCenterPlayer& player : g_Settings.players)
        if (player.playerID == playerID)
            return &player;
    return nullptr;
}

void AuthenticateLocalGameCenterPlayer(std::function<void(const LocalGameCenterError&)> done)
{
    // Sign-in does not go through Refusal, which would demand a player who is already signed in.
    // Its outcome comes from the support and sign-in settings alone.
    LocalGameCenterError error;
    if (!g_Settings.supported)
        error = Failure(kErrorNotSupported, "Game Center is not available on this device.");
    else if (!g_Settings.signInAccepted)
        error = Failure(kErrorCancelled, g_Settings.signInError);
    // The player counts as signed in from the completion on.
    Post([done = std::move(done), error] {
        // A failed attempt also signs out a player who was signed in before.
        g_Authenticated = !error.failed;
        done(error);
    });
}

void LoadLocalPlayerFriends(std::function<void(const std::vector<std::string>&, const LocalGameCenterError&)> done)
{
    const LocalGameCenterError error = Refusal("friends");
    std::vector<std::string> ids;
    if (!error.failed)
        ids = g_Settings.friendIDs;
    // The list was copied when the request was made, so later changes to the settings do not alter
    // the answer.
    Post([done = std::move(done), ids = std::move(ids), error] { done(ids, error); });
}

void LoadGameCenterPlayers(const std::vector<std::string>& playerIDs,
                           std::function<void(const std::vector<LocalGameCenterPlayer>&, const LocalGameCenterError&)> done)
{
    LocalGameCenterError error = Refusal("players");
    std::vector<LocalGameCenterPlayer> players;
    // The first unknown player ends the loop and fails the whole request. Found players keep the
    // order asked for, and an ID given twice is answered twice.
    for (size_t i = 0; i < playerIDs.size() && !error.failed; ++i)
    {
        const LocalGameCenterPlayer* player = FindLocalGameCenterPlayer(playerIDs[i]);
        if (player == nullptr)
            error = Failure(kErrorInvalidParameter, "The requested player '" + playerIDs[i] + "' is unknown.");
        else
            players.push_back(*player);
    }
    // Drops the players found before the unknown one, so an error comes with an empty list.
    if (error.failed)
        players.clear();
    Post([done = std::move(done), players = std::move(players), error] { done(players, error); });
}

void LoadGameCenterPhoto(const LocalGameCenterPlayer& player,
                         std::function<void(const LocalGameCenterImage*, const LocalGameCenterError&)> done)
{
    PostImage(player.photoPath, "photo", std::move(done));
}

void LoadGameCenterAchievements(
    std::function<void(const std::vector<LocalAchievement>&, const LocalGameCenterError&)> done)
{
    LocalGameCenterError error = Refusal("achievements");
    if (!error.failed)
        error = StoreRefusal();
    std::vector<LocalAchievement> list;
    // The store holds every player who ever reported here, so the entries are filtered by the
    // current local player.
    if (!error.failed)
        for (const StoredAchievement& stored : LoadedStore().achievements)
            if (stored.playerID == g_Settings.localPlayer.playerID)
                list.push_back(ToAchievement(stored));
    Post([done = std::move(done), list = std::move(list), error] { done(list, error); });
}

void ReportGameCenterAchievement(const LocalAchievement& achievement, std::function<void(const LocalGameCenterError&)> done)
{
    // The store is changed and saved before the completion is posted, so `done` already finds the
    // new state.
    LocalGameCenterError error = Refusal("report");
    if (!error.failed)
        error = StoreRefusal();
    if (!error.failed && !Storable(achievement.identifier))
        error = Failure(kErrorInvalidParameter, "The achievement identifier is not valid.");
    if (!error.failed)
    {
        Store& store = LoadedStore();
        const std::string& player = g_Settings.localPlayer.playerID;
        // A player has at most one entry for an identifier, and a new report updates it.
        auto it = std::find_if(store.achievements.begin(), store.achievements.end(), [&](const StoredAchievement& a) {
            return a.playerID == player && a.identifier == achievement.identifier;
        });
        // A report of 150 counts as 100 and one of -5 as 0.
        const double percent = std::clamp(achievement.percentComplete, 0.0, 100.0);
        if (it == store.achievements.end())
            store.achievements.push_back(StoredAchievement{player, achievement.identifier, percent, Now()});
        else if (percent > it->percent)
        {
            // Progress only rises: with 50 stored, a report of 30 changes neither the percentage
            // nor the date.
            it->percent = percent;
            it->date = Now();
        }
        if (!SaveStore())
            error = Failure(kErrorUnknown, "The local Game Center store could not be written.");
    }
    Post([done = std::move(done), error] { done(error); });
}

void ResetGameCenterAchievements(std::function<void(const LocalGameCenterError&)> done)
{
    LocalGameCenterError error = Refusal("reset");
    if (!error.failed)
        error = StoreRefusal();
    if (!error.failed)
    {
        Store& store = LoadedStore();
        const std::string& player = g_Settings.localPlayer.playerID;
        // remove_if moves the entries to keep to the front and erase cuts off the rest. Other
        // players' achievements and all scores stay.
        store.achievements.erase(std::remove_if(store.achievements.begin(), store.achievements.end(),
                                                [&](const StoredAchievement& a) { return a.playerID == player; }),
                                 store.achievements.end());
        if (!SaveStore())
            error = Failure(kErrorUnknown, "The local Game Center store could not be written.");
    }
    Post([done = std::move(done), error] { done(error); });
}

void LoadGameCenterAchievementDescriptions(
    std::function<void(const std::vector<LocalAchievementDescription>&, const LocalGameCenterError&)> done)
{
    LocalGameCenterError error = Refusal("descriptions");
    Descriptions descriptions;
    // The store is not consulted, so descriptions load even when it is damaged. A game without a
    // descriptions file gets an empty list and no error.
    if (!error.failed && !ReadDescriptions(descriptions))
        error = Failure(kErrorUnknown, "The achievement descriptions could not be read.");
    Post([done = std::move(done), list = std::move(descriptions.achievements), error] { done(list, error); });
}

void LoadGameCenterDescriptionImage(const LocalAchievementDescription& description,
                                    std::function<void(const LocalGameCenterImage*, const LocalGameCenterError&)> done)
{
    PostImage(description.imagePath, "descriptionImage", std::move(done));
}

void ReportGameCenterScore(const std::string& category, int64_t value, std::function<void(const LocalGameCenterError&)> done)
{
    LocalGameCenterError error = Refusal("score");
    if (!error.failed)
        error = StoreRefusal();
    // Checked before the store is touched, since the category becomes a field of a line.
    if (!error.failed && !Storable(category))
        error = Failure(kErrorInvalidParameter, "The leaderboard category is not valid.");
    if (!error.failed)
    {
        Store& store = LoadedStore();
        const std::string& player = g_Settings.localPlayer.playerID;
        // Player and category together identify a score, so a player has one entry on each
        // leaderboard.
        auto it = std::find_if(store.scores.begin(), store.scores.end(), [&](const StoredScore& s) {
            return s.playerID == player && s.category == category;
        });
        // The best score of each player stays.
        if (it == store.scores.end())
            store.scores.push_back(StoredScore{category, player, value, Now()});
        else if (value > it->value)
        {
            it->value = value;
            // The date moves only with a better value. An equal score keeps its earlier date,
            // which ranks it ahead in LoadGameCenterScores.
            it->date = Now();
        }
        if (!SaveStore())
            error = Failure(kErrorUnknown, "The local Game Center store could not be written.");
    }
    Post([done = std::move(done), error] { done(error); });
}

void LoadGameCenterScores(const LocalLeaderboardRequest& request,
                          std::function<void(const LocalLeaderboardResult&, const LocalGameCenterError&)> done)
{
    LocalGameCenterError error = Refusal("scores");
    if (!error.failed)
        error = StoreRefusal();
    LocalLeaderboardResult result;
    if (!error.failed)
    {
        const std::string& local = g_Settings.localPlayer.playerID;
        // A list of player IDs overrides the scope. Without one, scope 1 means the local player
        // and friends, and other values mean everyone.
        auto wanted = [&](const std::string& player) {
            if (!request.playerIDs.empty())
                return std::find(request.playerIDs.begin(), request.playerIDs.end(), player) != request.playerIDs.end();
            if (request.playerScope == 1)
                return player == local ||
                       std::find(g_Settings.friendIDs.begin(), g_Settings.friendIDs.end(), player) != g_Settings.friendIDs.end();
            return true;
        };
        const int64_t now = Now();
        // Scope 0 is the last 24 hours and scope 1 the last 7 days; otherwise the limit lies below
        // every date. With now at 1000000 the limits are 913600 and 395200.
        const int64_t since = request.timeScope == 0 ? now - 86400 : request.timeScope == 1 ? now - 7 * 86400 : INT64_MIN;
        std::vector<LocalScore> matched;
        // The rank starts as 0 because it is known only after sorting.
        for (const StoredScore& s : LoadedStore().scores)
            if (s.category == request.category && s.date >= since && wanted(s.playerID))
                matched.push_back(LocalScore{s.category, s.value, s.date, s.playerID, std::to_string(s.value), 0});
        // Higher values come first, and of equal ones the earlier date. Scores equal in both keep
        // the store's order, so repeated requests agree.
        std::stable_sort(matched.begin(), matched.end(), [](const LocalScore& a, const LocalScore& b) {
            return a.value != b.value ? a.value > b.value : a.date < b.date;
        });
        for (size_t i = 0; i < matched.size(); ++i)
        {
            // Ranks are given over all matches before the range is cut, so the local score is
            // found even outside the requested part. Equal values still get different ranks.
            matched[i].rank = int(i + 1);
            if (matched[i].playerID == local)
            {
                result.hasLocalScore = true;
                result.localScore = matched[i];
            }
        }
        // `from` counts from 1, and smaller values are treated as 1. With 15 matches, from 11 and
        // count 10 cover indices 10 to 14, which gives five scores.
        const size_t from = size_t(std::max(request.from, 1) - 1);
        const size_t count = size_t(std::max(request.count, 0));
        for (size_t i = from; i < matched.size() && i - from < count; ++i)
            result.scores.push_back(matched[i]);
        // The number of all matches, not of the scores returned, so a caller can tell how far it
        // may page.
        result.maxRange = unsigned(matched.size());
        Descriptions descriptions;
        // Damaged descriptions only cost the title; the scores are still delivered without an
        // error.
        if (ReadDescriptions(descriptions))
        {
            auto title = descriptions.titles.find(request.category);
            result.hasTitle = title != descriptions.titles.end();
            if (result.hasTitle)
                result.title = title->second;
        }
    }
    Post([done = std::move(done), result = std::move(result), error] { done(result, error); });
}
