/*
 * Builds a skinned creature from a table of coloured ellipsoids on a small bone tree, and animates
 * it with formulas instead of stored keys. A figure description feeds the texture, the skinned
 * mesh and the clip paths, so all of them agree on tile and bone order. Each clip role's name
 * selects a motion, a function that fills a pose for a given time; one track per bone then samples
 * that function. The same builder also serves the engine scene, which places one figure with a
 * single looping idle clip.
 */
#include "Tools/DataAuthoring/AuthorCreature.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorAnimation.h"
#include "Tools/DataAuthoring/AuthorPlayScene.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include "Tools/DataAuthoring/AuthorSkinnedMesh.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

// The values index both the description's bone list and a pose's turns, so the list must keep this
// order. Each parent comes before its children. A new bone goes before the count.
enum Bone
{
    kHips,
    kChest,
    kHead,
    kEarLeft,
    kEarRight,
    kArmLeft,
    kArmRight,
    kLegLeft,
    kLegRight,
    kTail,
    kTailTip,
    kBoneCount
};

// The values index the description's tile list, which has to stay in this order.
enum Tile
{
    kFurTile,
    kBellyTile,
    kEyeTile,
    kDarkTile,
    kPinkTile
};

// The fixed description of the figure. Its lowest parts are the feet, centred at height 12 with a
// radius of 12, so the creature stands on y = 0.
FigureDesc CreatureDesc()
{
    FigureDesc d;
    // Three components, red, green and blue. The fur tile's second colour is 0.8 of the first, so
    // 0.5 becomes 0.4; the plain tiles repeat one colour.
    const float* fur = CreatureLook::kFur;
    d.tiles = {
        {ColorRGBAf(fur[0], fur[1], fur[2], 1), ColorRGBAf(fur[0] * 0.8f, fur[1] * 0.8f, fur[2] * 0.8f, 1), FigureTile::kFur},
        {ColorRGBAf(0.96f, 0.84f, 0.62f, 1), ColorRGBAf(0.96f, 0.84f, 0.62f, 1), FigureTile::kPlain},
        {ColorRGBAf(0.84f, 0.88f, 0.96f, 1), ColorRGBAf(0.84f, 0.88f, 0.96f, 1), FigureTile::kPlain},
        {ColorRGBAf(0.08f, 0.06f, 0.07f, 1), ColorRGBAf(0.08f, 0.06f, 0.07f, 1), FigureTile::kPlain},
        {ColorRGBAf(0.95f, 0.58f, 0.66f, 1), ColorRGBAf(0.95f, 0.58f, 0.66f, 1), FigureTile::kPlain},
    };
    // Rest places in the creature's space; the creature looks along +z, its right is +x.
    d.bones = {
        {"Hips", -1, Vector3f(0, 50, 0)},       {"Chest", kHips, Vector3f(0, 88, 0)},
        {"Head", kChest, Vector3f(0, 112, 4)},  {"EarL", kHead, Vector3f(-24, 146, 0)},
        {"EarR", kHead, Vector3f(24, 146, 0)},  {"ArmL", kChest, Vector3f(-44, 86, 12)},
        {"ArmR", kChest, Vector3f(44, 86, 12)}, {"LegL", kHips, Vector3f(-28, 26, 6)},
        {"LegR", kHips, Vector3f(28, 26, 6)},   {"Tail", kHips, Vector3f(0, 36, -48)},
        {"TailTip", kTail, Vector3f(0, 56, -74)},
    };
    using P = FigurePart;
    // A bend bone is given only for parts that stretch between two bones, such as the body and the
    // tail. The default of -1 is no bone's index.
    const auto part = [](P::Shape shape, Vector3f centre, Vector3f radii, Vector3f euler, int tile, int bone,
                         int bend = -1) {
        P p;
        p.shape = shape, p.centre = centre, p.radii = radii, p.eulerDegrees = euler, p.tile = tile, p.bone = bone,
        p.bendBone = bend;
        return p;
    };
    const Vector3f none(0, 0, 0);
    // Details show because they reach further forward than what they sit on: an eye ends at z = 40
    // + 6 = 46 and its pupil at 45 + 3 = 48. Keep that margin when moving or resizing a part. Left
    // and right parts mirror x and the z angle.
    d.parts = {
        // The body bends from the hips to the chest; the belly with it.
        part(P::kEllipsoid, Vector3f(0, 62, 0), Vector3f(56, 60, 52), none, kFurTile, kHips, kChest),
        part(P::kEllipsoid, Vector3f(0, 56, 24), Vector3f(38, 40, 30), none, kBellyTile, kHips, kChest),
        part(P::kEllipsoid, Vector3f(0, 120, 8), Vector3f(44, 38, 40), none, kFurTile, kHead),
        part(P::kEllipsoid, Vector3f(0, 111, 40), Vector3f(19, 13, 12), none, kBellyTile, kHead),
        part(P::kEllipsoid, Vector3f(0, 117, 51), Vector3f(7, 5, 4), none, kDarkTile, kHead),
        part(P::kEllipsoid, Vector3f(-15, 131, 40), Vector3f(9, 11, 6), none, kEyeTile, kHead),
        part(P::kEllipsoid, Vector3f(15, 131, 40), Vector3f(9, 11, 6), none, kEyeTile, kHead),
        part(P::kEllipsoid, Vector3f(-15, 130, 45), Vector3f(5, 7, 3), none, kDarkTile, kHead),
        part(P::kEllipsoid, Vector3f(15, 130, 45), Vector3f(5, 7, 3), none, kDarkTile, kHead),
        part(P::kEllipsoid, Vector3f(-27, 156, 0), Vector3f(10, 17, 6), Vector3f(0, 0, 18), kFurTile, kEarLeft),
        part(P::kEllipsoid, Vector3f(27, 156, 0), Vector3f(10, 17, 6), Vector3f(0, 0, -18), kFurTile, kEarRight),
        part(P::kEllipsoid, Vector3f(-27, 155, 3), Vector3f(6, 12, 4), Vector3f(0, 0, 18), kPinkTile, kEarLeft),
        part(P::kEllipsoid, Vector3f(27, 155, 3), Vector3f(6, 12, 4), Vector3f(0, 0, -18), kPinkTile, kEarRight),
        part(P::kEllipsoid, Vector3f(-50, 68, 18), Vector3f(12, 24, 12), Vector3f(0, 0, -14), kFurTile, kArmLeft),
        part(P::kEllipsoid, Vector3f(50, 68, 18), Vector3f(12, 24, 12), Vector3f(0, 0, 14), kFurTile, kArmRight),
        part(P::kEllipsoid, Vector3f(-28, 12, 14), Vector3f(18, 12, 26), none, kFurTile, kLegLeft),
        part(P::kEllipsoid, Vector3f(28, 12, 14), Vector3f(18, 12, 26), none, kFurTile, kLegRight),
        // The tail curls up behind, its tip cream.
        part(P::kEllipsoid, Vector3f(0, 46, -62), Vector3f(10, 22, 10), Vector3f(-50, 0, 0), kFurTile, kTail, kTailTip),
        part(P::kEllipsoid, Vector3f(0, 66, -80), Vector3f(13, 14, 13), none, kBellyTile, kTailTip),
    };
    d.segments = 16;
    return d;
}

