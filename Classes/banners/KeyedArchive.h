#pragma once
// The banners' keyed archives: a record of named values (integers,
// booleans, texts, URLs, text dictionaries, text lists and lists of
// records), kept in a file of this program's own format and written
// atomically. One build reads what it wrote; a file that is missing,
// truncated, of another version or garbage reads as no archive.
//
// File: "RKAR" and the version byte 1, then the root record. A record is a
// 32-bit count of entries; an entry is its key (a text), a type byte and the
// value. Texts are a 32-bit length and the bytes; integers 64-bit; all
// little-endian. Nothing may follow the root record.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class KeyedRecord;
typedef std::map<std::string, std::string> KeyedTextMap;
typedef std::vector<std::string> KeyedTextList;

struct KeyedURL
{
    std::string text;
};

class KeyedRecord
{
  public:
    typedef std::variant<int64_t, bool, std::string, KeyedURL, KeyedTextMap, KeyedTextList, std::vector<KeyedRecord>>
        Value;

    void set(const std::string& key, Value value) { m_Values[key] = std::move(value); }
    bool has(const std::string& key) const { return m_Values.count(key) != 0; }
    // The value when the key holds one of that type, else null.
    template <class T> const T* get(const std::string& key) const
    {
        auto it = m_Values.find(key);
        return it != m_Values.end() ? std::get_if<T>(&it->second) : nullptr;
    }
    int64_t getInt(const std::string& key) const
    {
        const int64_t* v = get<int64_t>(key);
        return v ? *v : 0;
    }
    // Saturated to 32 bits.
    int32_t getInt32(const std::string& key) const
    {
        const int64_t v = getInt(key);
        return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
    }
    bool getBool(const std::string& key) const
    {
        const bool* v = get<bool>(key);
        return v ? *v : false;
    }
    const std::map<std::string, Value>& values() const { return m_Values; }

  private:
    std::map<std::string, Value> m_Values;
};

std::vector<uint8_t> EncodeKeyedArchive(const KeyedRecord& root);
std::optional<KeyedRecord> DecodeKeyedArchive(const uint8_t* bytes, size_t length);

// False when the file could not be written (the old file then stays).
bool WriteKeyedArchive(const std::string& path, const KeyedRecord& root);
std::optional<KeyedRecord> ReadKeyedArchive(const std::string& path);
