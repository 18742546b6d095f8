// The engine scene's frames at the README's size, read back from the PNGs the
// player writes and checked against what this test works out from the
// authored look: the sun's shadows on the floor, the fog, the spot light's
// ring cookie, the fountain's particles on the floor's plane, the quad that
// shows the top view's render texture, the pre-pass view against the
// forward one, the skies behind the corner views and the skinned figure's
// idle clip. One run per rendering device, with the README's command and the
// scene's input script; every check reads it.
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Testing/CommandOutput.h"
#include "Runtime/Testing/FrameImage.h"
#include "Runtime/Testing/SegmentBox.h"
#include "Tools/DataAuthoring/AuthorCreature.h"
#include "Tools/DataAuthoring/AuthorShowcase.h"
#include "Tools/DataAuthoring/AuthorShowcaseGui.h"

namespace
{
namespace fs = std::filesystem;
typedef ShowcaseLook L;
typedef LitSceneLook Lit;

struct V3
{
    float x, y, z;
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(float s) const { return {x * s, y * s, z * s}; }
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};
V3 Of(const float (&v)[3])
{
    return {v[0], v[1], v[2]};
}
float Length(const V3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
struct RGB
{
    float c[3];
};

const float kDegrees = float(M_PI) / 180.0f;
const int kFrameCount = 91; // frames 0, 30, 60 and 90 are written
const int kLastFrame = 90;

// Which way the sun's light travels: pitched about x, then turned about y.
V3 SunForward()
{
    const float p = Lit::kLightPitchDegrees * kDegrees, y = Lit::kLightYawDegrees * kDegrees;
    return {std::cos(p) * std::sin(y), -std::sin(p), std::cos(p) * std::cos(y)};
}

// Whether the segment from a to b passes through the box (centre, size), grown by `grow`.
bool SegmentHitsBox(const V3& a, const V3& b, const V3& center, const V3& size, float grow)
{
    const V3 half = size * 0.5f + V3{grow, grow, grow};
    const V3 mn = center - half, mx = center + half;
    return ::SegmentHitsBox(Vector3f(a.x, a.y, a.z), Vector3f(b.x, b.y, b.z), Vector3f(mn.x, mn.y, mn.z),
                            Vector3f(mx.x, mx.y, mx.z));
}

// What stands in the scene as boxes (centre, size): the cube, the pillar and
// the level-of-detail groups.
std::vector<std::pair<V3, V3>> Boxes()
{
    std::vector<std::pair<V3, V3>> boxes = {{V3{0, 1, 0}, V3{1, 1, 1}}, {Of(L::kPillarCenter), Of(L::kPillarSize)}};
    for (const auto& position : L::kLODPositions)
        boxes.push_back({Of(position), V3{1, 1, 1}});
    boxes.push_back({Of(L::kBlockCenter), V3{1, 1, 1}});
    const float spot = L::kSpotCasterSide, point = L::kPointCasterSide;
    boxes.push_back({Of(L::kSpotCasterCenter), V3{spot, spot, spot}});
    boxes.push_back({Of(L::kPointCasterCenter), V3{point, point, point}});
    return boxes;
}

// 1 when the segment passes through a box, 0 when it misses them all grown
// by the margin, -1 in between (too near an edge to tell).
int SegmentHitsBoxes(const V3& a, const V3& b, float margin)
{
    bool inner = false, outer = false;
    for (const auto& box : Boxes())
    {
        inner = inner || SegmentHitsBox(a, b, box.first, box.second, -margin);
        outer = outer || SegmentHitsBox(a, b, box.first, box.second, margin);
    }
    return inner ? 1 : outer ? -1 : 0;
}

// 1 in the sun's shadow, 0 in its light, -1 too near a shadow's edge to tell.
int SunShadowAt(const V3& p, float margin)
{
    return SegmentHitsBoxes(p, p - SunForward() * 50.0f, margin);
}
// The same for the shadows a light at `light` casts.
int ShadowAt(const V3& p, const float (&light)[3], float margin)
{
    return SegmentHitsBoxes(p, Of(light), margin);
}

// The view of a camera at the main camera's place, through a viewport of
// the frame (x, y from the top, in pixels).
struct View
{
    float left, top, width, height;

    static View Main(const Frame& f) { return {0, 0, float(f.width), float(f.height)}; }
    // A camera's normalized viewport rectangle (from the bottom left).
    static View Rect(const Frame& f, const float (&r)[4])
    {
        return {r[0] * f.width, (1 - r[1] - r[3]) * f.height, r[2] * f.width, r[3] * f.height};
    }
    // The world ray through the frame pixel's centre, with z 1.
    V3 Ray(int x, int y) const
    {
        const float t = std::tan(L::kFieldOfView / 2 * kDegrees);
        const float nx = (x + 0.5f - left) / width * 2 - 1, ny = 1 - (y + 0.5f - top) / height * 2;
        return {nx * t * width / height, ny * t, 1};
    }
    // The frame pixel a world point falls on.
    void Pixel(const V3& p, int& x, int& y) const
    {
        const float t = std::tan(L::kFieldOfView / 2 * kDegrees);
        const V3 d = p - Of(L::kCameraPosition);
        x = int(std::floor(left + (d.x / d.z / (t * width / height) + 1) / 2 * width));
        y = int(std::floor(top + (1 - d.y / d.z / t) / 2 * height));
    }
};

// The floor's top under a main-view pixel, when the floor is there.
bool FloorPointAt(const View& view, int x, int y, V3& p)
{
    const V3 eye = Of(L::kCameraPosition), ray = view.Ray(x, y);
    if (ray.y >= 0)
        return false;
    p = eye + ray * ((L::kFloorTop - eye.y) / ray.y);
    return std::fabs(p.x) < L::kFloorHalfWidth && p.z > L::kFloorNear && p.z < L::kFloorFar;
}

// The fog factor at a vertex, linear: on ES 2.0 in the clip-space depth of
// the main camera (the programs' fog), on ES 1.1 in the eye depth (the fixed
// pipeline's).
float VertexFog(float z, bool gles1)
{
    const float d = z - L::kCameraPosition[2], n = L::kNear, f = L::kFar;
    const float depth = gles1 ? d : (d * (f + n) - 2 * f * n) / (f - n);
    return std::clamp((L::kFogEnd - depth) / (L::kFogEnd - L::kFogStart), 0.0f, 1.0f);
}
// The programs make the factor at the vertices and interpolate it: across the
// floor's top it goes linearly in z from its near edge's factor to its far edge's.
// The fixed pipeline fogs each fragment by its own eye depth.
float FogFactor(const V3& p, bool gles1)
{
    if (gles1)
        return VertexFog(p.z, true);
    const float t = (p.z - L::kFloorNear) / (L::kFloorFar - L::kFloorNear);
    return VertexFog(L::kFloorNear, gles1) * (1 - t) + VertexFog(L::kFloorFar, gles1) * t;
}

// Diffuse on ES 2.0: albedo x (2 x light x N.L x shadow + ambient), then fogged.
RGB ForwardLit(const float (&albedo)[3], float nDotL, float sun, float fog)
{
    RGB out;
    for (int c = 0; c < 3; ++c)
    {
        const float light = Lit::kLightColor[c] * Lit::kLightIntensity;
        const float lit = albedo[c] * (2 * light * nDotL * sun + Lit::kAmbient[c]);
        out.c[c] = (lit * fog + L::kFogColor[c] * (1 - fog)) * 255;
    }
    return out;
}

// The fixed pipeline's vertex pass: primary = albedo x (ambient / 2 + light x
// N.L), clamped to 1, doubled by the texture stage (the texture is white); no shadows.
RGB VertexLit(const float (&albedo)[3], float nDotL, float fog)
{
    RGB out;
    for (int c = 0; c < 3; ++c)
    {
        const float light = Lit::kLightColor[c] * Lit::kLightIntensity;
        const float lit = 2 * std::fmin(1.0f, albedo[c] * (0.5f * Lit::kAmbient[c] + light * nDotL));
        out.c[c] = (lit * fog + L::kFogColor[c] * (1 - fog)) * 255;
    }
    return out;
}

// Whether the spot's cone or the point light's range reaches near the floor point.
bool NearSpot(const V3& p, float margin)
{
    const V3 s = Of(L::kSpotPosition);
    const float radius = (s.y - L::kFloorTop) * std::tan(L::kSpotAngle / 2 * kDegrees);
    return std::hypot(p.x - s.x, p.z - s.z) < radius + margin;
}
// Also where the view passes the light within its range: its halo is drawn there.
bool NearPoint(const V3& p, float margin)
{
    const V3 eye = Of(L::kCameraPosition), d = p - eye, q = Of(L::kPointPosition) - eye;
    const float t = std::clamp((q.x * d.x + q.y * d.y + q.z * d.z) / (d.x * d.x + d.y * d.y + d.z * d.z), 0.0f, 1.0f);
    return Length(eye + d * t - Of(L::kPointPosition)) < L::kPointRange + margin;
}
// Whether the second point light's range reaches near the floor point.
bool NearShadowPoint(const V3& p, float margin)
{
    return Length(p - Of(L::kShadowPointPosition)) < L::kShadowPointRange + margin;
}
// The cookie's radius of the floor point (1 at the cone's edge).
float CookieRadius(const V3& p)
{
    const V3 s = Of(L::kSpotPosition);
    return std::hypot(p.x - s.x, p.z - s.z) / ((s.y - L::kFloorTop) * std::tan(L::kSpotAngle / 2 * kDegrees));
}

// Whether the pixel lies under the GUI window (its white text is the sparks' colour).
bool InGuiWindow(int x, int y)
{
    const float* w = ShowcaseGuiLook::kWindow;
    return x >= w[0] - 2 && x <= w[0] + w[2] + 2 && y >= w[1] - 2 && y <= w[1] + w[3] + 2;
}

bool SameColor(const uint8_t* px, const unsigned char (&rgb)[3], int tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(px[c]) - int(rgb[c])) > tolerance)
            return false;
    return true;
}