// A pose: the hips' offset from rest and every bone's local turn (degrees).
struct Pose
{
    // An offset and not a place: the clip adds it to the hips' rest position.
    Vector3f hips = Vector3f(0, 0, 0);
    // Indexed by bone. A motion writes only the bones it moves.
    Vector3f turn[kBoneCount] = {};
};
// A motion must depend on nothing but its arguments, since it is run again from a new pose for
// each bone and each sampled time.
typedef std::function<void(float t, float length, Pose&)> Motion;

// The period is in the units of t and the phase is a fraction of a cycle: a period of 2 reaches 1
// at t = 0.5, and a phase of 0.25 starts there.
float Wave(float t, float period, float phase = 0)
{
    return std::sin(2 * kPi * (t / period + phase));
}

// 0 at both ends of the clip, 1 in its middle: a motion that leaves the rest pose and returns.
float Arc(float t, float length)
{
    // The clamp holds the result at 0 outside the clip, where the sine would turn negative. The
    // length must be above zero.
    return std::sin(kPi * std::clamp(t / length, 0.0f, 1.0f));
}

// The breathing every pose keeps: the idle loop's motion.
void Breathe(float t, Pose& p)
{
    // The periods are 1 and 2 seconds, so the motion closes without a jump when the clip's length
    // is a multiple of 2. It does not start at rest, as some phases are not zero.
    p.hips.y += 2.5f * Wave(t, 2.0f);
    p.turn[kChest].x += 3 * Wave(t, 2.0f);
    p.turn[kHead].z += 7 * Wave(t, 2.0f, 0.25f);
    p.turn[kEarLeft].z += 12 * Wave(t, 1.0f);
    // The subtraction and the half-cycle phase cancel out, so both ears swing the same way: at t =
    // 0.25 each is turned by +12.
    p.turn[kEarRight].z -= 12 * Wave(t, 1.0f, 0.5f);
    p.turn[kTail].y += 24 * Wave(t, 2.0f);
    p.turn[kTailTip].y += 16 * Wave(t, 2.0f, 0.2f);
    // Half a cycle behind the chest, so the arms swing against it: at t = 0.5 the chest is at +3
    // and the arms are at -6.
    p.turn[kArmLeft].x += 6 * Wave(t, 2.0f, 0.5f);
    p.turn[kArmRight].x += 6 * Wave(t, 2.0f, 0.5f);
}

