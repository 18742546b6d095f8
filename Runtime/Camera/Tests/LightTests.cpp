// The light component: defaults and derived values, consistency clamps and
// cookie rules, the attenuation curve, fixed-function records, the file form
// and the life cycle with the registry, halos and flares.
#include <cmath>
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// The expected matrix is worked out by a different route from the one under test, so elements are
// compared within 1e-5 instead of exactly. The flat index covers the translation and the last row
// too, and the label and index in the message tell which element is off.
void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5f) << what << " element " << i;
}

// A world-to-local pose written out: R^T (p - t) for a rotation about y.
Matrix4x4f PoseAboutY(float radians, const Vector3f& t)
{
    // For a rotation the transpose is the inverse, so the world-to-local matrix needs no general
    // inversion and gives the test a result that does not lean on the engine's own matrix code.
    const float c = std::cos(radians), s = std::sin(radians);
    // Local-to-world rotation about y: columns (c, 0, -s), (0, 1, 0), (s, 0, c).
    Matrix4x4f m;
    // The loops below write the top three rows only. Starting from identity leaves the last row at
    // (0, 0, 0, 1), which keeps the matrix affine.
    m.SetIdentity();
    // Row r here is column r of the local-to-world rotation named above; that swap is the
    // transpose.
    const float rows[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            m.Get(r, k) = rows[r][k];
    // The translation has to be rotated into local space as well, so it is not simply -t. For 30
    // degrees and t = (1, 2, 3), row 0 gives -(0.866 x 1 - 0.5 x 3) = 0.634, row 1 gives -2 and
    // row 2 gives -(0.5 x 1 + 0.866 x 3) = -3.098.
    for (int r = 0; r < 3; ++r)
        m.Get(r, 3) = -(rows[r][0] * t.x + rows[r][1] * t.y + rows[r][2] * t.z);
    return m;
}
} // namespace

TEST_F(LightTest, DefaultLightIsAWhitePointLightWithTheAttenuationTexture)
{
    // The angle is in radians: pi / 6 is 30 degrees. A turned and moved light makes both the
    // rotation and the translation of the light matrix count; with an identity pose a transposed
    // rotation would pass unnoticed.
    const float angle = float(M_PI) / 6;
    const Vector3f position(1, 2, 3);
    Light* light = MakeLight("Lamp", Light::kPoint, position, EulerToQuaternion(Vector3f(0, angle, 0)));
    // No setter has run on this light, so these are the values a new component starts with. The
    // range of 10 and the spot angle of 30 feed the derived numbers checked further down.
    EXPECT_EQ(light->GetRange(), 10.0f);
    EXPECT_EQ(light->GetIntensity(), 1.0f);
    EXPECT_EQ(light->GetSpotAngle(), 30.0f);
    EXPECT_EQ(light->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(light->GetLightmapping(), Light::kLightmappingAuto);
    const ColorRGBAf& c = light->GetFinalColor();
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.a, 1.0f);
    EXPECT_EQ(light->GetLightKeyword(), Light::kKeywordPoint);
    ASSERT_NE(BuiltinTextures::Attenuation(), nullptr);
    EXPECT_EQ(light->GetLightTexture(), BuiltinTextures::Attenuation());
    // Both values come from half the default spot angle, 15 degrees: cot 15 = 3.73205 and 1 / cos
    // 15 = 1.03528. They are filled in for a point light too, although it has no cone.
    EXPECT_NEAR(light->GetCotanHalfSpotAngle(), 3.7320507f, 1e-5f);
    EXPECT_NEAR(light->GetInvCosHalfSpotAngle(), 1.0352762f, 1e-6f);

    // Clearing the keywords first means that POINT, found enabled below, was switched on by
    // SetupPixelLight and not left over from an earlier test.
    g_ShaderKeywords.Reset();
    light->SetupPixelLight(0.5f);
    Matrix4x4f expected = PoseAboutY(angle, position);
    // The light matrix also divides by the range, so a point at distance 10 lands at distance 1 in
    // light space: 1 / 10 = 0.1. The scale goes on the top three rows, translation included, while
    // the last row stays as it is so that w remains 1.
    for (int col = 0; col < 4; ++col)
        for (int r = 0; r < 3; ++r)
            expected.Get(r, col) *= 0.1f;
    ExpectMatrixNear(expected, BuiltinMatrix("_LightMatrix0"), "_LightMatrix0");
    const Vector4f pos = BuiltinVector("_WorldSpaceLightPos0");
    EXPECT_NEAR(pos.x, 1, 1e-6f);
    EXPECT_NEAR(pos.z, 3, 1e-6f);
    // A w of 1 marks a position. The directional record in FixedFunctionRecordsByType carries 0
    // there instead, because it holds a direction.
    EXPECT_EQ(pos.w, 1.0f);
    // The argument of SetupPixelLight scales the colour: white at intensity 1 times 0.5 gives 0.5.
    EXPECT_EQ(BuiltinVector("_LightColor0").x, 0.5f);
    EXPECT_TRUE(g_ShaderKeywords.IsEnabled(ShaderKeywordIndex("POINT")));
    EXPECT_FALSE(g_ShaderKeywords.IsEnabled(ShaderKeywordIndex("SPOT")));
    // The global sheet is searched by interned name ID, not by string, so the name has to be
    // interned before the lookup.
    const int textureID = FastPropertyName::InternName("_LightTexture0");
    const ShaderTexEnv* env = ShaderScript::GlobalPropertySheet().FindTexEnv(textureID);
    ASSERT_NE(env, nullptr);
    // The cast brings the texture to the base type that the sheet hands out, so two pointers of
    // one type are compared.
    EXPECT_EQ(env->GetTexture(), static_cast<PropertySheetTexture*>(BuiltinTextures::Attenuation()));

    // Moving the light refreshes its pose.
    light->GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(5, 0, 0));
    // No refresh is called between the move and this read; the change of the transform alone has
    // to reach the light's stored pose.
    EXPECT_EQ(light->GetWorldPosition().x, 5.0f);
}

