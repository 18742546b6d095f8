/*
 * Gives the C# graphics tests one route from C++ into managed code: the cached assembly image
 * leads to the probe class, the probe class to a method, and the method to an outcome holding a
 * result or an exception. The small helpers convert at both ends, building managed arrays for
 * arguments and turning boxed results, arrays and strings back into C++ values. Arguments travel
 * as raw pointers, so each caller has to match the C# parameter types itself.
 */
#pragma once
// The graphics classes driven from real C# on the real runtime: the engine
// started as for the camera tests, the engine assembly and the tests'
// GraphicsTestScripts loaded once, and the probe's static entry points
// called by name.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GraphicsScripting/GraphicsBindings.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"

// An empty exceptionClass means nothing was thrown. The value can be null even then, as a void
// method returns nothing.
struct ProbeOutcome
{
    MonoObject* value = nullptr;
    std::string exceptionClass;
    std::string exceptionMessage;
};

inline MonoImage* GraphicsProbeImage()
{
    static MonoImage* image = nullptr;
    if (image == nullptr)
    {
        // The manager comes first because the steps below need a current Mono domain. The bindings
        // precede any script, since an internal call has to be registered before managed code
        // calls it.
        SharedLoadedManager();
        RegisterGraphicsBindings();
        const std::string path = TestManagedFolder() + "/GraphicsTestScripts.dll";
        MonoAssembly* assembly = mono_domain_assembly_open(mono_domain_get(), path.c_str());
        EXPECT_NE(nullptr, assembly) << path;
        // A failed open leaves the image null, so the next call runs this whole block again.
        image = assembly != nullptr ? mono_assembly_get_image(assembly) : nullptr;
    }
    SharedLoadedManager();
    return image;
}

// GraphicsProbe.<name> with the arguments (pointers to values, objects as they are).
inline ProbeOutcome Probe(const char* name, std::vector<void*> args)
{
    ProbeOutcome outcome;
    MonoClass* probe = mono_class_from_name(GraphicsProbeImage(), "", "GraphicsProbe");
    // The method is picked by name and argument count alone, so probe overloads with equal counts
    // can't be told apart.
    MonoMethod* method = probe ? mono_class_get_method_from_name(probe, name, int(args.size())) : nullptr;
    EXPECT_NE(nullptr, method) << name;
    if (method == nullptr)
        return outcome;
    MonoObject* thrown = nullptr;
    // The null receiver marks a static call. Passing &thrown makes Mono hand the exception back
    // here.
    outcome.value = mono_runtime_invoke(method, nullptr, args.data(), &thrown);
    if (thrown != nullptr)
    {
        outcome.exceptionClass = mono_class_get_name(mono_object_get_class(thrown));
        MonoString* message = nullptr;
        // Reads the base class's private field directly, which runs no managed code, unlike the
        // Message property.
        MonoClassField* field = mono_class_get_field_from_name(mono_get_exception_class(), "_message");
        if (field != nullptr)
            mono_field_get_value(thrown, field, &message);
        outcome.exceptionMessage = ManagedStringToEngineString(message).c_str();
    }
    return outcome;
}

// The probe's result; any exception fails the test.
inline MonoObject* ProbeValue(const char* name, std::vector<void*> args)
{
    ProbeOutcome outcome = Probe(name, std::move(args));
    EXPECT_EQ("", outcome.exceptionClass) << name << ": " << outcome.exceptionMessage;
    return outcome.value;
}

// T must have the layout of the boxed value, as the unboxed pointer is cast without a type check.
template <class T> T Unboxed(MonoObject* boxed)
{
    EXPECT_NE(nullptr, boxed);
    return boxed != nullptr ? *static_cast<T*>(mono_object_unbox(boxed)) : T();
}

// The stride is sizeof(T), so it must equal the managed element size. A null array gives an empty
// vector.
template <class T> std::vector<T> ArrayValues(MonoObject* array)
{
    std::vector<T> out;
    MonoArray* values = reinterpret_cast<MonoArray*>(array);
    for (uintptr_t i = 0; values != nullptr && i < mono_array_length(values); ++i)
        out.push_back(*reinterpret_cast<T*>(mono_array_addr_with_size(values, int(sizeof(T)), i)));
    return out;
}

// A managed array of the engine class's values.
template <class T> MonoArray* ManagedValues(const char* className, const std::vector<T>& values)
{
    MonoArray* array = mono_array_new(mono_domain_get(), GetEngineClass(className, false), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        *reinterpret_cast<T*>(mono_array_addr_with_size(array, int(sizeof(T)), i)) = values[i];
    return array;
}

inline MonoArray* ManagedInts(const std::vector<int32_t>& values)
{
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_int32_class(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        mono_array_set(array, int32_t, i, values[i]);
    return array;
}

inline MonoArray* ManagedBytes(const uint8_t* bytes, size_t count)
{
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_byte_class(), count);
    // An empty array has no element 0 to take the address of.
    if (count != 0)
        memcpy(mono_array_addr_with_size(array, 1, 0), bytes, count);
    return array;
}

// A null string reads as "(null)", which keeps it apart from an empty one.
inline std::string ManagedText(MonoObject* text)
{
    return text != nullptr ? ManagedStringToEngineString(reinterpret_cast<MonoString*>(text)).c_str() : "(null)";
}
