/*
 * Turns the markup in UTF-16 text into a flat list of format changes, and keeps the stack of
 * formats that such a list drives. The parser walks the text once, matches a tag name at each '<',
 * reads its value, and records where the tag stands and how many characters it covers. The
 * finished list is checked as a whole, and one bad nesting empties it, so the result is all tags
 * or none. On the stack an opening change pushes an altered copy of the top and a closing change
 * pops it.
 */
#include "Runtime/Filters/Misc/RichText.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include "Runtime/Filters/Misc/Font.h"

namespace
{
// The order is relied on: the values index kTagNames and kTagFlags, and those from kTagX on are
// quad attributes whose distance from kTagX is their slot in the quad array.
enum
{
    kTagB,
    kTagI,
    kTagColor,
    kTagSize,
    kTagMaterial,
    kTagQuad,
    kTagX,
    kTagY,
    kTagWidth,
    kTagHeight,
    kTagCount
};
const char* const kTagNames[kTagCount] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
// The last four entries are 0 because x, y, width and height change no format by themselves.
const int32_t kTagFlags[kTagCount] = {TextFormatChange::kBold,     TextFormatChange::kItalic, TextFormatChange::kColor,
                                      TextFormatChange::kSize,     TextFormatChange::kMaterial, TextFormatChange::kQuad,
                                      0,                           0,                          0,
                                      0};

struct NamedColour
{
    const char* name;
    uint8_t r, g, b;
};
// Names must be lower case, since only the text being compared is folded.
const NamedColour kColours[] = {
    {"red", 255, 0, 0},       {"cyan", 0, 255, 255},       {"blue", 0, 0, 255},      {"darkblue", 0, 0, 160},
    {"lightblue", 173, 216, 230}, {"purple", 128, 0, 128}, {"yellow", 255, 255, 0},  {"lime", 0, 255, 0},
    {"fuchsia", 255, 0, 255}, {"white", 255, 255, 255},    {"silver", 192, 192, 192}, {"grey", 128, 128, 128},
    {"black", 0, 0, 0},       {"orange", 255, 165, 0},     {"brown", 165, 42, 42},   {"maroon", 128, 0, 0},
    {"green", 0, 128, 0},     {"olive", 128, 128, 0},      {"navy", 0, 0, 128},      {"teal", 0, 128, 128},
    {"aqua", 0, 255, 255},    {"magenta", 255, 0, 255},
};

// Both the colour of a change that sets none and the answer for a value that cannot be read as a
// colour.
const ColorRGBA32 kWhite(255, 255, 255, 255);

char Fold(uint16_t c)
{
    char low = char(c & 0xFF);
    return low >= 'A' && low <= 'Z' ? char(low + ('a' - 'A')) : low;
}

// Whether `name` stands at p (the text's characters folded) and what follows
// it is one of the accepted delimiters.
bool NameAt(const uint16_t* text, int length, int p, const char* name, bool closing, bool isQuad)
{
    const int n = int(strlen(name));
    // Strictly inside the text, because the character after the name is read below.
    if (p + n >= length) // the name and the character after it
        return false;
    for (int k = 0; k < n; ++k)
        if (Fold(text[p + k]) != name[k])
            return false;
    const uint16_t next = text[p + n];
    // The delimiter keeps a short name from matching the start of a longer word: "<br>" is not the
    // tag b, as 'r' follows. A closing tag takes no value, and only quad may be followed by a
    // space and attributes.
    return (next == '=' && !closing) || (next == ' ' && isQuad) || next == '>';
}

// The tag at p: its index with pos moved past the name, or -1.
int ParseRichTextTag(const uint16_t* text, int length, int& pos, bool& closing)
{
    // On failure pos is left where it was, so the caller can step on from the '<'.
    if (pos >= length || text[pos] != '<' || pos + 1 >= length)
        return -1;
    int p = pos + 1;
    closing = text[p] == '/';
    if (closing)
        ++p;
    for (int i = 0; i < kTagCount; ++i)
        if (NameAt(text, length, p, kTagNames[i], closing, i == kTagQuad))
        {
            // For "</size>" at 0 the name starts at 2 and pos becomes 6, the '>'.
            pos = p + int(strlen(kTagNames[i]));
            return i;
        }
    return -1;
}

// The value after '=' at pos (none without one); pos ends on the stopping
// character or at the end. A value in a pair of matching quotes loses them.
std::string ReadRichTextValue(const uint16_t* text, int length, int& pos, bool quadAttribute)
{
    std::string value;
    if (pos >= length || text[pos] != '=')
        return value;
    ++pos;
    // A space ends only a quad attribute, so that the next attribute can follow. In other tags it
    // belongs to the value.
    while (pos < length && text[pos] != '>' && !(quadAttribute && text[pos] == ' '))
        value.push_back(char(text[pos++] & 0xFF));
    // The length test keeps a single quote character from counting as both ends of a pair.
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    return value;
}

// C integer rules (leading blanks, a sign, digits), saturating instead of overflowing.
long long ReadInteger(const std::string& value)
{
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    long long result = 0;
    // Digits past the limit are still walked over but no longer added. The result stays below 11 *
    // 2^40, far inside long long, yet well beyond 32 bits, so callers that clamp still see it as
    // too large.
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        if (result < (1LL << 40))
            result = result * 10 + (value[i] - '0');
    return negative ? -result : result;
}

int32_t ReadInt32(const std::string& value)
{
    const long long v = ReadInteger(value);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

float ReadFloat(const std::string& value)
{
    // The initial 0 is what remains when the value does not start with a number.
    float f = 0.0f;
    sscanf(value.c_str(), "%f", &f);
    return f;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Other characters count as zero, so a malformed digit does not reject the colour.
    return 0;
}

// A change with neutral values, where the quad covers the rectangle 0, 0, 1, 1. The parser
// overwrites only what the tag or its attributes set.
TextFormatChange DefaultChange(int position)
{
    TextFormatChange change;
    change.position = position;
    change.length = 0;
    change.format.style = 0;
    change.format.colour = kWhite;
    change.format.size = 0;
    change.format.material = 0;
    change.format.quad[0] = 0.0f;
    change.format.quad[1] = 0.0f;
    change.format.quad[2] = 1.0f;
    change.format.quad[3] = 1.0f;
    change.flags = 0;
    return change;
}

// The attributes of an opening quad, from pos to '>' or the end.
void ParseQuadAttributes(const uint16_t* text, int length, int& pos, TextFormatChange& change)
{
    while (pos < length && text[pos] != '>')
    {
        int matched = -1;
        for (int i = 0; i < kTagCount && matched < 0; ++i)
        {
            const int n = int(strlen(kTagNames[i]));
            // An attribute counts only when '=' directly follows its name. The bound keeps that
            // read inside the text.
            if (pos + n < length && text[pos + n] == '=')
            {
                bool equal = true;
                for (int k = 0; k < n && equal; ++k)
                    equal = Fold(text[pos + k]) == kTagNames[i][k];
                if (equal)
                    matched = i;
            }
        }
        if (matched < 0)
        {
            // Spaces and unknown characters are passed one at a time until a known name begins.
            ++pos;
            continue;
        }
        pos += int(strlen(kTagNames[matched]));
        // These names take no value here. The scan goes on from the '=', which matches no name and
        // is stepped over.
        if (matched == kTagB || matched == kTagI || matched == kTagQuad)
            continue;
        const std::string value = ReadRichTextValue(text, length, pos, true);
        switch (matched)
        {
        case kTagColor:
            change.format.colour = ParseRichTextColor(value.data(), value.size());
            change.flags |= TextFormatChange::kColor;
            break;
        case kTagSize:
            change.format.size = ClampFontRenderSize(ReadInteger(value));
            change.flags |= TextFormatChange::kSize;
            break;
        case kTagMaterial:
            change.format.material = ReadInt32(value);
            change.flags |= TextFormatChange::kMaterial;
            break;
        default:
            // Only x, y, width and height are left, giving slots 0 to 3: "width=2" sets quad[2] to
            // 2.
            change.format.quad[matched - kTagX] = ReadFloat(value);
            break;
        }
    }
}
} // namespace

TextFormatStack::TextFormatStack(int32_t style, ColorRGBA32 colour, int32_t size) : m_Entries(kMemFont)
{
    // The base entry carries the text's own style, colour and size, and is what holds outside all
    // tags.
    TextFormat base = {style, colour, size, 0, {0.0f, 0.0f, 1.0f, 1.0f}};
    m_Entries.push_back(base);
}

void TextFormatStack::ApplyFormatChange(const TextFormatChange& change)
{
    if (change.flags & TextFormatChange::kClosing)
    {
        // Parsed lists are balanced; the base entry stays even if one is not.
        if (m_Entries.size() > 1)
            m_Entries.pop_back();
        return;
    }
    // Starting from a copy of the top lets nested tags add up: italic inside bold has both styles.
    // The quad rectangle is not copied to the stack and is found only in the change.
    TextFormat top = m_Entries.back();
    if (change.flags & TextFormatChange::kBold)
        top.style |= TextFormat::kBold;
    if (change.flags & TextFormatChange::kItalic)
        top.style |= TextFormat::kItalic;
    if (change.flags & TextFormatChange::kColor)
        top.colour = change.format.colour;
    if (change.flags & TextFormatChange::kSize)
        top.size = change.format.size;
    if (change.flags & TextFormatChange::kMaterial)
        top.material = change.format.material;
    m_Entries.push_back(top);
}

ColorRGBA32 ParseRichTextColor(const char* value, size_t length)
{
    if (length > 0 && value[0] == '#')
    {
        std::string digits(value, length);
        // Short forms are widened by doubling each digit: "#f80" becomes "#ff8800", that is 255,
        // 136, 0.
        if (length == 4 || length == 5)
        {
            std::string doubled = "#";
            for (size_t i = 1; i < length; ++i)
                doubled.append(2, value[i]);
            digits = doubled;
        }
        if (digits.size() != 7 && digits.size() != 9)
            return kWhite;
        // Alpha stays 255 when only six digits are given, as the loop below then fills three
        // bytes.
        uint8_t bytes[4] = {255, 255, 255, 255};
        for (size_t i = 0; i < (digits.size() - 1) / 2; ++i)
            bytes[i] = uint8_t(HexDigit(digits[1 + 2 * i]) * 16 + HexDigit(digits[2 + 2 * i]));
        return ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    }
    for (const NamedColour& named : kColours)
    {
        // Comparing lengths first makes the match cover the whole name, and needs no terminator on
        // the value.
        if (strlen(named.name) != length)
            continue;
        bool equal = true;
        for (size_t i = 0; i < length && equal; ++i)
            equal = Fold(uint8_t(value[i])) == named.name[i];
        if (equal)
            return ColorRGBA32(named.r, named.g, named.b, 255);
    }
    return kWhite;
}

// Openers are kept by their flags, and a closer must carry exactly the flags of the latest one.
// "<b><i></b></i>" fails at "</b>", since italic is on top. An opener that is never closed fails
// at the end.
bool ValidateRichTextNesting(const dynamic_array<TextFormatChange>& changes)
{
    dynamic_array<int32_t> open(kMemFontTemp);
    for (const TextFormatChange& change : changes)
    {
        if (change.flags & TextFormatChange::kClosing)
        {
            if (open.empty() || open.back() != (change.flags & ~TextFormatChange::kClosing))
                return false;
            open.pop_back();
        }
        else
            open.push_back(change.flags);
    }
    return open.empty();
}

void ParseRichText(const uint16_t* text, int length, dynamic_array<TextFormatChange>& changes)
{
    changes.clear();
    int p = 0;
    while (p < length)
    {
        int pos = p;
        bool closing = false;
        const int tag = ParseRichTextTag(text, length, pos, closing);
        if (tag < 0)
        {
            // Moves one character only, so the second '<' of "<<b>" is still tried.
            ++p;
            continue;
        }
        TextFormatChange change = DefaultChange(p);
        // A quad attribute name used as a tag of its own becomes a closer with no other flag. No
        // opener matches that, so the check at the end empties the list.
        change.flags = kTagFlags[tag] | (closing || tag >= kTagX ? int32_t(TextFormatChange::kClosing) : 0);
        if (!closing)
        {
            if (tag == kTagColor)
            {
                const std::string value = ReadRichTextValue(text, length, pos, false);
                change.format.colour = ParseRichTextColor(value.data(), value.size());
            }
            else if (tag == kTagSize)
                change.format.size = ClampFontRenderSize(ReadInteger(ReadRichTextValue(text, length, pos, false)));
            else if (tag == kTagMaterial)
                change.format.material = ReadInt32(ReadRichTextValue(text, length, pos, false));
            else if (tag == kTagQuad)
                ParseQuadAttributes(text, length, pos, change);
        }
        // A tag cut off by the end of the text ends with it.
        const int last = pos < length ? pos : length - 1;
        // Both brackets are counted: "<b>" at position 4 ends at 6, has length 3, and the scan
        // resumes at 7.
        change.length = last - p + 1;
        changes.push_back(change);
        // A quad encloses no text, so its closer follows at once, with length 0 and the same
        // flags, including those its attributes added, as the nesting check demands. A written
        // "</quad>" therefore finds no opener and empties the list.
        if (tag == kTagQuad && !closing)
        {
            TextFormatChange close = change;
            close.flags |= TextFormatChange::kClosing;
            close.length = 0;
            changes.push_back(close);
        }
        p = last + 1;
    }
    if (!ValidateRichTextNesting(changes))
        changes.clear();
}
