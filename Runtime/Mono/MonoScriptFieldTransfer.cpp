/*
 * Moves the fields of managed script objects in and out of the engine's serialized data by walking
 * Mono's class metadata. The same templates serve four passes: writing, reading, remapping
 * references and building a type tree. A walk starts at the base class, picks the serialized
 * fields and gives each a category that decides how it moves: in place, through a wrapper's native
 * record, as an instance ID, or by a deeper walk. String and array data carry no field names in
 * the stream, so all passes must take the same fields in the same order. Reading and write-back
 * store new managed objects; other passes may also fill null fields.
 */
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
// A bool field or bool array gets kScriptBoolMeta in place of the flags its caller passed. The
// vector flag is added to the caller's flags for Vector2 and Vector3.
const uint32_t kScriptFieldMeta = 0x800;
const uint32_t kScriptBoolMeta = 0x900;
const uint32_t kVectorNodeMeta = 0x200000;
// A walk at depth 0 to 7 may open nested objects, so the deepest object walked has depth 8. Since
// null nested objects are created on the way, this limit is what ends a cycle such as class A
// holding a B that holds an A.
const int kMaxNestingDepth = 7;

typedef std::vector<EngineString, stl_allocator<EngineString, kMemMonoId>> StringVector;
typedef std::vector<uint8_t, stl_allocator<uint8_t, kMemMonoId>> ByteVector;

// How a field or an array element is moved. kSkip means that it is not serialized; from
// ValueTypeCategory it only means that no known value type matched and the caller should go on
// testing.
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
    // The null test keeps a missing common class from matching a null klass.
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
    // Bounds are taken as a single field only. For array elements withBounds is false, so a Bounds
    // array ends as kSkip and is left out.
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
    // Core library classes are refused even when they are marked serializable; a class must come
    // from an image that the MonoManager has in its list.
    if (image == nullptr || image == mono_get_corlib())
        return false;
    MonoManager* manager = CurrentMonoManagerIfAny();
    return manager != nullptr && manager->IndexOfImage(image) != -1;
}

bool NestedClassAccepted(MonoClass* klass)
{
    // Both conditions are needed: the class carries the serializable flag, and it lives in a
    // loaded script assembly.
    return (mono_class_get_flags(klass) & MONO_TYPE_ATTR_SERIALIZABLE) != 0 &&
           IsLoadedScriptImage(mono_class_get_image(klass));
}

MonoObject* NewConstructed(MonoClass* klass)
{
    // mono_object_new only returns zeroed memory. The constructor call is what gives the object
    // the initial values written in its class.
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    if (object != nullptr)
        CallDefaultConstructorLogged(object);
    return object;
}

MonoObject* FieldObject(MonoObject* owner, MonoClassField* field)
{
    // For fields of reference type only: the runtime copies the field's whole value to this
    // address, and a larger value type would write past the pointer.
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
        // The new instance goes into the field at once, so a pass that only means to look at the
        // object can still turn its null field into a real one.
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
    // Counts the class itself as derived and leaves interfaces out. A null base gives false, so a
    // common class that was not found matches nothing.
    return klass != nullptr && base != nullptr && (klass == base || mono_class_is_subclass_of(klass, base, false));
}

// The managed object of an instance ID, when the field's class can hold it.
MonoObject* ResolveReference(int32_t instanceID, MonoClass* fieldClass, uint32_t transferFlags)
{
    // Instance ID 0 stands for the null reference.
    if (instanceID == 0)
        return nullptr;
    MonoObject* object = ManagedWrapperForInstanceID(instanceID, (transferFlags & kTransferOnLoadingThread) != 0);
    // An object whose class does not fit gives null; storing it would put a value of the wrong
    // type into a typed managed field.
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
    // The runtime allocates the UTF-8 copy for the caller, so it is freed after the text has been
    // taken over. A null string and an empty one come out the same.
    char* utf8 = mono_string_to_utf8(string);
    EngineString result(utf8 ? utf8 : "");
    mono_free(utf8);
    return result;
}

// Byte sizes of the fixed-size element categories in the stream.
int FixedElementSize(Category category)
{
    // These must equal the managed element sizes, because whole arrays are copied as one block:
    // three Vector3 elements are 36 bytes. 0 sends the caller on to the element-by-element cases;
    // byte and bool also give 0, so callers test IsByteElement first.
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

// One array or list field in transit.
struct ScriptArrayProxy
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

    // The current array and its count: the list's count for a list, else the
    // array's length; 0 for a null array.
    MonoArray* Load(int32_t& count) const;
    // Before a write-back: a new array of newCount elements when the view
    // holds none or its count differs.
    MonoArray* PrepareStore(MonoArray* array, int32_t count, int32_t newCount) const;
};

