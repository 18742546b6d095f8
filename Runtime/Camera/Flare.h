#pragma once
// Lens flares: the flare layer (class 124) that gives its camera flares, the
// process-wide flare manager with one slot per light that shows a flare and
// one brightness per slot and camera, and the drawing of a flare's elements
// as view-space quads with "Internal-Flare.shader". The flare asset (class
// 121) is not in the class registry: only flares made in code resolve.
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Texture;
struct ChannelBindings;

struct FlareElement
{
    int imageIndex = 0;
    float position = 0; // along the flare axis: 0 on the flare, 1 on the view axis
    float size = 10;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    bool useLightColor = true;
    bool rotate = false;
    bool zoom = false;
    bool fade = true;
};

class Flare : public Object
{
public:
    static constexpr int kClassID = 121;
    Flare();
    int GetClassIDOfInstance() const override { return kClassID; }

    std::vector<FlareElement> m_Elements;
    PPtr<Texture> m_Texture;
    int m_TextureLayout = 0;
    bool m_UseFog = true;
    float m_HalfTexel[2] = {-1, -1}; // filled on first draw
};

struct FlareEntry
{
    ColorRGBAf color;
    Vector3f position; // the direction the light shines in, for an infinite flare
    int flare;         // instance ID
    uint32_t layers;
    uint32_t ignoreLayers;
    float brightness;
    bool infinite;
    bool used;
};

class FlareManager
{
public:
    static FlareManager& Get();

    int AddFlare();
    void UpdateFlare(int slot, Object* flare, const Vector3f& position, bool infinite, float brightness,
                     const ColorRGBAf& color, uint32_t layers, uint32_t ignoreLayers);
    void DeleteFlare(int slot);
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    void RenderFlares();
    // For the current camera; nothing without its brightness list.
    void UpdateBrightness();

    const std::vector<FlareEntry>& GetSlots() const { return m_Slots; }
    // Null when the camera has no list.
    const std::vector<float>* GetBrightness(const Camera& camera) const;

private:
    std::map<uintptr_t, std::vector<float>> m_Brightness;
    std::vector<FlareEntry> m_Slots;
};

// The flare's elements at the view-space position, in one chunk of the
// device's dynamic buffer.
void DrawFlare(Flare& flare, const Vector3f& viewPosition, float brightness, const FlareEntry& slot,
               const ChannelBindings& channels);
// The UV rectangle (u-min, u-max, v-min, v-max) of an image in a layout.
void FlareImageRect(int layout, int image, float hx, float hy, float rect[4]);

class FlareLayer : public Behaviour
{
    RAROD_DECLARE_CLASS(FlareLayer, Behaviour)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    FlareLayer(MemLabelId label, ObjectCreationMode mode);
    void AddToManager() override;
    void RemoveFromManager() override;
};
