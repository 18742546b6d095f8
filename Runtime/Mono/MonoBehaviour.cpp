/*
 * Ties a native behaviour to the managed instance of its script and carries engine events into
 * that instance. Loading reads the script reference and hands it to SetScript, which drops the old
 * instance, builds and binds a new one, then fills in the serialized script fields. Registration
 * puts the behaviour on the update, GUI and render lists whose methods the script defines, and
 * runs Awake and OnEnable; unregistration undoes this and runs OnDisable. Start is deferred and
 * runs once, ahead of the first update, GUI or image filter call. Script code may destroy its own
 * behaviour, so callers keep the managed instance in a local and test it after a call before going
 * on.
 */
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWarmUp.h"
#include <cstring>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/IMGUI/BehaviourGUIState.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingMethodLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectOps.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(MonoBehaviour, false)

// Behaviour's fields come through its own entry points; the header and the
// script fields follow.
void MonoBehaviour::TransferWrite(StreamWriteTransfer& transfer)
{
    TransferWriteBody(transfer);
}
void MonoBehaviour::TransferRead(StreamReadTransfer& transfer)
{
    // Reading makes the script's instance: a loading thread attaches itself first.
    ScopedScriptingThreadAttachment attachment;
    TransferReadBody(transfer);
}
void MonoBehaviour::TransferRemap(ReferenceRemapTransfer& transfer)
{
    TransferRemapBody(transfer);
}
void MonoBehaviour::TransferTypeTree(TypeTreeBuildTransfer& transfer)
{
    // The tree must list fields in the order in which TransferHeaderWrite writes them: base class,
    // m_Script, m_Name, alignment, then the script's own fields. A change to one side needs the
    // same change in the other.
    Super::TransferTypeTree(transfer);
    Transfer(transfer);
}

void MonoBehaviour::TransferHeaderWrite(StreamWriteTransfer& transfer)
{
    Super::TransferWrite(transfer);
    transfer.Transfer(m_Script, "m_Script");
    transfer.Transfer(m_Name, "m_Name");
    // The name has a variable length, so the stream is realigned here before the script fields
    // start. The read side and the type tree align at the same point.
    transfer.AlignField();
}

// Returns the script reference that was read instead of storing it. m_Script still holds the old
// value on return, and the caller decides how to switch, because a plain assignment would leave
// the instance belonging to the previous script.
PPtr<MonoScript> MonoBehaviour::TransferHeaderRead(StreamReadTransfer& transfer)
{
    Super::TransferRead(transfer);
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name");
    transfer.AlignField();
    return script;
}

void MonoBehaviour::TransferWriteBody(StreamWriteTransfer& transfer)
{
    TransferHeaderWrite(transfer);
    // The class alone is not enough: a script cache can be held while creating the instance
    // failed. Without an instance the output ends after the header and carries no script fields.
    if (MonoObject* instance = GetInstance(); instance != nullptr && ScriptClass() != nullptr)
        TransferScriptFieldsWrite(transfer, instance, ScriptClass());
}

void MonoBehaviour::TransferReadBody(StreamReadTransfer& transfer)
{
    const PPtr<MonoScript> script = TransferHeaderRead(transfer);
    // Set from empty, so the instance is made for the script just read.
    m_Script = PPtr<MonoScript>();
    // SetScript returns early when the instance IDs match, so without the reset above, reading the
    // same script again would keep the old instance.
    SetScript(script);
    if (MonoObject* instance = GetInstance(); instance != nullptr && ScriptClass() != nullptr)
        TransferScriptFieldsRead(transfer, instance, ScriptClass());
}

void MonoBehaviour::TransferRemapBody(ReferenceRemapTransfer& transfer)
{
    Super::TransferRemap(transfer);
    // Through a copy, so an unchanged script keeps its instance.
    PPtr<MonoScript> script = m_Script;
    // In a pass that doesn't write back, the copy is simply dropped, and neither m_Script nor the
    // instance changes.
    transfer.Transfer(script, "m_Script");
    if (transfer.IsWritingBack())
        SetScript(script);
    if (MonoObject* instance = GetInstance(); instance != nullptr && ScriptClass() != nullptr)
        TransferScriptFieldsRemap(transfer, instance, ScriptClass());
}

namespace
{
// Turns a native collision record into the managed object handed to collision messages. While it
// is null, those messages are delivered with a null argument.
MonoObject* (*g_CollisionFactory)(void* record) = nullptr;
// Only the pointer is kept, so the table must outlive its use here. While it is null, no behaviour
// joins the GUI list and RunOnGUI does nothing.
const MonoBehaviourGUIHooks* g_GUIHooks = nullptr;
} // namespace

void SetMonoBehaviourGUIHooks(const MonoBehaviourGUIHooks* hooks)
{
    g_GUIHooks = hooks;
}

void SetManagedCollisionFactory(MonoObject* (*factory)(void* record))
{
    g_CollisionFactory = factory;
}

namespace
{
void InitializeMonoBehaviourClass()
{
    // The message handlers can only be attached to an existing registry, so without one that step
    // is skipped and the rest of the set-up still runs.
    if (MessageRegistryExists())
        RegisterGenericMessageHandler(CLASS_MonoBehaviour, &MonoBehaviour::ReceiveEngineMessage,
                                      &MonoBehaviour::CanHandleEngineMessage);
    GetTransferNameConversions().AddFieldRename("GUISkin", "customStyles", "m_CustomStyles");
    InstallScriptingObjectOps();
}

void CleanupMonoBehaviourClass() {}

// Takes the line from the caller, so a log entry points at the place that reported the problem and
// not at this helper.
void ReportObject(const EngineString& text, int line, unsigned mode, int instanceID)
{
    EmitLogMessage(text.c_str(), 0, "", line, mode, instanceID, 0);
}
} // namespace

void RegisterMonoBehaviourClass()
{
    // The lookup makes a repeated call do nothing once the class has its record.
    if (FindClassRecord(CLASS_MonoBehaviour) == nullptr)
        MonoBehaviour::RegisterClass();
}

void MonoBehaviour::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterMonoBehaviourClass, &InitializeMonoBehaviourClass, nullptr,
                      &CleanupMonoBehaviourClass);
}

// Tells whether a managed object still has its native half. BindManagedWrapper links the two and
// ReleaseScriptObject clears the pointer, so a behaviour destroyed by its own script shows up as a
// null pointer here. It takes the managed object, not the behaviour, so it can be asked after the
// behaviour's memory is gone.
bool IsManagedInstanceAlive(MonoObject* instance)
{
    return instance != nullptr && ManagedObjectCachedPointerChecked(instance) != nullptr;
}