bool ResolveScriptArrayField(int typeCode, MonoType* type, MonoClassField* field, MonoObject* holder,
                             ScriptArrayProxy& out)
{
    // Starts out as a plain array, where the holder's own field is the array field. The list
    // branch below redirects owner and items to the list object.
    out = ScriptArrayProxy{holder, field, holder, field, nullptr, 0, nullptr, nullptr, false};
    MonoType* arrayType = type;
    if (typeCode == MONO_TYPE_GENERICINST)
    {
        // Other generic types reach this point too; one whose field found here is not an array is
        // turned down.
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
        // A list made here is not yet in the holder's field; EndScriptArrayField stores it.
        // Without a holder the list stays null, and so does owner, which makes Load return null
        // with a count of 0.
        if (out.list == nullptr && holder != nullptr)
            out.list = NewConstructed(listClass);
        out.owner = out.list;
        // The field offset counts from the start of the object, header included, so it is added to
        // the object pointer as it is.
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

Category ClassifyElement(const ScriptFieldWalkContext& c, const ScriptArrayProxy& a, const char* fieldName)
{
    // Narrower than ClassifyField: double, Bounds, arrays of arrays and lists of lists find no
    // case here and end as kSkip, so such fields are left out although some of them work as single
    // fields.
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
        // Classes known to the engine are stored as references; other classes are stored by value,
        // as nested objects, if PrepareNestedScriptArray accepts them.
        if (EngineClassIDOfScriptingClass(k) != -1)
            return kReference;
        return kNested;
    }
    return kSkip;
}

bool PrepareNestedScriptArray(const ScriptFieldWalkContext& c, MonoClass* elementClass)
{
    // The same limit as for a single nested object, but here only this array is left out and the
    // walk goes on to the next field.
    if (c.depth > kMaxNestingDepth)
        return false;
    uint32_t flags = mono_class_get_flags(elementClass);
    // Null elements are created during a walk, and an abstract class or an interface cannot be
    // instantiated.
    if ((flags & MONO_TYPE_ATTR_ABSTRACT) || (flags & MONO_TYPE_ATTR_INTERFACE))
        return false;
    return NestedClassAccepted(elementClass);
}

int32_t ArrayCount(const ScriptArrayProxy& a, MonoArray* array)
{
    // A list's array is usually longer than the list. With _size 3 and an array of 4 the count is
    // 3; a _size of 6 over the same array is cut to 4 and a negative one to 0, so loops stay
    // inside the array.
    int32_t length = array ? int32_t(mono_array_length(array)) : 0;
    if (!a.isList)
        return length;
    int32_t count = a.countSlot ? *a.countSlot : 0;
    return count < 0 ? 0 : (count > length ? length : count);
}

MonoArray* ArrayOf(const ScriptArrayProxy& a)
{
    // Serves both forms, since owner and items point either at the holder's array field or at the
    // list's inner array.
    return reinterpret_cast<MonoArray*>(FieldObject(a.owner, a.items));
}

MonoArray* ScriptArrayProxy::Load(int32_t& count) const
{
    MonoArray* array = ArrayOf(*this);
    count = ArrayCount(*this, array);
    return array;
}

void StoreArray(const ScriptArrayProxy& a, MonoArray* array, int32_t count)
{
    if (a.owner == nullptr)
        return;
    // A list needs both stores: with the array alone, its _size would still be the old count. For
    // a field of reference type the runtime takes the object itself, not the address of a pointer
    // to it.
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

// Null, reported, when the runtime cannot make the array; the field then
// keeps what it held.
MonoArray* NewArray(MonoClass* elementClass, int32_t count)
{
    MonoArray* array = mono_array_new(mono_domain_get(), elementClass, uintptr_t(count));
    if (array == nullptr)
        ErrorStringMsg("Could not allocate a script array of %d elements of %s. The field keeps its value.", count,
                       mono_class_get_name(elementClass));
    return array;
}

// Element i of an array of nested objects, created when null.
MonoObject* ScriptNestedArrayElement(MonoArray* array, MonoClass* elementClass, int index)
{
    MonoObject* element = ElementObject(array, index);
    if (element == nullptr)
    {
        element = NewConstructed(elementClass);
        // mono_array_setref tells the garbage collector about the new reference, which a plain
        // store into the array would not do.
        mono_array_setref(array, index, element);
    }
    return element;
}

ScriptFieldWalkContext ChildContext(const ScriptFieldWalkContext& parent, MonoObject* object, MonoClass* klass)
{
    // The right to serialize private fields comes from the nested class's own attribute, not from
    // the parent's. This is the one place where depth grows; the step to a base class keeps it.
    return ScriptFieldWalkContext{object, klass, (unsigned char)(ClassHasSerializePrivateVariables(klass) ? 1 : 0),
                                  parent.commonClasses, parent.depth + 1};
}

MonoClass* FieldClass(MonoClassField* field)
{
    return mono_class_from_mono_type(mono_field_get_type(field));
}

// The nested object of a field (created when null) and its walk context;
// false for a class the walk does not take.
bool PrepareNestedScriptObject(MonoClassField* field, MonoClass* klass, MonoObject* owner,
                               const ScriptFieldWalkContext& parent, ScriptFieldWalkContext& out)
{
    if (!NestedClassAccepted(klass))
        return false;
    // Without an owner the child context has a null object and is still valid, because a type tree
    // is built from classes alone. With an owner, a missing object means that it could not be
    // created, and the field is dropped.
    MonoObject* nested = owner ? GetOrCreateFieldObject(klass, field, owner) : nullptr;
    if (nested == nullptr && owner != nullptr)
        return false;
    out = ChildContext(parent, nested, klass);
    return true;
}

// Declared ahead because nested objects and arrays, defined before the walk, call back into it.
template <class TransferFunction>
void Walk(const ScriptFieldWalkContext& context, TransferFunction& transfer);

// ---------------------------------------------------------------------------
// Values

template <class T, class TransferFunction>
void TransferNative(TransferFunction& transfer, void* storage, const char* name, uint32_t flags)
{
    // Works straight on the storage, which for a live object is the field inside the managed
    // object. T must therefore have the same memory layout as the managed type.
    transfer.Transfer(*static_cast<T*>(storage), name, flags);
}

template <class TransferFunction>
void TransferLayerMask(TransferFunction& transfer, void* storage, const char* name, uint32_t flags)
{
    // The tree describes a BitField node with one 4-byte member, while the data passes move that
    // same single 32-bit value without a wrapper.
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
    // True means that the field is done. False sends the caller on to the categories that live in
    // separate managed objects, such as strings, references and arrays.
    switch (category)
    {
    // Both one-byte kinds are followed by an alignment step. A pass that left it out would look
    // for every later field at the wrong offset.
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

} // namespace

void TransferScriptStringFieldWrite(MonoObject* owner, MonoClassField* field, const char*,
                                    StreamWriteTransfer& transfer)
{
    // A null string is written as an empty one, so after a round trip the field holds "" and no
    // longer null.
    EngineString text = ManagedToEngineString(reinterpret_cast<MonoString*>(FieldObject(owner, field)));
    transfer.TransferString(text);
    transfer.AlignField();
}

namespace
{
// A string field: the Array node inside carries flag 1.
template <class TransferFunction>
void TransferStringField(TransferFunction& transfer, MonoObject* owner, MonoClassField* field, const char* name)
{
    // The remap pass matches none of these branches, since a string holds no reference.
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
        TransferScriptStringFieldWrite(owner, field, name, transfer);
    else if constexpr (TransferFunction::IsReading())
    {
        EngineString text;
        transfer.TransferString(text);
        transfer.AlignField();
        MonoString* string = CreateManagedStringFromEngineString(text);
        // If no managed string came back, the field gets an empty string, so a read does not leave
        // it null.
        if (string == nullptr)
            string = mono_string_new(mono_domain_get(), "");
        mono_field_set_value(owner, field, string);
    }
}

// The functor sees the record's ID with the current flags (and flags, when
// given); with write-back the record takes its answer.
void RemapScriptReference(ReferenceRemapTransfer& transfer, ScriptReference& reference, uint32_t flags)
{
    // Array elements pass 0, because RemapScriptReferenceArray has already pushed the flags once
    // for the whole array.
    if (flags != 0)
        transfer.PushFieldFlags(flags);
    transfer.TransferReference(reference.instanceID);
    if (flags != 0)
        transfer.PopFieldFlags();
}

template <class TransferFunction>
void TransferReferenceField(TransferFunction& transfer, MonoObject* owner, MonoClassField* field, MonoClass* klass,
                            const char* name)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        char typeName[256];
        // The record is there to describe the reference; its ID stays 0 and no object is looked up
        // while the tree is built.
        ScriptReference reference{0, typeName, klass};
        MakeScriptPPtrTypeName(reference.typeName, sizeof(typeName), klass);
        transfer.AddNode(name, reference.typeName, nullptr, kScriptFieldMeta);
        transfer.TransferReference(reference.instanceID);
        transfer.EndNode();
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        // Only the instance ID goes into the stream, 0 for a null field; klass plays no part in
        // the data written.
        ScriptReference reference{InstanceIDOf(FieldObject(owner, field)), nullptr, klass};
        transfer.TransferReference(reference.instanceID, kScriptFieldMeta);
    }
    else if constexpr (TransferFunction::IsReading())
    {
        ScriptReference reference{0, nullptr, klass};
        transfer.TransferReference(reference.instanceID, kScriptFieldMeta);
        // The field is always overwritten. If the ID is 0, has no managed object or belongs to an
        // object of an unfitting class, the old reference gives way to null.
        mono_field_set_value(owner, field, ResolveReference(reference.instanceID, klass, transfer.GetFlags()));
    }
    else
    {
        ScriptReference reference{InstanceIDOf(FieldObject(owner, field)), nullptr, klass};
        // TransferReference may replace the ID inside the record. The field takes the result only
        // in a write-back pass; a pass that merely gathers references leaves the object as it was.
        RemapScriptReference(transfer, reference, kScriptFieldMeta);
        if (transfer.IsWritingBack())
            mono_field_set_value(owner, field, ResolveReference(reference.instanceID, klass, transfer.GetFlags()));
    }
}

// A curve or gradient field: the native object's own transfer under a node
// named after the field. They hold no references, so a remap leaves them be.
template <class Native, class TransferFunction>
void TransferWrappedNative(TransferFunction& transfer, Native* native, const char* name)
{
    if constexpr (!TransferFunction::IsRemapping())
    {
        // Used when the wrapper has no native object: a write then stores default values, and a
        // read still consumes its bytes and drops them, so the next field is found at the right
        // place.
        Native defaults;
        transfer.Transfer(native ? *native : defaults, name, kScriptFieldMeta);
    }
}

template <class TransferFunction>
void TransferRectOffsetValue(TransferFunction& transfer, RectOffset& offset, const char* name, uint32_t flags)
{
    // The offsets hold no references, so a remap has nothing to visit between the push and the
    // pop.
    if constexpr (TransferFunction::IsRemapping())
    {
        transfer.PushFieldFlags(flags);
        transfer.PopFieldFlags();
    }
    else if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.AddNode(name, RectOffset::GetTypeString(), &offset, flags);
        offset.TransferTypeTree(transfer);
        transfer.EndNode();
    }
    else if constexpr (TransferFunction::IsWriting())
        offset.TransferWrite(transfer);
    else
        offset.TransferRead(transfer);
}

// Unlike the offsets, a style has a remap transfer of its own, which runs under the field's flags.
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
    // Only the type tree gets a node for the object. In the stream a nested object is just its
    // fields in a row, with no header and no mark for null.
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
void TypeTreeArrayElement(TransferFunction& transfer, const ScriptFieldWalkContext& context, const ScriptArrayProxy& a,
                          Category category)
{
    // The tree needs an address but there is no element to point at. 64 bytes hold the largest
    // value category, a 4x4 matrix of floats.
    alignas(16) unsigned char dummy[64] = {};
    // Bool elements are described as bytes with flags 0; the bool flags go on the array's own node
    // in ScriptArrayTypeTree.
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
        TransferRectOffsetValue(transfer, offset, "data", 0);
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
        // One element stands for all of them, so it is described from its class with no object
        // behind it.
        Walk(ChildContext(context, nullptr, a.elementClass), transfer);
        transfer.EndNode();
        break;
    default:
        break;
    }
}

