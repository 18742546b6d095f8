#pragma once
// A typed front end to the application's preferences store, the same store
// the scripts' player preferences use: booleans are kept as integers, a date
// as a double, and numeric reads convert numeric texts ("12" reads as 12).
// Missing keys read as 0, false or none. Writes reach the file on
// savePreferences (and on the engine's flushes). Main thread.
#include <mutex>
#include <optional>
#include <string>
#include "Classes/wickerlib/core/WLObject.h"
#include "Platform/PreferencesStore.h"

class Preferences : public WLObject
{
  public:
    typedef PreferencesStore::Value Value;

    // Made on first use under a lock on the class, checked twice.
    static Preferences* sharedPreferences();

    void setInt(int value, const std::string& key);
    void setFloat(float value, const std::string& key);
    void setDouble(double value, const std::string& key);
    void setBoolean(bool value, const std::string& key);
    // A null object removes the key.
    void setString(const std::string* value, const std::string& key);
    void setObject(const Value* value, const std::string& key);
    int getIntForKey(const std::string& key);
    float getFloatForKey(const std::string& key);
    double getDoubleForKey(const std::string& key);
    bool getBooleanForKey(const std::string& key);
    // The stored value, whatever its type.
    std::optional<Value> getStringForKey(const std::string& key);
    std::optional<Value> getObjectForKey(const std::string& key);
    void savePreferences();

    // The class operations, forwarding to the shared instance.
    static void SetInt(int value, const std::string& key) { sharedPreferences()->setInt(value, key); }
    static void SetFloat(float value, const std::string& key) { sharedPreferences()->setFloat(value, key); }
    static void SetDouble(double value, const std::string& key) { sharedPreferences()->setDouble(value, key); }
    static void SetBoolean(bool value, const std::string& key) { sharedPreferences()->setBoolean(value, key); }
    static void SetString(const std::string* value, const std::string& key) { sharedPreferences()->setString(value, key); }
    static void SetObject(const Value* value, const std::string& key) { sharedPreferences()->setObject(value, key); }
    static int GetIntForKey(const std::string& key) { return sharedPreferences()->getIntForKey(key); }
    static float GetFloatForKey(const std::string& key) { return sharedPreferences()->getFloatForKey(key); }
    static double GetDoubleForKey(const std::string& key) { return sharedPreferences()->getDoubleForKey(key); }
    static bool GetBooleanForKey(const std::string& key) { return sharedPreferences()->getBooleanForKey(key); }
    static std::optional<Value> GetStringForKey(const std::string& key) { return sharedPreferences()->getStringForKey(key); }
    static std::optional<Value> GetObjectForKey(const std::string& key) { return sharedPreferences()->getObjectForKey(key); }
    static void SavePreferences() { sharedPreferences()->savePreferences(); }

  protected:
    // The store of the moment (the standard one may be reopened by tests).
    PreferencesStore& prefs() { return StandardPreferences(); }
    double numberForKey(const std::string& key);
};

class VandrelPreferences : public Preferences
{
  public:
    // "GAME_SESSIONS_COUNT".
    static int getGameSessionsCount();
};
