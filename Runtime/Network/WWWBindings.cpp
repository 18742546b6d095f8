// Native side of the managed WWW class, and the coroutines' wait on it.
#include <cstring>
#include <vector>
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Network/WebRequests.h"
#include "Runtime/Network/iPhoneWWW.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadIdentity.h"

namespace
{
// Held for each touch of g_PendingReleases: finalizers append on their own thread while the main
// thread empties the list.
Mutex g_PendingMutex;
// Each entry stands for one reference that a managed object has already given up. It has to be
// dropped exactly once, by ProcessPendingWWWReleases.
std::vector<WWW*> g_PendingReleases;

// Null has two sources: the object has no native slot, or WWW_CUSTOM_DestroyWWW has already
// cleared it.
WWW* NativeWWW(MonoObject* self)
{
    void** slot = ManagedNativeSlot(self);
    return slot != nullptr ? static_cast<WWW*>(*slot) : nullptr;
}

void SetNativeWWW(MonoObject* self, WWW* www)
{
    if (void** slot = ManagedNativeSlot(self))
        *slot = www;
}

// The getters below use the result unchecked, so they rely on the raise not coming back here with
// a null.
WWW* NativeWWWOrThrow(MonoObject* self)
{
    WWW* www = NativeWWW(self);
    if (www == nullptr)
        RaiseNullReferenceException("The WWW has been disposed");
    return www;
}

// headers is a flat array of name, value, name, value. It becomes a map first, because
// CreateIPhoneWWW starts the request at once and needs all its input by then.
void WWW_CUSTOM_InitWWW(MonoObject* self, MonoString* url, MonoArray* postData, MonoArray* headers)
{
    WWWHeaders map;
    if (headers != nullptr)
    {
        const uintptr_t count = mono_array_length(headers);
        // Testing i + 1 leaves out a last name with no value: 5 elements give the pairs 0-1 and
        // 2-3, and element 4 is ignored. An empty array never enters the loop.
        for (uintptr_t i = 0; i + 1 < count; i += 2)
        {
            MonoString* name = mono_array_get(headers, MonoString*, i);
            MonoString* value = mono_array_get(headers, MonoString*, i + 1);
            if (name == nullptr)
                continue;
            // A name given twice keeps its last value. A null value is stored as an empty one, so
            // the header still reaches the request.
            map[ManagedStringToEngineString(name)] = value != nullptr ? ManagedStringToEngineString(value) : "";
        }
    }
    const EngineString text = url != nullptr ? ManagedStringToEngineString(url) : EngineString();
    const void* bytes = nullptr;
    int length = 0;
    if (postData != nullptr)
    {
        length = int(mono_array_length(postData));
        // A zero-length array has no first element to point at. The null passed instead makes
        // StartConnection treat the request as one without a body.
        bytes = length > 0 ? mono_array_addr(postData, char, 0) : nullptr;
    }
    // bytes points into the managed array. That is enough, because curl takes its own copy of the
    // body (CURLOPT_COPYPOSTFIELDS) before this call returns.
    SetNativeWWW(self, CreateIPhoneWWW(text.c_str(), bytes, length, map, false, 0, 0));
}

// Works at most once per object: the slot is cleared before the reference is given up, so a
// finalizer that runs after an explicit dispose finds null and does nothing. Off the main thread
// the cancel flag is not used; the reference is only queued.
void WWW_CUSTOM_DestroyWWW(MonoObject* self, MonoBoolean cancel)
{
    WWW* www = NativeWWW(self);
    if (www == nullptr)
        return;
    SetNativeWWW(self, nullptr);
    if (CurrentThreadIsMainThread())
    {
        // Cancel has to come first, since dropping the reference may end the native object.
        if (cancel)
            www->Cancel();
        www->DropReference();
        return;
    }
    // A finalizer: the download is let go on the main thread.
    Mutex::AutoLock lock(g_PendingMutex);
    g_PendingReleases.push_back(www);
}

// Every read builds a new managed array, so scripts that keep the result should store it. Before
// the download is done it holds the bytes received so far; with none it is an empty array, not
// null.
MonoArray* WWW_Get_Custom_PropBytes(MonoObject* self)
{
    WWW* www = NativeWWWOrThrow(self);
    const int size = www->GetSize();
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_byte_class(), uintptr_t(size));
    if (size > 0)
        std::memcpy(mono_array_addr(array, char, 0), www->GetData(), size_t(size));
    return array;
}

