/*
 * Leads from a managed twin to its engine object, first by the cached pointer and then by the
 * instance ID, with a null-returning form beneath the throwing one.
 */
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingManager.h"

Object* CheckedCastToClassID(Object* object, int classID)
{
    if (object == nullptr || !object->IsDerivedFromClassID(classID))
        return nullptr;
    return object;
}

Object* ScriptingObjectToObjectOfClass(MonoObject* managed, int classID)
{
    if (managed == nullptr)
        return nullptr;
    // A cached pointer was bound by the engine itself: no class test.
    if (Object* cached = ManagedObjectCachedPointerChecked(managed))
        return cached;
    // An ID that resolves to nothing passes through the cast as null, so a dead and a wrongly
    // typed twin give the same answer.
    return CheckedCastToClassID(ResolveInstanceID(ManagedObjectInstanceID(managed)), classID);
}

Object* ScriptingObjectToObjectOfClassOrThrow(MonoObject* managed, int classID)
{
    Object* object = ScriptingObjectToObjectOfClass(managed, classID);
    if (object == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return object;
}
