/*
 * Builds a demonstration level in code: it creates textures, shaders, materials and game objects
 * from the constants in ShowcaseLook and hands them to a FileAuthor. AddShowcase checks its
 * inputs, sets the fog, then passes one ShowcaseBuilder through a helper for each feature. Assets
 * go to the level as soon as they are made, while game objects wait in the builder's list of roots
 * until Write adds their hierarchies. Helpers do not return errors; they stop early and leave the
 * builder's failed flag set, which Write turns into the final result. Order matters in places: the
 * floor plane's node must exist before the fountain that collides with it, and a camera must exist
 * before its sky and image effect.
 */
#include "Tools/DataAuthoring/AuthorShowcase.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Trails/TrailRenderer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorPlayScene.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include "Tools/DataAuthoring/AuthorScripts.h"

namespace
{
typedef ShowcaseLook L;

// Taking the array by reference keeps its length in the type, so a colour or position with other
// than three elements does not compile.
Vector3f V(const float (&v)[3])
{
    return Vector3f(v[0], v[1], v[2]);
}

ColorRGBAf C(const float (&c)[3])
{
    return ColorRGBAf(c[0], c[1], c[2], 1.0f);
}

// Dereferences the query's result unchecked, so the object must already have a Transform.
Transform& TransformOf(GameObject& go)
{
    return *go.QueryComponent<Transform>();
}

// Collects the level's objects and assets, and remembers the first failure.
class ShowcaseBuilder
{
  public:
    // Both arguments are kept as references, so the level and the inputs must outlive the builder.
    ShowcaseBuilder(FileAuthor& level, const ShowcaseInputs& inputs) : m_Level(level), m_Inputs(inputs) {}

    // A null result has already been recorded in failed, so callers need only avoid using the
    // pointer; they have nothing more to report.
    Component* Add(GameObject& go, const char* component)
    {
        Component* made = AddComponentReported(go, component);
        if (made == nullptr)
            failed = true;
        return made;
    }

    // Makes an object with no parent and lists it for Write. Since it is a root, the local angles
    // set here are also its world angles.
    GameObject* Node(const char* name, const Vector3f& position, const Vector3f& euler = Vector3f(0, 0, 0))
    {
        GameObject* go = MakeNode(name, nullptr);
        if (go == nullptr)
        {
            failed = true;
            return nullptr;
        }
        TransformOf(*go).SetWorldPosition(position);
        TransformOf(*go).SetLocalEulerAngles(euler);
        m_Roots.push_back(go);
        return go;
    }

    // The return type is spelled Rarod::Material because this method's own name hides the class
    // inside the builder. The material joins the level at once, before its colour or texture is
    // set, so callers finish it through the returned pointer.
    Rarod::Material* Material(const char* name, Shader* shader)
    {
        Rarod::Material* material = Rarod::Material::CreateMaterial(kCreateObjectDefault, kMemBaseObject);
        material->SetName(name);
        material->SetShader(shader);
        m_Level.Add(material);
        return material;
    }

    // Relies on AddShowcase having refused a null lit shader before the builder was made.
    Rarod::Material* Diffuse(const char* name, const float (&color)[3])
    {
        Rarod::Material* material = Material(name, static_cast<Shader*>(m_Inputs.lit.shader));
        material->SetColor(FastPropertyName::InternName("_Color"), C(color));
        return material;
    }

    // An unlit material showing the texture.
    Rarod::Material* Unlit(const char* name, Texture* texture)
    {
        // The texture is only referred to here; whoever made it must add it to the level as well,
        // as SolidTexture and AddTextureView do.
        Rarod::Material* material = Material(name, m_Inputs.unlit);
        material->SetTexture(FastPropertyName::InternName("_MainTex"), texture);
        return material;
    }

    // A box of the cube mesh, scaled.
    GameObject* Box(const char* name, const Vector3f& center, const Vector3f& size, Rarod::Material* material)
    {
        // The null at the end closes the variable list of component names and must stay last. The
        // size is applied as a scale, so it equals the box's measure in world units when the cube
        // mesh is one unit wide.
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        if (go == nullptr)
        {
            failed = true;
            return nullptr;
        }
        TransformOf(*go).SetWorldPosition(center);
        TransformOf(*go).SetLocalScale(size);
        go->QueryComponent<MeshFilter>()->SetMesh(static_cast<Mesh*>(m_Inputs.lit.mesh));
        SetMaterial(*go->QueryComponent<Renderer>(), material);
        m_Roots.push_back(go);
        return go;
    }

    // Static and written against the Renderer base, so the particle and trail helpers can use it
    // as well as Box.
    static void SetMaterial(Renderer& renderer, Rarod::Material* material)
    {
        renderer.SetMaterialCount(1);
        renderer.SetMaterialAt(MaterialReference(material), 0);
    }

