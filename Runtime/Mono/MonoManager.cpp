/*
 * Loads the game's managed assemblies into the Mono runtime, keeps their images and the class
 * tables built from them, and looks up classes, methods and script assets there. Waking the
 * manager starts a reload, which lets go of all managed twins, fills one image slot per listed
 * assembly and then rebuilds the tables, so lookups give results from the new images after that.
 * Slot 0 is the engine assembly, without which the tables stay empty. Free functions reach the
 * tables through file-level pointers that follow the manager's life. The last part raises managed
 * exceptions from native code, unwinding the native frames first.
 */
#include "Runtime/Mono/MonoManager.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unwind.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/mono-debug.h>
#include <mono/metadata/mono-gc.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PersistentObjectLoader.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Ticks.h"
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

RAROD_IMPLEMENT_CLASS(MonoManager, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

namespace
{
// Mirrors of the manager's tables, so that twins are made without a manager
// lookup.
std::vector<ScriptingClassPtr>* g_ClassForClassIDTable;
// Both pointers aim at vectors inside the manager and are null until RebuildClassTables, after a
// failed reload and once the manager is gone, so readers must test for null.
std::vector<MonoVTable*>* g_VTableTable;

ScriptingMethodFactory_Mono* NewMethodFactory()
{
    return RAROD_NEW(ScriptingMethodFactory_Mono, kMemMono);
}

// Debug-symbol bytes handed to the runtime stay alive as long as the runtime.
std::vector<TempString*>& DebugSymbolBuffers()
{
    // The vector is made on the heap and not deleted, so no static destructor at exit takes the
    // bytes away while the runtime may still read them.
    static std::vector<TempString*>* buffers = new std::vector<TempString*>();
    return *buffers;
}

// The first candidate that exists and can be read wins. For "/data/Managed/Game.dll" that is
// "/data/Managed/Game.dll.mdb", then "/data/Managed/Game.pdb". With neither, the image simply goes
// without symbols.
void OpenDebugSymbols(MonoImage* image, const EngineString& absolutePath)
{
    // mcs writes "<assembly>.mdb"; other compilers "<name>.pdb".
    const EngineString candidates[] = {absolutePath + ".mdb", RemovePathExtension(absolutePath) + ".pdb"};
    for (const EngineString& path : candidates)
    {
        if (!IsFileAtPath(path))
            continue;
        TempString* bytes = RAROD_NEW(TempString, kMemMono);
        if (!ReadWholeFile(*bytes, path))
        {
            RAROD_DELETE(bytes, kMemMono);
            continue;
        }
        DebugSymbolBuffers().push_back(bytes);
        mono_debug_open_image_from_memory(image, reinterpret_cast<const mono_byte*>(bytes->data()), int(bytes->size()));
        return;
    }
}
} // namespace

void MonoManager::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Method factory

DirectCompiledEntry DirectCompiledEntryOf(ScriptingMethodPtr method)
{
    // Makes the thunk at once, where a method record puts it off until MakeDirectEntry. Null tells
    // the caller that the method has no direct entry.
    if (!QualifiesForDirectCompiledEntry(method))
        return nullptr;
    return reinterpret_cast<DirectCompiledEntry>(mono_method_get_unmanaged_thunk(method));
}

bool QualifiesForDirectCompiledEntry(ScriptingMethodPtr method)
{
    if (method == nullptr || !WrapperlessInternalCallsEnabled())
        return false;
    // Abstract methods, internal calls and generic methods and classes keep the
    // runtime's invoke path.
    uint32_t implFlags = 0;
    const uint32_t flags = mono_method_get_flags(method, &implFlags);
    if ((flags & 0x0400) != 0 || (implFlags & 0x1000) != 0)
        return false;
    // The runtime marks a generic class with a backtick and its parameter count, as in "List`1".
    if (std::strchr(mono_class_get_name(mono_method_get_class(method)), '`') != nullptr)
        return false;
    // Nor generic methods (the runtime makes no thunk for an open one).
    // ("Class:Name<T> ()"; iterator classes carry '<' in the class part).
    char* fullName = mono_method_full_name(method, false);
    // The last colon separates class from method. In "Player/<Run>c__Iterator0:MoveNext ()" the
    // part from the colon on has no '<', so the method qualifies although its class name has one.
    const char* methodPart = fullName != nullptr ? std::strrchr(fullName, ':') : nullptr;
    const bool generic = methodPart != nullptr && std::strchr(methodPart, '<') != nullptr;
    mono_free(fullName);
    return !generic;
}

// Does not test the method again: call it while directEntryPending is set, which CreateRecord does
// after the check has passed. Clearing the flag first means the thunk is asked for once per
// record.
void ScriptingMethodRecord::MakeDirectEntry()
{
    directEntryPending = 0;
    directEntry = reinterpret_cast<DirectCompiledEntry>(mono_method_get_unmanaged_thunk(method));
}

// Walks the methods that the class itself declares, not inherited ones. Overloads share a name, so
// the flags, tested against instance or static and the parameter count, decide which is taken; the
// first match wins. The caller gets a new record or null.
ScriptingMethodRecord* ScriptingMethodFactory_Mono::FindMethod(ScriptingClassPtr klass, const char* name, int flags)
{
    void* iter = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iter))
    {
        if (std::strcmp(mono_method_get_name(method), name) != 0)
            continue;
        // No signature: its types did not load (reported by the runtime), and the method cannot be called.
        MonoMethodSignature* signature = mono_method_signature(method);
        if (signature == nullptr)
            continue;
        if (!MethodPassesFlags(flags, mono_signature_is_instance(signature),
                               int(mono_signature_get_param_count(signature))))
            continue;
        return CreateRecord(method);
    }
    return nullptr;
}

