#pragma once
// Shared by the settings tests: registering the three managers, objects made
// and freed around each test, and reading an object back from bytes.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

inline void RegisterSettingsClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterEngineClassCallbacks();
    RunClassRegistrations();
    RunClassInitializers();
}

template <class T>
T* MakeManager()
{
    RegisterSettingsClasses();
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

// Frees the object at the end of the scope.
template <class T>
struct ScopedManager
{
    T* object;
    ScopedManager() : object(MakeManager<T>()) {}
    ~ScopedManager() { DestroyObjectNowLocked(object); }
    T* operator->() { return object; }
    T& operator*() { return *object; }
};

inline std::vector<uint8_t> WriteManager(Object& object)
{
    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(WriteObjectToMemory(object, bytes, 0));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline void ReadManager(Object& object, const std::vector<uint8_t>& stream)
{
    dynamic_array<uint8_t> bytes;
    bytes.assign(stream.begin(), stream.end());
    EXPECT_TRUE(ReadObjectFromMemory(object, bytes, 0));
}

inline void PutInt32(std::vector<uint8_t>& bytes, size_t at, int32_t v)
{
    memcpy(bytes.data() + at, &v, 4);
}
