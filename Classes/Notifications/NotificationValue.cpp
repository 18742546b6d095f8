/*
 * Implements the kind-tagged value behind notification payloads and the reader that builds it from
 * JSON text. Dictionaries pair m_Keys[i] with m_Items[i], so Set grows both together, while arrays
 * use m_Items alone. ParseNotificationJson drives a recursive-descent JsonReader whose methods
 * share one position and one error text; a failing method records its message through Fail, and
 * its callers pass the false straight up. The int and bool conversions work on finished values,
 * and clamp or stop scanning where the content doesn't fit.
 */
#include "Classes/Notifications/NotificationValue.h"
#include <climits>
#include <cmath>
#include <cstdlib>
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/UTF8.h"

NotificationValue NotificationValue::Boolean(bool value)
{
    NotificationValue v;
    v.m_Kind = kBoolean;
    v.m_Boolean = value;
    // GetIntValue reads m_Number for booleans as well as numbers, so it has to be set here too:
    // true answers 1, false 0.
    v.m_Number = value ? 1 : 0;
    return v;
}

NotificationValue NotificationValue::Number(double value)
{
    NotificationValue v;
    v.m_Kind = kNumber;
    v.m_Number = value;
    return v;
}

NotificationValue NotificationValue::String(const std::string& value)
{
    NotificationValue v;
    v.m_Kind = kString;
    v.m_String = value;
    return v;
}

NotificationValue NotificationValue::Array()
{
    NotificationValue v;
    v.m_Kind = kArray;
    return v;
}

NotificationValue NotificationValue::Dictionary()
{
    NotificationValue v;
    v.m_Kind = kDictionary;
    return v;
}

namespace
{
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A string's intValue: leading blanks, a sign, decimal digits; saturates.
int StringIntValue(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    long long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    {
        value = value * 10 + (s[i] - '0');
        // The bound is one past INT_MAX so that the magnitude of INT_MIN fits: "-2147483648"
        // reaches 2147483648 and returns INT_MIN, while the same digits without the sign return
        // INT_MAX. Stopping once it is passed keeps value from overflowing, however many digits
        // follow.
        if (value > (long long)INT_MAX + 1)
            break;
    }
    if (negative)
        return value > (long long)INT_MAX + 1 ? INT_MIN : (int)-value;
    return value > INT_MAX ? INT_MAX : (int)value;
}

// A string's boolValue: after blanks, a sign and zeros, one of Y y T t or a
// digit 1-9 means true.
bool StringBoolValue(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Skipping zeros makes "007" true through its 7. "0" runs out of text and "0.5" stops at the
    // point, so both are false.
    while (i < s.size() && s[i] == '0')
        ++i;
    if (i >= s.size())
        return false;
    const char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Converting a double that int cannot hold is undefined in C++, so NaN becomes 0 and large values
// are clamped before the cast. Within the range the cast drops the fraction: -3.9 gives -3.
int NumberIntValue(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return INT_MAX;
    if (d <= -2147483648.0)
        return INT_MIN;
    return (int)d;
}
} // namespace

// Leaves out untouched when it returns false, so a caller can preset a default, as ParseAps does
// with the badge.
bool NotificationValue::GetIntValue(int& out) const
{
    switch (m_Kind)
    {
    case kBoolean:
    case kNumber:
        out = NumberIntValue(m_Number);
        return true;
    case kString:
        out = StringIntValue(m_String);
        return true;
    default:
        return false;
    }
}

bool NotificationValue::GetBoolValue(bool& out) const
{
    switch (m_Kind)
    {
    case kBoolean:
        out = m_Boolean;
        return true;
    case kNumber:
        // Tests the number itself, not its int form: 0.5 is true here, although GetIntValue
        // answers 0 for it.
        out = m_Number != 0;
        return true;
    case kString:
        out = StringBoolValue(m_String);
        return true;
    default:
        return false;
    }
}

void NotificationValue::Append(const NotificationValue& value)
{
    if (m_Kind == kArray)
        m_Items.push_back(value);
}

// Searches the keys one by one, so the cost grows with their number. The pointer aims into
// m_Items; don't hold it across a Set on the same dictionary, which may move or overwrite the
// item.
const NotificationValue* NotificationValue::Find(const std::string& key) const
{
    if (m_Kind != kDictionary)
        return nullptr;
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i] == key)
            return &m_Items[i];
    return nullptr;
}

void NotificationValue::Set(const std::string& key, const NotificationValue& value)
{
    if (m_Kind != kDictionary)
        return;
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i] == key)
        {
            // Overwriting in place keeps the key's first position: a=1, b=2, a=3 leaves the order
            // a, b with a now 3. It also keeps keys unique, which operator== relies on.
            m_Items[i] = value;
            return;
        }
    m_Keys.push_back(key);
    m_Items.push_back(value);
}