// Null when the signature does not load. The direct entry is left pending rather than made here,
// so methods that are looked up but not called cost no thunk; it is considered for instance
// methods without parameters alone. Free the record with DestroyRecord, which uses the same memory
// label.
ScriptingMethodRecord* ScriptingMethodFactory_Mono::CreateRecord(ScriptingMethodPtr method)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    if (signature == nullptr)
        return nullptr;
    const bool isInstance = mono_signature_is_instance(signature);
    ScriptingMethodRecord* record = RAROD_NEW(ScriptingMethodRecord, kMemMono);
    record->method = method;
    record->isInstance = isInstance ? 1 : 0;
    record->directEntry = nullptr;
    record->directEntryPending =
        isInstance && mono_signature_get_param_count(signature) == 0 && QualifiesForDirectCompiledEntry(method);
    return record;
}

void ScriptingMethodFactory_Mono::DestroyRecord(ScriptingMethodRecord* record)
{
    RAROD_DELETE(record, kMemMono);
}

// ---------------------------------------------------------------------------
// Manager

MonoManager::MonoManager(MemLabelId label, ObjectCreationMode mode)
    : ScriptingManager(label, mode, this, NewMethodFactory())
{
    g_ClassForClassIDTable = nullptr;
    g_VTableTable = nullptr;
}

MonoManager::~MonoManager()
{
    // The tables are members and die with the manager; pointers left standing would make
    // ManagedObjectForClassID read freed memory.
    g_ClassForClassIDTable = nullptr;
    g_VTableTable = nullptr;
}

template <class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    // Transfer types without SetVersion, which have no version to record, compile without this
    // call.
    if constexpr (requires { transfer.SetVersion(2); })
        transfer.SetVersion(2);
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
    {
        // Set elements cannot change in place: the remapped set replaces the
        // old one. Assembly names hold no references.
        std::vector<PPtr<MonoScript>> scripts(m_Scripts.begin(), m_Scripts.end());
        // The set is ordered by instance ID, so changing an element in place would break its
        // order. With IDs 3 and 8 remapped to 12 and 5, the vector holds 12, 5 and the rebuilt set
        // 5, 12. Two references remapped to one ID become a single entry.
        transfer.Transfer(scripts, "m_Scripts");
        if (transfer.IsWritingBack())
            m_Scripts = ScriptSet(scripts.begin(), scripts.end());
    }
    else
    {
        transfer.Transfer(m_Scripts, "m_Scripts");
        transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    }
}

// With four listed assemblies the load set becomes true, false, true, true. With none it stays
// empty and the reload reports that there is no engine assembly. A script assembly that fails does
// not clear m_EngineAssemblyLoaded; a missing engine assembly does.
void MonoManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    std::vector<bool> loadSet(m_AssemblyNames.size(), false);
    if (!loadSet.empty())
        loadSet[0] = true;
    // Every listed script assembly but the editor's (index 1) is asked for:
    // one that is missing is reported by name like one that does not load.
    for (size_t i = 2; i < m_AssemblyNames.size(); ++i)
        loadSet[i] = true;
    m_EngineAssemblyLoaded = ReloadAssembly(loadSet) != kReloadNoEngineAssembly;
}

