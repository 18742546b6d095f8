/*
 * Holds one process-wide pair of resolver functions and routes avatar and controller lookups by
 * instance ID through it.
 */
#include "Runtime/Animator/AnimatorAssets.h"

namespace
{
AnimatorAssetResolvers g_Resolvers;
}

void SetAnimatorAssetResolvers(const AnimatorAssetResolvers& resolvers)
{
    // Replaces both pointers together; a default-constructed argument uninstalls both, after which
    // lookups give null.
    g_Resolvers = resolvers;
}

const AnimatorAssetResolvers& GetAnimatorAssetResolvers()
{
    return g_Resolvers;
}

Avatar* ResolveAnimatorAvatar(int instanceID)
{
    return instanceID != 0 && g_Resolvers.avatar != nullptr ? g_Resolvers.avatar(instanceID) : nullptr;
}

AnimatorControllerAsset* ResolveAnimatorController(int instanceID)
{
    return instanceID != 0 && g_Resolvers.controller != nullptr ? g_Resolvers.controller(instanceID) : nullptr;
}
