#pragma once
// A running game (from the animation component tests) with stand-ins for
// the avatar and controller assets over the constant builder's blocks, and
// clips that carry built muscle clips.
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Animation/Tests/AnimationComponentTestSupport.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorAssets.h"
#include "Runtime/Animator/AnimatorRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Motrix/Fixtures/ClipBuilder.h"
#include "Runtime/Motrix/Fixtures/ConstantBuilder.h"
#include "Runtime/Motrix/GraphPortNames.h"
#include "Runtime/Motrix/Tests/AnimatorFixture.h"

// The avatar's users hear of every change before it happens.
class StandInAvatar
{
  public:
    StandInAvatar(const motrix::AvatarDesc& desc, const std::vector<std::string>& names) { Set(desc, names); }
    // Over a constant the caller keeps alive.
    StandInAvatar(const motrix::AvatarConstant* constant, const std::vector<std::string>& names)
    {
        // Only the pointer is kept. The blob member stays empty in this form, so the constant
        // cannot be reached through it.
        block = const_cast<motrix::AvatarConstant*>(constant);
        avatar.SetConstantBlock(&block);
        const motrix::Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
        // Node 0 is the root and has no name, so node i takes names[i - 1]. The loop ends at the
        // shorter of the two lists.
        for (uint32_t i = 1; i < skeleton->m_Count && i - 1 < names.size(); ++i)
            avatar.GetPathHashNames()[skeleton->m_ID[i]] = names[i - 1].c_str();
    }
    void Set(const motrix::AvatarDesc& desc, const std::vector<std::string>& names)
    {
        // Has to come first: assigning the blob below releases the old constant, which the
        // avatar's users may still point into.
        avatar.GetUsers().SendMessageToUsers(kDidModifyAvatar);
        blob = motrix::BuildAvatar(desc);
        block = const_cast<motrix::AvatarConstant*>(blob.Get());
        avatar.SetConstantBlock(&block);
        // Entries from an earlier Set would otherwise go on resolving IDs of the old skeleton.
        avatar.GetPathHashNames().clear();
        const motrix::Skeleton* skeleton = blob->m_AvatarSkeleton.Get();
        // An empty name leaves its node without an entry: {"A", ""} names node 1 and leaves node 2
        // unnamed.
        for (uint32_t i = 1; i < skeleton->m_Count && i - 1 < names.size(); ++i)
            if (!names[i - 1].empty())
                avatar.GetPathHashNames()[skeleton->m_ID[i]] = names[i - 1].c_str();
    }
    // Keeps node IDs apart from small indices and from 0. Node 2 becomes 0x1002.
    static uint32_t NodeID(uint32_t node) { return 0x1000 + node; }

    motrix::ConstantBlob<motrix::AvatarConstant> blob;
    Avatar::ConstantBlock block;
    Avatar avatar;
};

class StandInController : public AnimatorControllerAsset
{
  public:
    StandInController(const motrix::ControllerDesc& desc, const std::vector<AnimationClip*>& list) { Set(desc, list); }
    void Set(const motrix::ControllerDesc& desc, const std::vector<AnimationClip*>& list)
    {
        // Sent while the old constant and clips still exist, as with the avatar.
        GetUsers().SendMessageToUsers(kDidModifyAnimatorController);
        blob = motrix::BuildController(desc);
        clips.clear();
        // The order counts, because a state's leaf names its clip by its position in this list.
        for (AnimationClip* clip : list)
            clips.push_back(PPtr<AnimationClip>(clip));
    }
    const motrix::ControllerConstant* GetConstant() const override { return blob.Get(); }
    const Clips& GetClips() const override { return clips; }

    motrix::ConstantBlob<motrix::ControllerConstant> blob;
    Clips clips;
};