// Leaves no table that names a class of the dropped images. Afterwards ManagedObjectForClassID
// answers null instead of making objects from stale vtables.
void MonoManager::DropClassTablesAfterFailedReload()
{
    ClearClassTables();
    m_ClassVTables.clear();
    g_ClassForClassIDTable = nullptr;
    g_VTableTable = nullptr;
    ClearCommonClasses(m_CommonClasses);
}

// The order matters: stop background loading, release instances and twins, clear the caches, load
// the images, then rebuild the tables from them. The result tells apart a full success, a reload
// in which some requested assembly failed, and one without the engine assembly, after which no
// class tables exist.
int MonoManager::ReloadAssembly(const std::vector<bool>& loadSet)
{
    ConsolePrintf("Begin MonoManager ReloadAssembly\n");
    // Nothing may read objects on the loading thread while the classes change.
    PreloadManagerInstance().WaitForAllOperations();
    PreloadManagerInstance().StopThread();
    const uint64_t start = CurrentTicks();

    // This is reported but does not end the call; the reload goes on.
    if (!m_ScriptImages.empty())
        EmitLogMessage("Reload Assembly may not be called multiple times in the player", 0, "", 1021, kLogModeError,
                       0, 0);

    // Behaviours drop their instances and method caches first, then every
    // other twin is let go before the classes it was made of are replaced.
    dynamic_array<Object*> behaviours;
    FindObjectsOfClass(CLASS_MonoBehaviour, &behaviours, false);
    for (Object* object : behaviours)
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(object))
            behaviour->ReleaseScriptObject();

    dynamic_array<Object*> objects;
    FindObjectsOfClass(CLASS_Object, &objects, false);
    for (Object* object : objects)
        if (object->GetManagedObject() != nullptr)
            object->AttachManagedObject(nullptr);

    // These caches hold class and method pointers into the old images, so they must be empty
    // before the new images are looked at.
    ClearCommonClasses(m_CommonClasses);
    m_MethodLookup->Clear();
    m_TypeLookup->Clear();

    ConfigureRuntimeForScriptAssemblies();
    LoadScriptAssembly(loadSet);

    // LoadScriptAssembly leaves a null slot for whatever did not load, whatever the cause. This
    // pass turns each requested but empty slot into one logged error, the engine's included.
    bool failed = false;
    for (size_t i = 0; i < loadSet.size() && i < m_AssemblyNames.size(); ++i)
    {
        if (!loadSet[i] || GetImage(int(i)) != nullptr)
            continue;
        const EngineString path = JoinPath("Managed", m_AssemblyNames[i]);
        EmitLogMessage(("Loading script assembly \"" + path + "\" failed!").c_str(), 0, "Runtime/Mono/MonoManager", 1165,
                       kLogModeLog | kLogModeImportError, GetInstanceID(), GetInstanceID());
        failed = true;
    }

    // The twins were detached above, so those that nothing else refers to can be collected now.
    mono_gc_collect(mono_gc_max_generation());

    if (m_ScriptImages.empty())
    {
        DropClassTablesAfterFailedReload();
        return kReloadNoEngineAssembly;
    }
    // Script assemblies are of no use without the engine's classes, so images that did load are
    // dropped too and later lookups find nothing in them.
    if (m_ScriptImages[0] == nullptr)
    {
        for (ScriptingImagePtr& image : m_ScriptImages)
            image = nullptr;
        DropClassTablesAfterFailedReload();
        return kReloadNoEngineAssembly;
    }

    RebuildClassTables();
    AfterAssembliesLoaded();
    if (FindInstanceIDsOfClass(CLASS_MonoBehaviour, nullptr, false) != 0)
        EmitLogMessage("Object::FindAllDerivedObjects (ClassID(MonoBehaviour), NULL) != 0", 0, "", 1300,
                       kLogModeError, 0, 0);
    if (FindInstanceIDsOfClass(CLASS_MonoScript, nullptr, false) != 0)
        EmitLogMessage("Object::FindAllDerivedObjects (ClassID(MonoScript), NULL) != 0", 0, "", 1301,
                       kLogModeError, 0, 0);

    ConsolePrintf("- Completed reload, in %6.3f seconds\n", float(double(TicksToNanoseconds(CurrentTicks() - start)) * 1e-9));
    return failed ? kReloadSomeFailed : kReloadOk;
}