// Within a tolerance of the expected colour; the message names the pixel.
::testing::AssertionResult Near(const uint8_t* px, const RGB& expected, int tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::fabs(px[c] - expected.c[c]) > tolerance + 0.5f)
            return ::testing::AssertionFailure() << "(" << int(px[0]) << ", " << int(px[1]) << ", " << int(px[2])
                                                 << ") against (" << expected.c[0] << ", " << expected.c[1] << ", "
                                                 << expected.c[2] << ")";
    return ::testing::AssertionSuccess();
}

// The built-in attenuation of point and spot lights over the squared
// distance divided by the squared range: 1 / (1 + 25 d), faded out linearly
// from d = 0.64 to 1.
float Attenuation(float d)
{
    const float a = 1.0f / (1.0f + 25.0f * d);
    return d > 0.64f ? a * std::max(0.0f, (1 - d) / 0.36f) : a;
}

// A point or spot light's value on the floor point (colour x intensity x 2 x
// N.L x attenuation), channel c.
float LocalLightOnFloor(const V3& p, const float (&position)[3], float range, const float (&color)[3],
                        float intensity, int c)
{
    const V3 toLight = Of(position) - p;
    const float d2 = toLight.x * toLight.x + toLight.y * toLight.y + toLight.z * toLight.z;
    return color[c] * intensity * 2 * (toLight.y / std::sqrt(d2)) * Attenuation(d2 / (range * range));
}

// The light pre-pass: each light multiplies exp2(-light) into the 8-bit light
// buffer, cleared to white; the final pass lights the albedo by -log2 of it
// plus the ambient colour, then fogs.
RGB PrePassLit(const float (&albedo)[3], const std::vector<V3>& lights, float fog)
{
    RGB out;
    for (int c = 0; c < 3; ++c)
    {
        float buffer = 1.0f;
        for (const V3& light : lights)
            buffer = std::round(255.0f * buffer * std::exp2(-light[c])) / 255.0f;
        const float lit = albedo[c] * (-std::log2(std::max(buffer, 1.0f / 1024.0f)) + Lit::kAmbient[c]);
        out.c[c] = (std::fmin(1.0f, lit) * fog + L::kFogColor[c] * (1 - fog)) * 255;
    }
    return out;
}

class ShowcaseRun
{
  public:
    // The engine scene at the README's size on the pinned clock, `frames`
    // ticks; with authoring flags (such as "--target-gles-graphics 0",
    // player settings that allow only ES 1.1) it is authored again with them.
    explicit ShowcaseRun(const std::string& authoringFlags, int frames = kFrameCount)
    {
        std::string tag = authoringFlags;
        std::replace_if(tag.begin(), tag.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '-');
        m_Work = fs::temp_directory_path() / ("rarod-showcase" + tag + "-" + std::to_string(getpid()));
        fs::remove_all(m_Work);
        std::string data = RAROD_TEST_DATA_DIR;
        if (!authoringFlags.empty())
        {
            fs::create_directories(m_Work / "Bundle" / "Data");
            fs::copy(RAROD_MANAGED_DIR, m_Work / "Bundle" / "Data" / "Managed", fs::copy_options::recursive);
            data = (m_Work / "Bundle" / "Data").string();
            const int status = RunCommandCapturingOutput(
                std::string("'") + RAROD_AUTHOR_EXECUTABLE + "' '" + data + "' " + authoringFlags + " 2>&1", m_Out);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                return;
        }
        const std::string command = std::string("'") + RAROD_PLAYER_EXECUTABLE + "' --data '" + data + "' --input '" +
                                    RAROD_ENGINE_SCENE_INPUT + "' --size " +
                                    std::to_string(L::kWidth) + "x" + std::to_string(L::kHeight) +
                                    " --clock pinned --frames " + std::to_string(frames) +
                                    " --frame-every 30 --output '" + (m_Work / "Output").string() + "' 2>&1";
        const int status = RunCommandCapturingOutput(command, m_Out);
        m_Ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ~ShowcaseRun() { fs::remove_all(m_Work); }

    bool Ran() const { return m_Ran; }
    const std::string& Output() const { return m_Out; }
    bool Read(int number, Frame& frame) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", number);
        return ReadFrame((m_Work / "Output" / "Frames" / name).string(), frame);
    }

