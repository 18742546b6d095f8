/*
 * Collects compile messages in a sorted vector. A binary search finds each record's place on
 * entry, which keeps the order and exposes duplicates without a later sort.
 */
#include "Runtime/GfxDevice/ShaderErrorList.h"
#include <algorithm>
#include <tuple>

namespace
{
// std::string compares byte-wise with the shorter first on a common prefix.
bool EntryLess(const ShaderErrorList::Entry& a, const ShaderErrorList::Entry& b)
{
    return std::tie(a.line, a.message, a.file, a.warning, a.keep) <
           std::tie(b.line, b.message, b.file, b.warning, b.keep);
}
} // namespace

void ShaderErrorList::Add(const char* message, int line, bool warning, bool keep)
{
    Entry entry{message ? message : "", std::string(), line, warning, keep};
    auto at = std::lower_bound(m_Entries.begin(), m_Entries.end(), entry, EntryLess);
    // The found record is not less than the new one; if the reverse holds too, they are equal. A
    // different warning or keep flag makes a separate record.
    if (at != m_Entries.end() && !EntryLess(entry, *at))
        return;
    m_Entries.insert(at, std::move(entry));
}

void ShaderErrorList::RemoveTransient()
{
    std::erase_if(m_Entries, [](const Entry& e) { return !e.keep; });
}

bool ShaderErrorList::HasErrors() const
{
    return std::any_of(m_Entries.begin(), m_Entries.end(), [](const Entry& e) { return !e.warning; });
}
