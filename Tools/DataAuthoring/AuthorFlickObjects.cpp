/*
 * Makes seven small meshes out of ellipsoids and cylinders, plus one texture and one material for
 * them all. Each part names its paint by an index into a common tile list; MakeLook gives every
 * mesh the whole list, and the texture is painted from the same list, so a mesh's tile indexes fit
 * the shared picture. A change to the tiles therefore reaches every look at once.
 */
#include "Tools/DataAuthoring/AuthorFlickObjects.h"
#include <cmath>
#include <vector>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataAuthoring/AuthorSkinnedMesh.h"

namespace
{
// The values are indexes into the list that Tiles returns: a new tile needs its row at the same
// position, or parts would take their neighbour's paint.
enum Tile
{
    kSkinTile,
    kStemTile,
    kLeafTile,
    kGoldTile,
    kShadowTile,
    kBandTile,
    kPalmTile
};

// The tiles every look paints from, in the order of Tile.
std::vector<FigureTile> Tiles()
{
    return {
        {ColorRGBAf(0.85f, 0.12f, 0.1f, 1), ColorRGBAf(1.0f, 0.55f, 0.35f, 1), FigureTile::kSpots},
        {ColorRGBAf(0.4f, 0.26f, 0.12f, 1), ColorRGBAf(0.3f, 0.18f, 0.08f, 1), FigureTile::kStripes},
        {ColorRGBAf(0.2f, 0.62f, 0.16f, 1), ColorRGBAf(0.45f, 0.8f, 0.3f, 1), FigureTile::kStripes},
        {ColorRGBAf(0.85f, 0.6f, 0.1f, 1), ColorRGBAf(1.0f, 0.92f, 0.45f, 1), FigureTile::kGlow},
        {ColorRGBAf(0.03f, 0.03f, 0.04f, 1), ColorRGBAf(0.12f, 0.12f, 0.14f, 1), FigureTile::kGlow},
        {ColorRGBAf(0.75f, 0.5f, 0.3f, 1), ColorRGBAf(0.55f, 0.32f, 0.18f, 1), FigureTile::kStripes},
        {ColorRGBAf(0.96f, 0.78f, 0.64f, 1), ColorRGBAf(0.9f, 0.68f, 0.56f, 1), FigureTile::kPlain},
    };
}

// Radii are half sizes, so 0.5 on an axis fills the unit box; the rotation is in degrees.
FigurePart Part(FigurePart::Shape shape, const Vector3f& centre, const Vector3f& radii, const Vector3f& euler, int tile)
{
    FigurePart p;
    p.shape = shape;
    p.centre = centre;
    p.radii = radii;
    p.eulerDegrees = euler;
    p.tile = tile;
    return p;
}

// The parts come by value, so the caller's list stays its own while this copy is moved into the
// description.
Mesh* MakeLook(const char* name, std::vector<FigurePart> parts)
{
    FigureDesc desc;
    desc.tiles = Tiles();
    desc.parts = std::move(parts);
    return MakeFigureMesh(name, desc);
}
} // namespace

