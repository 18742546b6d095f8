/*
 * Checks and converts words between UTF-8 and UTF-16, reads word files, and keeps a vocabulary
 * with a filter that together decide which words are reported. Text from outside is validated by
 * TrakWordFromUtf8, which the UTF-16 and file paths also end in. The list stores and looks up
 * words in folded form, while the filter keeps a second, ordered copy in the spelling it was
 * given. Nothing here locks, so a list shared between threads needs a lock held by its user.
 */
#include "Kits/Trak/Kit/TrakWordList.h"
#include <fstream>
#include <iterator>
#include "Runtime/Utilities/UTF8.h"

namespace
{
// Changing single bytes is sound in UTF-8, because the bytes of a multi-byte character are all
// 0x80 or above. Accented letters therefore keep their case.
std::string Fold(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Decodes one code point; false on a malformed, overlong or surrogate sequence.
bool NextCodePoint(const std::string& s, size_t& i, char32_t& cp)
{
    const uint8_t c = uint8_t(s[i]);
    int extra;
    if (c < 0x80)
        cp = c, extra = 0;
    else if ((c & 0xE0) == 0xC0)
        cp = c & 0x1F, extra = 1;
    else if ((c & 0xF0) == 0xE0)
        cp = c & 0x0F, extra = 2;
    else if ((c & 0xF8) == 0xF0)
        cp = c & 0x07, extra = 3;
    else
        return false;
    // Checked before the continuation bytes are read: a two-byte lead at index 4 of a 5-byte
    // string gives 4 + 1 >= 5 and is refused.
    if (i + size_t(extra) >= s.size())
        return false; // cut short
    for (int k = 1; k <= extra; ++k)
    {
        const uint8_t d = uint8_t(s[i + size_t(k)]);
        if ((d & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (d & 0x3F);
    }
    // The smallest code point for each count of extra bytes. C0 80 decodes to 0, below the 0x80
    // that two bytes must reach, and is refused as overlong.
    static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    // i moves only on success, so a caller has to stop on false or it would decode the same byte
    // again.
    i += size_t(extra) + 1;
    return true;
}
} // namespace

bool TrakWordFromUtf8(const std::string& in, std::string& out)
{
    size_t units = 0;
    for (size_t i = 0; i < in.size();)
    {
        char32_t cp;
        if (!NextCodePoint(in, i, cp) || cp < 0x20 || cp == 0x7F)
            return false;
        // The limit counts UTF-16 units, so a code point beyond the basic plane costs two.
        units += cp >= 0x10000 ? 2 : 1;
    }
    if (units == 0 || units > kTrakMaxWordUnits)
        return false;
    out = in;
    return true;
}

// Stops at the first malformed sequence and returns what came before it, so callers should pass
// words that are already checked.
std::u16string TrakUtf16FromUtf8(const std::string& in)
{
    std::u16string out;
    for (size_t i = 0; i < in.size();)
    {
        char32_t cp;
        if (!NextCodePoint(in, i, cp))
            break;
        if (cp >= 0x10000)
        {
            // U+1F600 leaves 0xF600: the upper ten bits give 0xD83D and the lower ten 0xDE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        }
        else
            out.push_back(char16_t(cp));
    }
    return out;
}

bool TrakWordFromUtf16(const char16_t* in, std::string& out)
{
    if (in == nullptr)
        return false;
    std::string utf8;
    for (size_t i = 0; in[i] != 0; ++i)
    {
        // Bounds the scan when no terminator turns up in time. A pair starting at unit 63 passes
        // here with 65 units and is refused by the final check.
        if (i >= kTrakMaxWordUnits)
            return false;
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF)
        {
            // Looking one unit ahead stays inside the string, since a high surrogate at its end is
            // followed by the terminator, which fails this test.
            if (in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[++i] - 0xDC00);
        }
        else if (cp >= 0xDC00 && cp <= 0xDFFF)
            return false;
        AppendUtf8(utf8, uint32_t(cp));
    }
    // Also refuses the empty word and control characters, which the loop lets through.
    return TrakWordFromUtf8(utf8, out);
}

bool TrakReadWordFile(const std::string& path, std::vector<std::string>& words)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string data;
    // One byte more than allowed is asked for, so a file over the limit shows itself by filling
    // the extra byte. A shorter file ends the read early, which does not set bad().
    data.resize(kTrakMaxWordFileBytes + 1);
    in.read(data.data(), std::streamsize(data.size()));
    if (in.bad() || size_t(in.gcount()) > kTrakMaxWordFileBytes)
        return false;
    data.resize(size_t(in.gcount()));
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0)
        data.erase(0, 3);
    std::vector<std::string> read;
    size_t start = 0;
    while (start < data.size())
    {
        size_t end = data.find('\n', start);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines are skipped and do not count towards the word limit.
        if (line.empty())
            continue;
        std::string word;
        // One bad line refuses the whole file, a line containing a tab included.
        if (read.size() >= kTrakMaxWordFileWords || !TrakWordFromUtf8(line, word))
            return false;
        read.push_back(word);
    }
    // Reached only when every line passed, so on failure the caller's words are untouched.
    words.swap(read);
    return true;
}

// Replaces the vocabulary only; the filter list and its mode stay.
bool TrakWordList::Load(const std::vector<std::string>& words)
{
    m_Words.clear();
    Add(words);
    return true;
}

// Words that differ only in ASCII case count once: "Door" and "DOOR" added to an empty list return
// 1.
int TrakWordList::Add(const std::vector<std::string>& words)
{
    int added = 0;
    for (const std::string& w : words)
        added += m_Words.insert(Fold(w)).second ? 1 : 0;
    return added;
}

// True also when the word was already there, unlike the count the other overload returns.
bool TrakWordList::Add(const std::string& word)
{
    m_Words.insert(Fold(word));
    return true;
}

bool TrakWordList::Remove(const std::string& word)
{
    return m_Words.erase(Fold(word)) > 0;
}

bool TrakWordList::Contains(const std::string& word) const
{
    return m_Words.count(Fold(word)) > 0;
}

// Empties both lists but keeps the filter mode. Left in white-list mode, the filter then lets no
// word through until it is filled again.
void TrakWordList::UnloadAll()
{
    m_Words.clear();
    ClearFilter();
}

bool TrakWordList::SetFilterMode(int mode)
{
    if (mode < kTrakFilterNone || mode > kTrakFilterWhiteList)
        return false;
    m_FilterMode = mode;
    return true;
}

bool TrakWordList::LoadFilter(const std::vector<std::string>& words)
{
    ClearFilter();
    for (const std::string& w : words)
        AddFilter(w);
    return true;
}

// The folded set answers lookups and m_FilterOrder serves access by index. A duplicate is accepted
// but adds to neither, so the first spelling stays.
bool TrakWordList::AddFilter(const std::string& word)
{
    if (!m_Filter.insert(Fold(word)).second)
        return true;
    m_FilterOrder.push_back(TrakUtf16FromUtf8(word));
    return true;
}

bool TrakWordList::RemoveFilter(const std::string& word)
{
    const std::string folded = Fold(word);
    if (m_Filter.erase(folded) == 0)
        return false;
    // The ordered copy holds the original spelling, so each entry is converted back and folded to
    // find the one that matches.
    for (auto it = m_FilterOrder.begin(); it != m_FilterOrder.end(); ++it)
    {
        std::string w;
        if (TrakWordFromUtf16(it->c_str(), w) && Fold(w) == folded)
        {
            m_FilterOrder.erase(it);
            break;
        }
    }
    return true;
}

void TrakWordList::ClearFilter()
{
    m_Filter.clear();
    m_FilterOrder.clear();
}

const char16_t* TrakWordList::FilterWord(int index) const
{
    if (index < 0 || size_t(index) >= m_FilterOrder.size())
        return nullptr;
    return m_FilterOrder[size_t(index)].c_str();
}

// The vocabulary comes first: a filter can only narrow it. With an empty filter list, black-list
// mode allows the whole vocabulary and white-list mode allows nothing.
bool TrakWordList::Allows(const std::string& word) const
{
    const std::string folded = Fold(word);
    if (m_Words.count(folded) == 0)
        return false;
    if (m_FilterMode == kTrakFilterBlackList)
        return m_Filter.count(folded) == 0;
    if (m_FilterMode == kTrakFilterWhiteList)
        return m_Filter.count(folded) > 0;
    return true;
}
