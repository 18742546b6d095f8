#include "Runtime/Misc/UnusedAssets.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"

namespace
{
// Holds every object that earlier tests left alive for the collections of one
// test, so that only what the test makes can be unloaded.
class HoldEverythingAlive
{
public:
    HoldEverythingAlive()
    {
        dynamic_array<Object*> live;
        FindObjectsOfClass(CLASS_Object, &live, false);
        for (Object* object : live)
        {
            m_Held.push_back({object->GetInstanceID(), object->GetHideFlags()});
            object->SetHideFlags(object->GetHideFlags() | kDontSave);
        }
    }
    ~HoldEverythingAlive()
    {
        for (const auto& held : m_Held)
            if (Object* object = FindObjectByInstanceID(held.first))
                object->SetHideFlags(held.second);
    }

private:
    std::vector<std::pair<int, uint32_t>> m_Held;
};

bool Alive(int instanceID)
{
    return FindObjectByInstanceID(instanceID) != nullptr;
}
} // namespace

// The runtime installs its scan into the collection when it starts: what only
// managed code holds (a static field, a behaviour's field) stays loaded.
TEST_F(ScriptComponentTest, UnloadUnusedAssetsKeepsWhatOnlyManagedCodeHolds)
{
    HoldEverythingAlive others;
    TextAsset* heldByStatic = MakeFieldTextAsset("static");
    TextAsset* heldByField = MakeFieldTextAsset("field");
    TextAsset* unheld = MakeFieldTextAsset("unheld");
    ManagedWrapperOf(unheld); // a twin that nothing but the engine's handle keeps
    const int staticID = heldByStatic->GetInstanceID();
    const int fieldID = heldByField->GetInstanceID();
    const int unheldID = unheld->GetInstanceID();

    ScriptingInvocation hold = ScriptingInvocation::ByName("", "ScriptFieldHelpers", "Hold");
    hold.arguments.PushObject(ManagedWrapperOf(heldByStatic));
    ASSERT_TRUE(hold.Validate());
    hold.Call();
    GameObject* go = MakeGameObject("holder");
    MonoScript* script = Script("FieldRemap");
    MonoBehaviour* behaviour = AddScript(go, script);
    ASSERT_NE(nullptr, behaviour->GetInstance());
    mono_field_set_value(behaviour->GetInstance(),
                         mono_class_get_field_from_name(mono_object_get_class(behaviour->GetInstance()), "single"),
                         ManagedWrapperOf(heldByField));

    UnloadUnusedAssets(kUnloadScanScripts);
    EXPECT_TRUE(Alive(staticID));
    EXPECT_TRUE(Alive(fieldID));
    EXPECT_TRUE(Alive(script->GetInstanceID())); // the behaviour's script asset
    EXPECT_FALSE(Alive(unheldID));

    // Once the static lets go, the next collection unloads it.
    CallHelper("Clear");
    UnloadUnusedAssets(kUnloadScanScripts);
    EXPECT_FALSE(Alive(staticID));
    EXPECT_TRUE(Alive(fieldID));
    if (Object* field = FindObjectByInstanceID(fieldID))
        DestroyObjectNow(field);
}