FlickObjectLooks MakeFlickObjectLooks(Shader& shader)
{
    typedef FigurePart P;
    // Stands both for "at the centre" and for "not turned".
    const Vector3f none(0, 0, 0);
    FlickObjectLooks looks;
    // The fruit: a round body a little flattened, a stem and a leaf on top.
    looks.fruit = MakeLook("Fruit", {Part(P::kEllipsoid, Vector3f(0, -0.03f, 0), Vector3f(0.47f, 0.44f, 0.47f), none, kSkinTile),
                                     Part(P::kCylinder, Vector3f(0.02f, 0.44f, 0), Vector3f(0.04f, 0.07f, 0.04f),
                                          Vector3f(0, 0, -12), kStemTile),
                                     Part(P::kEllipsoid, Vector3f(0.14f, 0.45f, 0), Vector3f(0.14f, 0.03f, 0.07f),
                                          Vector3f(0, 0, 20), kLeafTile)});
    // The crown: a band with three points.
    std::vector<FigurePart> crown = {Part(P::kCylinder, Vector3f(0, -0.3f, 0), Vector3f(0.5f, 0.2f, 0.5f), none, kGoldTile)};
    // 2.0944 radians is 120 degrees, so the points stand evenly round the band, the second at
    // about (-0.19, 0.15, 0.33). Each runs from -0.2 to 0.5 in height: the foot sinks into the
    // band, which ends at -0.1, and the tip touches the top of the unit box. Outwards they reach
    // 0.38 + 0.12 = 0.5.
    for (int i = 0; i < 3; ++i)
    {
        const float a = 2.0944f * float(i);
        crown.push_back(Part(P::kEllipsoid, Vector3f(0.38f * std::cos(a), 0.15f, 0.38f * std::sin(a)),
                             Vector3f(0.12f, 0.35f, 0.12f), none, kGoldTile));
    }
    looks.crown = MakeLook("Crown", crown);
    looks.shadow = MakeLook("Ground Shadow", {Part(P::kCylinder, none, Vector3f(0.5f, 0.5f, 0.5f), none, kShadowTile)});
    looks.band = MakeLook("Band", {Part(P::kCylinder, none, Vector3f(0.5f, 0.5f, 0.5f), none, kBandTile)});
    looks.gem = MakeLook("Gem", {Part(P::kEllipsoid, none, Vector3f(0.35f, 0.5f, 0.35f), Vector3f(0, 45, 0), kGoldTile)});
    // The hand: an open palm, four fingers held together pointing up and the
    // thumb out to the left, as a right hand seen from its back.
    std::vector<FigurePart> hand = {
        Part(P::kEllipsoid, Vector3f(0.02f, -0.22f, 0), Vector3f(0.27f, 0.26f, 0.1f), none, kPalmTile),
        Part(P::kCylinder, Vector3f(-0.35f, -0.17f, 0), Vector3f(0.07f, 0.16f, 0.07f), Vector3f(0, 0, 42), kPalmTile)};
    for (int i = 0; i < 4; ++i)
    {
        // The fingers stand at x = -0.18, -0.055, 0.07 and 0.195; the spacing of 0.125 just clears
        // their width of 0.12. Adding the half length to 0.04 puts every foot at the same height
        // before the tilt, inside the palm, with tips at 0.40 or 0.48. The tilts of 4, 1, -2 and
        // -5 degrees spread them slightly.
        const float x = -0.18f + 0.125f * float(i);
        const float length = i == 1 || i == 2 ? 0.22f : 0.18f;
        hand.push_back(Part(P::kCylinder, Vector3f(x, 0.04f + length, 0), Vector3f(0.06f, length, 0.06f),
                            Vector3f(0, 0, 4.0f - 3.0f * float(i)), kPalmTile));
    }
    looks.palm = MakeLook("Palm", hand);
    // The sparkle: three gold spikes crossing at its middle.
    looks.star = MakeLook("Star", {Part(P::kEllipsoid, none, Vector3f(0.5f, 0.09f, 0.09f), none, kGoldTile),
                                   Part(P::kEllipsoid, none, Vector3f(0.5f, 0.09f, 0.09f), Vector3f(0, 0, 60), kGoldTile),
                                   Part(P::kEllipsoid, none, Vector3f(0.5f, 0.09f, 0.09f), Vector3f(0, 0, -60), kGoldTile),
                                   Part(P::kEllipsoid, none, Vector3f(0.16f, 0.16f, 0.16f), none, kGoldTile)});

    // The texture needs the tiles alone, so this description has no parts.
    FigureDesc atlas;
    atlas.tiles = Tiles();
    looks.texture = MakeFigureTexture("Flick Objects", atlas, 32);
    looks.material = MakeFigureMaterial("Flick Object", shader, *looks.texture);
    return looks;
}
