/*
 * Runs script enumerators as coroutines, with one native record per started enumerator.
 * MakeCoroutine creates the record and takes the first step; Step calls the script's MoveNext, and
 * ProcessCurrent picks from the yielded object what wakes the coroutine next: a delayed call,
 * another coroutine, a WWW hook or an asynchronous operation. Whatever will wake a record holds a
 * counted reference to it, so a coroutine with nothing left to wake it is torn down when its count
 * reaches zero. A managed Coroutine object holds its record through a separate flag instead.
 * ReleaseFromManaged may run on another thread and then leaves its work for the next
 * MakeCoroutine.
 */
#include "Runtime/Mono/Coroutine.h"
#include <cstring>
#include <unordered_set>
#include <vector>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/FiniteNumbers.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Records allocated and not yet freed, so it includes finished coroutines that a managed object
// still holds.
int g_LiveCoroutines = 0;
AsyncOperationReader g_AsyncOperationReader = nullptr;
CoroutineWWWHooks g_WWWHooks;

// Managed Coroutine objects are finalized on the collector's thread; their
// records are freed on the main thread, which owns every record.
Mutex g_PendingReleaseMutex;
std::vector<NativeCoroutine*> g_PendingReleases;
// Records a managed Coroutine object points at (main thread): the collector's
// heap is not native memory, and when the runtime shuts down without
// finalizing them these are freed here. Never destroyed: records can be
// alive until the process ends.
std::unordered_set<NativeCoroutine*>& HeldByManaged()
{
    static std::unordered_set<NativeCoroutine*>* held = new std::unordered_set<NativeCoroutine*>();
    return *held;
}

void Report(const char* text, int line, unsigned mode, int instanceID)
{
    EmitLogMessage(text, 0, "", line, mode, instanceID, 0);
}

const CommonScriptingClasses* Common()
{
    ScriptingManager* manager = CurrentScriptingManager();
    return manager ? &manager->GetCommonClasses() : nullptr;
}

// Subclasses match too. Without a scripting manager the answer is false for every slot, and
// ProcessCurrent then falls through to its one-frame wait.
bool IsOfCommonClass(ScriptingClassPtr klass, int slot)
{
    const CommonScriptingClasses* common = Common();
    ScriptingClassPtr base = common ? common->Class(slot) : nullptr;
    return base != nullptr && mono_class_is_subclass_of(klass, base, false);
}

// The first field of a managed yield object, after the runtime's header.
template <class T>
T FirstField(MonoObject* object)
{
    MonoClass* klass = mono_object_get_class(object);
    void* iter = nullptr;
    MonoClassField* field = mono_class_get_fields(klass, &iter);
    // A class without fields gives a zero value: a wait of 0 seconds, or a null coroutine pointer.
    if (field == nullptr)
        return T();
    T value;
    std::memcpy(&value, reinterpret_cast<char*>(object) + mono_field_get_offset(field), sizeof(T));
    return value;
}

void SetFirstField(MonoObject* object, void* value)
{
    MonoClass* klass = mono_object_get_class(object);
    void* iter = nullptr;
    if (MonoClassField* field = mono_class_get_fields(klass, &iter))
        std::memcpy(reinterpret_cast<char*>(object) + mono_field_get_offset(field), &value, sizeof(value));
}

void FreeRecord(NativeCoroutine* coroutine)
{
    HeldByManaged().erase(coroutine);
    --g_LiveCoroutines;
    RAROD_DELETE(coroutine, kMemMono);
}

void ProcessPendingReleases()
{
    std::vector<NativeCoroutine*> pending;
    {
        // The lock covers just the swap, so a finalizer queueing another record is not held up
        // while these are released.
        Mutex::AutoLock lock(g_PendingReleaseMutex);
        pending.swap(g_PendingReleases);
    }
    for (NativeCoroutine* coroutine : pending)
        NativeCoroutine::ReleaseFromManaged(coroutine);
}

void AddContinuation(NativeCoroutine* coroutine, float delay, int mode)
{
    // This reference belongs to the queued call. DropReference is handed over as its cleanup
    // function, which is how the count comes back down.
    ++coroutine->refCount;
    DelayedCallManagerInstance().AddDelayedCall(&NativeCoroutine::Resume, PPtr<Object>(coroutine->behaviour), delay,
                                           coroutine, 0.0f, &NativeCoroutine::DropReference, mode);
}

