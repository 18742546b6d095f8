/*
 * Turns a FigureDesc into a texture, a material and a mesh, plain or skinned. Each part becomes a
 * grid of vertices in the figure's rest space, gathered in one Geometry that is then loaded into a
 * Mesh. The plain path stops there; the skinned path first makes the bone objects, moves the
 * geometry into the renderer's space and adds weights and bind poses. Texture and mesh meet only
 * through the tile layout, which both derive from the number of tiles, so they must be made from
 * the same tile list.
 */
#include "Tools/DataAuthoring/AuthorSkinnedMesh.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

// Tiles per side of the atlas: a power of two, so the texture can have mips.
int AtlasGrid(size_t tiles)
{
    int grid = 1;
    // Stops at the smallest power of two whose square holds the tiles: 5 tiles take the grid from
    // 1 through 2 to 4, leaving 11 of 16 cells spare. No tiles or one tile gives 1.
    while (size_t(grid) * size_t(grid) < tiles)
        grid *= 2;
    return grid;
}

// A repeatable grain in [0, 1) for a pixel.
float Grain(int x, int y, int salt)
{
    // Unsigned arithmetic wraps by definition, so the same pixel and salt give the same value on
    // every run. The low 16 bits over 65536 reach 65535/65536 at most, which keeps the result
    // below 1.
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(salt) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xffffu) / 65536.0f;
}

// How much of the tile's second colour a point (u, v in [0, 1]) shows.
float PatternAmount(FigureTile::Pattern pattern, float u, float v, int x, int y, int salt)
{
    switch (pattern)
    {
    // A product of two grains below 1, so the second colour stays under 60 percent.
    case FigureTile::kFur:
        // Streaks along v: the grain of a column, smeared over a few rows.
        return 0.6f * Grain(x, y / 4, salt) * Grain(x / 2, y / 3, salt + 1);
    case FigureTile::kSpots:
    {
        // Sixteen cells, four each way, with the offset measured from a cell's middle. The limit
        // of 0.06 on the squared distance is a radius of about 0.245 of a cell; u = v = 0.125
        // falls on a spot's centre.
        const float cu = std::fmod(u * 4.0f, 1.0f) - 0.5f, cv = std::fmod(v * 4.0f, 1.0f) - 0.5f;
        return cu * cu + cv * cv < 0.06f ? 1.0f : 0.0f;
    }
    case FigureTile::kStripes:
        // Six bands, each filling the first 35 percent of its period: v = 0.05 gives 0.3 and is
        // striped, v = 0.1 gives 0.6 and is not.
        return std::fmod(v * 6.0f, 1.0f) < 0.35f ? 1.0f : 0.0f;
    case FigureTile::kGlow:
    {
        // Falls in a straight line from 1 at the centre to 0 at a distance of about 0.45, just
        // inside the tile's nearest edges; at 0.25 it is 0.45.
        const float du = u - 0.5f, dv = v - 0.5f;
        return std::clamp(1.0f - 2.2f * std::sqrt(du * du + dv * dv), 0.0f, 1.0f);
    }
    case FigureTile::kPlain:
    default:
        return 0.0f;
    }
}

// The rectangle of the atlas a tile's parts map into, kept clear of the
// tile's edge so that the mips of its neighbours do not bleed in.
void TileRect(const FigureDesc& desc, int tile, Vector2f& min, Vector2f& max)
{
    // Tiles run along a row first, as MakeFigureTexture paints them; the two must agree. With a
    // grid of 2, size is 0.5 and inset 0.1, so tile 1 maps into (0.6, 0.1) to (0.9, 0.4).
    const int grid = AtlasGrid(desc.tiles.size());
    const float size = 1.0f / float(grid), inset = size * 0.2f;
    const int column = tile % grid, row = tile / grid;
    min = Vector2f(column * size + inset, row * size + inset);
    max = Vector2f((column + 1) * size - inset, (row + 1) * size - inset);
}

