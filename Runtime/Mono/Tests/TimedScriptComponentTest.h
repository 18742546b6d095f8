#pragma once
// Script components with a time manager of the fixture's own in its slot,
// first stamped at m_Now; and a probe's static method called by name.
#include <functional>
#include <string>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Player/TimeManager.h"

class TimedScriptComponentTest : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        // Made before the base's snapshot of live objects, so it stays the fixture's own.
        m_Time =
            static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        ScriptComponentTest::SetUp();
        SetManagerSlot(kTimeManager, m_Time);
        m_Time->ApplyFrameTime(m_Now);
    }

    void TearDown() override
    {
        ScriptComponentTest::TearDown();
        SetManagerSlot(kTimeManager, nullptr);
        DestroyObjectNow(m_Time);
    }

    // Class `klass`'s static `method` with the arguments `push` adds: the
    // exception's class name ("" when none; "missing" when there is no such method).
    static std::string CallStatic(const char* klass, const char* method,
                                  const std::function<void(InvocationArgumentList&)>& push,
                                  MonoObject** result = nullptr)
    {
        ScriptingInvocation invocation = ScriptingInvocation::ByName("", klass, method);
        EXPECT_NE(nullptr, invocation.method) << method;
        if (invocation.method == nullptr)
            return "missing";
        push(invocation.arguments);
        MonoException* exception = nullptr;
        MonoObject* value = invocation.CallCatching(&exception);
        if (result != nullptr)
            *result = value;
        return exception != nullptr
                   ? mono_class_get_name(mono_object_get_class(reinterpret_cast<MonoObject*>(exception)))
                   : "";
    }

    TimeManager* m_Time = nullptr;
    double m_Now = 1.0;
};
