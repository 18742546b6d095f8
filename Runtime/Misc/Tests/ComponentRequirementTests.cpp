/*
 * Checks how components are added to game objects: what each class requires, which additions are
 * refused and with what text, and what primitives and scripts bring along. The tests build an
 * object, add by name or class ID, then compare the component list in order, because requirements
 * must come before what needs them. Failures reach the caller as a null result with an optional
 * text, or go to the log when the failing part is one name of a list or a requirement of a script.
 * The script tests run on fake scripts and classes installed through the global hook table, which
 * their SetUp renews for each test.
 */
#include "Runtime/Misc/Tests/ObjectOpsTestSupport.h"

TEST_F(ObjectOpsTest, RequirementsInheritDownTheClassTree)
{
    std::vector<int> needsTransform;
    std::vector<int> needsCamera;
    dynamic_array<int> all(kMemBaseObject);
    CollectAllClassIDs(all);
    for (int classID : all)
    {
        // These lists hold direct requirements only: 92 and 124 are expected under the camera and
        // not under the transform, which they get through the camera.
        const dynamic_array<int>& required = RequiredComponentsOfClass(classID);
        for (int r : required)
        {
            if (r == CLASS_Transform)
                needsTransform.push_back(classID);
            else if (r == CLASS_Camera)
                needsCamera.push_back(classID);
            else
                ADD_FAILURE() << classID << " requires " << r;
        }
    }
    // The comparison depends on order, so the IDs stand here in the order in which
    // CollectAllClassIDs gives them.
    EXPECT_EQ(needsTransform, (std::vector<int>{12, 15, 20,  23,  25,  26,  33,  54,  56,  64,  65, 81,
                                                82, 96, 108, 122, 131, 133, 135, 136, 137, 198, 199}));
    EXPECT_EQ(needsCamera, (std::vector<int>{92, 124}));

    std::vector<int> multiple;
    for (int classID : all)
        if (AllowsMultipleInclusion(classID))
            multiple.push_back(classID);
    // 114 is the script component class, so one object can carry several scripts.
    EXPECT_EQ(multiple, (std::vector<int>{82, 114}));
    EXPECT_FALSE(AllowsMultipleInclusion(CLASS_AudioBehaviour)); // exact membership
}

TEST_F(ObjectOpsTest, PrimitiveCubeGetsItsComponentsInOrder)
{
    GameObject* cube = CreatePrimitiveGameObject(kPrimitiveCube);
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->GetName(), "Cube");
    EXPECT_TRUE(cube->IsActiveInHierarchy());
    EXPECT_EQ(ComponentNames(cube),
              (std::vector<std::string>{"Transform", "MeshFilter", "BoxCollider", "MeshRenderer"}));
    // The mesh filter and the mesh renderer sit on either side of the collider, and they keep the
    // awake mode of their creation.
    for (int i : {1, 3})
        EXPECT_EQ(static_cast<StandInComponent*>(cube->GetComponentPtrAtIndex(i))->lastAwakeMode,
                  int(kInstantiateOrCreateFromCodeAwakeFromLoad));
    // The box collider was reset to its defaults last: awake mode 0.
    EXPECT_EQ(static_cast<StandInComponent*>(cube->FindComponentOfExactClass(CLASS_BoxCollider))->lastAwakeMode, 0);
}

TEST_F(ObjectOpsTest, PrimitivesByType)
{
    // The index in both arrays is the primitive type number, so their order must match the types 0
    // to 5.
    const char* names[] = {"Sphere", "Capsule", "Cylinder", "Cube", "Plane", "Quad"};
    const char* colliders[] = {"SphereCollider", "CapsuleCollider", "CapsuleCollider",
                               "BoxCollider",    "MeshCollider",    "MeshCollider"};
    for (int type = 0; type <= 5; ++type)
    {
        GameObject* go = CreatePrimitiveGameObject(type);
        ASSERT_NE(go, nullptr);
        EXPECT_STREQ(go->GetName(), names[type]);
        // Index 2 is the collider: the transform and the mesh filter come before it.
        EXPECT_EQ(ComponentNames(go)[2], colliders[type]);
    }
    // Counted after the valid types are made, so that an object left behind by a refused type
    // would change the number.
    const int live = GetLiveObjectCount();
    EXPECT_EQ(CreatePrimitiveGameObject(6), nullptr);
    EXPECT_EQ(CreatePrimitiveGameObject(-1), nullptr);
    EXPECT_EQ(GetLiveObjectCount(), live);
}

