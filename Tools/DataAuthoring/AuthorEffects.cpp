/*
 * Builds the objects of the play scene's effects in memory and records them in the caller's
 * PlaySceneObjects. AddPlaySceneEffects makes the target first, because the spawner's field points
 * at it, then the effect under the camera, then the particle prefabs of the resource folders.
 * EffectsBuilder carries the inputs, the output, one shared particle material and a failure flag
 * that stays set, so a run of steps can be tested once at its end. A false result can leave
 * scripts, assets and listeners from the finished steps behind, so the caller has to give up the
 * whole scene then.
 */
#include "Tools/DataAuthoring/AuthorEffects.h"
#include <cctype>
#include <cmath>
#include <string>
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorLitScene.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include "Tools/DataAuthoring/AuthorSkinnedMesh.h"
#include "Tools/DataAuthoring/AuthorScripts.h"

namespace
{
const char* const kAssembly = "Assembly-CSharp.dll";

// Particles of either kind: the vertex colour through a soft round spot,
// blended over the picture and drawn after what is solid.
const char* const kParticleShader = R"(Shader "Effects/Particle" {
Properties {
	_MainTex ("Particle", 2D) = "white" {}
}
SubShader {
	Tags { "Queue"="Transparent" "RenderType"="Transparent" }
	Pass {
		Lighting Off Cull Off ZWrite Off Fog { Mode Off }
		Blend SrcAlpha OneMinusSrcAlpha
		BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
		SetTexture [_MainTex] { combine primary, primary * texture }
	}
}
}
)";

// The query's result is dereferenced unchecked, so call it only on an object that exists and
// already has its Transform.
Transform& TransformOf(GameObject& go)
{
    return *go.QueryComponent<Transform>();
}

// Holds references to the inputs and the output, so both must outlive it. Its helpers return null
// and set `failed` when a step goes wrong, which lets callers pass a null result on to the next
// helper and check later.
class EffectsBuilder
{
  public:
    EffectsBuilder(const PlaySceneInputs& inputs, PlaySceneObjects& out) : m_Inputs(inputs), m_Out(out) {}

    // The script asset is recorded before it is attached, so it stays in the output even when the
    // attaching fails.
    Component* Script(GameObject& go, const char* className)
    {
        MonoScript* script = MakeScriptAsset(*m_Inputs.monoManager, m_Inputs.dataFolder, kAssembly, className);
        if (script == nullptr)
            return Fail();
        m_Out.scripts.push_back(ScriptAssetObject(script));
        Component* behaviour = AttachStoredScript(go, script, className);
        return behaviour != nullptr ? behaviour : Fail();
    }

    Component* Add(GameObject& go, const char* component)
    {
        Component* made = AddComponentReported(go, component);
        return made != nullptr ? made : Fail();
    }

    // A null behaviour counts as a failure, not as a crash, so the result of Script can be handed
    // straight in.
    void Field(Component* behaviour, const char* field, Object* value)
    {
        if (behaviour == nullptr || !SetScriptObjectField(*behaviour, field, value))
            Fail();
    }

    // A cube of the scene's look, under the parent.
    GameObject* Cube(const char* name, GameObject& parent, const Vector3f& scale)
    {
        // The component names are a variable argument list, which the closing nullptr ends.
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        if (go == nullptr)
        {
            Fail();
            return nullptr;
        }
        // The parent comes first and the scale after it, so `scale` is the final local scale,
        // relative to the parent.
        TransformOf(*go).ChangeParent(&TransformOf(parent), 0);
        TransformOf(*go).SetLocalScale(scale);
        // The input is held under a more general type and cast unchecked: it must really be a
        // mesh. MakeShape puts its own mesh and material in place of these.
        go->QueryComponent<MeshFilter>()->SetMesh(static_cast<Mesh*>(m_Inputs.mesh));
        Look(*go->QueryComponent<Renderer>());
        return go;
    }

    void Look(Renderer& renderer) { Use(renderer, static_cast<Rarod::Material*>(m_Inputs.material)); }

