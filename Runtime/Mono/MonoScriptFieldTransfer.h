#pragma once
// The script fields of a managed instance through the four transfer kinds:
// the class and its script bases are walked by reflection on every transfer,
// and each field's managed type picks its serialized form.
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

struct CommonScriptingClasses;
class GUIStyle;
class GradientNEW;
struct RectOffset;
template <class T>
class AnimationCurve;

struct ScriptFieldWalkContext
{
    MonoObject* object;       // null only while an element class of a nested array is described
    MonoClass* klass;         // the class level being walked
    unsigned char privateAllowed;
    const CommonScriptingClasses* commonClasses;
    int depth;                // 0 for the script instance
};

void TransferScriptFieldsWrite(StreamWriteTransfer& transfer, MonoObject* instance, MonoClass* klass);
void TransferScriptFieldsRead(StreamReadTransfer& transfer, MonoObject* instance, MonoClass* klass);
void TransferScriptFieldsRemap(ReferenceRemapTransfer& transfer, MonoObject* instance, MonoClass* klass);
void TransferScriptFieldsTypeTree(TypeTreeBuildTransfer& transfer, MonoObject* instance, MonoClass* klass);

bool ClassHasSerializePrivateVariables(MonoClass* klass);
bool FieldHasSerializeField(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass);
// "PPtr<$" + the class's own name + ">".
void MakeScriptPPtrTypeName(char* buffer, size_t size, MonoClass* klass);

// The native records behind the managed RectOffset, GUIStyle, AnimationCurve
// and Gradient wrappers; null for a null wrapper.
RectOffset* NativeRectOffsetOf(MonoObject* wrapper);
GUIStyle* NativeGUIStyleOf(MonoObject* wrapper);
AnimationCurve<float>* NativeAnimationCurveOf(MonoObject* wrapper);
GradientNEW* NativeGradientOf(MonoObject* wrapper);
// The wrappers' internal calls; safe to call more than once.
void RegisterScriptFieldWrapperInternalCalls();