TEST_F(ObjectOpsTest, PrimitiveHooksGetTheMeshAndMaterial)
{
    // Static because the hooks are plain function pointers: their lambdas cannot capture a local.
    // Cleared since a static keeps its contents when the test is repeated.
    static std::vector<std::string> calls;
    calls.clear();
    static const PrimitiveHooks hooks = {
        [](Component& c, int mesh) {
            calls.push_back(std::string(GetClassNameForID(c.GetClassIDOfInstance())) + " mesh " + std::to_string(mesh));
        },
        [](Component& c, float h) {
            // The cast keeps the text short: std::to_string of the float 2 would give "2.000000".
            calls.push_back(std::string(GetClassNameForID(c.GetClassIDOfInstance())) + " height " +
                            std::to_string(int(h)));
        },
        [](Component& c, int slot, int material)
        {
            calls.push_back(std::string(GetClassNameForID(c.GetClassIDOfInstance())) + " material " +
                            std::to_string(slot) + "=" + std::to_string(material));
        },
        []() { return 0; },
    };
    SetPrimitiveHooks(&hooks);
    CreatePrimitiveGameObject(kPrimitiveCapsule);
    // The table is global, so it is taken out before the checks and later tests create primitives
    // without it.
    SetPrimitiveHooks(nullptr);
    // No built-in file here: the mesh is handed as instance ID 0.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"MeshFilter mesh 0", "CapsuleCollider height 2", "MeshRenderer material 0=0"}));
}

