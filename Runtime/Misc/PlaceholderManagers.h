#pragma once
// Managers whose own library is absent (audio, graphics settings, physics,
// ... have none in this tree yet; a test may leave out input or the master
// server): an empty manager of the slot's class, with no fields, so that the
// manager slots can be filled and the data folder can hold them. A stand-in
// is made only where it is declared by name: the core library's list declares
// those without a library, and an executable that leaves a library out
// declares that library's managers itself.
#include "Runtime/BaseClasses/GameManager.h"

class PlaceholderGlobalManager : public GlobalGameManager
{
public:
    PlaceholderGlobalManager(MemLabelId label, ObjectCreationMode mode, int classID)
        : GlobalGameManager(label, mode), m_ClassID(classID)
    {
    }
    int GetClassIDOfInstance() const override { return m_ClassID; }

private:
    int m_ClassID;
};

class PlaceholderLevelManager : public LevelGameManager
{
public:
    PlaceholderLevelManager(MemLabelId label, ObjectCreationMode mode, int classID)
        : LevelGameManager(label, mode), m_ClassID(classID)
    {
    }
    int GetClassIDOfInstance() const override { return m_ClassID; }

private:
    int m_ClassID;
};

// Declares the stand-in for one manager class (after the core library's
// list); false for a class that has no stand-in.
bool DeclarePlaceholderManager(int classID);
// Declares the stand-ins of the managers whose subsystem has no library yet.
void DeclarePlaceholdersForManagersWithoutLibrary();
// True when the class is registered with its stand-in's factory.
bool IsPlaceholderManagerClass(int classID);
// True for the managers whose subsystem has no library yet.
bool IsManagerWithoutLibrary(int classID);