void ScriptArrayTypeTree(TypeTreeBuildTransfer& transfer, const ScriptFieldWalkContext& context,
                         const ScriptArrayProxy& a, Category category, const char* name, uint32_t metaFlags)
{
    // Strings are variable-sized elements, so an empty string vector is passed for the transfer to
    // describe the array and its elements itself.
    if (category == kString)
    {
        StringVector unused;
        transfer.AddNode(name, "vector", nullptr, metaFlags);
        transfer.TransferSTLStyleArray(unused);
        transfer.EndNode();
        return;
    }
    // An array of nested objects carries the element class's name as its type; the other arrays
    // are plain vectors.
    const char* type = category == kNested ? mono_class_get_name(a.elementClass) : "vector";
    transfer.AddNode(name, type, nullptr, category == kBool ? kScriptBoolMeta : metaFlags);
    transfer.AddArrayNode("Array", "Array", nullptr, 0);
    TypeTreeArrayElement(transfer, context, a, category);
    transfer.EndNodeVariableSize();
    if (IsByteElement(category))
        transfer.AlignField();
    transfer.EndNode();
}

void WriteScriptArrayElements(StreamWriteTransfer& transfer, const ScriptFieldWalkContext& context,
                              const ScriptArrayProxy& a, Category category)
{
    int32_t count = 0;
    // A null array or list loads with a count of 0 and is written as an empty one, so the stream
    // does not tell the two apart.
    MonoArray* array = a.Load(count);
    if (IsByteElement(category))
    {
        ByteVector bytes(size_t(count), 0);
        // With a count of 0 the array may be null, so its address must not be formed.
        if (count)
            memcpy(bytes.data(), ElementAddress(array, 1, 0), size_t(count));
        transfer.TransferByteVector(bytes);
        transfer.AlignField();
        return;
    }
    if (int size = FixedElementSize(category))
    {
        // The count comes first, then the elements as one block: three Vector3 values give the
        // count 3 and 36 bytes.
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
            // A null wrapper still writes a full record of default values, because the reader
            // expects exactly as many records as the count says.
            RectOffset zero;
            (native ? *native : zero).TransferWrite(transfer);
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
    // Null elements are created and stored in the array before they are written, so even a write
    // can change the script's array.
    case kNested:
        transfer.WriteUInt32(uint32_t(count));
        for (int32_t i = 0; i < count; ++i)
            Walk(ChildContext(context, ScriptNestedArrayElement(array, a.elementClass, i), a.elementClass), transfer);
        break;
    default:
        break;
    }
}

