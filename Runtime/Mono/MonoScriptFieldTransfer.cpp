#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include <climits>
#include <cstring>
#include <vector>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/reflection.h>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const uint32_t kScriptFieldMeta = 0x800;
const uint32_t kScriptBoolMeta = 0x900;
const uint32_t kVectorNodeMeta = 0x200000;
const int kMaxNestingDepth = 7;

typedef std::vector<EngineString, stl_allocator<EngineString, kMemMonoId>> StringVector;
typedef std::vector<uint8_t, stl_allocator<uint8_t, kMemMonoId>> ByteVector;

enum Category
{
    kSkip,
    kBool,
    kByte,
    kInt,
    kFloat,
    kDouble,
    kString,
    kVector2,
    kVector3,
    kVector4,
    kRect,
    kQuaternion,
    kMatrix,
    kBounds,
    kColor,
    kColor32,
    kLayerMask,
    kReference,
    kAnimationCurve,
    kGradient,
    kRectOffsetWrapper,
    kGUIStyleWrapper,
    kNested,
    kList,
    kArray
};

MonoClass* Common(const ScriptFieldWalkContext& context, int slot)
{
    return context.commonClasses ? context.commonClasses->Class(slot) : nullptr;
}

bool IsCommon(const ScriptFieldWalkContext& context, MonoClass* klass, int slot)
{
    MonoClass* common = Common(context, slot);
    return common != nullptr && common == klass;
}

// The value types the engine knows, by exact class.
Category ValueTypeCategory(const ScriptFieldWalkContext& c, MonoClass* k, bool withBounds)
{
    if (IsCommon(c, k, kCommonVector3)) return kVector3;
    if (IsCommon(c, k, kCommonVector2)) return kVector2;
    if (IsCommon(c, k, kCommonVector4)) return kVector4;
    if (IsCommon(c, k, kCommonRect)) return kRect;
    if (IsCommon(c, k, kCommonQuaternion)) return kQuaternion;
    if (IsCommon(c, k, kCommonMatrix4x4)) return kMatrix;
    if (withBounds && IsCommon(c, k, kCommonBounds)) return kBounds;
    if (IsCommon(c, k, kCommonColor)) return kColor;
    if (IsCommon(c, k, kCommonColor32)) return kColor32;
    if (IsCommon(c, k, kCommonLayerMask)) return kLayerMask;
    return kSkip;
}

// Byte or int enums; any other base type is reported with the field's name.
Category EnumCategory(MonoClass* klass, const char* fieldName)
{
    MonoType* base = mono_class_enum_basetype(klass);
    int code = base ? mono_type_get_type(base) : 0;
    if (code == MONO_TYPE_U1)
        return kByte;
    if (code == MONO_TYPE_I4)
        return kInt;
    ErrorStringMsg("Unsupported enum type: %s", fieldName);
    return kSkip;
}

bool IsLoadedScriptImage(MonoImage* image)
{
    if (image == nullptr || image == mono_get_corlib())
        return false;
    MonoManager* manager = CurrentMonoManagerIfAny();
    return manager != nullptr && manager->IndexOfImage(image) != -1;
}

bool NestedClassAccepted(MonoClass* klass)
{
    return (mono_class_get_flags(klass) & MONO_TYPE_ATTR_SERIALIZABLE) != 0 &&
           IsLoadedScriptImage(mono_class_get_image(klass));
}

MonoObject* NewConstructed(MonoClass* klass)
{
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    if (object != nullptr)
        CallDefaultConstructorLogged(object);
    return object;
}

MonoObject* FieldObject(MonoObject* owner, MonoClassField* field)
{
    MonoObject* value = nullptr;
    if (owner != nullptr)
        mono_field_get_value(owner, field, &value);
    return value;
}

// The field's object; a null field gets a new constructed instance. Null
// without an owner.
MonoObject* GetOrCreateFieldObject(MonoClass* klass, MonoClassField* field, MonoObject* owner)
{
    if (owner == nullptr)
        return nullptr;
    MonoObject* value = FieldObject(owner, field);
    if (value == nullptr)
    {
        value = NewConstructed(klass);
        if (value != nullptr)
            mono_field_set_value(owner, field, value);
    }
    return value;
}

// The wrappers keep their native record in their first instance field.
void* NativeOfWrapper(MonoObject* wrapper)
{
    void** slot = ManagedNativeSlot(wrapper);
    return slot != nullptr ? *slot : nullptr;
}

bool ClassDerivesFrom(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr && (klass == base || mono_class_is_subclass_of(klass, base, false));
}

// The managed object of an instance ID, when the field's class can hold it.
MonoObject* ResolveReference(int32_t instanceID, MonoClass* fieldClass, uint32_t transferFlags)
{
    if (instanceID == 0)
        return nullptr;
    MonoObject* object = ManagedWrapperForInstanceID(instanceID, (transferFlags & kTransferOnLoadingThread) != 0);
    if (object == nullptr || !ClassDerivesFrom(mono_object_get_class(object), fieldClass))
        return nullptr;
    return object;
}

int32_t InstanceIDOf(MonoObject* object)
{
    return object ? ManagedObjectInstanceID(object) : 0;
}

