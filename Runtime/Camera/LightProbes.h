#pragma once
// Light probes: points with nine RGB spherical-harmonics coefficients each,
// joined into a tetrahedral mesh whose outside is closed by open cells that
// reach to infinity along the hull rays. A position is located by walking the
// cells from a start cell toward the face opposite the most negative weight,
// and the corners' coefficients are blended with its barycentric weights.
//
// No class for probe sets is registered: the lightmap settings' reference
// resolves to one only when the object registry can produce it, and tests
// and tools build sets in code.
#include <cstdint>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Renderer;

enum
{
    kLightProbeCoefficientCount = 27
};

struct LightProbeCell
{
    int32_t indices[4];    // probes; a negative fourth marks an outer cell (-1 cubic, other quadratic)
    int32_t neighbors[4];  // neighbour i lies across the face opposite corner i
    float matrix[12];      // inner: 3x3 by columns; outer: 3x4 by columns (rows A, B, C)

    bool IsOuter() const { return indices[3] < 0; }
};

class LightProbes : public Object
{
public:
    static constexpr int kClassID = 197;
    static const char* GetClassStringStatic() { return "LightProbes"; }

    LightProbes(MemLabelId label, ObjectCreationMode mode);
    int GetClassIDOfInstance() const override { return kClassID; }

    dynamic_array<Vector3f>& GetPositions() { return m_Positions; }
    dynamic_array<float>& GetCoefficients() { return m_Coefficients; } // 27 per probe
    dynamic_array<LightProbeCell>& GetCells() { return m_Cells; }
    dynamic_array<Vector3f>& GetHullRays() { return m_HullRays; }
    const dynamic_array<Vector3f>& GetPositions() const { return m_Positions; }
    const dynamic_array<float>& GetCoefficients() const { return m_Coefficients; }
    const dynamic_array<LightProbeCell>& GetCells() const { return m_Cells; }
    const dynamic_array<Vector3f>& GetHullRays() const { return m_HullRays; }
    int GetCellCount() const { return int(m_Cells.size()); }

    // Blends the coefficients at the position. A cell index outside the cells
    // starts from the renderer's last cell (when one is given); the cell found
    // becomes its last cell.
    static void InterpolateAt(const LightProbes& probes, const Vector3f& position, Renderer* renderer,
                              float coefficients[kLightProbeCoefficientCount], int& cell, float weights[4], float& t);
    // The walk: at most one step per cell. Cells, neighbours and probe indices
    // are checked against the set, and the walk stops at the last valid cell
    // (-1 when even the start is not valid).
    static void FindCell(const LightProbes& probes, const Vector3f& position, int& cell, float weights[4], float& t,
                         int& steps);
    static void GetCellWeights(const LightProbes& probes, const dynamic_array<Vector3f>& hullRays,
                               const Vector3f& position, int cell, float weights[4], float& t);

private:
    dynamic_array<Vector3f> m_Positions;
    dynamic_array<float> m_Coefficients;
    dynamic_array<LightProbeCell> m_Cells;
    dynamic_array<Vector3f> m_HullRays;
};

// The probe set of the current lightmap settings, or null.
LightProbes* GetCurrentLightProbes();
