/*
 * Wraps the player preferences calls for the engine's string types, with the yes/no pair built on
 * the text pair.
 */
#include "Platform/Settings.h"
#include "Platform/PlayerPrefs.h"

EngineString ReadSettingString(std::string_view key)
{
    std::string value = PlayerPrefsGetString(std::string(key), std::string());
    return EngineString(value.data(), value.size());
}

void WriteSettingString(std::string_view key, std::string_view value)
{
    // A string_view need not end in a null, so owned copies are passed.
    PlayerPrefsSetString(std::string(key), std::string(value));
}

bool ReadYesNoSetting(std::string_view key, bool defaultValue)
{
    EngineString value = ReadSettingString(key);
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    return defaultValue;
}

void WriteYesNoSetting(std::string_view key, bool value)
{
    WriteSettingString(key, value ? "yes" : "no");
}
