/*
 * Builds human rigs and poses in memory, without asset data. The SyntheticHuman constructor walks
 * the bones once, adding a node, a joint and a reference xform for each present one, and then
 * points the skeleton, reference pose and human constant at its own vectors. Those vectors must
 * not grow afterwards, or the pointers would go stale. PoseBuffer supplies a separate pose of any
 * size to work on.
 */
#pragma once
// A synthetic human for the motrix tests: node 0 an avatar root, one node per
// present human bone, identity (or given) joint frames of kind 1 with limits
// +-1, known masses, lengths and twist factors. Left is -x, right +x, up +y,
// so the reference body orientation is the root node's rotation.
#include <cstring>
#include <vector>
#include "Runtime/Motrix/Human.h"
#include "Runtime/Motrix/JointAxes.h"

namespace motrix_test
{
struct SyntheticHuman
{
    // A parent's index is lower than its child's throughout, so the constructor has made the
    // parent's node by the time a child looks it up. Keep that order when editing the table.
    static constexpr int32_t kParentBone[motrix::kHumanBoneCount] = {-1, 0, 0, 1,  2,  3,  4,  0,  7,  8,  9, 8,
                                                                      8,  11, 12, 13, 14, 15, 16, 5, 6, 10, 10, 10};
    static constexpr float kOffset[motrix::kHumanBoneCount][3] = {
        {0, 1, 0},        {-0.1f, -0.05f, 0}, {0.1f, -0.05f, 0}, {0, -0.45f, 0},   {0, -0.45f, 0},  {0, -0.45f, 0},
        {0, -0.45f, 0},   {0, 0.1f, 0},       {0, 0.15f, 0},     {0, 0.25f, 0},    {0, 0.1f, 0},    {-0.05f, 0.2f, 0},
        {0.05f, 0.2f, 0}, {-0.12f, 0, 0},     {0.12f, 0, 0},     {-0.28f, 0, 0},   {0.28f, 0, 0},   {-0.25f, 0, 0},
        {0.25f, 0, 0},    {0, -0.05f, 0.12f}, {0, -0.05f, 0.12f}, {-0.03f, 0.08f, 0.08f}, {0.03f, 0.08f, 0.08f},
        {0, 0.02f, 0.05f}};

    std::vector<motrix::SkeletonNode> nodes;
    std::vector<uint32_t> ids;
    std::vector<motrix::JointAxes> axes;
    std::vector<motrix::xform> reference;
    motrix::Skeleton skeleton{};
    motrix::SkeletonPose referencePose{};
    motrix::HandConstant hands[2];
    motrix::HumanConstant human{};

    // missing: bones the character lacks; rootX: the avatar root node's xform.
    explicit SyntheticHuman(std::vector<int> missing = {}, motrix::xform rootX = motrix::xformIdentity())
    {
        using namespace motrix;
        bool absent[kHumanBoneCount] = {};
        // Entries index the array directly, so they must lie between 0 and kHumanBoneCount - 1.
        // Duplicates have no effect.
        for (int b : missing)
            absent[b] = true;
        nodes.push_back({-1, -1});
        reference.push_back(rootX);
        for (int b = 0; b < kHumanBoneCount; ++b)
            human.m_HumanBoneIndex[b] = -1;
        for (int b = 0; b < kHumanBoneCount; ++b)
        {
            if (absent[b])
                continue;
            // Children of a missing bone hang from its nearest present ancestor.
            float4 t(kOffset[b][0], kOffset[b][1], kOffset[b][2], 0);
            int32_t p = kParentBone[b];
            while (p != -1 && absent[p])
            {
                // Joints have no rotation and unit scale, so offsets simply add up. Without bone
                // 9, bone 10 hangs from bone 8 at 0.1 + 0.25 = 0.35 up.
                t = t + float4(kOffset[p][0], kOffset[p][1], kOffset[p][2], 0);
                p = kParentBone[p];
            }
            JointAxes a{};
            a.m_PreQ = a.m_PostQ = quatIdentity();
            a.m_Sgn = float4(1);
            a.m_Min = float4(-1, -1, -1, 0);
            a.m_Max = float4(1, 1, 1, 0);
            a.m_Length = (b == kLeftFoot || b == kRightFoot) ? 0.12f : 0.1f;
            a.m_Type = kJointSwingAfterTwist;
            human.m_HumanBoneIndex[b] = int32_t(nodes.size());
            // A bone with no present ancestor hangs from node 0. The joint index is read before
            // the push below, so node n uses joint n - 1; node 0 has none.
            nodes.push_back({p == -1 ? 0 : human.m_HumanBoneIndex[p], int32_t(axes.size())});
            axes.push_back(a);
            reference.push_back(xform(t, quatIdentity(), float4(1)));
        }
        ids.assign(nodes.size(), 0);
        skeleton.m_Count = uint32_t(nodes.size());
        // Pointers are taken only now, because the pushes above may have moved the storage.
        skeleton.m_Node = nodes.data();
        skeleton.m_ID = ids.data();
        skeleton.m_AxesCount = uint32_t(axes.size());
        skeleton.m_AxesArray = axes.data();
        referencePose.m_Count = uint32_t(reference.size());
        referencePose.m_X = reference.data();
        // -1 marks a finger bone as absent, so neither hand has fingers.
        for (int f = 0; f < 15; ++f)
            hands[0].m_HandBoneIndex[f] = hands[1].m_HandBoneIndex[f] = -1;
        human.m_RootX = xformIdentity();
        // Takes over the rotation only; translation and scale stay identity whatever rootX holds.
        human.m_RootX.q = rootX.q;
        human.m_Skeleton = &skeleton;
        human.m_SkeletonPose = &referencePose;
        human.m_LeftHand = &hands[0];
        human.m_RightHand = &hands[1];
        // Masses differ from bone to bone, from 0.02 for bone 0 to 0.135 for bone 23, and missing
        // bones get one too. They add up to 1.86, not 1.
        for (int b = 0; b < kHumanBoneCount; ++b)
            human.m_HumanBoneMass[b] = 0.02f + 0.005f * float(b);
        human.m_Scale = 1.25f;
        human.m_ArmTwist = 0.5f;
        human.m_ForeArmTwist = 0.25f;
        human.m_UpperLegTwist = 0.6f;
        human.m_LegTwist = 0.4f;
        human.m_ArmStretch = human.m_LegStretch = 0.05f;
        human.m_FeetSpacing = 0.0f;
    }
    // A copy's pointers would still lead into the original's members.
    SyntheticHuman(const SyntheticHuman&) = delete;
    int32_t Node(int bone) const { return human.m_HumanBoneIndex[bone]; }
};

// A pose over its own xforms.
struct PoseBuffer
{
    std::vector<motrix::xform> x;
    motrix::SkeletonPose pose{};
    explicit PoseBuffer(size_t n) : x(n, motrix::xformIdentity())
    {
        pose.m_Count = uint32_t(n);
        pose.m_X = x.data();
    }
    // A copied pose would still point at the xforms of the buffer it came from.
    PoseBuffer(const PoseBuffer&) = delete;
    motrix::SkeletonPose* get() { return &pose; }
};
} // namespace motrix_test