TEST_F(LightTest, PrecalcPicksTextureModeAndKeywordByTypeAndCookie)
{
    Texture2D* spotDefault = MakeTexture(16, 16);
    // The service lambda captures nothing, so it can reach the texture only through a static. The
    // pointer is assigned in a separate statement because a static initialiser runs once, and a
    // repeated run of the test would otherwise keep the texture of the first run.
    static Texture2D* s_Default;
    s_Default = spotDefault;
    GetLightSceneServices().defaultSpotCookie = [] { return static_cast<Texture*>(s_Default); };
    Texture2D* flat = MakeTexture(8, 8);
    Cubemap* cube = MakeCube();
    // Each row names a light type and a cookie with the texture, mode and keyword they must lead
    // to. A spot light without a cookie falls back to the service's default, a directional one has
    // no texture at all, and a point light uses the attenuation texture. A cookie changes the
    // keyword for directional and point lights but not for spot lights.
    struct Case
    {
        int type;
        Texture* cookie;
        Texture* texture;
        int mode;
        const char* keyword;
    } cases[] = {
        {Light::kSpot, nullptr, spotDefault, Light::kTextureSpot, "SPOT"},
        {Light::kSpot, flat, flat, Light::kTextureSpot, "SPOT"},
        {Light::kDirectional, nullptr, nullptr, Light::kTextureNone, "DIRECTIONAL"},
        {Light::kDirectional, flat, flat, Light::kTextureDirectionalCookie, "DIRECTIONAL_COOKIE"},
        {Light::kPoint, nullptr, BuiltinTextures::Attenuation(), Light::kTexturePoint, "POINT"},
        {Light::kPoint, cube, cube, Light::kTexturePoint, "POINT_COOKIE"},
    };
    for (const Case& c : cases)
    {
        // A fresh light per row keeps one row's cookie and derived values from leaking into the
        // next.
        Light* light = MakeLight("Lamp", c.type);
        light->SetCookie(c.cookie);
        // Precalc is not called here, so setting the cookie must be enough for the getters to
        // return up-to-date derived values.
        EXPECT_EQ(light->GetLightTexture(), c.texture) << c.keyword;
        EXPECT_EQ(light->GetLightTextureMode(), c.mode) << c.keyword;
        EXPECT_EQ(light->GetLightKeyword(), ShaderKeywordIndex(c.keyword)) << c.keyword;
    }
    // A fourth kind keeps what it had.
    Light* light = MakeLight("Area", Light::kDirectional);
    // The light starts as directional so that there is a known keyword and mode to keep. Changing
    // the type to area leaves both as they were.
    light->SetType(Light::kArea);
    EXPECT_EQ(light->GetLightKeyword(), Light::kKeywordDirectional);
    EXPECT_EQ(light->GetLightTextureMode(), Light::kTextureNone);
}

