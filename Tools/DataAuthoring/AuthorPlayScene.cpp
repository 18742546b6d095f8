/*
 * Assembles the whole play scene in memory: camera, creature, launcher, projectiles, ground,
 * sounds, displays and the scripts that tie them together. MakePlayScene creates the bare objects
 * first, then attaches scripts and writes references between them, since many scripts point at
 * each other's objects. A SceneBuilder carries the growing result and a failure flag through the
 * helper functions, and the flag is tested before the results are relied on. The finished roots
 * are then handed in turn to the functions that add effects, AR, HUD, screens and pages. A failure
 * at any tested step yields a default-constructed result instead of a partial scene.
 */
#include "Tools/DataAuthoring/AuthorPlayScene.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Trails/TrailRenderer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorCreature.h"
#include "Tools/DataAuthoring/AuthorEffects.h"
#include "Tools/DataAuthoring/AuthorFlickObjects.h"
#include "Tools/DataAuthoring/AuthorHud.h"
#include "Tools/DataAuthoring/AuthorLitScene.h"
#include "Tools/DataAuthoring/AuthorPlayAr.h"
#include "Tools/DataAuthoring/AuthorPlayPages.h"
#include "Tools/DataAuthoring/AuthorPlayScreens.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include "Tools/DataAuthoring/AuthorScripts.h"

namespace
{
const char* const kAssembly = "Assembly-CSharp.dll";

// The three things a bob clip needs besides its target. The creature's table uses it, and so do
// the single clips of the sparkle and the hand.
struct ClipRole
{
    const char* name;
    float length;
    int wrapMode;
};

// The names the creature's script plays; the idle loops, every other clip
// plays once (the script loops the stroke clips itself).
const ClipRole kCreatureClips[] = {
    {"idle", PlaySceneLook::kIdleLength, kWrapModeLoop},
    {"idle2", PlaySceneLook::kReactionLength, kWrapModeDefault},
    {"idle3", PlaySceneLook::kReactionLength, kWrapModeDefault},
    {"idle4", PlaySceneLook::kReactionLength, kWrapModeDefault},
    {"walk", PlaySceneLook::kWalkLength, kWrapModeDefault},
    {"stroke_right_start", 0.3f, kWrapModeDefault},
    {"stroke_right", PlaySceneLook::kReactionLength, kWrapModeDefault},
    {"stroke_left_start", 0.3f, kWrapModeDefault},
    {"stroke_left", PlaySceneLook::kReactionLength, kWrapModeDefault},
    {"release_right", 0.5f, kWrapModeDefault},
    {"release_left", 0.5f, kWrapModeDefault},
    {"alert", PlaySceneLook::kReactionLength, kWrapModeDefault},
    {"eat", PlaySceneLook::kReactionLength, kWrapModeDefault},
    {"miss", PlaySceneLook::kReactionLength, kWrapModeDefault},
    {"tap", 0.5f, kWrapModeDefault},
    {"turn_right", 0.5f, kWrapModeDefault},
    {"turn_left", 0.5f, kWrapModeDefault},
};

// The body bobs up by a tenth of its height over the clip; the clips move
// the child only, so the script alone places the creature.
AnimationClip* MakeBodyClip(const ClipRole& role, const char* path, float restY)
{
    AnimationClip* clip = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
    AssignNewInstanceID(clip);
    clip->SetName(role.name);
    clip->SetAnimationType(AnimationClip::kLegacy);
    clip->SetWrapMode(role.wrapMode);
    Vector3Curve bob;
    bob.path = path;
    // The rise comes from the creature's height even when the clip moves a sparkle or a palm. A
    // body 100 high would give a rise of 10 in the space of the moved child's parent.
    const float rise = 0.1f * PlaySceneLook::kBodySize[1];
    Keyframe<Vector3f> keys[2] = {Keyframe<Vector3f>(0.0f, Vector3f(0, restY, 0)),
                                  Keyframe<Vector3f>(role.length, Vector3f(0, restY + rise, 0))};
    // Equal slopes on both keys, matching the line between them, make the motion steady instead of
    // eased. A rise of 10 over 0.5 seconds gives a slope of 20 per second. The length must be
    // above zero, as it is the divisor here and the time of the second key.
    keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = Vector3f(0, rise / role.length, 0);
    bob.curve.SetKeys(keys, 2);
    clip->GetPositionCurves().push_back(bob);
    clip->ClipWasModified();
    clip->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return clip;
}

// A dark plate with a lighter frame, and words in the frame's colour in the
// plate's left part that say what it means, in the words of `language`.
Texture2D* MakeTooFarPicture(int language)
{
    const int w = PlaySceneLook::kTooFarSize[0], h = PlaySceneLook::kTooFarSize[1];
    const float aspect = float(w) / float(h);
    PictureCanvas words(w, h, ColorRGBAf(0, 0, 0, 0), aspect);
    words.SetLanguage(language);
    std::string caption;
    // The words are drawn before the texture is created, so a missing caption or one that cannot
    // be drawn returns null without leaving a half-made texture behind.
    if (!CaptionWords("PICTURE_TOO_FAR", language, caption) || !words.Caption(caption, 0.08f * aspect, 0.2f, 0.54f * aspect, 0.5f,
                       ColorRGBAf(1, 1, 1, 1)))
        return nullptr;
    Texture2D* picture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    picture->SetName(LocalizedName("TooFar", language).c_str());
    NoteCaption(picture->GetName(), words.CaptionSize(), h);
    picture->AllocateImage(w, h, kTexFormatRGBA32, 0, 1);
    uint8_t* pixels = picture->GetImageData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const bool frame = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
            // The canvas's rows run from the top, the texture's from the bottom.
            const float ink = words.At(x, h - 1 - y).a;
            uint8_t* p = pixels + 4 * (y * w + x);
            // Mixes the plate (40) or frame (230) with the words (230) by `ink`. A plate pixel
            // without ink is grey 40 with alpha 200; half covered it is 135 with alpha 228; fully
            // covered it is 230 with alpha 255. Frame pixels stay at 230 whatever the ink, and
            // only their alpha changes.
            p[0] = p[1] = p[2] = uint8_t(std::lround((frame ? 230 : 40) * (1 - ink) + 230 * ink));
            p[3] = uint8_t(std::lround(200 + 55 * ink));
        }
    return picture;
}