    // A small texture of one colour.
    Texture2D* SolidTexture(const char* name, const unsigned char (&rgb)[3])
    {
        Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
        texture->SetName(name);
        texture->AllocateImage(4, 4, kTexFormatRGBA32, 0, 1);
        uint8_t* pixels = texture->GetImageData();
        // The bound 16 is the 4 by 4 texels allocated above, at four bytes each: the last pass, i
        // = 15, writes bytes 60 to 63. Change the bound together with the image size.
        for (int i = 0; i < 16; ++i)
        {
            pixels[i * 4] = rgb[0];
            pixels[i * 4 + 1] = rgb[1];
            pixels[i * 4 + 2] = rgb[2];
            pixels[i * 4 + 3] = 255;
        }
        m_Level.Add(texture);
        return texture;
    }

    // For assets made outside the builder's own factory methods, such as shaders, the cookie, the
    // render texture and the animation clip.
    void AddAsset(Object* asset) { m_Level.Add(asset); }

    // Makes a root a child of another, keeping its world place.
    void Adopt(GameObject& child, GameObject& parent)
    {
        // The child has to leave the root list, or Write would add it once by itself and again as
        // part of its parent's hierarchy.
        m_Roots.erase(std::remove(m_Roots.begin(), m_Roots.end(), &child), m_Roots.end());
        TransformOf(child).ChangeParent(&TransformOf(parent), 1);
    }

    // After a failure no game object is added, though the assets made up to then have already been
    // given to the level. Otherwise the roots go in by order of creation.
    bool Write()
    {
        if (failed)
            return false;
        for (GameObject* go : m_Roots)
            m_Level.AddHierarchy(*go);
        return true;
    }

    // Set once and never cleared, so one failure decides the result whatever succeeds later. It is
    // public because some helpers find failures that do not pass through Add, Node or Box.
    bool failed = false;