    // The particles' material, made with its shader and spot on first use.
    void ParticleLook(Renderer& renderer)
    {
        // Made once per builder: the target's burst, the shape effect and the five resource
        // prefabs share this material, and its three assets enter the output a single time.
        if (m_ParticleMaterial == nullptr)
        {
            Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
            // The player compiles the text.
            shader->SetScriptText(EngineString(kParticleShader));
            Object* spot = MakeSoftSpotCookie();
            m_ParticleMaterial = Rarod::Material::CreateMaterial(kCreateObjectDefault, kMemBaseObject);
            m_ParticleMaterial->SetName("Effect Particles");
            m_ParticleMaterial->SetShader(shader);
            // The name has to match the texture property declared in kParticleShader, or the spot
            // would not reach the pass.
            m_ParticleMaterial->SetTexture(FastPropertyName::InternName("_MainTex"), static_cast<Texture*>(spot));
            for (Object* asset : {static_cast<Object*>(shader), spot, static_cast<Object*>(m_ParticleMaterial)})
                m_Out.assets.push_back(asset);
        }
        Use(renderer, m_ParticleMaterial);
    }

    // A particle system that waits to be played, looping or not.
    GameObject* ParticleEffect(const char* name, GameObject* parent, bool looping)
    {
        // A null parent makes a root object, as the resource prefabs need. Each step below passes
        // a null on, so the one test of `renderer` covers a missing node, system or renderer.
        GameObject* go = MakeNode(name, parent);
        ParticleSystem* system = go != nullptr ? static_cast<ParticleSystem*>(Add(*go, "ParticleSystem")) : nullptr;
        // The system brings its renderer.
        Renderer* renderer = system != nullptr ? go->QueryComponent<Renderer>() : nullptr;
        if (renderer == nullptr)
        {
            Fail();
            return nullptr;
        }
        // A looping effect gets a cycle of 2 seconds, a single one 1 second; ShapeTheEffect later
        // replaces that length for its own system.
        system->GetSettings().looping = looping;
        system->GetSettings().playOnAwake = false;
        system->GetSettings().lengthInSec = looping ? 2.0f : 1.0f;
        ParticleLook(*renderer);
        return go;
    }

    // Returns null so that a helper can mark the failure and leave in one statement.
    Component* Fail()
    {
        failed = true;
        return nullptr;
    }

    // Set by Fail and not cleared again; MakeBonusTarget and AddPlaySceneEffects read it before
    // they report success.
    bool failed = false;

  private:
    static void Use(Renderer& renderer, Rarod::Material* material)
    {
        // The count comes first: slot 0 must exist before it is written, and slots beyond it are
        // dropped.
        renderer.SetMaterialCount(1);
        renderer.SetMaterialAt(MaterialReference(material), 0);
    }

    const PlaySceneInputs& m_Inputs;
    PlaySceneObjects& m_Out;
    // Null until ParticleLook first runs, which is also the test for whether the shader and spot
    // still have to be made.
    Rarod::Material* m_ParticleMaterial = nullptr;
};

// The spinning face: a hoop of the target's size, its mesh a unit across.
Vector3f SpinScale()
{
    // Serves both as the Spin node's own scale and as the base of the clips' keys. The keys are
    // absolute scales, so the two must agree or the face would jump in size when a clip starts.
    return Vector3f(EffectsLook::kTargetSize, EffectsLook::kTargetSize, EffectsLook::kTargetSize);
}