// Positions, normals, uvs and weights run in parallel, one entry per vertex; AddVertex appends to
// all four together. The indices are triples into them, counted from the start of the whole figure
// and not of a part.
struct Geometry
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    std::vector<int32_t> indices;
    std::vector<BoneInfluence> weights;
};

// A cubic step from 0 to 1 that is flat at both ends, so a bend shows no crease where it starts or
// stops. The edges must differ, as their difference is a divisor.
float Smooth(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// One vertex of a part, from its unit-shape point and normal.
void AddVertex(Geometry& g, const FigurePart& part, const Quaternionf& turn, const Vector3f& unit, const Vector3f& unitNormal,
               const Vector2f& uv)
{
    // Scaled before it is turned, so the radii run along the part's own axes. The normal below
    // divides by them, so none may be zero.
    const Vector3f scaled(unit.x * part.radii.x, unit.y * part.radii.y, unit.z * part.radii.z);
    g.positions.push_back(part.centre + RotateVectorByQuat(turn, scaled));
    // An ellipsoid's normal divides by the radii where its point multiplies.
    const Vector3f n(unitNormal.x / part.radii.x, unitNormal.y / part.radii.y, unitNormal.z / part.radii.z);
    g.normals.push_back(Normalize(RotateVectorByQuat(turn, n)));
    g.uvs.push_back(uv);
    // Weights add up to 1, and the bone numbers index the description's bones.
    BoneInfluence w{{1, 0, 0, 0}, {part.bone, 0, 0, 0}};
    if (part.bendBone >= 0)
    {
        // The blend is centred a little above the middle, reaching one half at y = 0.2. A
        // cylinder's rings at y = 1, 1/3, -1/3 and -1 get bendBone weights of 1, about 0.7, 0 and
        // 0.
        const float bend = Smooth(-0.3f, 0.7f, unit.y);
        w = BoneInfluence{{1 - bend, bend, 0, 0}, {part.bone, part.bendBone, 0, 0}};
    }
    g.weights.push_back(w);
}

// A grid of rows x (columns + 1) vertices already added from `first`, as
// triangles facing out along the normals (slivers at the poles dropped).
void AddGridTriangles(Geometry& g, int first, int rows, int columns)
{
    const auto add = [&](int a, int b, int c) {
        const Vector3f& pa = g.positions[size_t(a)];
        const Vector3f face = Cross(g.positions[size_t(b)] - pa, g.positions[size_t(c)] - pa);
        // At a pole a whole row shares one point, so one triangle of each quad there has no area.
        // The limit is on the squared cross product, so it drops triangles with an area below
        // 5e-6, whatever the size of the part.
        if (SqrMagnitude(face) < 1e-10f)
            return;
        // The winding is settled by the vertex normals and not by the order of the grid, so the
        // top and bottom caps can be laid out by the same loop.
        const Vector3f out = g.normals[size_t(a)] + g.normals[size_t(b)] + g.normals[size_t(c)];
        if (Dot(face, out) >= 0)
            g.indices.insert(g.indices.end(), {a, b, c});
        else
            g.indices.insert(g.indices.end(), {a, c, b});
    };
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            // A row holds columns + 1 vertices. With 16 columns and first = 0, the cell at r = 1,
            // c = 2 has a = 19, b = 20, d = 36 and e = 37.
            const int a = first + r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
            add(a, d, b);
            add(b, d, e);
        }
}