  private:
    FileAuthor& m_Level;
    const ShowcaseInputs& m_Inputs;
    // Objects without a parent, each listed once. Children are reached through their root and must
    // not appear here.
    std::vector<GameObject*> m_Roots;
};

// Returns null if the node or the component could not be made. The builder has noted that by then,
// so a caller with nothing further to set can ignore the result, as the lamp's does.
Light* AddLight(ShowcaseBuilder& b, const char* name, int type, const Vector3f& position, const Vector3f& euler,
               float range, const float (&color)[3], float intensity, int renderMode)
{
    GameObject* go = b.Node(name, position, euler);
    Light* light = go != nullptr ? static_cast<Light*>(b.Add(*go, "Light")) : nullptr;
    if (light == nullptr)
        return nullptr;
    light->SetType(type);
    light->SetRange(range);
    light->SetColor(C(color));
    light->SetIntensity(intensity);
    light->SetRenderMode(renderMode);
    return light;
}

void CastHardShadows(Light& light)
{
    light.GetShadowSettingsForEdit().m_Type = ShadowSettings::kHardShadows;
    light.GetShadowSettingsForEdit().m_Strength = 1.0f;
}

// The spot and the point lights are important, so the floor draws them per
// pixel with the sun; the spot and the second point light cast a box's shadow each.
void AddLights(ShowcaseBuilder& b, bool shadows)
{
    // Straight down.
    if (Light* light = AddLight(b, "Spot Light", Light::kSpot, V(L::kSpotPosition), Vector3f(90, 0, 0),
                                L::kSpotRange, L::kSpotColor, L::kSpotIntensity, Light::kRenderImportant))
    {
        light->SetSpotAngle(L::kSpotAngle);
        // MakeRingSpotCookie does not add its texture to a level, so that is done here before the
        // light refers to it.
        Object* cookie = MakeRingSpotCookie();
        b.AddAsset(cookie);
        light->SetCookie(static_cast<Texture*>(cookie));
        if (shadows)
            CastHardShadows(*light);
    }
    if (Light* light = AddLight(b, "Point Light", Light::kPoint, V(L::kPointPosition), Vector3f(0, 0, 0),
                                L::kPointRange, L::kPointColor, L::kPointIntensity, Light::kRenderImportant))
        light->SetDrawHalo(true);
    if (Light* light = AddLight(b, "Shadow Point Light", Light::kPoint, V(L::kShadowPointPosition),
                                Vector3f(0, 0, 0), L::kShadowPointRange, L::kPointColor, L::kShadowPointIntensity,
                                Light::kRenderImportant))
        if (shadows)
            CastHardShadows(*light);
    AddLight(b, "Lamp", Light::kPoint, V(L::kLampPosition), Vector3f(0, 0, 0), L::kLampRange, L::kLampColor,
             L::kLampIntensity, Light::kRenderNotImportant);
    Rarod::Material* caster = b.Diffuse("Caster", L::kCasterColor);
    // The point caster stands on the floor: -0.85 - 0.15 = -1. Its top is 0.4 below the light and
    // the top edge away from the light is 0.65 nearer the camera, so the ray over that edge has
    // gone 0.65 * 0.7 / 0.4 = 1.14 when it meets the floor, at z -4.94. That is just inside the
    // floor's near edge at -5, so moving the light or the box can push the shadow off the floor.
    const float spot = L::kSpotCasterSide, point = L::kPointCasterSide;
    // The light is 4 above the floor and the box lies 0.5 to 1.0 left of its axis, between 1.75
    // and 2.25 below it. Projected, the shadow runs from 0.5 * 4 / 2.25 = 0.89 to 1.0 * 4 / 1.75 =
    // 2.29 left of the axis. With kSpotAngle as the full cone angle the lit ring there runs from
    // 1.12 to 2.10, so the shadow cuts right across it.
    b.Box("Spot Caster", V(L::kSpotCasterCenter), Vector3f(spot, spot, spot), caster);
    b.Box("Point Caster", V(L::kPointCasterCenter), Vector3f(point, point, point), caster);
}

// Expects a renderer to be on the object once the particle system has been added, and treats its
// absence as a failure. That case does not go through Add, which is why the flag is set by hand.
ParticleSystem* AddParticleSystem(ShowcaseBuilder& b, GameObject& go, Rarod::Material* material)
{
    ParticleSystem* system = static_cast<ParticleSystem*>(b.Add(go, "ParticleSystem"));
    Renderer* renderer = system != nullptr ? go.QueryComponent<Renderer>() : nullptr;
    if (renderer == nullptr)
    {
        b.failed = true;
        return nullptr;
    }
    ShowcaseBuilder::SetMaterial(*renderer, material);
    // A constant seed, shared by the fountain and its sparks.
    system->GetSettings().randomSeed = 7;
    return system;
}

// The fountain's particles and the sparks its landings throw: both collide
// with the floor's plane, which goes on past the floor's near edge.
void AddFountain(ShowcaseBuilder& b, Transform& floorPlane)
{
    GameObject* fountain = b.Node("Fountain", V(L::kFountainPosition), Vector3f(90, 0, 0));
    GameObject* sparks = b.Node("Fountain Sparks", V(L::kFountainPosition));
    // Either node may have been made when the other was not; the builder already knows, so nothing
    // is undone here.
    if (fountain == nullptr || sparks == nullptr)
        return;
    ParticleSystem* system =
        AddParticleSystem(b, *fountain, b.Unlit("Fountain Particle", b.SolidTexture("Fountain", L::kParticleColor)));
    ParticleSystem* spark =
        AddParticleSystem(b, *sparks, b.Unlit("Spark Particle", b.SolidTexture("Spark", L::kSparkColor)));
    if (system == nullptr || spark == nullptr)
        return;
    // Down in a narrow cone, under gravity.
    InitialModule& initial = system->GetInitialModule();
    // At 30 particles a second and 2.5 seconds each, about 75 are alive at once. The drop is 2.5
    // units, from y 1.5 to the floor at -1, which takes roughly 0.66 seconds under ordinary
    // gravity of 9.81, so most of a particle's life is left for bouncing.
    initial.startLifetime.SetScalar(2.5f);
    initial.startSpeed.SetScalar(0.5f);
    initial.startSize.SetScalar(L::kParticleSize);
    initial.gravityModifier = 1.0f;
    system->GetEmissionModule().rate.SetScalar(30.0f);
    ShapeModule& shape = system->GetShapeModule();
    shape.SetEnabled(true);
    shape.type = ShapeModule::kCone;
    shape.angle = 8.0f;
    shape.radius = 0.05f;
    CollisionModule& collision = system->GetCollisionModule();
    collision.SetEnabled(true);
    collision.type = 0;
    collision.bounce = 0.3f;
    collision.dampen = 0.2f;
    // Half the drawn size, so a particle meets the plane with its edge and not its centre. The
    // sparks keep the same proportion: size kParticleSize / 2, radius kParticleSize / 4.
    collision.particleRadius = L::kParticleSize / 2;
    // The plane is given as a reference to another object's transform, so the floor plane's node
    // has to be written to the same level.
    collision.planes[0] = PPtr<Object>(&floorPlane);
    SubModule& sub = system->GetSubModule();
    sub.SetEnabled(true);
    // The one link from the fountain to the spark system. As the sparks do not play on awake, they
    // would stay silent without it.
    sub.subEmitters[2] = PPtr<Object>(spark);

    // Emitted only by the fountain's landings: a few quick sparks, upwards.
    spark->GetSettings().playOnAwake = false;
    spark->GetSettings().looping = false;
    InitialModule& sparkInitial = spark->GetInitialModule();
    sparkInitial.startLifetime.SetScalar(0.4f);
    sparkInitial.startSpeed.SetScalar(1.0f);
    sparkInitial.startSize.SetScalar(L::kParticleSize / 2);
    sparkInitial.gravityModifier = 1.0f;
    EmissionModule& burst = spark->GetEmissionModule();
    // With the steady rate at zero, the single burst at time 0 is the whole emission: three sparks
    // each time the system is triggered.
    burst.rate.SetScalar(0.0f);
    // The count has to match the number of filled entries in burstTimes and burstCounts.
    burst.m_BurstCount = 1;
    burst.burstTimes[0] = 0.0f;
    burst.burstCounts[0] = 3;
    ShapeModule& sparkShape = spark->GetShapeModule();
    sparkShape.SetEnabled(true);
    sparkShape.type = ShapeModule::kHemiSphere;
    sparkShape.radius = 0.01f;
    CollisionModule& sparkCollision = spark->GetCollisionModule();
    sparkCollision.SetEnabled(true);
    sparkCollision.type = 0;
    sparkCollision.bounce = 0.3f;
    sparkCollision.particleRadius = L::kParticleSize / 4;
    sparkCollision.planes[0] = PPtr<Object>(&floorPlane);
}

// The block's shader: on ES 2.0 the lightmap over the first uv by the
// renderer's tiling and offset, on the fixed pipeline by the lightmap matrix.
const char* const kLightmappedShader = R"(Shader "Showcase/Lightmapped" {
Properties { _Color ("Main Color", Color) = (1,1,1,1) }
SubShader {
	Pass {
		Program "vp" {
			SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform vec4 rarod_LightmapST;
varying vec2 v_uv;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _glesMultiTexCoord0.xy * rarod_LightmapST.xy + rarod_LightmapST.zw;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D rarod_Lightmap;
uniform vec4 _Color;
varying vec2 v_uv;
void main() {
  gl_FragColor = vec4(_Color.rgb * 2.0 * texture2D(rarod_Lightmap, v_uv).rgb, 1.0);
}
#endif
"
			}
		}
	}
}
SubShader {
	Pass {
		Tags { "LightMode" = "VertexLM" }
		Lighting Off
		SetTexture [rarod_Lightmap] { matrix [rarod_LightmapMatrix] constantColor [_Color] combine texture * constant DOUBLE }
	}
}
})";

