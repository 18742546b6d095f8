#pragma once
// The property-list values that notification payloads are made of (null,
// boolean, number, string, array, dictionary), and a reader of JSON text
// into them. Dictionaries keep their keys in the order they arrived; a key
// given twice keeps its last value.
#include <string>
#include "Classes/Rarod/ShellContainers.h"

class NotificationValue
{
  public:
    enum Kind
    {
        kNull,
        kBoolean,
        kNumber,
        kString,
        kArray,
        kDictionary
    };

    NotificationValue() = default;
    static NotificationValue Boolean(bool value);
    static NotificationValue Number(double value);
    static NotificationValue String(const std::string& value);
    static NotificationValue Array();
    static NotificationValue Dictionary();

    Kind GetKind() const { return m_Kind; }
    bool IsDictionary() const { return m_Kind == kDictionary; }
    bool IsString() const { return m_Kind == kString; }

    // The number answers of a number object: a boolean counts as 0 or 1; a
    // string reads its leading number the way a string's intValue and
    // boolValue do. False for the other kinds, which have no such answer.
    bool GetIntValue(int& out) const;
    bool GetBoolValue(bool& out) const;
    // The text of a string; null for every other kind.
    const std::string* GetString() const { return m_Kind == kString ? &m_String : nullptr; }
    double GetNumber() const { return m_Number; }

    // Arrays.
    size_t ArraySize() const { return m_Items.size(); }
    const NotificationValue& ArrayAt(size_t index) const { return m_Items[index]; }
    void Append(const NotificationValue& value);

    // Dictionaries (the key enumerator's order is the arrival order).
    size_t Count() const { return m_Keys.size(); }
    const std::string& KeyAt(size_t index) const { return m_Keys[index]; }
    const NotificationValue& ValueAt(size_t index) const { return m_Items[index]; }
    // Null when the key is absent or this is no dictionary.
    const NotificationValue* Find(const std::string& key) const;
    void Set(const std::string& key, const NotificationValue& value);

    bool operator==(const NotificationValue& other) const;
    bool operator!=(const NotificationValue& other) const { return !(*this == other); }

  private:
    Kind m_Kind = kNull;
    bool m_Boolean = false;
    double m_Number = 0;
    std::string m_String;
    shell_vector<std::string> m_Keys;        // dictionaries
    shell_vector<NotificationValue> m_Items; // array items or dictionary values
};

// Reads one JSON text (RFC 8259; nesting up to 256 levels). On failure the
// value is left null and error says what and where ("... at offset N").
bool ParseNotificationJson(const std::string& text, NotificationValue& value, std::string& error);