// Holds the scene under construction and remembers whether a step failed. Script and Add return
// null on failure, and Field and Fields take a null behaviour as one more failure, so a long run
// of wiring needs just one test of `failed` at its end. Code that dereferences a returned
// component must still test it first.
class SceneBuilder
{
  public:
    explicit SceneBuilder(const PlaySceneInputs& inputs)
        : m_Attacher(*inputs.monoManager, inputs.dataFolder, kAssembly, out.scripts)
    {
    }

    // A script behaviour of the game's class on the object; null (reported) when it cannot be made.
    Component* Script(GameObject& go, const char* className)
    {
        Component* behaviour = m_Attacher.Attach(go, className);
        return behaviour != nullptr ? behaviour : Fail();
    }

    Component* Add(GameObject& go, const char* component)
    {
        Component* made = AddComponentReported(go, component);
        return made != nullptr ? made : Fail();
    }

    void Field(Component* behaviour, const char* field, Object* value)
    {
        if (behaviour == nullptr || !SetScriptObjectField(*behaviour, field, value))
            Fail();
    }

    void Fields(Component* behaviour, const char* field, const std::vector<Object*>& values)
    {
        if (behaviour == nullptr || !SetScriptObjectArrayField(*behaviour, field, values))
            Fail();
    }

    Component* Fail()
    {
        failed = true;
        return nullptr;
    }

    // Must be declared before m_Attacher: members are initialised in the order of their
    // declaration, and the attacher's constructor is handed `out.scripts`.
    PlaySceneObjects out;
    // Set by Fail and never cleared, so the test can come well after the step that failed.
    bool failed = false;

  private:
    ScriptAttacher m_Attacher;
};

Transform& TransformOf(GameObject& go)
{
    return *go.QueryComponent<Transform>();
}

// The object must already have a MeshFilter and a Renderer, as both are used without a test;
// callers create it with these components.
void SetLook(GameObject& go, Object* mesh, Object* material)
{
    go.QueryComponent<MeshFilter>()->SetMesh(static_cast<Mesh*>(mesh));
    Renderer* renderer = go.QueryComponent<Renderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(MaterialReference(static_cast<Rarod::Material*>(material)), 0);
}

