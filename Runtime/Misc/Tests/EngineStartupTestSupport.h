#pragma once
// Fixtures of the start-up, level-loading and collection tests: the engine's
// classes with this folder's own, a persistent manager for the test, manager
// slots emptied around each test, and files written from live objects.
#include <gtest/gtest.h>
#include <string>
#include <filesystem>
#include <unistd.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Misc/PlaceholderManagers.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Testing/TestFolder.h"

inline void EnsureStartupClassesRegistered()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    EnsureEngineClassesRegistered();
    RegisterSettingsClasses();
    RunClassRegistrations();
    if (!MessageRegistryExists())
        CreateMessageRegistry();
    InitManagerSlotClassIDs();
}

class EngineStartupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureStartupClassesRegistered();
        if (PersistentManagerInstanceIfAny() == nullptr)
        {
            CreatePathNamePersistentManager();
            m_OwnManager = true;
        }
        ClearSlots();
        m_Folder = MakeTestFolder();
    }
    void TearDown() override
    {
        ClearSlots();
        if (m_OwnManager)
            ReleasePersistentManager();
        std::error_code error;
        std::filesystem::remove_all(m_Folder, error);
        if (error)
            ADD_FAILURE() << "could not remove " << m_Folder;
    }
    static void ClearSlots()
    {
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetManagerSlot(slot, nullptr);
    }
    EngineString Path(const char* name) const { return EngineString((m_Folder + "/" + name).c_str()); }

    // Writes the objects to the file at the local IDs given, then destroys
    // the live objects so that only the file holds them.
    EngineString WriteObjects(const char* name, std::initializer_list<std::pair<Object*, int>> objects)
    {
        EngineString path = Path(name);
        for (const auto& o : objects)
            PersistentManagerInstance().MakeObjectPersistent(o.first->GetInstanceID(), path, o.second);
        EXPECT_TRUE(PersistentManagerInstance().WriteFile(path));
        for (const auto& o : objects)
            DestroyObjectNowLocked(o.first);
        FreshPersistentManager();
        return path;
    }
    // As in the player: the written objects come from disk only.
    void FreshPersistentManager()
    {
        ReleasePersistentManager();
        CreatePathNamePersistentManager();
        m_OwnManager = true;
    }

    bool m_OwnManager = false;
    std::string m_Folder;
};

inline Object* MakeObject(int classID)
{
    return CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
}
