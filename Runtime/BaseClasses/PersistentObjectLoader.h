#pragma once
// What the object model needs of the persistent manager: loading a file-backed
// object on a miss, its identity in files, and its main mutex. The persistent
// manager installs itself at start-up; without one, positive IDs that are not
// live resolve to null.
class Object;

class PersistentObjectLoader
{
public:
    virtual ~PersistentObjectLoader() {}

    // Main thread: the object, read from its file when it is not live.
    virtual Object* LoadObjectNow(int instanceID) = 0;
    // Loading thread: reads the object without entering it in the map. The
    // caller holds the main mutex.
    virtual Object* ReadObjectOnLoadingThread(int instanceID) = 0;
    virtual bool CanLoadObject(int instanceID) = 0;
    virtual void DetachObjectFromFile(int instanceID, bool markDestroyed) = 0;
    virtual void InstanceIDToLocalReference(int instanceID, int& fileID, int& pathID) = 0;
    virtual int LocalReferenceToInstanceID(int fileID, int pathID) = 0;

    // The main mutex: always taken before the object-map mutex.
    virtual void LockMain() = 0;
    virtual void UnlockMain() = 0;
};

void SetPersistentObjectLoader(PersistentObjectLoader* loader);
PersistentObjectLoader* GetPersistentObjectLoader();