// A small gold star whose one clip bobs it: the stroke effect's prefab,
// and with a speed setter the sparkle that plays fast and goes.
GameObject* MakeSparkle(SceneBuilder& b, const FlickObjectLooks& looks, const char* name, bool speedSetter)
{
    GameObject* root = MakeNode(name, nullptr);
    GameObject* glow = CreateGameObjectWithComponents("Glow", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    if (root == nullptr || glow == nullptr)
        return nullptr;
    // The node's name has to stay "Glow", because the clip below finds the child by that path. The
    // root itself is not moved by the clip, so it can be placed anywhere.
    TransformOf(*glow).ChangeParent(&TransformOf(*root), 0);
    TransformOf(*glow).SetLocalScale(Vector3f(20, 20, 20));
    SetLook(*glow, looks.star, looks.material);
    AnimationClip* bob = MakeBodyClip({"sparkle", PlaySceneLook::kSparkleLength, kWrapModeDefault}, "Glow", 0.0f);
    b.out.assets.push_back(bob);
    Animation* animation = static_cast<Animation*>(b.Add(*root, "Animation"));
    // Without the speed setter the clip starts by itself; with it, automatic play is off and the
    // start is left to the scripts.
    if (animation != nullptr)
        SetAuthoredClips(*animation, {bob}, !speedSetter);
    if (speedSetter)
        b.Script(*root, "AnimationSpeedSetter");
    return root;
}

// Takes the shader of the input material, or the default one if it has none, so that the creature
// and the flick objects are lit alike. `inputs.material` must point to a material.
Shader& LitShader(const PlaySceneInputs& inputs)
{
    return *static_cast<Rarod::Material*>(inputs.material)->ShaderOrDefault();
}

// The creature: a skinned figure whose clips move its bones, on a root that
// carries its collider, its kinematic body and its animation.
GameObject* MakeCreature(SceneBuilder& b, const PlaySceneInputs& inputs)
{
    const float* size = PlaySceneLook::kBodySize;
    GameObject* creature = MakeNode("Creature", nullptr);
    if (creature == nullptr)
        return nullptr;
    // Its face is its +Z side: turned to the camera, which stands on the -Z side.
    TransformOf(*creature).SetLocalEulerAngles(Vector3f(0, 180, 0));
    std::vector<CreatureClipRole> roles;
    // Copies the local table into the type that MakeCreatureFigure takes, keeping the table's
    // order.
    for (const ClipRole& role : kCreatureClips)
        roles.push_back({role.name, role.length, role.wrapMode});
    const CreatureFigure figure = MakeCreatureFigure(*creature, LitShader(inputs), roles);
    if (figure.body == nullptr)
        return nullptr;
    b.out.assets.insert(b.out.assets.end(), {figure.texture, figure.material, figure.mesh});
    b.Script(*figure.body, "RendererToggle");

    // The collider is the box the figure stands in: throws and touches meet it there.
    if (BoxCollider* box = static_cast<BoxCollider*>(b.Add(*creature, "BoxCollider")))
    {
        box->SetSize(Vector3f(size[0], size[1], size[2]));
        // The box is centred half its height above the root, so it stands on the root's origin: a
        // box 100 high reaches from y 0 to y 100.
        box->SetCenter(Vector3f(0, size[1] / 2, 0));
    }
    // Kinematic: thrown bodies bounce off it and both sides hear the collision.
    if (Rigidbody* rigid = static_cast<Rigidbody*>(b.Add(*creature, "Rigidbody")))
        rigid->SetKinematic(true);
    Animation* animation = static_cast<Animation*>(b.Add(*creature, "Animation"));
    // Returning the creature is no sign of success here. Add has already set the builder's flag,
    // and MakePlayScene tests that before it goes on.
    if (animation == nullptr)
        return creature;
    b.out.assets.insert(b.out.assets.end(), figure.clips.begin(), figure.clips.end());
    SetAuthoredClips(*animation, figure.clips, true);
    return creature;
}

// The scene's sun, high over the player's left shoulder, so that the
// creature's and the objects' faces turned to it are lit and the others
// keep the scene's ambient.
GameObject* MakeSun()
{
    GameObject* sun = MakeLitSceneLight();
    if (sun == nullptr)
        return nullptr;
    const float* euler = PlaySceneLook::kSunEulerDegrees;
    // Replaces whatever direction the shared light helper gave; the intensity is likewise set for
    // this scene.
    TransformOf(*sun).SetLocalEulerAngles(Vector3f(euler[0], euler[1], euler[2]));
    sun->QueryComponent<Light>()->SetIntensity(PlaySceneLook::kSunIntensity);
    return sun;
}

// A node drawing the mesh with the material, under the parent.
GameObject* MakeShape(const char* name, GameObject* parent, const Vector3f& local, const Vector3f& scale, Mesh* mesh,
                      Rarod::Material* material)
{
    GameObject* go = CreateGameObjectWithComponents(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    if (go == nullptr)
        return nullptr;
    // Position and scale are written after the parent is set, so they count in the parent's space
    // and do not depend on what the change of parent does to them.
    if (parent != nullptr)
        TransformOf(*go).ChangeParent(&TransformOf(*parent), 0);
    TransformOf(*go).SetLocalPosition(local);
    TransformOf(*go).SetLocalScale(scale);
    SetLook(*go, mesh, material);
    return go;
}

// The parts of the launcher that MakePlayScene wires to scripts later. After a failure some
// members may be null, so the builder's flag has to be tested before they are used.
struct Launcher
{
    GameObject* mount = nullptr;
    GameObject* launcher = nullptr;
    GameObject* held = nullptr;
    GameObject* anchor = nullptr;
    GameObject* guide = nullptr;
    GameObject* modeObject = nullptr;
    GameObject* indicator = nullptr;
    GameObject* hand = nullptr;
};

// The launcher on a mount in the camera's space, tilted up a little from the
// view so that throws arc into the creature; its parts under it.
Launcher MakeLauncher(SceneBuilder& b, const PlaySceneInputs& inputs, const FlickObjectLooks& looks, GameObject& camera)
{
    Launcher l;
    const float* offset = PlaySceneLook::kMountOffset;
    l.mount = MakeNode("LauncherMount", &camera);
    l.launcher = MakeNode("Launcher", l.mount);
    const float size = PlaySceneLook::kHeldSize;
    l.held = MakeShape("Held", l.launcher, Vector3f(0, 0, 0), Vector3f(size, size, size), looks.fruit, looks.material);
    l.anchor = MakeNode("Anchor", l.launcher);
    l.guide = MakeShape("PullGuide", l.launcher, Vector3f(0, -30, 0), Vector3f(3, 60, 3), looks.band, looks.material);
    l.modeObject = MakeShape("ModeObject", l.launcher, Vector3f(50, 45, 0), Vector3f(8, 8, 8), looks.gem, looks.material);
    l.indicator = MakeShape("VariantIndicator", l.launcher, Vector3f(0, 25, 0), Vector3f(8, 8, 8), looks.crown, looks.material);
    l.hand = MakeNode("Hand", l.launcher);
    // The parts are created in one run and tested together, before a transform is touched. The
    // palm comes last in the chain, so it is only made once its parent, the hand, is known to
    // exist.
    if (l.mount == nullptr || l.launcher == nullptr || l.held == nullptr || l.anchor == nullptr || l.guide == nullptr ||
        l.modeObject == nullptr || l.indicator == nullptr || l.hand == nullptr ||
        MakeShape("Palm", l.hand, Vector3f(0, 0, 0), Vector3f(PlaySceneLook::kHandSize, PlaySceneLook::kHandSize,
                                                               PlaySceneLook::kHandSize),
                  looks.palm, looks.material) == nullptr)
    {
        b.Fail();
        return l;
    }
    TransformOf(*l.mount).SetLocalPosition(Vector3f(offset[0], offset[1], offset[2]));
    // A positive turn about x points the view down, as the camera's pitch does, so the minus sign
    // tilts the mount up.
    TransformOf(*l.mount).SetLocalEulerAngles(Vector3f(-PlaySceneLook::kMountTilt, 0, 0));
    const float* hand = PlaySceneLook::kHandPlace;
    TransformOf(*l.hand).SetLocalPosition(Vector3f(hand[0], hand[1], hand[2]));
    // The grab target: a trigger, so projectiles leave through it.
    if (SphereCollider* grab = static_cast<SphereCollider*>(b.Add(*l.held, "SphereCollider")))
    {
        // The held object is scaled by `size`, and its collider with it, so the radius is divided
        // by that scale first. With a size of 40, a wanted radius of 30 is stored as 0.75 and
        // comes out as 30 again.
        grab->SetRadius(PlaySceneLook::kHeldGrabRadius / size);
        grab->SetIsTrigger(true);
    }
    l.held->SetLayerIndex(PlaySceneLook::kLauncherLayer);

    // The hand plays its one clip at each launch, rising from the view's
    // bottom edge beside the throw, and hides once it ends.
    AnimationClip* wave = MakeBodyClip({"hand", PlaySceneLook::kHandClipLength, kWrapModeDefault}, "Palm", 0.0f);
    b.out.assets.push_back(wave);
    if (Animation* animation = static_cast<Animation*>(b.Add(*l.hand, "Animation")))
        SetAuthoredClips(*animation, {wave}, false);
    l.hand->SetSelfActiveInternal(false);

    // The stretch sound of the pull mode.
    if (AudioSource* stretch = static_cast<AudioSource*>(b.Add(*l.launcher, "AudioSource")))
    {
        stretch->SetAudioClip(static_cast<AudioClip*>(inputs.stretch));
        stretch->SetLoop(true);
        // The sound is silent when the scene loads. MakePlayScene hands this same source to the
        // GameController as "dragSound".
        stretch->SetPlayOnAwake(false);
    }
    return l;
}

// A trail is a streak of light: the strip's colours (fading from head to
// tail) under the tint, through a texture soft across the strip, blended
// over the picture and drawn after what is solid, so what lies behind it
// shows through.
const char* const kTrailShader = R"(Shader "Effects/Trail" {
Properties {
	_Color ("Tint", Color) = (1,1,1,1)
	_MainTex ("Streak", 2D) = "white" {}
}
SubShader {
	Tags { "Queue"="Transparent" "RenderType"="Transparent" }
	Pass {
		Lighting Off Cull Off ZWrite Off Fog { Mode Off }
		Blend SrcAlpha OneMinusSrcAlpha
		BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
		SetTexture [_MainTex] { constantColor [_Color] combine primary * constant, texture alpha * primary }
	}
}
}
)";

