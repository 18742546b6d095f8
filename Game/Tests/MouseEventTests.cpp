// The mouse messages the engine's assembly sends to scripts, from touches
// of recorded input scripts dragged over colliders and a GUI texture: one
// camera in front of two boxes A and B, a box on a rigid body's child, a
// box on the layer that ignores raycasts and a GUI texture.
#include "Game/Tests/PlaySceneTestSupport.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GUIElements/GUILayer.h"
#include "Runtime/GUIElements/GUITexture.h"
#include "Runtime/Input/InputScript.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Textures/RenderTexture.h"

using namespace playtest;

namespace
{
// Away from the play scene's creature at the world origin.
const Vector3f kRig(1000, 0, 0);

bool g_GUIUsesMouse = false;
bool GUIUsesMouse()
{
    return g_GUIUsesMouse;
}

// View points (origin top left) of what the camera sees.
const char* const kOnA = "77 240";
const char* const kOnB = "243 240";
const char* const kOnRider = "160 115";
const char* const kOnHidden = "160 365";
const char* const kOnButton = "275 55";
const char* const kOnNothing = "160 240";

enum Arrangement
{
    kPlain,
    kGUIUsesMouseFrom2,
    kOnlyRenderTextureCamera,
    kNoEventMask,
    kCoverClearingColour,
    kCoverClearingDepth,
};

struct MouseCase
{
    const char* name;
    Arrangement setup;
    // One finger: the frames of its began, moves and ended, with places.
    std::vector<std::pair<int, std::string>> touches;
    // The messages of each frame from 1 on, frames joined by " | ".
    const char* expected;
};

class MouseEventTest : public PlaySceneTest
{
  protected:
    void SetUp() override
    {
        PlaySceneTest::SetUp();
        Call("HideSceneCamera", {}, "PointerProbe");
        m_Camera = MakeCamera("Eye", 0.0f);
        m_Camera->SetClearFlags(3);
        // The creature's touches look through the main camera.
        m_Camera->GetGameObject().SetTagIndex(kMainCameraTag);
        Box("A", Vector3f(-100, 0, 0), true);
        Box("B", Vector3f(100, 0, 0), true);
        GameObject& body = Box("Body", Vector3f(0, 150, 0), true);
        GameObject& rider = Node("Rider", true);
        TransformOf(rider).SetWorldPosition(kRig);
        TransformOf(body).ChangeParent(&TransformOf(rider), 0);
        TransformOf(body).SetLocalPosition(Vector3f(0, 150, 0));
        static_cast<Rigidbody*>(AddComponentByName(rider, "Rigidbody", nullptr))->SetKinematic(true);
        Box("Hidden", Vector3f(0, -150, 0), true).SetLayerIndex(2);
        GameObject& button = Node("Button", true);
        TransformOf(button).SetLocalScale(Vector3f(0, 0, 0));
        static_cast<GUITexture*>(AddComponentByName(button, "GUITexture", nullptr))->SetPixelInset(Rectf(250, 400, 50, 50));
        // Elements join the hit tests at the next draw; nothing draws here.
        ApplyPendingGUIElementChanges();
        m_Hooks = GetPlayerServiceHooks();
        PlayerServiceHooks hooks = m_Hooks;
        hooks.guiMouseUsed = &GUIUsesMouse;
        SetPlayerServiceHooks(hooks);
        g_GUIUsesMouse = false;
        // The pointer starts over nothing, wherever the last case left it.
        InputScript away;
        away.Parse(std::string("f0 touch 0 began ") + kOnNothing + "\nf1 touch 0 ended " + kOnNothing + "\n");
        InputScriptPlayer player(away, PlatformView{320, 480});
        for (uint32_t frame = 0; frame < 3; ++frame)
        {
            player.DeliverDue(frame, Now());
            Frames(1);
        }
        Take();
    }

    void TearDown() override
    {
        // Objects made here outlive a level load.
        for (int id : m_Made)
            if (GameObject* go = dynamic_cast<GameObject*>(ResolveInstanceID(id)))
                DestroyObjectChecked(go, true);
        m_Made.clear();
        SetPlayerServiceHooks(m_Hooks);
        PlaySceneTest::TearDown();
    }

    static Transform& TransformOf(GameObject& go) { return *go.QueryComponent<Transform>(); }

    GameObject& Node(const char* name, bool heard)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Made.push_back(go->GetInstanceID());
        if (heard)
            Listen(*go);
        return *go;
    }

    GameObject& Box(const char* name, const Vector3f& at, bool heard)
    {
        GameObject& go = Node(name, heard);
        TransformOf(go).SetWorldPosition(kRig + at);
        static_cast<BoxCollider*>(AddComponentByName(go, "BoxCollider", nullptr))->SetSize(Vector3f(80, 80, 80));
        return go;
    }

