#pragma once
// Managers whose own subsystem is not part of this build yet (input,
// audio, graphics settings, physics, ...): an empty manager of the slot's
// class, with no fields, so that the manager slots can be filled and the
// data folder can hold them. A subsystem that brings the real class replaces
// the registration (ReplaceClassCallbacks) and this stand-in goes away.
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

// Declares the stand-in classes (after RegisterEngineClassCallbacks).
void DeclarePlaceholderManagerClasses();