// Keeps a nested array that can hold count elements, else stores a new one;
// null when no array of count elements could be made.
MonoArray* ResizeScriptNestedArray(const ScriptArrayProxy& a, int32_t count)
{
    int32_t current = 0;
    MonoArray* array = a.Load(current);
    // -1 marks a missing array and can never equal a count, which is 0 or more.
    const int32_t length = array ? int32_t(mono_array_length(array)) : -1;
    bool keep;
    if (!a.isList)
        keep = array != nullptr && length == count;
    else
        keep = array != nullptr && length >= count && count >= current;
    if (!keep)
        array = NewArray(a.elementClass, count);
    if (array != nullptr)
        StoreArray(a, array, count);
    return array;
}

// With a resource image attached, an array that is neither bytes nor strings
// holds an image reference in place of its elements: it is resolved (which
// reports an image that cannot serve it), the image is detached, and no
// elements are taken. True when the array was handled so.
bool ReadScriptArrayFromResourceImage(StreamReadTransfer& transfer, const ScriptArrayProxy& a, Category category)
{
    if (transfer.GetActiveResourceImage() == nullptr || IsByteElement(category) || category == kString)
        return false;
    const uint32_t count = transfer.ReadUInt32();
    const uint32_t offset = transfer.ReadUInt32();
    // The size is 64 bits wide so that the product below cannot wrap: 268435456 elements of 16
    // bytes are 4294967296 bytes, which would be 0 in 32 bits.
    const uint64_t elementSize = uint64_t(mono_class_array_element_size(a.elementClass));
    transfer.ResolveResourceImageData(offset, uint64_t(count) * elementSize);
    // Detached here so that the fields after this one are read as ordinary data again.
    transfer.SetActiveResourceImage(nullptr);
    // An array of nested objects keeps its current array; the others become empty.
    if (category != kNested)
        if (MonoArray* empty = NewArray(a.elementClass, 0))
            StoreArray(a, empty, 0);
    return true;
}

// Wrappers of the element class, one per value, each native record assigned.
template <class Native>
void StoreWrapperArray(const ScriptArrayProxy& a, const Native* values, int32_t count, Native* (*nativeOf)(MonoObject*))
{
    // The array is filled completely before it is stored in the field; if it cannot be made, the
    // field keeps its old value.
    MonoArray* array = NewArray(a.elementClass, count);
    if (array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        MonoObject* wrapper = NewConstructed(a.elementClass);
        // Each element gets its own new wrapper, and the value is copied into that wrapper's
        // native record, so nothing points at the temporary values afterwards.
        if (Native* native = nativeOf(wrapper))
            *native = values[i];
        mono_array_setref(array, i, wrapper);
    }
    StoreArray(a, array, count);
}

