/*
 * Collects messages from any thread in a mutex-guarded list and delivers them to game objects in
 * one pass. A queued call is copied into a message, resolved to a target by name, then passed to
 * the script hook. The hooks sit in one global that is read without a lock, so replacing them must
 * not overlap with a dispatch. A separate recursive function turns a message's argument into
 * managed objects through caller-supplied callbacks.
 */
#include "Runtime/Input/NativeMessageQueue.h"
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
NativeMessageDelivery g_Delivery = {nullptr, nullptr};
// Nesting level of the running conversion, shared by the recursive calls. It is a plain int, so
// conversions must not run on two threads at once.
int g_ConversionDepth = 0;

void* FindGameObjectInScene(const char* name)
{
    Transform* transform = FindGameObjectByPath(name);
    return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
}
} // namespace

void NativeMessageQueue::Push(int count, const NativeMessage* messages)
{
    Mutex::AutoLock lock(m_Mutex);
    for (int i = 0; i < count; ++i)
        m_Messages.push_back(messages[i]);
}

size_t NativeMessageQueue::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Messages.size();
}

NativeMessageQueue& NativeMessageQueueInstance()
{
    // Made on first use and kept for the process: producers on other threads
    // may still queue while the process ends.
    static NativeMessageQueue* queue = RAROD_NEW(NativeMessageQueue, kMemUtility);
    return *queue;
}

void QueueGameObjectMessage(const char* objectName, const char* methodName, const char* text)
{
    NativeMessage message;
    message.objectName = objectName ? objectName : "";
    message.methodName = methodName ? methodName : "";
    message.value.kind = kNativeMessageText;
    message.value.intValue = -1;
    message.value.floatValue = -1.0f;
    if (text != nullptr)
        message.value.text.assign(text, strlen(text));
    NativeMessageQueueInstance().Push(1, &message);
}

void SetNativeMessageDelivery(const NativeMessageDelivery& delivery)
{
    g_Delivery = delivery;
}

void DispatchNativeMessages(NativeMessageQueue& queue)
{
    // Held for the whole pass, so other producers wait until the handlers return and the final
    // clear cannot drop a message they push meanwhile.
    Mutex::AutoLock lock(queue.m_Mutex);
    // The count is read again each time: a handler may queue more.
    for (size_t i = 0; i < queue.m_Messages.size(); ++i)
    {
        // A copy: a handler's push may move the array.
        const NativeMessage message = queue.m_Messages[i];
        // An installed lookup replaces the scene search entirely: when it returns null, the scene
        // is not tried as well.
        void* target = g_Delivery.findGameObject ? g_Delivery.findGameObject(message.objectName.c_str())
                                                 : FindGameObjectInScene(message.objectName.c_str());
        if (target == nullptr)
        {
            ConsolePrintf("SendMessage: object %s not found!\n", message.objectName.c_str());
            continue;
        }
        const bool received = g_Delivery.sendMessageToScripts &&
                              g_Delivery.sendMessageToScripts(target, message.methodName.c_str(), message.value);
        if (!received)
            ConsolePrintf("SendMessage: object %s does not have receiver for function %s!\n",
                          message.objectName.c_str(), message.methodName.c_str());
    }
    queue.m_Messages.clear();
}

void* NativeMessageValueToManaged(const NativeMessageValue& value, const ManagedValueFactory& factory)
{
    // The outermost value enters at depth 0 and the tenth level at depth 9; an eleventh finds 10
    // and yields null, which its parent array stores as the element. Returning before the
    // increment keeps the counter balanced.
    if (g_ConversionDepth + 1 > 10)
        return nullptr;
    ++g_ConversionDepth;
    void* result = nullptr;
    switch (value.kind)
    {
    case kNativeMessageInt:
        result = factory.boxInt(value.intValue);
        break;
    case kNativeMessageFloat:
        result = factory.boxFloat(value.floatValue);
        break;
    case kNativeMessageText:
        result = factory.makeString(value.text.data(), int32_t(value.text.size()));
        break;
    case kNativeMessageArray:
        result = factory.makeObjectArray(int32_t(value.array.size()));
        for (size_t i = 0; i < value.array.size(); ++i)
            factory.setArrayElement(result, int32_t(i), NativeMessageValueToManaged(value.array[i], factory));
        break;
    default:
        break;
    }
    --g_ConversionDepth;
    return result;
}