// The lightmapped block and its lightmap, the level's first.
void AddLightmappedBlock(ShowcaseBuilder& b, LightmapSettings& lightmaps)
{
    Texture2D* lightmap = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    lightmap->SetName("Block Lightmap");
    const int n = L::kLightmapTexels;
    lightmap->AllocateImage(n, n, kTexFormatRGBA32, 0, 1);
    lightmap->SetWrapMode(1);
    uint8_t* pixels = lightmap->GetImageData();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            // Samples the ramp at texel centres, so the end texels fall slightly short of the two
            // limits. With 16 texels, x = 0 gives u = 0.031 and the byte 41, and x = 15 gives u =
            // 0.969 and the byte 125, where the limits themselves would be 38 and 128.
            const float u = (x + 0.5f) / n;
            const uint8_t value = uint8_t(std::lround((L::kLightmapLow * (1 - u) + L::kLightmapHigh * u) * 255));
            uint8_t* p = pixels + (y * n + x) * 4;
            p[0] = p[1] = p[2] = value;
            p[3] = 255;
        }
    b.AddAsset(lightmap);
    LightmapData data;
    data.m_Lightmap = lightmap;
    // The list is built here with a single entry and set as a whole, which is what makes 0 the
    // right lightmap index for the block below.
    LightmapSettings::Lightmaps list;
    list.push_back(data);
    lightmaps.SetLightmaps(list);

    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    shader->SetScriptText(EngineString(kLightmappedShader));
    b.AddAsset(shader);
    Rarod::Material* material = b.Material("Lightmapped Block", shader);
    // The shader multiplies this colour by twice the lightmap, so a lightmap value of 0.5 leaves
    // it unchanged. For red, 0.9 becomes 0.9 * 2 * 0.15 = 0.27 at the dark end and 0.9 at the
    // bright end.
    material->SetColor(FastPropertyName::InternName("_Color"), C(L::kBlockColor));
    GameObject* block = b.Box("Lightmapped Block", V(L::kBlockCenter), Vector3f(1, 1, 1), material);
    if (block == nullptr)
        return;
    Renderer* renderer = block->QueryComponent<Renderer>();
    renderer->SetLightmapIndex(0);
    // Scale 1 and offset 0 leave the mesh's first uv as it is, so one face spans the whole ramp.
    renderer->SetLightmapTilingOffset(Vector4f(1, 1, 0, 0));
}

// Each group's levels are boxes of its size at its place, one colour a level.
void AddLODGroups(ShowcaseBuilder& b)
{
    for (int g = 0; g < 2; ++g)
    {
        // The group's object has no mesh of its own; what is drawn comes from the two boxes
        // adopted below.
        GameObject* go = b.Node(g == 0 ? "Near LOD Group" : "Far LOD Group", V(L::kLODPositions[g]));
        LODGroup* group = go != nullptr ? static_cast<LODGroup*>(b.Add(*go, "LODGroup")) : nullptr;
        if (group == nullptr)
            return;
        group->SetLocalReferencePoint(Vector3f(0, 0, 0));
        group->SetSize(1.0f);
        // A reference to the group's own list, edited in place. It is cleared first so that index
        // 0 is the first level pushed here.
        LODGroup::LODs& lods = group->GetLODsForEdit();
        lods.clear();
        for (int level = 0; level < 2; ++level)
        {
            GameObject* box = b.Box(level == 0 ? "LOD 0" : "LOD 1", V(L::kLODPositions[g]), Vector3f(1, 1, 1),
                                    b.Diffuse(level == 0 ? "LOD 0" : "LOD 1", L::kLODColors[level]));
            if (box == nullptr)
                return;
            // Box listed the new object as a root; from here on it is written as part of the
            // group's hierarchy.
            b.Adopt(*box, *go);
            LOD lod;
            // The heights must fall from level to level. A group of size 1 seen with a 60 degree
            // field of view fills about 1 / (2 * depth * 0.577) of the height: the near one at
            // depth 6.2 gets 0.14, above 0.1, and shows level 0; the far one at depth 20 gets
            // 0.043, between 0.03 and 0.1, and shows level 1.
            lod.screenRelativeHeight = L::kLODHeights[level];
            LODRenderer entry;
            entry.renderer = box->QueryComponent<Renderer>();
            lod.renderers.push_back(entry);
            lods.push_back(lod);
        }
    }
}

