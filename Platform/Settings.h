#pragma once
// The engine's own text and yes/no settings, kept in the preferences store.
#include <string_view>
#include "Runtime/Utilities/EngineString.h"

// The stored string, or an empty string.
EngineString ReadSettingString(std::string_view key);
void WriteSettingString(std::string_view key, std::string_view value);

// True for a stored "yes", false for "no" (exactly, case included); the
// default for anything else, a missing key among them.
bool ReadYesNoSetting(std::string_view key, bool defaultValue);
// Stores "yes" or "no".
void WriteYesNoSetting(std::string_view key, bool value);