TEST_F(LightTest, LinearColourSpaceConvertsRedGreenBlueButNotAlpha)
{
    SetCurrentColorSpace(kLinearColorSpace);
    Light* light = MakeLight("Lamp", Light::kPoint);
    // The channels cover three parts of the conversion: 0.5 lies on the curved part, 2.0 lies
    // above one, and 0.04 lies on the straight part near black.
    light->SetColor(ColorRGBAf(0.5f, 2.0f, 0.04f, 0.5f));
    light->SetIntensity(2.0f);
    const ColorRGBAf& c = light->GetFinalColor();
    // The colour is converted first and multiplied by the intensity afterwards: ((0.5 + 0.055) /
    // 1.055)^2.4 = 0.214, times 2 = 0.428. Scaling first would convert 1.0 and give 1.
    EXPECT_NEAR(c.r, 2 * std::pow(0.555 / 1.055, 2.4), 1e-5);
    EXPECT_NEAR(c.r / 2, 0.214, 1e-3);
    // Above one the curve is a plain power without the 0.055 offset: 2^2.4 = 5.278, times 2 =
    // 10.556. The offset formula would give about 9.91, well outside the tolerance.
    EXPECT_NEAR(c.g, 2 * std::pow(2.0, 2.4), 1e-4);
    EXPECT_NEAR(c.b, 2 * 0.04 / 12.92, 1e-6);
    // Alpha skips the conversion but still takes the intensity: 0.5 x 2 = 1.
    EXPECT_EQ(c.a, 1.0f);
}

TEST_F(LightTest, ConsistencyClampsAndDropsCookiesThatDoNotFit)
{
    Light* light = MakeLight("Lamp", Light::kSpot);
    // The first two rows push the fields past their limits, and the third lies inside them and
    // must come back unchanged. The limits that show are 1 to 179 for the angle, 0 as the floor of
    // the range, 0 to 10 for the bias, 1 to 8 for the softness and 0.1 to 5 for the fade.
    struct Case
    {
        float angle, range, bias, softness, fade;
        float expectedAngle, expectedRange, expectedBias, expectedSoftness, expectedFade;
    } cases[] = {{0, -1, 20, 0.5f, 0, 1, 0, 10, 1, 0.1f}, {200, 5, -1, 9, 6, 179, 5, 0, 8, 5},
                 {45, 5, 0.5f, 2, 1, 45, 5, 0.5f, 2, 1}};
    for (const Case& c : cases)
    {
        light->SetSpotAngle(c.angle);
        light->SetRange(c.range);
        // This is a reference into the light, not a copy, so the checks after CheckConsistency
        // read the clamped values through it.
        ShadowSettings& s = light->GetShadowSettingsForEdit();
        s.m_Bias = c.bias;
        s.m_Softness = c.softness;
        s.m_SoftnessFade = c.fade;
        // Strength and intensity get values well above 1 because the consistency check must leave
        // these two alone.
        s.m_Strength = 3;
        light->SetIntensity(9);
        light->CheckConsistency();
        EXPECT_EQ(light->GetSpotAngle(), c.expectedAngle);
        EXPECT_EQ(light->GetRange(), c.expectedRange);
        EXPECT_EQ(s.m_Bias, c.expectedBias);
        EXPECT_EQ(s.m_Softness, c.expectedSoftness);
        EXPECT_FLOAT_EQ(s.m_SoftnessFade, c.expectedFade);
        EXPECT_EQ(s.m_Strength, 3.0f);
        EXPECT_EQ(light->GetIntensity(), 9.0f);
    }

    // A spot light's cookie must be square; the default spot cookie follows.
    static Texture2D* s_Default;
    // The default has to be in place before the cookie is dropped, since Precalc asks for it once
    // the light has no cookie of its own.
    s_Default = MakeTexture(4, 4);
    GetLightSceneServices().defaultSpotCookie = [] { return static_cast<Texture*>(s_Default); };
    light->SetCookie(MakeTexture(256, 128));
    {
        ReportCapture log;
        light->CheckConsistency();
        EXPECT_EQ(log.Count("Spotlight cookies must be square (width and height must be equal)"), 1);
    }
    EXPECT_EQ(light->GetCookie(), nullptr);
    // Dropping the cookie and choosing the texture are two steps. Precalc runs here so that the
    // derived texture is worked out again from the now empty cookie.
    light->Precalc();
    EXPECT_EQ(light->GetLightTexture(), s_Default);

    // Silently: a point light drops a 2D cookie, a directional one a cube map;
    // a directional cookie may have any shape.
    Light* point = MakeLight("Point", Light::kPoint);
    point->SetCookie(MakeTexture(8, 8));
    Light* directional = MakeLight("Sun", Light::kDirectional);
    directional->SetCookie(MakeCube());
    Light* wide = MakeLight("Wide", Light::kDirectional);
    Texture2D* oblong = MakeTexture(16, 4);
    wide->SetCookie(oblong);
    // The capture begins after the cookies are set, so it covers just the three consistency
    // checks.
    ReportCapture quiet;
    for (Light* l : {point, directional, wide})
        l->CheckConsistency();
    EXPECT_EQ(quiet.Stop(), "");
    EXPECT_EQ(point->GetCookie(), nullptr);
    EXPECT_EQ(directional->GetCookie(), nullptr);
    // At 16 x 4 this cookie would fail the square rule of a spot light; the rule does not apply to
    // a directional one.
    EXPECT_EQ(wide->GetCookie(), oblong);
}