void AddPart(Geometry& g, const FigureDesc& desc, const FigurePart& part)
{
    const float toRadians = kPi / 180.0f;
    const Quaternionf turn = EulerToQuaternion(part.eulerDegrees * toRadians);
    Vector2f min, max;
    TileRect(desc, part.tile, min, max);
    // Fewer than four segments would hardly enclose a solid, so smaller values, zero and negative
    // ones included, are raised to 4.
    const int columns = std::max(desc.segments, 4);
    const auto uvAt = [&](float u, float v) { return Vector2f(min.x + (max.x - min.x) * u, min.y + (max.y - min.y) * v); };
    const int first = int(g.positions.size());
    if (part.shape == FigurePart::kEllipsoid)
    {
        // The default 16 segments give 9 rows from the top pole to the bottom one, 17 vertices in
        // each.
        const int rows = std::max(columns / 2, 2) + 1;
        for (int r = 0; r < rows; ++r)
        {
            const float theta = kPi * float(r) / float(rows - 1);
            // The last column repeats the first one's place with u = 1 in place of 0; sharing one
            // vertex would squeeze the whole tile backwards into the last segment.
            for (int c = 0; c <= columns; ++c)
            {
                const float phi = 2 * kPi * float(c) / float(columns);
                const Vector3f p(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
                // On the unit sphere the point is its own normal, so p serves as both.
                AddVertex(g, part, turn, p, p, uvAt(float(c) / float(columns), 1 - float(r) / float(rows - 1)));
            }
        }
        AddGridTriangles(g, first, rows, columns);
        return;
    }
    // A cylinder: the side as four rings (so it bends), then each cap as a
    // fan's grid from its centre to its rim.
    const int sideRows = 4;
    for (int r = 0; r < sideRows; ++r)
    {
        const float y = 1 - 2 * float(r) / float(sideRows - 1);
        for (int c = 0; c <= columns; ++c)
        {
            const float phi = 2 * kPi * float(c) / float(columns);
            const Vector3f p(std::cos(phi), y, std::sin(phi));
            // The normal is level, and the caps add rim vertices of their own with upright
            // normals, which keeps the edge between side and cap sharp.
            AddVertex(g, part, turn, p, Vector3f(p.x, 0, p.z), uvAt(float(c) / float(columns), 0.5f + 0.5f * y));
        }
    }
    AddGridTriangles(g, first, sideRows, columns);
    for (float y : {1.0f, -1.0f})
    {
        const int cap = int(g.positions.size());
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c <= columns; ++c)
            {
                // Row 0 has a reach of 0, so its vertices all lie at the cap's centre; row 1 is
                // the rim.
                const float phi = 2 * kPi * float(c) / float(columns), reach = float(r);
                const Vector3f p(reach * std::cos(phi), y, reach * std::sin(phi));
                AddVertex(g, part, turn, p, Vector3f(0, y, 0), uvAt(0.5f + 0.5f * p.x, 0.5f + 0.5f * p.z));
            }
        AddGridTriangles(g, cap, 2, columns);
    }
}

Geometry BuildGeometry(const FigureDesc& desc)
{
    Geometry g;
    for (const FigurePart& part : desc.parts)
        AddPart(g, desc, part);
    return g;
}

// Loads everything but the weights, and leaves the bounds to the caller, since MakeSkinnedFigure
// has more to set before it recalculates them.
Mesh* MeshOf(const char* name, const Geometry& g)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemGeometry, kCreateObjectDefault));
    mesh->SetName(name);
    mesh->SetVertices(g.positions.data(), g.positions.size());
    mesh->SetNormals(g.normals.data(), g.normals.size());
    mesh->SetUvChannel(0, g.uvs.data(), g.uvs.size());
    mesh->SetSubMeshCount(1);
    mesh->SetSubMeshIndices(g.indices.data(), uint32_t(g.indices.size()), 0, kMeshTopologyTriangles);
    return mesh;
}
} // namespace