// Slot i of m_ScriptImages belongs to name i of m_AssemblyNames, and a failed step leaves its slot
// null and goes on with the next assembly. With a load set of true, false, true the vector grows
// to one slot, skips index 1, then grows to three with slot 1 null.
void MonoManager::LoadScriptAssembly(std::vector<bool> loadSet)
{
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const EngineString path = JoinPath("Managed", m_AssemblyNames[i]);
        if (i >= loadSet.size() || !loadSet[i])
        {
            if (i < m_ScriptImages.size())
                m_ScriptImages[i] = nullptr;
            continue;
        }
        if (m_ScriptImages.size() < i + 1)
            m_ScriptImages.resize(i + 1, nullptr);
        m_ScriptImages[i] = nullptr;

        const EngineString absolute = ToAbsolutePath(path);
        TempString bytes;
        if (!IsFileAtPath(absolute))
        {
            ConsolePrintf("Failed loading assembly %s\n   (there is no such file)\n", path.c_str());
            continue;
        }
        if (!ReadWholeFile(bytes, absolute))
        {
            ConsolePrintf("Failed loading assembly %s\n   (the file cannot be read)\n", path.c_str());
            continue;
        }

        // The runtime trusts what the file says: a damaged one is refused before it is handed over.
        std::string damage;
        if (!CheckAssemblyImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), damage))
        {
            ConsolePrintf("Failed loading assembly %s\n   (%s)\n", path.c_str(), damage.c_str());
            continue;
        }

        MonoImageOpenStatus status = MONO_IMAGE_OK;
        // The third argument makes the runtime copy the bytes, which is needed because the buffer
        // is freed at the end of this pass of the loop.
        MonoImage* image = mono_image_open_from_data_with_name(bytes.data(), uint32_t(bytes.size()), true, &status,
                                                               false, absolute.c_str());
        if (status != MONO_IMAGE_OK || image == nullptr)
        {
            ConsolePrintf("Failed loading assembly %s\n   (%s)\n", path.c_str(),
                          status != MONO_IMAGE_OK ? mono_image_strerror(status) : "not an assembly image");
            continue;
        }
        OpenDebugSymbols(image, absolute);

        ConsolePrintf("Loading %s into Rarod Child Domain\n", absolute.c_str());
        // The runtime looks for an assembly's references in the folder it names,
        // unchecked; a folder that holds no file sends them through the checked
        // load (the image keeps its own path).
        const size_t slash = absolute.rfind('/');
        // For "/data/Managed/Game.dll" the name handed over is
        // "/data/Managed/.references/Game.dll".
        const EngineString referencesFolder =
            JoinPath(slash == EngineString::npos ? EngineString() : absolute.substr(0, slash), ".references");
        MonoAssembly* assembly = mono_assembly_load_from_full(
            image, JoinPath(referencesFolder, m_AssemblyNames[i]).c_str(), &status, false);
        if (status != MONO_IMAGE_OK || assembly == nullptr)
        {
            ConsolePrintf("Failed loading assembly '%s'\n", path.c_str());
            continue;
        }
        // The image is taken from the assembly and not from the local variable, because the
        // runtime can answer with an assembly of that name it had already loaded.
        m_ScriptImages[i] = mono_assembly_get_image(assembly);
    }
    CallStaticMethodInNamedClass("UnhandledExceptionHandler", "RegisterUECatcher", nullptr);
}

// The class library is searched first, then the images in slot order, so on equal namespace and
// name the class library wins over the engine and the engine over scripts.
ScriptingClassPtr MonoManager::FindClass(const char* nameSpace, const char* name)
{
    if (ScriptingClassPtr klass = mono_class_from_name(mono_get_corlib(), nameSpace, name))
        return klass;
    for (ScriptingImagePtr image : m_ScriptImages)
        if (image != nullptr)
            if (ScriptingClassPtr klass = mono_class_from_name(image, nameSpace, name))
                return klass;
    return nullptr;
}

