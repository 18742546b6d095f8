#pragma once
// The trail renderer (class 96, renderer kind 6): remembers its game
// object's world position whenever it has moved far enough, forgets points
// older than m_Time, and draws the points, newest first, as a camera-facing
// strip that narrows and fades from head to tail. The strip is built on the
// CPU into the device's shared dynamic buffer at every draw.
#include <list>
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Color.h"

// The five colour keys, head (0) to tail (4), evenly spread over the trail.
struct TrailColorKeys
{
    ColorRGBA32 keys[5];

    static const char* GetTypeString() { return "Gradient"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(keys[i], kNames[i]);
    }
};

// One strip vertex: position (camera space), colour, texture coordinate.
struct TrailVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};

class TrailRenderer : public Renderer
{
    RAROD_DECLARE_CLASS(TrailRenderer, Renderer)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    TrailRenderer(MemLabelId label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    static void RegisterMessageHandlers();
    void SetDefaults() override;
    void UpdateTransformInfo() override;
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const ChannelBindings& channels) override;
    void TransformChanged();

    // What the strip builder reads besides the points.
    struct StripParameters
    {
        TrailVertex* vertices;
        Vector3f* boundsMin;
        Vector3f* boundsMax;
        const ColorRGBA32* colors;
        Matrix4x4f worldToCamera;
        float startWidth;
        float endWidth;
    };
    // Fills 2 × count vertices for the points, head first (count >= 2).
    static void BuildStrip(const StripParameters& parameters, const Vector3f* points, size_t count);

    const std::list<Vector3f>& GetPoints() const { return m_Points; }
    const std::list<float>& GetPointTimes() const { return m_PointTimes; }
    const Vector3f& GetBoundsMin() const { return m_BoundsMin; }
    const Vector3f& GetBoundsMax() const { return m_BoundsMax; }
    bool GetHadPoints() const { return m_HadPoints; }

    TrailColorKeys m_Colors;
    float m_StartWidth;
    float m_EndWidth;
    float m_Time;
    float m_MinVertexDistance;
    bool m_Autodestruct;

  private:
    bool m_TransformChanged;
    bool m_HadPoints;
    std::list<Vector3f> m_Points;  // newest first
    std::list<float> m_PointTimes; // in step with m_Points
    Vector3f m_BoundsMin;
    Vector3f m_BoundsMax;
};
