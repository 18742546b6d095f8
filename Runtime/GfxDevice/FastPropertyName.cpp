#include "Runtime/GfxDevice/FastPropertyName.h"
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace
{
// Keys view the owned copies, which live until Cleanup.
using NameMap = std::unordered_map<std::string_view, int>;
NameMap* gNames = nullptr;
// The reverse table: the name of each ordinary ID, null for IDs handed out
// before the last cleanup. Sheets name every entry they hold, so the look-up
// must not depend on how many names there are.
std::vector<const char*> gOrdinaryNames;
int gNextOrdinary = 0;
// Names are interned by the loading thread (materials) and the main thread alike.
std::mutex gNamesLock;
} // namespace

namespace FastPropertyName
{
void InternName(int& id, const char* name)
{
    std::lock_guard<std::mutex> hold(gNamesLock);
    if (!gNames)
    {
        gNames = new NameMap();
        InitBuiltinParamNameTables();
    }
    NameMap::const_iterator it = gNames->find(name);
    if (it != gNames->end())
    {
        id = it->second;
        return;
    }
    int index;
    if (FindBuiltinVectorParam(name, index))
        id = int(kShaderPropBuiltinVector | uint32_t(index));
    else if (FindBuiltinMatrixParam(name, index))
        id = int(kShaderPropBuiltinMatrix | uint32_t(index));
    else if (FindBuiltinTextureParam(name, index))
        id = int(kShaderPropBuiltinTexture | uint32_t(index));
    else
        id = gNextOrdinary++;
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    gNames->emplace(std::string_view(copy, length), id);
    if (!IsBuiltinShaderPropertyID(id))
    {
        if (gOrdinaryNames.size() <= size_t(id))
            gOrdinaryNames.resize(size_t(id) + 1, nullptr);
        gOrdinaryNames[size_t(id)] = copy;
    }
}

const char* NameOf(int id)
{
    if (id == kShaderPropNone)
        return "<noninit>";
    const uint32_t bits = uint32_t(id) & uint32_t(kShaderPropBuiltinMask);
    const int index = int(uint32_t(id) & ~uint32_t(kShaderPropBuiltinMask));
    if (bits != 0)
    {
        // The tables may have been freed by a cleanup; building them again is cheap.
        InitBuiltinParamNameTables();
        if (bits == uint32_t(kShaderPropBuiltinMatrix))
            return index < kBuiltinMatrixCount ? BuiltinMatrixParamName(index) : "<noninit>";
        if (bits == uint32_t(kShaderPropBuiltinTexture))
            return index < kBuiltinTextureCount ? BuiltinTextureParamName(index) : "<noninit>";
        return index < kBuiltinVectorCount ? BuiltinVectorParamName(index) : "<noninit>";
    }
    std::lock_guard<std::mutex> hold(gNamesLock);
    if (id >= 0 && size_t(id) < gOrdinaryNames.size() && gOrdinaryNames[size_t(id)] != nullptr)
        return gOrdinaryNames[size_t(id)];
    return "<noninit>";
}

void Cleanup()
{
    std::lock_guard<std::mutex> hold(gNamesLock);
    if (gNames)
    {
        for (const NameMap::value_type& entry : *gNames)
            delete[] entry.first.data();
        delete gNames;
        gNames = nullptr;
        gOrdinaryNames.clear();
        gOrdinaryNames.shrink_to_fit();
        FreeBuiltinParamNameTables();
    }
    // The counter keeps running: IDs cached in statics must never be handed
    // out again to another name.
}
} // namespace FastPropertyName
