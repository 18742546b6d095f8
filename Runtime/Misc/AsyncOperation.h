/*
 * Leaves completion and progress to subclasses while the base manages lifetime and one callback.
 * Priority and scene activation are optional: the default setters ignore their argument, and the
 * getters return 0 and true.
 */
#pragma once
// The reference-counted base of everything a coroutine can wait on. Made with
// RAROD_NEW under kMemManager; the last DropReference deletes it.
#include <atomic>

class Object;

class AsyncOperation
{
public:
    typedef void CoroutineCallback(Object* behaviour, void* userData);
    typedef void CleanupFunction(void* userData);

    AsyncOperation();
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;
    virtual ~AsyncOperation();

    virtual bool IsFinished() const = 0;
    virtual float Progress() const = 0;
    virtual int GetPriority() const { return 0; }
    virtual void SetPriority(int) {}
    virtual bool MayActivateScene() const { return true; }
    virtual void SetMayActivateScene(bool) {}

    void AddReference();
    void DropReference();
    int GetReferenceCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void SetCoroutineCallback(CoroutineCallback* callback, Object* behaviour, void* userData, CleanupFunction* cleanup);
    bool HasCoroutineCallback() const { return m_Callback != nullptr; }
    void InvokeCoroutineCallback();
    void CancelCoroutineCallback();

private:
    std::atomic<int> m_RefCount;
    // Null means nothing is pending. Invoke and cancel both test this field first, so a clean-up
    // stored without a callback does not run.
    CoroutineCallback* m_Callback;
    CleanupFunction* m_Cleanup;
    void* m_UserData;
    // Held as an ID, not a pointer, so it can be looked up again when the callback is due.
    int m_BehaviourInstanceID;
};