// The curve is a plain function of its argument, so this test needs no fixture and no scene.
TEST(LightAttenuation, CurveAndQuadraticTerm)
{
    struct Case
    {
        // Before the fade the curve is 1 / (1 + 25 d): 0.64 gives 1 / 17 and 0.32 gives 1 / 9.
        // From d = 1 on it is exactly 0, where the formula alone would still leave 1 / 26.
        float d, expected;
    } cases[] = {{0, 1}, {0.64f, 1.0f / 17}, {0.32f, 1.0f / 9}, {1, 0}, {2, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(LightAttenuationAt(c.d), c.expected, 1e-6f) << c.d;
    // Half way through the fade: a x (1 - 0.5).
    const float mid = 0.64000005f + (1 - 0.64000005f) / 2;
    // The fade runs from 0.64000005 to 1, so the middle is 0.82 and the result is 0.5 / (1 + 20.5)
    // = 0.0233. The 0.64 row above sits just under the start of the fade and so keeps its full
    // value.
    EXPECT_NEAR(LightAttenuationAt(mid), 0.5f / (1 + 25 * mid), 1e-6f);
    // A range of 5 gives 25 / (5 x 5) = 1, with the same 25 as in the curve.
    EXPECT_EQ(LightQuadAttenuation(5), 1.0f);
    EXPECT_EQ(BuiltinTextures::AttenuationValue(0, false), 255u);
}

TEST_F(LightTest, FixedFunctionRecordsByType)
{
    const Quaternionf turn = EulerToQuaternion(Vector3f(0, float(M_PI) / 2, 0)); // local z -> world x
    // The light is placed away from the origin on purpose: if the record took its position instead
    // of its axis, position[0] would be 4 and not 1.
    Light* sun = MakeLight("Sun", Light::kDirectional, Vector3f(4, 5, 6), turn);
    sun->ComputeVertexLightRecord();
    const VertexLightRecord& r = sun->GetVertexLightRecord();
    EXPECT_NEAR(r.position[0], 1, 1e-6f);
    EXPECT_NEAR(r.position[2], 0, 1e-6f);
    // With w at 0 the four numbers stand for a direction, so the light has no place in the world.
    // A spot angle of -1 and no quadratic term go with that: there is no cone and no falloff.
    EXPECT_EQ(r.position[3], 0.0f);
    EXPECT_EQ(r.spotAngle, -1.0f);
    EXPECT_EQ(r.quadAtten, 0.0f);
    EXPECT_EQ(r.type, Light::kDirectional);

    Light* spot = MakeLight("Spot", Light::kSpot, Vector3f(4, 5, 6), turn);
    spot->SetRange(5);
    spot->SetSpotAngle(40);
    spot->ComputeVertexLightRecord();
    const VertexLightRecord& s = spot->GetVertexLightRecord();
    EXPECT_EQ(s.position[0], 4.0f);
    EXPECT_EQ(s.position[3], 1.0f);
    // For a spot light the axis has its own field with w at 0, while the position field holds the
    // real place with w at 1.
    EXPECT_NEAR(s.spotDirection[0], 1, 1e-6f);
    EXPECT_EQ(s.spotDirection[3], 0.0f);
    EXPECT_EQ(s.quadAtten, 1.0f);
    EXPECT_EQ(s.spotAngle, 40.0f);
    EXPECT_EQ(s.range, 5.0f);

    // Type 3 keeps the position it had; an unknown type reports and keeps it.
    for (int type : {int(Light::kArea), 7})
    {
        Light* odd = MakeLight("Odd", Light::kPoint, Vector3f(1, 1, 1));
        // This first call, made as a point light at (1, 1, 1), puts a position into the record.
        // The light then moves to (9, 9, 9), so a position of 1 afterwards shows that the old one
        // was kept.
        odd->ComputeVertexLightRecord();
        odd->GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(9, 9, 9));
        odd->SetType(type);
        ReportCapture log;
        odd->ComputeVertexLightRecord();
        // Only the unknown type 7 reports; the area type is passed over silently. In both cases
        // the record's type field still takes the new value.
        EXPECT_EQ(log.Count("Unsupported light type"), type == 7 ? 1 : 0);
        EXPECT_EQ(odd->GetVertexLightRecord().position[0], 1.0f) << type;
        EXPECT_EQ(odd->GetVertexLightRecord().type, type);
    }

    // SetupVertexLight computes the record once until something changes.
    spot->SetupVertexLight(0);
    EXPECT_TRUE(spot->IsVertexLightRecordValid());
    // The move alone has to clear the valid flag. If it did not, the next SetupVertexLight would
    // reuse a record with the old position.
    spot->GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 0));
    EXPECT_FALSE(spot->IsVertexLightRecordValid());
}