FigurePart HoopSegment(int index, int tile)
{
    // With 16 segments the step is 22.5 degrees. Segment 0 sits at (0.45, 0, 0) with its long axis
    // along y; segment 4 is at 90 degrees, at (0, 0.45, 0), turned by the same angle, so its axis
    // again follows the circle. Half a segment's length is 1.08 x 0.45 x sin(11.25 degrees), about
    // 0.095, against the 0.088 that would just touch. The middle of a segment reaches 0.45 + 0.05
    // = 0.5, half of the unit mesh.
    const int n = EffectsLook::kHoopSegments;
    const float step = 2.0f * 3.14159265f / float(n), a = step * float(index);
    const float r = EffectsLook::kHoopRadius;
    FigurePart p;
    p.shape = FigurePart::kCylinder;
    p.centre = Vector3f(r * std::cos(a), r * std::sin(a), 0);
    // Each segment lies along the circle and reaches a little into the next.
    p.radii = Vector3f(EffectsLook::kHoopTube, 1.08f * r * std::sin(step / 2), EffectsLook::kHoopTube);
    p.eulerDegrees = Vector3f(0, 0, a * 180.0f / 3.14159265f);
    p.tile = tile;
    return p;
}

// Hoop and ring share the one material, since both are painted from the same tiles. The pointers
// are also recorded as assets of the scene.
struct TargetLooks
{
    Mesh* hoop = nullptr;
    Mesh* ring = nullptr;
    Rarod::Material* material = nullptr;
};

// The target is a hoop standing open towards the player, red and white in
// turns so that its slow spin shows, and its dark ring on the ground below
// it: the creature stays in sight through it.
TargetLooks MakeTargetLooks(const PlaySceneInputs& inputs, PlaySceneObjects& out)
{
    // These values are indexes into desc.tiles below, so both must keep the same order.
    enum
    {
        kRed,
        kWhite,
        kDark
    };
    FigureDesc desc;
    desc.tiles = {{ColorRGBAf(0.9f, 0.1f, 0.12f, 1), ColorRGBAf(1.0f, 0.35f, 0.3f, 1), FigureTile::kGlow},
                  {ColorRGBAf(0.95f, 0.95f, 0.92f, 1), ColorRGBAf(1, 1, 1, 1), FigureTile::kGlow},
                  {ColorRGBAf(0.05f, 0.05f, 0.06f, 1), ColorRGBAf(0.15f, 0.15f, 0.17f, 1), FigureTile::kGlow}};
    desc.segments = 10;
    // Colours change every two segments: 0 and 1 are red, 2 and 3 white, 4 and 5 red, up to 14 and
    // 15 white. The pattern closes cleanly at segment 0 only while the segment count is a multiple
    // of four.
    for (int i = 0; i < EffectsLook::kHoopSegments; ++i)
        desc.parts.push_back(HoopSegment(i, i / 2 % 2 == 0 ? kRed : kWhite));
    TargetLooks looks;
    looks.hoop = MakeFigureMesh("Bonus Hoop", desc);
    // Only the parts are replaced. The tiles stay, so the ring's tile index and the texture made
    // below still fit both meshes.
    desc.parts.clear();
    for (int i = 0; i < EffectsLook::kHoopSegments; ++i)
        desc.parts.push_back(HoopSegment(i, kDark));
    looks.ring = MakeFigureMesh("Bonus Ring", desc);
    // Borrows the shader of the scene's own material, so the target is drawn by the same shader as
    // the cubes.
    Shader& lit = *static_cast<Rarod::Material*>(inputs.material)->ShaderOrDefault();
    Texture2D* texture = MakeFigureTexture("Bonus Target", desc, 16);
    looks.material = MakeFigureMaterial("Bonus Target", lit, *texture);
    for (Object* asset : {static_cast<Object*>(looks.hoop), static_cast<Object*>(looks.ring),
                          static_cast<Object*>(texture), static_cast<Object*>(looks.material)})
        out.assets.push_back(asset);
    return looks;
}

GameObject* MakeShape(EffectsBuilder& b, const char* name, GameObject& parent, const Vector3f& scale, Mesh* mesh,
                      Rarod::Material* material)
{
    // Cube has already marked the failure when it returns null, so nothing is reported here.
    // Otherwise its mesh and material are overwritten, while its name, parent and scale are kept.
    GameObject* go = b.Cube(name, parent, scale);
    if (go == nullptr)
        return nullptr;
    go->QueryComponent<MeshFilter>()->SetMesh(mesh);
    Renderer& renderer = *go->QueryComponent<Renderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterialAt(MaterialReference(material), 0);
    return go;
}

