#pragma once
// Lights on game objects for the fixed-function pixel tests of both ES
// devices, and the lighting those tests expect, written out from the
// fixed-function lighting equation rather than taken from the engine.
#include <cmath>
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Math/Quaternion.h"

struct LitQuadCase
{
    const char* name;
    Light* light;
    float expected[3]; // 0..1 per channel
};

class LightPixelScene
{
public:
    // Light colour (1, 0.8, 0.6) on a quad of diffuse (1, 0.5, 0.25) facing +z
    // with black ambient and emission.
    static constexpr float kLightColor[3] = {1.0f, 0.8f, 0.6f};
    static constexpr float kDiffuse[4] = {1.0f, 0.5f, 0.25f, 1.0f};

    LightPixelScene() { EnsureCameraEngineStarted(); }
    ~LightPixelScene()
    {
        for (int id : m_Objects)
            if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(id)))
                DestroyObjectChecked(go, true);
    }

    // A directional light whose rays meet the quad's normal at 60 degrees,
    // and a point light of range 10 two units in front of the quad's centre.
    // Lighting is per vertex: the point light's corners (1, 1, 0) lie sqrt(6)
    // away, at N.L = 2 / sqrt(6), and every corner gets the same value.
    LitQuadCase Directional()
    {
        const float a = float(M_PI) / 3;
        const Vector3f rays(-std::sin(a), 0, -std::cos(a));
        Quaternionf rotation;
        QuaternionLookingAlong(rays, Vector3f(0, 1, 0), rotation);
        Light* light = Make(Light::kDirectional, Vector3f(0, 0, 5), rotation);
        return Case("directional at 60 degrees", light, std::cos(a));
    }
    LitQuadCase Point()
    {
        Light* light = Make(Light::kPoint, Vector3f(0, 0, 2), Quaternionf::identity());
        light->SetRange(10);
        const float squaredDistance = 6.0f;
        const float attenuation = 1.0f / (1.0f + squaredDistance * 25.0f / 100.0f);
        return Case("point two units away", light, attenuation * 2.0f / std::sqrt(squaredDistance));
    }

private:
    Light* Make(int type, const Vector3f& position, const Quaternionf& rotation)
    {
        GameObject* go = CreateGameObjectWithComponents("Lamp", "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        go->QueryComponent<Transform>()->SetLocalPosition(position);
        go->QueryComponent<Transform>()->SetLocalRotation(rotation);
        Light* light = static_cast<Light*>(AddComponentByName(*go, "Light", nullptr));
        light->SetType(type);
        light->SetColor(ColorRGBAf(kLightColor[0], kLightColor[1], kLightColor[2], 1));
        return light;
    }
    static LitQuadCase Case(const char* name, Light* light, float factor)
    {
        LitQuadCase c{name, light, {}};
        for (int i = 0; i < 3; ++i)
            c.expected[i] = factor * kLightColor[i] * kDiffuse[i];
        return c;
    }
    std::vector<int> m_Objects;
};
