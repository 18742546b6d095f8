#pragma once
// Halos: soft glowing discs around points in the scene. The Halo component
// (class 122) puts one of its own colour and size at its game object; lights
// with their halo on put one at theirs. The halo manager (class 127, level
// manager slot 19) keeps one entry per halo and draws them all as
// camera-facing discs in one dynamic batch when the render loop reaches
// queue 3000.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

namespace Rarod
{
class Material;
}

class Halo : public Behaviour
{
    RAROD_DECLARE_CLASS(Halo, Behaviour)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    Halo(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass();

    void SetDefaults() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override { RegisterWithManagers(); }
    void RemoveFromManager() override { UnregisterFromManagers(); }
    void RegisterWithManagers();
    void UnregisterFromManagers();
    // Writes the entry from the transform, colour, size and layer.
    void Refresh();

    const ColorRGBA32& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA32& color) { m_Color = color; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    int GetHandle() const { return m_Handle; }

private:
    ColorRGBA32 m_Color;
    float m_Size;
    int m_Handle; // 0: no entry
};

class HaloManager : public LevelGameManager, public Renderable
{
    RAROD_DECLARE_CLASS(HaloManager, LevelGameManager)
public:
    struct Entry
    {
        Vector3f position;
        ColorRGBA32 color;
        float size;
        int handle;
        uint32_t layers;
    };
    enum
    {
        kRenderQueue = 3000,
        kMaxDrawnHalos = 3120,
        kVerticesPerHalo = 21
    };

    HaloManager(MemLabelId label, ObjectCreationMode mode);
    ~HaloManager() override;
    static void InitializeClass();

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    int AddHalo();
    void UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layers);
    void DeleteHalo(int handle);
    void RenderRenderable(bool replacementShaderInUse) override;
    const std::vector<Entry>& GetEntries() const { return m_Entries; }

private:
    std::vector<Entry> m_Entries;
    bool m_Registered;
};

// Slot 19's halo manager, or null.
HaloManager* GetHaloManagerPtr();
// The process-wide halo material over "Internal-Halo.shader" of the built-in
// resources; null (and asked again next time) while the shader is missing.
Rarod::Material* GetHaloMaterial();
// The colour of a halo p.z in front of the camera (p.z <= -size), faded while
// it is closer than two radii.
ColorRGBA32 HaloFadedColor(const ColorRGBA32& color, float z, float size);