// Goes by the class ID that the object reports: the result is the object itself when that ID
// derives from CLASS_Object, and null otherwise or for null input.
Object* CheckedObjectCast(Object* object)
{
    if (object == nullptr)
        return nullptr;
    return ::IsDerivedFromClassID(object->GetClassIDOfInstance(), CLASS_Object) ? object : nullptr;
}

MonoString* CreateManagedString(const char* utf8)
{
    return CreateManagedStringFromUtf8(utf8);
}

MonoBehaviour::MonoBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ScriptCache(nullptr), m_Methods(nullptr), m_AudioCustomFilter(nullptr),
      m_UpdateNode(this),
      m_FixedUpdateNode(this), m_LateUpdateNode(this), m_GUINode(&m_GUICallee), m_GUIState(nullptr),
      m_RenderObjectNode(this), m_AwakeCalled(0), m_DidStart(0), m_UseGUILayout(1), m_IsDestroying(0)
{
    // The GUI code calls back through this entry without knowing the type. The lambdas capture
    // nothing and get the behaviour from target, so the entry is valid only as long as this object
    // stays at its address.
    m_GUICallee.entry.target = this;
    m_GUICallee.entry.invoke = [](void* target, int layoutMode, int skinMode)
    { return static_cast<MonoBehaviour*>(target)->RunOnGUI(layoutMode, skinMode); };
    m_GUICallee.entry.getGUIState = [](void* target) -> BehaviourGUIState&
    { return static_cast<MonoBehaviour*>(target)->GetOrCreateGUIState(); };
    m_GUICallee.usesGUILayout = [](void* target) { return static_cast<MonoBehaviour*>(target)->UsesGUILayout(); };
}

MonoBehaviour::~MonoBehaviour()
{
    // First: deleting the filter waits for a read callback that uses the script.
    delete m_AudioCustomFilter;
    m_AudioCustomFilter = nullptr;
    // The lock covers both cutting the link to the managed object and cancelling the coroutines,
    // so others that take the object map lock don't see the behaviour half released.
    LockObjectMap();
    ReleaseScriptObject();
    CancelAllCoroutines();
    UnlockObjectMap();
    // The nodes are members of this object. One left in a list would point into freed memory, so
    // they are unlinked here even if UnregisterFromManagers did it before.
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    if (g_GUIHooks != nullptr && g_GUIHooks->forgetGUICallee != nullptr)
        g_GUIHooks->forgetGUICallee(this);
    if (m_GUIState != nullptr)
        RAROD_DELETE(m_GUIState, kMemUtility);
    m_RenderObjectNode.RemoveFromList();
    // Coroutines still listed after the cancel are unlinked but not deleted. The loop ends because
    // RemoveFromList takes the first element out of this list on each pass.
    while (!m_ActiveCoroutines.empty())
        m_ActiveCoroutines.first()->RemoveFromList();
}

// The type tree's layout: the header, then the script fields.
template <class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    // Only the type tree goes through this template. Writing, reading and remapping differ in when
    // the script may change, so they have separate bodies, and using this one for them fails to
    // compile.
    static_assert(TransferFunction::IsBuildingTypeTree(), "the other kinds have their own bodies");
    transfer.Transfer(m_Script, "m_Script");
    transfer.Transfer(m_Name, "m_Name");
    transfer.AlignField();
    MonoObject* instance = GetInstance();
    MonoClass* klass = ScriptClass();
    if (instance != nullptr && klass != nullptr)
        TransferScriptFieldsTypeTree(transfer, instance, klass);
}

// ---------------------------------------------------------------------------
// Script

ScriptingClassPtr MonoBehaviour::ScriptClass() const
{
    // May be non-null while there is no instance, as the cache is taken before the instance is
    // created. Code that needs both tests both.
    return m_ScriptCache ? m_ScriptCache->klass : nullptr;
}

int MonoBehaviour::ScriptKind() const
{
    // Without a cache the result is -1, which matches neither 1 nor 2, the kinds that
    // AwakeAfterLoad, WillBeDestroyed and CallDisableBeforeUnload treat as script objects.
    return m_ScriptCache ? m_ScriptCache->scriptType : -1;
}

EngineString MonoBehaviour::ScriptClassName() const
{
    MonoScript* script = m_Script.Resolve();
    return script ? script->ScriptClassName() : EngineString();
}

EngineString MonoBehaviour::ScriptFullClassName() const
{
    MonoScript* script = m_Script.Resolve();
    return script ? script->GetScriptFullClassName() : EngineString();
}

ScriptingMethodRecord* MonoBehaviour::Method(int entry) const
{
    // m_Methods is set only once an instance is at hand, so this test hides the methods of a class
    // whose instance could not be made. The entry itself is read from the cache. Callers can
    // therefore use a null result as the sole sign that there is nothing to call.
    if (m_Methods == nullptr || m_ScriptCache == nullptr)
        return nullptr;
    return m_ScriptCache->Method(entry);
}

ScriptingMethodRecord* MonoBehaviour::MethodByName(const char* name) const
{
    if (GetInstance() == nullptr || m_ScriptCache == nullptr)
        return nullptr;
    return m_ScriptCache->MethodByName(name);
}

// Switches to another script and replaces the managed instance. A behaviour that is on the
// managers' lists is taken off with the old script and put back with the new one. If existing is
// given, that object is adopted instead of a new one being created.
void MonoBehaviour::SetScript(PPtr<MonoScript> script, MonoObject* existing)
{
    // The same script keeps its instance, along with the state in its fields. If both references
    // are empty, nothing is rebuilt either, but a running game gets the missing-script warning.
    if (script.GetInstanceID() == m_Script.GetInstanceID())
    {
        if (IsGameRunning() && script.GetInstanceID() == 0)
            ReportObject("The referenced script on this Behaviour is missing!", __LINE__, kLogModeWarning,
                         GetInstanceID());
        return;
    }
    m_Script = script;
    const bool added = IsAddedToManager();
    // This must come before the rebuild: OnDisable is looked up in the old script's cache and run
    // on the old instance, and both are gone afterwards.
    if (added)
        UnregisterFromManagers();
    RebuildScriptObject(existing);
    if (added)
        RegisterWithManagers();
}

