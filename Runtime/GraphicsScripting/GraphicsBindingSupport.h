#pragma once
// What the graphics binding files share: receivers converted or raised,
// managed arrays made at their final length and read as they lie, and
// property names turned into shader property IDs.
#include <cstddef>
#include <cstring>
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"

template <class T> T& ReceiverOrThrow(MonoObject* self, int classID)
{
    return *static_cast<T*>(ScriptingObjectToObjectOfClassOrThrow(self, classID));
}

// The managed class of a common slot; the engine class of that name when the
// slot is empty.
MonoClass* CommonClassOrNamed(int slot, const char* name);

// A new array of count elements of the class.
MonoArray* NewManagedArray(MonoClass* elementClass, size_t count);
inline MonoArray* NewCommonArray(int slot, const char* name, size_t count)
{
    return NewManagedArray(CommonClassOrNamed(slot, name), count);
}
MonoArray* NewInt32Array(size_t count);

inline size_t ManagedArrayLength(MonoArray* array)
{
    return array != nullptr ? size_t(mono_array_length(array)) : 0;
}

// The first element of a value-type array; null for a null or empty array.
template <class T> T* ManagedArrayData(MonoArray* array)
{
    if (ManagedArrayLength(array) == 0)
        return nullptr;
    return reinterpret_cast<T*>(mono_array_addr_with_size(array, int(sizeof(T)), 0));
}

// A value array of the slot's class filled from count elements.
template <class T> MonoArray* NewFilledArray(int slot, const char* name, const T* data, size_t count)
{
    MonoArray* array = NewCommonArray(slot, name, count);
    if (count != 0 && data != nullptr)
        memcpy(mono_array_addr_with_size(array, int(sizeof(T)), 0), data, sizeof(T) * count);
    return array;
}

// The shader property ID of a managed name: -1 for null; an ASCII name goes
// through a fixed buffer, any other through UTF-8.
int ManagedStringToPropertyID(MonoString* name);
