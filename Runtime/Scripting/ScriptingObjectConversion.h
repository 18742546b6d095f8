#pragma once
// From a managed twin back to its engine object. A cached native pointer is
// taken as it is; otherwise the twin's instance ID is resolved (the live
// object, else the one the persistent manager loads) and the object is kept
// only when its class derives from the wanted one. The throwing forms raise
// the empty NullReferenceException for null, dead and wrongly typed twins.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Scripting/TextAsset.h"

// Null unless the object's class derives from classID.
Object* CheckedCastToClassID(Object* object, int classID);
Object* ScriptingObjectToObjectOfClass(MonoObject* managed, int classID);
Object* ScriptingObjectToObjectOfClassOrThrow(MonoObject* managed, int classID);

template <class T, int ClassID>
struct ScriptingObjectConverter
{
    static T* Cast(Object* object) { return static_cast<T*>(CheckedCastToClassID(object, ClassID)); }
    static T* Convert(MonoObject* managed) { return static_cast<T*>(ScriptingObjectToObjectOfClass(managed, ClassID)); }
    static T* ConvertOrThrow(MonoObject* managed)
    {
        return static_cast<T*>(ScriptingObjectToObjectOfClassOrThrow(managed, ClassID));
    }
};

#define RAROD_SCRIPTING_CONVERTERS(Type, classID, castName)                                                           \
    inline Type* castName(Object* object) { return ScriptingObjectConverter<Type, classID>::Cast(object); }           \
    inline Type* ScriptingObjectTo##Type(MonoObject* managed)                                                         \
    {                                                                                                                 \
        return ScriptingObjectConverter<Type, classID>::Convert(managed);                                             \
    }                                                                                                                 \
    inline Type* ScriptingObjectTo##Type##OrThrow(MonoObject* managed)                                                \
    {                                                                                                                 \
        return ScriptingObjectConverter<Type, classID>::ConvertOrThrow(managed);                                      \
    }

RAROD_SCRIPTING_CONVERTERS(Object, CLASS_Object, CheckedObjectCast)
RAROD_SCRIPTING_CONVERTERS(GameObject, CLASS_GameObject, CheckedCastToGameObject)
RAROD_SCRIPTING_CONVERTERS(Component, CLASS_Component, CheckedCastToComponent)
RAROD_SCRIPTING_CONVERTERS(Transform, CLASS_Transform, ObjectAsTransform)
RAROD_SCRIPTING_CONVERTERS(Behaviour, CLASS_Behaviour, CheckedCastToBehaviour)
RAROD_SCRIPTING_CONVERTERS(TextAsset, CLASS_TextAsset, CheckedCastToTextAsset)
RAROD_SCRIPTING_CONVERTERS(MonoBehaviour, CLASS_MonoBehaviour, CheckedCastToMonoBehaviour)