void MonoBehaviour::ReleaseScriptObject()
{
    if (MonoObject* instance = GetInstance())
    {
        // Clears the managed side's pointer first, while the instance can still be reached, and
        // then the native side's reference. From here on IsManagedInstanceAlive is false for that
        // object, even if managed code still holds it.
        SetManagedObjectCachedPointer(instance, nullptr);
        AttachManagedObject(nullptr);
    }
    m_Methods = nullptr;
    // Gives back the reference that RebuildScriptObject took with Retain. The two must stay
    // paired.
    MonoScriptCache::Release(m_ScriptCache);
    m_ScriptCache = nullptr;
}

// Leaves the behaviour in one of two states. On success it has an instance, the cache and
// m_Methods. On failure it has no instance and m_Methods is null, while the cache may still be
// held until the next ReleaseScriptObject.
void MonoBehaviour::RebuildScriptObject(MonoObject* existing)
{
    ReleaseScriptObject();
    Object* found = FindOrLoadObjectAnyThread(m_Script.GetInstanceID());
    // The cast gives null both when nothing was found and when the ID belongs to some other type
    // of object. Either way the kind stays kScriptKindMissingScript.
    MonoScript* script = dynamic_cast<MonoScript*>(found);
    int kind = kScriptKindMissingScript;
    if (script != nullptr)
    {
        m_ScriptCache = script->GetScriptCache();
        MonoScriptCache::Retain(m_ScriptCache);
        kind = m_ScriptCache ? m_ScriptCache->scriptType : kScriptKindUnclassified;
    }
    // Negative kinds mean there is no class to instantiate. Outside a running game this passes
    // silently; in a running game the reason is logged as a warning. Either way the behaviour goes
    // on without an instance.
    if (kind < 0)
    {
        if (!IsGameRunning())
            return;
        const int id = GetInstanceID();
        const EngineString className = script ? script->ScriptClassName() : EngineString();
        const char* scriptName = script ? script->GetName() : "";
        switch (kind)
        {
        case kScriptKindMissingScript:
            ReportObject("The referenced script on this Behaviour is missing!", __LINE__, kLogModeWarning, id);
            break;
        case kScriptKindAbstract:
            ReportObject(FormatToString("The class in script file named '%s' is abstract. Change script to be not "
                                        "abstract!",
                                        className.c_str())
                             .c_str(),
                         __LINE__, kLogModeWarning, id);
            break;
        case kScriptKindNoClass:
            ReportObject(FormatToString("The class defined in script file named '%s' does not match the file name!",
                                        scriptName)
                             .c_str(),
                         __LINE__, kLogModeWarning, id);
            break;
        case kScriptKindNotDerived:
            ReportObject(FormatToString("The class defined in the script file named '%s' is not derived from "
                                        "MonoBehaviour or ScriptableObject!",
                                        scriptName)
                             .c_str(),
                         __LINE__, kLogModeWarning, id);
            break;
        case kScriptKindUnclassified:
            ReportObject(
                FormatToString("The class in script file named '%s' is not yet initialized!", className.c_str())
                    .c_str(),
                __LINE__, kLogModeWarning, id);
            break;
        default:
            break;
        }
        return;
    }
    // The caller already has the managed object, so it is only bound to this behaviour. No
    // constructor is run on it here.
    if (existing != nullptr)
    {
        m_Methods = m_ScriptCache->methods;
        BindManagedWrapper(existing, this);
        return;
    }
    MonoObject* instance = NewManagedObjectOrNull(m_ScriptCache->klass);
    if (instance == nullptr)
    {
        if (IsGameRunning())
            ReportObject(FormatToString("The script behaviour '%s' could not be instantiated!",
                                        script->ScriptClassName().c_str())
                             .c_str(),
                         __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    m_Methods = m_ScriptCache->methods;
    // Binding comes before the constructor, so script code that runs during construction already
    // finds the native object behind its instance.
    BindManagedWrapper(instance, this);
    MonoException* exception = nullptr;
    // An exception from the constructor is logged but doesn't undo the binding. The behaviour
    // keeps the instance with whatever fields were set by then.
    CallDefaultConstructor(instance, &exception);
    if (exception != nullptr)
        LogManagedException(exception, ManagedObjectInstanceID(instance), "");
}

// ---------------------------------------------------------------------------
// Names and messages

const char* MonoBehaviour::GetName() const
{
    // With a game object the base class supplies the name. m_Name serves behaviours without one,
    // though it is part of the serialized data in both cases.
    if (GetGameObjectPtr() != nullptr)
        return Super::GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    // Follows the same split as GetName, so a name set here is read back from the same place. For
    // a behaviour without a game object, null is stored as an empty name.
    if (GetGameObjectPtr() != nullptr)
        Super::SetName(name);
    else
        m_Name = name ? name : "";
}

// Builds a bit mask from the message methods the script defines. For example, a script with
// OnCollisionExit and OnAnimatorMove gives 0x2 | 0x40 = 0x42. Enter and Exit share one bit, while
// Stay has its own. With no instance or no message registry the mask is 0.
uint32_t MonoBehaviour::GetSupportedMessages()
{
    if (GetInstance() == nullptr || !MessageRegistryExists())
        return 0;
    auto has = [this](const char* name) {
        // A negative index means the registry doesn't know the name. It has to be ruled out before
        // the addition, or the sum would land on a slot that belongs to something other than a
        // message.
        const int index = GetMessageRegistry().GetMessageIndex(name);
        return index >= 0 && Method(kSlotFirstMessage + index) != nullptr;
    };
    uint32_t bits = 0;
    if (has("OnCollisionStay"))
        bits |= 0x1;
    if (has("OnCollisionEnter") || has("OnCollisionExit"))
        bits |= 0x2;
    if (has("OnWillRenderObject"))
        bits |= 0x10;
    if (has("OnAnimatorMove"))
        bits |= 0x40;
    if (has("OnAnimatorIK"))
        bits |= 0x80;
    if (has("OnCollision2DEnter") || has("OnCollision2DExit") || has("OnCollision2DStay"))
        bits |= 0x100;
    return bits;
}

bool MonoBehaviour::IsGameObjectActive() const
{
    GameObject* go = GetGameObjectPtr();
    // Without a game object the answer is false, which keeps InvokeUpdateEntry from calling the
    // script and GetOrCreateAudioFilterDSP from making a filter.
    return go != nullptr && go->IsActiveInHierarchy();
}

// ---------------------------------------------------------------------------
// Calls

bool MonoBehaviour::InvokeChecked(ScriptingMethodRecord* method)
{
    // Runs a method and returns false if it left an exception, which has been set to be logged.
    // The method must not be null, so callers test the slot first. After the call only the local
    // invocation is read, because the script may have destroyed this behaviour in the meantime.
    MonoObject* instance = GetInstance();
    ScriptingInvocation invocation(method);
    invocation.target = instance;
    invocation.logContextObject = ManagedObjectToNative(instance);
    invocation.logExceptions = true;
    invocation.AdjustArgumentCount();
    invocation.ValidateThenCall();
    return invocation.lastException == nullptr;
}

bool MonoBehaviour::CallParameterlessMethodByName(const char* name)
{
    ScriptingClassPtr klass = ScriptClass();
    ScriptingManager* manager = CurrentScriptingManager();
    if (klass == nullptr || manager == nullptr || name == nullptr)
        return false;
    // Looks the name up in the class itself rather than in the slot table, and accepts only a
    // method without parameters.
    ScriptingMethodRecord* method = manager->GetMethodLookup().MethodInClass(klass, name, kMethodNoParameters);
    if (method == nullptr)
        return false;
    // The result is ignored on purpose: true tells the caller that the method was found and
    // called, not that it finished without an exception.
    InvokeChecked(method);
    return true;
}

// Runs Main and then Start, once in the behaviour's life. Both the delayed call and the first
// update, GUI or image filter call come through here, so whichever is earlier does the work and
// the later ones return at once.
void MonoBehaviour::EnsureStarted()
{
    if (m_DidStart)
        return;
    // Set before the script runs. If Main or Start causes another call to this behaviour, that
    // call sees the flag and doesn't start the script a second time.
    m_DidStart = 1;
    MonoObject* instance = GetInstance();
    if (ScriptingMethodRecord* main = Method(kSlotCoroutineMain))
    {
        CallMethodOrStartCoroutine(main, nullptr);
        // Main may have destroyed the behaviour. Looking up Start would then read members of a
        // deleted object, so the local instance is checked first.
        if (!IsManagedInstanceAlive(instance))
            return;
    }
    if (ScriptingMethodRecord* start = Method(kSlotCoroutineStart))
        CallMethodOrStartCoroutine(start, nullptr);
}

void MonoBehaviour::RunDelayedStart(Object* object, void*)
{
    // By the time the delayed call fires, the object may no longer have an instance, for instance
    // after its script failed to rebuild. It is then skipped without setting m_DidStart.
    if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(object))
        if (behaviour->GetInstance() != nullptr)
            behaviour->EnsureStarted();
}

// Shared path of the slot calls that take no arguments: start the script if needed, check that it
// survived, then call the slot. The slot call is the last step, so nothing touches this object if
// the method destroys it.
void MonoBehaviour::InvokeUpdateEntry(int entry)
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    EnsureStarted();
    if (!IsManagedInstanceAlive(instance))
        return;
    ScriptingMethodRecord* method = Method(entry);
    // Tested after EnsureStarted, because Start may itself deactivate the game object, and then
    // the slot must not be called.
    if (method == nullptr || !IsGameObjectActive())
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.target = instance;
    invocation.logContextObject = this;
    invocation.Call();
}

