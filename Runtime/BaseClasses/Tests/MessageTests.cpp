/*
 * Checks how engine messages are numbered, how each class finds its handler for a message, and how
 * definitions with the same name are reconciled. In the fixture's tests handlers are first
 * registered per class, BuildMessageTables then turns them into tables with inheritance applied,
 * and after that the registry can be queried or messages sent; the handlers write what they
 * receive to the shared Deliveries list. The fixture creates and destroys the registry around each
 * test. The definitions live outside it, on a process-wide list that they join when constructed,
 * so the tests of that list need no fixture.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"

namespace
{
struct Delivery
{
    std::string handler;
    int classID;
    int messageIndex;
    intptr_t data;
};
std::vector<Delivery>& Deliveries()
{
    static std::vector<Delivery> d;
    return d;
}
// Each Tag gives a distinct function with its own name, so a delivery tells which registration
// answered: Handler<3> records "h3".
template <int Tag>
void Handler(Object* receiver, int messageIndex, MessageData& data)
{
    Deliveries().push_back({"h" + std::to_string(Tag), receiver->GetCachedClassID(), messageIndex, data.data});
}
bool g_ScriptCanHandle = true;
void ScriptHandler(Object* receiver, int messageIndex, MessageData& data)
{
    Deliveries().push_back({"script", receiver->GetCachedClassID(), messageIndex, data.data});
}
// This is a question, not a delivery, so the message data has to arrive empty. The answer comes
// from a switch that a test can flip.
bool ScriptCanHandle(Object*, int, MessageData& data)
{
    EXPECT_EQ(data.type, 0);
    EXPECT_EQ(data.data, 0);
    return g_ScriptCanHandle;
}

class MessageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesRegistered();
        CreateMessageRegistry();
        Deliveries().clear();
    }
    void TearDown() override { DestroyMessageRegistry(); }
};
} // namespace

TEST_F(MessageTest, IndicesFollowTheByteOrderOfTheNames)
{
    MessageRegistry& registry = GetMessageRegistry();
    // One definition more than there are indices: kDestroyedComponentNotification is not numbered
    // and gives -1, by name as well as in its record.
    EXPECT_EQ(GetEngineMessageDefinitionCount(), 51);
    EXPECT_EQ(registry.GetMessageCount(), 50);
    // Plain byte order puts "OnCollision2DEnter" before "OnCollisionEnter", since '2' is 0x32 and
    // 'E' is 0x45, and a name that is the start of another comes first. An added name shifts the
    // index of each one after it.
    const char* const expected[50] = {
        "ForceRecreateCollider", "OnAnimatorIK", "OnAnimatorMove", "OnAnimatorMoveBuiltin", "OnApplicationFocus",
        "OnApplicationPause", "OnApplicationQuit", "OnBecameInvisible", "OnBecameVisible", "OnCollision2DEnter",
        "OnCollision2DExit", "OnCollision2DStay", "OnCollisionEnter", "OnCollisionExit", "OnCollisionStay",
        "OnConnectedToServer", "OnControllerColliderHit", "OnDidAddComponent", "OnDidModifyAnimatorController",
        "OnDidModifyAvatar", "OnDidModifyMesh", "OnDidModifyMeshBlendShapeCount", "OnDidModifyMeshBounds",
        "OnDidModifyMeshDelete", "OnDidModifyMeshValidity", "OnDidModifyMotion", "OnDidVelocityChange",
        "OnDisconnectedFromMasterServer", "OnDisconnectedFromServer", "OnFailedToConnect",
        "OnFailedToConnectToMasterServer", "OnJointBreak", "OnLayersChanged", "OnLevelWasLoaded",
        "OnMasterServerEvent", "OnParticleCollision", "OnPlayerConnected", "OnPlayerDisconnected", "OnPostRender",
        "OnPreCull", "OnPreRender", "OnServerInitialized", "OnTerrainChanged", "OnTransformChanged", "OnTriggerEnter",
        "OnTriggerExit", "OnTriggerStay", "OnWillRenderObject", "SetLightmapIndex", "ShiftLightmapIndex"};
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_STREQ(registry.GetMessageName(i), expected[i]) << i;
        EXPECT_EQ(registry.GetMessageIndex(expected[i]), i);
        EXPECT_EQ(GetMessageEntry(registry, i).messageIndex, i);
    }
    // The static records senders hold carry their index.
    EXPECT_EQ(kForceRecreateCollider.messageIndex, 0);
    EXPECT_EQ(kDidModifyMesh.messageIndex, 20);
    EXPECT_EQ(kDidModifyMeshBlendShapeCount.messageIndex, 21);
    EXPECT_EQ(kShiftLightmapIndex.messageIndex, 49);
    EXPECT_EQ(kDestroyedComponentNotification.messageIndex, -1);
    EXPECT_EQ(registry.GetMessageIndex("OnDestroyedComponent"), -1);

    EngineMessage player = GetMessageEntry(registry, kPlayerConnected.messageIndex);
    EXPECT_STREQ(player.scriptParameterClassName, "NetworkPlayer");
    EXPECT_EQ(player.parameterClassID, 100000);
    EXPECT_EQ(player.options, 1);
    EXPECT_EQ(registry.GetMessageParameterClassID(kTriggerEnter.messageIndex), 56);
    // 5 is 4 plus 1, and bit 1 is the one that the catch-all test below reads as going to scripts.
    EXPECT_EQ(GetMessageEntry(registry, kPreCull.messageIndex).options, 5);
}

TEST_F(MessageTest, HandlersAreInheritedAndTheNearestAncestorWins)
{
    RegisterMessageHandler(CLASS_Collider, kLayersChanged, &Handler<1>, 0);
    RegisterMessageHandler(CLASS_Collider, kForceRecreateCollider, &Handler<1>, 0);
    RegisterMessageHandler(CLASS_Collider, kTransformChanged, &Handler<1>, kMessageParameterInt);
    RegisterMessageHandler(CLASS_MeshCollider, kDidDeleteMesh, &Handler<2>, 0);
    RegisterMessageHandler(CLASS_Component, kLayersChanged, &Handler<3>, 0);
    RegisterMessageHandler(CLASS_Component, kDidAddComponent, &Handler<3>, 2);
    RegisterMessageHandler(CLASS_Renderer, kTransformChanged, &Handler<4>, 0);
    RegisterMessageHandler(CLASS_MeshRenderer, kTransformChanged, &Handler<5>, kMessageParameterInt);
    // Inheritance is resolved here, from what has been registered by now, so the handlers have to
    // be registered before it.
    BuildMessageTables();
    MessageRegistry& registry = GetMessageRegistry();

    struct Case
    {
        int classID;
        const EngineMessage* message;
        const char* handler; // null: not answered
    } cases[] = {
        {CLASS_BoxCollider, &kLayersChanged, "h1"},          // Collider's, nearer than Component's
        {CLASS_BoxCollider, &kForceRecreateCollider, "h1"},
        {CLASS_BoxCollider, &kTransformChanged, "h1"},
        {CLASS_BoxCollider, &kDidDeleteMesh, nullptr},
        {CLASS_BoxCollider, &kDidAddComponent, "h3"},        // from two levels up
        {CLASS_MeshCollider, &kDidDeleteMesh, "h2"},
        {CLASS_MeshCollider, &kLayersChanged, "h1"},
        {CLASS_MeshCollider, &kTransformChanged, "h1"},
        {CLASS_Transform, &kLayersChanged, "h3"},
        {CLASS_Transform, &kTransformChanged, nullptr},
        {CLASS_SkinnedMeshRenderer, &kTransformChanged, "h4"},
        {CLASS_MeshRenderer, &kTransformChanged, "h5"},      // its own wins over Renderer's
        {CLASS_GameObject, &kLayersChanged, nullptr},        // not a component
        {CLASS_Texture2D, &kLayersChanged, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.classID) + " " + c.message->name);
        EXPECT_EQ(registry.HasMessageCallback(c.classID, c.message->messageIndex), c.handler != nullptr);
        FakeObject* receiver = MakeLiveFake(c.classID);
        // Emptied for each case, so the size of 1 below proves that the nearest handler replaces
        // those further up instead of running beside them.
        Deliveries().clear();
        MessageData data(c.message->parameterClassID, 42);
        SendMessageToObject(receiver, *c.message, data);
        if (c.handler == nullptr)
        {
            EXPECT_TRUE(Deliveries().empty());
        }
        else
        {
            ASSERT_EQ(Deliveries().size(), 1u);
            EXPECT_EQ(Deliveries()[0].handler, c.handler);
            EXPECT_EQ(Deliveries()[0].messageIndex, c.message->messageIndex);
            EXPECT_EQ(Deliveries()[0].data, 42);
        }
        DestroyObjectNowLocked(receiver);
    }
}

TEST_F(MessageTest, AParameterTypeMismatchDropsTheClass)
{
    // Bool is 100001 and OnTransformChanged carries 100000, the value for Int, so Camera's handler
    // is refused. Halo matches, and Light's 0 skips the comparison, so a single message is logged.
    RegisterMessageHandler(CLASS_Camera, kTransformChanged, &Handler<1>, kMessageParameterBool);
    RegisterMessageHandler(CLASS_Light, kTransformChanged, &Handler<2>, 0); // 0 is never checked
    RegisterMessageHandler(CLASS_Halo, kTransformChanged, &Handler<3>, kMessageParameterInt);
    LogCapture log;
    BuildMessageTables();
    EXPECT_EQ(log.Count("The message: OnTransformChanged in the class with classID: 20 uses a parameter type that is "
                        "different from the message's parameter type: 100001 != 100000."),
              1);
    EXPECT_EQ(log.Count("uses a parameter type that is different"), 1);
    MessageRegistry& registry = GetMessageRegistry();
    EXPECT_FALSE(registry.HasMessageCallback(CLASS_Camera, kTransformChanged.messageIndex));
    EXPECT_TRUE(registry.HasMessageCallback(CLASS_Light, kTransformChanged.messageIndex));
    EXPECT_TRUE(registry.HasMessageCallback(CLASS_Halo, kTransformChanged.messageIndex));
}

TEST_F(MessageTest, TheScriptCatchAllAnswersScriptMessages)
{
    RegisterGenericMessageHandler(CLASS_MonoBehaviour, &ScriptHandler, &ScriptCanHandle);
    RegisterMessageHandler(CLASS_Behaviour, kLayersChanged, &Handler<6>, 0);
    BuildMessageTables();
    MessageRegistry& registry = GetMessageRegistry();
    int scriptMessages = 0;
    for (int m = 0; m < registry.GetMessageCount(); ++m)
    {
        const EngineMessage& message = registry.GetMessageEntry(m);
        bool toScripts = (message.options & 1) != 0;
        scriptMessages += toScripts;
        // kLayersChanged is left out because MonoBehaviour inherits Behaviour's handler for it,
        // whether or not its options send it to scripts.
        if (m != kLayersChanged.messageIndex)
        {
            EXPECT_EQ(registry.HasMessageCallback(CLASS_MonoBehaviour, m), toScripts) << message.name;
        }
        // Animation inherits the same handler but has no catch-all, so it answers nothing else.
        EXPECT_FALSE(registry.HasMessageCallback(CLASS_Animation, m) && m != kLayersChanged.messageIndex);
    }
    EXPECT_EQ(scriptMessages, 36);
    EXPECT_TRUE(registry.HasMessageCallback(CLASS_MonoBehaviour, kPreCull.messageIndex)); // options 5
    EXPECT_TRUE(registry.HasMessageCallback(CLASS_MonoBehaviour, kApplicationQuit.messageIndex));
    EXPECT_FALSE(registry.HasMessageCallback(CLASS_MonoBehaviour, kDidAddComponent.messageIndex));
    EXPECT_FALSE(registry.HasMessageCallback(CLASS_MonoBehaviour, kDidVelocityChange.messageIndex)); // options 4
    EXPECT_TRUE(registry.HasMessageCallback(CLASS_MonoBehaviour, kLayersChanged.messageIndex)); // inherited own handler

    FakeObject* script = MakeLiveFake(CLASS_MonoBehaviour);
    MessageData data(kMessageParameterBool, 1);
    SendMessageToObject(script, kApplicationPause, data);
    SendMessageToObject(script, kLayersChanged, data);
    SendMessageToObject(script, kTransformChanged, data);
    // Three sends, two deliveries: the pause goes to the catch-all, the layer change to the
    // inherited handler, and the transform change is dropped, since it has no handler here and is
    // not sent to scripts.
    ASSERT_EQ(Deliveries().size(), 2u);
    EXPECT_EQ(Deliveries()[0].handler, "script");
    EXPECT_EQ(Deliveries()[0].messageIndex, kApplicationPause.messageIndex);
    EXPECT_EQ(Deliveries()[1].handler, "h6");

    // The per-object test decides in the catch-all case; own handlers need no test.
    g_ScriptCanHandle = false;
    EXPECT_FALSE(registry.CanClassHandle(script, CLASS_MonoBehaviour, kTriggerEnter.messageIndex));
    EXPECT_TRUE(registry.CanClassHandle(script, CLASS_MonoBehaviour, kLayersChanged.messageIndex));
    g_ScriptCanHandle = true;
    EXPECT_TRUE(registry.CanClassHandle(script, CLASS_MonoBehaviour, kTriggerEnter.messageIndex));
    // The object test says yes by now, but that is not enough: the message is not one for scripts.
    EXPECT_FALSE(registry.CanClassHandle(script, CLASS_MonoBehaviour, kTransformChanged.messageIndex));
    DestroyObjectNowLocked(script);
}

TEST(MessageDefinitions, ConflictingDefinitionsAreReported)
{
    EngineMessageMap byName;
    // Constructing a definition puts it on the process-wide list, so these two raise the count
    // from 51 to 53 until the test ends. They share a name but differ in parameter type, script
    // class name and options.
    EngineMessage first("OnTestConflict", EngineMessage::kNotNumbered, 0);
    EngineMessage second("OnTestConflict", EngineMessage::kNotNumbered | EngineMessage::kSendToScripts, 100000,
                         "NetworkPlayer");
    LogCapture log;
    // With 1 the map takes in unnumbered definitions: OnDestroyedComponent is in it and
    // OnTransformChanged is not. A repeated name is reported but does not replace the entry
    // already there.
    CollectEngineMessagesByName(byName, 1);
    EXPECT_EQ(log.Count("There are conflicting definitions of the message: OnTestConflict. The parameter of one "
                        "message has to be the same across all definitions of that message."),
              2);
    EXPECT_EQ(log.Count("There are conflicting options of the message: OnTestConflict"), 1);
    ASSERT_EQ(byName.count("OnTestConflict"), 1u);
    EXPECT_EQ(byName.at("OnTestConflict").parameterClassID, 0); // the first stays
    EXPECT_EQ(byName.count("OnDestroyedComponent"), 1u);
    EXPECT_EQ(byName.count("OnTransformChanged"), 0u);
    EXPECT_EQ(GetEngineMessageDefinitionCount(), 53);
}

TEST(MessageDefinitions, ALocalDefinitionLeavesTheListWhenItGoesAway)
{
    int before = GetEngineMessageDefinitionCount();
    {
        EngineMessage local("OnTestLocal", 0, 0);
        EXPECT_EQ(GetEngineMessageDefinitionCount(), before + 1);
        // A copy does not join the list, so code can hold a definition by value, as player does in
        // the index test, without changing the count.
        EngineMessage copy(local);
        EXPECT_EQ(GetEngineMessageDefinitionCount(), before + 1);
    }
    EXPECT_EQ(GetEngineMessageDefinitionCount(), before);
}

TEST(MessageHandlerTable, SetAndInherit)
{
    MessageHandlerTable base, derived;
    base.SetHandler(5, &Handler<1>, 7);
    base.SetHandler(2, &Handler<2>, 0);
    derived.SetHandler(2, &Handler<3>, 9);
    // The table is as long as its highest index plus one: index 2 gives 3 entries, and index 5 in
    // base gives 6.
    EXPECT_EQ(derived.GetHandlerCount(), 3u);
    // Inheriting grows the table to base's 6 entries and fills only the empty ones. Entry 2 keeps
    // both its handler and its 9, and entry 5 arrives with its 7.
    derived.InheritFrom(base);
    EXPECT_EQ(derived.GetHandlerCount(), 6u);
    EXPECT_EQ(derived.GetHandler(2), &Handler<3>);
    EXPECT_EQ(derived.GetParameterClassID(2), 9);
    EXPECT_EQ(derived.GetHandler(5), &Handler<1>);
    EXPECT_EQ(derived.GetParameterClassID(5), 7);
    // Index 4 lies inside the table but was never set, and 99 lies beyond it; both give null, so a
    // caller need not check the range first.
    EXPECT_EQ(derived.GetHandler(4), nullptr);
    EXPECT_EQ(derived.GetHandler(99), nullptr);
    derived.Clear();
    EXPECT_EQ(derived.GetHandlerCount(), 0u);
}