// Legacy particles: an ellipsoid emitter, its animator and renderer.
void AddSmoke(ShowcaseBuilder& b)
{
    GameObject* go = b.Node("Smoke", V(L::kSmokePosition));
    if (go == nullptr)
        return;
    ParticleEmitter* emitter = static_cast<ParticleEmitter*>(b.Add(*go, "EllipsoidParticleEmitter"));
    // The animator keeps its default settings, so its pointer is dropped; Add still records a
    // failure.
    b.Add(*go, "ParticleAnimator");
    Renderer* renderer = static_cast<Renderer*>(b.Add(*go, "ParticleRenderer"));
    if (emitter == nullptr || renderer == nullptr)
        return;
    // The cast holds because the component was created by exactly this class name.
    static_cast<EllipsoidParticleEmitter*>(emitter)->m_Ellipsoid = V(L::kSmokeEllipsoid);
    // Lives run from 0.75 to 1.5 seconds. At 0.6 units a second, give or take 0.1, a particle
    // climbs at most 0.7 * 1.5 = 1.05. The ellipsoid's lowest point is y 1.7, clear of the
    // pillar's top at 1.5.
    emitter->minEnergy = L::kSmokeEnergy / 2;
    emitter->maxEnergy = L::kSmokeEnergy;
    emitter->minEmission = 15;
    emitter->maxEmission = 20;
    emitter->minSize = emitter->maxSize = L::kSmokeSize;
    emitter->worldVelocity = V(L::kSmokeVelocity);
    emitter->rndVelocity = Vector3f(L::kSmokeRandom, L::kSmokeRandom, L::kSmokeRandom);
    emitter->m_UseWorldSpace = true;
    ShowcaseBuilder::SetMaterial(*renderer, b.Unlit("Smoke Particle", b.SolidTexture("Smoke", L::kSmokeColor)));
}

// The comet swings along x on its own clip and draws its trail.
void AddComet(ShowcaseBuilder& b)
{
    const Vector3f center = V(L::kCometCenter);
    GameObject* go = b.Node("Comet", center);
    Animation* animation = go != nullptr ? static_cast<Animation*>(b.Add(*go, "Animation")) : nullptr;
    TrailRenderer* trail = go != nullptr ? static_cast<TrailRenderer*>(b.Add(*go, "TrailRenderer")) : nullptr;
    // Both components are requested before this test, so each failure is reported and not just the
    // first.
    if (animation == nullptr || trail == nullptr)
        return;
    trail->m_StartWidth = trail->m_EndWidth = L::kTrailWidth;
    trail->m_Time = L::kTrailTime;
    ShowcaseBuilder::SetMaterial(*trail, b.Unlit("Trail", b.SolidTexture("Trail", L::kTrailColor)));

    AnimationClip* clip = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
    AssignNewInstanceID(clip);
    clip->SetName("swing");
    clip->SetAnimationType(AnimationClip::kLegacy);
    clip->SetWrapMode(kWrapModeLoop);
    Vector3Curve position;
    position.path = "";
    const float half = L::kCometPeriod / 2;
    // Keys hold full positions, not offsets from the node, so they include the centre; they match
    // world space because the comet has no parent. In x the body goes from -1.5 at 0 seconds to
    // 0.5 at 1 and back to -1.5 at 2. The first and last keys are equal, which lets the loop
    // restart without a jump.
    Keyframe<Vector3f> keys[3] = {Keyframe<Vector3f>(0.0f, center - Vector3f(L::kCometSwing, 0, 0)),
                                  Keyframe<Vector3f>(half, center + Vector3f(L::kCometSwing, 0, 0)),
                                  Keyframe<Vector3f>(L::kCometPeriod, center - Vector3f(L::kCometSwing, 0, 0))};
    // Flat slopes make the body slow down at both ends of the swing and move fastest through the
    // centre.
    for (Keyframe<Vector3f>& key : keys)
        key.inSlope = key.outSlope = Vector3f(0, 0, 0);
    position.curve.SetKeys(keys, 3);
    clip->GetPositionCurves().push_back(position);
    // The curve was pushed straight into the clip's list, so the clip is told of the change
    // afterwards, before it is woken and stored.
    clip->ClipWasModified();
    clip->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    b.AddAsset(clip);
    SetAuthoredClips(*animation, {clip}, true);
}

