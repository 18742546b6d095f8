#pragma once
// A persistent manager for tests: loads nothing, numbers a file's objects by
// their instance IDs and has no main mutex. A test overrides what it plays.
#include "Runtime/BaseClasses/PersistentObjectLoader.h"

class TestObjectLoader : public PersistentObjectLoader
{
public:
    Object* LoadObjectNow(int) override { return nullptr; }
    Object* ReadObjectOnLoadingThread(int) override { return nullptr; }
    bool CanLoadObject(int) override { return false; }
    void DetachObjectFromFile(int, bool) override {}
    void InstanceIDToLocalReference(int id, int& fileID, int& pathID) override
    {
        fileID = 0;
        pathID = id;
    }
    int LocalReferenceToInstanceID(int, int pathID) override { return pathID; }
    void LockMain() override {}
    void UnlockMain() override {}
};