// The motion of each role, by the clip's name.
Motion MotionFor(const char* name)
{
    // Exact matches keep "idle" from also catching "idle2", while prefixes gather families such as
    // "stroke_" and "turn_". The name is read only during this call; the returned motions do not
    // hold on to it.
    const auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
    const auto starts = [name](const char* n) { return std::strncmp(name, n, std::strlen(n)) == 0; };
    if (is("idle"))
        return [](float t, float, Pose& p) { Breathe(t, p); };
    // The arc damps the swing, so the head does not reach the full 30 degrees: a quarter of the
    // way in it is at about 30 * 0.71 = 21, then it mirrors to the other side.
    if (is("idle2")) // looks left and right
        return [](float t, float l, Pose& p) { p.turn[kHead].y = 30 * Arc(t, l) * Wave(t, l); };
    if (is("idle3")) // a little hop with the ears up
        return [](float t, float l, Pose& p) {
            p.hips.y = 14 * Arc(t, l);
            p.turn[kEarLeft].z = -14 * Arc(t, l);
            p.turn[kEarRight].z = 14 * Arc(t, l);
            p.turn[kLegLeft].x = p.turn[kLegRight].x = 12 * Arc(t, l);
        };
    if (is("idle4")) // wags its tail and waves
        return [](float t, float l, Pose& p) {
            // Three wags per clip, fading in and out with the arc so that the tail starts and ends
            // at rest.
            p.turn[kTail].y = 40 * Arc(t, l) * Wave(t, l / 3);
            p.turn[kArmRight].z = 70 * Arc(t, l);
            p.turn[kArmRight].x = -20 * Arc(t, l) * Wave(t, l / 2);
        };
    if (is("walk")) // two steps, the arms swinging against the feet
        return [](float t, float l, Pose& p) {
            // Two full cycles per clip, with no arc: the wave itself is zero at both ends, so the
            // clip can loop.
            const float s = Wave(t, l / 2);
            p.turn[kLegLeft].x = 28 * s;
            p.turn[kLegRight].x = -28 * s;
            p.turn[kArmLeft].x = -20 * s;
            p.turn[kArmRight].x = 20 * s;
            // The absolute value lifts the hips on both the forward and the backward swing, four
            // times a clip, highest when the legs are furthest apart.
            p.hips.y = 4 * std::abs(s);
            p.turn[kHips].z = 4 * s;
            p.turn[kTail].y = 15 * s;
        };
    if (starts("stroke_") || starts("release_")) // leans into the hand on its side
    {
        // A name without "right" counts as left.
        const float side = std::strstr(name, "right") != nullptr ? -1.0f : 1.0f;
        const bool opening = std::strstr(name, "_start") != nullptr, closing = starts("release_");
        return [side, opening, closing](float t, float l, Pose& p) {
            // The three kinds join up: a "_start" clip ramps from 0 to 1, a held stroke stays at
            // 1, and a release ramps back to 0. A quarter of the way into a release the lean is
            // 0.75, which turns the head by 16 * 0.75 = 12 degrees.
            const float lean = opening ? t / l : closing ? 1 - t / l : 1.0f;
            p.turn[kChest].z = 12 * side * lean;
            p.turn[kHead].z = 16 * side * lean;
            p.turn[kEarLeft].z = p.turn[kEarRight].z = 10 * side * lean;
            // The wag has a fixed period of half a second whatever the clip's length, so it ends
            // at zero only for lengths that are multiples of 0.5.
            p.turn[kTail].y = 30 * lean * Wave(t, 0.5f);
        };
    }
    if (is("alert")) // up on its toes, ears straight, arms raised
        return [](float t, float l, Pose& p) {
            const float a = Arc(t, l);
            p.hips.y = 8 * a;
            p.turn[kHead].x = -12 * a;
            p.turn[kEarLeft].z = -16 * a;
            p.turn[kEarRight].z = 16 * a;
            p.turn[kArmLeft].z = -50 * a;
            p.turn[kArmRight].z = 50 * a;
            p.turn[kTail].x = -25 * a;
        };
    if (is("eat")) // paws to the mouth, chewing
        return [](float t, float l, Pose& p) {
            const float a = Arc(t, l);
            p.turn[kArmLeft].x = p.turn[kArmRight].x = -60 * a;
            // The chewing wave of 6 is smaller than the bow of 10, so the nod stays between 4 and
            // 16 times the arc and does not tip back past rest.
            p.turn[kHead].x = 10 * a + 6 * a * Wave(t, l / 4);
            p.turn[kTail].y = 30 * a * Wave(t, l / 2);
        };
    if (is("miss")) // droops and shakes its head
        return [](float t, float l, Pose& p) {
            const float a = Arc(t, l);
            p.turn[kChest].x = 10 * a;
            p.turn[kHead].x = 14 * a;
            // Two shakes per clip, on top of the droop held by the arc.
            p.turn[kHead].y = 20 * a * Wave(t, l / 2);
            p.turn[kEarLeft].z = 30 * a;
            p.turn[kEarRight].z = -30 * a;
            p.turn[kTail].x = 25 * a;
        };
    if (is("tap")) // squashes down and springs back
        return [](float t, float l, Pose& p) {
            const float a = Arc(t, l);
            p.hips.y = -8 * a;
            p.turn[kHead].x = 10 * a;
            p.turn[kEarLeft].z = 25 * a;
            p.turn[kEarRight].z = -25 * a;
        };
    if (starts("turn_")) // a look and a lean into the turn (the script turns the creature)
    {
        // The sign is the reverse of the stroke's because this turn is about y, while the stroke
        // leans about z.
        const float side = std::strstr(name, "right") != nullptr ? 1.0f : -1.0f;
        return [side](float t, float l, Pose& p) {
            const float a = Arc(t, l);
            p.turn[kHead].y = 20 * side * a;
            p.turn[kChest].y = 8 * side * a;
            // The tail swings against the head and chest.
            p.turn[kTail].y = -25 * side * a;
        };
    }
    // A role with an unknown name breathes like the idle and is not treated as an error.
    return [](float t, float, Pose& p) { Breathe(t, p); };
}

