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

// One object reference in transit; the type name is filled only while a type
// tree is built.
struct ScriptReference
{
    int32_t instanceID;
    char* typeName;
    MonoClass* klass;
};

void TransferScriptFieldsWrite(StreamWriteTransfer& transfer, MonoObject* instance, MonoClass* klass);
void TransferScriptFieldsRead(StreamReadTransfer& transfer, MonoObject* instance, MonoClass* klass);
void TransferScriptFieldsRemap(ReferenceRemapTransfer& transfer, MonoObject* instance, MonoClass* klass);
void TransferScriptFieldsTypeTree(TypeTreeBuildTransfer& transfer, MonoObject* instance, MonoClass* klass);

// One class level and its script bases (topmost first).
void TransferScriptFieldsWriteWalk(const ScriptFieldWalkContext& context, StreamWriteTransfer& transfer);
void TransferScriptFieldsReadWalk(const ScriptFieldWalkContext& context, StreamReadTransfer& transfer);
void TransferScriptFieldsRemapWalk(const ScriptFieldWalkContext& context, ReferenceRemapTransfer& transfer);
void TransferScriptFieldsTypeTreeWalk(const ScriptFieldWalkContext& context, TypeTreeBuildTransfer& transfer);

// An array or list field of the owner; other generic types are skipped.
void TransferScriptArrayFieldWrite(MonoObject* owner, MonoClassField* field, const char* name,
                                   const ScriptFieldWalkContext& context, StreamWriteTransfer& transfer, MonoType* type,
                                   int typeCode, uint32_t metaFlags);
void TransferScriptArrayFieldRead(MonoObject* owner, MonoClassField* field, const char* name,
                                  const ScriptFieldWalkContext& context, StreamReadTransfer& transfer, MonoType* type,
                                  int typeCode, uint32_t metaFlags);
void TransferScriptArrayFieldRemap(MonoObject* owner, MonoClassField* field, const char* name,
                                   const ScriptFieldWalkContext& context, ReferenceRemapTransfer& transfer,
                                   MonoType* type, int typeCode, uint32_t metaFlags);
void TransferScriptArrayFieldTypeTree(MonoObject* owner, MonoClassField* field, const char* name,
                                      const ScriptFieldWalkContext& context, TypeTreeBuildTransfer& transfer,
                                      MonoType* type, int typeCode, uint32_t metaFlags);

// A string field as an engine string, aligned; null as empty.
void TransferScriptStringFieldWrite(MonoObject* owner, MonoClassField* field, const char* name,
                                    StreamWriteTransfer& transfer);

namespace ScriptFieldTransfer
{
// After a class level was read (or remapped with write-back): a walked
// GUIStyle applies its values.
void ApplyGUIStyle(const ScriptFieldWalkContext& context);
}

bool ClassHasSerializePrivateVariables(MonoClass* klass);
bool FieldHasSerializeField(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass);
// "PPtr<$" + the class's own name + ">".
void MakeScriptPPtrTypeName(char* buffer, size_t size, MonoClass* klass);

// The native records behind the managed RectOffset, GUIStyle, AnimationCurve
// and Gradient wrappers; null for a null wrapper.
RectOffset* NativeRectOffsetOf(MonoObject* wrapper);
// The native record behind a wrapper field, its wrapper created when null.
AnimationCurve<float>* AnimationCurveOfField(MonoClassField* field, MonoObject* owner);
GradientNEW* GradientOfField(MonoClassField* field, MonoObject* owner);
RectOffset* RectOffsetOfField(MonoClassField* field, MonoObject* owner);
GUIStyle* GUIStyleOfField(MonoClassField* field, MonoObject* owner);
GUIStyle* NativeGUIStyleOf(MonoObject* wrapper);
AnimationCurve<float>* NativeAnimationCurveOf(MonoObject* wrapper);
GradientNEW* NativeGradientOf(MonoObject* wrapper);
// The wrappers' internal calls; safe to call more than once.
void RegisterScriptFieldWrapperInternalCalls();