void MonoBehaviour::CallOnRenderObject()
{
    InvokeUpdateEntry(kSlotRenderObject);
}

BehaviourGUIState& MonoBehaviour::GetOrCreateGUIState()
{
    // Made on first use, so a behaviour without OnGUI doesn't pay for it. Later calls return the
    // same state, and the destructor deletes it.
    if (m_GUIState == nullptr)
        m_GUIState = RAROD_NEW(BehaviourGUIState, kMemUtility);
    return *m_GUIState;
}

// Runs one OnGUI pass and returns whether the current event was consumed. The result is false when
// there is nothing to call, when the script dies in Start, or when OnGUI throws an exception that
// the managed GUI doesn't accept.
bool MonoBehaviour::RunOnGUI(int layoutMode, int skinMode)
{
    MonoObject* instance = GetInstance();
    ScriptingMethodRecord* onGUI = Method(kSlotOnGUI);
    if (instance == nullptr || onGUI == nullptr || g_GUIHooks == nullptr)
        return false;
    EnsureStarted();
    if (!IsManagedInstanceAlive(instance))
        return false;

    // Opens the native GUI pass. Both ways out below close it with endOnGUI: false after a normal
    // return, true after an exception. A new early return placed in between would leave the pass
    // open.
    g_GUIHooks->beginOnGUI(GetOrCreateGUIState());
    ScriptingManager* manager = CurrentScriptingManager();
    if (ScriptingMethodRecord* begin = manager != nullptr ? manager->GetCommonClasses().Method(kCommonBeginGUI) : nullptr)
    {
        ScriptingInvocation invocation(begin);
        // The arguments go in the order skin mode, instance ID, layout mode, which has to match
        // the parameter order of the managed method.
        invocation.arguments.PushInt(skinMode);
        invocation.arguments.PushInt(GetInstanceID());
        invocation.arguments.PushInt(layoutMode);
        invocation.logContextObject = this;
        invocation.Call();
    }
    ScriptingInvocationNoArgs call(onGUI);
    call.target = instance;
    call.logContextObject = this;
    call.logExceptions = false; // the managed GUI may accept it as its leave-GUI signal
    MonoException* exception = nullptr;
    call.CallCatching(&exception);
    if (exception == nullptr)
    {
        // The managed end call is made only after a clean OnGUI and before the native pass closes.
        // After an exception, EndGUIFromException takes its place.
        if (ScriptingMethodRecord* end = manager != nullptr ? manager->GetCommonClasses().Method(kCommonEndGUI) : nullptr)
        {
            ScriptingInvocation invocation(end);
            invocation.arguments.PushInt(layoutMode);
            invocation.logContextObject = this;
            invocation.Call();
        }
        g_GUIHooks->endOnGUI(false);
        return g_GUIHooks->currentEventConsumed();
    }

    // The managed side accepts its own leave-GUI signal; anything else is logged.
    bool accepted = false;
    if (manager != nullptr)
        if (ScriptingMethodRecord* fromException = manager->GetMethodLookup().FindMethod(
                "RarodEngine", "GUIUtility", "EndGUIFromException", kMethodStaticOnly))
        {
            ScriptingInvocation invocation(fromException);
            invocation.arguments.PushObject(reinterpret_cast<MonoObject*>(exception));
            invocation.logContextObject = this;
            MonoException* endException = nullptr;
            // The exception counts as accepted only if the managed method returns true and doesn't
            // throw itself. If the manager or the method can't be found, accepted stays false and
            // the exception is logged below.
            accepted = invocation.CallBoolean(&endException) && endException == nullptr;
        }
    g_GUIHooks->endOnGUI(true);
    if (!accepted)
    {
        LogManagedException(exception, GetInstanceID(), "");
        return false;
    }
    return g_GUIHooks->currentEventConsumed();
}