EngineString ManagedToEngineString(MonoString* string)
{
    if (string == nullptr)
        return EngineString();
    char* utf8 = mono_string_to_utf8(string);
    EngineString result(utf8 ? utf8 : "");
    mono_free(utf8);
    return result;
}

// Byte sizes of the fixed-size element categories in the stream.
int FixedElementSize(Category category)
{
    switch (category)
    {
    case kInt: case kFloat: case kColor32: case kLayerMask: return 4;
    case kVector2: return 8;
    case kVector3: return 12;
    case kVector4: case kQuaternion: case kColor: case kRect: return 16;
    case kMatrix: return 64;
    default: return 0;
    }
}

bool IsByteElement(Category category) { return category == kByte || category == kBool; }

struct ArrayField
{
    MonoObject* holder;      // the object whose field holds the array or list
    MonoClassField* field;   // that field
    MonoObject* owner;       // holder, or the list object
    MonoClassField* items;   // the array field, or the list's item array
    MonoClass* elementClass;
    int elementCode;
    MonoObject* list;        // null for a plain array
    int32_t* countSlot;      // the list's count, null for a plain array
    bool isList;
};

bool ResolveScriptArrayField(int typeCode, MonoType* type, MonoClassField* field, MonoObject* holder, ArrayField& out)
{
    out = ArrayField{holder, field, holder, field, nullptr, 0, nullptr, nullptr, false};
    MonoType* arrayType = type;
    if (typeCode == MONO_TYPE_GENERICINST)
    {
        MonoClassField* items = GenericListSecondField(typeCode, type);
        if (items == nullptr || mono_type_get_type(mono_field_get_type(items)) != MONO_TYPE_SZARRAY)
            return false;
        MonoClass* listClass = mono_class_from_mono_type(type);
        // The count is the list's "_size" field, found by name.
        MonoClassField* size = mono_class_get_field_from_name(listClass, "_size");
        if (size == nullptr)
            return false;
        out.isList = true;
        out.items = items;
        out.list = FieldObject(holder, field);
        if (out.list == nullptr && holder != nullptr)
            out.list = NewConstructed(listClass);
        out.owner = out.list;
        if (out.list != nullptr)
            out.countSlot = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(out.list) + mono_field_get_offset(size));
        arrayType = mono_field_get_type(items);
    }
    else if (typeCode != MONO_TYPE_SZARRAY)
        return false;
    out.elementClass = mono_class_get_element_class(mono_class_from_mono_type(arrayType));
    out.elementCode = mono_type_get_type(mono_class_get_type(out.elementClass));
    return true;
}

Category ClassifyElement(const ScriptFieldWalkContext& c, const ArrayField& a, const char* fieldName)
{
    MonoClass* k = a.elementClass;
    switch (a.elementCode)
    {
    case MONO_TYPE_U1: return kByte;
    case MONO_TYPE_I4: return kInt;
    case MONO_TYPE_R4: return kFloat;
    case MONO_TYPE_STRING: return kString;
    default: break;
    }
    if (Category v = ValueTypeCategory(c, k, false); v != kSkip)
        return v;
    if (a.elementCode == MONO_TYPE_BOOLEAN)
        return kBool;
    if (IsCommon(c, k, kCommonRectOffset))
        return kRectOffsetWrapper;
    if (IsCommon(c, k, kCommonGUIStyle))
        return kGUIStyleWrapper;
    if (a.elementCode == MONO_TYPE_VALUETYPE && mono_class_is_enum(k))
        return EnumCategory(k, fieldName);
    if (a.elementCode == MONO_TYPE_CLASS)
    {
        if (EngineClassIDOfScriptingClass(k) != -1)
            return kReference;
        return kNested;
    }
    return kSkip;
}

bool PrepareNestedScriptArray(const ScriptFieldWalkContext& c, MonoClass* elementClass)
{
    if (c.depth > kMaxNestingDepth)
        return false;
    uint32_t flags = mono_class_get_flags(elementClass);
    if ((flags & MONO_TYPE_ATTR_ABSTRACT) || (flags & MONO_TYPE_ATTR_INTERFACE))
        return false;
    return NestedClassAccepted(elementClass);
}

int32_t ArrayCount(const ArrayField& a, MonoArray* array)
{
    int32_t length = array ? int32_t(mono_array_length(array)) : 0;
    if (!a.isList)
        return length;
    int32_t count = a.countSlot ? *a.countSlot : 0;
    return count < 0 ? 0 : (count > length ? length : count);
}

MonoArray* ArrayOf(const ArrayField& a)
{
    return reinterpret_cast<MonoArray*>(FieldObject(a.owner, a.items));
}

void StoreArray(const ArrayField& a, MonoArray* array, int32_t count)
{
    if (a.owner == nullptr)
        return;
    mono_field_set_value(a.owner, a.items, array);
    if (a.countSlot)
        *a.countSlot = count;
}

char* ElementAddress(MonoArray* array, int size, int index)
{
    return mono_array_addr_with_size(array, size, index);
}

MonoObject* ElementObject(MonoArray* array, int index)
{
    return mono_array_get(array, MonoObject*, index);
}

MonoArray* NewArray(MonoClass* elementClass, int32_t count)
{
    return mono_array_new(mono_domain_get(), elementClass, uintptr_t(count));
}

