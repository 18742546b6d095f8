#pragma once
// The native record behind a running coroutine: the enumerator being stepped,
// its owner, the holders of the record (counted), and what it waits for.
#include <cstdint>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class MonoBehaviour;

// What a coroutine may wait on besides the built-in yield instructions. The
// asynchronous operations implement it when they land.
class CoroutineAwaitable
{
public:
    typedef void ResumeCallback(Object* object, void* userData);
    typedef void CleanupCallback(void* userData);
    virtual ~CoroutineAwaitable() {}
    virtual bool IsFinished() const = 0;
    virtual bool HasCoroutineCallback() const = 0;
    // Null callbacks clear it.
    virtual void SetCoroutineCallback(ResumeCallback* resume, Object* object, void* userData,
                                      CleanupCallback* cleanup) = 0;
    virtual void AddReference() = 0;
    virtual void DropReference() = 0;
};

struct NativeCoroutine
{
    ListNode<NativeCoroutine> listNode;
    MonoObject* enumerator;
    uint32_t enumeratorHandle;
    ScriptingMethodRecord* moveNext;
    ScriptingMethodRecord* current;
    MonoBehaviour* behaviour;
    int refCount;
    bool isReferencedByManaged;
    uint8_t isFinished;
    NativeCoroutine* waiter;
    NativeCoroutine* waitingFor;
    CoroutineAwaitable* asyncOperation;

    NativeCoroutine();
    bool IsInList() const { return listNode.IsInList(); }

    static void Step(NativeCoroutine* coroutine);
    static void Resume(Object* object, void* userData);
    static void DropReference(void* userData);
    static MonoObject* CreateManagedCoroutine(NativeCoroutine* coroutine);
    static void ReleaseFromManaged(NativeCoroutine* coroutine);
};

// The native object behind a managed AsyncOperation: null until operations
// land. Tests may install a reader.
typedef CoroutineAwaitable* (*AsyncOperationReader)(MonoObject* operation);
void SetAsyncOperationReader(AsyncOperationReader reader);

// How a coroutine waits on a yielded WWW; the web-request library installs
// it. schedule registers the continuation (resume, cleanup with the user
// data) and answers false when the managed WWW has no download behind it.
// continuation is the delayed call it registers, removed with the
// behaviour's coroutines.
struct CoroutineWWWHooks
{
    bool (*schedule)(MonoObject* www, CoroutineAwaitable::ResumeCallback* resume, Object* behaviour, void* userData,
                     CoroutineAwaitable::CleanupCallback* cleanup) = nullptr;
    CoroutineAwaitable::ResumeCallback* continuation = nullptr;
};
void SetCoroutineWWWHooks(const CoroutineWWWHooks& hooks);

// Records alive (not yet freed), for leak checks.
int LiveNativeCoroutineCount();
// After the managed runtime has shut down: frees the records that only
// managed Coroutine objects still held (they are never finalized now).
void FreeCoroutinesHeldByManagedCode();