void MonoBehaviour::CallAwake()
{
    // Set before the call, so anything Awake triggers that leads back to RegisterWithManagers or
    // AwakeAfterLoad doesn't run Awake again.
    m_AwakeCalled = 1;
    if (ScriptingMethodRecord* awake = Method(kSlotAwake))
        if (!InvokeChecked(awake))
            SetEnabled(false);
}

namespace
{
// While this is null, behaviours with a render object method are not listed, and setting it later
// doesn't add those already registered.
List<Behaviour>* g_RenderObjectReceivers = nullptr;
const MonoImageEffectHooks* g_ImageEffectHooks = nullptr;
}

void SetMonoImageEffectHooks(const MonoImageEffectHooks* hooks)
{
    g_ImageEffectHooks = hooks;
}

// Finds the camera on the same game object that this script's image filter applies to. A non-null
// result also proves that g_ImageEffectHooks is set, which is why the callers use the hooks
// without testing them.
Component* MonoBehaviour::ImageEffectCamera()
{
    GameObject* go = GetGameObjectPtr();
    if (g_ImageEffectHooks == nullptr || go == nullptr || Method(kSlotRenderImageFilter) == nullptr)
        return nullptr;
    return go->FindComponentOfExactClass(CLASS_Camera);
}

void MonoBehaviour::RenderImageFilter(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination)
{
    // Called back with only the base type, so the cast recovers the behaviour. A null or foreign
    // object ends up with a null instance and is ignored.
    MonoBehaviour* self = dynamic_cast<MonoBehaviour*>(behaviour);
    MonoObject* instance = self != nullptr ? self->GetInstance() : nullptr;
    if (instance == nullptr)
        return;
    self->EnsureStarted();
    ScriptingMethodRecord* method = self->Method(kSlotRenderImageFilter);
    if (!IsManagedInstanceAlive(instance) || method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.target = instance;
    invocation.logContextObject = self;
    invocation.logExceptions = true;
    // A missing texture is passed as a managed null, so the script still gets both arguments in
    // their places.
    invocation.arguments.PushObject(source != nullptr ? ManagedWrapperOf(reinterpret_cast<Object*>(source)) : nullptr);
    invocation.arguments.PushObject(destination != nullptr ? ManagedWrapperOf(reinterpret_cast<Object*>(destination))
                                                           : nullptr);
    invocation.Call();
}

void SetRenderObjectReceiverList(List<Behaviour>* list)
{
    g_RenderObjectReceivers = list;
}

// Puts the behaviour on the lists its script has methods for, then runs the enabling callbacks.
// Order matters: Awake comes before OnEnable, and the image effect and the audio filter follow
// only if the script is still alive and enabled after both.
void MonoBehaviour::RegisterWithManagers()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    // Start is queued rather than run here, so it comes after Awake and OnEnable. RunDelayedStart
    // resolves to EnsureStarted, so it does nothing if an update got there first.
    if (Method(kSlotCoroutineStart) || Method(kSlotCoroutineMain))
        DelayedCallManagerInstance().AddDelayedCall(&RunDelayedStart, PPtr<Object>(this), -10.0f, nullptr, 0.0f, nullptr,
                                               kRunFixedFrameRate | kRunDynamicFrameRate | kRunStartupFrame);
    MonoScript* script = m_Script.Resolve();
    // Only scripts that define the method join a list, which spares the others a call per frame.
    // The script's execution order sets the position, with 0 used when the script can't be
    // resolved.
    if (Method(kSlotUpdate))
        BehaviourManagerInstance().AddBehaviourAtOrder(m_UpdateNode, script ? script->GetExecutionOrder() : 0);
    if (Method(kSlotFixedUpdate))
        FixedBehaviourManagerInstance().AddBehaviourAtOrder(m_FixedUpdateNode,
                                                            script ? script->GetExecutionOrder() : 0);
    if (Method(kSlotLateUpdate))
        LateBehaviourManagerInstance().AddBehaviourAtOrder(m_LateUpdateNode,
                                                           script ? script->GetExecutionOrder() : 0);
    if (Method(kSlotRenderObject) && g_RenderObjectReceivers != nullptr)
        g_RenderObjectReceivers->push_back(m_RenderObjectNode);
    if (Method(kSlotOnGUI) && g_GUIHooks != nullptr && g_GUIHooks->addGUIBehaviour != nullptr)
    {
        // The GUI's first pass is coming: its framework calls are made ahead.
        StartManagedWarmUp();
        g_GUIHooks->addGUIBehaviour(m_GUINode);
    }

    // Awake belongs to the first registration only. When a behaviour is disabled and enabled
    // again, this block is skipped and just OnEnable runs.
    if (!m_AwakeCalled)
    {
        CallAwake();
        if (!IsManagedInstanceAlive(instance) || !GetEnabled())
            return;
    }
    if (ScriptingMethodRecord* onEnable = Method(kSlotOnEnable))
    {
        if (IsGameObjectActive())
        {
            ScriptingInvocationNoArgs invocation(onEnable);
            invocation.target = instance;
            invocation.logContextObject = this;
            invocation.Call();
        }
        // OnEnable may destroy the behaviour or switch it off. The instance is tested first, since
        // GetEnabled() may only be asked of an object that still exists.
        if (!IsManagedInstanceAlive(instance) || !GetEnabled())
            return;
    }
    if (Component* camera = ImageEffectCamera())
    {
        ScriptingMethodRecord* method = Method(kSlotRenderImageFilter);
        ScriptingManager* manager = CurrentScriptingManager();
        // Reads a flag from an attribute on the filter method. If the manager or the attribute
        // class is not available, the flag is false.
        auto has = [&](int commonClass) {
            ScriptingClassPtr attribute = manager != nullptr ? manager->GetCommonClasses().Class(commonClass) : nullptr;
            return attribute != nullptr && ManagedMethodHasAttribute(method, attribute);
        };
        g_ImageEffectHooks->addImageEffect(*camera, *this, &RenderImageFilter, has(kCommonImageEffectTransformsToLDR),
                                           has(kCommonImageEffectOpaque));
    }
    // Last: the mixer calls the script's filter only once Awake and OnEnable ran.
    if (GetOrCreateAudioFilterDSP() != nullptr)
        SetAudioFilterBypass(false);
}

