/*
 * A script behaviour, its script and a text asset are written into one file under local IDs 1 to
 * 3, then loaded back through a new persistent manager. Every original is destroyed before the
 * read, so the values checked at the end can only come from the file. The two helpers reach
 * managed fields by name: one exposes plain values in place, the other copies out a reference. The
 * manager must exist before any object is made persistent, and the file is written only after all
 * three are registered.
 */
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"

namespace
{
// T must have the field's exact width, since the returned reference points straight into the
// managed object. Such a write skips the collector's write barrier, so the test uses it for plain
// values and sets references through mono_field_set_value.
template <class T>
T& FieldOf(MonoObject* object, const char* name)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name);
    EXPECT_NE(nullptr, field) << name;
    // Mono counts an instance field's offset from the start of the object, header included, so
    // nothing is added for the header.
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + mono_field_get_offset(field));
}

MonoObject* ReferenceOf(MonoObject* object, const char* name)
{
    MonoObject* value = nullptr;
    mono_field_get_value(object, mono_class_get_field_from_name(mono_object_get_class(object), name), &value);
    return value;
}
} // namespace

// The script fields follow the header into a serialized file and come back
// through a fresh persistent manager, the reference resolving to the loaded asset.
TEST_F(ScriptComponentTest, ScriptFieldsRoundTripThroughASerializedFile)
{
    const std::string folder = MakeSerializeTestFolder();
    const EngineString path = (folder + "/behaviour.assets").c_str();
    CreatePathNamePersistentManager();

    MonoScript* script = RAROD_NEW(MonoScript, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    AssignNewInstanceID(script);
    script->SetNames("SavedFields", "", "ScriptProbes.dll");
    script->ResolveClass();
    TextAsset* note = RAROD_NEW(TextAsset, kMemTextAsset, kMemTextAsset, kCreateObjectDefault);
    AssignNewInstanceID(note);
    note->SetScriptText("remember me");
    MonoBehaviour* written = RAROD_NEW(MonoBehaviour, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    AssignNewInstanceID(written);
    written->SetScript(PPtr<MonoScript>(script));
    written->SetName("saved");
    MonoObject* instance = written->GetInstance();
    ASSERT_NE(nullptr, instance);
    FieldOf<int32_t>(instance, "count") = 42;
    FieldOf<uint8_t>(instance, "flag") = 1;
    // 0.25 is exact in binary, so the later check can compare with plain equality.
    FieldOf<float>(instance, "ratio") = 0.25f;
    MonoString* label = CreateManagedString("kept label");
    mono_field_set_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), "label"), label);
    // The field holds a managed reference, so the native asset has to be represented by its
    // wrapper.
    MonoObject* noteWrapper = ManagedWrapperForInstanceID(note->GetInstanceID(), false);
    ASSERT_NE(nullptr, noteWrapper);
    mono_field_set_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), "note"),
                         noteWrapper);

    // These local IDs are the only link to the second half of the test, which looks up 3 for the
    // behaviour and 2 for the note.
    PersistentManagerInstance().MakeObjectPersistent(script->GetInstanceID(), path, 1);
    PersistentManagerInstance().MakeObjectPersistent(note->GetInstanceID(), path, 2);
    PersistentManagerInstance().MakeObjectPersistent(written->GetInstanceID(), path, 3);
    ASSERT_TRUE(PersistentManagerInstance().WriteFile(path));

    DestroyObjectNowLocked(written);
    DestroyObjectNowLocked(note);
    DestroyObjectNowLocked(script);
    ReleasePersistentManager();
    CreatePathNamePersistentManager();

    const int behaviourID = PersistentManagerInstance().InstanceIDForPathAndLocalID(path, 3);
    // The cast also gives null when the ID resolves to nothing, so the assertion after it covers a
    // failed load and a wrong type.
    MonoBehaviour* read = dynamic_cast<MonoBehaviour*>(ResolveInstanceID(behaviourID));
    ASSERT_NE(nullptr, read);
    EXPECT_STREQ("saved", read->GetName());
    ASSERT_NE(nullptr, read->GetInstance());
    MonoObject* back = read->GetInstance();
    EXPECT_EQ(42, FieldOf<int32_t>(back, "count"));
    EXPECT_EQ(1, FieldOf<uint8_t>(back, "flag"));
    EXPECT_EQ(0.25f, FieldOf<float>(back, "ratio"));
    MonoObject* readLabel = ReferenceOf(back, "label");
    ASSERT_NE(nullptr, readLabel);
    EXPECT_STREQ("kept label", ManagedStringToEngineString(reinterpret_cast<MonoString*>(readLabel)).c_str());
    MonoObject* readNote = ReferenceOf(back, "note");
    ASSERT_NE(nullptr, readNote);
    TextAsset* loadedNote = dynamic_cast<TextAsset*>(ManagedObjectToNative(readNote));
    ASSERT_NE(nullptr, loadedNote);
    // Equal IDs prove that the field led to the object stored under local ID 2, not merely to an
    // asset with the same text.
    EXPECT_EQ(PersistentManagerInstance().InstanceIDForPathAndLocalID(path, 2), loadedNote->GetInstanceID());
    EXPECT_EQ("remember me", loadedNote->GetScript());

    PersistentManagerInstance().IntegrateAllLoadedObjects();
    // The script is reached through the behaviour, so it must be resolved before the behaviour is
    // destroyed.
    Object* script2 = ResolveInstanceID(read->GetScript().GetInstanceID());
    DestroyObjectNowLocked(read);
    DestroyObjectNowLocked(loadedNote);
    DestroyObjectNowLocked(script2);
    ReleasePersistentManager();
}