  private:
    fs::path m_Work;
    std::string m_Out;
    bool m_Ran = false;
};

// The parameter: whether the scene plays on ES 1.1 (the fixed pipeline's vertex-lit path).
class PlayerShowcaseFrame : public ::testing::TestWithParam<bool>
{
  protected:
    static void TearDownTestSuite()
    {
        for (ShowcaseRun*& run : s_Runs)
        {
            delete run;
            run = nullptr;
        }
        delete s_Unshadowed;
        s_Unshadowed = nullptr;
    }
    // The scene's first frame with every light's shadows off.
    static const ShowcaseRun& Unshadowed()
    {
        if (s_Unshadowed == nullptr)
            s_Unshadowed = new ShowcaseRun("--no-shadows", 1);
        return *s_Unshadowed;
    }
    void SetUp() override
    {
        ShowcaseRun*& run = s_Runs[Gles1() ? 1 : 0];
        if (run == nullptr)
            run = new ShowcaseRun(Gles1() ? "--target-gles-graphics 0" : "");
        m_Run = run;
        ASSERT_TRUE(m_Run->Ran()) << m_Run->Output();
        ASSERT_TRUE(m_Run->Read(kLastFrame, m_Frame)) << m_Run->Output();
        ASSERT_EQ(m_Frame.width, L::kWidth);
        ASSERT_EQ(m_Frame.height, L::kHeight);
    }

    // Whether the main-view pixel shows the scene itself, not a view, the quad or the window drawn over it.
    bool OpenMainPixel(int x, int y) const
    {
        if (InGuiWindow(x, y))
            return false;
        for (const View& inset : {View::Rect(m_Frame, L::kPrePassRect), View::Rect(m_Frame, L::kTintRect)})
            if (x >= inset.left - 2 && x <= inset.left + inset.width + 2 && y >= inset.top - 2 &&
                y <= inset.top + inset.height + 2)
                return false;
        const V3 q = Of(L::kQuadCenter);
        const float h = L::kQuadSide / 2;
        int x0, y0, x1, y1;
        View::Main(m_Frame).Pixel(q + V3{-h, h, 0}, x0, y0);
        View::Main(m_Frame).Pixel(q + V3{h, -h, 0}, x1, y1);
        return !(x >= x0 - 2 && x <= x1 + 2 && y >= y0 - 2 && y <= y1 + 2);
    }

    static bool Gles1() { return GetParam(); }
    // The lit colour on this run's device (the sun's share scaled by `sun`, 1 or 0).
    static RGB LitColor(const float (&albedo)[3], float nDotL, float sun, float fog)
    {
        return Gles1() ? VertexLit(albedo, nDotL, fog) : ForwardLit(albedo, nDotL, sun, fog);
    }

    // Where a light at `light` shadows the floor: every open floor pixel the
    // boxes hide from it (`edge` inside their outlines; where `reaches` says
    // the light is strong), in the
    // sun and on frame 0, is darker in the light's `channel` than its nearest
    // lit neighbour by `margin`; with the shadows off it is brighter by that
    // much than with them, and the neighbour is as it was.
    template <class Reaches>
    void ExpectShadowOf(const float (&light)[3], float edge, int channel, int margin, Reaches reaches,
                        const char* what)
    {
        const ShowcaseRun& off = Unshadowed();
        ASSERT_TRUE(off.Ran()) << off.Output();
        Frame on, without;
        ASSERT_TRUE(m_Run->Read(0, on));
        ASSERT_TRUE(off.Read(0, without));
        const View view = View::Main(on);
        int fountainColumn, row;
        view.Pixel(Of(L::kFountainPosition), fountainColumn, row);
        // 1 shadowed, 0 lit, -1 neither or left out.
        std::vector<int> state(size_t(on.width) * size_t(on.height), -1);
        for (int y = 0; y < on.height; ++y)
            for (int x = 0; x < on.width; ++x)
            {
                V3 p;
                if (!OpenMainPixel(x, y) || !FloorPointAt(view, x, y, p) || std::abs(x - fountainColumn) < 25 ||
                    SunShadowAt(p, 0.1f) != 0 || SegmentHitsBoxes(Of(L::kCameraPosition), p, 0.1f) != 0 || !reaches(p))
                    continue;
                state[size_t(y) * size_t(on.width) + size_t(x)] = ShadowAt(p, light, edge);
            }
        int shadowed = 0, failures = 0;
        for (int y = 0; y < on.height; ++y)
            for (int x = 0; x < on.width; ++x)
            {
                if (state[size_t(y) * size_t(on.width) + size_t(x)] != 1)
                    continue;
                int nx = -1, ny = -1;
                for (int r = 1; r <= 15 && nx < 0; ++r)
                    for (int dy = -r; dy <= r && nx < 0; ++dy)
                        for (int dx = -r; dx <= r && nx < 0; ++dx)
                        {
                            const int qx = x + dx, qy = y + dy;
                            if ((std::abs(dx) == r || std::abs(dy) == r) && qx >= 0 && qy >= 0 && qx < on.width &&
                                qy < on.height && state[size_t(qy) * size_t(on.width) + size_t(qx)] == 0)
                                nx = qx, ny = qy;
                        }
                if (nx < 0)
                    continue;
                ++shadowed;
                const int dark = on.At(x, y)[channel], lit = on.At(nx, ny)[channel];
                const int unshadowed = without.At(x, y)[channel], litWithout = without.At(nx, ny)[channel];
                if ((lit - dark < margin || unshadowed - dark < margin || std::abs(litWithout - lit) > 2) &&
                    ++failures <= 10)
                    ADD_FAILURE() << what << " at " << x << "," << y << ": " << dark << " against " << lit
                                  << " at " << nx << "," << ny << "; without shadows " << unshadowed << " and "
                                  << litWithout;
            }
        EXPECT_EQ(failures, 0) << what;
        EXPECT_GT(shadowed, 40) << what;
    }

