#pragma once
// The lit scene of the first level: the "Diffuse" shader asset and a cube
// mesh with its material in the shared assets, and in the level a cube on a
// mesh filter and renderer in front of the camera, lit by a directional light
// and the render settings' ambient colour.
#include <string>

#include "Runtime/BaseClasses/GameObject.h"

class RenderSettings;
class ScriptMapper;
class Shader;

struct LitSceneAssets
{
    Object* shader = nullptr;
    Object* mesh = nullptr;
    Object* material = nullptr;
};

// The values a frame of the lit scene is checked against.
struct LitSceneLook
{
    static constexpr float kAmbient[3] = {0.2f, 0.2f, 0.25f};
    static constexpr float kMaterialColor[3] = {0.8f, 0.5f, 0.3f};
    static constexpr float kLightColor[3] = {1.0f, 0.95f, 0.8f};
    static constexpr float kLightIntensity = 0.5f;
    // The light turns about x by this much from looking along +z, then
    // about y by the yaw: it comes from the right, so the shadows it casts
    // on the floor fall to the left of what casts them and beyond it.
    static constexpr float kLightPitchDegrees = 30.0f;
    static constexpr float kLightYawDegrees = -40.0f;
};

// The shader of a source file in the folder, listed by the mapper; null (reported) when it cannot be read.
Shader* MakeShaderFromSource(const std::string& shaderFolder, const char* fileName, ScriptMapper& mapper);
// Null members (reported) when the shader source cannot be read; the mapper
// lists the shader.
LitSceneAssets MakeLitSceneAssets(const std::string& shaderFolder, ScriptMapper& mapper);
// The built-in spot cookie "Soft.psd": a soft round spot in alpha, 64 x 64.
Object* MakeSoftSpotCookie();
// The ambient colour of the level.
void SetLitSceneAmbient(RenderSettings& settings);
// The cube on its mesh filter and renderer (null when a component is missing).
GameObject* MakeLitCube(const LitSceneAssets& assets);
// The directional light of the scene, with hard shadows.
GameObject* MakeLitSceneLight();
