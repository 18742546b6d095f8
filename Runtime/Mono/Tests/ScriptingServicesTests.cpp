#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

TEST_F(ScriptComponentTest, SendMessageStopsAtAReceiverThatDestroysItsObject)
{
    GameObject* go = MakeGameObject("receivers");
    AddScript(go, Script("Receiver1"));
    AddScript(go, Script("Receiver2"));
    go->MakeActive();
    EXPECT_TRUE(SendMessageToScripts(go, "Ping", nullptr));
    EXPECT_EQ("r1", TakeLog());

    GameObject* other = MakeGameObject("second");
    AddScript(other, Script("Receiver2"));
    EXPECT_FALSE(SendMessageToScripts(other, "Ping", nullptr)); // inactive
    other->MakeActive();
    EXPECT_FALSE(SendMessageToScripts(other, "NoSuchMethod", nullptr));
    EXPECT_TRUE(SendMessageToScripts(other, "Ping", nullptr));
    EXPECT_EQ("r2", TakeLog());
}

TEST_F(ScriptComponentTest, InvokeRunsOnceAtTheNextPassAndRefusesBadRatesAndNames)
{
    GameObject* go = MakeGameObject("invoke");
    MonoBehaviour* behaviour = AddScript(go, Script("InvokeProbe"));
    go->MakeActive();
    Frame();
    TakeLog();

    Call(behaviour, "InvokeNow");
    Frame();
    Frame();
    EXPECT_EQ("later", TakeLog());

    const size_t queued = m_Calls->GetCallQueue().size();
    LogCapture capture;
    Call(behaviour, "BadRate");
    EXPECT_EQ(1, capture.Count("Invoke repeat rate has to be larger than 0.00001F)"));
    LogCapture second;
    Call(behaviour, "NullName");
    EXPECT_EQ(1, second.Count("NullReferenceException"));
    EXPECT_EQ(queued, m_Calls->GetCallQueue().size());
}

TEST_F(ScriptComponentTest, ComponentLookupsByTypeAndName)
{
    GameObject* go = MakeGameObject("lookups");
    MonoBehaviour* derived = AddScript(go, Script("DerivedProbe"));
    go->MakeActive();
    MonoManager* manager = SharedLoadedManager();
    MonoObject* baseType = (MonoObject*)mono_type_get_object(mono_domain_get(), mono_class_get_type(manager->FindClass("", "BaseProbe")));
    EXPECT_EQ(derived->GetInstance(), GetComponentOfManagedType(go, baseType));
    MonoObject* transformType =
        (MonoObject*)mono_type_get_object(mono_domain_get(), mono_class_get_type(manager->EngineClassByName("Transform", false)));
    EXPECT_EQ(ManagedWrapperOf(go->FindComponentOfExactClass(CLASS_Transform)),
              GetComponentOfManagedType(go, transformType));
    MonoArray* all = GetComponentsOfManagedType(go, baseType, true, true, false);
    ASSERT_EQ(1u, mono_array_length(all));
    EXPECT_EQ(derived->GetInstance(), mono_array_get(all, MonoObject*, 0));
}

TEST_F(ScriptComponentTest, ScriptsMakeGameObjectsAndAddScriptComponentsByType)
{
    GameObject* made = GameObjectFromName(nullptr);
    ASSERT_NE(nullptr, made);
    m_Objects.push_back(made->GetInstanceID());
    EXPECT_STREQ("New Game Object", made->GetName());
    ASSERT_EQ(1, made->GetComponentCount());
    EXPECT_EQ(CLASS_Transform, made->GetComponentClassIDAtIndex(0));

    Script("LifeA");
    MonoObject* type = (MonoObject*)mono_type_get_object(
        mono_domain_get(), mono_class_get_type(SharedLoadedManager()->FindClass("", "LifeA")));
    MonoObject* added = AddComponentByManagedType(made, type, false);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(made->GetComponentPtrAtIndex(1), ManagedObjectToNative(added));
    EXPECT_EQ("A:Awake,A:OnEnable", TakeLog());
    Frame();
    EXPECT_EQ("A:Start,A:Update,A:LateUpdate", TakeLog());
}

TEST_F(ScriptComponentTest, DestroyWithoutDelayDisablesBehavioursOfTheObjectAndItsChildrenAtOnce)
{
    GameObject* parent = MakeGameObject("parent");
    GameObject* child = MakeGameObject("child");
    child->QueryComponent<Transform>()->ChangeParent(parent->QueryComponent<Transform>(), 0);
    MonoBehaviour* onParent = AddScript(parent, Script("LifeB"));
    MonoBehaviour* onChild = AddScript(child, Script("LifeB"));
    parent->MakeActive();
    DestroyObjectDelayed(parent->GetInstanceID(), 2.5f);
    EXPECT_TRUE(onParent->GetEnabled());
    DestroyObjectDelayed(parent->GetInstanceID(), 0.0f);
    EXPECT_FALSE(onParent->GetEnabled());
    EXPECT_FALSE(onChild->GetEnabled());
    EXPECT_NE(nullptr, ResolveInstanceID(parent->GetInstanceID())); // destroyed later in the frame
}