    static ShowcaseRun* s_Runs[2];
    static ShowcaseRun* s_Unshadowed;
    ShowcaseRun* m_Run = nullptr;
    Frame m_Frame;
};
ShowcaseRun* PlayerShowcaseFrame::s_Runs[2] = {nullptr, nullptr};
ShowcaseRun* PlayerShowcaseFrame::s_Unshadowed = nullptr;
} // namespace

// Every floor pixel the sun alone lights (the spot, the point light and the
// fountain kept out): its colour is the floor's albedo under the ambient
// colour plus, outside the cube's and the pillar's shadows, the sun's
// 2 x light x N.L, fogged by the clip-space depth. The fixed pipeline has no
// shadows: there the whole floor follows its vertex pass, fogged by the eye depth.
TEST_P(PlayerShowcaseFrame, TheSunsShadowsAndTheFogOnTheFloorFollowDiffuse)
{
    const View view = View::Main(m_Frame);
    const float floorNDotL = -SunForward().y;
    int fountainColumn, row;
    view.Pixel(Of(L::kFountainPosition), fountainColumn, row);
    int shadowed = 0, lit = 0, failures = 0;
    for (int y = 0; y < m_Frame.height; ++y)
        for (int x = 0; x < m_Frame.width; ++x)
        {
            V3 p;
            if (!OpenMainPixel(x, y) || !FloorPointAt(view, x, y, p) || NearSpot(p, 0.3f) || NearPoint(p, 0.3f) ||
                NearShadowPoint(p, 0.3f) || std::abs(x - fountainColumn) < 25)
                continue;
            // The floor's edges and what stands on it are left out.
            V3 below;
            if (!FloorPointAt(view, x, y + 2, below) || !FloorPointAt(view, x, y - 2, below))
                continue;
            if (SegmentHitsBoxes(Of(L::kCameraPosition), p, 0.1f) != 0)
                continue;
            const int shadow = SunShadowAt(p, 0.15f);
            if (shadow < 0)
                continue;
            (shadow == 1 ? shadowed : lit) += 1;
            const RGB expected = LitColor(L::kFloorColor, floorNDotL, shadow == 1 ? 0.0f : 1.0f, FogFactor(p, Gles1()));
            if (!Near(m_Frame.At(x, y), expected, 3) && ++failures <= 10)
                ADD_FAILURE() << "floor at " << x << "," << y << " (" << p.x << ", " << p.z << "), "
                              << (shadow == 1 ? "in shadow" : "in the sun") << ": " << Near(m_Frame.At(x, y), expected, 3).message();
        }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(shadowed, 100);
    EXPECT_GT(lit, 1000);

    // The fog at two depths of the sunlit floor, left of the cube's shadow.
    for (const float z : {8.0f, 16.0f})
    {
        const V3 p{4.5f, L::kFloorTop, z};
        int x, y;
        view.Pixel(p, x, y);
        ASSERT_EQ(SunShadowAt(p, 0.15f), 0);
        const float fog = FogFactor(p, Gles1());
        EXPECT_TRUE(fog > 0.05f && fog < 0.95f) << fog;
        EXPECT_TRUE(Near(m_Frame.At(x, y), LitColor(L::kFloorColor, floorNDotL, 1, fog), 3)) << "z " << z;
    }
}

// Under the spot the ring of its cookie is brighter than the floor around:
// inside and outside the ring the floor has only the sun and the ambient
// colour (where the spot's shadows leave it lit).
TEST_P(PlayerShowcaseFrame, TheSpotsRingCookieLightsItsRingOnly)
{
    if (Gles1())
        GTEST_SKIP() << "the fixed pipeline lights by vertex: a light's cookie has no form there";
    const View view = View::Main(m_Frame);
    const float floorNDotL = -SunForward().y;
    int ring = 0, dark = 0;
    for (int y = 0; y < m_Frame.height; ++y)
        for (int x = 0; x < m_Frame.width; ++x)
        {
            V3 p;
            if (!OpenMainPixel(x, y) || !FloorPointAt(view, x, y, p) || !NearSpot(p, 0.0f) || SunShadowAt(p, 0.15f) != 0 ||
                ShadowAt(p, L::kSpotPosition, 0.15f) != 0 || NearShadowPoint(p, 0.3f) ||
                SegmentHitsBoxes(Of(L::kCameraPosition), p, 0.1f) != 0)
                continue;
            const float r = CookieRadius(p);
            const RGB base = ForwardLit(L::kFloorColor, floorNDotL, 1, FogFactor(p, Gles1()));
            const uint8_t* px = m_Frame.At(x, y);
            if (r < L::kRingInner - 0.08f || (r > L::kRingOuter + 0.08f && r < 0.95f))
            {
                ++dark;
                EXPECT_TRUE(Near(px, base, 3)) << "off the ring at " << x << "," << y << " r " << r;
            }
            else if (r > L::kRingInner + 0.08f && r < L::kRingOuter - 0.08f)
            {
                ++ring;
                // The light is bluish: every channel gains, blue the most.
                EXPECT_GT(px[2], base.c[2] + 20) << "on the ring at " << x << "," << y << " r " << r;
                EXPECT_GT(px[2] - base.c[2], px[0] - base.c[0]) << x << "," << y;
            }
        }
    EXPECT_GT(ring, 200);
    EXPECT_GT(dark, 100);
}

// The spot's box shadows its ring (in blue, the spot's strongest channel),
// and the second point light's box the floor in front of it (in red).
TEST_P(PlayerShowcaseFrame, TheSpotAndThePointLightCastTheirBoxesShadows)
{
    if (Gles1())
        GTEST_SKIP() << "the fixed pipeline draws no shadows";
    ExpectShadowOf(L::kSpotPosition, 0.1f, 2, 15, [](const V3& p) {
        const float r = CookieRadius(p);
        return NearSpot(p, 0.0f) && !NearShadowPoint(p, 0.3f) && r > L::kRingInner + 0.08f && r < L::kRingOuter - 0.08f;
    }, "the spot's shadow");
    ExpectShadowOf(L::kShadowPointPosition, 0.04f, 0, 15, [](const V3& p) {
        return Length(p - Of(L::kShadowPointPosition)) < 0.7f * L::kShadowPointRange;
    }, "the point light's shadow");
}

