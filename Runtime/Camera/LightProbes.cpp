/*
 * Blends the probe coefficients stored around a point into one set, for use at that point. The
 * probes form a mesh of four-corner cells, closed off by outer cells that extend a hull triangle
 * along per-probe rays. InterpolateAt takes a starting cell from its caller or the renderer, and
 * FindCell walks from there, using the signs of the weights from GetCellWeights to choose the next
 * neighbour. The cell it ends on goes back to the caller and into the renderer, so the next search
 * can start close by.
 */
#include "Runtime/Camera/LightProbes.h"
#include <cmath>
#include <cstring>
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/Renderer.h"

namespace
{
// A cell whose corners and neighbours all name parts of the set.
bool IsValidCell(const LightProbes& probes, int cell)
{
    // The later code indexes the arrays unchecked, so a cell must pass here before its weights are
    // computed. Neighbour indices are not read here; FindCell runs this check on a neighbour
    // before stepping into it.
    if (cell < 0 || cell >= probes.GetCellCount())
        return false;
    const LightProbeCell& c = probes.GetCells()[size_t(cell)];
    const int probeCount = int(probes.GetPositions().size());
    const int corners = c.IsOuter() ? 3 : 4;
    for (int i = 0; i < corners; ++i)
        if (c.indices[i] < 0 || c.indices[i] >= probeCount)
            return false;
    // Rays are looked up by probe index, so an outer cell needs one for every probe.
    if (c.IsOuter() && int(probes.GetHullRays().size()) < probeCount)
        return false;
    if (probes.GetCoefficients().size() < size_t(probeCount) * kLightProbeCoefficientCount)
        return false;
    return true;
}

// std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken out
// first.
double CubeRoot(double value)
{
    return value <= 0 ? -std::pow(-value, 1.0 / 3.0) : std::pow(value, 1.0 / 3.0);
}

// Returns a real root of t^3 + a*t^2 + b*t + c. Substituting t = x - v removes the square term and
// leaves x^3 + 3u*x + 2q, whose discriminant d picks the branch. For a = b = 0, c = -8: q = -4, d
// = 16, and the root is CubeRoot(4 + 4) = 2.
float SolveCubic(double a, double b, double c)
{
    const double v = a / 3.0;
    const double u = b / 3.0 - v * v;
    const double q = v * v * v - v * b / 2.0 + c / 2.0;
    const double d = u * u * u + q * q;
    if (d >= 0)
    {
        // Where the first cube root vanishes (u = 0, q >= 0) the root is the
        // other one; where both do, the triple root -v.
        double root = CubeRoot(std::sqrt(d) - q);
        if (root == 0)
            root = CubeRoot(-std::sqrt(d) - q);
        if (root == 0)
            return float(-v);
        return float(root - u / root - v);
    }
    // Three distinct real roots. Here d < 0 forces u < 0 and |q| < m, so the square root and acos
    // stay in range. phi / 3 is at most 60 degrees, which selects the largest root: -6, 11, -6 has
    // roots 1, 2 and 3 and gives 3.
    const double m = std::sqrt(-u * u * u);
    const double phi = std::acos(-q / m);
    const double f = std::pow(m, 1.0 / 3.0);
    return float((f - u / f) * std::cos(phi / 3.0) - v);
}

float SolveQuadratic(float a, float b, float c)
{
    // With almost no square term the equation is linear, and dividing by a would blow up.
    if (std::fabs(a) < 1e-5f)
        return std::fabs(b) > 1e-5f ? -c / b : b;
    const float d = b * b - 4 * a * c;
    return d >= 0 ? (std::sqrt(d) - b) * 0.5f / a : b;
}

// Barycentric coordinates of p for the first two corners, in the coordinate
// plane of the two axes other than the triangle normal's largest one.
void TriangleWeights(const Vector3f q[3], const Vector3f& p, float& w0, float& w1)
{
    // Dropping the normal's largest axis keeps the projected triangle as large as possible, so a
    // triangle seen edge-on along one axis still gives a usable det.
    const Vector3f n = Cross(q[1] - q[0], q[2] - q[0]);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int a = 0, b = 1;
    if (ax >= ay && ax >= az)
        a = 1, b = 2;
    else if (ay >= az)
        a = 0, b = 2;
    const float e0a = q[0][a] - q[2][a], e0b = q[0][b] - q[2][b];
    const float e1a = q[1][a] - q[2][a], e1b = q[1][b] - q[2][b];
    const float pa = p[a] - q[2][a], pb = p[b] - q[2][b];
    const float det = e0a * e1b - e1a * e0b;
    // A triangle with no area puts all the weight on the third corner, since the caller derives
    // that weight as 1 - w0 - w1.
    if (det == 0)
    {
        w0 = w1 = 0;
        return;
    }
    w0 = (pa * e1b - e1a * pb) / det;
    w1 = (e0a * pb - pa * e0b) / det;
}
} // namespace

LightProbes::LightProbes(MemLabelId label, ObjectCreationMode mode)
    : Object(label, mode), m_Positions(kMemRenderer), m_Coefficients(kMemRenderer), m_Cells(kMemRenderer),
      m_HullRays(kMemRenderer)
{
}

LightProbes* GetCurrentLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