// The state has a single tree made of one leaf, and its only motion set entry selects tree 0.
inline motrix::StateDesc OneClipState(int32_t clip = 0, float duration = 1.0f)
{
    motrix::StateDesc state;
    state.trees = {motrix::BlendTreeDesc{{motrix::BlendTreeNodeDesc::Leaf(clip, duration)}, {}}};
    state.motionSetTrees = {0};
    return state;
}
// Layers of one state machine each, whose states play one clip each.
inline motrix::ControllerDesc AnimatorLayers(const std::vector<int>& statesPerLayer)
{
    motrix::ControllerDesc desc;
    // Runs on across layers, so no two states share a clip index. {1, 2} gives layer 0 clip 0 and
    // layer 1 clips 1 and 2, and the controller then needs three clips in its list.
    int32_t clip = 0;
    for (size_t i = 0; i < statesPerLayer.size(); ++i)
    {
        motrix::LayerDesc layer;
        // Machine i is added in the same turn as layer i, so the two indices agree.
        layer.stateMachine = uint32_t(i);
        desc.layers.push_back(layer);
        motrix::StateMachineDesc machine;
        for (int s = 0; s < statesPerLayer[i]; ++s)
            machine.states.push_back(OneClipState(clip++));
        desc.stateMachines.push_back(machine);
    }
    return desc;
}


class AnimatorTest : public AnimationComponentTest
{
  protected:
    void SetUp() override
    {
        AnimationComponentTest::SetUp();
        // The class initialisation into this test's message registry; a
        // rebuild starts from no handlers, so the scripts' goes in again.
        Animator::InitializeClass();
        RegisterGenericMessageHandler(CLASS_MonoBehaviour, &MonoBehaviour::ReceiveEngineMessage,
                                      &MonoBehaviour::CanHandleEngineMessage);
        // The last chance for a derived fixture to add handlers, since the tables are built on the
        // next line.
        RegisterExtraMessageHandlers();
        BuildMessageTables();
        ASSERT_NE(GetAnimatorRegistry(), nullptr) << "the Animator class initialisation makes the registry";
        // The maps are static and outlive a single test, so each test starts by emptying them.
        s_Avatars.clear();
        s_Controllers.clear();
        AnimatorAssetResolvers resolvers;
        resolvers.avatar = [](int id) -> Avatar* {
            auto found = s_Avatars.find(id);
            return found != s_Avatars.end() ? &found->second->avatar : nullptr;
        };
        resolvers.controller = [](int id) -> AnimatorControllerAsset* {
            auto found = s_Controllers.find(id);
            return found != s_Controllers.end() ? found->second.get() : nullptr;
        };
        SetAnimatorAssetResolvers(resolvers);
    }

    virtual void RegisterExtraMessageHandlers() {}

    void TearDown() override
    {
        AnimationComponentTest::TearDown();
        Animator::CleanupClass();
        EXPECT_FALSE(AnimatorRegistryExists());
        s_Avatars.clear();
        s_Controllers.clear();
        SetAnimatorAssetResolvers(AnimatorAssetResolvers());
        // The pointer is static, so one left set by a test would carry over into the next.
        AnimatorRegistry::SetJobScheduler(nullptr);
    }

    // IDs far from the object map's: the stand-ins are not engine objects.
    int AddAvatar(const motrix::AvatarDesc& desc, const std::vector<std::string>& names)
    {
        // Avatars get even IDs and controllers odd ones: 900000 and 900002 against 900001 and
        // 900003. The map size serves as the counter because entries are not removed during a
        // test.
        const int id = 900000 + int(s_Avatars.size()) * 2;
        s_Avatars[id] = std::make_unique<StandInAvatar>(desc, names);
        return id;
    }
    int AddAvatar(const motrix::AvatarConstant* constant, const std::vector<std::string>& names)
    {
        const int id = 900000 + int(s_Avatars.size()) * 2;
        s_Avatars[id] = std::make_unique<StandInAvatar>(constant, names);
        return id;
    }
    int AddController(const motrix::ControllerDesc& desc, const std::vector<AnimationClip*>& clips)
    {
        const int id = 900001 + int(s_Controllers.size()) * 2;
        s_Controllers[id] = std::make_unique<StandInController>(desc, clips);
        return id;
    }
    // Takes only an ID returned by AddAvatar; it is looked up without a check.
    StandInAvatar& AvatarOf(int id) { return *s_Avatars[id]; }
    StandInController& ControllerOf(int id) { return *s_Controllers[id]; }