// The fountain's particles fall onto the floor's plane past the floor's near
// edge, where the background shows what is below the plane: particles in
// flight and at rest on the plane, none under it.
TEST_P(PlayerShowcaseFrame, TheFountainsParticlesLandOnTheFloorsPlaneAndNeverPassIt)
{
    const View view = View::Main(m_Frame);
    // The plane's row under the nearest a particle gets (its drift, and its size, below the centre).
    const V3 f = Of(L::kFountainPosition);
    int planeRow, x;
    view.Pixel(V3{f.x, L::kFloorTop, f.z - 0.6f}, x, planeRow);
    int restingRow;
    view.Pixel(V3{f.x, L::kFloorTop, f.z}, x, restingRow);
    const int tail = int(std::ceil(L::kParticleSize / (f.z - L::kCameraPosition[2] - 0.6f) /
                                   std::tan(L::kFieldOfView / 2 * kDegrees) * L::kHeight / 2));
    for (int frame : {30, 60, 90})
    {
        Frame image;
        ASSERT_TRUE(m_Run->Read(frame, image));
        int particles = 0, resting = 0, below = 0;
        for (int y = 0; y < image.height; ++y)
            for (int px = 0; px < image.width; ++px)
            {
                const uint8_t* p = image.At(px, y);
                if (InGuiWindow(px, y) || (!SameColor(p, L::kParticleColor, 2) && !SameColor(p, L::kSparkColor, 2)))
                    continue;
                ++particles;
                if (y > planeRow + tail)
                    ++below;
                else if (y >= restingRow - 3 * tail)
                    ++resting;
            }
        EXPECT_GT(particles, 20) << "frame " << frame;
        EXPECT_EQ(below, 0) << "frame " << frame << ": particle pixels under row " << planeRow + tail;
        if (frame >= 60)
        {
            EXPECT_GT(resting, 5) << "frame " << frame << ": no particle on the plane (row " << restingRow << ")";
        }
    }
}

// The quad shows the top view: the cube's top face in the middle, the sunlit
// floor around it; texels straight, the quad unlit.
TEST_P(PlayerShowcaseFrame, TheQuadShowsTheTopViewsRenderTexture)
{
    const View view = View::Main(m_Frame);
    const V3 q = Of(L::kQuadCenter);
    const float h = L::kQuadSide / 2;
    // Fractions across the quad (u to +x, v up) and what the top view sees there.
    const float topNDotL = -SunForward().y;
    const RGB face = LitColor(Lit::kMaterialColor, topNDotL, 1, 1);
    const RGB floor = LitColor(L::kFloorColor, topNDotL, 1, 1);
    struct Sample
    {
        float u, v;
        const RGB& expected;
    } samples[] = {{0.5f, 0.5f, face},  {0.35f, 0.6f, face}, {0.08f, 0.5f, floor},
                   {0.92f, 0.5f, floor}, {0.5f, 0.08f, floor}, {0.5f, 0.92f, floor}};
    for (const Sample& s : samples)
    {
        int x, y;
        view.Pixel(q + V3{(s.u * 2 - 1) * h, (s.v * 2 - 1) * h, -0.011f}, x, y);
        EXPECT_TRUE(Near(m_Frame.At(x, y), s.expected, 3)) << "quad at " << s.u << "," << s.v;
    }
}

// Where the main view is even (the cube's face, sunlit and shadowed floor,
// the spot's ring, fogged floor, the quad), a view that repeats it in a
// rectangle of the frame shows the same pixel through `expected`, within
// 2 levels.
template <class Expected>
void ExpectRepeatedView(const Frame& frame, const View& inset, Expected expected)
{
    const View main = View::Main(frame);
    const V3 points[] = {{0, 1, -0.5f},      {-1.5f, -1, 8}, {-2.2f, -1, 2.6f}, {-4.6f, -1, -3.5f},
                         {3.0f, -1, 13},      {-3.5f, -1, 12},   Of(L::kQuadCenter) + V3{0, 0, -0.011f}};
    for (const V3& p : points)
    {
        // The inset's pixel of the point, and the main pixel its centre's ray falls in.
        int px, py;
        inset.Pixel(p, px, py);
        const int mx = int(std::floor((px + 0.5f - inset.left) / inset.width * main.width));
        const int my = int(std::floor((py + 0.5f - inset.top) / inset.height * main.height));
        // Away from edges: even around the main pixel.
        bool even = true;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                for (int c = 0; c < 3; ++c)
                    even = even && std::abs(int(frame.At(mx + dx, my + dy)[c]) - int(frame.At(mx, my)[c])) <= 3;
        ASSERT_TRUE(even) << "the main view is not even around " << mx << "," << my;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(frame.At(px, py)[c]), expected(int(frame.At(mx, my)[c]), c), 2)
                << "point (" << p.x << ", " << p.y << ", " << p.z << ") channel " << c;
    }
}

// The pre-pass view repeats the main camera's forward view (on ES 1.1 both
// fall back to the vertex-lit path).
TEST_P(PlayerShowcaseFrame, ThePrePassViewMatchesTheForwardView)
{
    ExpectRepeatedView(m_Frame, View::Rect(m_Frame, L::kPrePassRect), [](int value, int) { return value; });
}