// Makes one rotation track per bone, including bones the motion leaves alone, plus a position
// track for the hips.
AnimationClip* MakeCreatureClip(const FigureDesc& desc, const CreatureClipRole& role)
{
    const Motion motion = MotionFor(role.name);
    const float length = role.length;
    std::vector<SampledTrack> tracks;
    for (int b = 0; b < kBoneCount; ++b)
    {
        SampledTrack track;
        // The path starts at the "Skeleton" node that MakeCreatureFigure creates under the
        // creature, so renaming that node breaks the clips' bindings.
        track.path = "Skeleton/" + FigureBonePath(desc, b);
        // Everything is captured by value because the track keeps this function after the loop
        // variables are gone. Each call works out the whole pose and returns one bone's turn.
        track.eulerDegrees = [motion, length, b](float t) {
            Pose p;
            motion(t, length, p);
            return p.turn[b];
        };
        // The hips carry the figure up and down; every other bone keeps its place.
        if (b == kHips)
        {
            // The hips have no parent bone, so their rest place serves directly as the track's
            // base. Another bone's rest place is in the creature's space and would need its
            // parent's subtracted first.
            const Vector3f rest = desc.bones[kHips].restPosition;
            track.position = [motion, length, rest](float t) {
                Pose p;
                motion(t, length, p);
                // A full position and not an offset: the top of the "idle3" hop gives 50 + 14 = 64
                // in height.
                return rest + p.hips;
            };
        }
        tracks.push_back(track);
    }
    return MakeSampledClip(role.name, role.length, role.wrapMode, tracks, 15);
}
} // namespace