// White, opaque along the strip's middle and clear at its two edges (v
// runs across the strip).
Texture2D* MakeStreakTexture()
{
    const int w = 4, h = 32;
    Texture2D* streak = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    streak->SetName("Trail Streak");
    streak->AllocateImage(w, h, kTexFormatRGBA32, 0, 1);
    uint8_t* pixels = streak->GetImageData();
    for (int y = 0; y < h; ++y)
    {
        // Gives the distance of the row's centre from the middle of the strip, 0 in the middle and
        // nearly 1 at the edges. Row 0 gives 0.96875, and the squared falloff leaves an alpha of
        // 16 there; rows 15 and 16 give 0.03125 and an alpha of 255.
        const float across = std::fabs((float(y) + 0.5f) / float(h) * 2.0f - 1.0f);
        const uint8_t alpha = uint8_t(std::lround(255.0f * std::max(0.0f, 1.0f - across * across)));
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = pixels + 4 * (y * w + x);
            p[0] = p[1] = p[2] = 255;
            p[3] = alpha;
        }
    }
    return streak;
}

// Shared by both trail materials, so the shader and the streak texture are made and recorded just
// once; the materials differ in name and tint.
struct TrailLooks
{
    Shader* shader = nullptr;
    Texture2D* streak = nullptr;
};