// Element i of an array of nested objects, created when null.
MonoObject* ScriptNestedArrayElement(MonoArray* array, MonoClass* elementClass, int index)
{
    MonoObject* element = ElementObject(array, index);
    if (element == nullptr)
    {
        element = NewConstructed(elementClass);
        mono_array_setref(array, index, element);
    }
    return element;
}

void ApplyGUIStyle(const ScriptFieldWalkContext& context)
{
    if (context.object == nullptr || !IsCommon(context, context.klass, kCommonGUIStyle))
        return;
    ScriptingInvocation invocation = ScriptingInvocation::ByName("RarodEngine", "GUIStyle", "Apply");
    invocation.target = context.object;
    invocation.Call();
}

ScriptFieldWalkContext ChildContext(const ScriptFieldWalkContext& parent, MonoObject* object, MonoClass* klass)
{
    return ScriptFieldWalkContext{object, klass, (unsigned char)(ClassHasSerializePrivateVariables(klass) ? 1 : 0),
                                  parent.commonClasses, parent.depth + 1};
}

template <class TransferFunction>
void Walk(const ScriptFieldWalkContext& context, TransferFunction& transfer);

// ---------------------------------------------------------------------------
// Values

template <class T, class TransferFunction>
void TransferNative(TransferFunction& transfer, void* storage, const char* name, uint32_t flags)
{
    transfer.Transfer(*static_cast<T*>(storage), name, flags);
}

template <class TransferFunction>
void TransferLayerMask(TransferFunction& transfer, void* storage, const char* name, uint32_t flags)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.AddNode(name, "BitField", nullptr, flags);
        transfer.AddLeaf("m_Bits", "UInt32", nullptr, 4, 0);
        transfer.EndNode();
    }
    else
        transfer.Transfer(*static_cast<uint32_t*>(storage), name, flags);
}

// Value categories moved in place at the storage; false for other categories.
template <class TransferFunction>
bool TransferValue(TransferFunction& transfer, Category category, void* storage, const char* name, uint32_t flags)
{
    switch (category)
    {
    case kBool: TransferNative<uint8_t>(transfer, storage, name, kScriptBoolMeta); transfer.AlignField(); return true;
    case kByte: TransferNative<uint8_t>(transfer, storage, name, flags); transfer.AlignField(); return true;
    case kInt: TransferNative<int32_t>(transfer, storage, name, flags); return true;
    case kFloat: TransferNative<float>(transfer, storage, name, flags); return true;
    case kDouble: TransferNative<double>(transfer, storage, name, flags); return true;
    case kVector2: TransferNative<Vector2f>(transfer, storage, name, flags | kVectorNodeMeta); return true;
    case kVector3: TransferNative<Vector3f>(transfer, storage, name, flags | kVectorNodeMeta); return true;
    case kVector4: TransferNative<Vector4f>(transfer, storage, name, flags); return true;
    case kRect: TransferNative<Rectf>(transfer, storage, name, flags); return true;
    case kQuaternion: TransferNative<Quaternionf>(transfer, storage, name, flags); return true;
    case kMatrix: TransferNative<Matrix4x4f>(transfer, storage, name, flags); return true;
    case kBounds: transfer.TransferWithTypeString(*static_cast<AABB*>(storage), name, "AABB", flags); return true;
    case kColor: TransferNative<ColorRGBAf>(transfer, storage, name, flags); return true;
    case kColor32: TransferNative<ColorRGBA32>(transfer, storage, name, flags); return true;
    case kLayerMask: TransferLayerMask(transfer, storage, name, flags); return true;
    default: return false;
    }
}

// A string field: the Array node inside carries flag 1.
template <class TransferFunction>
void TransferStringField(TransferFunction& transfer, MonoObject* owner, MonoClassField* field, const char* name)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.AddNode(name, "string", nullptr, kScriptFieldMeta);
        transfer.AddArrayNode("Array", "Array", nullptr, 1);
        transfer.AddLeaf("data", "char", nullptr, 1, 0);
        transfer.EndNodeVariableSize();
        transfer.AlignField();
        transfer.EndNodeVariableSize();
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        EngineString text = ManagedToEngineString(reinterpret_cast<MonoString*>(FieldObject(owner, field)));
        transfer.TransferString(text);
        transfer.AlignField();
    }
    else if constexpr (TransferFunction::IsReading())
    {
        EngineString text;
        transfer.TransferString(text);
        transfer.AlignField();
        MonoString* string = CreateManagedStringFromEngineString(text);
        if (string == nullptr)
            string = mono_string_new(mono_domain_get(), "");
        mono_field_set_value(owner, field, string);
    }
}

template <class TransferFunction>
void TransferReferenceField(TransferFunction& transfer, MonoObject* owner, MonoClassField* field, MonoClass* klass,
                            const char* name)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        char typeName[256];
        MakeScriptPPtrTypeName(typeName, sizeof(typeName), klass);
        int32_t unused = 0;
        transfer.AddNode(name, typeName, nullptr, kScriptFieldMeta);
        transfer.TransferReference(unused);
        transfer.EndNode();
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        int32_t id = InstanceIDOf(FieldObject(owner, field));
        transfer.TransferReference(id, kScriptFieldMeta);
    }
    else if constexpr (TransferFunction::IsReading())
    {
        int32_t id = 0;
        transfer.TransferReference(id, kScriptFieldMeta);
        mono_field_set_value(owner, field, ResolveReference(id, klass, transfer.GetFlags()));
    }
    else
    {
        int32_t id = InstanceIDOf(FieldObject(owner, field));
        transfer.TransferReference(id, kScriptFieldMeta);
        if (transfer.IsWritingBack())
            mono_field_set_value(owner, field, ResolveReference(id, klass, transfer.GetFlags()));
    }
}