// The orthographic camera over the cube's top face draws into the texture
// that the quad in front of the main camera shows.
void AddTextureView(ShowcaseBuilder& b)
{
    // One object serves both sides: the camera below draws into it and the screen's material reads
    // from it.
    RenderTexture* target =
        static_cast<RenderTexture*>(CreateObjectOfClass(CLASS_RenderTexture, 0, kMemTexture, kCreateObjectDefault));
    target->SetName("Top View");
    target->SetWidth(L::kTextureSize);
    target->SetHeight(L::kTextureSize);
    target->SetDepthFormat(1);
    b.AddAsset(target);
    // Over the lit cube, which stands at the origin's x and z.
    GameObject* go = b.Node("Top View Camera", Vector3f(0, L::kTextureCameraHeight, 0), Vector3f(90, 0, 0));
    Camera* camera = go != nullptr ? static_cast<Camera*>(b.Add(*go, "Camera")) : nullptr;
    if (camera == nullptr)
        return;
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(C(L::kTextureClear));
    camera->SetOrthographic(true);
    // The orthographic size is half the view's height and the target is square, so the camera sees
    // 1.8 by 1.8 units and a face one unit wide covers about 0.56 of each side. The screen spans x
    // -4.8 to -2.4, outside that area, so it does not appear in its own picture.
    camera->SetOrthographicSize(L::kTextureCameraSize);
    // Cameras draw in rising depth, so this picture is finished before the repeated views at
    // depths 1 and 2 show the screen.
    camera->SetDepth(-1);
    camera->SetTargetTexture(target);
    // Facing the main camera, the texture's u along +x and v up.
    b.Box("Top View Screen", V(L::kQuadCenter), Vector3f(L::kQuadSide, L::kQuadSide, 0.02f),
          b.Unlit("Top View Screen", target));
}

// The main camera's view again, in the rectangle, drawn after it.
Camera* AddRepeatedView(ShowcaseBuilder& b, const char* name, const float (&rect)[4], float depth)
{
    // No rotation is given, so the view looks along +z.
    GameObject* go = b.Node(name, V(L::kCameraPosition));
    Camera* camera = go != nullptr ? static_cast<Camera*>(b.Add(*go, "Camera")) : nullptr;
    if (camera == nullptr)
        return nullptr;
    // A starting value: both callers switch to a skybox clear once their sky is available.
    camera->SetClearFlags(Camera::kClearSolidColor);
    // The rectangle is in fractions of the whole picture. Equal width and height fractions keep
    // its shape: 0.28 of 480 by 320 is 134.4 by 89.6, still 3 to 2.
    camera->SetNormalizedViewportRect(Rectf(rect[0], rect[1], rect[2], rect[3]));
    camera->SetDepth(depth);
    return camera;
}

// The sky cube's corners are its texture coordinates: the gradient goes up
// the texture's v, clamped, so the cube's lower half is all horizon.
const char* const kSkyboxShader = R"(Shader "Showcase/Gradient Skybox" {
Properties { _MainTex ("Gradient", 2D) = "white" {} }
SubShader {
	Tags { "Queue"="Background" "RenderType"="Background" }
	Cull Off ZWrite Off Fog { Mode Off }
	Pass {
		SetTexture [_MainTex] { combine texture }
	}
}
})";

// Returns the sky material without assigning it; AddShowcase puts it in the render settings.
Rarod::Material* MakeSkybox(ShowcaseBuilder& b)
{
    Texture2D* gradient = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    gradient->SetName("Sky Gradient");
    const int n = L::kSkyTexels;
    gradient->AllocateImage(1, n, kTexFormatRGBA32, 0, 1);
    gradient->SetWrapMode(1);
    uint8_t* pixels = gradient->GetImageData();
    for (int y = 0; y < n; ++y)
    {
        // Taken at texel centres, so with 64 rows t runs from 1/128 to 127/128 and red goes from
        // 190 down to 52. The byte offset y * 4 is right only while the image is one texel wide.
        const float t = (y + 0.5f) / n;
        for (int c = 0; c < 3; ++c)
            pixels[y * 4 + c] = uint8_t(std::lround((L::kHorizon[c] * (1 - t) + L::kZenith[c] * t) * 255));
        pixels[y * 4 + 3] = 255;
    }
    b.AddAsset(gradient);
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    shader->SetScriptText(EngineString(kSkyboxShader));
    b.AddAsset(shader);
    Rarod::Material* sky = b.Material("Gradient Skybox", shader);
    sky->SetTexture(FastPropertyName::InternName("_MainTex"), gradient);
    return sky;
}

