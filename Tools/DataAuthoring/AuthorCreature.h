#pragma once
// The play scene's creature as a skinned figure: a round furry body with a
// cream belly, a head with eyes, a snout and two ears, two arms, two feet
// and a tail, skinned to a skeleton of eleven bones under the creature's
// root; and its clips, each moving the bones (never the root, which the
// creature's script places and turns) from the rest pose and back.
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"

class AnimationClip;
class FileAuthor;
class Texture2D;
class Shader;
namespace Rarod { class Material; }

struct CreatureLook
{
    // The figure stands on its root's origin, facing +z: within a cylinder
    // of this radius and height however the clips move it.
    static constexpr float kRadius = 96.0f;
    static constexpr float kHeight = 172.0f;
    // The fur's colour; the light shades it from this down to the ambient's share.
    static constexpr float kFur[3] = {0.86f, 0.52f, 0.22f};
};

struct CreatureClipRole
{
    const char* name;
    float length;
    int wrapMode;
};

struct CreatureFigure
{
    GameObject* body = nullptr; // the child holding the skinned renderer
    Rarod::Material* material = nullptr;
    Texture2D* texture = nullptr;
    Object* mesh = nullptr;
    std::vector<AnimationClip*> clips; // in the order of the roles
};

// The figure under `creature` (the body child named "Body" and the bones),
// drawn by a material of the shader with its texture, and one clip per
// role; an empty figure (reported) when it cannot be made.
CreatureFigure MakeCreatureFigure(GameObject& creature, Shader& shader,
                                  const std::vector<CreatureClipRole>& roles);

struct EngineFigureLook
{
    // The creature at this scale standing on the engine scene's floor, right
    // of the pillar between the corner views: clear of the other objects, of
    // what their shadows and the lights reach and of the particles, so
    // nothing else moves where it stands. It plays its idle loop by itself.
    static constexpr float kScale = 0.01f;
    static constexpr float kPlace[3] = {7.8f, -1.0f, 2.0f};
    static constexpr float kIdleLength = 2.0f;
};

// Adds that figure to the file: its texture, material, mesh and clip, and
// its hierarchy ("Figure"). False (reported) when it cannot be made.
bool AddEngineSceneFigure(FileAuthor& file, Shader& shader);