    Animator* AddAnimator(GameObject* go, int avatar, int controller, int culling = Animator::kCullingAlwaysAnimate,
                          bool animatePhysics = false)
    {
        EngineString error;
        Animator* animator = static_cast<Animator*>(AddComponentByName(*go, "Animator", &error));
        EXPECT_NE(animator, nullptr) << error.c_str();
        // All settings are made before AwakeAfterLoad, so the component wakes with them in place,
        // as a loaded one would.
        animator->SetAvatarInstanceID(avatar);
        animator->SetControllerInstanceID(controller);
        animator->SetCullingMode(culling);
        animator->SetAnimatePhysics(animatePhysics);
        animator->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return animator;
    }

    // A generic clip of straight lines: curve k drives (node, attribute
    // port) with value at0 + slope t.
    struct Line
    {
        uint32_t node;
        int port; // kPositionXPort + 0..9
        float at0, slope;
    };
    AnimationClip* MotrixClip(const char* name, const std::vector<Line>& lines, int type = AnimationClip::kGeneric)
    {
        AnimationClip* clip = Clip(name, 0, type);
        std::vector<std::pair<float, float>> curves;
        motrix::ClipDescription d;
        for (const Line& l : lines)
        {
            curves.push_back({l.at0, l.slope});
            // The root keeps ID 0 and does not go through NodeID; other nodes use the IDs of the
            // skeleton.
            d.valueIDs.push_back(l.node == 0 ? 0 : StandInAvatar::NodeID(l.node));
        }
        // LinearClip returns a whole new description, so the IDs collected above are saved before
        // the assignment and put back after it.
        const std::vector<uint32_t> ids = d.valueIDs;
        d = motrix_test::LinearClip(curves);
        d.valueIDs = ids;
        // Built with the clip's own allocator, as the clip takes the result over in SetMuscleClip.
        motrix::ClipMuscleConstant* constant = motrix::BuildClipMuscleConstant(d, clip->GetClipAllocator());
        motrix::ValueArrayConstant* binding = constant->m_Clip->m_Binding.Get();
        // Value k of the binding belongs to lines[k]. The node ID came in with the description,
        // and the attribute is added here from the port.
        for (size_t k = 0; k < lines.size(); ++k)
            binding->m_ValueArray[uint32_t(k)].m_TypeID = motrix::GetGraphPortId(lines[k].port);
        // One second, the same as the default duration of OneClipState.
        constant->m_StopTime = 1.0f;
        clip->SetMuscleClip(constant);
        clip->SetMuscleClipSize(1024);
        return clip;
    }

    static motrix::ControllerDesc Layers(const std::vector<int>& statesPerLayer)
    {
        return AnimatorLayers(statesPerLayer);
    }

    // A chain root -> a -> b -> c of game objects under the root.
    std::vector<Transform*> Chain(Transform* root, const std::vector<const char*>& names)
    {
        std::vector<Transform*> out;
        Transform* parent = root;
        for (const char* name : names)
        {
            // The new child becomes the next parent, so {"A", "B"} makes root/A/B and returns A,
            // then B.
            parent = Child(parent, name);
            out.push_back(parent);
        }
        return out;
    }

    // The frame clock moved on by dt (the current delta time).
    void Step(double dt) { m_Time->ApplyFrameTime(m_Time->GetFrameTime() + dt); }

    static motrix::AvatarDesc Rig(const std::vector<int32_t>& parents)
    {
        // Entry i is the parent of node i, and -1 marks the root. {-1, 0, 1} is a chain of three
        // nodes.
        motrix::AvatarDesc desc;
        desc.parents = parents;
        return desc;
    }

    static std::map<int, std::unique_ptr<StandInAvatar>> s_Avatars;
    static std::map<int, std::unique_ptr<StandInController>> s_Controllers;
};

// Defined inline so that several test files can include this header and still share one map.
inline std::map<int, std::unique_ptr<StandInAvatar>> AnimatorTest::s_Avatars;
inline std::map<int, std::unique_ptr<StandInController>> AnimatorTest::s_Controllers;