TrailLooks MakeTrailLooks(std::vector<Object*>& assets)
{
    TrailLooks looks;
    looks.shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    // The player compiles the text.
    looks.shader->SetScriptText(EngineString(kTrailShader));
    looks.streak = MakeStreakTexture();
    // Both are added to the asset list here, whereas the materials that refer to them are added by
    // the caller.
    assets.push_back(looks.shader);
    assets.push_back(looks.streak);
    return looks;
}

Rarod::Material* MakeTrailMaterial(const TrailLooks& looks, const char* name, const ColorRGBAf& colour)
{
    Rarod::Material* material = Rarod::Material::CreateMaterial(kCreateObjectDefault, kMemBaseObject);
    material->SetName(name);
    material->SetShader(looks.shader);
    // The two property names must match those declared in kTrailShader's Properties block.
    material->SetColor(FastPropertyName::InternName("_Color"), colour);
    material->SetTexture(FastPropertyName::InternName("_MainTex"), looks.streak);
    return material;
}

// A fruit with its trail, body and crown (the variant's decoration),
// resting kinematic out of sight; its shadow is an object of its own that
// follows it on the ground.
GameObject* MakeProjectile(SceneBuilder& b, const PlaySceneInputs& inputs, const FlickObjectLooks& looks, int index,
                           Component* sounds,
                           Object* trailLook, Object* variantTrailLook, std::vector<GameObject*>& shadows)
{
    // Names count from 1 while the index counts from 0, so index 2 is "Projectile 3" and rests two
    // spacings along x from the pool's place.
    const std::string name = "Projectile " + std::to_string(index + 1);
    const float r = PlaySceneLook::kProjectileRadius;
    const float* pool = PlaySceneLook::kPoolPlace;
    GameObject* projectile = MakeNode(name.c_str(), nullptr);
    GameObject* body =
        projectile ? MakeShape("Body", projectile, Vector3f(0, 0, 0), Vector3f(2 * r, 2 * r, 2 * r), looks.fruit, looks.material)
                   : nullptr;
    GameObject* decoration =
        projectile ? MakeShape("Decoration", projectile, Vector3f(0, 1.1f * r, 0), Vector3f(r, r, r), looks.crown, looks.material)
                   : nullptr;
    GameObject* shadow =
        MakeShape((name + " Shadow").c_str(), nullptr, Vector3f(0, 0, 0), Vector3f(2 * r, 1, 2 * r), looks.shadow, looks.material);
    // One test covers all four objects, so the code below may use them freely. Null is returned
    // only after the builder's flag is set, which lets the caller store the result and test the
    // flag later.
    if (projectile == nullptr || body == nullptr || decoration == nullptr || shadow == nullptr)
    {
        b.Fail();
        return nullptr;
    }
    const Vector3f rest(pool[0] + PlaySceneLook::kPoolSpacing * index, pool[1], pool[2]);
    TransformOf(*projectile).SetWorldPosition(rest);
    // The shadow lies straight below the fruit at y 0, the height of the ground's top.
    TransformOf(*shadow).SetWorldPosition(Vector3f(rest.x, 0, rest.z));
    decoration->SetSelfActiveInternal(false);
    projectile->SetLayerIndex(PlaySceneLook::kProjectileLayer);
    // Shadows have no parent, so they are collected for the caller, which must list them among the
    // scene's roots.
    shadows.push_back(shadow);

    if (SphereCollider* ball = static_cast<SphereCollider*>(b.Add(*projectile, "SphereCollider")))
        ball->SetRadius(r);
    if (Rigidbody* rigid = static_cast<Rigidbody*>(b.Add(*projectile, "Rigidbody")))
    {
        rigid->SetMass(PlaySceneLook::kProjectileMass);
        rigid->SetDrag(PlaySceneLook::kProjectileDrag);
        rigid->SetKinematic(true);
    }
    if (TrailRenderer* trail = static_cast<TrailRenderer*>(b.Add(*projectile, "TrailRenderer")))
    {
        trail->m_Time = 0.3f;
        trail->m_StartWidth = 70.0f;
        trail->m_EndWidth = 30.0f;
        // Faint at its head and gone at its tail: the creature shows through.
        const uint8_t alpha[5] = {120, 85, 55, 25, 0};
        // Fills the five colour keys from head to tail: white throughout, with only the alpha
        // falling from 120 to 0.
        for (int k = 0; k < 5; ++k)
            trail->m_Colors.keys[k] = ColorRGBA32(255, 255, 255, alpha[k]);
        trail->SetMaterialCount(1);
        trail->SetMaterialAt(MaterialReference(static_cast<Rarod::Material*>(trailLook)), 0);
        // The trail starts switched off, so moving the resting projectile draws no streak.
        trail->SetEnabled(false);
    }
    Component* flick = b.Script(*projectile, "FlickProjectile");
    b.Field(flick, "shadow", shadow);
    b.Field(flick, "decoration", decoration);
    b.Field(flick, "sounds", sounds);
    b.Fields(flick, "landClips", {inputs.click});
    b.Field(flick, "body", body);
    b.Field(flick, "variantTrailMaterial", variantTrailLook);
    return projectile;
}

