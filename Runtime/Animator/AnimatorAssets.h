#pragma once
// The one seam through which an Animator reaches its avatar and controller
// assets. Neither asset class is part of this build: whatever stands in for
// them installs the two resolvers (the player installs none, so no Animator
// binds there). A stand-in sends "OnDidModifyAvatar" or
// "OnDidModifyAnimatorController" to its users before its constant data
// change or go away.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/BackRefList.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace motrix
{
struct ControllerConstant;
}

class AnimatorControllerAsset
{
  public:
    typedef dynamic_array<PPtr<AnimationClip>> Clips;

    explicit AnimatorControllerAsset(Object* owner = nullptr) : m_Users(owner), m_ClipUsers(owner) {}
    virtual ~AnimatorControllerAsset() = default;
    AnimatorControllerAsset(const AnimatorControllerAsset&) = delete;
    AnimatorControllerAsset& operator=(const AnimatorControllerAsset&) = delete;

    // Null when the controller has none.
    virtual const motrix::ControllerConstant* GetConstant() const = 0;
    // One entry per clip slot, consumed layer by layer, state by state,
    // motion by motion.
    virtual const Clips& GetClips() const = 0;

    BackRefList& GetUsers() { return m_Users; }
    // Linked pairwise with the user list of each of its clips.
    BackRefList& GetClipUsers() { return m_ClipUsers; }

  private:
    BackRefList m_Users;
    BackRefList m_ClipUsers;
};

struct AnimatorAssetResolvers
{
    Avatar* (*avatar)(int instanceID) = nullptr;
    AnimatorControllerAsset* (*controller)(int instanceID) = nullptr;
};

void SetAnimatorAssetResolvers(const AnimatorAssetResolvers& resolvers);
const AnimatorAssetResolvers& GetAnimatorAssetResolvers();
// Null for 0, without a resolver, or when nothing stands behind the ID.
Avatar* ResolveAnimatorAvatar(int instanceID);
AnimatorControllerAsset* ResolveAnimatorController(int instanceID);
