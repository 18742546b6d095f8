/*
 * Plain records that hold a humanoid pose and hand their fields to a transfer object in
 * declaration order. A HumanPose embeds its goals and hands by value, so it is one block that can
 * be constructed in memory supplied by the caller. The constructors give a neutral pose: identity
 * transforms, zero muscles and zero weights. The asserts at the end pin the record sizes and
 * several offsets at compile time.
 */
#pragma once
// The muscle-space pose of a humanoid: body root, look-at, four limb goals,
// two hand poses and the 52 body muscles.
#include <cstddef>
#include <new>
#include "Runtime/Motrix/Xform.h"

namespace motrix
{
struct alignas(16) HandPose
{
    static const int kFingerDoFCount = 20;

    xform m_GrabX;
    // Four values per finger for five fingers: finger f starts at 4 * f.
    float m_DoFArray[kFingerDoFCount];
    float m_Override;
    float m_CloseOpen;
    float m_InOut;
    float m_Grab;

    HandPose()
        : m_GrabX(xformIdentity()), m_DoFArray(), m_Override(0.0f), m_CloseOpen(0.0f), m_InOut(0.0f), m_Grab(0.0f)
    {
    }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_GrabX, "m_GrabX");
        transfer.Field(m_DoFArray, "m_DoFArray");
        transfer.Field(m_Override, "m_Override");
        transfer.Field(m_CloseOpen, "m_CloseOpen");
        transfer.Field(m_InOut, "m_InOut");
        transfer.Field(m_Grab, "m_Grab");
    }
};

struct alignas(16) HumanGoal
{
    // For the IK, the rotation is that of the end bone's joint frame: its global rotation times
    // the post-rotation.
    xform m_X;
    float m_WeightT;
    float m_WeightR;

    HumanGoal() : m_X(xformIdentity()), m_WeightT(0.0f), m_WeightR(0.0f) {}

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_X, "m_X");
        transfer.Field(m_WeightT, "m_WeightT");
        transfer.Field(m_WeightR, "m_WeightR");
    }
};

struct alignas(16) HumanPose
{
    static const int kGoalCount = 4;
    static const int kDoFCount = 52;

    xform m_RootX;
    float4 m_LookAtPosition;
    // x switches the look-at on and narrows its range as it grows, y weights spine and chest, z
    // neck and head, w the eyes.
    float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kDoFCount];

    HumanPose() : m_RootX(xformIdentity()), m_LookAtPosition(0.0f), m_LookAtWeight(0.0f), m_DoFArray() {}

    // Constructs a pose in the given memory (allocators and embedding records).
    static HumanPose* HumanPoseWrapper(void* memory) { return new (memory) HumanPose(); }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_RootX, "m_RootX");
        transfer.Field(m_LookAtPosition, "m_LookAtPosition");
        transfer.Field(m_LookAtWeight, "m_LookAtWeight");
        transfer.Field(m_GoalArray, "m_GoalArray");
        transfer.Field(m_LeftHandPose, "m_LeftHandPose");
        transfer.Field(m_RightHandPose, "m_RightHandPose");
        transfer.Field(m_DoFArray, "m_DoFArray");
    }
};
static_assert(sizeof(HandPose) == 144 && offsetof(HandPose, m_Override) == 128, "hand pose layout");
static_assert(sizeof(HumanGoal) == 64 && offsetof(HumanGoal, m_WeightR) == 52, "human goal layout");
// The root takes 48 bytes and two vectors 16 each, so the goals start at 80; 4 * 64 brings the
// left hand to 336, two hands of 144 put the muscles at 624, and 52 floats end at 832.
static_assert(sizeof(HumanPose) == 832 && offsetof(HumanPose, m_GoalArray) == 80 &&
                  offsetof(HumanPose, m_LeftHandPose) == 336 && offsetof(HumanPose, m_RightHandPose) == 480 &&
                  offsetof(HumanPose, m_DoFArray) == 624,
              "human pose layout");
} // namespace motrix
