#pragma once
// The preferences store as the engine core sees it.
//
// Not yet the real store: this keeps the values in memory for the life of the
// process (nothing reaches disk, nothing survives a restart). The typed
// key-value file per application, written atomically, replaces this
// implementation behind the same functions.
#include <string>

// The string stored for the key, or the default when the key is missing or
// holds another type.
std::string PlayerPrefsGetString(const std::string& key, const std::string& defaultValue);
// Stores a UTF-8 string for the key (replacing a value of any type).
void PlayerPrefsSetString(const std::string& key, const std::string& value);
// The integer stored for the key, or the default when it is missing or holds
// another type.
int PlayerPrefsGetInt(const std::string& key, int defaultValue);
void PlayerPrefsSetInt(const std::string& key, int value);