// A curve or gradient field: the native object's own transfer under a node
// named after the field. They hold no references, so a remap leaves them be.
template <class Native, class TransferFunction>
void TransferWrappedNative(TransferFunction& transfer, Native* native, const char* name)
{
    if constexpr (!TransferFunction::IsRemapping())
    {
        Native defaults;
        transfer.Transfer(native ? *native : defaults, name, kScriptFieldMeta);
    }
}

template <class TransferFunction>
void TransferRectOffsetValue(TransferFunction& transfer, RectOffset& offset, const char* name, uint32_t flags)
{
    if constexpr (TransferFunction::IsRemapping())
    {
        transfer.PushFieldFlags(flags);
        transfer.PopFieldFlags();
    }
    else
        transfer.Transfer(offset, name, flags);
}

template <class TransferFunction>
void TransferGUIStyleValue(TransferFunction& transfer, GUIStyle& style, const char* name, uint32_t flags)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.AddNode(name, "GUIStyle", nullptr, flags);
        style.TransferTypeTree(transfer);
        transfer.EndNode();
    }
    else if constexpr (TransferFunction::IsRemapping())
    {
        transfer.PushFieldFlags(flags);
        style.TransferRemap(transfer);
        transfer.PopFieldFlags();
    }
    else if constexpr (TransferFunction::IsWriting())
        style.TransferWrite(transfer);
    else
        style.TransferRead(transfer);
}

template <class TransferFunction>
void TransferNestedObject(TransferFunction& transfer, const ScriptFieldWalkContext& child, const char* name)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.AddNode(name, mono_class_get_name(child.klass), nullptr, kScriptFieldMeta);
        Walk(child, transfer);
        transfer.EndNode();
    }
    else if constexpr (TransferFunction::IsRemapping())
    {
        transfer.PushFieldFlags(kScriptFieldMeta);
        Walk(child, transfer);
        transfer.PopFieldFlags();
    }
    else
        Walk(child, transfer);
}

// ---------------------------------------------------------------------------
// Arrays and lists

template <class TransferFunction>
void TypeTreeArrayElement(TransferFunction& transfer, const ScriptFieldWalkContext& context, const ArrayField& a,
                          Category category)
{
    alignas(16) unsigned char dummy[64] = {};
    if (TransferValue(transfer, category == kBool ? kByte : category, dummy, "data", 0))
        return;
    switch (category)
    {
    case kReference:
    {
        char typeName[256];
        MakeScriptPPtrTypeName(typeName, sizeof(typeName), a.elementClass);
        int32_t unused = 0;
        transfer.AddNode("data", typeName, nullptr, 0);
        transfer.TransferReference(unused);
        transfer.EndNode();
        break;
    }
    case kRectOffsetWrapper:
    {
        RectOffset offset;
        transfer.Transfer(offset, "data", 0);
        break;
    }
    case kGUIStyleWrapper:
    {
        GUIStyle style;
        TransferGUIStyleValue(transfer, style, "data", 0);
        break;
    }
    case kNested:
        transfer.AddNode("data", "Generic Mono", nullptr, 0);
        Walk(ChildContext(context, nullptr, a.elementClass), transfer);
        transfer.EndNode();
        break;
    default:
        break;
    }
}

void ArrayFieldTypeTree(TypeTreeBuildTransfer& transfer, const ScriptFieldWalkContext& context, const ArrayField& a,
                        Category category, const char* name)
{
    if (category == kString)
    {
        StringVector unused;
        transfer.AddNode(name, "vector", nullptr, kScriptFieldMeta);
        transfer.TransferSTLStyleArray(unused);
        transfer.EndNode();
        return;
    }
    const char* type = category == kNested ? mono_class_get_name(a.elementClass) : "vector";
    transfer.AddNode(name, type, nullptr, category == kBool ? kScriptBoolMeta : kScriptFieldMeta);
    transfer.AddArrayNode("Array", "Array", nullptr, 0);
    TypeTreeArrayElement(transfer, context, a, category);
    transfer.EndNodeVariableSize();
    if (IsByteElement(category))
        transfer.AlignField();
    transfer.EndNode();
}

