#pragma once
// The looks of the things the player flicks and the launcher's parts: a
// round red fruit with a stem and a leaf (the projectile's body and the held
// object), a golden crown (the variant's decoration and indicator), a dark
// disc (the ground shadow), an elastic band (the pull guide), a gem (the
// mode object), a hand (the launcher's) and a gold star (the stroke effect
// and the sparkle). Each mesh fits a box of one unit centred on its origin,
// so an object's scale is its size; all share one procedural texture and
// one lit material.
#include "Runtime/BaseClasses/GameObject.h"

class Mesh;
class Texture2D;
class Shader;
namespace Rarod { class Material; }

struct FlickObjectLooks
{
    Mesh* fruit = nullptr;
    Mesh* crown = nullptr;
    Mesh* shadow = nullptr;
    Mesh* band = nullptr;
    Mesh* gem = nullptr;
    Mesh* palm = nullptr;
    Mesh* star = nullptr;
    Texture2D* texture = nullptr;
    Rarod::Material* material = nullptr;
};

FlickObjectLooks MakeFlickObjectLooks(Shader& shader);
