/*
 * Checks how a script class is turned into a MonoScriptCache: which methods fill its slots, which
 * signatures are refused and with what text, how methods are found by name, and how the cache's
 * reference count works. The fixture's Script() makes a script asset for a class in
 * ScriptProbes.dll and resolves it, and the tests then read the asset's cache or attach it to a
 * game object and run frames. Slots come in two groups, fixed ones such as kSlotStart and then one
 * per registered message, so the message registry has to exist before a cache is built. The last
 * tests cover the script asset's serialized form and a behaviour whose Start was refused.
 */
#include <thread>
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Scripting/ScriptingMethodLookup.h"

namespace
{
// Message slots follow the fixed ones, so the message with registry index 3 sits at
// kSlotFirstMessage + 3. The index comes from the registry that the fixture makes in SetUp.
int MessageSlot(const char* name)
{
    return kSlotFirstMessage + GetMessageRegistry().GetMessageIndex(name);
}
} // namespace

TEST_F(ScriptComponentTest, CacheRefusesBadSignaturesWithTheirTexts)
{
    // Capturing starts before the script is made, so that reports logged while its class is
    // resolved are counted.
    LogCapture capture;
    MonoScript* script = Script("BadSignatures");
    MonoScriptCache* cache = script->GetScriptCache();
    ASSERT_NE(nullptr, cache);
    EXPECT_EQ(kScriptKindBehaviour, cache->scriptType);
    // The table has an entry for each registered message, whether or not the script handles it; an
    // unhandled or refused message simply has a null entry.
    EXPECT_EQ(kSlotFirstMessage + GetMessageRegistry().GetMessageCount(), cache->methodCount);
    EXPECT_EQ(1, capture.Count("Script error: Update() can not be a coroutine."));
    // Start is reported twice because it is checked for two slots, the plain one and the coroutine
    // one.
    EXPECT_EQ(2, capture.Count("Script error: Start() can not take parameters."));
    EXPECT_EQ(1, capture.Count("Script error: LateUpdate() can not take parameters."));
    EXPECT_EQ(1, capture.Count("Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe "
                               "message will be ignored."));
    EXPECT_EQ(1, capture.Count("Script error: OnTriggerEnter\nThe message must have 0 or 1 parameters.\nThe message "
                               "will be ignored."));
    EXPECT_EQ(1, capture.Count("Script error: OnApplicationPause\nThis message parameter has to be of type: \nThe "
                               "message will be ignored."));
    // A refused method leaves its slot empty, so a null check on the slot is enough to keep it
    // from being called.
    for (int slot : {int(kSlotUpdate), int(kSlotStart), int(kSlotCoroutineStart), int(kSlotLateUpdate)})
        EXPECT_EQ(nullptr, cache->Method(slot)) << slot;
    for (const char* message : {"OnApplicationQuit", "OnTriggerEnter", "OnApplicationPause"})
        EXPECT_EQ(nullptr, cache->Method(MessageSlot(message))) << message;
    EXPECT_NE(nullptr, cache->MethodByName("Start")); // still callable by name
}

TEST_F(ScriptComponentTest, CacheAcceptsGoodSignaturesAndFillsTheCoroutineStartSlot)
{
    LogCapture capture;
    MonoScriptCache* good = Script("GoodSignatures")->GetScriptCache();
    MonoScriptCache* coroutine = Script("CoroutineStart")->GetScriptCache();
    EXPECT_EQ(0, capture.Count("Script error"));
    EXPECT_NE(nullptr, good->Method(kSlotStart));
    // A plain Start fills both slots, whereas a Start that is a coroutine, checked below, fills
    // just the coroutine one. A null kSlotStart beside a filled kSlotCoroutineStart therefore
    // marks a coroutine.
    EXPECT_NE(nullptr, good->Method(kSlotCoroutineStart));
    EXPECT_NE(nullptr, good->Method(kSlotRenderImageFilter)); // two Textures fit RenderTexture
    EXPECT_NE(nullptr, good->Method(MessageSlot("OnApplicationPause")));
    EXPECT_NE(nullptr, good->Method(MessageSlot("OnTriggerEnter"))); // System.Object
    EXPECT_EQ(nullptr, good->Method(MessageSlot("OnTransformChanged"))); // not sent to scripts
    EXPECT_EQ(nullptr, coroutine->Method(kSlotStart));
    EXPECT_NE(nullptr, coroutine->Method(kSlotCoroutineStart));
}