void MonoBehaviour::UnregisterFromManagers()
{
    // Unlinking comes before OnDisable, so the script gets no further update, GUI or render calls
    // from these lists once it has been told that it is disabled.
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
    if (MonoObject* instance = GetInstance())
    {
        // Done while the instance and its methods are still in place, because ImageEffectCamera
        // needs the filter's slot. Camera, behaviour and function are the same three that were
        // given to addImageEffect.
        if (Component* camera = ImageEffectCamera())
            g_ImageEffectHooks->removeImageEffect(*camera, *this, &RenderImageFilter);
        // A script whose Awake never ran wasn't enabled from its own point of view, so it gets no
        // OnDisable.
        if (m_AwakeCalled)
            if (ScriptingMethodRecord* onDisable = Method(kSlotOnDisable))
                InvokeChecked(onDisable);
        // OnDisable may have destroyed the behaviour. The instance is tested before m_AwakeCalled,
        // because reading that member needs a live object.
        if (IsManagedInstanceAlive(instance) && m_AwakeCalled)
            if (ScriptingMethodRecord* onDisableInternal = Method(kSlotOnDisableInternal))
                InvokeChecked(onDisableInternal);
        // Drops a Start that is still queued, so a behaviour disabled before its first frame isn't
        // started while disabled. RegisterWithManagers queues it again on the next enable.
        if (IsManagedInstanceAlive(instance) && (Method(kSlotCoroutineStart) || Method(kSlotCoroutineMain)))
            if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
                manager->RemoveDelayedCalls(PPtr<Object>(this), &RunDelayedStart);
    }
    // Last, as enabling switches it off last; also when OnDisable destroyed
    // the script, so that the mixer never calls a filter whose script is gone.
    SetAudioFilterBypass(true);
}

namespace
{
// Keeps this code independent of how filters are built. Without a factory, scripts with an audio
// filter method simply get no filter.
MonoAudioFilterFactory g_AudioFilterFactory = nullptr;
} // namespace

void SetAudioFilterFactory(MonoAudioFilterFactory factory)
{
    g_AudioFilterFactory = factory;
}

SoundKit::Dsp* MonoBehaviour::GetOrCreateAudioFilterDSP()
{
    if (m_AudioCustomFilter != nullptr)
        return m_AudioCustomFilter->GetOrCreateDSP();
    // A filter is made only for a script that has the method and sits on an active game object.
    // Once made it is kept, so the test above returns it even after the game object has been
    // deactivated.
    if (g_AudioFilterFactory == nullptr || Method(kSlotAudioFilterRead) == nullptr || !IsGameObjectActive())
        return nullptr;
    m_AudioCustomFilter = g_AudioFilterFactory(*this);
    return m_AudioCustomFilter != nullptr ? m_AudioCustomFilter->GetDSP() : nullptr;
}

SoundKit::Dsp* MonoBehaviour::GetAudioFilterDSP() const
{
    // Unlike GetOrCreateAudioFilterDSP this never creates anything, so it can be used just to ask
    // whether there is a DSP.
    return m_AudioCustomFilter != nullptr ? m_AudioCustomFilter->GetDSP() : nullptr;
}

void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    if (m_AudioCustomFilter != nullptr)
        m_AudioCustomFilter->SetBypass(bypass);
}

void MonoBehaviour::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // Loading may have brought in another script with other message methods, so the game object
    // has to collect the message bits again.
    if (GameObject* go = GetGameObjectPtr())
        go->RefreshSupportedMessages();
    MonoObject* instance = GetInstance();
    // An enabled behaviour on an active game object doesn't get Awake here, as
    // RegisterWithManagers calls it for those. The rest of this method covers those that are
    // disabled or not active.
    if (instance == nullptr || (GetEnabled() && IsGameObjectActive()))
    {
        Super::AwakeAfterLoad(mode);
        return;
    }
    const int kind = ScriptKind();
    const bool scriptObject = kind == 1 || kind == 2;
    // A disabled component on an active game object gets Awake but not OnEnable. A component on an
    // inactive game object gets neither yet. A script object, kind 1 or 2, has no need of an
    // active game object and gets both.
    if (!m_AwakeCalled && (IsGameObjectActive() || scriptObject))
    {
        CallAwake();
        if (!IsManagedInstanceAlive(instance))
            return;
        if (scriptObject)
            if (ScriptingMethodRecord* onEnable = Method(kSlotOnEnable))
            {
                InvokeChecked(onEnable);
                // If the script destroyed itself, the base class must not be called, because this
                // object no longer exists.
                if (!IsManagedInstanceAlive(instance))
                    return;
            }
    }
    Super::AwakeAfterLoad(mode);
}

void MonoBehaviour::WillBeDestroyed()
{
    // The callbacks below run script code, which may ask for the same destruction again. The
    // second request is reported and dropped, so OnDestroy isn't entered twice.
    if (m_IsDestroying)
    {
        ReportObject("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour",
                     __LINE__, kLogModeError, 0);
        return;
    }
    m_IsDestroying = 1;
    // The filter goes before the object map is locked for the destruction: its
    // release waits for a read callback whose script may need that lock.
    delete m_AudioCustomFilter;
    m_AudioCustomFilter = nullptr;
    MonoObject* instance = GetInstance();
    // No Awake means no OnDisable and no OnDestroy either, so a script sees these callbacks in
    // pairs.
    if (instance == nullptr || !m_AwakeCalled)
        return;
    const int kind = ScriptKind();
    // Script objects don't go through the managers' lists, so their OnDisable is called here. For
    // other kinds it comes from UnregisterFromManagers.
    if (kind == 1 || kind == 2)
    {
        if (ScriptingMethodRecord* onDisable = Method(kSlotOnDisable))
            InvokeChecked(onDisable);
        if (IsManagedInstanceAlive(instance))
            if (ScriptingMethodRecord* onDisableInternal = Method(kSlotOnDisableInternal))
                InvokeChecked(onDisableInternal);
    }
    if (IsManagedInstanceAlive(instance))
        if (ScriptingMethodRecord* onDestroy = Method(kSlotOnDestroy))
            InvokeChecked(onDestroy);
}