// On ES 2.0 the pre-pass view's Diffuse objects are drawn by the light
// pre-pass, every light per pixel: each pixel is what the light buffer gives
// for the lights that reach it, worked out here for the floor point under
// the view's pixel (the lamp, the spot's ring, the sun lit and in shadow,
// fogged far away) and the cube's face. The lamp is not important: the
// forward path gives it to the floor's corners as a vertex light, so only
// this view shows its pool.
TEST_P(PlayerShowcaseFrame, ThePrePassViewLightsEveryLightPerPixelThroughItsLightBuffer)
{
    if (Gles1())
        GTEST_SKIP() << "ES 1.1 has no light pre-pass: the view is vertex-lit";
    const View inset = View::Rect(m_Frame, L::kPrePassRect);
    const V3 eye = Of(L::kCameraPosition);
    const float floorNDotL = -SunForward().y;
    auto sun = [](float nDotL, float shadow) {
        return V3{Lit::kLightColor[0], Lit::kLightColor[1], Lit::kLightColor[2]} *
               (Lit::kLightIntensity * 2 * nDotL * (1 - shadow));
    };
    struct Sample
    {
        V3 p;
        const char* what;
        bool lamp, ring;
    } samples[] = {{{0.6f, -1, -1.8f}, "the lamp's pool", true, false},
                   {{0.2f, -1, -1.8f}, "the lamp's pool", true, false},
                   {{-4.6f, -1, -3.5f}, "the spot's ring", false, true},
                   {{-1.5f, -1, 8}, "the sunlit floor", false, false},
                   {{-2.2f, -1, 2.6f}, "the cube's shadow", false, false},
                   {{3.0f, -1, 13}, "the fogged floor", false, false},
                   {{-3.5f, -1, 12}, "the fogged floor", false, false}};
    for (const Sample& s : samples)
    {
        int x, y;
        inset.Pixel(s.p, x, y);
        const V3 ray = inset.Ray(x, y);
        const V3 q = eye + ray * ((L::kFloorTop - eye.y) / ray.y);
        ASSERT_EQ(SegmentHitsBoxes(eye, q, 0.1f), 0) << s.what;
        const int shadow = SunShadowAt(q, 0.1f);
        ASSERT_GE(shadow, 0) << s.what << ": too near a shadow's edge";
        // Beyond the point lights' ranges and off the halo (a disc of the
        // render settings' halo strength, 0.5, times the range).
        const V3 d = q - eye, c = Of(L::kPointPosition) - eye;
        const float t = (c.x * d.x + c.y * d.y + c.z * d.z) / (d.x * d.x + d.y * d.y + d.z * d.z);
        ASSERT_TRUE(Length(q - Of(L::kPointPosition)) > L::kPointRange + 0.3f &&
                    Length(eye + d * t - Of(L::kPointPosition)) > 0.5f * L::kPointRange + 0.3f &&
                    !NearShadowPoint(q, 0.3f))
            << s.what;
        std::vector<V3> lights;
        if (s.lamp || s.ring)
        {
            V3 local;
            for (int c = 0; c < 3; ++c)
                (c == 0 ? local.x : c == 1 ? local.y : local.z) =
                    s.lamp ? LocalLightOnFloor(q, L::kLampPosition, L::kLampRange, L::kLampColor, L::kLampIntensity, c)
                           : LocalLightOnFloor(q, L::kSpotPosition, L::kSpotRange, L::kSpotColor, L::kSpotIntensity, c);
            lights.push_back(local);
        }
        if (s.ring)
        {
            const float r = CookieRadius(q);
            ASSERT_TRUE(r > L::kRingInner + 0.08f && r < L::kRingOuter - 0.08f) << r;
            ASSERT_EQ(ShadowAt(q, L::kSpotPosition, 0.1f), 0);
        }
        else
            ASSERT_FALSE(NearSpot(q, 0.3f)) << s.what;
        lights.push_back(sun(floorNDotL, float(shadow)));
        EXPECT_TRUE(Near(m_Frame.At(x, y), PrePassLit(L::kFloorColor, lights, FogFactor(q, false)), 3))
            << s.what << " at " << q.x << ", " << q.z << " (" << x << "," << y << ")";
    }
    // The cube's face towards the camera, in the sun only.
    const V3 face{0, 1, -0.5f};
    int x, y;
    inset.Pixel(face, x, y);
    EXPECT_TRUE(Near(m_Frame.At(x, y),
                     PrePassLit(Lit::kMaterialColor, {sun(SunForward().z, 0)}, VertexFog(face.z, false)), 3))
        << "the cube's face";
}

// The views at the right repeat the main one in a quarter of its width, so
// their lights' shadow maps are small (at this size a 128-pixel sun map and
// 32-pixel faces of the point light's cube): every floor pixel of theirs
// that no box hides from any light, away from the shadows' edges, is as it
// is with the shadows off (frame 0 of both runs).
TEST_P(PlayerShowcaseFrame, TheSmallViewsShowNoShadowWhereNoBoxHidesALight)
{
    if (Gles1())
        GTEST_SKIP() << "the fixed pipeline draws no shadows";
    const ShowcaseRun& off = Unshadowed();
    ASSERT_TRUE(off.Ran()) << off.Output();
    Frame on, without;
    ASSERT_TRUE(m_Run->Read(0, on));
    ASSERT_TRUE(off.Read(0, without));
    const V3 eye = Of(L::kCameraPosition);
    const V3 figure = Of(EngineFigureLook::kPlace);
    int checked = 0, failures = 0;
    for (const float(*rect)[4] : {&L::kPrePassRect, &L::kTintRect})
    {
        const View inset = View::Rect(on, *rect);
        int fountainColumn, row;
        inset.Pixel(Of(L::kFountainPosition), fountainColumn, row);
        for (int y = int(std::ceil(inset.top)) + 1; y < int(inset.top + inset.height) - 1; ++y)
            for (int x = int(std::ceil(inset.left)) + 1; x < int(inset.left + inset.width) - 1; ++x)
            {
                V3 p;
                // A pixel of the view covers about a tenth of a unit of
                // the floor there: the margins keep a pixel off every edge.
                const float margin = 0.35f;
                if (!FloorPointAt(inset, x, y, p) || std::abs(x - fountainColumn) < 8 ||
                    Length(p - figure) < 2.0f || SegmentHitsBoxes(eye, p, margin) != 0 || SunShadowAt(p, margin) != 0 ||
                    ShadowAt(p, L::kSpotPosition, margin) != 0 || ShadowAt(p, L::kShadowPointPosition, margin) != 0)
                    continue;
                ++checked;
                bool same = true;
                for (int c = 0; c < 3; ++c)
                    same = same && std::abs(int(on.At(x, y)[c]) - int(without.At(x, y)[c])) <= 2;
                if (!same && ++failures <= 10)
                    ADD_FAILURE() << "a shadow at " << x << "," << y << " (floor " << p.x << ", " << p.z << "): ("
                                  << int(on.At(x, y)[0]) << ", " << int(on.At(x, y)[1]) << ", " << int(on.At(x, y)[2])
                                  << ") against (" << int(without.At(x, y)[0]) << ", " << int(without.At(x, y)[1])
                                  << ", " << int(without.At(x, y)[2]) << ") without shadows";
            }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(checked, 1000);
}

// The sky behind a view that repeats the main one: where the main view shows
// only its background colour (49, 77, 121), the view shows `sky` of the
// direction its pixel's ray looks in.
template <class Sky>
void ExpectSkyBehindView(const Frame& frame, const View& inset, Sky sky)
{
    const float samples[][2] = {{0.05f, 0.95f}, {0.5f, 0.97f}, {0.62f, 0.92f}, {0.35f, 0.85f}, {0.02f, 0.55f}, {0.5f, 0.03f}};
    const int background[3] = {49, 77, 121};
    for (const auto& s : samples)
    {
        const int px = int(inset.left + s[0] * inset.width), py = int(inset.top + (1 - s[1]) * inset.height);
        const int mx = int((px + 0.5f - inset.left) / inset.width * L::kWidth);
        const int my = int((py + 0.5f - inset.top) / inset.height * L::kHeight);
        bool open = true;
        for (int c = 0; c < 3; ++c)
            open = open && frame.At(mx, my)[c] == background[c];
        ASSERT_TRUE(open) << "the main view shows something at " << mx << "," << my;
        EXPECT_TRUE(Near(frame.At(px, py), sky(inset.Ray(px, py)), 3)) << "sky at " << px << "," << py;
    }
}

// The render settings' gradient at the height the ray meets the sky cube at.
RGB GradientSky(const V3& d)
{
    const float v = std::clamp(d.y / std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}), 0.0f, 1.0f);
    RGB out;
    for (int c = 0; c < 3; ++c)
        out.c[c] = (L::kHorizon[c] * (1 - v) + L::kZenith[c] * v) * 255;
    return out;
}