TEST_F(ScriptComponentTest, CacheReportsWrongImageEffectParameters)
{
    LogCapture capture;
    MonoScriptCache* cache = Script("WrongRenderImage")->GetScriptCache();
    EXPECT_EQ(nullptr, cache->Method(kSlotRenderImageFilter));
    // One report covers both parameters, and the slot stays empty.
    EXPECT_EQ(1, capture.Count("Script error: OnRenderImage.\nThe function parameters have to be of type: "
                               "RenderTexture and RenderTexture.\nThe function will be ignored."));
}

TEST_F(ScriptComponentTest, DerivedMethodsHideBaseMethods)
{
    GameObject* go = MakeGameObject("derived");
    AddScript(go, Script("DerivedProbe"));
    go->MakeActive();
    Frame();
    // One frame logs a single entry, so the hidden base method is not called in addition to the
    // derived one.
    EXPECT_EQ("derived", TakeLog());
}

// By name a cache finds the nearest class's method, of overloads the first
// declared, no static method, and the engine's methods above the script; the
// classes above are looked at once for all the scripts below them.
TEST_F(ScriptComponentTest, MethodsByNameTakeTheNearestFirstDeclaredInstanceMethod)
{
    MonoScriptCache* derived = Script("OverloadDerived")->GetScriptCache();
    MonoScriptCache* sibling = Script("OverloadSibling")->GetScriptCache();
    ASSERT_NE(nullptr, derived);
    ASSERT_NE(nullptr, sibling);
    // Returns the name of the class that declares the method, or an empty string for a null
    // record, so a failed lookup shows up as a mismatch instead of a crash.
    auto declaringClass = [](ScriptingMethodRecord* record) {
        return record ? std::string(mono_class_get_name(mono_method_get_class(record->method))) : std::string();
    };
    ScriptingMethodRecord* ping = derived->MethodByName("Ping");
    EXPECT_EQ("OverloadBase", declaringClass(ping));
    // The parameter count tells the overloads apart, and -1 stands for a method that was not
    // found.
    EXPECT_EQ(1, ping ? ManagedMethodParameterCount(ping) : -1);
    ScriptingMethodRecord* hidden = derived->MethodByName("Hidden");
    EXPECT_EQ("OverloadDerived", declaringClass(hidden));
    EXPECT_EQ(1, hidden ? ManagedMethodParameterCount(hidden) : -1);
    // The derived class's own Hidden does not affect its sibling, which still gets the one from
    // the shared base.
    EXPECT_EQ("OverloadBase", declaringClass(sibling->MethodByName("Hidden")));
    EXPECT_EQ(nullptr, derived->MethodByName("Shout"));
    // Own is declared in the sibling. Finding it here would mean that one script's methods had
    // leaked into the table shared through the base class.
    EXPECT_EQ(nullptr, derived->MethodByName("Own"));
    EXPECT_EQ("OverloadSibling", declaringClass(sibling->MethodByName("Own")));
    EXPECT_EQ("MonoBehaviour", declaringClass(derived->MethodByName("Invoke")));
    EXPECT_EQ(nullptr, derived->MethodByName(nullptr));
    EXPECT_EQ(nullptr, derived->MethodByName("NoSuchMethod"));

    ScriptingMethodLookup& lookup = SharedLoadedManager()->GetMethodLookup();
    ScriptingClassPtr base = SharedLoadedManager()->FindClass("", "OverloadBase");
    // Asking twice gives the same table, so it is built once and kept.
    EXPECT_EQ(lookup.InstanceMethodTable(base), lookup.InstanceMethodTable(base));
    // The sibling's table holds what the base's holds plus one name, Own. With 40 names for the
    // base, the sibling would have 41.
    EXPECT_EQ(lookup.InstanceMethodTable(base)->Size() + 1, sibling->methodsByName->Size());
}