void ArrayFieldWrite(StreamWriteTransfer& transfer, const ScriptFieldWalkContext& context, const ArrayField& a,
                     Category category)
{
    MonoArray* array = ArrayOf(a);
    const int32_t count = ArrayCount(a, array);
    if (IsByteElement(category))
    {
        ByteVector bytes(size_t(count), 0);
        if (count)
            memcpy(bytes.data(), ElementAddress(array, 1, 0), size_t(count));
        transfer.TransferByteVector(bytes);
        transfer.AlignField();
        return;
    }
    if (int size = FixedElementSize(category))
    {
        transfer.WriteUInt32(uint32_t(count));
        if (count)
            transfer.WriteDirect(ElementAddress(array, size, 0), size_t(count) * size_t(size));
        return;
    }
    switch (category)
    {
    case kString:
    {
        StringVector strings(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            strings[i] = ManagedToEngineString(reinterpret_cast<MonoString*>(ElementObject(array, i)));
        transfer.TransferStringVector(strings);
        break;
    }
    case kReference:
        transfer.WriteUInt32(uint32_t(count));
        for (int32_t i = 0; i < count; ++i)
        {
            int32_t id = InstanceIDOf(ElementObject(array, i));
            transfer.TransferReference(id);
        }
        break;
    case kRectOffsetWrapper:
        transfer.WriteUInt32(uint32_t(count));
        for (int32_t i = 0; i < count; ++i)
        {
            RectOffset* native = NativeRectOffsetOf(ElementObject(array, i));
            RectOffset zero;
            transfer.Transfer(native ? *native : zero, "data");
        }
        break;
    case kGUIStyleWrapper:
        transfer.WriteUInt32(uint32_t(count));
        for (int32_t i = 0; i < count; ++i)
        {
            GUIStyle* native = NativeGUIStyleOf(ElementObject(array, i));
            GUIStyle defaults;
            (native ? *native : defaults).TransferWrite(transfer);
        }
        break;
    case kNested:
        transfer.WriteUInt32(uint32_t(count));
        for (int32_t i = 0; i < count; ++i)
            Walk(ChildContext(context, ScriptNestedArrayElement(array, a.elementClass, i), a.elementClass), transfer);
        break;
    default:
        break;
    }
}

bool ClassHasInstanceFields(MonoClass* klass)
{
    for (MonoClass* k = klass; k != nullptr; k = mono_class_get_parent(k))
    {
        void* iter = nullptr;
        while (MonoClassField* field = mono_class_get_fields(k, &iter))
            if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) == 0)
                return true;
    }
    return false;
}

// Keeps a nested array that can hold count elements, else stores a new one.
MonoArray* ResizeScriptNestedArray(const ArrayField& a, int32_t count)
{
    MonoArray* array = ArrayOf(a);
    const int32_t length = array ? int32_t(mono_array_length(array)) : -1;
    bool keep;
    if (!a.isList)
        keep = array != nullptr && length == count;
    else
        keep = array != nullptr && length >= count && count >= ArrayCount(a, array);
    if (!keep)
        array = NewArray(a.elementClass, count);
    StoreArray(a, array, count);
    return array;
}

// With a resource image attached, an array that is neither bytes nor strings
// holds an image reference in place of its elements: it is resolved (which
// reports an image that cannot serve it), the image is detached, and no
// elements are taken. True when the array was handled so.
bool ReadScriptArrayFromResourceImage(StreamReadTransfer& transfer, const ArrayField& a, Category category)
{
    if (transfer.GetActiveResourceImage() == nullptr || IsByteElement(category) || category == kString)
        return false;
    const uint32_t count = transfer.ReadUInt32();
    const uint32_t offset = transfer.ReadUInt32();
    const uint64_t elementSize = uint64_t(mono_class_array_element_size(a.elementClass));
    transfer.ResolveResourceImageData(offset, uint64_t(count) * elementSize);
    transfer.SetActiveResourceImage(nullptr);
    // An array of nested objects keeps its current array; the others become empty.
    if (category != kNested)
        StoreArray(a, NewArray(a.elementClass, 0), 0);
    return true;
}

