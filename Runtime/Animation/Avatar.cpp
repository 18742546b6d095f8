/*
 * Looks up avatar data for the animation code: names by path hash, and the constant block once it
 * holds data.
 */
#include "Runtime/Animation/Avatar.h"
#include <cstring>

EngineString PathHashLookupName(const PathHashNames& names, uint32_t hash)
{
    const PathHashNames::const_iterator found = names.find(hash);
    return found != names.end() ? found->second : EngineString();
}

const motrix::AvatarConstant* Avatar::GetConstant() const
{
    if (m_ConstantBlock == nullptr || m_ConstantBlock->IsNull())
        return nullptr;
    const motrix::AvatarConstant* constant = m_ConstantBlock->Get();
    uint32_t firstWord = 0;
    // Copied as bytes because AvatarConstant is only forward-declared.
    memcpy(&firstWord, constant, sizeof(firstWord));
    return firstWord != 0 ? constant : nullptr;
}