Texture2D* MakeFigureTexture(const char* name, const FigureDesc& desc, int tilePixels)
{
    // The side is a power of two only if tilePixels is one as well: 3 tiles of 64 pixels give a
    // grid of 2 and a side of 128.
    const int grid = AtlasGrid(desc.tiles.size()), size = grid * tilePixels;
    Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetName(name);
    texture->AllocateImage(size, size, kTexFormatRGBA32, kTextureCreateMipChain, 1);
    uint8_t* pixels = texture->GetImageData();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // With a grid of 2 and 64-pixel tiles, pixel (70, 10) belongs to tile 1.
            const int tile = (y / tilePixels) * grid + x / tilePixels;
            uint8_t* p = pixels + 4 * (size_t(y) * size_t(size) + size_t(x));
            // Cells beyond the last tile are filled with opaque white.
            if (size_t(tile) >= desc.tiles.size())
            {
                p[0] = p[1] = p[2] = p[3] = 255;
                continue;
            }
            const FigureTile& t = desc.tiles[size_t(tile)];
            // Sampled at the pixel's centre, so u and v stay strictly between 0 and 1.
            const float u = (float(x % tilePixels) + 0.5f) / float(tilePixels);
            const float v = (float(y % tilePixels) + 0.5f) / float(tilePixels);
            const float amount = PatternAmount(t.pattern, u, v, x, y, tile);
            // A light grain on every tile, so that no surface reads as a flat fill.
            const float grain = 0.94f + 0.12f * Grain(x, y, tile + 17);
            const float c[4] = {t.base.r + (t.second.r - t.base.r) * amount, t.base.g + (t.second.g - t.base.g) * amount,
                                t.base.b + (t.second.b - t.base.b) * amount, t.base.a + (t.second.a - t.base.a) * amount};
            // The grain can brighten a colour by up to 6 percent, so the clamp keeps the byte from
            // wrapping past 255. Alpha is left out of the grain.
            for (int k = 0; k < 3; ++k)
                p[k] = uint8_t(std::lround(std::clamp(c[k] * grain, 0.0f, 1.0f) * 255));
            p[3] = uint8_t(std::lround(std::clamp(c[3], 0.0f, 1.0f) * 255));
        }
    // The smaller levels are derived from the full-size pixels, so this has to follow the
    // painting.
    texture->GenerateMipLevels();
    return texture;
}

Rarod::Material* MakeFigureMaterial(const char* name, Shader& shader, Texture2D& texture)
{
    Rarod::Material* material = Rarod::Material::CreateMaterial(kCreateObjectDefault, kMemBaseObject);
    material->SetName(name);
    material->SetShader(&shader);
    material->SetColor(FastPropertyName::InternName("_Color"), ColorRGBAf(1, 1, 1, 1));
    material->SetTexture(FastPropertyName::InternName("_MainTex"), &texture);
    return material;
}

// The vertices stay in the figure's rest space, and the parts' bone and bendBone have no effect.
Mesh* MakeFigureMesh(const char* name, const FigureDesc& desc)
{
    Mesh* mesh = MeshOf(name, BuildGeometry(desc));
    mesh->RecalculateBounds();
    return mesh;
}

// Climbs from the bone to its root, putting each name in front: "EarL", "Head/EarL",
// "Hips/Head/EarL". The climb ends because a parent is always an earlier bone, which
// MakeSkinnedFigure checks and this does not. A negative bone gives an empty path.
std::string FigureBonePath(const FigureDesc& desc, int bone)
{
    std::string path;
    for (int b = bone; b >= 0; b = desc.bones[size_t(b)].parent)
        path = desc.bones[size_t(b)].name + (path.empty() ? "" : "/" + path);
    return path;
}

