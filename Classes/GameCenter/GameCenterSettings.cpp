// The bundle's property list as the local Game Center's settings.
#include "Classes/GameCenter/GameCenter.h"

#include "Classes/Platform/InfoDictionary.h"
#include "Platform/Folders.h"
#include "Platform/LocalGameCenter.h"

namespace
{
// Strips spaces and tabs at both ends: " a b " has its first character at 1 and its last at 3, so
// the three characters "a b" remain. Blank text is caught first, so the second search cannot fail.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string BundleFile(const std::string& relative)
{
    // An empty path stays empty instead of turning into the bundle folder itself.
    if (relative.empty() || relative[0] == '/')
        return relative;
    return BundlePath() + "/" + relative;
}

// "id=alias[=photo]" entries joined by ",".
std::vector<LocalGameCenterPlayer> PlayersOf(const std::string& list)
{
    std::vector<LocalGameCenterPlayer> players;
    size_t start = 0;
    // start may equal the size, which reads the empty piece after a trailing comma; size + 1 marks
    // the last entry as done and ends the loop.
    while (start <= list.size())
    {
        const size_t comma = list.find(',', start);
        const std::string entry = Trimmed(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        start = comma == std::string::npos ? list.size() + 1 : comma + 1;
        if (entry.empty())
            continue;
        LocalGameCenterPlayer player;
        // "p7=Kit=kit.png" gives the ID p7, the alias Kit and kit.png inside the bundle; "p7"
        // alone gets p7 as its alias too. Only the first two signs split, so a path may contain
        // more.
        const size_t first = entry.find('=');
        player.playerID = Trimmed(entry.substr(0, first));
        if (first != std::string::npos)
        {
            const size_t second = entry.find('=', first + 1);
            player.alias = Trimmed(entry.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
            if (second != std::string::npos)
                player.photoPath = BundleFile(Trimmed(entry.substr(second + 1)));
        }
        if (player.alias.empty())
            player.alias = player.playerID;
        players.push_back(player);
    }
    return players;
}
} // namespace

// A missing key leaves its setting as it was. Friends and users are appended, so a second call
// would add them again.
void ConfigureLocalGameCenterFromBundleSettings()
{
    LocalGameCenterSettings& settings = LocalGameCenterConfiguration();
    if (const std::string* value = ShellInfoValue("RarodGameCenterSupported"))
        settings.supported = ShellInfoBool(*value);
    if (const std::string* value = ShellInfoValue("RarodGameCenterSignIn"))
        settings.signInAccepted = ShellInfoBool(*value);
    if (const std::string* value = ShellInfoValue("RarodGameCenterSignInError"))
        settings.signInError = *value;
    if (const std::string* value = ShellInfoValue("RarodGameCenterPlayerID"))
        settings.localPlayer.playerID = *value;
    if (const std::string* value = ShellInfoValue("RarodGameCenterPlayerAlias"))
        settings.localPlayer.alias = *value;
    if (const std::string* value = ShellInfoValue("RarodGameCenterPlayerPhoto"))
        settings.localPlayer.photoPath = BundleFile(*value);
    if (const std::string* value = ShellInfoValue("RarodGameCenterUnderage"))
        settings.underage = ShellInfoBool(*value);
    if (const std::string* value = ShellInfoValue("RarodGameCenterFriends"))
        for (const LocalGameCenterPlayer& player : PlayersOf(*value))
        {
            // A friend goes into both lists: friendIDs is what IsFriend searches, players keeps
            // the alias and photo. The users below go into players alone.
            settings.friendIDs.push_back(player.playerID);
            settings.players.push_back(player);
        }
    if (const std::string* value = ShellInfoValue("RarodGameCenterUsers"))
        for (const LocalGameCenterPlayer& player : PlayersOf(*value))
            settings.players.push_back(player);
    const std::string prefix = "RarodGameCenterFail.";
    // The rest of the key names the failure: "RarodGameCenterFail.X" sets the entry "X". The size
    // test leaves out a bare prefix, which would give an empty name.
    for (const auto& [key, value] : ShellInfoDictionary())
        if (key.compare(0, prefix.size(), prefix) == 0 && key.size() > prefix.size())
            settings.failures[key.substr(prefix.size())] = value;
}