void LightProbes::GetCellWeights(const LightProbes& probes, const dynamic_array<Vector3f>& hullRays,
                                 const Vector3f& p, int cellIndex, float weights[4], float& t)
{
    const LightProbeCell& cell = probes.GetCells()[size_t(cellIndex)];
    const dynamic_array<Vector3f>& positions = probes.GetPositions();
    const float* m = cell.matrix;
    if (!cell.IsOuter())
    {
        // The matrix is stored by columns and applied to the offset from corner 3. t is left
        // untouched for inner cells.
        const Vector3f d = p - positions[size_t(cell.indices[3])];
        for (int row = 0; row < 3; ++row)
            weights[row] = m[row] * d.x + m[3 + row] * d.y + m[6 + row] * d.z;
        weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        return;
    }
    const Vector3f q0 = positions[size_t(cell.indices[0])];
    const Vector3f q1 = positions[size_t(cell.indices[1])];
    const Vector3f q2 = positions[size_t(cell.indices[2])];
    // The cross product is not normalized, so only the sign of side is a plain distance test; its
    // size also scales with the triangle's area.
    const float side = Dot(p - q0, Cross(q2 - q0, q1 - q0));
    if (side < 0)
    {
        // The inner side of the hull face: cross face 3 into the mesh.
        weights[0] = weights[1] = weights[2] = 0;
        weights[3] = -1;
        t = side;
        return;
    }
    // The matrix turns p into the coefficients of a polynomial in t. Its root is how far the
    // corners must move along their rays for the triangle's plane to pass through p.
    float coefficient[3];
    for (int row = 0; row < 3; ++row)
        coefficient[row] = m[row] * p.x + m[3 + row] * p.y + m[6 + row] * p.z + m[9 + row];
    if (cell.indices[3] == -1)
        t = SolveCubic(coefficient[0], coefficient[1], coefficient[2]);
    else
        t = SolveQuadratic(coefficient[0], coefficient[1], coefficient[2]);
    const Vector3f moved[3] = {q0 + t * hullRays[size_t(cell.indices[0])], q1 + t * hullRays[size_t(cell.indices[1])],
                               q2 + t * hullRays[size_t(cell.indices[2])]};
    TriangleWeights(moved, p, weights[0], weights[1]);
    weights[2] = 1.0f - weights[0] - weights[1];
    weights[3] = 0;
}

// cell is both the starting guess and the result, -1 if the walk cannot start. steps counts the
// moves between cells and stays below the cell count, so a walk that circles still ends.
void LightProbes::FindCell(const LightProbes& probes, const Vector3f& position, int& cell, float weights[4], float& t,
                           int& steps)
{
    const int count = probes.GetCellCount();
    steps = 0;
    if (cell < 0 || cell >= count)
        cell = 0;
    if (!IsValidCell(probes, cell))
    {
        cell = -1;
        weights[0] = weights[1] = weights[2] = weights[3] = 0;
        return;
    }
    for (; steps < count; ++steps)
    {
        GetCellWeights(probes, probes.GetHullRays(), position, cell, weights, t);
        if (weights[0] >= 0 && weights[1] >= 0 && weights[2] >= 0 && weights[3] >= 0)
            break;
        // Leaves through the face opposite the most negative weight. Weights 0.6, -0.3, 0.9, -0.2
        // give face 1; on a tie the later face wins.
        int face = 3;
        if (weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3])
            face = 0;
        else if (weights[1] < weights[2] && weights[1] < weights[3])
            face = 1;
        else if (weights[2] < weights[3])
            face = 2;
        const int next = probes.GetCells()[size_t(cell)].neighbors[face];
        // The last step keeps its cell, so the weights always belong to it; a
        // broken neighbour ends the walk where it is.
        if (steps + 1 == count || !IsValidCell(probes, next))
            break;
        cell = next;
    }
}

void LightProbes::InterpolateAt(const LightProbes& probes, const Vector3f& position, Renderer* renderer,
                                float coefficients[kLightProbeCoefficientCount], int& cell, float weights[4], float& t)
{
    std::memset(coefficients, 0, sizeof(float) * kLightProbeCoefficientCount);
    const int count = probes.GetCellCount();
    if (count == 0)
    {
        cell = -1;
        weights[0] = weights[1] = weights[2] = weights[3] = 0;
        return;
    }
    // A valid cell from the caller takes precedence over the renderer's remembered one.
    if ((cell < 0 || cell >= count) && renderer != nullptr)
        cell = renderer->GetLastLightProbeCell();
    int steps = 0;
    FindCell(probes, position, cell, weights, t, steps);
    // The coefficients stay zero and the renderer keeps its old cell.
    if (cell < 0 || cell >= count)
        return;
    if (renderer != nullptr)
        renderer->GetLastLightProbeCell() = cell;
    const LightProbeCell& found = probes.GetCells()[size_t(cell)];
    // An outer cell's fourth index can be -1, so it must not be used to look up a probe.
    const int corners = found.IsOuter() ? 3 : 4;
    const float* source = probes.GetCoefficients().data();
    for (int i = 0; i < corners; ++i)
    {
        const float* probe = source + size_t(found.indices[i]) * kLightProbeCoefficientCount;
        for (int j = 0; j < kLightProbeCoefficientCount; ++j)
            coefficients[j] += weights[i] * probe[j];
    }
}
