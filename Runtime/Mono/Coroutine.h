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

// Records alive (not yet freed), for leak checks.
int LiveNativeCoroutineCount();
