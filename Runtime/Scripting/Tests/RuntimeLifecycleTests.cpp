#include <gtest/gtest.h>
#include <string>
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Scripting/ManagedRecords.h"

namespace
{
// A new object of the engine assembly's class, its constructor run.
MonoObject* Construct(MonoImage* image, const char* name)
{
    MonoClass* klass = mono_class_from_name(image, "RarodEngine", name);
    if (klass == nullptr)
        return nullptr;
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    mono_runtime_object_init(object);
    return object;
}

void CallCleanup(MonoObject* object)
{
    MonoMethod* cleanup = mono_class_get_method_from_name(mono_object_get_class(object), "Cleanup", 0);
    ASSERT_NE(cleanup, nullptr);
    MonoObject* exception = nullptr;
    mono_runtime_invoke(cleanup, object, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
}
} // namespace

// The only test of this executable that starts the runtime: it also takes it
// down, which a process can do once. The records that managed wrappers own
// are freed by a wrapper's cleanup, and those still held when the runtime
// shuts down (the leak checker of the sanitizer build sees the rest) by the
// shutdown.
TEST(ManagedRuntimeLifecycle, StartsWithEveryFolderAndShutsDown)
{
    const std::string managed = std::string(RAROD_TEST_DATA_DIR) + "/Managed";
    FolderList folders;
    folders.push_back(managed.c_str());
    folders.push_back("/nowhere");
    LogCapture capture;
    ASSERT_TRUE(StartManagedRuntime(folders, "/config"));
    EXPECT_TRUE(ManagedRuntimeIsRunning());
    EXPECT_EQ(2u, GetPlatformAssemblyFolders().size());
    EXPECT_EQ(1, capture.Count("Mono path[0] = '" + managed + "'\n"));
    EXPECT_EQ(1, capture.Count("Mono path[1] = '/nowhere'\n"));
    EXPECT_EQ(1, capture.Count("Mono config path = '/config'\n"));

    MonoAssembly* engine = mono_domain_assembly_open(mono_domain_get(), (managed + "/RarodEngine.dll").c_str());
    ASSERT_NE(engine, nullptr);
    MonoImage* image = mono_assembly_get_image(engine);
    const size_t before = LiveManagedRecordCount();
    MonoObject* curve = Construct(image, "AnimationCurve");
    MonoObject* gradient = Construct(image, "Gradient");
    ASSERT_NE(curve, nullptr);
    ASSERT_NE(gradient, nullptr);
    // Held as a script's static field would hold them.
    mono_gchandle_new(curve, false);
    mono_gchandle_new(gradient, false);
    EXPECT_EQ(before + 2, LiveManagedRecordCount());
    EXPECT_NE(ManagedRecordOf(curve), nullptr);

    CallCleanup(gradient);
    EXPECT_EQ(before + 1, LiveManagedRecordCount());
    EXPECT_EQ(ManagedRecordOf(gradient), nullptr);
    CallCleanup(gradient); // a second cleanup finds nothing to free
    EXPECT_EQ(before + 1, LiveManagedRecordCount());

    // The curve is still held: only the shutdown frees its record.
    ShutdownManagedRuntime();
    EXPECT_FALSE(ManagedRuntimeIsRunning());
    EXPECT_TRUE(GetPlatformAssemblyFolders().empty());
    EXPECT_EQ(0u, LiveManagedRecordCount());
}