MonoString* WWW_Get_Custom_PropError(MonoObject* self)
{
    const char* error = NativeWWWOrThrow(self)->GetError();
    // No error becomes a managed null, which scripts can tell apart from an empty text.
    return error != nullptr ? CreateManagedStringFromUtf8(error) : nullptr;
}

MonoBoolean WWW_Get_Custom_PropIsDone(MonoObject* self)
{
    return NativeWWWOrThrow(self)->IsDone();
}

float WWW_Get_Custom_PropProgress(MonoObject* self)
{
    return NativeWWWOrThrow(self)->GetProgress();
}

float WWW_Get_Custom_PropUploadProgress(MonoObject* self)
{
    return NativeWWWOrThrow(self)->GetUploadProgress();
}

MonoString* WWW_Get_Custom_PropUrl(MonoObject* self)
{
    return CreateManagedStringFromUtf8(NativeWWWOrThrow(self)->GetUrl());
}

MonoString* WWW_Get_Custom_PropResponseHeadersString(MonoObject* self)
{
    WWW* www = NativeWWWOrThrow(self);
    return CreateManagedStringFromEngineStringRef(www->GetResponseHeaders());
}

// False means the object was already disposed. Nothing was scheduled then and neither callback was
// handed on, so userData is still the caller's to clean up.
bool ScheduleCoroutineOnWWW(MonoObject* managed, CoroutineAwaitable::ResumeCallback* resume, Object* behaviour,
                            void* userData, CoroutineAwaitable::CleanupCallback* cleanup)
{
    WWW* www = NativeWWW(managed);
    if (www == nullptr)
        return false;
    ScheduleCallWhenWWWDone(www, resume, behaviour, userData, cleanup);
    return true;
}

void Add(const char* name, const void* function)
{
    RegisterInternalCall(name, function);
}
} // namespace

void ProcessPendingWWWReleases()
{
    std::vector<WWW*> pending;
    {
        Mutex::AutoLock lock(g_PendingMutex);
        // The swap keeps the lock short. The references are dropped after it is released, so a
        // destructor run by the drop does not hold up finalizers waiting to queue theirs.
        pending.swap(g_PendingReleases);
    }
    for (WWW* www : pending)
        www->DropReference();
}

void RegisterWWWInternalCalls()
{
    // Both InitializeWebRequests and outside callers come here; the flag makes repeated calls
    // harmless. It is a plain bool, so the calls must come from one thread.
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        // The casts remove all type checking. Each name and parameter list has to agree with the
        // managed declaration by hand, and a change on one side needs the same change on the
        // other.
        Add("RarodEngine.WWW::InitWWW", reinterpret_cast<const void*>(&WWW_CUSTOM_InitWWW));
        Add("RarodEngine.WWW::DestroyWWW", reinterpret_cast<const void*>(&WWW_CUSTOM_DestroyWWW));
        Add("RarodEngine.WWW::get_bytes", reinterpret_cast<const void*>(&WWW_Get_Custom_PropBytes));
        Add("RarodEngine.WWW::get_error", reinterpret_cast<const void*>(&WWW_Get_Custom_PropError));
        Add("RarodEngine.WWW::get_isDone", reinterpret_cast<const void*>(&WWW_Get_Custom_PropIsDone));
        Add("RarodEngine.WWW::get_progress", reinterpret_cast<const void*>(&WWW_Get_Custom_PropProgress));
        Add("RarodEngine.WWW::get_uploadProgress", reinterpret_cast<const void*>(&WWW_Get_Custom_PropUploadProgress));
        Add("RarodEngine.WWW::get_url", reinterpret_cast<const void*>(&WWW_Get_Custom_PropUrl));
        Add("RarodEngine.WWW::get_responseHeadersString",
            reinterpret_cast<const void*>(&WWW_Get_Custom_PropResponseHeadersString));
    }
}

void InitializeWebRequests()
{
    RegisterWWWInternalCalls();
    // Registration happens once, but the hooks are set again on each call, with the same two
    // functions.
    CoroutineWWWHooks hooks;
    hooks.schedule = &ScheduleCoroutineOnWWW;
    hooks.continuation = &WWWContinuationDelayedCall;
    SetCoroutineWWWHooks(hooks);
}
