/*
 * Keeps one hash map from texture identifiers to GL names, built on first use and reached through
 * Names().
 */
#include "Runtime/Graphics/TextureIdMap.h"
#include <functional>
#include <unordered_map>
#include "Runtime/Allocator/STLAllocator.h"

namespace
{
typedef std::unordered_map<TextureID, unsigned, std::hash<TextureID>, std::equal_to<TextureID>,
                           stl_allocator<std::pair<const TextureID, unsigned>, kMemSTLId>>
    NameMap;

NameMap& Names()
{
    // Never deleted, so destructors of static objects can still use it at exit.
    static NameMap* map = RAROD_NEW(NameMap, kMemSTL); // lives to the end of the process
    return *map;
}
} // namespace

unsigned TextureIdMap::QueryNativeTexture(TextureID id)
{
    // Uses find because operator[] would enter an unknown identifier with name 0 and change
    // Count().
    NameMap::const_iterator it = Names().find(id);
    return it == Names().end() ? 0 : it->second;
}

void TextureIdMap::UpdateTexture(TextureID id, unsigned glName)
{
    Names()[id] = glName;
}

bool TextureIdMap::RemoveTexture(TextureID id)
{
    return Names().erase(id) != 0;
}

int TextureIdMap::Count()
{
    return int(Names().size());
}
