/*
 * Creates live instances of the test assembly's classes and pushes their fields through the write,
 * read and type tree transfers, so a test can compare bytes, trees and managed values. An instance
 * is looked up through the shared manager, constructed, then pinned; its object and class are what
 * the transfer helpers take. WriteFields turns them into bytes that ReadFields can load into a
 * second instance. Failures in the helpers are non-fatal expectations, so a test runs on after
 * them.
 */
#pragma once
// Shared set-up of the script field tests: fixture instances of the test
// script assembly, pinned for the test, and memory streams.
#include <string>
#include <vector>
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/CacheReader.h"

// The shared manager with its class tables current again: a manager made
// and destroyed by another test leaves the twins' tables empty.
inline MonoManager* FieldTestManager()
{
    MonoManager* manager = SharedLoadedManager();
    manager->RebuildClassTables();
    return manager;
}

inline MonoClass* FixtureClass(const char* name)
{
    MonoClass* klass = FieldTestManager()->FindClass("", name);
    EXPECT_NE(nullptr, klass) << name;
    return klass;
}

// A constructed instance, kept alive and in place until the holder goes.
class PinnedInstance
{
public:
    explicit PinnedInstance(const char* className)
    {
        klass = FixtureClass(className);
        object = mono_object_new(mono_domain_get(), klass);
        CallDefaultConstructorLogged(object);
        // The pin must last as long as the holder, because Value hands out references computed
        // from the object's raw address.
        handle = NewPinnedGCHandle(object);
    }
    ~PinnedInstance() { FreeGCHandle(handle); }
    PinnedInstance(const PinnedInstance&) = delete;
    PinnedInstance& operator=(const PinnedInstance&) = delete;

    MonoClassField* Field(const char* name) const
    {
        MonoClassField* field = nullptr;
        // The search starts at the instance's own class and goes up, so the most derived field of
        // a name wins. An unknown name fails the expectation and yields null, which the accessors
        // below hand straight to Mono.
        for (MonoClass* k = klass; k != nullptr && field == nullptr; k = mono_class_get_parent(k))
            field = mono_class_get_field_from_name(k, name);
        EXPECT_NE(nullptr, field) << name;
        return field;
    }
    template <class T>
    T& Value(const char* name) const
    {
        // For an instance field the offset already counts the object header, so it is added to the
        // object's address itself. T must have the size and layout of the managed field, as
        // nothing checks it.
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + mono_field_get_offset(Field(name)));
    }
    MonoObject* Get(const char* name) const
    {
        MonoObject* value = nullptr;
        mono_field_get_value(object, Field(name), &value);
        return value;
    }
    // For a reference field the value is the object pointer itself, and null clears the field; for
    // a value type it would have to be a pointer to the value.
    void Set(const char* name, void* value) const { mono_field_set_value(object, Field(name), value); }

    MonoClass* klass;
    MonoObject* object;
    uint32_t handle;
};

inline dynamic_array<uint8_t> WriteFields(MonoObject* object, MonoClass* klass, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    StreamWriteTransfer transfer(flags);
    transfer.SetWriter(writer);
    // Writing can change the instance: some null fields get new objects on the way.
    TransferScriptFieldsWrite(transfer, object, klass);
    EXPECT_TRUE(transfer.Finish());
    return bytes;
}

// Returns the bytes consumed; outOfRange tells whether the read ran past the end.
inline size_t ReadFields(dynamic_array<uint8_t>& bytes, MonoObject* object, MonoClass* klass, bool* outOfRange = nullptr,
                         uint32_t flags = 0)
{
    MemoryCacheReader reader(bytes);
    StreamReadTransfer transfer(flags);
    transfer.SetReader(reader, 0, bytes.size());
    TransferScriptFieldsRead(transfer, object, klass);
    // No expectation is raised here, so tests with damaged bytes can judge the flag themselves.
    if (outOfRange)
        *outOfRange = transfer.IsOutOfRange();
    return transfer.Finish();
}

inline TypeTree BuildFieldTypeTree(MonoObject* object, MonoClass* klass)
{
    TypeTree tree;
    TypeTreeBuildTransfer transfer(tree, 0, nullptr, 0);
    // The fields become children of this root node, which is the returned tree itself.
    transfer.AddNode("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptFieldsTypeTree(transfer, object, klass);
    transfer.EndNode();
    return tree;
}

inline void DumpTypeTree(const TypeTree& node, int depth, std::string& out)
{
    char line[512];
    // The empty string padded to depth * 2 makes the indent: depth 3 gives six spaces. The golden
    // dump depends on this exact format.
    snprintf(line, sizeof(line), "%*s%s %s %d 0x%x%s\n", depth * 2, "", node.m_Name.c_str(), node.m_Type.c_str(),
             node.m_ByteSize, node.m_MetaFlag, node.m_IsArray ? " array" : "");
    out += line;
    for (const TypeTree& child : node.m_Children)
        DumpTypeTree(child, depth + 1, out);
}

inline std::string DumpTypeTree(const TypeTree& tree)
{
    std::string out;
    DumpTypeTree(tree, 0, out);
    return out;
}

inline std::string ManagedText(MonoObject* string)
{
    return string ? std::string(ManagedStringToEngineString(reinterpret_cast<MonoString*>(string)).c_str()) : "<null>";
}

inline MonoObject* CallHelper(const char* method, std::vector<int> ints = {})
{
    // Arguments are pushed in the order of the list; a value result comes back boxed, so callers
    // unbox it.
    ScriptingInvocation invocation = ScriptingInvocation::ByName("", "ScriptFieldHelpers", method);
    for (int v : ints)
        invocation.arguments.PushInt(v);
    EXPECT_TRUE(invocation.Validate()) << method;
    return invocation.Call();
}

inline TextAsset* MakeFieldTextAsset(const char* text)
{
    TextAsset* asset = RAROD_NEW(TextAsset, kMemTextAsset, kMemTextAsset, kCreateObjectDefault);
    // The ID has to exist before the asset is used, since script streams store references by
    // instance ID.
    AssignNewInstanceID(asset);
    asset->SetScriptText(text);
    return asset;
}

inline int32_t ArrayLength(MonoObject* array)
{
    // Null gives -1, which keeps a missing array apart from an empty one.
    return array ? int32_t(mono_array_length(reinterpret_cast<MonoArray*>(array))) : -1;
}
