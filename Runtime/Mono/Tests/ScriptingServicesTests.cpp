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