// Each refusal must return null, give its exact text and leave the component count alone. The
// transform is refused as a duplicate because Make already gave the object one. The text for
// "RarodEngine.Material" names the class without its namespace.
TEST_F(ObjectOpsTest, RefusalsOfAdding)
{
    GameObject* go = Make("Box");
    Add(go, "MeshRenderer");
    struct Case
    {
        const char* name;
        const char* message;
    } cases[] = {
        {"MeshRenderer",
         "Can't add component 'MeshRenderer' to Box because such a component is already added to the game object!"},
        {"Transform",
         "Can't add component 'Transform' to Box because such a component is already added to the game object!"},
        {"GameObject", "Can't add component because 'GameObject' is not derived from Component."},
        {"RarodEngine.Material", "Can't add component because 'Material' is not derived from Component."},
        {"NoSuchThing", "Can't add component because class 'NoSuchThing' doesn't exist!"},
        {"Collider", "Cannot add component of type 'Collider' because it is abstract. Add component of type that is "
                     "derived from 'Collider' instead."},
        {"MonoBehaviour", "Can't add script behaviour because the script couldn't be found."},
    };
    for (const Case& c : cases)
    {
        // A new string for each case, so that a text left from the case before cannot pass for
        // this one.
        EngineString error;
        const int count = go->GetComponentCount();
        EXPECT_EQ(AddComponentByName(*go, c.name, &error), nullptr) << c.name;
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(go->GetComponentCount(), count);
    }
    // No text is made when none is asked for.
    EXPECT_EQ(AddComponentChecked(*go, CLASS_MeshRenderer, nullptr, nullptr), nullptr);

    // A generated prefab refuses changes.
    GameObject* prefab = Make("Prefab");
    // Persistent and not editable together are what marks a generated prefab here.
    prefab->SetPersistentFlag(true);
    prefab->SetHideFlags(kNotEditable);
    EngineString error;
    EXPECT_EQ(AddComponentChecked(*prefab, CLASS_Light, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add component 'Light' to Prefab because the game object is a generated prefab and can only "
                     "be modified through an AssetPostprocessor.");
    prefab->SetPersistentFlag(false);
}

TEST_F(ObjectOpsTest, DuplicateTestCountsClassesDerivedFromTheAddedOne)
{
    GameObject* go = Make("Ball");
    Add(go, "SphereCollider");
    // The test looks for present components of the added class or derived from it. A sphere
    // collider is no box collider, so the two can share an object although both are colliders.
    EXPECT_NE(AddComponentByName(*go, "BoxCollider", nullptr), nullptr); // a sibling class, not derived from it
    EngineString error;
    EXPECT_EQ(AddComponentByName(*go, "SphereCollider", &error), nullptr);
    EXPECT_NE(error.find("already added"), EngineString::npos);

    // Several audio sources are allowed; several lights are not.
    EXPECT_NE(AddComponentByName(*go, "AudioSource", nullptr), nullptr);
    EXPECT_NE(AddComponentByName(*go, "AudioSource", nullptr), nullptr);
    EXPECT_NE(AddComponentByName(*go, "Light", nullptr), nullptr);
    // The same call succeeded one line earlier; only the light already present makes it fail.
    EXPECT_EQ(AddComponentByName(*go, "Light", nullptr), nullptr);
}

TEST_F(ObjectOpsTest, AbstractAddFailsAfterItsRequirementsStay)
{
    // The null ends the list of component names, so this object starts without even a transform.
    GameObject* go = CreateGameObjectWithComponents("Empty", nullptr);
    EXPECT_EQ(go->GetComponentCount(), 0);
    EXPECT_TRUE(go->IsActiveInHierarchy()); // active before it has any component
    EngineString error;
    EXPECT_EQ(AddComponentByName(*go, "Renderer", &error), nullptr);
    EXPECT_EQ(error, "Cannot add component of type 'Renderer' because it is abstract. Add component of type that is "
                     "derived from 'Renderer' instead.");
    // Requirements are added before the class is found to be abstract, and they are not taken
    // back. A caller that gets null may therefore still find the object changed.
    EXPECT_EQ(ComponentNames(go), (std::vector<std::string>{"Transform"}));
}

TEST_F(ObjectOpsTest, FlareLayerBringsItsCameraAndTransform)
{
    GameObject* go = CreateGameObjectWithComponents("Eye", "FlareLayer", nullptr);
    // Requirements are followed step by step: the flare layer needs a camera and the camera a
    // transform, so the deepest one is added first.
    EXPECT_EQ(ComponentNames(go), (std::vector<std::string>{"Transform", "Camera", "FlareLayer"}));
    // A name with the engine's namespace in front finds the same class as the bare name.
    EXPECT_EQ(AddComponentByName(*go, "RarodEngine.Light", nullptr)->GetClassIDOfInstance(), CLASS_Light);
}

TEST_F(ObjectOpsTest, FailedNamesAreLoggedAndTheRestAdded)
{
    // Must exist before the object is created, since the message is logged during that call.
    LogCapture log;
    GameObject* go = CreateGameObjectWithComponents("Mixed", "Transform", "Nope", "Light", nullptr);
    // The unknown name in the middle does not stop the list: the light after it is still added.
    EXPECT_EQ(ComponentNames(go), (std::vector<std::string>{"Transform", "Light"}));
    EXPECT_EQ(log.Count("Can't add component because class 'Nope' doesn't exist!"), 1);
}

TEST_F(ObjectOpsTest, AbstractRequirementNamesTheConcreteClasses)
{
    GameObject* go = Make("Crate");
    EngineString text;
    EXPECT_TRUE(CheckRequiredClassIsConcrete(*go, CLASS_BoxCollider, text));
    EXPECT_TRUE(text.empty());
    // An abstract class fails, and the text offers its concrete subclasses. The whole text is
    // compared, so their order matters too.
    EXPECT_FALSE(CheckRequiredClassIsConcrete(*go, CLASS_Collider, text));
    EXPECT_EQ(text, "Adding component failed. Add required component of type 'MeshCollider' or 'BoxCollider' or "
                    "'SphereCollider' or 'CapsuleCollider' to the game object 'Crate' first.");
}

// ---------------------------------------------------------------------------
// Scripts

class ScriptAddTest : public ObjectOpsTest
{
  protected:
    void SetUp() override
    {
        ObjectOpsTest::SetUp();
        // The fake world is global and holds pointers into the fixture of each test. Starting from
        // an empty one drops those that belonged to an earlier fixture.
        FakeScriptWorld::Get() = FakeScriptWorld();
        FakeScriptWorld::Install();
        m_Collider.ns = m_Light.ns = "RarodEngine";
        m_Collider.name = "Collider";
        m_Light.name = "Light";
        m_Helper.name = "Helper";
        m_Orphan.name = "Orphan";
        m_Player.name = "Player";
        // One requirement of each kind: a null entry, an engine component, a class without a
        // script and a class with one.
        m_Player.required = {nullptr, &m_Light, &m_Orphan, &m_Helper};
        m_PlayerScript.name = "Player";
        m_PlayerScript.klass = &m_Player;
        m_HelperScript.name = "Helper";
        m_HelperScript.klass = &m_Helper;
        // The orphan class gets no script here, which makes it the missing one among the player's
        // requirements.
        FakeScriptWorld::Get().scripts = {&m_PlayerScript, &m_HelperScript};
        FakeScriptWorld::Get().engineClasses[CLASS_Light] = &m_Light;
    }
    FakeClass m_Collider, m_Light, m_Helper, m_Orphan, m_Player;
    FakeScript m_PlayerScript, m_HelperScript;
};

TEST_F(ScriptAddTest, ScriptRequirementsAreAddedAndMissingScriptsIgnored)
{
    GameObject* go = Make("Hero");
    Component* player = AddComponentByName(*go, "Player", nullptr);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(static_cast<StandInBehaviour*>(player)->script, &m_PlayerScript);
    // The null and the orphan add nothing. The light and the helper script come first, in the
    // order the player class lists them, and the player itself comes last.
    EXPECT_EQ(ComponentNames(go), (std::vector<std::string>{"Transform", "Light", "MonoBehaviour", "MonoBehaviour"}));
    EXPECT_EQ(static_cast<StandInBehaviour*>(go->GetComponentPtrAtIndex(2))->script, &m_HelperScript);
    EXPECT_EQ(go->GetComponentPtrAtIndex(3), player);

    // The same script again: several script behaviours are allowed, the
    // requirements are met already.
    EXPECT_NE(AddComponentChecked(*go, CLASS_MonoBehaviour, AsScript(m_PlayerScript), nullptr), nullptr);
    // Four components from before and the second player script; no second light or helper is
    // added.
    EXPECT_EQ(go->GetComponentCount(), 5);
}

TEST_F(ScriptAddTest, AbstractScriptRequirementIsLoggedAndTheScriptStillAdded)
{
    // Replaces the list from SetUp, so that the abstract collider is the only requirement.
    m_Player.required = {&m_Collider};
    GameObject* go = Make("Hero");
    LogCapture log;
    // An unmet requirement does not make the add fail: the result is the script component, and the
    // problem shows up only in the log.
    EXPECT_NE(AddComponentChecked(*go, CLASS_MonoBehaviour, AsScript(m_PlayerScript), nullptr), nullptr);
    EXPECT_EQ(log.Count("Adding component failed. Add required component of type 'MeshCollider' or 'BoxCollider' or "
                        "'SphereCollider' or 'CapsuleCollider' to the game object 'Hero' first."),
              1);
    EXPECT_EQ(ComponentNames(go), (std::vector<std::string>{"Transform", "MonoBehaviour"}));
}

TEST_F(ScriptAddTest, ScriptKindRefusals)
{
    // The first case is an editor script and has a bad kind as well; it gets the file name text,
    // so kind -3 is tested before the editor flag. The second has kind 0, and there the editor
    // flag alone causes the refusal.
    struct Case
    {
        int kind;
        bool editor;
        const char* message;
    } cases[] = {
        {-3, true,
         "Can't add script behaviour Player. The scripts file name does not match the name of the class defined in the "
         "script!"},
        {0, true,
         "Can't add script behaviour Player because it is an editor script. To attach a script it needs to be outside "
         "the 'Editor' folder."},
        {-5, false, "Can't add script behaviour Player. The script can't be an interface!"},
        {-4, false, "Can't add script behaviour Player. The script class can't be abstract!"},
        {-1, false,
         "Script Player has not finished compilation yet. Please wait until compilation of the script has finished and "
         "try again."},
        {-6, false, "Can't add script behaviour Player. Generic MonoBehaviours are not supported!"},
        {-2, false, "Can't add script behaviour Player. The script needs to derive from MonoBehaviour!"},
    };
    GameObject* go = Make("Hero");
    for (const Case& c : cases)
    {
        // One fake script serves all cases, so both fields are set each time and nothing carries
        // over.
        m_PlayerScript.kind = c.kind;
        m_PlayerScript.editor = c.editor;
        EngineString error;
        EXPECT_EQ(AddComponentChecked(*go, CLASS_MonoBehaviour, AsScript(m_PlayerScript), &error), nullptr);
        EXPECT_EQ(error, c.message);
    }
    // Only the transform is there. The player's light and helper were not added, so a script's
    // kind is checked before its requirements, unlike the abstract test for engine classes.
    EXPECT_EQ(go->GetComponentCount(), 1);
}

TEST_F(ScriptAddTest, ScriptThatDestroysItselfWhenSetGivesNone)
{
    static const ScriptComponentHooks* base = GetScriptComponentHooks();
    // A copy of the installed table with one entry replaced; the other hooks keep working on the
    // fake world. It is static because the hook table is installed by pointer.
    static ScriptComponentHooks hooks = *base;
    // The component is destroyed while its script is being set, in the middle of the add.
    hooks.setScript = [](Component& c, MonoScript*) { DestroyObjectChecked(&c, true); };
    SetScriptComponentHooks(&hooks);
    // Without requirements the final count of 1 can only be the transform.
    m_Player.required.clear();
    GameObject* go = Make("Hero");
    // The add has to notice that the component is gone and return null instead of a pointer to a
    // destroyed object.
    EXPECT_EQ(AddComponentChecked(*go, CLASS_MonoBehaviour, AsScript(m_PlayerScript), nullptr), nullptr);
    EXPECT_EQ(go->GetComponentCount(), 1);
}