void MonoBehaviour::HandleDeactivation(DeactivateOperation operation)
{
    // Cancelled before the base class does its part, so no coroutine resumes on a behaviour that
    // is already being deactivated.
    CancelAllCoroutines();
    Super::HandleDeactivation(operation);
}

void MonoBehaviour::Reset()
{
    // The script's Reset is called only while the game isn't running. In a running game this
    // method has no effect.
    if (GetInstance() != nullptr && !IsGameRunning())
        CallParameterlessMethodByName("Reset");
}

// Gives script objects their OnDisable callbacks and returns whether the instance is still usable
// afterwards. Other kinds are not called at all; for them, and for a missing instance, only the
// state is reported.
bool MonoBehaviour::CallDisableBeforeUnload()
{
    MonoObject* instance = GetInstance();
    const int kind = ScriptKind();
    if (instance == nullptr || (kind != 1 && kind != 2))
        return IsManagedInstanceAlive(instance);
    if (ScriptingMethodRecord* onDisable = Method(kSlotOnDisable))
        InvokeChecked(onDisable);
    if (IsManagedInstanceAlive(instance))
        if (ScriptingMethodRecord* onDisableInternal = Method(kSlotOnDisableInternal))
            InvokeChecked(onDisableInternal);
    return IsManagedInstanceAlive(instance);
}

// ---------------------------------------------------------------------------
// Engine messages

bool MonoBehaviour::CanHandleEngineMessage(Object* receiver, int messageIndex, MessageData&)
{
    // The handler is registered for CLASS_MonoBehaviour, and the unchecked cast relies on that.
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(receiver);
    return behaviour->GetInstance() != nullptr && behaviour->Method(kSlotFirstMessage + messageIndex) != nullptr;
}

void MonoBehaviour::ReceiveEngineMessage(Object* receiver, int messageIndex, MessageData& data)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(receiver);
    MonoObject* instance = behaviour->GetInstance();
    ScriptingMethodRecord* method = behaviour->Method(kSlotFirstMessage + messageIndex);
    if (instance == nullptr || method == nullptr)
        return;
    const EngineMessage& message = GetMessageRegistry().GetMessageEntry(messageIndex);
    // Being disabled doesn't block messages in general, only those whose options carry
    // kDontSendToDisabled.
    if (!behaviour->GetEnabled() && (message.options & EngineMessage::kDontSendToDisabled) != 0)
        return;
    ScriptingInvocation invocation(method);
    invocation.target = instance;
    invocation.logContextObject = behaviour;
    switch (data.type)
    {
    case kMessageParameterNone:
        break;
    case kMessageParameterInt:
        invocation.arguments.PushInt(int(data.data));
        break;
    case kMessageParameterBool:
        invocation.arguments.PushBoolean(data.data != 0);
        break;
    case kMessageParameterFloat:
    {
        float value;
        // The float travels as its bit pattern inside an integer. For 1.0f the data holds
        // 0x3F800000; copying the bits gives 1.0 back, whereas converting the integer to float
        // would give 1065353216.
        const uint32_t bits = uint32_t(data.data);
        std::memcpy(&value, &bits, sizeof(value));
        invocation.arguments.PushFloat(value);
        break;
    }
    case kMessageParameterManagedObject:
    {
        MonoObject* object = static_cast<MonoObject*>(data.managedObject);
        // The type check needs both an object and a parameter. A null argument fits any reference
        // type, and a method without parameters has nothing to compare.
        if (object != nullptr && ManagedMethodParameterCount(method) > 0)
        {
            MonoMethodSignature* signature = mono_method_signature(method->method);
            // A null iterator makes the call below return the first parameter, which is the one
            // the message fills.
            void* iter = nullptr;
            MonoType* type = mono_signature_get_params(signature, &iter);
            ScriptingClassPtr expected = type ? mono_class_from_mono_type(type) : nullptr;
            ScriptingClassPtr actual = mono_object_get_class(object);
            // The last argument includes interfaces, so an object is also accepted when the
            // parameter is an interface that its class implements. On a mismatch the message is
            // logged and dropped without calling the script.
            if (expected != nullptr && !mono_class_is_subclass_of(actual, expected, true))
            {
                ReportObject(FormatToString("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                            ManagedMethodName(method), mono_class_get_name(expected),
                                            mono_class_get_name(actual))
                                 .c_str(),
                             __LINE__, kLogModeError, behaviour->GetInstanceID());
                return;
            }
        }
        invocation.arguments.PushObject(object);
        break;
    }
    case kMessageParameterCollision:
        invocation.arguments.PushObject(g_CollisionFactory != nullptr
                                            ? g_CollisionFactory(reinterpret_cast<void*>(data.data))
                                            : nullptr);
        break;
    default:
        // For the remaining types the data is the address of a native object, and the script
        // receives its managed wrapper.
        invocation.arguments.PushObject(ManagedWrapperOf(reinterpret_cast<Object*>(data.data)));
        break;
    }
    MonoException* exception = nullptr;
    MonoObject* result = invocation.CallCatching(&exception);
    // A message method may be a coroutine, in which case its result is an enumerator to be
    // started. This is skipped if the method threw or destroyed the behaviour, since the coroutine
    // would have no owner.
    if (result != nullptr && exception == nullptr && IsManagedInstanceAlive(instance))
        behaviour->BeginCoroutineIfEnumerator(method, result);
}

// ---------------------------------------------------------------------------
// Call by name