// Looks in the engine image and its "RarodEngine" namespace alone. Without an engine image it
// returns null with no message, even when allowMissing is false.
ScriptingClassPtr MonoManager::EngineClassByName(const char* name, bool allowMissing)
{
    ScriptingImagePtr engine = GetImage(0);
    if (engine == nullptr)
        return nullptr;
    ScriptingClassPtr klass = mono_class_from_name(engine, "RarodEngine", name);
    if (klass == nullptr && !allowMissing)
        EmitLogMessage(
            FormatToString("Mono Class %s couldn't be found! This might lead to random crashes later on!", name).c_str(),
            0, "", 1368, kLogModeError, 0, 0);
    return klass;
}

// A listed assembly is answered from its slot, and an empty slot gives null with no further
// search. An unlisted name is looked up among the assemblies the runtime has already loaded;
// nothing is loaded for it.
ScriptingClassPtr MonoManager::ScriptClassByAssembly(const char* className, const char* nameSpace,
                                                     const char* assemblyName)
{
    MonoImage* image = nullptr;
    const int index = IndexOfAssembly(assemblyName);
    if (index == -1)
    {
        MonoAssemblyName* parsed = mono_assembly_name_new(assemblyName);
        if (parsed == nullptr)
            return nullptr;
        MonoAssembly* assembly = mono_assembly_loaded(parsed);
        mono_assembly_name_free(parsed);
        if (assembly == nullptr)
            return nullptr;
        image = mono_assembly_get_image(assembly);
    }
    else
        image = GetImage(index);
    return image ? mono_class_from_name(image, nameSpace, className) : nullptr;
}

int MonoManager::IndexOfAssembly(const char* assemblyName) const
{
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
        if (m_AssemblyNames[i] == assemblyName)
            return int(i);
    return -1;
}

// Pass a real image: empty slots hold null, so a null argument would match the first of them.
int MonoManager::IndexOfImage(ScriptingImagePtr image) const
{
    for (size_t i = 0; i < m_ScriptImages.size(); ++i)
        if (m_ScriptImages[i] == image)
            return int(i);
    return -1;
}

// Builds a vtable table parallel to the class table, both indexed by class ID; an ID without a
// managed class keeps null. The base must run first, since it fills m_ClassForClassID.
void MonoManager::RebuildClassTables()
{
    ScriptingManager::RebuildClassTables();
    g_ClassForClassIDTable = &m_ClassForClassID;
    m_ClassVTables.assign(m_ClassForClassID.size(), nullptr);
    g_VTableTable = &m_ClassVTables;
    for (size_t i = 0; i < m_ClassForClassID.size(); ++i)
        if (m_ClassForClassID[i] != nullptr)
            m_ClassVTables[i] = mono_class_vtable(mono_domain_get(), m_ClassForClassID[i]);
}

void MonoManager::AfterAssembliesLoaded()
{
    FillCommonClasses();
    ScriptingMethodRecord* setProjectFolder = m_CommonClasses.Method(kCommonSetProjectFolder);
    if (setProjectFolder == nullptr)
        return;
    // The managed side gets the folder with a closing slash, "/data/app" becoming "/data/app/". An
    // empty folder stays empty, since a lone "/" would name the root.
    EngineString folder = GetBaseFolderPath();
    if (!folder.empty())
        folder += "/";
    // The test comes before the string is made, because allocating managed objects already needs
    // an attached thread.
    if (!CurrentThreadIsAttachedToScripting())
    {
        EmitLogMessage("Thread is not attached to scripting runtime", 0, "", __LINE__,
                       kLogModeError | kLogModeDontExtractStacktrace, 0, 0);
        return;
    }
    void* args[1] = {CreateManagedStringFromEngineStringRef(folder)};
    MonoObject* thrown = nullptr;
    mono_runtime_invoke(setProjectFolder->method, nullptr, args, &thrown);
    if (thrown != nullptr)
        LogManagedException(reinterpret_cast<MonoException*>(thrown), 0, "");
}

// The scripts form a set, so registering the same one again changes nothing.
void MonoManager::RegisterScript(MonoScript* script)
{
    m_Scripts.insert(PPtr<MonoScript>(script));
}

