#pragma once
// Shared fixtures of the object-model tests: the engine class table
// registered once per process, an object whose class ID is chosen per
// instance, and a capture of reported errors.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Utilities/LogAssert.h"

inline void EnsureEngineClassesRegistered()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterEngineClassCallbacks();
    RunClassRegistrations();
}

// Stands in for an engine class whose own subsystem is not built yet.
class FakeObject : public Object
{
public:
    FakeObject(int classID, MemLabelId label = kMemBaseObject) : Object(label, kCreateObjectDefault), m_ClassID(classID)
    {
    }
    int GetClassIDOfInstance() const override { return m_ClassID; }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        ++awakeCount;
        lastAwakeMode = mode;
        if (onAwake)
            onAwake(*this);
    }

    int awakeCount = 0;
    int lastAwakeMode = -1;
    void (*onAwake)(FakeObject&) = nullptr;

private:
    int m_ClassID;
};

// A live fake object of the class, numbered and entered in the map.
inline FakeObject* MakeLiveFake(int classID)
{
    FakeObject* object = RAROD_NEW(FakeObject, kMemBaseObject, classID);
    AssignNewInstanceID(object);
    return object;
}

// Collects the reports made while it lives. Reports reach the log callback
// when the reporting path delivers them there, and standard output always.
class LogCapture
{
public:
    LogCapture()
    {
        Messages().clear();
        SetLogMessageCallback(&LogCapture::OnMessage, true);
        testing::internal::CaptureStdout();
        m_Capturing = true;
    }
    ~LogCapture() { Stop(); }

    // The number of reports that contain the text.
    int Count(const std::string& text)
    {
        Stop();
        int fromCallback = 0;
        for (const std::string& m : Messages())
            if (m.find(text) != std::string::npos)
                ++fromCallback;
        if (fromCallback > 0)
            return fromCallback;
        int fromOutput = 0;
        for (size_t pos = m_Output.find(text); pos != std::string::npos; pos = m_Output.find(text, pos + 1))
            ++fromOutput;
        return fromOutput;
    }
    bool Empty()
    {
        Stop();
        return Messages().empty() && m_Output.empty();
    }
    const std::string& Output()
    {
        Stop();
        return m_Output;
    }

private:
    void Stop()
    {
        if (!m_Capturing)
            return;
        m_Capturing = false;
        m_Output = testing::internal::GetCapturedStdout();
        SetLogMessageCallback(nullptr, true);
    }
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    static void OnMessage(const std::string& message, const std::string&, int) { Messages().push_back(message); }

    bool m_Capturing = false;
    std::string m_Output;
};
