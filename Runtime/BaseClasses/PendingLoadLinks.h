#pragma once
// Links from an object a load repaired to one still on disk, by instance ID
// (main thread only). Each waits for its other end to load and belongs to the
// object whose repair made it: it is handed back when that end loads and
// dropped when its owner is destroyed, so an end that never loads leaves
// nothing behind.
#include <cstddef>
#include <vector>

enum PendingLinkKind
{
    kChildOfUnloadedFather,     // a child naming a father on disk
    kListerOfUnloadedChild,     // a transform listing a child on disk
    kListerOfUnloadedComponent, // a game object listing a component on disk
    kPendingLinkKindCount
};

// `owner` waits for `unloaded` to load.
void AddPendingLink(PendingLinkKind kind, int unloaded, int owner);
// The owners that waited for `loaded`; their links are gone.
std::vector<int> TakePendingLinks(PendingLinkKind kind, int loaded);
// Every link `owner` made goes with it.
void DropPendingLinksOf(int owner);
size_t CountPendingLinks();
// Frees them all (shutdown).
void ForgetPendingLinks();
