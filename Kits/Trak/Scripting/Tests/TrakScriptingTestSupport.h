#pragma once
// Calls into the managed probes of the AR layer's tests, on the real runtime.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Kits/Trak/Kit/TrakKit.h"
#include "Runtime/GraphicsScripting/GraphicsBindings.h"
#include "Runtime/Physics/Scripting/PhysicsBindings.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>

inline MonoClass* TrakProbeClass(const char* name)
{
    RegisterTrakNativeEntryPoints();
    EnsureManagedRuntime();
    MonoAssembly* a = mono_domain_assembly_open(mono_domain_get(), (TestManagedFolder() + "/TrakScriptingProbes.dll").c_str());
    EXPECT_NE(a, nullptr);
    MonoClass* probes = a != nullptr ? mono_class_from_name(mono_assembly_get_image(a), "", name) : nullptr;
    EXPECT_NE(probes, nullptr) << name;
    return probes;
}

inline MonoObject* CallTrakProbe(MonoClass* probes, const char* name, int argc, void** args = nullptr)
{
    if (probes == nullptr)
        return nullptr;
    MonoMethod* method = mono_class_get_method_from_name(probes, name, argc);
    EXPECT_NE(method, nullptr) << name;
    MonoObject* exception = nullptr;
    MonoObject* result = method ? mono_runtime_invoke(method, nullptr, args, &exception) : nullptr;
    if (exception != nullptr)
    {
        MonoObject* inner = nullptr;
        MonoString* text = mono_object_to_string(exception, &inner);
        char* utf8 = text != nullptr && inner == nullptr ? mono_string_to_utf8(text) : nullptr;
        ADD_FAILURE() << name << " threw " << (utf8 != nullptr ? utf8 : "an exception");
        mono_free(utf8);
    }
    return result;
}

inline std::string TrakProbeText(MonoObject* s)
{
    if (s == nullptr)
        return "(null)";
    char* utf8 = mono_string_to_utf8(reinterpret_cast<MonoString*>(s));
    std::string out(utf8);
    mono_free(utf8);
    return out;
}

// The player's application calls are not in the test executables: the level plays.
inline MonoBoolean TrakTestApplicationIsPlaying()
{
    return true;
}

inline void RegisterTrakTestApplication()
{
    static bool done = false;
    if (!done)
    {
        mono_add_internal_call("RarodEngine.Application::get_isPlaying",
                               reinterpret_cast<const void*>(&TrakTestApplicationIsPlaying));
        // The content switch turns renderers and colliders on and off.
        RegisterGraphicsBindings();
        RegisterPhysicsBindings();
    }
    done = true;
}

// Log lines that hold `part`, taken out of the list; how many there were.
inline int TakeLogLines(std::vector<std::string>& lines, const std::string& part)
{
    int n = 0;
    for (auto it = lines.begin(); it != lines.end();)
        if (it->find(part) != std::string::npos)
            it = lines.erase(it), ++n;
        else
            ++it;
    return n;
}

// The lines kept as "E:" or "W:" (not "I:"), one a line.
inline std::string ProblemLogLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        if (line[0] != 'I')
            out += line + "\n";
    return out;
}