// Walks the scripts in instance-ID order, dropping references that neither
// live nor load, and stops at the first that the test accepts.
template <class Test>
static MonoScript* FindScript(ScriptingManager::ScriptSet& scripts, Test test)
{
    PersistentObjectLoader* loader = GetPersistentObjectLoader();
    for (auto it = scripts.begin(); it != scripts.end();)
    {
        const int id = it->GetInstanceID();
        // Asks whether the object could be loaded before Resolve is called, so a dead reference is
        // erased without a load attempt.
        const bool alive = FindObjectByInstanceID(id) != nullptr || (loader != nullptr && loader->CanLoadObject(id));
        if (!alive)
        {
            it = scripts.erase(it);
            continue;
        }
        // A script that should load but does not resolve is passed over and stays in the set.
        MonoScript* script = it->Resolve();
        if (script != nullptr && test(*script))
            return script;
        ++it;
    }
    return nullptr;
}

// When several scripts share the class name, the one with the lowest instance ID is returned. The
// search can load scripts on its way.
MonoScript* MonoManager::FindScriptByClassName(const EngineString& className)
{
    return FindScript(m_Scripts, [&](MonoScript& s) { return s.ScriptClassName() == className; });
}

MonoScript* MonoManager::FindScriptByClass(ScriptingClassPtr klass)
{
    return FindScript(m_Scripts, [&](MonoScript& s) { return s.ScriptClass() == klass; });
}

// Needs a manager in the slot, as the result is dereferenced unchecked; code that can run before
// or after the manager's life uses CurrentMonoManagerIfAny.
MonoManager& CurrentMonoManager()
{
    return *static_cast<MonoManager*>(GetManagerSlot(kMonoManager));
}

MonoManager* CurrentMonoManagerIfAny()
{
    return dynamic_cast<MonoManager*>(GetManagerSlotOrNull(kMonoManager));
}

// Allocates the object without running a constructor. Null when the tables are not built, the ID
// is out of range or the class has no vtable.
MonoObject* ManagedObjectForClassID(int classID)
{
    if (g_VTableTable == nullptr || classID < 0 || size_t(classID) >= g_VTableTable->size())
        return nullptr;
    MonoVTable* vtable = (*g_VTableTable)[classID];
    return vtable ? mono_object_new_specific(vtable) : nullptr;
}

// The first namespace that has the class decides: if the method is missing there, the result is
// null and the others are not tried. The -1 accepts any parameter count, so overloads are not told
// apart.
MonoMethod* FindMethodInEngineNamespaces(const char* className, const char* methodName)
{
    MonoManager* manager = CurrentMonoManagerIfAny();
    if (manager == nullptr)
        return nullptr;
    for (const char* nameSpace : {"RarodEngine", "RarodEditor", "RarodEditorInternal"})
        if (ScriptingClassPtr klass = manager->FindClass(nameSpace, className))
            return mono_class_get_method_from_name(klass, methodName, -1);
    return nullptr;
}

Object* ResolveObjectField(int instanceID)
{
    return ResolveInstanceID(instanceID);
}

// Gives an empty string on every failure: no manager, no managed method, an unattached thread or
// an exception in the managed code.
EngineString RunPostprocessStacktrace(const char* rawTrace)
{
    MonoManager* manager = CurrentMonoManagerIfAny();
    ScriptingMethodRecord* postprocess =
        manager ? manager->GetCommonClasses().Method(kCommonPostprocessStacktrace) : nullptr;
    if (postprocess == nullptr)
        return EngineString();
    if (!CurrentThreadIsAttachedToScripting())
    {
        EmitLogMessage("Thread is not attached to scripting runtime", 0, "", __LINE__,
                       kLogModeError | kLogModeDontExtractStacktrace, 0, 0);
        return EngineString();
    }
    MonoBoolean strip = 1;
    // The runtime's invoke takes a reference argument as the object pointer itself, but a value
    // type as a pointer to its storage, hence the address of strip.
    void* args[2] = {CreateManagedStringFromUtf8(rawTrace), &strip};
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(postprocess->method, nullptr, args, &thrown);
    if (thrown != nullptr)
    {
        ConsolePrintf("Failed to postprocess stacktrace\n");
        return EngineString();
    }
    return ManagedStringToEngineString(reinterpret_cast<MonoString*>(result));
}

// ---------------------------------------------------------------------------
// Exception raisers

