#pragma once
// Messages that native code asks to have delivered to a named game object's
// scripts: queued from any thread, delivered once per frame on the main
// thread by DispatchNativeMessages.
//
// Delivery finds the game object by name or path in the scene
// (FindGameObjectByPath) and hands the call to the scripting bridge through a
// hook the player installs; without that hook no object has a receiver. Both
// can be replaced (SetNativeMessageDelivery).
#include <cstdint>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/EngineString.h"

enum NativeMessageValueKind
{
    kNativeMessageNone = 1,
    kNativeMessageInt = 2,
    kNativeMessageFloat = 3,
    kNativeMessageText = 4,
    kNativeMessageArray = 5
};

// One argument value; copies are deep.
struct NativeMessageValue
{
    int32_t kind = kNativeMessageNone;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    EngineString text;
    std::vector<NativeMessageValue, stl_allocator<NativeMessageValue, kMemUtilityId>> array;
};

struct NativeMessage
{
    EngineString objectName;
    EngineString methodName;
    NativeMessageValue value;
};

class NativeMessageQueue
{
  public:
    // Appends copies of the messages under the mutex.
    void Push(int count, const NativeMessage* messages);
    size_t Size();
    Mutex& GetMutex() { return m_Mutex; }

  private:
    friend void DispatchNativeMessages(NativeMessageQueue& queue);
    Mutex m_Mutex;
    std::vector<NativeMessage, stl_allocator<NativeMessage, kMemUtilityId>> m_Messages;
};

NativeMessageQueue& NativeMessageQueueInstance();

// Queues one message whose value is the text (kind 4, integer -1, float -1).
// Null texts count as empty. Any thread.
void QueueGameObjectMessage(const char* objectName, const char* methodName, const char* text);

// Delivers and removes every queued message, in arrival order; messages queued
// by a handler during delivery are delivered in the same pass. Main thread.
void DispatchNativeMessages(NativeMessageQueue& queue);

struct NativeMessageDelivery
{
    // The game object of that name or slash-separated path, or null; null
    // here means the scene's own lookup (the GameObject).
    void* (*findGameObject)(const char* name);
    // Calls the method on the object's scripts with the value; false when no
    // script of the object has the method.
    bool (*sendMessageToScripts)(void* gameObject, const char* methodName, const NativeMessageValue& value);
};
void SetNativeMessageDelivery(const NativeMessageDelivery& delivery);

// How the scripting bridge turns a value into a managed object.
struct ManagedValueFactory
{
    void* (*boxInt)(int32_t value);
    void* (*boxFloat)(float value);
    void* (*makeString)(const char* bytes, int32_t length);
    void* (*makeObjectArray)(int32_t count);
    void (*setArrayElement)(void* array, int32_t index, void* element);
};
// Null for kind 1, unknown kinds and values nested more than 10 levels deep.
void* NativeMessageValueToManaged(const NativeMessageValue& value, const ManagedValueFactory& factory);