// The tinted view's own sky: one pass a face, in the sky's face order (+z,
// -z, +x, -x, +y, -y), each showing its own texture.
const char* const kSixFacedSkyShader = R"SKY(Shader "Showcase/Six-Faced Skybox" {
Properties {
	_FrontTex ("Front (+Z)", 2D) = "white" {}
	_BackTex ("Back (-Z)", 2D) = "white" {}
	_LeftTex ("Left (+X)", 2D) = "white" {}
	_RightTex ("Right (-X)", 2D) = "white" {}
	_UpTex ("Up (+Y)", 2D) = "white" {}
	_DownTex ("Down (-Y)", 2D) = "white" {}
}
SubShader {
	Tags { "Queue"="Background" "RenderType"="Background" }
	Cull Off ZWrite Off Fog { Mode Off }
	Pass { SetTexture [_FrontTex] { combine texture } }
	Pass { SetTexture [_BackTex] { combine texture } }
	Pass { SetTexture [_LeftTex] { combine texture } }
	Pass { SetTexture [_RightTex] { combine texture } }
	Pass { SetTexture [_UpTex] { combine texture } }
	Pass { SetTexture [_DownTex] { combine texture } }
}
})SKY";

// A face of the own sky: its rows from the bottom edge (v 0) to the top edge
// (v 1) blend `bottom` into `top`, clamped so the faces meet without seams.
Texture2D* OwnSkyFace(ShowcaseBuilder& b, const char* name, const float (&bottom)[3], const float (&top)[3])
{
    // The colour varies by row alone, so the width does not affect the look.
    const int width = 4, height = L::kOwnSkyTexels;
    Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetName(name);
    texture->AllocateImage(width, height, kTexFormatRGBA32, 0, 1);
    texture->SetWrapMode(1);
    uint8_t* pixels = texture->GetImageData();
    for (int y = 0; y < height; ++y)
    {
        // Unlike the gradient sky, t reaches exactly 0 and 1 here, so an edge row holds the exact
        // end colour and equals the row of the face it touches. Red runs from 191 in row 0 to 38
        // in row 63, the same 38 that fills the top face. The height must be at least 2, or this
        // divides by zero.
        const float t = float(y) / float(height - 1);
        for (int x = 0; x < width; ++x)
        {
            for (int c = 0; c < 3; ++c)
                pixels[(y * width + x) * 4 + c] = uint8_t(std::lround((bottom[c] * (1 - t) + top[c] * t) * 255));
            pixels[(y * width + x) * 4 + 3] = 255;
        }
    }
    b.AddAsset(texture);
    return texture;
}

// The camera's own Skybox component with the six-faced sky; the camera clears to it.
void AddOwnSky(ShowcaseBuilder& b, Camera& camera)
{
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    shader->SetScriptText(EngineString(kSixFacedSkyShader));
    b.AddAsset(shader);
    Rarod::Material* material = b.Material("Own Sky", shader);
    // Pairs a shader property with the colours of its face. The names must match the Properties
    // block of kSixFacedSkyShader; a face given the same colour twice comes out flat.
    struct Face
    {
        const char* property;
        const float (&bottom)[3];
        const float (&top)[3];
    } faces[] = {{"_FrontTex", L::kOwnHorizon, L::kOwnZenith}, {"_BackTex", L::kOwnHorizon, L::kOwnZenith},
                 {"_LeftTex", L::kOwnHorizon, L::kOwnZenith},  {"_RightTex", L::kOwnHorizon, L::kOwnZenith},
                 {"_UpTex", L::kOwnZenith, L::kOwnZenith},     {"_DownTex", L::kOwnGround, L::kOwnGround}};
    // Adding 1 to the property name skips its underscore, so the texture for "_FrontTex" is named
    // "FrontTex".
    for (const Face& face : faces)
        material->SetTexture(FastPropertyName::InternName(face.property),
                             OwnSkyFace(b, face.property + 1, face.bottom, face.top));
    Skybox* skybox = static_cast<Skybox*>(b.Add(camera.GetGameObject(), "Skybox"));
    if (skybox == nullptr)
        return;
    skybox->SetMaterial(PPtr<Rarod::Material>(material));
    // Switched only after the component has its material; on the early return above the camera
    // keeps its solid colour.
    camera.SetClearFlags(Camera::kClearSkybox);
}

// Depth testing and culling are off so that the blit covers the whole target whatever was drawn
// before. The picture arrives in _MainTex; with the tint (1, 0.75, 0.5), white comes out as
// exactly that colour and red is left unchanged.
const char* const kTintShader = R"(Shader "Hidden/Showcase Tint" {
Properties { _MainTex ("", 2D) = "white" {} _Tint ("Tint", Color) = (1,1,1,1) }
SubShader {
	Pass {
		ZTest Always Cull Off ZWrite Off
		SetTexture [_MainTex] { constantColor [_Tint] combine texture * constant }
	}
}
})";