// Works between three spaces: the rest space, which is skeletonParent's, the renderer object's and
// each bone's. The matrices are read from the transforms as they stand, so both objects must be in
// place before the call, and the bones must be at rest when the bind poses are taken.
SkinnedFigure MakeSkinnedFigure(const char* name, const FigureDesc& desc, GameObject& skeletonParent,
                                GameObject& rendererObject, Rarod::Material& material, const AABB& bounds)
{
    SkinnedFigure figure;
    Transform& rest = *skeletonParent.QueryComponent<Transform>();
    Matrix4x4f restToWorld;
    rest.GetLocalToWorldMatrix(restToWorld);
    for (size_t b = 0; b < desc.bones.size(); ++b)
    {
        const FigureBone& bone = desc.bones[b];
        // The parent's object is looked up in figure.bones, which holds just the bones made so
        // far: bone 2 may name 0, 1 or -1.
        if (bone.parent >= int(b))
        {
            ErrorStringMsg("The bone '%s' of '%s' names a parent that is not an earlier bone", bone.name.c_str(), name);
            return SkinnedFigure();
        }
        GameObject* go = MakeNode(bone.name.c_str(), bone.parent < 0 ? &skeletonParent : figure.bones[size_t(bone.parent)]);
        // Set in world space because restPosition is measured from the figure's origin and not
        // from the parent bone.
        go->QueryComponent<Transform>()->SetWorldPosition(restToWorld.MultiplyPoint3(bone.restPosition));
        figure.bones.push_back(go);
    }
    SkinnedMeshRenderer* renderer =
        static_cast<SkinnedMeshRenderer*>(AddComponentReported(rendererObject, "SkinnedMeshRenderer"));
    if (renderer == nullptr)
        return SkinnedFigure();

    // The parts are given in the rest space; the mesh is in the renderer's.
    Transform& drawn = *rendererObject.QueryComponent<Transform>();
    Matrix4x4f worldToDrawn, drawnToWorld;
    drawn.GetWorldToLocalMatrix(worldToDrawn);
    drawn.GetLocalToWorldMatrix(drawnToWorld);
    // Read from right to left: rest space to world, then world to the renderer. If the two objects
    // share one placement, this is the identity.
    const Matrix4x4f restToDrawn = worldToDrawn * restToWorld;
    Geometry g = BuildGeometry(desc);
    for (size_t v = 0; v < g.positions.size(); ++v)
    {
        g.positions[v] = restToDrawn.MultiplyPoint3(g.positions[v]);
        // A direction takes no translation, and a scale between the two spaces would change its
        // length, so it is normalised again.
        g.normals[v] = Normalize(restToDrawn.MultiplyVector3(g.normals[v]));
    }
    Mesh* mesh = MeshOf(name, g);
    // A bind pose takes the renderer's space into its bone's at rest.
    std::vector<Matrix4x4f> poses(figure.bones.size());
    SkinnedMeshRenderer::Bones bones;
    // Poses and bones keep the description's order, because the vertex weights refer to bones by
    // that index.
    for (size_t b = 0; b < figure.bones.size(); ++b)
    {
        Transform& bone = *figure.bones[b]->QueryComponent<Transform>();
        Matrix4x4f worldToBone;
        bone.GetWorldToLocalMatrix(worldToBone);
        // A vertex goes from the renderer's space to the world and on into the bone's. At rest the
        // bone's own matrix undoes the second step, so the skinned mesh appears just where it was
        // modelled.
        poses[b] = worldToBone * drawnToWorld;
        bones.push_back(PPtr<Transform>(&bone));
    }
    // Goes by vertex index, so the weights must match the vertices MeshOf has already set, one for
    // one.
    if (!mesh->SetBoneWeights(g.weights.data(), g.weights.size()))
        return SkinnedFigure();
    mesh->SetBindposes(poses.data(), poses.size());
    mesh->UpdateVertexLayout();
    mesh->RecalculateBounds();

    renderer->SetBones(bones);
    renderer->SetSharedMesh(mesh);
    // Two bones a vertex is all a bent part needs, whatever the quality level.
    renderer->SetQuality(2);
    // The bounds are given in the rest space; the renderer keeps them in
    // its own unscaled space.
    Matrix4x4f worldToUnscaled;
    drawn.GetWorldToLocalMatrixNoScale(worldToUnscaled);
    const Matrix4x4f restToUnscaled = worldToUnscaled * restToWorld;
    MinMaxAABB box;
    // All eight corners are carried over, since a turned box no longer lines up with the axes and
    // two corners would not span it. The bits pick the signs: corner 5 is +x, -y, +z.
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f e = bounds.GetExtent();
        const Vector3f offset(corner & 1 ? e.x : -e.x, corner & 2 ? e.y : -e.y, corner & 4 ? e.z : -e.z);
        box.Encapsulate(restToUnscaled.MultiplyPoint3(bounds.GetCenter() + offset));
    }
    renderer->SetLocalBounds(AABB(box));
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(MaterialReference(&material), 0);
    figure.mesh = mesh;
    figure.renderer = renderer;
    return figure;
}