TEST_F(LightTest, ValidityAndShadowResolution)
{
    Light* spot = MakeLight("Spot", Light::kSpot);
    // A range of 0.0005 is above zero and still counts as too small to render, so the rule for a
    // spot light is a threshold and not a test for zero.
    spot->SetRange(0.0005f);
    EXPECT_FALSE(spot->IsValidToRender());
    spot->SetRange(1);
    EXPECT_TRUE(spot->IsValidToRender());
    Light* point = MakeLight("Point", Light::kPoint);
    point->SetRange(1e-9f);
    EXPECT_FALSE(point->IsValidToRender());
    // A resolution set on the light itself comes back unchanged as the effective one.
    point->GetShadowSettingsForEdit().m_Resolution = 2;
    EXPECT_EQ(point->GetEffectiveShadowResolution(), 2);
}

TEST_F(LightTest, FileFormRoundTripsWithTheSimpleEditorFlags)
{
    // The colour, range, spot angle and culling mask differ from a new light's values, so a field
    // that was not written or read would show up as its default in the copy.
    Light* light = MakeLight("Lamp", Light::kSpot);
    light->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    light->SetRange(7);
    light->SetSpotAngle(50);
    light->SetCullingMask(0x0F);
    light->SetRenderMode(Light::kRenderImportant);
    light->SetDrawHalo(true);
    light->SetActuallyLightmapped(true);
    light->GetShadowSettingsForEdit().m_Type = ShadowSettings::kSoftShadows;
    light->GetShadowSettingsForEdit().m_Bias = 0.2f;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*light, bytes, 0));

    Light* copy = static_cast<Light*>(CreateObjectOfClass(CLASS_Light, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    EXPECT_EQ(copy->GetType(), Light::kSpot);
    EXPECT_EQ(copy->GetColor().b, 0.75f);
    EXPECT_EQ(copy->GetRange(), 7.0f);
    EXPECT_EQ(copy->GetSpotAngle(), 50.0f);
    EXPECT_EQ(copy->GetCullingMask(), 0x0Fu);
    EXPECT_EQ(copy->GetRenderMode(), Light::kRenderImportant);
    EXPECT_TRUE(copy->GetDrawHalo());
    EXPECT_TRUE(copy->GetActuallyLightmapped());
    EXPECT_EQ(copy->GetShadowSettings().m_Type, ShadowSettings::kSoftShadows);
    EXPECT_EQ(copy->GetShadowSettings().m_Bias, 0.2f);
    dynamic_array<uint8_t> again;
    // Writing the copy again and comparing the bytes also covers fields that have no check of
    // their own above. The four-iterator form of equal fails on a different length as well.
    ASSERT_TRUE(WriteObjectToMemory(*copy, again, 0));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), again.begin(), again.end()));

    TypeTree tree;
    BuildObjectTypeTree(*copy, tree, 0);
    EXPECT_EQ(tree.m_Version, 3);
    // Nested fields are addressed with a dot, as in m_Shadows.m_SoftnessFade. The flag column
    // holds the expected state of bit 0x800 alone; the comparison masks the other meta flags out,
    // so they may change freely.
    struct Field
    {
        const char* path;
        uint32_t flag;
        const char* type;
    } fields[] = {{"m_Type", 0x800, "int"},         {"m_Color", 0x800, "ColorRGBA"},
                  {"m_Intensity", 0, "float"},      {"m_Range", 0x800, "float"},
                  {"m_SpotAngle", 0x800, "float"},  {"m_CookieSize", 0, "float"},
                  {"m_Shadows", 0, "ShadowSettings"}, {"m_Shadows.m_SoftnessFade", 0, "float"},
                  {"m_Cookie", 0, "PPtr<Texture>"}, {"m_DrawHalo", 0x800, "bool"},
                  {"m_Flare", 0, "PPtr<Flare>"},    {"m_CullingMask", 0, "BitField"},
                  {"m_CullingMask.m_Bits", 0, "unsigned int"}, {"m_Lightmapping", 0, "int"}};
    for (const Field& f : fields)
    {
        const TypeTree* node = TypeTree::FindNodeByPath(tree, f.path);
        // The check is an assertion because the node is dereferenced right after it.
        ASSERT_NE(node, nullptr) << f.path;
        EXPECT_EQ(node->m_MetaFlag & 0x800u, f.flag) << f.path;
        EXPECT_EQ(std::string(node->m_Type.c_str()), f.type) << f.path;
    }
    DestroyObjectNow(copy);
}

