#pragma once
// The legacy particle renderer (class 26, renderer kind 5): draws the
// particles of the emitter on its game object as camera-facing, stretched
// or axis-aligned quads, with an optional animation over texture tiles. The
// emitter queues it every frame; the queue pass shows it exactly while the
// emitter has particles. Every particle goes into one chunk of the device's
// shared dynamic buffer, in view space, drawn with one call.
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

class ParticleEmitter;

// Values of m_StretchParticles.
enum LegacyParticleRenderMode
{
    kLegacyBillboard = 0,
    kLegacyStretchedAhead = 1,
    kLegacySortedBillboard = 2,
    kLegacyStretched = 3,
    kLegacyHorizontalBillboard = 4,
    kLegacyVerticalBillboard = 5
};

// One corner as streamed: position (view space), normal, colour, texture coordinate.
struct LegacyParticleVertex
{
    float x, y, z;
    float nx, ny, nz;
    ColorRGBA32 color;
    float u, v;
};

// The tiles of the texture sheet.
struct UVAnimation
{
    int xTile = 1;
    int yTile = 1;
    float cycles = 1.0f;

    static const char* GetTypeString() { return "UVAnimation"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(xTile, "x Tile", 2048);
        transfer.Transfer(yTile, "y Tile", 2048);
        transfer.Transfer(cycles, "cycles", 2048);
    }
};

class ParticleRenderer : public Renderer
{
    RAROD_DECLARE_CLASS(ParticleRenderer, Renderer)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    // More frames than this are not allocated: the sheet then shows the whole texture.
    enum
    {
        kMaxUVFrames = 1 << 20
    };

    ParticleRenderer(MemLabelId label, ObjectCreationMode mode);

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void SetDefaults() override;
    void UpdateTransformInfo() override;
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const ChannelBindings& channels) override;

    void RebuildUVRects();
    void ExtendBoundsByStretch(const ParticleEmitter& emitter, Vector3f& min, Vector3f& max) const;
    size_t GetUVFrameCount() const { return m_UVFrames.size(); }
    const Rectf* GetUVFrames() const { return m_UVFrames.data(); }

    int m_StretchParticles;
    float m_LengthScale;
    float m_VelocityScale;
    float m_MaxParticleSize;
    UVAnimation m_UVAnimation;
    float m_CameraVelocityScale;

  private:
    ParticleEmitter* FindEmitter() const;

    dynamic_array<Rectf, 16> m_UVFrames;
};