// The face grows in, swells at the strike and shrinks away; the part on
// the ground keeps its size and place.
AnimationClip* MakeScaleClip(const char* name, float length, float from, float peak, float to)
{
    // Three keys, at the start, the middle and the end, hold the face's size times `from`, `peak`
    // and `to`. For the entrance (0, 1.1, 1 over 0.5 s) that is 0, then 88 units at 0.25 s, then
    // 80 at 0.5 s.
    AnimationClip* clip = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
    AssignNewInstanceID(clip);
    clip->SetName(name);
    // The Animation component that plays these clips takes legacy ones.
    clip->SetAnimationType(AnimationClip::kLegacy);
    clip->SetWrapMode(kWrapModeDefault);
    Vector3Curve scale;
    // The path is relative to the object with the Animation, the target's root. It must stay equal
    // to the child's name in MakeBonusTarget, or the curve would find nothing to scale.
    scale.path = "Spin";
    const Vector3f face = SpinScale();
    Keyframe<Vector3f> keys[3] = {Keyframe<Vector3f>(0.0f, face * from), Keyframe<Vector3f>(length / 2, face * peak),
                                  Keyframe<Vector3f>(length, face * to)};
    // Flat slopes at the keys ease the motion in and out, and keep the curve from running past the
    // key values between them.
    for (Keyframe<Vector3f>& key : keys)
        key.inSlope = key.outSlope = Vector3f(0, 0, 0);
    scale.curve.SetKeys(keys, 3);
    clip->GetScaleCurves().push_back(scale);
    // The curve went straight into the clip's list, so the clip has to be told of the change, and
    // it is woken only once its content is complete.
    clip->ClipWasModified();
    clip->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return clip;
}