// The ground the projectiles land on: a wide slab whose top is the marker's plane.
GameObject* MakeGround(SceneBuilder& b)
{
    GameObject* ground = MakeNode(PlaySceneLook::kGroundName, nullptr);
    if (ground == nullptr)
        return nullptr;
    // The slab is 100 thick and centred at y -50, so its top lies exactly at y 0.
    TransformOf(*ground).SetWorldPosition(Vector3f(0, -50, 0));
    if (BoxCollider* slab = static_cast<BoxCollider*>(b.Add(*ground, "BoxCollider")))
        slab->SetSize(Vector3f(20000, 100, 20000));
    return ground;
}
} // namespace

PlaySceneObjects MakePlayScene(const PlaySceneInputs& inputs)
{
    // The manager is dereferenced as soon as the SceneBuilder is constructed, so this test has to
    // come first.
    if (inputs.monoManager == nullptr)
    {
        ErrorString("The play scene needs the managed-runtime manager");
        return PlaySceneObjects();
    }
    SceneBuilder b(inputs);

    GameObject* camera = MakeNode("ARCamera", nullptr);
    camera->SetTagIndex(kMainCameraTag);
    TransformOf(*camera).SetWorldPosition(Vector3f(0, PlaySceneLook::kCameraHeight, -PlaySceneLook::kCameraDistance));
    // The angle whose tangent is height over distance aims the camera at the world origin, where
    // the creature stands. Equal height and distance would give a pitch of 45 degrees down.
    const float pitch = std::atan2(PlaySceneLook::kCameraHeight, PlaySceneLook::kCameraDistance) * 180.0f / float(M_PI);
    TransformOf(*camera).SetLocalEulerAngles(Vector3f(pitch, 0, 0));
    if (Camera* view = static_cast<Camera*>(b.Add(*camera, "Camera")))
    {
        view->SetNear(10.0f);
        view->SetFar(5000.0f);
    }
    // The menu's artwork is drawn by the camera's GUI layer.
    b.Add(*camera, "GUILayer");
    // The player hears the scene from where the camera looks at it.
    b.Add(*camera, "AudioListener");

    // These nodes are made bare, before any scripts, because the broadcaster's listener list and
    // the session's fields refer to them.
    GameObject* bus = MakeNode("Bus", nullptr);
    GameObject* session = MakeNode("Session", nullptr);
    GameObject* gameCenter = MakeNode("GameCenter", nullptr);
    GameObject* sound = MakeNode("Sound", nullptr);
    GameObject* hud = MakeNode("GameHud", nullptr);
    GameObject* gameOver = MakeNode("GameOver", nullptr);
    GameObject* scan = MakeNode("ScanHud", nullptr);
    GameObject* creature = MakeCreature(b, inputs);
    const FlickObjectLooks looks = MakeFlickObjectLooks(LitShader(inputs));
    b.out.assets.insert(b.out.assets.end(), {looks.fruit, looks.crown, looks.shadow, looks.band, looks.gem, looks.palm,
                                             looks.star, looks.texture, looks.material});
    GameObject* effect = MakeSparkle(b, looks, "StrokeEffect", false);
    GameObject* sparkle = MakeSparkle(b, looks, "Sparkle", true);
    // The sparkle helper returns null without setting the builder's flag when a node cannot be
    // made, so its results need this separate test.
    if (creature == nullptr || effect == nullptr || sparkle == nullptr)
        return PlaySceneObjects();
    // Each stroke effect goes once its clip has played.
    Component* remover = b.Script(*effect, "DelayedDestroyComponent");
    // The delay is the same constant that sets the clip's length, which keeps the removal in step
    // with the end of the clip.
    const float effectLife = PlaySceneLook::kSparkleLength;
    if (remover != nullptr && !SetScriptValueField(*remover, "delay", &effectLife))
        b.Fail();
    const Launcher launcher = MakeLauncher(b, inputs, looks, *camera);
    GameObject* sun = MakeSun();
    GameObject* ground = MakeGround(b);
    GameObject* pool = MakeNode("ProjectilePool", nullptr);
    GameObject* follower = MakeNode("Follower", nullptr);
    // The drag surface faces the camera at the held object's depth; a
    // trigger, so projectiles pass.
    GameObject* surface = MakeNode("DragSurface", camera);
    // First test of the flag: it covers the camera, creature, sparkles, launcher and ground. Past
    // this point the launcher's parts are known to exist and can be dereferenced.
    if (b.failed || sun == nullptr || ground == nullptr || pool == nullptr || follower == nullptr || surface == nullptr)
        return PlaySceneObjects();
    // The z offset is the one the launcher's mount uses, which puts the surface at the same depth
    // in the camera's space.
    TransformOf(*surface).SetLocalPosition(Vector3f(0, 0, PlaySceneLook::kMountOffset[2]));
    surface->SetLayerIndex(PlaySceneLook::kSurfaceLayer);
    if (BoxCollider* plane = static_cast<BoxCollider*>(b.Add(*surface, "BoxCollider")))
    {
        plane->SetSize(Vector3f(4000, 4000, 1));
        plane->SetIsTrigger(true);
    }
    // The displays start hidden; the session shows them.
    for (GameObject* display : {hud, gameOver, scan})
        display->SetSelfActiveInternal(false);

    Component* broadcaster = b.Script(*bus, "MessageBroadcaster");
    // The list holds objects, not components, so it can be filled before the listeners' own
    // scripts are attached further down.
    b.Fields(broadcaster, "listeners", {session, creature, gameCenter, hud, gameOver, scan, launcher.launcher});

    Component* soundManager = b.Script(*sound, "SoundManager");
    if (AudioSource* music = static_cast<AudioSource*>(b.Add(*sound, "AudioSource")))
    {
        music->SetAudioClip(static_cast<AudioClip*>(inputs.music));
        music->SetLoop(true);
        music->SetPlayOnAwake(false);
    }
    b.Field(soundManager, "clickClip", inputs.click);
    b.Field(soundManager, "shutterClip", inputs.shutter);

    PlayScreenParts screens;
    screens.gameOverScreen = b.Script(*gameOver, "GameOverScreen");
    screens.scanHud = b.Script(*scan, "ScanModeHud");

    Component* controller = b.Script(*creature, "CreatureController");
    b.Field(controller, "broadcaster", broadcaster);
    b.Field(controller, "sound", soundManager);
    b.Field(controller, "facingTarget", &TransformOf(*camera));
    b.Field(controller, "strokeEffectPrefab", effect);
    b.Fields(controller, "hitSounds", {inputs.click, inputs.shutter});
    b.Field(controller, "alertSound", inputs.click);
    b.Field(controller, "reactionSound", inputs.click);
    b.Field(controller, "missSound", inputs.shutter);
    b.Field(controller, "eatSound", inputs.click);

    const TrailLooks trailLooks = MakeTrailLooks(b.out.assets);
    Rarod::Material* trailLook = MakeTrailMaterial(trailLooks, "Trail", ColorRGBAf(1, 1, 1, 1));
    Rarod::Material* variantTrailLook = MakeTrailMaterial(trailLooks, "Variant Trail", ColorRGBAf(1, 0.8f, 0.2f, 1));
    b.out.assets.push_back(trailLook);
    b.out.assets.push_back(variantTrailLook);
    std::vector<Object*> projectiles;
    std::vector<GameObject*> shadows;
    // A projectile that failed is stored as null here. The test of the flag after the wiring
    // returns before the list is used to fill the roots.
    for (int i = 0; i < PlaySceneLook::kProjectileCount; ++i)
        projectiles.push_back(MakeProjectile(b, inputs, looks, i, soundManager, trailLook, variantTrailLook, shadows));
    Component* pooled = b.Script(*pool, "ProjectilePool");
    b.Fields(pooled, "objects", projectiles);
    Component* smoothing = b.Script(*follower, "LerpFollower");

    // Both scripts sit on the launcher object itself. The gesture script is attached first,
    // because the GameController needs a reference to it.
    Component* gestures = b.Script(*launcher.launcher, "GestureInput");
    Component* aim = b.Script(*launcher.launcher, "GameController");
    b.Field(aim, "broadcaster", broadcaster);
    b.Field(aim, "sounds", soundManager);
    b.Field(aim, "projectilePool", pooled);
    b.Field(aim, "gestures", gestures);
    b.Field(aim, "follower", smoothing);
    b.Field(aim, "handObject", launcher.hand);
    b.Field(aim, "modeObject", launcher.modeObject);
    b.Field(aim, "pullGuide", launcher.guide);
    b.Field(aim, "anchorTransform", &TransformOf(*launcher.anchor));
    b.Field(aim, "heldObject", launcher.held);
    b.Field(aim, "variantIndicator", launcher.indicator);
    b.Field(aim, "target", creature);
    b.Fields(aim, "throwClips", {inputs.click, inputs.shutter});
    b.Field(aim, "launchClip", inputs.shutter);
    b.Field(aim, "hitClip", inputs.click);
    // This is the looping source that MakeLauncher added; a failure to add it would have ended the
    // build at the earlier test.
    b.Field(aim, "dragSound", launcher.launcher->QueryComponent<AudioSource>());
    Component* taps = b.Script(*surface, "TapDetector");
    b.Field(taps, "controller", aim);

    Component* achievements = b.Script(*gameCenter, "GameCenterManager");
    // The field named "creature" takes the controller script, not the creature's object.
    b.Field(achievements, "creature", controller);

    Component* game = b.Script(*session, "GameSession");
    b.Field(game, "broadcaster", broadcaster);
    b.Field(game, "gameCenter", achievements);
    b.Field(game, "cameraTransform", &TransformOf(*camera));
    b.Field(game, "hudObject", hud);
    b.Field(game, "gameOverObject", gameOver);
    b.Field(game, "scanObject", scan);
    b.Field(game, "creatureObject", creature);
    // Second and last test of the builder's flag. It covers the scripts and fields since the first
    // test; the functions called from here on report failure through their return values.
    if (b.failed)
        return PlaySceneObjects();

    for (int language = 0; language < kPictureLanguageCount; ++language)
    {
        Texture2D* tooFar = MakeTooFarPicture(language);
        if (tooFar == nullptr)
            return PlaySceneObjects();
        b.out.assets.push_back(tooFar);
        // Each language's picture is recorded twice: as an asset, and as a resource under a name
        // built from the resource's base name and the language.
        b.out.resources.emplace_back(LocalizedName(PlaySceneLook::kTooFarResource, language), tooFar);
    }
    // The stroke effect is a template that the creature's script holds, so it goes to the prefabs
    // and stays out of the roots. The other sparkle is a normal object of the scene.
    b.out.prefabs.push_back(effect);
    TransformOf(*sparkle).SetWorldPosition(Vector3f(0, 200, 0));
    // This assignment replaces the whole list, so it has to come before the Add functions below,
    // which append roots of their own.
    b.out.roots = {camera, sun, bus, session, gameCenter, sound, hud, gameOver, scan, creature, sparkle, ground, pool, follower};
    for (Object* projectile : projectiles)
        b.out.roots.push_back(static_cast<GameObject*>(projectile));
    b.out.roots.insert(b.out.roots.end(), shadows.begin(), shadows.end());
    Object* hudDisplay = nullptr;
    // Relies on the creature's first child being the object that carries its Renderer. The AR part
    // takes this renderer by reference and hands it to the script that hides and shows the
    // creature.
    Renderer* body = TransformOf(*creature).GetChild(0).GetGameObject().QueryComponent<Renderer>();
    // The AR step also fills `b.out.arSession`, and the HUD step sets `hudDisplay`; both are read
    // just below, so the screens and pages cannot be added earlier.
    if (!AddPlaySceneEffects(inputs, *broadcaster, *camera, b.out) ||
        !AddPlaySceneAr(inputs, *camera, *broadcaster, *body, b.out) ||
        !AddPlaySceneHud(inputs, *hud, *broadcaster, *soundManager, b.out, hudDisplay))
        return PlaySceneObjects();
    screens.broadcaster = broadcaster;
    screens.sound = soundManager;
    screens.gameOver = gameOver;
    screens.scan = scan;
    screens.arSession = b.out.arSession;
    // The cast gives null if the HUD step did not deliver a component, and the page wiring then
    // fails on its "menuObject" field.
    screens.hud = dynamic_cast<Component*>(hudDisplay);
    // The pages come last because they write links into the displays, which have to exist by then.
    if (!AddPlayScreens(inputs, screens, b.out) || !AddPlayScenePages(inputs, screens, b.out))
        return PlaySceneObjects();
    return b.out;
}

// Gives an Animation its clips and makes the first of them the default, the one automatic play
// starts, so the order of the list matters. An empty list leaves the default clip untouched.
void SetAuthoredClips(Animation& animation, const std::vector<AnimationClip*>& clips, bool playAutomatically)
{
    Animation::Clips refs;
    for (AnimationClip* clip : clips)
        refs.push_back(PPtr<AnimationClip>(clip));
    animation.SetClips(refs);
    if (!clips.empty())
        animation.SetDefaultClipRef(refs[0]);
    animation.SetPlayAutomatically(playAutomatically);
    // Clips keep running while nothing of the object is drawn, for instance when the creature's
    // renderer is hidden because the marker is lost.
    animation.SetCullingMode(Animation::kCulling_AlwaysAnimate);
}

// Offers the bob to other files without exposing ClipRole, which is private to this one. The same
// rules hold: `path` names the child to move, and `length` must be above zero.
AnimationClip* MakeBobClip(const char* name, float length, int wrapMode, const char* path, float restY)
{
    return MakeBodyClip({name, length, wrapMode}, path, restY);
}