const int kNextFrameMode = kWaitForNextFrame | kRunDynamicFrameRate;

bool MoveNext(NativeCoroutine* coroutine, bool& threw)
{
    ScriptingInvocation invocation(coroutine->moveNext);
    invocation.target = coroutine->enumerator;
    invocation.logContextObject = coroutine->behaviour;
    MonoException* exception = nullptr;
    const bool result = invocation.CallBoolean(&exception);
    threw = exception != nullptr;
    // An exception also reads as "did not move", so a caller that must tell a failure from a
    // normal end has to look at threw.
    return result && !threw;
}

// Expects a non-null behaviour and a reference held further up the call chain, since Step has
// already dropped its own. A path that returns without taking a new reference ends the coroutine
// once that outer reference goes; this is what happens when reading Current throws.
void ProcessCurrent(NativeCoroutine* coroutine)
{
    ScriptingInvocation invocation(coroutine->current);
    invocation.target = coroutine->enumerator;
    invocation.logContextObject = coroutine->behaviour;
    MonoException* exception = nullptr;
    MonoObject* yielded = invocation.CallCatching(&exception);
    if (exception != nullptr)
        return;
    if (yielded == nullptr)
    {
        AddContinuation(coroutine, 0.0f, kNextFrameMode);
        return;
    }
    ScriptingClassPtr klass = mono_object_get_class(yielded);
    if (IsOfCommonClass(klass, kCommonWaitForSeconds))
    {
        // A wait that never ends would be refused by the queue and end the
        // coroutine without a word; it resumes at the next frame instead.
        const float seconds = FirstField<float>(yielded);
        AddContinuation(coroutine, CheckDelay(seconds, "WaitForSeconds") ? seconds : 0.0f, kNextFrameMode);
        return;
    }
    if (IsOfCommonClass(klass, kCommonWaitForFixedUpdate))
    {
        AddContinuation(coroutine, 0.0f, kRunFixedFrameRate);
        return;
    }
    if (IsOfCommonClass(klass, kCommonWaitForEndOfFrame))
    {
        AddContinuation(coroutine, 0.0f, kEndOfFrame);
        return;
    }
    if (IsOfCommonClass(klass, kCommonCoroutine))
    {
        NativeCoroutine* other = FirstField<NativeCoroutine*>(yielded);
        if (other == nullptr || other->isFinished)
        {
            // There is nothing to wait for, so the next step runs at once, nested in this call,
            // and not a frame later. No reference is added because the outer caller's still covers
            // it.
            NativeCoroutine::Resume(coroutine->behaviour, coroutine);
            return;
        }
        // A record has room for one waiter. The second coroutine to yield on it gets this message
        // and no continuation, so it ends instead of waiting.
        if (other->waiter != nullptr)
        {
            Report("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait "
                   "for another coroutine!",
                   319, kLogModeLog, coroutine->behaviour->GetInstanceID());
            return;
        }
        // The link between the two records owns this reference. Both directions are stored so that
        // whichever side goes first can clear the other's pointer; Step, DropReference and
        // CancelAllCoroutines each undo the link.
        ++coroutine->refCount;
        other->waiter = coroutine;
        coroutine->waitingFor = other;
        return;
    }
    if (IsOfCommonClass(klass, kCommonWWW))
    {
        // Without a download behind it the coroutine is not continued.
        if (g_WWWHooks.schedule == nullptr)
            return;
        // The reference is taken before the hook sees the record. If the hook declines, a plain
        // decrement is enough, because the outer caller's reference keeps the count above zero.
        ++coroutine->refCount;
        if (!g_WWWHooks.schedule(yielded, &NativeCoroutine::Resume, coroutine->behaviour, coroutine,
                                 &NativeCoroutine::DropReference))
            --coroutine->refCount;
        return;
    }
    if (IsOfCommonClass(klass, kCommonAsyncOperation) && g_AsyncOperationReader != nullptr)
    {
        if (CoroutineAwaitable* operation = g_AsyncOperationReader(yielded))
        {
            if (operation->IsFinished())
            {
                AddContinuation(coroutine, 0.0f, kNextFrameMode);
                return;
            }
            // The callback slot is already taken, and overwriting it would strand the first
            // coroutine. Unlike a second waiter on a coroutine, this one carries on at the next
            // frame.
            if (operation->HasCoroutineCallback())
            {
                Report("This asynchronous operation is already being yielded from another coroutine. An asynchronous "
                       "operation can only be yielded once.",
                       359, kLogModeError, 0);
                AddContinuation(coroutine, 0.0f, kNextFrameMode);
                return;
            }
            ++coroutine->refCount;
            operation->SetCoroutineCallback(&NativeCoroutine::Resume, coroutine->behaviour, coroutine,
                                            &NativeCoroutine::DropReference);
            coroutine->asyncOperation = operation;
            operation->AddReference();
            return;
        }
    }
    // Any other yielded object, including an asynchronous operation that the reader cannot resolve
    // or for which no reader is set, means waiting one frame.
    AddContinuation(coroutine, 0.0f, kNextFrameMode);
}
} // namespace