    // A camera at z -500 looking along +z, with a GUI layer.
    Camera* MakeCamera(const char* name, float depth)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", "Camera", "GUILayer", nullptr);
        m_Made.push_back(go->GetInstanceID());
        TransformOf(*go).SetWorldPosition(kRig + Vector3f(0, 0, -500));
        Camera* camera = go->QueryComponent<Camera>();
        camera->SetDepth(depth);
        return camera;
    }

    void Listen(GameObject& go) { Call("Listen", {ManagedWrapperOf(&go)}, "PointerProbe"); }

    std::string Take()
    {
        MonoObject* text = Call("Take", {}, "PointerLog");
        return text ? std::string(ManagedStringToEngineString(reinterpret_cast<MonoString*>(text)).c_str()) : "?";
    }

    void Arrange(Arrangement setup)
    {
        if (setup == kOnlyRenderTextureCamera)
        {
            m_Camera->GetGameObject().SetActiveFromScript(false);
            RenderTexture* target = static_cast<RenderTexture*>(
                CreateObjectOfClass(CLASS_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
            target->SetWidth(64);
            target->SetHeight(64);
            MakeCamera("Offscreen", 0.0f)->SetTargetTexture(target);
        }
        if (setup == kNoEventMask)
            m_Camera->SetEventMask(0);
        if (setup == kCoverClearingColour || setup == kCoverClearingDepth)
        {
            Camera* cover = MakeCamera("Cover", 1.0f);
            cover->SetFar(0.0f);
            cover->SetClearFlags(setup == kCoverClearingColour ? 2 : 3);
        }
    }

    // Plays the finger's events, one frame each from frame 1, and two frames more.
    std::string Play(const MouseCase& c)
    {
        std::string text;
        for (const auto& touch : c.touches)
            text += "f" + std::to_string(touch.first) + " touch 0 " + touch.second + "\n";
        InputScript script;
        EXPECT_TRUE(script.Parse(text)) << text;
        InputScriptPlayer player(script, PlatformView{320, 480});
        std::string seen;
        const int last = c.touches.back().first + 2;
        for (int frame = 1; frame <= last; ++frame)
        {
            if (c.setup == kGUIUsesMouseFrom2)
                g_GUIUsesMouse = frame >= 2;
            player.DeliverDue(uint32_t(frame), Now());
            Frames(1);
            seen += (frame > 1 ? " | " : "") + Take();
        }
        return seen;
    }

    PlayerServiceHooks m_Hooks;
    std::vector<int> m_Made;
    Camera* m_Camera = nullptr;
};

std::string At(const char* phase, const char* where)
{
    return std::string(phase) + " " + where;
}
} // namespace

// Within a frame and a kind the button messages come first (down; up as
// button, then up; drag), then the hover messages (over; exit, enter, over).
TEST_F(MouseEventTest, DragsOverCollidersAndAGUITextureSendTheMessagesInOrder)
{
    const std::vector<MouseCase> cases = {
        {"press and release on one collider", kPlain,
         {{1, At("began", kOnA)}, {3, At("ended", kOnA)}},
         "A.Down A.Enter A.Over | A.Drag A.Over | A.UpAsButton A.Up A.Over | A.Over | A.Over"},
        {"press, drag off and release over nothing", kPlain,
         {{1, At("began", kOnA)}, {2, At("moved", kOnNothing)}, {3, At("ended", kOnNothing)}},
         "A.Down A.Enter A.Over | A.Drag A.Exit | A.Up |  | "},
        {"from A to B in one frame", kPlain,
         {{1, At("began", kOnA)}, {2, At("moved", kOnB)}, {3, At("ended", kOnB)}},
         "A.Down A.Enter A.Over | A.Drag A.Exit B.Enter B.Over | A.Up B.Over | B.Over | B.Over"},
        {"while the GUI uses the mouse", kGUIUsesMouseFrom2,
         {{1, At("began", kOnA)}, {3, At("ended", kOnA)}},
         "A.Down A.Enter A.Over | A.Drag A.Exit | A.Up |  | "},
        {"a camera rendering into a texture", kOnlyRenderTextureCamera,
         {{1, At("began", kOnA)}, {2, At("moved", kOnButton)}, {3, At("ended", kOnButton)}}, " |  |  |  | "},
        {"event mask 0: the GUI layer only", kNoEventMask,
         {{1, At("began", kOnA)}, {2, At("moved", kOnButton)}, {3, At("ended", kOnButton)}},
         " | Button.Enter Button.Over | Button.Over | Button.Over | Button.Over"},
        {"a later camera without a ray that clears its colour", kCoverClearingColour,
         {{1, At("began", kOnA)}, {2, At("ended", kOnA)}}, " |  |  | "},
        {"a later camera without a ray that clears depth only", kCoverClearingDepth,
         {{1, At("began", kOnA)}, {2, At("ended", kOnA)}}, "A.Down A.Enter A.Over | A.UpAsButton A.Up A.Over | A.Over | A.Over"},
        {"the layer that ignores raycasts", kPlain,
         {{1, At("began", kOnHidden)}, {2, At("ended", kOnHidden)}}, " |  |  | "},
        {"a collider on a rigid body's child", kPlain,
         {{1, At("began", kOnRider)}, {2, At("ended", kOnRider)}},
         "Rider.Down Rider.Enter Rider.Over | Rider.UpAsButton Rider.Up Rider.Over | Rider.Over | Rider.Over"},
        {"a press on the GUI texture and release on a collider", kPlain,
         {{1, At("began", kOnButton)}, {2, At("moved", kOnA)}, {3, At("ended", kOnA)}},
         "Button.Down Button.Enter Button.Over | Button.Drag Button.Exit A.Enter A.Over | Button.Up A.Over | A.Over | A.Over"},
    };
    for (const MouseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case on a fresh scene, the finger lifted and away.
        TearDown();
        SetUp();
        Arrange(c.setup);
        EXPECT_EQ(c.expected, Play(c));
    }
}