GameObject* MakeBonusTarget(EffectsBuilder& b, const PlaySceneInputs& inputs, PlaySceneObjects& out)
{
    // Returns null when any step on the builder has failed, also one that did not stop the work
    // here, such as the collider, whose absence is noticed only at the last line.
    const float size = EffectsLook::kTargetSize;
    GameObject* target = MakeNode("BonusTarget", nullptr);
    if (target == nullptr)
        return nullptr;
    // A trigger: a projectile flies through it and strikes it on the way.
    if (BoxCollider* box = static_cast<BoxCollider*>(b.Add(*target, "BoxCollider")))
    {
        // Top is 40 and bottom -500, so the box is 540 high with its centre at -230: it spans from
        // 500 below the target's origin to the face's upper edge.
        const float top = size / 2, bottom = -EffectsLook::kColumnDepth;
        box->SetSize(Vector3f(size, top - bottom, size));
        box->SetCenter(Vector3f(0, (top + bottom) / 2, 0));
        box->SetIsTrigger(true);
    }
    const TargetLooks looks = MakeTargetLooks(inputs, out);
    GameObject* spin = MakeShape(b, "Spin", *target, SpinScale(), looks.hoop, looks.material);
    // The ring lies flat: its hoop's plane turned onto the ground.
    GameObject* grounded = MakeShape(b, "Grounded", *target, Vector3f(size, size, 2), looks.ring, looks.material);
    GameObject* burst = MakeNode("Burst", target);
    if (spin == nullptr || grounded == nullptr || burst == nullptr)
        return nullptr;
    // Scale applies before rotation, so the ring's thin z axis, scaled by 2 and not by 80, ends up
    // vertical: the ring is 80 across and 0.2 high.
    TransformOf(*grounded).SetLocalEulerAngles(Vector3f(90, 0, 0));
    // The hoop leans back, open towards a player who looks down at the
    // marker: seen from there its middle is wide.
    TransformOf(*spin).SetLocalEulerAngles(Vector3f(EffectsLook::kHoopLean, 0, 0));
    ParticleEmitter* emitter = static_cast<ParticleEmitter*>(b.Add(*burst, "EllipsoidParticleEmitter"));
    ParticleAnimator* animator = static_cast<ParticleAnimator*>(b.Add(*burst, "ParticleAnimator"));
    Renderer* particles = static_cast<Renderer*>(b.Add(*burst, "ParticleRenderer"));
    if (emitter == nullptr || animator == nullptr || particles == nullptr)
        return nullptr;
    // Emission starts off; the BurstEffect script gets this emitter in its field below.
    emitter->SetEmit(false);
    // A particle lives between 0.4 and 0.8 seconds.
    emitter->minEnergy = EffectsLook::kBurstMaxEnergy / 2;
    emitter->maxEnergy = EffectsLook::kBurstMaxEnergy;
    emitter->minEmission = 60;
    emitter->maxEmission = 90;
    emitter->minSize = 14;
    emitter->maxSize = 22;
    // Random speed spreads the spots, while the steady velocity and the animator's force pull them
    // down. Leaving the random part aside, a spot falls 250 x 0.4 + 1500 x 0.16 / 2 = 220 units in
    // 0.4 s.
    emitter->rndVelocity = Vector3f(300, 300, 300);
    emitter->worldVelocity = Vector3f(0, -EffectsLook::kBurstDrop, 0);
    animator->force = Vector3f(0, -EffectsLook::kBurstFall, 0);
    const unsigned char* c = EffectsLook::kBurstColour;
    // One alpha for each of the animator's five colour steps over a particle's life: the colour
    // stays the same and only fades, slowly at first.
    const uint8_t alpha[5] = {255, 255, 230, 160, 40};
    for (int i = 0; i < 5; ++i)
        animator->colorAnimation[i] = ColorRGBA32(c[0], c[1], c[2], alpha[i]);
    b.ParticleLook(*particles);

    Animation* animation = static_cast<Animation*>(b.Add(*target, "Animation"));
    if (animation == nullptr)
        return nullptr;
    // The face swells to 88 on entering, to 104 when struck, and passes 48 on its way to nothing
    // when dismissed. The strike clip's own name is "burst".
    AnimationClip* entrance = MakeScaleClip("entrance", EffectsLook::kEntranceLength, 0.0f, 1.1f, 1.0f);
    AnimationClip* strike = MakeScaleClip("burst", EffectsLook::kBurstLength, 1.0f, 1.3f, 1.0f);
    AnimationClip* dismiss = MakeScaleClip("dismiss", EffectsLook::kDismissLength, 1.0f, 0.6f, 0.0f);
    for (AnimationClip* clip : {entrance, strike, dismiss})
        out.assets.push_back(clip);
    SetAuthoredClips(*animation, {entrance, strike, dismiss}, false);

    // Comes last because its fields point at the parts made above. A null effect passes through
    // Field and shows up in b.failed.
    Component* effect = b.Script(*target, "BurstEffect");
    b.Field(effect, "groundedTransform", &TransformOf(*grounded));
    b.Field(effect, "spinTransform", &TransformOf(*spin));
    b.Field(effect, "emitter", emitter);
    return b.failed ? nullptr : target;
}

// One burst at the start, spreading out of a small sphere.
void ShapeTheEffect(ParticleSystem& system)
{
    // Replaces the 1 second that ParticleEffect set for an effect that does not loop. The spots
    // live 6 seconds, so those of the burst at time 0 are still alive when this length of 5 ends.
    system.GetSettings().lengthInSec = EffectsLook::kShapeLength;
    InitialModule& initial = system.GetInitialModule();
    initial.startLifetime.SetScalar(EffectsLook::kShapeLifetime);
    initial.startSpeed.SetScalar(EffectsLook::kShapeSpeed);
    initial.startSize.SetScalar(EffectsLook::kShapeSize);
    const unsigned char* c = EffectsLook::kShapeColour;
    // Both ends of the colour range are equal, so the spots do not vary in colour.
    initial.startColor.minColor = initial.startColor.maxColor = ColorRGBA32(c[0], c[1], c[2], 255);
    EmissionModule& emission = system.GetEmissionModule();
    // With no steady rate, the single burst is the system's only source: 40 spots at time 0.
    // m_BurstCount says how many entries of the two burst arrays are in use.
    emission.rate.SetScalar(0.0f);
    emission.m_BurstCount = 1;
    emission.burstTimes[0] = 0.0f;
    emission.burstCounts[0] = EffectsLook::kShapeBurstCount;
    ShapeModule& shape = system.GetShapeModule();
    shape.SetEnabled(true);
    shape.type = ShapeModule::kSphere;
    shape.radius = EffectsLook::kShapeRadius;
}