MonoObject* MonoBehaviour::InvokeMethodWithArgument(ScriptingMethodRecord* method, MonoObject* argument,
                                                    MonoException** exception)
{
    *exception = nullptr;
    // Picks one of three ways by parameter count: none calls directly and ignores any argument,
    // one with an argument given tries to match the types, and the rest is reported as an error. A
    // null result doesn't tell failure from a method that returned nothing, so the caller looks at
    // the exception as well.
    MonoObject* instance = GetInstance();
    const int count = ManagedMethodParameterCount(method);
    if (count == 0)
    {
        if (mono_thread_current() == nullptr)
        {
            ReportObject("Thread is not attached to scripting runtime", __LINE__,
                         kLogModeError | kLogModeDontExtractStacktrace, 0);
            return nullptr;
        }
        void* raw = nullptr;
        MonoObject* result = CallMethodRecord(method, instance, nullptr, exception, &raw);
        // A record with a direct entry delivers its result through raw, others through the return
        // value. After an exception raw isn't used.
        return method->DirectEntry() != nullptr && *exception == nullptr ? static_cast<MonoObject*>(raw) : result;
    }
    if (count == 1 && argument != nullptr)
    {
        MonoMethodSignature* signature = mono_method_signature(method->method);
        void* iter = nullptr;
        MonoType* parameterType = mono_signature_get_params(signature, &iter);
        const int typeCode = mono_type_get_type(parameterType);
        ScriptingClassPtr parameterClass = mono_class_from_mono_type(parameterType);
        ScriptingClassPtr argumentClass = mono_object_get_class(argument);
        const int argumentCode = mono_type_get_type(mono_class_get_type(argumentClass));
        void* value = nullptr;
        MonoObject* converted = nullptr;
        // Covers the primitive types, from boolean through the integers to double. The runtime's
        // invoke call wants a pointer to the data for value types but the object itself for
        // reference types, hence the unboxing here and the plain assignment further down.
        if (typeCode >= MONO_TYPE_BOOLEAN && typeCode <= MONO_TYPE_R8)
        {
            if (argumentCode == typeCode)
                value = mono_object_unbox(argument);
            else
            {
                // Only int, float and double are converted into one another. An int 3 for a float
                // parameter becomes a boxed 3.0f, and a float 2.9 for an int parameter is cut to
                // 2. Other pairs, such as a long for an int, leave value null and go to the
                // managed fallback.
                const void* payload = mono_object_unbox(argument);
                MonoDomain* domain = mono_domain_get();
                if (typeCode == MONO_TYPE_R8 && (argumentCode == MONO_TYPE_R4 || argumentCode == MONO_TYPE_I4))
                {
                    double d = argumentCode == MONO_TYPE_R4 ? double(*static_cast<const float*>(payload))
                                                            : double(*static_cast<const int32_t*>(payload));
                    converted = mono_value_box(domain, mono_get_double_class(), &d);
                }
                else if (typeCode == MONO_TYPE_R4 && (argumentCode == MONO_TYPE_R8 || argumentCode == MONO_TYPE_I4))
                {
                    float f = argumentCode == MONO_TYPE_R8 ? float(*static_cast<const double*>(payload))
                                                           : float(*static_cast<const int32_t*>(payload));
                    converted = mono_value_box(domain, mono_get_single_class(), &f);
                }
                else if (typeCode == MONO_TYPE_I4 && (argumentCode == MONO_TYPE_R8 || argumentCode == MONO_TYPE_R4))
                {
                    int32_t i = argumentCode == MONO_TYPE_R8 ? int32_t(*static_cast<const double*>(payload))
                                                             : int32_t(*static_cast<const float*>(payload));
                    converted = mono_value_box(domain, mono_get_int32_class(), &i);
                }
                if (converted != nullptr)
                    value = mono_object_unbox(converted);
            }
        }
        else if (typeCode == MONO_TYPE_STRING)
        {
            if (argumentCode == MONO_TYPE_STRING)
                value = argument;
        }
        else if (typeCode == MONO_TYPE_VALUETYPE)
        {
            // A struct must be of exactly the parameter's class, as its bytes are handed over
            // without conversion.
            if (argumentClass == parameterClass)
                value = mono_object_unbox(argument);
        }
        else if (typeCode == MONO_TYPE_CLASS)
        {
            // Interfaces are not considered here, so an argument that matches only through an
            // interface goes to the fallback below.
            if (mono_class_is_subclass_of(argumentClass, parameterClass, false))
                value = argument;
        }
        else if (typeCode == MONO_TYPE_OBJECT)
            value = argument;

        if (mono_thread_current() == nullptr)
        {
            ReportObject("Thread is not attached to scripting runtime", __LINE__,
                         kLogModeError | kLogModeDontExtractStacktrace, 0);
            return nullptr;
        }
        // A non-null value means the argument matched or was converted, so the method can be
        // invoked directly.
        if (value != nullptr)
        {
            void* arguments[1] = {value};
            MonoObject* thrown = nullptr;
            MonoObject* result = mono_runtime_invoke(method->method, instance, arguments, &thrown);
            *exception = reinterpret_cast<MonoException*>(thrown);
            return result;
        }
        ScriptingManager* manager = CurrentScriptingManager();
        ScriptingMethodRecord* invokeMember =
            manager ? manager->GetCommonClasses().Method(kCommonSetupCoroutineInvokeMember) : nullptr;
        if (invokeMember == nullptr)
            return nullptr;
        // The managed helper gets the target, the method's name and the untouched argument, and
        // does the matching itself. It is invoked without a target object, so the instance travels
        // as the first argument.
        void* arguments[3] = {instance, CreateManagedStringFromUtf8(ManagedMethodName(method)), argument};
        MonoObject* thrown = nullptr;
        MonoObject* result = mono_runtime_invoke(invokeMember->method, nullptr, arguments, &thrown);
        *exception = reinterpret_cast<MonoException*>(thrown);
        return result;
    }
    // Reached when the method takes two or more parameters, or takes one and no argument was
    // given. For a method with two parameters and one argument, the text says 1 parameter was
    // passed but 2 are required.
    const EngineString className = ScriptClassName();
    EngineString text =
        FormatToString("Failed to call function %s of class %s\n", ManagedMethodName(method), className.c_str())
            .c_str();
    if (argument == nullptr)
        text += FormatToString("Calling function %s with no parameters but the function requires %d.",
                               ManagedMethodName(method), count)
                    .c_str();
    else
        text += FormatToString("Calling function %s with 1 parameter but the function requires %d.",
                               ManagedMethodName(method), count)
                    .c_str();
    ReportObject(text, __LINE__, kLogModeError, GetInstanceID());
    return nullptr;
}

// Calls the method and, if it returned an enumerator, runs it as a coroutine. Null means that no
// coroutine was started; the method itself may still have run to its end.
NativeCoroutine* MonoBehaviour::CallMethodOrStartCoroutine(ScriptingMethodRecord* method, MonoObject* argument)
{
    MonoObject* instance = GetInstance();
    MonoException* exception = nullptr;
    MonoObject* result = InvokeMethodWithArgument(method, argument, &exception);
    if (exception != nullptr)
    {
        // The ID comes from the managed object and not from this behaviour, which the method may
        // have destroyed before it threw.
        LogManagedException(exception, ManagedObjectInstanceID(instance), "");
        return nullptr;
    }
    // Starting a coroutine uses this object's members, so the instance must have survived the
    // call.
    if (result == nullptr || !IsManagedInstanceAlive(instance))
        return nullptr;
    return BeginCoroutineIfEnumerator(method, result);
}