void SetAsyncOperationReader(AsyncOperationReader reader)
{
    g_AsyncOperationReader = reader;
}

void SetCoroutineWWWHooks(const CoroutineWWWHooks& hooks)
{
    g_WWWHooks = hooks;
}

int LiveNativeCoroutineCount()
{
    return g_LiveCoroutines;
}

NativeCoroutine::NativeCoroutine()
    : listNode(this), enumerator(nullptr), enumeratorHandle(0), moveNext(nullptr), current(nullptr),
      behaviour(nullptr), refCount(0), isReferencedByManaged(false), isFinished(0), waiter(nullptr),
      waitingFor(nullptr), asyncOperation(nullptr)
{
}

// Advances the coroutine once. The extra reference keeps the record alive while script code runs,
// since that code may cancel this very coroutine.
void NativeCoroutine::Step(NativeCoroutine* coroutine)
{
    ++coroutine->refCount;
    bool threw = false;
    const bool moved = MoveNext(coroutine, threw);
    // The count is read before the drop because the drop may free the record. A count of 1 means
    // Step held the last reference: others went during MoveNext, and the record must not be
    // touched again. A resumed coroutine normally shows 2, its own and that of whatever woke it.
    const int count = coroutine->refCount;
    DropReference(coroutine);
    if (count == 1 || threw)
        return;
    if (moved)
    {
        // The behaviour is null when the script cancelled its coroutines during MoveNext; what it
        // yielded is then ignored.
        if (coroutine->behaviour != nullptr)
            ProcessCurrent(coroutine);
        return;
    }
    if (NativeCoroutine* waiter = coroutine->waiter)
    {
        // The link is cleared before the waiter runs, because its step may start waiting for
        // another coroutine and set waitingFor anew. The reference the link owned is dropped only
        // after that step, so the waiter stays alive throughout.
        waiter->waitingFor = nullptr;
        coroutine->waiter = nullptr;
        if (waiter->behaviour != nullptr)
            Step(waiter);
        DropReference(waiter);
    }
}

void NativeCoroutine::Resume(Object* object, void* userData)
{
    NativeCoroutine* coroutine = static_cast<NativeCoroutine*>(userData);
    // The object passed back must still be the coroutine's behaviour. Cancelling sets behaviour to
    // null, so a late wake-up is reported here and runs no script code.
    if (coroutine->behaviour == object && object != nullptr)
        Step(coroutine);
    else
        Report("Coroutine continue failure", 62, kLogModeError, 0);
}

// Gives up one reference and, at zero, takes the coroutine apart. The record itself survives if a
// managed object still points at it, with isFinished set so that a later yield on it continues at
// once.
void NativeCoroutine::DropReference(void* userData)
{
    NativeCoroutine* coroutine = static_cast<NativeCoroutine*>(userData);
    if (--coroutine->refCount > 0)
        return;
    coroutine->isFinished = 1;
    // A normal end has already detached the waiter in Step. One still here was waiting on a
    // coroutine that threw or was cancelled; it loses the link's reference without being resumed.
    if (NativeCoroutine* waiter = coroutine->waiter)
    {
        coroutine->waiter = nullptr;
        DropReference(waiter);
    }
    if (NativeCoroutine* awaited = coroutine->waitingFor)
    {
        awaited->waiter = nullptr;
        coroutine->waitingFor = nullptr;
    }
    coroutine->listNode.RemoveFromList();
    if (CoroutineAwaitable* operation = coroutine->asyncOperation)
    {
        // Clears the callback first, so the operation does not keep a pointer to a record that may
        // be freed below.
        operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        operation->DropReference();
        coroutine->asyncOperation = nullptr;
    }
    if (coroutine->enumeratorHandle != 0)
    {
        FreeGCHandle(coroutine->enumeratorHandle);
        coroutine->enumeratorHandle = 0;
        coroutine->enumerator = nullptr;
    }
    if (!coroutine->isReferencedByManaged)
        FreeRecord(coroutine);
}