// One prefab to make: folder and name together give its resource key, and `looping` chooses both
// the repeat and the length.
struct ResourceEffect
{
    const char* folder;
    const char* name;
    bool looping;
};

const ResourceEffect kResourceEffects[] = {
    {EffectsLook::kOneShotFolder, "Spark", false}, {EffectsLook::kOneShotFolder, "Puff", false},
    {EffectsLook::kLoopFolderA, "Glow", true},     {EffectsLook::kLoopFolderA, "Smoke", true},
    {EffectsLook::kLoopFolderB, "Dust", true},
};
} // namespace

bool AddPlaySceneEffects(const PlaySceneInputs& inputs, Object& broadcaster, GameObject& camera,
                         PlaySceneObjects& out)
{
    EffectsBuilder b(inputs, out);
    // Made before the spawner, whose bonusPrefab field refers to it.
    GameObject* target = MakeBonusTarget(b, inputs, out);
    GameObject* spawnerObject = MakeNode("BonusTargets", nullptr);
    GameObject* origin = MakeNode("BonusOrigin", spawnerObject);
    GameObject* aim = MakeNode("BonusAim", spawnerObject);
    if (target == nullptr || spawnerObject == nullptr || origin == nullptr || aim == nullptr)
        return false;
    // About 1000 units from the world origin, of which 250 lie along the ground; that is where the
    // quarter in the header comes from.
    TransformOf(*aim).SetWorldPosition(Vector3f(EffectsLook::kAim[0], EffectsLook::kAim[1], EffectsLook::kAim[2]));
    Component* spawner = b.Script(*spawnerObject, "BonusTargetSpawner");
    b.Field(spawner, "bonusPrefab", target);
    b.Field(spawner, "origin", &TransformOf(*origin));
    b.Field(spawner, "aim", &TransformOf(*aim));
    // The listener is the object, not its script, and is added only once the script exists. A
    // field that could not be set is caught by the b.failed test near the end.
    if (spawner == nullptr || !AppendScriptObjectArrayField(broadcaster, "listeners", {spawnerObject}))
        return false;

    // The five places are in the camera's space, in front of it.
    GameObject* presets = MakeNode("ShapePresets", &camera);
    GameObject* shape = b.ParticleEffect("ShapeEffect", &camera, false);
    if (presets == nullptr || shape == nullptr)
        return false;
    // The shape must be set after ParticleEffect, whose general settings it partly overrides.
    ShapeTheEffect(*shape->QueryComponent<ParticleSystem>());
    b.Field(b.Script(*presets, "ParticleShapePresets"), "effect", shape);
    // The stages, the final flick and the combo reach it over the bus.
    if (!AppendScriptObjectArrayField(broadcaster, "listeners", {presets}))
        return false;

    for (const ResourceEffect& effect : kResourceEffects)
    {
        GameObject* prefab = b.ParticleEffect(effect.name, nullptr, effect.looping);
        if (prefab == nullptr)
            return false;
        out.prefabs.push_back(prefab);
        // "effects/bursts" and "Spark" become the key "effects/bursts/spark". The cast to unsigned
        // char is needed because tolower is undefined for negative characters.
        std::string path = std::string(effect.folder) + "/" + effect.name;
        for (char& c : path)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        out.resources.emplace_back(path, prefab);
    }
    // Catches the failures that only set the flag, such as a field of the spawner or presets. The
    // target and the spawner's object enter the output after this test; the nodes under the camera
    // are not listed as roots, because the camera holds them.
    if (b.failed)
        return false;
    out.prefabs.push_back(target);
    out.roots.push_back(spawnerObject);
    return true;
}