TEST_F(LightTest, LifeCycleKeepsRegistryHaloAndFlareInStep)
{
    // The service lambdas capture nothing and can write to the log only through a static. It
    // outlives the test body, so it is cleared first for a repeated run.
    static std::vector<std::string> s_Calls;
    s_Calls.clear();
    LightSceneServices& services = GetLightSceneServices();
    services.haloStrength = [] { return 0.5f; };
    // The handle is 7 because 0 is what a light without a halo reports, as the check after
    // disabling shows.
    services.addHalo = [] {
        s_Calls.push_back("addHalo");
        return 7;
    };
    services.updateHalo = [](int handle, const Vector3f&, const ColorRGBA32& color, float size, uint32_t mask) {
        s_Calls.push_back("updateHalo " + std::to_string(handle) + " " + std::to_string(color.r) + " " +
                          std::to_string(int(size)) + " " + std::to_string(mask));
    };
    services.deleteHalo = [](int handle) { s_Calls.push_back("deleteHalo " + std::to_string(handle)); };

    SceneLightRegistry* registry = SceneLightRegistryInstance();
    ASSERT_NE(registry, nullptr);
    // The last argument makes the object inactive, so the halo and range are set before the light
    // enters the scene and must cause no service calls.
    Light* light = MakeLight("Lamp", Light::kPoint, Vector3f(0, 0, 0), Quaternionf::identity(), false);
    light->SetDrawHalo(true);
    light->SetRange(8);
    EXPECT_FALSE(light->GetRegistryNode().IsInList());
    EXPECT_TRUE(s_Calls.empty()) << "an inactive light has no halo";

    // Activation does both jobs at once: the light joins the registry and gets its halo. The halo
    // is created first and then updated, because the update needs the handle.
    light->GetGameObject().SetActiveFromScript(true);
    EXPECT_TRUE(light->GetRegistryNode().IsInList());
    ASSERT_FALSE(s_Calls.empty());
    EXPECT_EQ(s_Calls[0], "addHalo");
    // colour 1 x (0.5 x 1 x 1) -> 128; size 0.5 x 8; layer 0.
    EXPECT_EQ(s_Calls[1], "updateHalo 7 128 4 1");
    EXPECT_EQ(light->GetHaloHandle(), 7);

    // Disabling the component has to undo everything activation did, or the registry would keep a
    // disabled light and the halo would stay behind. The handle returns to 0 so that it cannot be
    // used again.
    light->SetEnabled(false);
    EXPECT_FALSE(light->GetRegistryNode().IsInList());
    EXPECT_EQ(s_Calls.back(), "deleteHalo 7");
    EXPECT_EQ(light->GetHaloHandle(), 0);
    // The light is enabled again so that it is a member of the list when its object is destroyed
    // at the end of the test.
    light->SetEnabled(true);
    EXPECT_TRUE(light->GetRegistryNode().IsInList());

    // A flare: a directional light's position is its axis, flagged infinite.
    struct FakeFlare : public Component
    {
        FakeFlare() : Component(kMemBaseObject, kCreateObjectDefault) {}
        int GetClassIDOfInstance() const override { return 121; }
    };
    services.flareStrength = [] { return 2.0f; };
    services.addFlare = [] {
        s_Calls.push_back("addFlare");
        return 3;
    };
    services.updateFlare = [](int handle, Object*, const Vector3f& position, bool infinite, float brightness,
                              const ColorRGBAf&, uint32_t mask, uint32_t ignored) {
        s_Calls.push_back("updateFlare " + std::to_string(handle) + " " + std::to_string(int(position.z)) + " " +
                          std::to_string(infinite) + " " + std::to_string(int(brightness)) + " " +
                          std::to_string(mask) + " " + std::to_string(ignored));
    };
    services.removeFlare = [](int handle) { s_Calls.push_back("removeFlare " + std::to_string(handle)); };
    FakeFlare* flare = RAROD_NEW(FakeFlare, kMemBaseObject);
    // References are stored as instance IDs, so the object needs one before a reference can point
    // to it.
    AssignNewInstanceID(flare);
    Light* sun = MakeLight("Sun", Light::kDirectional, Vector3f(0, 0, 9));
    // Building the reference from a raw ID gets past the pointer's type and lets it point to a
    // light. No flare may be added for that, and the handle stays at -1, which means none here,
    // unlike the 0 used for halos.
    sun->SetFlareReference(PPtr<FlareTypeName>::FromInstanceID(light->GetInstanceID()));
    EXPECT_EQ(sun->GetFlareHandle(), -1) << "a reference to something that is no flare";
    sun->SetFlareReference(PPtr<FlareTypeName>::FromInstanceID(flare->GetInstanceID()));
    EXPECT_EQ(sun->GetFlareHandle(), 3);
    // In order: handle 3, z 1, infinite, brightness 2 x 1, mask 1 and the ignored layers 6. The z
    // value is 1 from the light's axis, although the light stands at z = 9.
    EXPECT_EQ(s_Calls.back(), "updateFlare 3 1 1 2 1 6");
    sun->SetEnabled(false);
    EXPECT_EQ(s_Calls.back(), "removeFlare 3");
    EXPECT_EQ(sun->GetFlareHandle(), -1);
    DestroyObjectNow(flare);

    // Destroying a member light takes it off the list.
    const int id = light->GetGameObject().GetInstanceID();
    DestroyObjectChecked(&light->GetGameObject(), true);
    for (ListNode<Light>* n = registry->GetLights().first(); n != registry->GetLights().end(); n = n->GetNext())
        EXPECT_NE(n->GetOwner()->GetGameObjectPtr(), FindObjectByInstanceID(id));
}