namespace
{
// A raise from an internal call first unwinds the native frames between it
// and the managed caller, running their destructors (a forced unwind: no
// handler stops it), and raises the exception once the unwinding reaches the
// caller's managed frame. The runtime's own raise would jump over those
// frames and leave their locals, locks and temporaries behind.
struct PendingRaise
{
    // Must stay the first member: StopAtManagedFrame gets a pointer to the header and casts it
    // back to the whole record.
    _Unwind_Exception header;
    uint32_t exception; // pinned GC handle: the native frames holding it go
};
// Lives outside the stack because the unwinding destroys the frame that started it, and per thread
// so that raises on different threads do not overwrite each other.
thread_local PendingRaise t_PendingRaise;

// The target is read before the handle is freed, since a freed handle no longer leads to the
// exception.
[[noreturn]] void RaiseHeldException(uint32_t handle)
{
    MonoException* exception = reinterpret_cast<MonoException*>(mono_gchandle_get_target(handle));
    mono_gchandle_free(handle);
#if defined(__SANITIZE_ADDRESS__)
    __asan_handle_no_return();
#endif
    mono_raise_exception(exception);
    __builtin_unreachable();
}

// The unwinder calls this before it leaves each frame. _URC_NO_REASON lets it clean up that frame
// and go on. An instruction pointer found in the JIT's table means managed code; the end of the
// stack counts too, so that the exception is raised even when no managed frame was met.
_Unwind_Reason_Code StopAtManagedFrame(int, _Unwind_Action actions, _Unwind_Exception_Class, _Unwind_Exception* header,
                                       _Unwind_Context* context, void*)
{
    const bool managed =
        (actions & _UA_END_OF_STACK) != 0 ||
        mono_jit_info_table_find(mono_domain_get(), reinterpret_cast<void*>(_Unwind_GetIP(context))) != nullptr;
    if (!managed)
        return _URC_NO_REASON;
    RaiseHeldException(reinterpret_cast<PendingRaise*>(header)->exception);
}

// There is nothing to free, as the record is thread-local storage.
void ForgetPendingRaise(_Unwind_Reason_Code, _Unwind_Exception*) {}

[[noreturn]] void RaiseAndUnwind(MonoException* exception)
{
    PendingRaise& raise = t_PendingRaise;
    // The record is reused for every raise on the thread, so the unwinder's private fields from
    // the last one are cleared first.
    std::memset(&raise.header, 0, sizeof(raise.header));
    raise.header.exception_class = 0x524152444D4E4700ull; // "RARDMNG"
    raise.header.exception_cleanup = &ForgetPendingRaise;
    raise.exception = mono_gchandle_new(reinterpret_cast<MonoObject*>(exception), true);
    _Unwind_ForcedUnwind(&raise.header, &StopAtManagedFrame, nullptr);
    // Only without any unwind information does the unwinding come back here.
    RaiseHeldException(raise.exception);
}

// The text is formatted and copied into the managed exception before unwinding starts, because the
// arguments may point into locals of the frames about to go. Messages longer than 5119 characters
// are cut.
[[noreturn]] void RaiseFormatted(MonoImage* image, const char* nameSpace, const char* className, const char* format,
                                 va_list args)
{
    static thread_local char buffer[5120];
    vsnprintf(buffer, sizeof(buffer), format, args);
    RaiseAndUnwind(mono_exception_from_name_msg(image, nameSpace, className, buffer));
}
} // namespace

// Like the raisers below, it does not come back to its caller: the code after the call does not
// run, but the destructors of the native frames do. The class is looked up in the class library,
// so engine and script exceptions cannot be named here.
void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFormatted(mono_get_corlib(), nameSpace, className, format, args);
}

void RaiseSystemException(const char* className, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFormatted(mono_get_corlib(), "System", className, format, args);
}

void RaiseRarodException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    MonoManager* manager = CurrentMonoManagerIfAny();
    MonoImage* engine = manager ? manager->GetImage(0) : nullptr;
    if (engine == nullptr) // without the engine assembly the class library's base exception stands in
        RaiseFormatted(mono_get_corlib(), "System", "Exception", format, args);
    RaiseFormatted(engine, "RarodEngine", "RarodException", format, args);
}

void RaiseIndexOutOfRangeException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFormatted(mono_get_corlib(), "System", "IndexOutOfRangeException", format, args);
}

void RaiseNullReferenceException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFormatted(mono_get_corlib(), "System", "NullReferenceException", format, args);
}

void RaiseSecurityException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFormatted(mono_get_corlib(), "System.Security", "SecurityException", format, args);
}

void RaiseNullReferenceExceptionEmpty()
{
    RaiseAndUnwind(mono_exception_from_name_msg(mono_get_corlib(), "System", "NullReferenceException", ""));
}
