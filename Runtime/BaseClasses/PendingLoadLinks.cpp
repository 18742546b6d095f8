#include "Runtime/BaseClasses/PendingLoadLinks.h"
#include <unordered_map>
#include <utility>
#include "Runtime/Threads/ThreadIdentity.h"

namespace
{
struct PendingLinks
{
    std::unordered_multimap<int, int> waiting[kPendingLinkKindCount]; // unloaded end → owner
    std::unordered_multimap<int, std::pair<int, int>> byOwner;        // owner → (kind, unloaded end)
};
// Made by the first link, freed at shutdown: no object outlives it.
PendingLinks* g_Links = nullptr;

// Erases one entry of that key and value, if there is one.
template <class Value> void Erase(std::unordered_multimap<int, Value>& map, int key, const Value& value)
{
    auto range = map.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == value)
        {
            map.erase(it);
            return;
        }
}
} // namespace

void AddPendingLink(PendingLinkKind kind, int unloaded, int owner)
{
    if (g_Links == nullptr)
        g_Links = new PendingLinks();
    g_Links->waiting[kind].emplace(unloaded, owner);
    g_Links->byOwner.emplace(owner, std::make_pair(int(kind), unloaded));
}

std::vector<int> TakePendingLinks(PendingLinkKind kind, int loaded)
{
    std::vector<int> owners;
    if (g_Links == nullptr)
        return owners;
    auto range = g_Links->waiting[kind].equal_range(loaded);
    for (auto it = range.first; it != range.second; ++it)
        owners.push_back(it->second);
    g_Links->waiting[kind].erase(range.first, range.second);
    for (int owner : owners)
        Erase(g_Links->byOwner, owner, std::make_pair(int(kind), loaded));
    return owners;
}

void DropPendingLinksOf(int owner)
{
    // Only the main thread repairs loads; an object another thread drops made no links.
    if (!CurrentThreadIsMainThread() || g_Links == nullptr || g_Links->byOwner.empty())
        return;
    auto mine = g_Links->byOwner.equal_range(owner);
    for (auto it = mine.first; it != mine.second; ++it)
        Erase(g_Links->waiting[it->second.first], it->second.second, owner);
    g_Links->byOwner.erase(mine.first, mine.second);
}

size_t CountPendingLinks()
{
    return g_Links != nullptr ? g_Links->byOwner.size() : 0;
}

void ForgetPendingLinks()
{
    delete g_Links;
    g_Links = nullptr;
}
