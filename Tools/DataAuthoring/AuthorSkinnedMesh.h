#pragma once
// Figures built from simple solid parts (ellipsoids and cylinders), each
// painted with one tile of a small procedural texture: as a plain mesh, or
// skinned to a skeleton of named bones, each part following one bone or
// bending from one bone to another along its length. The skinned form makes
// the bones' transforms, the mesh with its bind poses and bone weights and a
// SkinnedMeshRenderer drawing it; clips that move the bones are made by
// MakeSampledClip (AuthorAnimation.h).
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

class Mesh;
class Texture2D;
class Transform;
class SkinnedMeshRenderer;
class Shader;
namespace Rarod { class Material; }

// One square tile of a figure's texture: a base colour with a pattern of a
// second colour over it.
struct FigureTile
{
    enum Pattern
    {
        kPlain,   // the base colour, lightly grained
        kFur,     // grained streaks of the second colour
        kSpots,   // round spots of the second colour
        kStripes, // bands of the second colour across v
        kGlow,    // the second colour in the middle fading to the base at the rim
    };
    ColorRGBAf base;
    ColorRGBAf second;
    Pattern pattern = kPlain;
};

// A solid part of a figure, in the figure's rest space.
struct FigurePart
{
    enum Shape
    {
        kEllipsoid, // radii along the part's axes
        kCylinder,  // radius x and z, half length y, capped
    };
    Shape shape = kEllipsoid;
    Vector3f centre;
    Vector3f radii;
    Vector3f eulerDegrees = Vector3f(0, 0, 0); // the part's axes turned from the figure's
    int tile = 0;          // the tile painted on it
    int bone = 0;          // the bone it follows (skinned figures)
    // The bone its upper half (local y > 0) bends towards, or -1; the
    // weight goes smoothly from all `bone` at the bottom to all `bendBone`
    // at the top.
    int bendBone = -1;
};

struct FigureBone
{
    std::string name;
    int parent = -1;        // an earlier bone, or -1: under the skeleton's parent
    Vector3f restPosition;  // in the figure's rest space (not the parent's)
};

struct FigureDesc
{
    std::vector<FigureTile> tiles;
    std::vector<FigurePart> parts;
    std::vector<FigureBone> bones; // empty for a plain mesh
    int segments = 16;             // around each part; rings are half as many
};

// The figure's texture: its tiles side by side in a square atlas of
// `tilePixels`-wide tiles, mip-mapped.
Texture2D* MakeFigureTexture(const char* name, const FigureDesc& desc, int tilePixels);

// A lit material of the shader (its main colour white) drawing the texture.
Rarod::Material* MakeFigureMaterial(const char* name, Shader& shader, Texture2D& texture);

// The parts as one mesh (no bone weights), bounds set.
Mesh* MakeFigureMesh(const char* name, const FigureDesc& desc);

struct SkinnedFigure
{
    std::vector<GameObject*> bones; // in the description's order
    Mesh* mesh = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
};

// Makes the bones under `skeletonParent` at their rest places, the skinned
// mesh bound to them in the space of `rendererObject`'s transform, and a
// SkinnedMeshRenderer on `rendererObject` drawing it with the material
// within `bounds` (its local box, wide enough for every pose the clips
// take). Both objects stand where the figure's rest space is to be. An empty
// figure (reported) when a bone's parent is not an earlier bone or the
// renderer cannot be added.
SkinnedFigure MakeSkinnedFigure(const char* name, const FigureDesc& desc, GameObject& skeletonParent,
                                GameObject& rendererObject, Rarod::Material& material, const AABB& bounds);

// The path of a bone from the skeleton's parent ("Hips/Head/EarL"), as clips name it.
std::string FigureBonePath(const FigureDesc& desc, int bone);