// Wraps a running coroutine for scripts by storing the raw record pointer in the object's first
// field, where ProcessCurrent reads it back. A null record, as from a coroutine that ended in its
// first step, gives a null object.
MonoObject* NativeCoroutine::CreateManagedCoroutine(NativeCoroutine* coroutine)
{
    if (coroutine == nullptr)
        return nullptr;
    const CommonScriptingClasses* common = Common();
    ScriptingClassPtr klass = common ? common->Class(kCommonCoroutine) : nullptr;
    if (klass == nullptr)
        return nullptr;
    MonoObject* managed = NewManagedObject(klass);
    coroutine->isReferencedByManaged = true;
    HeldByManaged().insert(coroutine);
    SetFirstField(managed, coroutine);
    return managed;
}

void NativeCoroutine::ReleaseFromManaged(NativeCoroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    if (!CurrentThreadIsMainThread())
    {
        Mutex::AutoLock lock(g_PendingReleaseMutex);
        g_PendingReleases.push_back(coroutine);
        return;
    }
    if (!coroutine->isReferencedByManaged)
        return;
    // The coroutine is still running, so only the managed claim is withdrawn; DropReference frees
    // the record when the count reaches zero. At a count of zero that teardown has already
    // happened and the record is freed here.
    if (coroutine->refCount > 0)
    {
        coroutine->isReferencedByManaged = false;
        HeldByManaged().erase(coroutine);
        return;
    }
    if (coroutine->IsInList())
        Report("coroutine->IsInList()", 148, kLogModeError, 0);
    coroutine->listNode.RemoveFromList();
    FreeRecord(coroutine);
}

// ---------------------------------------------------------------------------
// Starting and cancelling, on the behaviour

void FreeCoroutinesHeldByManagedCode()
{
    {
        // Queued records are still in the held set, so the loop below deals with them. Leaving
        // them queued would release them a second time later.
        Mutex::AutoLock lock(g_PendingReleaseMutex);
        g_PendingReleases.clear();
    }
    // Iterates over a copy because the loop erases from the set.
    std::vector<NativeCoroutine*> held(HeldByManaged().begin(), HeldByManaged().end());
    for (NativeCoroutine* coroutine : held)
    {
        coroutine->isReferencedByManaged = false;
        HeldByManaged().erase(coroutine);
        if (coroutine->refCount <= 0)
        {
            coroutine->listNode.RemoveFromList();
            FreeRecord(coroutine);
        }
    }
}

NativeCoroutine* MonoBehaviour::MakeCoroutine(MonoObject* enumerator, ScriptingMethodRecord* method)
{
    ProcessPendingReleases();
    ScriptingManager* manager = CurrentScriptingManager();
    ScriptingMethodRecord* moveNext = nullptr;
    ScriptingMethodRecord* current = nullptr;
    if (manager != nullptr && enumerator != nullptr)
    {
        const CommonScriptingClasses& common = manager->GetCommonClasses();
        // The common methods are those of the IEnumerator interface; they are resolved to the
        // implementations in this enumerator's own class.
        if (ScriptingMethodRecord* m = common.Method(kCommonIEnumeratorMoveNext))
            moveNext = ResolveVirtualMethodRecord(enumerator, m, manager->GetMethodLookup());
        if (ScriptingMethodRecord* c = common.Method(kCommonIEnumeratorCurrent))
            current = ResolveVirtualMethodRecord(enumerator, c, manager->GetMethodLookup());
    }
    if (moveNext == nullptr || current == nullptr)
    {
        if (method != nullptr)
            EmitLogMessage(FormatToString("Coroutine '%s' couldn't be started!", ManagedMethodName(method)).c_str(), 0,
                           "", 761, kLogModeLog, GetInstanceID(), 0);
        else
            EmitLogMessage("Coroutine couldn't be started!", 0, "", 761, kLogModeLog, GetInstanceID(), 0);
        return nullptr;
    }
    NativeCoroutine* coroutine = RAROD_NEW(NativeCoroutine, kMemMono);
    ++g_LiveCoroutines;
    coroutine->enumerator = enumerator;
    // The record keeps a raw pointer in native memory, which the collector neither sees nor
    // updates; the pinned handle keeps the object alive and in place.
    coroutine->enumeratorHandle = NewPinnedGCHandle(enumerator);
    coroutine->moveNext = moveNext;
    coroutine->current = current;
    coroutine->behaviour = this;
    // This function's own reference, held over the first step. If the script yields null, Step
    // goes 1 to 2 and back to 1, the continuation makes it 2, and the record is returned. If the
    // enumerator ends at once the count stays 1, the drop frees the record and the result is null.
    coroutine->refCount = 1;
    m_ActiveCoroutines.push_back(coroutine->listNode);

    NativeCoroutine::Step(coroutine);
    const int count = coroutine->refCount;
    NativeCoroutine::DropReference(coroutine);
    return count >= 2 ? coroutine : nullptr;
}

