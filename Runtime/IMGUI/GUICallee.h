#pragma once
// What the OnGUI pass calls: a script behaviour, or a native callee. The
// manager's list links one node per callee; the node's owner describes it.
#include "Runtime/BaseClasses/GameObject.h" // ListNode

struct BehaviourGUIState;

struct GUICallbackEntry
{
    void* target = nullptr;
    // Runs the target's GUI code for the current event; true when it used the event.
    bool (*invoke)(void* target, int layoutMode, int skinMode) = nullptr;
    BehaviourGUIState& (*getGUIState)(void* target) = nullptr;
};

struct GUICallee
{
    GUICallbackEntry entry;
    // Whether the target uses automatic layout (and so is depth-sorted).
    bool (*usesGUILayout)(void* target) = nullptr;
};

typedef ListNode<GUICallee> GUICalleeNode;
typedef List<GUICallee> GUICalleeList;