void ArrayFieldRead(StreamReadTransfer& transfer, const ScriptFieldWalkContext& context, const ArrayField& a,
                    Category category)
{
    if (ReadScriptArrayFromResourceImage(transfer, a, category))
        return;
    if (IsByteElement(category))
    {
        ByteVector bytes;
        transfer.TransferByteVector(bytes);
        transfer.AlignField();
        MonoArray* array = NewArray(a.elementClass, int32_t(bytes.size()));
        if (!bytes.empty())
            memcpy(ElementAddress(array, 1, 0), bytes.data(), bytes.size());
        StoreArray(a, array, int32_t(bytes.size()));
        return;
    }
    if (int size = FixedElementSize(category))
    {
        const int32_t count = int32_t(transfer.ReadCheckedCount(size_t(size)));
        MonoArray* array = NewArray(a.elementClass, count);
        if (count)
            transfer.ReadDirect(ElementAddress(array, size, 0), size_t(count) * size_t(size));
        StoreArray(a, array, count);
        return;
    }
    switch (category)
    {
    case kString:
    {
        StringVector strings;
        transfer.TransferStringVector(strings);
        const int32_t count = int32_t(strings.size());
        MonoArray* array = NewArray(a.elementClass, count);
        for (int32_t i = 0; i < count; ++i)
            mono_array_setref(array, i, CreateManagedStringFromEngineStringRef(strings[i]));
        StoreArray(a, array, count);
        break;
    }
    case kReference:
    {
        const int32_t count = int32_t(transfer.ReadCheckedCount(8));
        std::vector<int32_t, stl_allocator<int32_t, kMemMonoId>> ids(size_t(count), 0);
        for (int32_t& id : ids)
            transfer.TransferReference(id);
        MonoArray* array = NewArray(a.elementClass, count);
        for (int32_t i = 0; i < count; ++i)
            mono_array_setref(array, i, ResolveReference(ids[i], a.elementClass, transfer.GetFlags()));
        StoreArray(a, array, count);
        break;
    }
    case kRectOffsetWrapper:
    {
        const int32_t count = int32_t(transfer.ReadCheckedCount(16));
        std::vector<RectOffset, stl_allocator<RectOffset, kMemMonoId>> values(static_cast<size_t>(count));
        for (RectOffset& value : values)
            transfer.Transfer(value, "data");
        MonoArray* array = NewArray(a.elementClass, count);
        for (int32_t i = 0; i < count; ++i)
        {
            MonoObject* wrapper = NewConstructed(a.elementClass);
            if (RectOffset* native = NativeRectOffsetOf(wrapper))
                *native = values[i];
            mono_array_setref(array, i, wrapper);
        }
        StoreArray(a, array, count);
        break;
    }
    case kGUIStyleWrapper:
    {
        const int32_t count = int32_t(transfer.ReadCheckedCount(4));
        std::vector<GUIStyle, stl_allocator<GUIStyle, kMemMonoId>> values(static_cast<size_t>(count));
        for (GUIStyle& value : values)
            value.TransferRead(transfer);
        MonoArray* array = NewArray(a.elementClass, count);
        for (int32_t i = 0; i < count; ++i)
        {
            MonoObject* wrapper = NewConstructed(a.elementClass);
            if (GUIStyle* native = NativeGUIStyleOf(wrapper))
                *native = values[i];
            mono_array_setref(array, i, wrapper);
        }
        StoreArray(a, array, count);
        break;
    }
    case kNested:
    {
        // An element of a class without fields takes no bytes, so only the
        // count's own range can be checked.
        const uint32_t read = transfer.ReadCheckedCount(ClassHasInstanceFields(a.elementClass) ? 1 : 0);
        if (read > uint32_t(INT32_MAX))
        {
            ErrorStringMsg("Script field %s: array count %u is out of range", mono_field_get_name(a.items), read);
            return;
        }
        const int32_t count = int32_t(read);
        MonoArray* array = ResizeScriptNestedArray(a, count);
        for (int32_t i = 0; i < count; ++i)
            Walk(ChildContext(context, ScriptNestedArrayElement(array, a.elementClass, i), a.elementClass), transfer);
        break;
    }
    default:
        break;
    }
}

// Replaces the view's array when it holds none or its count differs.
MonoArray* PrepareStore(const ArrayField& a, MonoArray* array, int32_t count, int32_t newCount)
{
    if (array == nullptr || count != newCount)
        array = NewArray(a.elementClass, newCount);
    return array;
}

