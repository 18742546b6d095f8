#pragma once
// Calls into the engine assembly's value types through the real runtime:
// methods found by their signature ("Vector3:UnitOf (RarodEngine.Vector3)",
// in the RarodEngine namespace), arguments passed as pointers to their
// values, results unboxed into the native records of the same layout.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>
#include "Runtime/Mono/Tests/MonoTestSupport.h"

struct ManagedOutcome
{
    MonoObject* value = nullptr;
    std::string exceptionClass; // empty when the call returned
    std::string exceptionMessage;
};

inline MonoImage* EngineImage()
{
    MonoManager* manager = SharedLoadedManager();
    return manager != nullptr ? manager->GetImage(0) : nullptr;
}

inline MonoClass* EngineClass(const char* name)
{
    return mono_class_from_name(EngineImage(), "RarodEngine", name);
}

inline std::string ManagedText(MonoObject* string)
{
    if (string == nullptr)
        return "(null)";
    char* text = mono_string_to_utf8(reinterpret_cast<MonoString*>(string));
    std::string result(text);
    mono_free(text);
    return result;
}

inline MonoMethod* EngineMethod(const std::string& signature)
{
    const std::string full = "RarodEngine." + signature;
    MonoMethodDesc* desc = mono_method_desc_new(full.c_str(), true);
    MonoMethod* method = desc != nullptr ? mono_method_desc_search_in_image(desc, EngineImage()) : nullptr;
    if (desc != nullptr)
        mono_method_desc_free(desc);
    return method;
}

// self: for an instance method of a value type, the address of the value.
inline ManagedOutcome InvokeEngine(const std::string& signature, void* self, void** args)
{
    ManagedOutcome outcome;
    MonoMethod* method = EngineMethod(signature);
    if (method == nullptr)
    {
        ADD_FAILURE() << "no method " << signature;
        outcome.exceptionClass = "missing method";
        return outcome;
    }
    MonoObject* exception = nullptr;
    outcome.value = mono_runtime_invoke(method, self, args, &exception);
    if (exception != nullptr)
    {
        MonoClass* klass = mono_object_get_class(exception);
        outcome.exceptionClass = mono_class_get_name(klass);
        MonoProperty* message = mono_class_get_property_from_name(klass, "Message");
        if (message != nullptr)
            outcome.exceptionMessage = ManagedText(mono_property_get_value(message, exception, nullptr, nullptr));
    }
    return outcome;
}

template <class R>
R UnboxAs(MonoObject* boxed)
{
    R result{};
    if (boxed == nullptr)
    {
        ADD_FAILURE() << "no result";
        return result;
    }
    EXPECT_EQ(mono_class_value_size(mono_object_get_class(boxed), nullptr), int(sizeof(R)));
    std::memcpy(&result, mono_object_unbox(boxed), sizeof(R));
    return result;
}

// Calls a method that returns normally and unboxes its result; strings come
// back as text, bool as a byte.
template <class R, class... A>
R CallOn(const std::string& signature, void* self, A*... args)
{
    void* list[] = {static_cast<void*>(args)..., nullptr};
    ManagedOutcome outcome = InvokeEngine(signature, self, list);
    EXPECT_EQ(outcome.exceptionClass, "") << signature << ": " << outcome.exceptionMessage;
    if constexpr (std::is_same_v<R, void>)
        return;
    else if constexpr (std::is_same_v<R, std::string>)
        return ManagedText(outcome.value);
    else if constexpr (std::is_same_v<R, bool>)
        return UnboxAs<uint8_t>(outcome.value) != 0;
    else
        return UnboxAs<R>(outcome.value);
}

template <class R, class... A>
R Call(const std::string& signature, A*... args)
{
    return CallOn<R>(signature, nullptr, args...);
}

// A value boxed as the engine type of the given name, for Equals(object).
template <class T>
MonoObject* BoxAs(const char* typeName, T value)
{
    MonoClass* klass = EngineClass(typeName);
    EXPECT_NE(klass, nullptr) << typeName;
    return mono_value_box(mono_domain_get(), klass, &value);
}

// A static method of a test probe class (no namespace) in the loaded
// assemblies: its result, or the class of what it threw.
inline ManagedOutcome CallStaticProbe(const char* probeClass, const char* method,
                                      std::initializer_list<void*> arguments)
{
    ManagedOutcome outcome;
    MonoClass* klass = SharedLoadedManager()->FindClass("", probeClass);
    MonoMethod* found = klass ? mono_class_get_method_from_name(klass, method, int(arguments.size())) : nullptr;
    if (found == nullptr)
    {
        ADD_FAILURE() << "no probe " << method;
        return outcome;
    }
    std::vector<void*> list(arguments);
    MonoObject* exception = nullptr;
    outcome.value = mono_runtime_invoke(found, nullptr, list.data(), &exception);
    if (exception != nullptr)
        outcome.exceptionClass = mono_class_get_name(mono_object_get_class(exception));
    return outcome;
}