// The tinted view: the script's "OnRenderImage" blits the picture, under the
// camera's own sky, through the tint.
void AddTintedView(ShowcaseBuilder& b, const ShowcaseInputs& inputs)
{
    Camera* camera = AddRepeatedView(b, "Tinted Camera", L::kTintRect, 2);
    if (camera == nullptr)
        return;
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    shader->SetScriptText(EngineString(kTintShader));
    b.AddAsset(shader);
    Rarod::Material* tint = b.Material("Showcase Tint", shader);
    tint->SetColor(FastPropertyName::InternName("_Tint"), C(L::kTint));
    // Dereferences the manager, so this function may be called only when monoManager is set, as
    // AddShowcase makes sure.
    MonoScript* script = MakeScriptAsset(*inputs.monoManager, inputs.dataFolder, "Assembly-CSharp.dll", "ColorTintEffect");
    Component* effect = script != nullptr ? AttachStoredScript(camera->GetGameObject(), script, "ColorTintEffect") : nullptr;
    // The test for null comes first, so the field is never set on a missing component. Neither of
    // these failures passes through Add, hence the flag set by hand.
    if (effect == nullptr || !SetScriptObjectField(*effect, "material", tint))
    {
        b.failed = true;
        return;
    }
    b.AddAsset(ScriptAssetObject(script));
    // Placed last because the sky goes on the camera's own object, and there is no use for it if
    // the effect failed.
    AddOwnSky(b, *camera);
}
} // namespace

// The caller must add the returned texture to a level; it is not registered anywhere here.
Object* MakeRingSpotCookie()
{
    const int size = L::kCookieSize;
    Texture2D* cookie = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    cookie->SetName("Ring");
    cookie->AllocateImage(size, size, kTexFormatAlpha8, 0, 1);
    cookie->SetWrapMode(1);
    uint8_t* pixels = cookie->GetImageData();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Maps texel centres to -1..1 across the image, so 64 texels run from -0.984 to 0.984
            // and a radius of 1 touches the middle of each side.
            const float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            // Both limits are inclusive and there is no soft edge. In the middle row, x from 45 to
            // 55 is lit on the right and 8 to 18 on the left. Border texels have a radius of at
            // least 0.984, beyond kRingOuter, so the image's rim is always 0.
            pixels[y * size + x] = r >= L::kRingInner && r <= L::kRingOuter ? 255 : 0;
        }
    return cookie;
}

// The lit shader, unlit shader and render settings are required. The lightmap settings and the
// script manager are optional, and leaving one out drops its feature without making the result
// false.
bool AddShowcase(FileAuthor& level, const ShowcaseInputs& inputs)
{
    if (inputs.lit.shader == nullptr || inputs.unlit == nullptr || inputs.settings == nullptr)
    {
        ErrorString("The showcase needs the lit scene's assets, the unlit shader and the level's render settings");
        return false;
    }
    // The settings are edited in place, so the fog stays set even when the function later returns
    // false.
    RenderSettings& settings = *inputs.settings;
    settings.SetUseFog(true);
    settings.SetFogMode(RenderSettings::kFogLinear);
    settings.SetFogColor(C(L::kFogColor));
    // An object keeps (40 - depth) / 28 of its own colour between these distances. The far
    // level-of-detail group at depth 20 keeps about 0.71, and the floor's far edge, at depth 40
    // from the camera, is pure fog.
    settings.SetLinearFogStart(L::kFogStart);
    settings.SetLinearFogEnd(L::kFogEnd);

    ShowcaseBuilder b(level, inputs);
    const float floorDepth = L::kFloorFar - L::kFloorNear;
    // The box is 0.2 thick and centred 0.1 below kFloorTop, which puts its upper face exactly at
    // -1. In z it is 35 long around 12.5, covering -5 to 30.
    b.Box("Floor", Vector3f(0, L::kFloorTop - 0.1f, (L::kFloorNear + L::kFloorFar) / 2),
          Vector3f(2 * L::kFloorHalfWidth, 0.2f, floorDepth), b.Diffuse("Floor", L::kFloorColor));
    b.Box("Pillar", V(L::kPillarCenter), V(L::kPillarSize), b.Diffuse("Pillar", L::kPillarColor));
    // The plane the particles land on: the floor's top, facing up.
    GameObject* plane = b.Node("Floor Plane", Vector3f(0, L::kFloorTop, 0));
    AddLights(b, inputs.shadows);
    // Skipping the fountain does not hide the problem: Node has already set the flag, so Write
    // will return false.
    if (plane != nullptr)
        AddFountain(b, TransformOf(*plane));
    AddLODGroups(b);
    AddSmoke(b);
    AddComet(b);
    if (inputs.lightmaps != nullptr)
        AddLightmappedBlock(b, *inputs.lightmaps);
    AddTextureView(b);
    // Set before the pre-pass camera below is switched to a skybox clear, which shows this
    // material.
    settings.SetSkyboxMaterial(MakeSkybox(b));
    if (Camera* prePass = AddRepeatedView(b, "Pre-pass Camera", L::kPrePassRect, 1))
    {
        prePass->SetRenderingPath(Camera::kRenderPathPrePass);
        prePass->SetClearFlags(Camera::kClearSkybox);
    }
    if (inputs.monoManager != nullptr)
        AddTintedView(b, inputs);
    // The only place where the helpers' failures become visible to the caller.
    return b.Write();
}