void ReadScriptArrayElements(StreamReadTransfer& transfer, const ScriptFieldWalkContext& context,
                             const ScriptArrayProxy& a, Category category)
{
    // This comes first because an array served by a resource image has no elements in the stream
    // for the code below to read.
    if (ReadScriptArrayFromResourceImage(transfer, a, category))
        return;
    if (IsByteElement(category))
    {
        ByteVector bytes;
        // The bytes are taken and the alignment done before the array is made, so a failed
        // allocation still leaves the stream at the next field.
        transfer.TransferByteVector(bytes);
        transfer.AlignField();
        MonoArray* array = NewArray(a.elementClass, int32_t(bytes.size()));
        if (array == nullptr)
            return;
        if (!bytes.empty())
            memcpy(ElementAddress(array, 1, 0), bytes.data(), bytes.size());
        StoreArray(a, array, int32_t(bytes.size()));
        return;
    }
    if (int size = FixedElementSize(category))
    {
        // The argument is the least number of bytes one element takes up, here its exact size such
        // as 12 for a Vector3. It lets a stored count be held against the data that is left.
        const int32_t count = int32_t(transfer.ReadCheckedCount(size_t(size)));
        MonoArray* array = NewArray(a.elementClass, count);
        if (array == nullptr)
        {
            // Element sizes are whole words, so the skip needs no padding.
            transfer.TransferRawBytes(uint32_t(count) * uint32_t(size), nullptr);
            return;
        }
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
        if (array == nullptr)
            break;
        for (int32_t i = 0; i < count; ++i)
            mono_array_setref(array, i, CreateManagedStringFromEngineStringRef(strings[i]));
        StoreArray(a, array, count);
        break;
    }
    case kReference:
    {
        const int32_t count = int32_t(transfer.ReadCheckedCount(8));
        std::vector<ScriptReference, stl_allocator<ScriptReference, kMemMonoId>> references(static_cast<size_t>(count));
        // All IDs are read before the managed array is made, so the stream stays in step even when
        // the array cannot be created.
        for (ScriptReference& reference : references)
            transfer.TransferReference(reference.instanceID);
        MonoArray* array = NewArray(a.elementClass, count);
        if (array == nullptr)
            break;
        for (int32_t i = 0; i < count; ++i)
            mono_array_setref(array, i, ResolveReference(references[i].instanceID, a.elementClass, transfer.GetFlags()));
        StoreArray(a, array, count);
        break;
    }
    case kRectOffsetWrapper:
    {
        const int32_t count = int32_t(transfer.ReadCheckedCount(16));
        std::vector<RectOffset, stl_allocator<RectOffset, kMemMonoId>> values(static_cast<size_t>(count));
        // The values are read into native records first; the managed wrappers are made afterwards
        // in StoreWrapperArray, once the stream has been consumed.
        for (RectOffset& value : values)
            value.TransferRead(transfer);
        StoreWrapperArray(a, values.data(), count, NativeRectOffsetOf);
        break;
    }
    case kGUIStyleWrapper:
    {
        const int32_t count = int32_t(transfer.ReadCheckedCount(4));
        std::vector<GUIStyle, stl_allocator<GUIStyle, kMemMonoId>> values(static_cast<size_t>(count));
        for (GUIStyle& value : values)
            value.TransferRead(transfer);
        StoreWrapperArray(a, values.data(), count, NativeGUIStyleOf);
        break;
    }
    case kNested:
    {
        // Every element is taken as at least one byte, so a stored count
        // cannot ask for more elements than the bytes left could hold.
        const int32_t count = int32_t(transfer.ReadCheckedCount(1));
        MonoArray* array = ResizeScriptNestedArray(a, count);
        if (array == nullptr)
            break;
        for (int32_t i = 0; i < count; ++i)
            Walk(ChildContext(context, ScriptNestedArrayElement(array, a.elementClass, i), a.elementClass), transfer);
        break;
    }
    default:
        break;
    }
}

MonoArray* ScriptArrayProxy::PrepareStore(MonoArray* array, int32_t count, int32_t newCount) const
{
    // The remap code passes the same count twice, so there a new array is made only for a null
    // field. Its count is 0, which means that a write-back turns a null array into an empty one.
    if (array == nullptr || count != newCount)
        array = NewArray(elementClass, newCount);
    return array;
}