void ArrayFieldRemap(ReferenceRemapTransfer& transfer, const ScriptFieldWalkContext& context, const ArrayField& a,
                     Category category)
{
    MonoArray* array = ArrayOf(a);
    const int32_t count = ArrayCount(a, array);
    switch (category)
    {
    case kReference:
    {
        std::vector<int32_t, stl_allocator<int32_t, kMemMonoId>> ids(size_t(count), 0);
        for (int32_t i = 0; i < count; ++i)
            ids[i] = InstanceIDOf(ElementObject(array, i));
        transfer.PushFieldFlags(kScriptFieldMeta);
        for (int32_t& id : ids)
            transfer.TransferReference(id);
        transfer.PopFieldFlags();
        if (!transfer.IsWritingBack())
            break;
        array = PrepareStore(a, array, count, count);
        for (int32_t i = 0; i < count; ++i)
            mono_array_setref(array, i, ResolveReference(ids[i], a.elementClass, transfer.GetFlags()));
        StoreArray(a, array, count);
        break;
    }
    case kRectOffsetWrapper:
    {
        if (!transfer.IsWritingBack())
            break;
        std::vector<RectOffset, stl_allocator<RectOffset, kMemMonoId>> values(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            if (RectOffset* native = NativeRectOffsetOf(ElementObject(array, i)))
                values[i] = *native;
        array = PrepareStore(a, array, count, count);
        for (int32_t i = 0; i < count; ++i)
        {
            if (ElementObject(array, i) == nullptr)
                mono_array_setref(array, i, NewConstructed(a.elementClass));
            if (RectOffset* native = NativeRectOffsetOf(ElementObject(array, i)))
                *native = values[i];
        }
        StoreArray(a, array, count);
        break;
    }
    case kGUIStyleWrapper:
    {
        std::vector<GUIStyle, stl_allocator<GUIStyle, kMemMonoId>> values(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            if (GUIStyle* native = NativeGUIStyleOf(ElementObject(array, i)))
                values[i] = *native;
        transfer.PushFieldFlags(kScriptFieldMeta);
        for (GUIStyle& value : values)
            value.TransferRemap(transfer);
        transfer.PopFieldFlags();
        if (!transfer.IsWritingBack())
            break;
        array = PrepareStore(a, array, count, count);
        for (int32_t i = 0; i < count; ++i)
        {
            if (ElementObject(array, i) == nullptr)
                mono_array_setref(array, i, NewConstructed(a.elementClass));
            if (GUIStyle* native = NativeGUIStyleOf(ElementObject(array, i)))
                *native = values[i];
        }
        StoreArray(a, array, count);
        break;
    }
    case kNested:
        transfer.PushFieldFlags(kScriptFieldMeta);
        for (int32_t i = 0; i < count; ++i)
            Walk(ChildContext(context, ScriptNestedArrayElement(array, a.elementClass, i), a.elementClass), transfer);
        transfer.PopFieldFlags();
        break;
    default:
        break;
    }
}

template <class TransferFunction>
void TransferArrayField(TransferFunction& transfer, const ScriptFieldWalkContext& context, MonoClassField* field,
                        MonoType* type, int typeCode, const char* name)
{
    ArrayField a;
    if (!ResolveScriptArrayField(typeCode, type, field, context.object, a))
        return;
    Category category = ClassifyElement(context, a, name);
    if (category == kSkip || (category == kNested && !PrepareNestedScriptArray(context, a.elementClass)))
        return;
    if constexpr (TransferFunction::IsBuildingTypeTree())
        ArrayFieldTypeTree(transfer, context, a, category, name);
    else if constexpr (TransferFunction::IsWriting())
        ArrayFieldWrite(transfer, context, a, category);
    else if constexpr (TransferFunction::IsReading())
        ArrayFieldRead(transfer, context, a, category);
    else
        ArrayFieldRemap(transfer, context, a, category);
    // A list made for a null field is kept once its elements were handled.
    if (a.isList && a.list != nullptr && context.object != nullptr)
        mono_field_set_value(context.object, field, a.list);
}

// ---------------------------------------------------------------------------
// The walk

Category ClassifyField(const ScriptFieldWalkContext& c, int code, MonoClass* klass, const char* name)
{
    switch (code)
    {
    case MONO_TYPE_BOOLEAN: return kBool;
    case MONO_TYPE_U1: return kByte;
    case MONO_TYPE_I4: return kInt;
    case MONO_TYPE_R4: return kFloat;
    case MONO_TYPE_R8: return kDouble;
    case MONO_TYPE_STRING: return kString;
    case MONO_TYPE_VALUETYPE:
    {
        if (Category v = ValueTypeCategory(c, klass, true); v != kSkip)
            return v;
        if (mono_class_is_enum(klass))
            return EnumCategory(klass, name);
        return kSkip;
    }
    case MONO_TYPE_CLASS:
    {
        if (ClassDerivesFrom(klass, Common(c, kCommonMulticastDelegate)))
            return kSkip;
        if (EngineClassIDOfScriptingClass(klass) != -1)
            return kReference;
        if (IsCommon(c, klass, kCommonAnimationCurve)) return kAnimationCurve;
        if (IsCommon(c, klass, kCommonGradient)) return kGradient;
        if (IsCommon(c, klass, kCommonRectOffset)) return kRectOffsetWrapper;
        if (IsCommon(c, klass, kCommonGUIStyle)) return kGUIStyleWrapper;
        if (klass == c.klass)
            return kSkip;
        return kNested;
    }
    case MONO_TYPE_GENERICINST: return kList;
    case MONO_TYPE_SZARRAY: return kArray;
    default: return kSkip;
    }
}

// Walks one class level's own fields; false when the depth limit ended it early.
template <class TransferFunction>
bool WalkOwnFields(const ScriptFieldWalkContext& context, TransferFunction& transfer)
{
    MonoClass* serializeField = Common(context, kCommonSerializeField);
    void* iter = nullptr;
    while (MonoClassField* field = mono_class_get_fields(context.klass, &iter))
    {
        const uint32_t flags = mono_field_get_flags(field);
        if (flags & (MONO_FIELD_ATTR_STATIC | MONO_FIELD_ATTR_INIT_ONLY | MONO_FIELD_ATTR_NOT_SERIALIZED))
            continue;
        if (((flags & 1) || (flags & 0xF) == 4) && !context.privateAllowed &&
            !FieldHasSerializeField(context.klass, field, serializeField))
            continue;
        MonoType* type = mono_field_get_type(field);
        const int code = mono_type_get_type(type);
        const char* name = mono_field_get_name(field);
        MonoClass* klass = (code == MONO_TYPE_VALUETYPE || code == MONO_TYPE_CLASS) ? mono_class_from_mono_type(type) : nullptr;
        const Category category = ClassifyField(context, code, klass, name);
        if (category == kSkip)
            continue;

        alignas(16) unsigned char dummy[64] = {};
        void* storage = dummy;
        // A type tree records the field's address too (the animation binder
        // writes there); building one never writes through it.
        if (context.object != nullptr)
            storage = reinterpret_cast<char*>(context.object) + mono_field_get_offset(field);
        if (context.object == nullptr && !TransferFunction::IsBuildingTypeTree())
            continue;
        if (TransferValue(transfer, category, storage, name, kScriptFieldMeta))
            continue;

        switch (category)
        {
        case kString:
            TransferStringField(transfer, context.object, field, name);
            break;
        case kReference:
            TransferReferenceField(transfer, context.object, field, klass, name);
            break;
        case kAnimationCurve:
            TransferWrappedNative(transfer, NativeAnimationCurveOf(GetOrCreateFieldObject(klass, field, context.object)),
                                  name);
            break;
        case kGradient:
            TransferWrappedNative(transfer, NativeGradientOf(GetOrCreateFieldObject(klass, field, context.object)), name);
            break;
        case kRectOffsetWrapper:
        {
            RectOffset defaults;
            RectOffset* native = NativeRectOffsetOf(GetOrCreateFieldObject(klass, field, context.object));
            TransferRectOffsetValue(transfer, native ? *native : defaults, name, kScriptFieldMeta);
            break;
        }
        case kGUIStyleWrapper:
        {
            GUIStyle defaults;
            GUIStyle* native = NativeGUIStyleOf(GetOrCreateFieldObject(klass, field, context.object));
            TransferGUIStyleValue(transfer, native ? *native : defaults, name, kScriptFieldMeta);
            break;
        }
        case kNested:
        {
            if (context.depth > kMaxNestingDepth)
                return false;
            if (!NestedClassAccepted(klass))
                break;
            MonoObject* nested = context.object ? GetOrCreateFieldObject(klass, field, context.object) : nullptr;
            if (nested == nullptr && context.object != nullptr)
                break;
            TransferNestedObject(transfer, ChildContext(context, nested, klass), name);
            break;
        }
        case kList:
        case kArray:
            TransferArrayField(transfer, context, field, type, code, name);
            break;
        default:
            break;
        }
    }
    return true;
}

template <class TransferFunction>
void Walk(const ScriptFieldWalkContext& context, TransferFunction& transfer)
{
    MonoClass* parent = mono_class_get_parent(context.klass);
    if (parent != nullptr && parent != Common(context, kCommonMonoBehaviour) &&
        parent != Common(context, kCommonScriptableObject))
    {
        ScriptFieldWalkContext base = context;
        base.klass = parent;
        base.privateAllowed = ClassHasSerializePrivateVariables(parent) ? 1 : 0;
        Walk(base, transfer);
    }
    const bool completed = WalkOwnFields(context, transfer);
    if constexpr (TransferFunction::IsReading())
    {
        if (completed)
            ApplyGUIStyle(context);
    }
    else if constexpr (TransferFunction::IsRemapping())
    {
        if (completed && transfer.IsWritingBack())
            ApplyGUIStyle(context);
    }
}

template <class TransferFunction>
void TransferTop(TransferFunction& transfer, MonoObject* instance, MonoClass* klass)
{
    if (klass == nullptr)
        return;
    MonoManager* manager = CurrentMonoManagerIfAny();
    ScriptFieldWalkContext context{instance, klass, (unsigned char)(ClassHasSerializePrivateVariables(klass) ? 1 : 0),
                                   manager ? &manager->GetCommonClasses() : nullptr, 0};
    Walk(context, transfer);
}

bool HasAttribute(MonoCustomAttrInfo* info, MonoClass* attributeClass)
{
    if (info == nullptr)
        return false;
    bool has = mono_custom_attrs_has_attr(info, attributeClass) != 0;
    mono_custom_attrs_free(info);
    return has;
}
} // namespace

bool ClassHasSerializePrivateVariables(MonoClass* klass)
{
    MonoManager* manager = CurrentMonoManagerIfAny();
    MonoClass* attribute = manager ? manager->GetCommonClasses().Class(kCommonSerializePrivateVariables) : nullptr;
    if (attribute == nullptr || klass == nullptr)
        return false;
    return HasAttribute(mono_custom_attrs_from_class(klass), attribute);
}

bool FieldHasSerializeField(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass)
{
    if (attributeClass == nullptr)
        return false;
    return HasAttribute(mono_custom_attrs_from_field(klass, field), attributeClass);
}

void MakeScriptPPtrTypeName(char* buffer, size_t size, MonoClass* klass)
{
    snprintf(buffer, size, "PPtr<$%s>", klass ? mono_class_get_name(klass) : "");
}

RectOffset* NativeRectOffsetOf(MonoObject* wrapper)
{
    return static_cast<RectOffset*>(NativeOfWrapper(wrapper));
}

GUIStyle* NativeGUIStyleOf(MonoObject* wrapper)
{
    return static_cast<GUIStyle*>(NativeOfWrapper(wrapper));
}

AnimationCurve<float>* NativeAnimationCurveOf(MonoObject* wrapper)
{
    return static_cast<AnimationCurve<float>*>(NativeOfWrapper(wrapper));
}

GradientNEW* NativeGradientOf(MonoObject* wrapper)
{
    return static_cast<GradientNEW*>(NativeOfWrapper(wrapper));
}

void TransferScriptFieldsWrite(StreamWriteTransfer& transfer, MonoObject* instance, MonoClass* klass)
{
    TransferTop(transfer, instance, klass);
}

void TransferScriptFieldsRead(StreamReadTransfer& transfer, MonoObject* instance, MonoClass* klass)
{
    TransferTop(transfer, instance, klass);
}

void TransferScriptFieldsRemap(ReferenceRemapTransfer& transfer, MonoObject* instance, MonoClass* klass)
{
    TransferTop(transfer, instance, klass);
}

void TransferScriptFieldsTypeTree(TypeTreeBuildTransfer& transfer, MonoObject* instance, MonoClass* klass)
{
    TransferTop(transfer, instance, klass);
}
