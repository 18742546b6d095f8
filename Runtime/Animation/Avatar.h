#pragma once
// The least of an avatar that the animation code reads (the avatar asset
// class is not registered): the block that reaches its constant data, its
// table from skeleton path hash to path name, and the list of the Animators
// that use it (told "OnDidModifyAvatar" before the constant data change).
#include <cstdint>
#include <map>
#include "Runtime/Misc/BackRefList.h"
#include "Runtime/Motrix/OffsetPtr.h"
#include "Runtime/Utilities/EngineString.h"

namespace motrix
{
struct AvatarConstant;
}

typedef std::map<uint32_t, EngineString> PathHashNames;

// A copy of the name stored for the hash; "" when the hash is absent (the
// table is left as it is).
EngineString PathHashLookupName(const PathHashNames& names, uint32_t hash);

class Avatar
{
public:
    // The block's first word is a self-relative offset to the constant data
    // (0: none).
    typedef motrix::OffsetPtr<motrix::AvatarConstant> ConstantBlock;

    // Null without a block, for a zero offset, or when the constant data's
    // first word is 0.
    const motrix::AvatarConstant* GetConstant() const;
    const PathHashNames& GetPathHashNames() const { return m_PathHashNames; }

    void SetConstantBlock(ConstantBlock* block) { m_ConstantBlock = block; }
    PathHashNames& GetPathHashNames() { return m_PathHashNames; }
    BackRefList& GetUsers() { return m_Users; }

private:
    ConstantBlock* m_ConstantBlock = nullptr;
    PathHashNames m_PathHashNames;
    BackRefList m_Users;
};
