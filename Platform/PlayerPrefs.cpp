/*
 * Passes typed reads and writes to the shared preferences store under a rewritten key; the setters
 * change memory only, and PlayerPrefsFlush puts the changes on disk.
 */
#include "Platform/PlayerPrefs.h"
#include <algorithm>
#include "Platform/PreferencesStore.h"

// Two keys can meet in one entry: "a@b" and "a_b" both become "a_b".
std::string PlayerPrefsKeyToStoreKey(const std::string& key)
{
    std::string out = key;
    std::replace(out.begin(), out.end(), '@', '_');
    return out;
}

std::string PlayerPrefsGetString(const std::string& key, const std::string& defaultValue)
{
    PreferencesStore::Value value;
    if (!StandardPreferences().Get(PlayerPrefsKeyToStoreKey(key), value) || value.type != PreferencesStore::kString)
        return defaultValue;
    return value.text;
}

bool PlayerPrefsSetString(const std::string& key, const std::string& value)
{
    StandardPreferences().SetString(PlayerPrefsKeyToStoreKey(key), value);
    return true;
}

int PlayerPrefsGetInt(const std::string& key, int defaultValue)
{
    PreferencesStore::Value value;
    if (!StandardPreferences().Get(PlayerPrefsKeyToStoreKey(key), value) || value.type != PreferencesStore::kInteger)
        return defaultValue;
    return int(value.integer);
}

bool PlayerPrefsSetInt(const std::string& key, int value)
{
    StandardPreferences().SetInteger(PlayerPrefsKeyToStoreKey(key), value);
    return true;
}

bool PlayerPrefsHasKey(const std::string& key)
{
    return StandardPreferences().HasKey(PlayerPrefsKeyToStoreKey(key));
}

void PlayerPrefsDeleteAll()
{
    PreferencesStore& store = StandardPreferences();
    // Keys() returns a copy, so removing entries inside the loop does not disturb it; the names
    // are already store keys and are not rewritten again.
    for (const std::string& key : store.Keys())
        store.Remove(key);
}

bool PlayerPrefsFlush()
{
    return StandardPreferences().Synchronize();
}
