/*
 * Keeps a thread other than the main one attached to a managed domain for one scope, and detaches
 * it on exit if the attach succeeded.
 */
#pragma once
// Kit threads that call scripts attach to the managed domain for the call.
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/ThreadIdentity.h"

struct AudioScriptThreadAttachment
{
    explicit AudioScriptThreadAttachment(MonoDomain* domain)
    {
        if (!CurrentThreadIsMainThread() && domain != nullptr)
            attached = AttachCurrentThreadToScripting(domain) != nullptr;
    }
    ~AudioScriptThreadAttachment()
    {
        if (attached)
            DetachCurrentThreadFromScripting();
    }
    // A copy would carry the attached flag too and detach the thread twice.
    AudioScriptThreadAttachment(const AudioScriptThreadAttachment&) = delete;
    AudioScriptThreadAttachment& operator=(const AudioScriptThreadAttachment&) = delete;
    bool attached = false;
};
