#include "Platform/PlayerPrefs.h"
#include <map>
#include <mutex>
#include <variant>

namespace
{
typedef std::variant<int, std::string> PrefValue;

std::mutex g_Lock;

std::map<std::string, PrefValue>& Store()
{
    static std::map<std::string, PrefValue> store;
    return store;
}
} // namespace

std::string PlayerPrefsGetString(const std::string& key, const std::string& defaultValue)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    auto it = Store().find(key);
    if (it == Store().end() || !std::holds_alternative<std::string>(it->second))
        return defaultValue;
    return std::get<std::string>(it->second);
}

void PlayerPrefsSetString(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    Store()[key] = value;
}

int PlayerPrefsGetInt(const std::string& key, int defaultValue)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    auto it = Store().find(key);
    if (it == Store().end() || !std::holds_alternative<int>(it->second))
        return defaultValue;
    return std::get<int>(it->second);
}

void PlayerPrefsSetInt(const std::string& key, int value)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    Store()[key] = value;
}
