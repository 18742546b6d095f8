#pragma once
// Start-up and shutdown of the managed runtime: the process-wide flags, the
// managed modules and the P/Invoke entry points registered before the
// application exists, the root domain, and the test that tells platform
// assemblies from the game's own.
#include <vector>
#include "Runtime/Utilities/EngineString.h"

typedef std::vector<EngineString, stl_allocator<EngineString, kMemMonoId>> FolderList;

// Read by the motion-sensor start-up; nothing sets it after start-up.
extern unsigned char GyroscopeEnabled;

void RegisterAotModulesAndNativeEntryPoints();
// The folder of the runtime's class libraries (the one holding "mono/4.5");
// empty: the system's. Read by StartManagedRuntime, which fails when the core
// library is not there.
void SetManagedRuntimeLibraryFolder(const EngineString& folder);
const EngineString& GetManagedRuntimeLibraryFolder();
bool StartManagedRuntime(const FolderList& assemblyFolders, const EngineString& configFolder);
// Why the last StartManagedRuntime failed; empty when it did not.
EngineString ManagedRuntimeStartError();
void ShutdownManagedRuntime();
bool ManagedRuntimeIsRunning();

// Attaches a thread the managed runtime does not know yet (the loading
// thread) for the length of a scope and detaches it again, so that threads
// that come and go do not use up the attachment slots.
class ScopedScriptingThreadAttachment
{
public:
    ScopedScriptingThreadAttachment();
    ~ScopedScriptingThreadAttachment();
    ScopedScriptingThreadAttachment(const ScopedScriptingThreadAttachment&) = delete;
    ScopedScriptingThreadAttachment& operator=(const ScopedScriptingThreadAttachment&) = delete;

private:
    bool m_Attached = false;
};
bool IsPlatformAssemblyPath(const char* path);
void ConfigureRuntimeForScriptAssemblies();

// The two runtime flags that registration sets. The runtime here compiles
// just in time, so the ahead-of-time-only request is recorded, not applied.
bool AotOnlyRequested();
bool WrapperlessInternalCallsEnabled();
void SetWrapperlessInternalCallsEnabled(bool enabled);

// Runtime-wide settings the script assemblies' security checks read; this
// runtime has no such checks, so they are recorded only.
void SetScriptingRuntimeSetting(int level);
int GetScriptingRuntimeSetting();
void SetSocketSecurityEnabled(bool enabled);
bool GetSocketSecurityEnabled();

// The managed modules in registration order (registered where an image exists).
const char* const* ManagedModuleNames(int& count);

// The P/Invoke table: the 172 names that managed code reaches as "__Internal".
typedef void (*NativeEntryPoint)();
struct NativeEntryPointRow
{
    const char* name;
    NativeEntryPoint function;
};
const NativeEntryPointRow* NativeEntryPointTable(int& count);
// Exact, case-sensitive; null for a name not in the table or without a function yet.
NativeEntryPoint FindNativeEntryPoint(const char* name);
bool IsNativeEntryPointName(const char* name);
// Fills the row of that name; false (nothing changes) for a name not in the table.
bool SetNativeEntryPoint(const char* name, NativeEntryPoint function);
std::vector<const char*> NativeEntryPointsWithoutFunction();

const FolderList& GetPlatformAssemblyFolders();