bool NotificationValue::operator==(const NotificationValue& other) const
{
    // Kinds are compared before contents, so Boolean(true) and Number(1) differ although both
    // answer 1 as an int.
    if (m_Kind != other.m_Kind)
        return false;
    switch (m_Kind)
    {
    case kNull:
        return true;
    case kBoolean:
        return m_Boolean == other.m_Boolean;
    case kNumber:
        return m_Number == other.m_Number;
    case kString:
        return m_String == other.m_String;
    case kArray:
        return m_Items == other.m_Items;
    case kDictionary:
        if (m_Keys.size() != other.m_Keys.size())
            return false;
        // With equal counts and unique keys, finding each of our keys in the other with an equal
        // value is enough. Order therefore doesn't matter: a=1, b=2 equals b=2, a=1.
        for (size_t i = 0; i < m_Keys.size(); ++i)
        {
            const NotificationValue* theirs = other.Find(m_Keys[i]);
            if (theirs == nullptr || !(*theirs == m_Items[i]))
                return false;
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// JSON reader

namespace
{
// Bounds the recursion of ReadValue. The outermost value has depth 0, so 256 nested arrays are
// read if the innermost is empty; a number inside that one would be at depth 256 and fail.
const int kMaxDepth = 256;

// The Read methods for values expect m_Pos on the first character of their item and leave it just
// past the item on success. One instance reads one document, since m_Pos and m_Error are not
// reset.
class JsonReader
{
  public:
    explicit JsonReader(const std::string& text) : m_Text(text) {}

    bool ReadDocument(NotificationValue& value)
    {
        SkipBlanks();
        if (!ReadValue(value, 0))
            return false;
        SkipBlanks();
        if (m_Pos != m_Text.size())
            return Fail("unexpected text after the value");
        return true;
    }
    const std::string& Error() const { return m_Error; }

  private:
    // Returns false so that callers can fail in a single return statement. The first message is
    // kept, and its offset is m_Pos at the time of the call, so where a reader leaves m_Pos
    // decides what the message points at.
    bool Fail(const char* what)
    {
        if (m_Error.empty())
            m_Error = FormatToString("%s at offset %d", what, (int)m_Pos);
        return false;
    }
    bool AtEnd() const { return m_Pos >= m_Text.size(); }
    // Gives '\0' past the end, which lets the readers look ahead without a bounds check of their
    // own. A real zero byte looks the same, so ReadValue asks AtEnd to tell the two apart.
    char Peek() const { return AtEnd() ? '\0' : m_Text[m_Pos]; }
    void SkipBlanks()
    {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            ++m_Pos;
    }
    // Moves m_Pos with each matching character, so "trux" at the start of the text fails at offset
    // 3. What follows the word is left to the caller.
    bool ReadWord(const char* word)
    {
        for (const char* w = word; *w; ++w, ++m_Pos)
            if (Peek() != *w)
                return Fail("invalid literal");
        return true;
    }

    bool ReadValue(NotificationValue& value, int depth)
    {
        if (depth >= kMaxDepth)
            return Fail("nesting too deep");
        switch (Peek())
        {
        case '{':
            return ReadObject(value, depth);
        case '[':
            return ReadArray(value, depth);
        case '"':
        {
            std::string s;
            if (!ReadString(s))
                return false;
            value = NotificationValue::String(s);
            return true;
        }
        case 't':
            // Set before the word is checked, which does no harm: a mismatch fails the whole parse
            // and ParseNotificationJson drops the partial result.
            value = NotificationValue::Boolean(true);
            return ReadWord("true");
        case 'f':
            value = NotificationValue::Boolean(false);
            return ReadWord("false");
        case 'n':
            value = NotificationValue();
            return ReadWord("null");
        case '\0':
            if (AtEnd())
                return Fail("unexpected end of text");
            return Fail("unexpected character");
        default:
            if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9'))
                return ReadNumber(value);
            return Fail("unexpected character");
        }
    }

    bool ReadObject(NotificationValue& value, int depth)
    {
        value = NotificationValue::Dictionary();
        ++m_Pos; // '{'
        SkipBlanks();
        if (Peek() == '}')
        {
            ++m_Pos;
            return true;
        }
        for (;;)
        {
            SkipBlanks();
            // The loop returns here after a comma, so a trailing comma as in {"a":1,} fails: '}'
            // is no key.
            if (Peek() != '"')
                return Fail("expected a string key");
            std::string key;
            if (!ReadString(key))
                return false;
            SkipBlanks();
            if (Peek() != ':')
                return Fail("expected ':'");
            ++m_Pos;
            SkipBlanks();
            NotificationValue item;
            if (!ReadValue(item, depth + 1))
                return false;
            value.Set(key, item);
            SkipBlanks();
            if (Peek() == ',')
            {
                ++m_Pos;
                continue;
            }
            if (Peek() == '}')
            {
                ++m_Pos;
                return true;
            }
            return Fail("expected ',' or '}'");
        }
    }

    bool ReadArray(NotificationValue& value, int depth)
    {
        value = NotificationValue::Array();
        ++m_Pos; // '['
        SkipBlanks();
        if (Peek() == ']')
        {
            ++m_Pos;
            return true;
        }
        for (;;)
        {
            SkipBlanks();
            NotificationValue item;
            // For [1,] this call meets ']' after the comma, which ReadValue refuses as an
            // unexpected character.
            if (!ReadValue(item, depth + 1))
                return false;
            value.Append(item);
            SkipBlanks();
            if (Peek() == ',')
            {
                ++m_Pos;
                continue;
            }
            if (Peek() == ']')
            {
                ++m_Pos;
                return true;
            }
            return Fail("expected ',' or ']'");
        }
    }

    bool ReadNumber(NotificationValue& value)
    {
        const size_t start = m_Pos;
        if (Peek() == '-')
            ++m_Pos;
        // A leading zero ends the integer part: "01" is read as 0, and the 1 left behind is then
        // refused by the caller.
        if (Peek() == '0')
            ++m_Pos;
        else if (Peek() >= '1' && Peek() <= '9')
            while (Peek() >= '0' && Peek() <= '9')
                ++m_Pos;
        else
            return Fail("invalid number");
        if (Peek() == '.')
        {
            ++m_Pos;
            if (!(Peek() >= '0' && Peek() <= '9'))
                return Fail("invalid number");
            while (Peek() >= '0' && Peek() <= '9')
                ++m_Pos;
        }
        if (Peek() == 'e' || Peek() == 'E')
        {
            ++m_Pos;
            if (Peek() == '+' || Peek() == '-')
                ++m_Pos;
            if (!(Peek() >= '0' && Peek() <= '9'))
                return Fail("invalid number");
            while (Peek() >= '0' && Peek() <= '9')
                ++m_Pos;
        }
        // The copy ends where the scan stopped and gives strtod a terminated string. A magnitude
        // too large for a double comes back as infinity, which NumberIntValue clamps.
        const std::string digits = m_Text.substr(start, m_Pos - start);
        value = NotificationValue::Number(std::strtod(digits.c_str(), nullptr));
        return true;
    }

    // Shifts in four bits per digit, so 00e9 becomes 0xE9. On failure m_Pos rests on the bad
    // character.
    bool ReadHex4(unsigned& out)
    {
        out = 0;
        for (int i = 0; i < 4; ++i, ++m_Pos)
        {
            const char c = Peek();
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= unsigned(c - 'A' + 10);
            else
                return Fail("invalid \\u escape");
        }
        return true;
    }

    bool ReadString(std::string& out)
    {
        ++m_Pos; // '"'
        for (;;)
        {
            if (AtEnd())
                return Fail("unterminated string");
            // Unsigned, because where char is signed the bytes from 0x80 up would be negative and
            // fail the control-character test below.
            const unsigned char c = (unsigned char)m_Text[m_Pos];
            if (c == '"')
            {
                ++m_Pos;
                return true;
            }
            if (c < 0x20)
                return Fail("control character in string");
            if (c != '\\')
            {
                out += char(c);
                ++m_Pos;
                continue;
            }
            ++m_Pos;
            const char e = Peek();
            // Steps past the escape letter so that ReadHex4 starts on the first digit. The default
            // case steps back, making the error point at the letter, or at the end of the text if
            // the backslash came last.
            ++m_Pos;
            switch (e)
            {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
            {
                unsigned code;
                if (!ReadHex4(code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF)
                {
                    unsigned low;
                    if (Peek() != '\\' || m_Pos + 1 >= m_Text.size() || m_Text[m_Pos + 1] != 'u')
                        return Fail("unpaired surrogate");
                    m_Pos += 2;
                    if (!ReadHex4(low))
                        return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return Fail("unpaired surrogate");
                    // Joins the ten low bits of each half: D83D and DE00 give 0x10000 + 0xF400 +
                    // 0x200 = 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                else if (code >= 0xDC00 && code <= 0xDFFF)
                    return Fail("unpaired surrogate");
                AppendUtf8(out, code);
                break;
            }
            default:
                --m_Pos;
                return Fail("invalid escape");
            }
        }
    }

    // A reference, so the text must outlive the reader.
    const std::string& m_Text;
    size_t m_Pos = 0;
    std::string m_Error;
};
} // namespace

bool ParseNotificationJson(const std::string& text, NotificationValue& value, std::string& error)
{
    JsonReader reader(text);
    // Reading into a local means value receives a complete result or null, not a half-read one.
    NotificationValue result;
    if (!reader.ReadDocument(result))
    {
        value = NotificationValue();
        error = reader.Error();
        return false;
    }
    value = result;
    error.clear();
    return true;
}
