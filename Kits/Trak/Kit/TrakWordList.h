#pragma once
// The text tracker's vocabulary and its filter list. Words are compared
// without regard to case (ASCII letters folded). Word files are UTF-8 text,
// one word a line; a file the limits refuse changes nothing.
#include <cstddef>
#include <set>
#include <string>
#include <vector>

constexpr size_t kTrakMaxWordFileBytes = 1u << 20;
constexpr size_t kTrakMaxWordFileWords = 100000;
constexpr size_t kTrakMaxWordUnits = 64;

enum TrakFilterMode
{
    kTrakFilterNone = 0,
    kTrakFilterBlackList = 1, // filter-list words are dropped
    kTrakFilterWhiteList = 2  // only filter-list words are kept
};

// A word as the kit keeps it: valid UTF-8 (no control characters, 1 to 64
// UTF-16 units), or false.
bool TrakWordFromUtf8(const std::string& in, std::string& out);
bool TrakWordFromUtf16(const char16_t* in, std::string& out);
std::u16string TrakUtf16FromUtf8(const std::string& in);

// The words of a word file; false when it cannot be read or breaks a limit.
bool TrakReadWordFile(const std::string& path, std::vector<std::string>& words);

class TrakWordList
{
public:
    bool Load(const std::vector<std::string>& words); // replaces the list
    int Add(const std::vector<std::string>& words);   // how many were new
    bool Add(const std::string& word);
    bool Remove(const std::string& word);
    bool Contains(const std::string& word) const;
    void UnloadAll();

    bool SetFilterMode(int mode);
    int FilterMode() const { return m_FilterMode; }
    bool LoadFilter(const std::vector<std::string>& words);
    bool AddFilter(const std::string& word);
    bool RemoveFilter(const std::string& word);
    void ClearFilter();
    int FilterCount() const { return int(m_FilterOrder.size()); }
    // Kit-owned until the filter list next changes; null for an index out of range.
    const char16_t* FilterWord(int index) const;

    // Whether a word read from the picture is reported.
    bool Allows(const std::string& word) const;

private:
    std::set<std::string> m_Words;  // folded
    std::set<std::string> m_Filter; // folded
    std::vector<std::u16string> m_FilterOrder;
    int m_FilterMode = kTrakFilterNone;
};