void RemapScriptReferenceArray(ReferenceRemapTransfer& transfer, const ScriptArrayProxy& a, uint32_t metaFlags)
{
    int32_t count = 0;
    MonoArray* array = a.Load(count);
    // The IDs are remapped in this separate list, and the managed array stays untouched unless the
    // pass writes back.
    std::vector<ScriptReference, stl_allocator<ScriptReference, kMemMonoId>> references(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        references[i] = ScriptReference{InstanceIDOf(ElementObject(array, i)), nullptr, a.elementClass};
    transfer.PushFieldFlags(metaFlags);
    for (ScriptReference& reference : references)
        RemapScriptReference(transfer, reference, 0);
    transfer.PopFieldFlags();
    if (!transfer.IsWritingBack())
        return;
    // Elements are replaced inside the existing array when there is one. For a list only the first
    // count entries are touched, not its spare room.
    array = a.PrepareStore(array, count, count);
    if (array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        mono_array_setref(array, i, ResolveReference(references[i].instanceID, a.elementClass, transfer.GetFlags()));
    StoreArray(a, array, count);
}

// Write-back of wrapper elements: null elements get new wrappers, every
// native record is assigned from the values.
template <class Native>
void StoreRemappedWrappers(const ScriptArrayProxy& a, MonoArray* array, int32_t count, const Native* values,
                           Native* (*nativeOf)(MonoObject*))
{
    array = a.PrepareStore(array, count, count);
    if (array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        if (ElementObject(array, i) == nullptr)
            mono_array_setref(array, i, NewConstructed(a.elementClass));
        // The record is looked up again after a null element was replaced, so the new wrapper
        // receives its value too.
        if (Native* native = nativeOf(ElementObject(array, i)))
            *native = values[i];
    }
    StoreArray(a, array, count);
}

void RemapScriptRectOffsetArray(ReferenceRemapTransfer& transfer, const ScriptArrayProxy& a)
{
    // Offsets hold no references, so a gathering pass has nothing to do here. A write-back still
    // replaces null elements with new wrappers holding default offsets.
    if (!transfer.IsWritingBack())
        return;
    int32_t count = 0;
    MonoArray* array = a.Load(count);
    std::vector<RectOffset, stl_allocator<RectOffset, kMemMonoId>> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        if (RectOffset* native = NativeRectOffsetOf(ElementObject(array, i)))
            values[i] = *native;
    StoreRemappedWrappers(a, array, count, values.data(), NativeRectOffsetOf);
}

void RemapScriptGUIStyleArray(ReferenceRemapTransfer& transfer, const ScriptArrayProxy& a, uint32_t metaFlags)
{
    int32_t count = 0;
    // Works on copies of the styles: references are remapped in the copies, and the managed styles
    // change only when the pass writes back. Null elements take part as default styles.
    MonoArray* array = a.Load(count);
    std::vector<GUIStyle, stl_allocator<GUIStyle, kMemMonoId>> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        if (GUIStyle* native = NativeGUIStyleOf(ElementObject(array, i)))
            values[i] = *native;
    transfer.PushFieldFlags(metaFlags);
    for (GUIStyle& value : values)
        value.TransferRemap(transfer);
    transfer.PopFieldFlags();
    if (transfer.IsWritingBack())
        StoreRemappedWrappers(a, array, count, values.data(), NativeGUIStyleOf);
}

void RemapScriptNestedArray(ReferenceRemapTransfer& transfer, const ScriptFieldWalkContext& context,
                            const ScriptArrayProxy& a, uint32_t metaFlags)
{
    int32_t count = 0;
    // Nothing is stored back at the end, because each element's own walk changes that element in
    // place. Null elements are created even when the pass only gathers.
    MonoArray* array = a.Load(count);
    transfer.PushFieldFlags(metaFlags);
    for (int32_t i = 0; i < count; ++i)
        Walk(ChildContext(context, ScriptNestedArrayElement(array, a.elementClass, i), a.elementClass), transfer);
    transfer.PopFieldFlags();
}

// Resolves the field as an array or list of a handled element category.
bool BeginScriptArrayField(const ScriptFieldWalkContext& context, MonoObject* owner, MonoClassField* field,
                           MonoType* type, int typeCode, const char* name, ScriptArrayProxy& a, Category& category)
{
    // The answer rests on types and depth, not on the field's value, so a field that is left out
    // of one pass is left out of the others too and the data stays aligned with the type tree.
    if (!ResolveScriptArrayField(typeCode, type, field, owner, a))
        return false;
    category = ClassifyElement(context, a, name);
    return category != kSkip && (category != kNested || PrepareNestedScriptArray(context, a.elementClass));
}

// A list made for a null field is kept once its elements were handled.
void EndScriptArrayField(MonoObject* owner, MonoClassField* field, const ScriptArrayProxy& a)
{
    // Runs in each pass, so a list field that was null holds a list afterwards, even after a mere
    // write.
    if (a.isList && a.list != nullptr && owner != nullptr)
        mono_field_set_value(owner, field, a.list);
}
} // namespace

// The four entry points share one frame: the begin step resolves the field and its element
// category, the pass does its own work, and the end step stores a newly made list. The unnamed
// flags are not used here, as plain stream data has no place for them.
void TransferScriptArrayFieldWrite(MonoObject* owner, MonoClassField* field, const char* name,
                                   const ScriptFieldWalkContext& context, StreamWriteTransfer& transfer, MonoType* type,
                                   int typeCode, uint32_t)
{
    ScriptArrayProxy a;
    Category category;
    if (!BeginScriptArrayField(context, owner, field, type, typeCode, name, a, category))
        return;
    WriteScriptArrayElements(transfer, context, a, category);
    EndScriptArrayField(owner, field, a);
}

// Nothing is read for a field that the begin step refuses, just as the write adds nothing for it.
void TransferScriptArrayFieldRead(MonoObject* owner, MonoClassField* field, const char* name,
                                  const ScriptFieldWalkContext& context, StreamReadTransfer& transfer, MonoType* type,
                                  int typeCode, uint32_t)
{
    ScriptArrayProxy a;
    Category category;
    if (!BeginScriptArrayField(context, owner, field, type, typeCode, name, a, category))
        return;
    ReadScriptArrayElements(transfer, context, a, category);
    EndScriptArrayField(owner, field, a);
}

void TransferScriptArrayFieldRemap(MonoObject* owner, MonoClassField* field, const char* name,
                                   const ScriptFieldWalkContext& context, ReferenceRemapTransfer& transfer,
                                   MonoType* type, int typeCode, uint32_t metaFlags)
{
    ScriptArrayProxy a;
    Category category;
    if (!BeginScriptArrayField(context, owner, field, type, typeCode, name, a, category))
        return;
    // Only these four categories can need work in a remap. Numbers, vectors and strings hold no
    // references and fall through to the default.
    switch (category)
    {
    case kReference: RemapScriptReferenceArray(transfer, a, metaFlags); break;
    case kRectOffsetWrapper: RemapScriptRectOffsetArray(transfer, a); break;
    case kGUIStyleWrapper: RemapScriptGUIStyleArray(transfer, a, metaFlags); break;
    case kNested: RemapScriptNestedArray(transfer, context, a, metaFlags); break;
    default: break;
    }
    EndScriptArrayField(owner, field, a);
}

// The owner may be null here. The proxy then has no array, but its element class comes from the
// field's type, and that is enough to describe the layout.
void TransferScriptArrayFieldTypeTree(MonoObject* owner, MonoClassField* field, const char* name,
                                      const ScriptFieldWalkContext& context, TypeTreeBuildTransfer& transfer,
                                      MonoType* type, int typeCode, uint32_t metaFlags)
{
    ScriptArrayProxy a;
    Category category;
    if (!BeginScriptArrayField(context, owner, field, type, typeCode, name, a, category))
        return;
    ScriptArrayTypeTree(transfer, context, a, category, name, metaFlags);
    EndScriptArrayField(owner, field, a);
}

namespace
{
template <class TransferFunction>
void TransferArrayField(TransferFunction& transfer, const ScriptFieldWalkContext& context, MonoClassField* field,
                        MonoType* type, int typeCode, const char* name)
{
    // The branch is chosen at compile time, because each of the four functions takes just one
    // concrete transfer type.
    MonoObject* owner = context.object;
    if constexpr (TransferFunction::IsBuildingTypeTree())
        TransferScriptArrayFieldTypeTree(owner, field, name, context, transfer, type, typeCode, kScriptFieldMeta);
    else if constexpr (TransferFunction::IsRemapping())
        TransferScriptArrayFieldRemap(owner, field, name, context, transfer, type, typeCode, kScriptFieldMeta);
    else if constexpr (TransferFunction::IsWriting())
        TransferScriptArrayFieldWrite(owner, field, name, context, transfer, type, typeCode, kScriptFieldMeta);
    else
        TransferScriptArrayFieldRead(owner, field, name, context, transfer, type, typeCode, kScriptFieldMeta);
}

// ---------------------------------------------------------------------------
// The walk

Category ClassifyField(const ScriptFieldWalkContext& c, int code, MonoClass* klass, const char* name)
{
    // Codes without a case, such as short, long and char, are not serialized. The order inside the
    // class and value-type cases matters, as the first match wins.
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
        // A struct that is neither one of the engine's own nor an enum is left out, even when it
        // is marked serializable.
        return kSkip;
    }
    case MONO_TYPE_CLASS:
    {
        // Delegates go first, so that events and callbacks are not taken for nested objects.
        if (ClassDerivesFrom(klass, Common(c, kCommonMulticastDelegate)))
            return kSkip;
        if (EngineClassIDOfScriptingClass(klass) != -1)
            return kReference;
        if (IsCommon(c, klass, kCommonAnimationCurve)) return kAnimationCurve;
        if (IsCommon(c, klass, kCommonGradient)) return kGradient;
        if (IsCommon(c, klass, kCommonRectOffset)) return kRectOffsetWrapper;
        if (IsCommon(c, klass, kCommonGUIStyle)) return kGUIStyleWrapper;
        // A field of the walked class's own type, such as a next pointer in a list node, would
        // create one new object inside another, so it is skipped. Longer cycles are stopped by the
        // depth limit.
        if (klass == c.klass)
            return kSkip;
        return kNested;
    }
    // Every generic class is tried as a list; ResolveScriptArrayField turns down the ones that do
    // not have a list's fields.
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
    // The iterator gives only the fields declared by this class; inherited ones are handled by
    // WalkClassLevel.
    while (MonoClassField* field = mono_class_get_fields(context.klass, &iter))
    {
        const uint32_t flags = mono_field_get_flags(field);
        // Static fields, readonly fields and those marked NonSerialized are left out whatever
        // their access or other attributes.
        if (flags & (MONO_FIELD_ATTR_STATIC | MONO_FIELD_ATTR_INIT_ONLY | MONO_FIELD_ATTR_NOT_SERIALIZED))
            continue;
        // The low bits hold the access level. Private (1), internal (3), protected (4) and
        // protected internal (5) need the class's private permission or a SerializeField
        // attribute; public (6) is even and not 4, so it passes.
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
        // Without an object there is nothing to write, read or remap. Only the type tree goes on,
        // with the dummy as its address.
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
            // A null curve field receives a new wrapper here, and the transfer then works on that
            // wrapper's native curve.
            TransferWrappedNative(transfer, AnimationCurveOfField(field, context.object), name);
            break;
        case kGradient:
            TransferWrappedNative(transfer, GradientOfField(field, context.object), name);
            break;
        case kRectOffsetWrapper:
        {
            RectOffset defaults;
            // The native record is null when there is no object, as when a type tree is built from
            // a class alone; the defaults then supply the layout.
            RectOffset* native = RectOffsetOfField(field, context.object);
            TransferRectOffsetValue(transfer, native ? *native : defaults, name, kScriptFieldMeta);
            break;
        }
        case kGUIStyleWrapper:
        {
            GUIStyle defaults;
            GUIStyle* native = GUIStyleOfField(field, context.object);
            TransferGUIStyleValue(transfer, native ? *native : defaults, name, kScriptFieldMeta);
            break;
        }
        case kNested:
        {
            // Ends this class level, so the fields declared after this one are not moved either.
            // An array at the same depth is merely skipped. The test looks at depth alone, so each
            // pass stops at the same field.
            if (context.depth > kMaxNestingDepth)
                return false;
            ScriptFieldWalkContext child;
            // A class that is not serializable, or not from a script assembly, is passed over and
            // the walk goes on with the next field.
            if (PrepareNestedScriptObject(field, klass, context.object, context, child))
                TransferNestedObject(transfer, child, name);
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
void WalkClassLevel(const ScriptFieldWalkContext& context, TransferFunction& transfer)
{
    // Base fields come before the class's own. The climb ends below MonoBehaviour or
    // ScriptableObject; a plain nested class is followed up to System.Object, which has no fields
    // to add.
    MonoClass* parent = mono_class_get_parent(context.klass);
    if (parent != nullptr && parent != Common(context, kCommonMonoBehaviour) &&
        parent != Common(context, kCommonScriptableObject))
    {
        ScriptFieldWalkContext base = context;
        base.klass = parent;
        // Decided anew for each level, so the attribute on a derived class does not open up the
        // private fields of its base.
        base.privateAllowed = ClassHasSerializePrivateVariables(parent) ? 1 : 0;
        Walk(base, transfer);
    }
    const bool completed = WalkOwnFields(context, transfer);
    if constexpr (TransferFunction::IsReading())
    {
        // Only a read or a write-back changes fields, so only these call Apply, and only once the
        // level's fields are all in place. A level cut short by the depth limit is left out.
        if (completed)
            ScriptFieldTransfer::ApplyGUIStyle(context);
    }
    else if constexpr (TransferFunction::IsRemapping())
    {
        if (completed && transfer.IsWritingBack())
            ScriptFieldTransfer::ApplyGUIStyle(context);
    }
}

template <class TransferFunction>
void Walk(const ScriptFieldWalkContext& context, TransferFunction& transfer)
{
    // Each recursion passes through one of the four public walk functions, which bind the shared
    // template to a concrete transfer type.
    if constexpr (TransferFunction::IsBuildingTypeTree())
        TransferScriptFieldsTypeTreeWalk(context, transfer);
    else if constexpr (TransferFunction::IsRemapping())
        TransferScriptFieldsRemapWalk(context, transfer);
    else if constexpr (TransferFunction::IsWriting())
        TransferScriptFieldsWriteWalk(context, transfer);
    else
        TransferScriptFieldsReadWalk(context, transfer);
}

template <class TransferFunction>
void TransferTop(TransferFunction& transfer, MonoObject* instance, MonoClass* klass)
{
    if (klass == nullptr)
        return;
    // Without a manager there are no common classes, so vectors, colors and the other engine types
    // match nothing and are skipped, while numbers and strings still move.
    MonoManager* manager = CurrentMonoManagerIfAny();
    ScriptFieldWalkContext context{instance, klass, (unsigned char)(ClassHasSerializePrivateVariables(klass) ? 1 : 0),
                                   manager ? &manager->GetCommonClasses() : nullptr, 0};
    Walk(context, transfer);
}

bool HasAttribute(MonoCustomAttrInfo* info, MonoClass* attributeClass)
{
    if (info == nullptr)
        return false;
    // Takes over the attribute info and frees it on either answer, so the result is fetched first.
    // Null info means that the item has no attributes.
    bool has = mono_custom_attrs_has_attr(info, attributeClass) != 0;
    mono_custom_attrs_free(info);
    return has;
}
} // namespace

void ScriptFieldTransfer::ApplyGUIStyle(const ScriptFieldWalkContext& context)
{
    // Applies to a walk over a GUIStyle object itself, by exact class. Style fields inside other
    // classes go through their native record and do not come this way.
    if (context.object == nullptr || !IsCommon(context, context.klass, kCommonGUIStyle))
        return;
    ScriptingInvocation invocation = ScriptingInvocation::ByName("RarodEngine", "GUIStyle", "Apply");
    invocation.target = context.object;
    invocation.Call();
}

bool ClassHasSerializePrivateVariables(MonoClass* klass)
{
    MonoManager* manager = CurrentMonoManagerIfAny();
    MonoClass* attribute = manager ? manager->GetCommonClasses().Class(kCommonSerializePrivateVariables) : nullptr;
    // Without the attribute class the answer is no, and private fields then depend on their own
    // SerializeField attribute.
    if (attribute == nullptr || klass == nullptr)
        return false;
    return HasAttribute(mono_custom_attrs_from_class(klass), attribute);
}

bool FieldHasSerializeField(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass)
{
    // With no attribute class to look for, non-public fields count as unmarked.
    if (attributeClass == nullptr)
        return false;
    return HasAttribute(mono_custom_attrs_from_field(klass, field), attributeClass);
}

void MakeScriptPPtrTypeName(char* buffer, size_t size, MonoClass* klass)
{
    // A class named Enemy gives "PPtr<$Enemy>", and a null class gives "PPtr<$>". The namespace is
    // not part of the name, and a text that does not fit is cut to size - 1 characters.
    snprintf(buffer, size, "PPtr<$%s>", klass ? mono_class_get_name(klass) : "");
}

AnimationCurve<float>* AnimationCurveOfField(MonoClassField* field, MonoObject* owner)
{
    // Creates and stores the wrapper if the field is null, as the three functions below do. The
    // native object belongs to that wrapper, so the pointer should not be kept beyond the
    // transfer.
    return NativeAnimationCurveOf(GetOrCreateFieldObject(FieldClass(field), field, owner));
}

GradientNEW* GradientOfField(MonoClassField* field, MonoObject* owner)
{
    return NativeGradientOf(GetOrCreateFieldObject(FieldClass(field), field, owner));
}

RectOffset* RectOffsetOfField(MonoClassField* field, MonoObject* owner)
{
    return NativeRectOffsetOf(GetOrCreateFieldObject(FieldClass(field), field, owner));
}

GUIStyle* GUIStyleOfField(MonoClassField* field, MonoObject* owner)
{
    return NativeGUIStyleOf(GetOrCreateFieldObject(FieldClass(field), field, owner));
}

RectOffset* NativeRectOffsetOf(MonoObject* wrapper)
{
    // The cast does not test the type, so the wrapper must be an instance of the matching managed
    // class. The same holds for the other three conversions.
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

void TransferScriptFieldsWriteWalk(const ScriptFieldWalkContext& context, StreamWriteTransfer& transfer)
{
    // Starts at the class in the context and handles its bases first. Unlike the entry points
    // below, the walk functions expect a context that is already filled in, with its depth.
    WalkClassLevel(context, transfer);
}

void TransferScriptFieldsReadWalk(const ScriptFieldWalkContext& context, StreamReadTransfer& transfer)
{
    WalkClassLevel(context, transfer);
}

void TransferScriptFieldsRemapWalk(const ScriptFieldWalkContext& context, ReferenceRemapTransfer& transfer)
{
    WalkClassLevel(context, transfer);
}

void TransferScriptFieldsTypeTreeWalk(const ScriptFieldWalkContext& context, TypeTreeBuildTransfer& transfer)
{
    WalkClassLevel(context, transfer);
}

void TransferScriptFieldsWrite(StreamWriteTransfer& transfer, MonoObject* instance, MonoClass* klass)
{
    // A null class moves nothing at all, and a null instance writes no bytes, since each field is
    // skipped when there is no object.
    TransferTop(transfer, instance, klass);
}

void TransferScriptFieldsRead(StreamReadTransfer& transfer, MonoObject* instance, MonoClass* klass)
{
    // Fields are filled in place, so the instance must already exist; nested objects, lists and
    // wrappers that are null are created on the way.
    TransferTop(transfer, instance, klass);
}

void TransferScriptFieldsRemap(ReferenceRemapTransfer& transfer, MonoObject* instance, MonoClass* klass)
{
    // Whether the instance is only searched for references or also changed depends on the
    // transfer's IsWritingBack().
    TransferTop(transfer, instance, klass);
}

void TransferScriptFieldsTypeTree(TypeTreeBuildTransfer& transfer, MonoObject* instance, MonoClass* klass)
{
    // The instance may be null, in which case the tree is built from the class alone. With an
    // instance, the nodes of in-place values also receive the addresses of its fields.
    TransferTop(transfer, instance, klass);
}