// The tinted camera's own six-faced sky: the top face the zenith's, the
// bottom the ground's; on a side face the texel rows (bytes as the tool
// writes them) sampled between the two nearest centres at the face's v.
RGB OwnSky(const V3& d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    RGB out;
    if (ay >= ax && ay >= az)
    {
        for (int c = 0; c < 3; ++c)
            out.c[c] = (d.y > 0 ? L::kOwnZenith[c] : L::kOwnGround[c]) * 255;
        return out;
    }
    const int n = L::kOwnSkyTexels;
    const float v = (d.y / std::max(ax, az) + 1) / 2;
    const float at = std::clamp(v * n - 0.5f, 0.0f, float(n - 1));
    const int i = int(at);
    for (int c = 0; c < 3; ++c)
    {
        auto texel = [c, n](int k) {
            const float t = float(k) / float(n - 1);
            return float(std::lround((L::kOwnHorizon[c] * (1 - t) + L::kOwnZenith[c] * t) * 255));
        };
        out.c[c] = texel(i) + (texel(std::min(i + 1, n - 1)) - texel(i)) * (at - i);
    }
    return out;
}

// The pre-pass view clears to the render settings' skybox.
TEST_P(PlayerShowcaseFrame, ThePrePassViewShowsTheGradientSkybox)
{
    ExpectSkyBehindView(m_Frame, View::Rect(m_Frame, L::kPrePassRect), GradientSky);
}

// The tinted view's image effect multiplies every pixel of the picture by the tint.
TEST_P(PlayerShowcaseFrame, TheTintedViewsImageEffectMultipliesByTheTint)
{
    ExpectRepeatedView(m_Frame, View::Rect(m_Frame, L::kTintRect),
                       [](int value, int c) { return int(std::lround(value * L::kTint[c])); });
    // Its background too: its camera's own sky through the tint, in its corner.
    const View inset = View::Rect(m_Frame, L::kTintRect);
    const int x = int(inset.left) + 3, y = int(inset.top) + 3;
    RGB expected = OwnSky(inset.Ray(x, y));
    for (int c = 0; c < 3; ++c)
        expected.c[c] *= L::kTint[c];
    EXPECT_TRUE(Near(m_Frame.At(x, y), expected, 2));
}

// The tinted camera's Skybox component gives it a sky of its own, not the
// render settings' one the pre-pass view shows: wherever the main view shows
// its background, the tinted view shows the six-faced sky, tinted.
TEST_P(PlayerShowcaseFrame, TheTintedCamerasSkyboxComponentGivesItsOwnSky)
{
    ExpectSkyBehindView(m_Frame, View::Rect(m_Frame, L::kTintRect), [](const V3& d) {
        RGB sky = OwnSky(d);
        for (int c = 0; c < 3; ++c)
            sky.c[c] *= L::kTint[c];
        return sky;
    });
}

// Each level-of-detail group shows the level its height on screen picks
// (size over 2 x distance x tan(fov / 2), the quality level's bias 1), lit
// and fogged on its front face.
TEST_P(PlayerShowcaseFrame, EachLODGroupShowsTheLevelItsScreenHeightPicks)
{
    const View view = View::Main(m_Frame);
    const float frontNDotL = SunForward().z;
    int levels[2] = {-1, -1};
    for (int g = 0; g < 2; ++g)
    {
        const V3 center = Of(L::kLODPositions[g]);
        const float height = 1.0f / (2 * Length(center - Of(L::kCameraPosition)) * std::tan(L::kFieldOfView / 2 * kDegrees));
        for (int level = 1; level >= 0; --level)
            if (height > L::kLODHeights[level])
                levels[g] = level;
        ASSERT_GE(levels[g], 0) << "group " << g << " is culled";
        const V3 face = center + V3{0, 0, -0.5f};
        int x, y;
        view.Pixel(face, x, y);
        EXPECT_TRUE(Near(m_Frame.At(x, y), LitColor(L::kLODColors[levels[g]], frontNDotL, 1, VertexFog(face.z, Gles1())), 3))
            << "group " << g << ", level " << levels[g];
    }
    EXPECT_EQ(levels[0], 0);
    EXPECT_EQ(levels[1], 1);
}