TEST_F(ScriptComponentTest, CacheKindsAndCountedLifetime)
{
    MonoScript* missing = Script("NoSuchClass");
    // Two failures are told apart: a name for which no class exists, and an existing class that
    // derives from none of the supported bases.
    EXPECT_EQ(kScriptKindNoClass, missing->ScriptKind());
    EXPECT_EQ(nullptr, missing->ScriptClass());
    MonoScript* plain = Script("ScriptProbe");
    EXPECT_EQ(kScriptKindNotDerived, plain->ScriptKind());

    const int live = LiveMonoScriptCacheCount();
    // Build hands its caller one reference, which the final Release gives back.
    MonoScriptCache* cache = MonoScriptCache::Build(SharedLoadedManager()->FindClass("", "LifeA"), nullptr);
    EXPECT_EQ(live + 1, LiveMonoScriptCacheCount());
    // Two threads each make 10000 balanced pairs of changes on one cache. The test's own reference
    // keeps the count from reaching zero meanwhile, and a count that was not atomic could end at
    // something other than 1.
    auto churn = [cache] {
        for (int i = 0; i < 10000; ++i)
        {
            MonoScriptCache::Retain(cache);
            MonoScriptCache::Release(cache);
        }
    };
    std::thread other(churn);
    churn();
    // The count is read after the join, when no other thread can still change it.
    other.join();
    EXPECT_EQ(1, cache->refCount.load());
    MonoScriptCache::Release(cache);
    // Releasing the last reference destroys the cache, which brings the live count back to where
    // it began.
    EXPECT_EQ(live, LiveMonoScriptCacheCount());
}

TEST_F(ScriptComponentTest, ScriptSerializedFormRoundTrips)
{
    MonoScript* script = Script("LifeA", 7);
    script->SetPropertiesHash(0xABCDu);
    script->SetName("LifeA");
    dynamic_array<uint8_t> bytes;
    {
        MemoryCacheWriter writer(bytes);
        StreamWriteTransfer transfer(0);
        transfer.SetWriter(writer);
        script->TransferWrite(transfer);
        // Finish has to succeed before the bytes are read back, and the scope ends the writer as
        // well.
        ASSERT_TRUE(transfer.Finish());
    }
    MonoScript* read = RAROD_NEW(MonoScript, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    AssignNewInstanceID(read);
    // Listing the script here leaves its destruction to TearDown, together with those made by
    // Script().
    m_Scripts.push_back(read);
    {
        MemoryCacheReader reader(bytes);
        StreamReadTransfer transfer(0);
        transfer.SetReader(reader, 0, bytes.size());
        read->TransferRead(transfer);
    }
    // The transfer restores just the stored fields. The class is expected once the awake step has
    // run, and both assets must then arrive at the same one.
    read->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_STREQ("LifeA", read->GetName());
    EXPECT_EQ(7, read->GetExecutionOrder());
    EXPECT_EQ(0xABCDu, read->GetPropertiesHash());
    EXPECT_EQ("LifeA", read->ScriptClassName());
    EXPECT_EQ("ScriptProbes.dll", read->GetAssemblyName());
    EXPECT_EQ(script->ScriptClass(), read->ScriptClass());
}

// A Start that takes parameters is reported for both Start slots and never
// called, while the rest of the behaviour runs.
TEST_F(ScriptComponentTest, BehaviourWithAParameterStartRunsWithoutIt)
{
    LogCapture capture;
    GameObject* go = MakeGameObject("parameter start");
    MonoBehaviour* behaviour = AddScript(go, Script("ParameterStart"));
    EXPECT_EQ(2, capture.Count("Script error: Start() can not take parameters."));
    EXPECT_EQ(nullptr, behaviour->Method(kSlotStart));
    EXPECT_EQ(nullptr, behaviour->Method(kSlotCoroutineStart));
    go->MakeActive();
    // A second capture leaves out the two reports from loading, so a count of 0 shows that the
    // frames themselves log nothing about Start.
    LogCapture running;
    Frame();
    Frame();
    EXPECT_EQ("P:Update,P:Update", TakeLog());
    // The behaviour counts as started even though no Start method ran.
    EXPECT_TRUE(behaviour->IsStarted());
    EXPECT_EQ(0, running.Count("Start"));
}
