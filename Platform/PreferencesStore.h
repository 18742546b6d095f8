#pragma once
// The platform's preferences store: one typed key-value file per application,
// shared by the engine's player preferences and the game maker's own
// preferences.
//
// The file lives in the preferences folder, <library>/Preferences (see
// Platform/Folders.h), named after the application identifier with the
// extension ".prefs". It is read on first use and written only by
// Synchronize, atomically: the whole content goes to a temporary file beside
// it, which is flushed to disk and then renamed over the old one. A crash
// while writing leaves the previous file as it was.
//
// File format (UTF-8 text, one entry a line, fields separated by one tab):
//   RarodPreferences 1
//   <type> <key> <value>
// with type "i" (64-bit integer, decimal), "f" (float, %.9g), "d" (double,
// %.17g) or "s" (text). In keys and texts a backslash, tab, newline and
// carriage return are written as \\, \t, \n and \r.
//
// A file that cannot be read as this format is kept under the name
// "<file>.unreadable" and the store starts empty; a line that does not parse
// is reported and skipped.
//
// What it does not do: it does not notice changes that another process makes
// to the file after the first read (the last Synchronize wins), and it takes
// no lock across processes.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class PreferencesStore
{
  public:
    enum ValueType
    {
        kInteger,
        kFloat,
        kDouble,
        kString
    };
    struct Value
    {
        ValueType type = kString;
        int64_t integer = 0;
        double real = 0.0;
        std::string text;
    };

    explicit PreferencesStore(std::string filePath);

    const std::string& GetPath() const { return m_Path; }

    bool HasKey(const std::string& key);
    // False when the key is missing.
    bool Get(const std::string& key, Value& out);
    void SetInteger(const std::string& key, int64_t value);
    void SetFloat(const std::string& key, float value);
    void SetDouble(const std::string& key, double value);
    void SetString(const std::string& key, const std::string& value);
    void Remove(const std::string& key);
    std::vector<std::string> Keys();

    // Writes the store when it changed since the last write. False, with an
    // error reported, when the file could not be written; the old file stays.
    bool Synchronize();

  private:
    // Sets one value under the lock and marks the store for the next flush.
    void Store(const std::string& key, const Value& value);
    void LoadIfNeeded();
    void Load();
    std::string Serialize() const;

    std::string m_Path;
    std::mutex m_Lock;
    std::map<std::string, Value> m_Values;
    bool m_Loaded;
    bool m_Dirty;
};

// <library>/Preferences.
std::string PreferencesFolderPath();
// <folder>/<application identifier>.prefs.
std::string PreferencesFilePath();
// The application identifier naming the file; "com.rarod.player" until set.
void SetPreferencesApplicationIdentifier(const std::string& identifier);
const std::string& GetPreferencesApplicationIdentifier();

// The store of this application, made on first use over PreferencesFilePath().
PreferencesStore& StandardPreferences();
// Forgets the store (unsaved changes are dropped); the next use opens the
// file at the then current path.
void ResetStandardPreferences();

// Called while a write is under way, after part of the temporary file is
// written and before it replaces the old file; for crash tests.
typedef void (*PreferencesWriteHook)(const char* temporaryPath);
void SetPreferencesWriteHook(PreferencesWriteHook hook);
