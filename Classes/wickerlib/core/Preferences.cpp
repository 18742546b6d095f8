/*
 * Turns typed reads and writes into calls on the preferences store, fetching the store anew for
 * each operation rather than keeping a reference. Writers pick the store's type, and a null string
 * or object removes the key. Numeric readers meet in numberForKey, which brings integers, reals
 * and texts to a double that each getter then narrows. The shared instance is created once and is
 * not deleted here.
 */
#include "Classes/wickerlib/core/Preferences.h"
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
std::mutex g_ClassLock;
std::atomic<Preferences*> g_Shared{nullptr};

// A number read from a text the way the store converts texts: the leading
// decimal number, 0 when there is none; "YES" and "true" read as 1.
double NumberFromText(const std::string& text)
{
    // Leading blanks are skipped by hand because the word tests below compare from the first
    // character; strtod would skip them itself.
    const char* start = text.c_str();
    while (*start == ' ' || *start == '\t' || *start == '\n')
        ++start;
    // Prefix tests that ignore case, so "Yes" and "TRUE" give 1, and so does any longer text that
    // begins with them.
    if (strncasecmp(start, "yes", 3) == 0 || strncasecmp(start, "true", 4) == 0)
        return 1.0;
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // strtod leaves end at start when it finds no number, as with "no", and "12abc" gives 12. A
    // text spelling out NaN reads as 0, so it cannot reach the conversion to int.
    return end == start || std::isnan(value) ? 0.0 : value;
}
} // namespace

Preferences* Preferences::sharedPreferences()
{
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the finished object.
    Preferences* shared = g_Shared.load(std::memory_order_acquire);
    if (shared == nullptr)
    {
        std::lock_guard<std::mutex> lock(g_ClassLock);
        // Read again under the lock, as another thread may have created the instance since the
        // first test. Relaxed order is enough here because the mutex already orders the two
        // threads.
        shared = g_Shared.load(std::memory_order_relaxed);
        if (shared == nullptr)
        {
            // The subclass is created, so one object serves both classes.
            shared = new VandrelPreferences();
            g_Shared.store(shared, std::memory_order_release);
        }
    }
    return shared;
}

void Preferences::setInt(int value, const std::string& key)
{
    prefs().SetInteger(key, value);
}

void Preferences::setFloat(float value, const std::string& key)
{
    prefs().SetFloat(key, value);
}

void Preferences::setDouble(double value, const std::string& key)
{
    prefs().SetDouble(key, value);
}

void Preferences::setBoolean(bool value, const std::string& key)
{
    // A boolean shares the integer type, so getIntForKey reads true back as 1.
    prefs().SetInteger(key, value ? 1 : 0);
}

void Preferences::setString(const std::string* value, const std::string& key)
{
    if (value == nullptr)
        prefs().Remove(key);
    else
        prefs().SetString(key, *value);
}

void Preferences::setObject(const Value* value, const std::string& key)
{
    if (value == nullptr)
    {
        prefs().Remove(key);
        return;
    }
    // The value's own type tag picks the store call, so the type survives a round trip through
    // getObjectForKey. A tag outside these four writes nothing.
    switch (value->type)
    {
    case PreferencesStore::kInteger:
        prefs().SetInteger(key, value->integer);
        break;
    case PreferencesStore::kFloat:
        prefs().SetFloat(key, float(value->real));
        break;
    case PreferencesStore::kDouble:
        prefs().SetDouble(key, value->real);
        break;
    case PreferencesStore::kString:
        prefs().SetString(key, value->text);
        break;
    }
}

double Preferences::numberForKey(const std::string& key)
{
    Value value;
    if (!prefs().Get(key, value))
        return 0.0;
    switch (value.type)
    {
    case PreferencesStore::kInteger:
        return double(value.integer);
    case PreferencesStore::kFloat:
    case PreferencesStore::kDouble:
        return value.real;
    case PreferencesStore::kString:
        return NumberFromText(value.text);
    }
    return 0.0;
}

int Preferences::getIntForKey(const std::string& key)
{
    Value value;
    // A stored integer is clamped directly; other types take the route through double.
    if (prefs().Get(key, value) && value.type == PreferencesStore::kInteger)
        return value.integer > INT_MAX ? INT_MAX : value.integer < INT_MIN ? INT_MIN : int(value.integer);
    const double number = numberForKey(key);
    // Limits are tested before the cast because converting an out-of-range double to int is
    // undefined. 3e9 gives INT_MAX, while 12.9 passes and is cut to 12.
    if (number >= double(INT_MAX))
        return INT_MAX;
    if (number <= double(INT_MIN))
        return INT_MIN;
    return int(number);
}

float Preferences::getFloatForKey(const std::string& key)
{
    return float(numberForKey(key));
}

double Preferences::getDoubleForKey(const std::string& key)
{
    return numberForKey(key);
}

bool Preferences::getBooleanForKey(const std::string& key)
{
    // Any non-zero number is true, so the text "0.5" reads as true and "no" as false.
    return numberForKey(key) != 0.0;
}

std::optional<Preferences::Value> Preferences::getStringForKey(const std::string& key)
{
    return getObjectForKey(key);
}

std::optional<Preferences::Value> Preferences::getObjectForKey(const std::string& key)
{
    Value value;
    // Unlike the numeric getters, this tells a missing key from a stored 0.
    if (!prefs().Get(key, value))
        return std::nullopt;
    return value;
}

void Preferences::savePreferences()
{
    prefs().Synchronize();
}

int VandrelPreferences::getGameSessionsCount()
{
    return sharedPreferences()->getIntForKey("GAME_SESSIONS_COUNT");
}
