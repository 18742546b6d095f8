#pragma once
// The player preferences: the scripts' values and the engine's own settings,
// kept in the application's preferences store (Platform/PreferencesStore.h),
// which the game maker's preferences share.
//
// Every '@' in a key becomes '_' before the key reaches the store. Integers
// are stored as integers and texts as strings; a read of a key that is
// missing or holds another type gives the caller's default (an integer read
// of a value stored as a float or double gives the default too).
// Main thread.
#include <string>

// The key as the store sees it ('@' replaced by '_').
std::string PlayerPrefsKeyToStoreKey(const std::string& key);

// The stored string, or the default when the key is missing or holds another type.
std::string PlayerPrefsGetString(const std::string& key, const std::string& defaultValue);
// Stores a UTF-8 string for the key (replacing a value of any type); true.
bool PlayerPrefsSetString(const std::string& key, const std::string& value);
// The integer stored for the key, or the default when it is missing or holds another type.
int PlayerPrefsGetInt(const std::string& key, int defaultValue);
bool PlayerPrefsSetInt(const std::string& key, int value);
bool PlayerPrefsHasKey(const std::string& key);
// Removes every key of the store, the engine's and the game maker's included.
void PlayerPrefsDeleteAll();
// Writes the store to disk (on every pause and at shutdown); false when that failed.
bool PlayerPrefsFlush();