// Builds the nodes, look, mesh and clips under the given creature. On failure it returns an empty
// result, so callers test the body, which is set only once the renderer exists.
CreatureFigure MakeCreatureFigure(GameObject& creature, Shader& shader, const std::vector<CreatureClipRole>& roles)
{
    const FigureDesc desc = CreatureDesc();
    CreatureFigure made;
    GameObject* body = MakeNode("Body", &creature);
    GameObject* skeleton = MakeNode("Skeleton", &creature);
    if (body == nullptr || skeleton == nullptr)
        return CreatureFigure();
    made.texture = MakeFigureTexture("Creature Fur", desc, 32);
    made.material = MakeFigureMaterial("Creature", shader, *made.texture);
    // Centre and half extents: half the height in both puts the box's bottom on y = 0 and its top
    // at the full height.
    const AABB bounds(Vector3f(0, CreatureLook::kHeight / 2, 0),
                      Vector3f(CreatureLook::kRadius, CreatureLook::kHeight / 2, CreatureLook::kRadius));
    const SkinnedFigure figure = MakeSkinnedFigure("Creature", desc, *skeleton, *body, *made.material, bounds);
    if (figure.renderer == nullptr)
        return CreatureFigure();
    made.body = body;
    made.mesh = figure.mesh;
    // Clips come out in the order of the roles, which callers may rely on when indexing them.
    for (const CreatureClipRole& role : roles)
        made.clips.push_back(MakeCreatureClip(desc, role));
    return made;
}

// Adds a root node with one figure and its animation to the file. It returns false before anything
// is added to the file if the root, the figure or the component could not be made.
bool AddEngineSceneFigure(FileAuthor& file, Shader& shader)
{
    GameObject* root = MakeNode("Figure", nullptr);
    if (root == nullptr)
        return false;
    Transform& place = *root->QueryComponent<Transform>();
    const float* at = EngineFigureLook::kPlace;
    place.SetWorldPosition(Vector3f(at[0], at[1], at[2]));
    // Facing the camera, which looks along +z.
    place.SetLocalEulerAngles(Vector3f(0, 180, 0));
    place.SetLocalScale(Vector3f(EngineFigureLook::kScale, EngineFigureLook::kScale, EngineFigureLook::kScale));
    const CreatureFigure figure = MakeCreatureFigure(*root, shader, {{"idle", EngineFigureLook::kIdleLength, kWrapModeLoop}});
    Animation* animation = static_cast<Animation*>(AddComponentReported(*root, "Animation"));
    // The figure is tested before its clips and assets are used below, because an empty one has no
    // first clip.
    if (figure.body == nullptr || animation == nullptr)
        return false;
    SetAuthoredClips(*animation, figure.clips, true);
    // Index 0 is the only clip, as a single role was passed above. The casts give the braced list
    // one element type, without which the loop would not compile.
    for (Object* asset : {static_cast<Object*>(figure.texture), static_cast<Object*>(figure.material), figure.mesh,
                          static_cast<Object*>(figure.clips[0])})
        file.Add(asset);
    file.AddHierarchy(*root);
    return true;
}