// The legacy particles show, all within what the emitter's ellipsoid, the
// velocities and the particles' lives can reach.
TEST_P(PlayerShowcaseFrame, TheLegacyParticlesRiseWithinTheirReach)
{
    const View view = View::Main(m_Frame);
    const V3 c = Of(L::kSmokePosition), e = Of(L::kSmokeEllipsoid), v = Of(L::kSmokeVelocity);
    const float r = L::kSmokeRandom * L::kSmokeEnergy + L::kSmokeSize;
    int x0 = L::kWidth, y0 = L::kHeight, x1 = 0, y1 = 0;
    for (int corner = 0; corner < 8; ++corner)
    {
        const V3 lowHigh[2] = {c - e - V3{r, r, r} + V3{std::min(v.x, 0.0f), std::min(v.y, 0.0f), std::min(v.z, 0.0f)} * L::kSmokeEnergy,
                               c + e + V3{r, r, r} + V3{std::max(v.x, 0.0f), std::max(v.y, 0.0f), std::max(v.z, 0.0f)} * L::kSmokeEnergy};
        int x, y;
        view.Pixel(V3{lowHigh[corner & 1].x, lowHigh[(corner >> 1) & 1].y, lowHigh[corner >> 2].z}, x, y);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    int inside = 0, outside = 0;
    for (int y = 0; y < m_Frame.height; ++y)
        for (int x = 0; x < m_Frame.width; ++x)
            if (OpenMainPixel(x, y) && SameColor(m_Frame.At(x, y), L::kSmokeColor, 2))
                ++(x >= x0 - 1 && x <= x1 + 1 && y >= y0 - 1 && y <= y1 + 1 ? inside : outside);
    EXPECT_GT(inside, 30);
    EXPECT_EQ(outside, 0) << "reach " << x0 << "," << y0 << " to " << x1 << "," << y1;
}

// The lightmapped block shows its albedo x 2 x its lightmap across its front
// face (the ramp in u, bilinear between texel centres), fogged, and no light.
TEST_P(PlayerShowcaseFrame, TheLightmappedBlockShowsItsLightmap)
{
    const View view = View::Main(m_Frame);
    const V3 face = Of(L::kBlockCenter) + V3{0, 0, -0.5f};
    const float fog = VertexFog(face.z, Gles1());
    const int n = L::kLightmapTexels;
    for (const float u : {0.2f, 0.5f, 0.8f})
    {
        int x, y;
        view.Pixel(face + V3{u - 0.5f, 0, 0}, x, y);
        // The face's u under the pixel's centre: the ramp is steep on screen.
        const V3 ray = view.Ray(x, y);
        const float hit = L::kCameraPosition[0] + ray.x * (face.z - L::kCameraPosition[2]);
        const float pixelU = hit - (face.x - 0.5f);
        // The texel bytes as the tool writes them, sampled between the two nearest centres.
        const float at = std::clamp(pixelU * n - 0.5f, 0.0f, float(n - 1));
        const int i = int(at);
        auto texel = [&](int k) {
            const float t = (k + 0.5f) / n;
            return std::lround((L::kLightmapLow * (1 - t) + L::kLightmapHigh * t) * 255) / 255.0f;
        };
        const float lightmap = texel(i) + (texel(std::min(i + 1, n - 1)) - texel(i)) * (at - i);
        RGB expected;
        for (int c = 0; c < 3; ++c)
            expected.c[c] = (std::fmin(1.0f, L::kBlockColor[c] * 2 * lightmap) * fog + L::kFogColor[c] * (1 - fog)) * 255;
        EXPECT_TRUE(Near(m_Frame.At(x, y), expected, 3)) << "u " << u;
    }
}

// The trail shows behind the swinging body, all within the band its swing sweeps.
TEST_P(PlayerShowcaseFrame, TheTrailFollowsTheSwingingBody)
{
    const View view = View::Main(m_Frame);
    const V3 c = Of(L::kCometCenter);
    const float h = L::kTrailWidth;
    int x0, y0, x1, y1;
    view.Pixel(c + V3{-L::kCometSwing - h, h, 0}, x0, y0);
    view.Pixel(c + V3{L::kCometSwing + h, -h, 0}, x1, y1);
    int inside = 0, outside = 0;
    for (int y = 0; y < m_Frame.height; ++y)
        for (int x = 0; x < m_Frame.width; ++x)
            if (OpenMainPixel(x, y) && SameColor(m_Frame.At(x, y), L::kTrailColor, 2))
                ++(x >= x0 - 1 && x <= x1 + 1 && y >= y0 - 1 && y <= y1 + 1 ? inside : outside);
    // Over 0.6 s of a 2 units' swing a second: a good part of the band.
    EXPECT_GT(inside, (x1 - x0) / 4 * (y1 - y0) / 2);
    EXPECT_EQ(outside, 0) << "band " << x0 << "," << y0 << " to " << x1 << "," << y1;
}

// The point light's halo brightens the sky behind it, most at its middle,
// and leaves the sky beyond its reach (the light's range) as it was.
TEST_P(PlayerShowcaseFrame, ThePointLightsHaloGlowsOverTheSky)
{
    const View view = View::Main(m_Frame);
    int x, y, horizon;
    view.Pixel(V3{0, L::kFloorTop, L::kFloorFar}, x, horizon); // the floor's far edge
    view.Pixel(Of(L::kPointPosition), x, y);
    const int row = horizon - 4;
    const V3 p = Of(L::kPointPosition);
    int reach, unused;
    view.Pixel(p + V3{L::kPointRange, 0, 0}, reach, unused);
    const int background[3] = {49, 77, 121};
    const uint8_t* near = m_Frame.At(x, row);
    const uint8_t* nearer = m_Frame.At(x, row + 2);
    const uint8_t* beyond = m_Frame.At(std::min(L::kWidth - 1, reach + 10), row);
    EXPECT_GT(int(near[0]), background[0] + 10);
    EXPECT_GE(int(nearer[0]), int(near[0]));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(int(beyond[c]), background[c]) << "channel " << c;
}

// The skinned figure stands where nothing else in the scene moves: within
// the box on screen its bounds can cover (however its clip moves it, seen
// by the main camera) its fur shows in frames 30 and 60, half a second (a
// quarter of its idle loop) apart, and its clip changes the pixels between them.
TEST_P(PlayerShowcaseFrame, TheIdleClipMovesTheFiguresOutlineBetweenFrames)
{
    EXPECT_NE(m_Run->Output().find("\nSkinned meshes: drawn in "), std::string::npos) << m_Run->Output();
    const float s = EngineFigureLook::kScale, r = CreatureLook::kRadius * s, h = CreatureLook::kHeight * s;
    const V3 at = Of(EngineFigureLook::kPlace);
    const View view = View::Main(m_Frame);
    int x0 = L::kWidth, y0 = L::kHeight, x1 = 0, y1 = 0;
    for (int corner = 0; corner < 8; ++corner)
    {
        int x, y;
        view.Pixel(at + V3{corner & 1 ? r : -r, corner & 2 ? h : 0, corner & 4 ? r : -r}, x, y);
        x0 = std::min(x0, x - 1), y0 = std::min(y0, y - 1), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    }
    // Wholly in the frame, and a figure a user sees, not a speck.
    ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 < L::kWidth && y1 < L::kHeight) << x0 << "," << y0 << " to " << x1 << "," << y1;
    ASSERT_GT(y1 - y0, L::kHeight / 10);
    Frame first, second;
    ASSERT_TRUE(m_Run->Read(30, first));
    ASSERT_TRUE(m_Run->Read(60, second));
    // The fur where the light reaches it: far redder than blue, which neither
    // the floor, the background nor the point light's halo behind it is.
    const auto fur = [](const uint8_t* p) { return p[0] > p[1] && int(p[0]) - int(p[2]) > 90; };
    size_t before = 0, after = 0, moved = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const uint8_t *a = first.At(x, y), *b = second.At(x, y);
            before += fur(a) ? 1 : 0;
            after += fur(b) ? 1 : 0;
            moved += std::abs(a[0] - b[0]) > 6 || std::abs(a[1] - b[1]) > 6 || std::abs(a[2] - b[2]) > 6 ? 1 : 0;
        }
    ASSERT_GT(before, 250u);
    ASSERT_GT(after, 250u);
    EXPECT_GE(moved, before / 10) << moved << " of " << before;
}

INSTANTIATE_TEST_SUITE_P(Devices, PlayerShowcaseFrame, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Gles11" : "Gles20"; });