NativeCoroutine* MonoBehaviour::BeginCoroutineIfEnumerator(ScriptingMethodRecord* method, MonoObject* result)
{
    ScriptingManager* manager = CurrentScriptingManager();
    ScriptingClassPtr enumeratorClass = manager ? manager->GetCommonClasses().Class(kCommonIEnumerator) : nullptr;
    // The method's declared return type must be exactly IEnumerator; one declared with a class
    // that implements it starts no coroutine here.
    if (result == nullptr || enumeratorClass == nullptr || ManagedMethodReturnClass(method) != enumeratorClass)
        return nullptr;
    return MakeCoroutine(result, method);
}

MonoObject* MonoBehaviour::BeginCoroutineFromEnumerator(MonoObject* enumerator)
{
    if (!IsGameObjectActive())
    {
        EmitLogMessage(
            FormatToString("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName())
                .c_str(),
            0, "", 824, kLogModeError, GetInstanceID(), 0);
        return nullptr;
    }
    return NativeCoroutine::CreateManagedCoroutine(MakeCoroutine(enumerator, nullptr));
}

MonoObject* MonoBehaviour::BeginCoroutineByName(const char* name, MonoObject* argument)
{
    return NativeCoroutine::CreateManagedCoroutine(RunCoroutineByName(name, argument));
}

NativeCoroutine* MonoBehaviour::RunCoroutineByName(const char* name, MonoObject* argument)
{
    if (!IsGameObjectActive())
    {
        EmitLogMessage(FormatToString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!",
                                      name, GetName())
                           .c_str(),
                       0, "", 971, kLogModeError, GetInstanceID(), 0);
        return nullptr;
    }
    ScriptingMethodRecord* method = MethodByName(name);
    if (method == nullptr)
    {
        EmitLogMessage(FormatToString("Coroutine '%s' couldn't be started!", name).c_str(), 0, "", 978,
                       kLogModeError, GetInstanceID(), 0);
        return nullptr;
    }
    return CallMethodOrStartCoroutine(method, argument);
}

void MonoBehaviour::CancelAllCoroutines()
{
    if (m_ActiveCoroutines.empty())
        return;
    // Queued wake-ups go first, while the behaviour still identifies them. With no WWW
    // continuation installed, Resume is simply passed twice.
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->RemoveCallsWithEither(PPtr<Object>(this), &NativeCoroutine::Resume,
                                       g_WWWHooks.continuation ? g_WWWHooks.continuation : &NativeCoroutine::Resume);
    while (!m_ActiveCoroutines.empty())
    {
        NativeCoroutine* coroutine = m_ActiveCoroutines.first()->GetOwner();
        // Unlinking before anything else lets the loop end even if other references keep the
        // record alive.
        coroutine->listNode.RemoveFromList();
        // A coroutine that is cancelling itself from inside MoveNext is still on the stack; Step
        // sees the null behaviour and does not continue it.
        coroutine->behaviour = nullptr;
        if (NativeCoroutine* awaited = coroutine->waitingFor)
        {
            // Clearing the awaited side first matters, since otherwise its own teardown would drop
            // this same reference again.
            awaited->waiter = nullptr;
            coroutine->waitingFor = nullptr;
            NativeCoroutine::DropReference(coroutine);
        }
        else if (coroutine->asyncOperation != nullptr)
            NativeCoroutine::DropReference(coroutine);
    }
}
