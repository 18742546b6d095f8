// The render settings: defaults and clamps, the file form, fog into the
// device, the ambient colour, the global textures and the default spot cookie.
#include <cmath>
#include "Runtime/Camera/BuiltinShaderValues.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Misc/PlaceholderManagers.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Notes what the render settings hand to the device.
class AmbientRecordingDevice : public NullGfxDevice
{
public:
    void SetAmbientColor(const float* color) override
    {
        // The values are copied, since the pointer belongs to the caller and need not stay valid
        // after the call.
        for (int i = 0; i < 4; ++i)
            ambient[i] = color[i];
    }
    void SetActiveLightCount(int count) override { lightCount = count; }
    // Starts at -1, a value that the tests never expect, so a call that did not happen is not
    // mistaken for a correct one.
    float ambient[4] = {-1, -1, -1, -1};
    int lightCount = -1;
};

// Puts a recording device in place of the base fixture's and pins the colour space to gamma, so
// that colours arrive unconverted unless a test switches to linear.
class RenderSettingsTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetCurrentGfxDevice(&m_Recorder);
        // The colour space is global, so the old value is kept here and put back in TearDown.
        m_SavedColorSpace = GetCurrentColorSpace();
        SetCurrentColorSpace(kGammaColorSpace);
        ShaderScript::InitGlobals();
    }
    void TearDown() override
    {
        // The objects are destroyed while the recorder is still the current device. The base
        // fixture gets its own device back before its TearDown runs.
        for (Object* object : m_Made)
            DestroyObjectNow(object);
        SetCurrentColorSpace(m_SavedColorSpace);
        SetCurrentGfxDevice(m_Device);
        CameraTest::TearDown();
    }
    // The object is returned without its defaults. Tests call SetDefaults themselves, except for
    // the copy that is filled by reading.
    RenderSettings* Make()
    {
        RenderSettings* settings = static_cast<RenderSettings*>(
            CreateObjectOfClass(CLASS_RenderSettings, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(settings);
        return settings;
    }
    // Reads a built-in vector by its shader name from the recorder and returns it by value, so a
    // later ApplyFog does not change a result already taken.
    Vector4f Builtin(const char* name)
    {
        BuiltinVector v{name};
        return *v.Get(m_Recorder);
    }

    AmbientRecordingDevice m_Recorder;
    int m_SavedColorSpace = -1;
    std::vector<Object*> m_Made;
};

// The fog start, end and density are single numbers repeated in all four components of a vector,
// so each component is checked.
void ExpectSplat(const Vector4f& v, float value, const char* what)
{
    EXPECT_FLOAT_EQ(v.x, value) << what;
    EXPECT_FLOAT_EQ(v.y, value) << what;
    EXPECT_FLOAT_EQ(v.z, value) << what;
    EXPECT_FLOAT_EQ(v.w, value) << what;
}
} // namespace

TEST_F(RenderSettingsTest, DefaultsClampsAndTheFileForm)
{
    // The class must be the real one: a placeholder would not carry the fields tested here.
    EXPECT_FALSE(IsPlaceholderManagerClass(CLASS_RenderSettings));
    RenderSettings* settings = Make();
    settings->SetDefaults();
    EXPECT_FALSE(settings->GetUseFog());
    EXPECT_EQ(settings->GetFogMode(), 3);
    EXPECT_FLOAT_EQ(settings->GetFogDensity(), 0.01f);
    EXPECT_FLOAT_EQ(settings->GetLinearFogEnd(), 300.0f);
    EXPECT_FLOAT_EQ(settings->GetAmbientLight().r, 0.2f);
    EXPECT_FLOAT_EQ(settings->GetFogColor().g, 0.5f);
    EXPECT_FLOAT_EQ(settings->GetHaloStrength(), 0.5f);
    EXPECT_FLOAT_EQ(settings->GetFlareStrength(), 1.0f);

    // Density and halo strength stay within [0, 1]; the flare strength does not.
    settings->SetFogDensity(5);
    settings->SetHaloStrength(-1);
    settings->SetFlareStrength(5);
    // After this call the density has gone from 5 to 1 and the halo strength from -1 to 0, while
    // the flare strength is still 5.
    settings->CheckConsistency();
    EXPECT_EQ(settings->GetFogDensity(), 1.0f);
    EXPECT_EQ(settings->GetHaloStrength(), 0.0f);
    EXPECT_EQ(settings->GetFlareStrength(), 5.0f);

    // A round trip keeps every field, the references included.
    settings->SetUseFog(true);
    settings->SetFogColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    settings->SetFogMode(1);
    settings->SetLinearFogStart(2);
    settings->SetLinearFogEnd(7);
    settings->SetAmbientLight(ColorRGBAf(0.3f, 0.4f, 0.5f, 1));
    Texture2D* halo = static_cast<Texture2D*>(CreateObjectOfClass(CLASS_Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(halo);
    // The halo texture is the only reference set. The spot cookie stays empty and must come back
    // empty.
    settings->SetHaloTexture(halo);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*settings, bytes, 0));
    RenderSettings* copy = Make();
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    EXPECT_TRUE(copy->GetUseFog());
    EXPECT_FLOAT_EQ(copy->GetFogColor().a, 0.4f);
    EXPECT_EQ(copy->GetFogMode(), 1);
    // The value is the clamped 1 from above, not the 5 first given.
    EXPECT_FLOAT_EQ(copy->GetFogDensity(), 1.0f);
    EXPECT_FLOAT_EQ(copy->GetLinearFogStart(), 2.0f);
    EXPECT_FLOAT_EQ(copy->GetLinearFogEnd(), 7.0f);
    EXPECT_FLOAT_EQ(copy->GetAmbientLight().b, 0.5f);
    // The texture is still alive, so the stored reference leads back to the very same object.
    EXPECT_EQ(copy->GetHaloTexture().Resolve(), halo);
    EXPECT_EQ(copy->GetSpotCookie().Resolve(), nullptr);
    EXPECT_FLOAT_EQ(copy->GetFlareStrength(), 5.0f);
    // The bool padded to 4, two colours, an int, five floats and three references (file and path IDs).
    EXPECT_EQ(bytes.size(), 4u + 2 * 16 + 4 + 5 * 4 + 3 * 8);

    TypeTree tree;
    BuildObjectTypeTree(*copy, tree, 0);
    // The names are in the order in which the fields are written. A field moved or inserted would
    // change the layout of the file, and this list would no longer match.
    const char* const fields[] = {"m_Fog",           "m_FogColor",      "m_FogMode",        "m_FogDensity",
                                  "m_LinearFogStart", "m_LinearFogEnd",  "m_AmbientLight",   "m_SkyboxMaterial",
                                  "m_HaloStrength",   "m_FlareStrength", "m_HaloTexture",    "m_SpotCookie"};
    // Asserted, because the loop below uses the child's position to index the name list.
    ASSERT_EQ(tree.m_Children.size(), std::size(fields));
    size_t i = 0;
    for (const TypeTree& child : tree.m_Children)
    {
        EXPECT_EQ(child.m_Name, fields[i]);
        // The first eight fields, "m_Fog" to "m_SkyboxMaterial", carry this flag bit and the last
        // four do not.
        EXPECT_EQ(child.m_MetaFlag & 0x800u, i < 8 ? 0x800u : 0u) << fields[i];
        ++i;
    }
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "m_SkyboxMaterial")->m_Type, "PPtr<Material>");
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "m_SpotCookie")->m_Type, "PPtr<Texture2D>");

    // Older files name the ambient colour "m_Ambient".
    const TransferNameConversions::FieldRenames& renames = GetTransferNameConversions().GetFieldRenames();
    // The table is looked up by class and current field name, and the entry holds the older names
    // accepted for that field.
    auto it = renames.find(TransferNameConversions::ClassAndField("RenderSettings", "m_AmbientLight"));
    ASSERT_NE(it, renames.end());
    EXPECT_EQ(it->second.count("m_Ambient"), 1u);
}

// ApplyFog writes the start, end, density and colour as built-in vectors and the mode as a global.
// Each row of the table gives one setting and the values that must come out.
TEST_F(RenderSettingsTest, FogGoesIntoTheDeviceAndTheGlobalMode)
{
    RenderSettings* settings = Make();
    settings->SetDefaults();
    settings->SetFogColor(ColorRGBAf(0.5f, 0.25f, 2.0f, 0.7f));
    settings->SetLinearFogStart(3);
    settings->SetLinearFogEnd(30);
    settings->SetFogDensity(0.05f);

    // Off, and on with mode 0, give the far defaults; the colour is still set.
    struct Case
    {
        bool fog;
        int mode;
        int globalMode;
        float start, end, density;
    } cases[] = {
        {false, 1, 0, 10000, 20000, 0},
        {true, 0, 0, 10000, 20000, 0},
        {true, 1, 1, 3, 30, 0.05f},
        {true, 3, 3, 3, 30, 0.05f},
    };
    for (const Case& c : cases)
    {
        // A value that no case expects, so ApplyFog has to write the mode even when the result is
        // 0.
        ShaderScript::gGlobalFogMode = 99;
        settings->SetUseFog(c.fog);
        settings->SetFogMode(c.mode);
        settings->ApplyFog();
        EXPECT_EQ(ShaderScript::gGlobalFogMode, c.globalMode) << c.fog << c.mode;
        ExpectSplat(Builtin("rarod_FogStart"), c.start, "start");
        ExpectSplat(Builtin("rarod_FogEnd"), c.end, "end");
        ExpectSplat(Builtin("rarod_FogDensity"), c.density, "density");
        // The same colour is expected for all four cases, with fog on or off.
        const Vector4f color = Builtin("rarod_FogColor");
        EXPECT_FLOAT_EQ(color.x, 0.5f);
        EXPECT_FLOAT_EQ(color.w, 0.7f);
    }

    // In linear space the colour is converted, alpha kept.
    SetCurrentColorSpace(kLinearColorSpace);
    settings->ApplyFog();
    const Vector4f linear = Builtin("rarod_FogColor");
    // In linear space 0.5 becomes ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214.
    EXPECT_NEAR(linear.x, 0.214f, 0.001f);
    EXPECT_NEAR(linear.y, std::pow((0.25 + 0.055) / 1.055, 2.4), 1e-5);
    // A component above 1 is converted by a plain power: 2 ^ 2.4 is about 5.28, where the curve
    // used for 0.25 would give about 4.95.
    EXPECT_NEAR(linear.z, std::pow(2.0, 2.4), 1e-4);
    EXPECT_FLOAT_EQ(linear.w, 0.7f);

    // The factor is the squared exponential, whatever the mode.
    settings->SetFogMode(1);
    // At distance 100 the product with the density is 1, so the factor is 1 - exp(-1), about
    // 0.632. Mode 1 is set to show that the mode has no influence.
    settings->SetFogDensity(0.01f);
    EXPECT_EQ(settings->CalcFogFactor(0), 0.0f);
    EXPECT_NEAR(settings->CalcFogFactor(100), 1.0 - std::exp(-1.0), 1e-6);
    // With fog off the factor is 0 at the same distance that gave 0.632.
    settings->SetUseFog(false);
    EXPECT_EQ(settings->CalcFogFactor(100), 0.0f);
}

TEST_F(RenderSettingsTest, AmbientIsHalvedInTheActiveColorSpace)
{
    RenderSettings* settings = Make();
    settings->SetDefaults();
    settings->SetupAmbient();
    // The default 0.2 is halved to 0.1. Alpha is halved as well, from 1 to 0.5.
    const float expected[4] = {0.1f, 0.1f, 0.1f, 0.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(m_Recorder.ambient[i], expected[i]);

    SetCurrentColorSpace(kLinearColorSpace);
    settings->SetAmbientLight(ColorRGBAf(0.5f, 0.02f, 1.0f, 0.8f));
    const ColorRGBAf active = settings->GetAmbientLightInActiveColorSpace();
    EXPECT_NEAR(active.r, 0.21404f, 1e-4);
    // A value as small as 0.02 is on the straight part of the curve and is divided by 12.92,
    // giving about 0.00155.
    EXPECT_NEAR(active.g, 0.02f / 12.92f, 1e-6);
    EXPECT_FLOAT_EQ(active.b, 1.0f);
    EXPECT_FLOAT_EQ(active.a, 0.8f);
    settings->SetupAmbient();
    // The conversion comes before the halving: 0.5 becomes 0.21404 and then 0.10702. Halving first
    // would convert 0.25 and give about 0.051.
    EXPECT_NEAR(m_Recorder.ambient[0], 0.10702f, 1e-4);
    EXPECT_FLOAT_EQ(m_Recorder.ambient[3], 0.4f);
}

TEST_F(RenderSettingsTest, AwakeBindsTheGlobalTexturesAndTurnsTheLightsOff)
{
    // The built-in textures must exist before the settings awake, as awaking puts them into the
    // global sheet.
    BuiltinTextures::Create();
    // Without this check a missing texture could pass below, with null compared to null.
    ASSERT_NE(BuiltinTextures::Attenuation(), nullptr);
    RenderSettings* settings = Make();
    settings->SetDefaults();
    settings->SetUseFog(true);
    settings->SetFogMode(2);
    settings->AwakeAfterLoad(kDidLoadFromDisk);
    // The recorder starts at -1, so 0 shows that awaking really set the light count.
    EXPECT_EQ(m_Recorder.lightCount, 0);
    // Awaking also applies the fog, so no separate ApplyFog call is needed after loading.
    EXPECT_EQ(ShaderScript::gGlobalFogMode, 2);
    ShaderScript::PropertySheet& globals = ShaderScript::GlobalPropertySheet();
    ShaderTexEnv* attenuation = globals.FindTexEnv(FastPropertyName::InternName("_LightTextureB0"));
    ASSERT_NE(attenuation, nullptr);
    EXPECT_EQ(attenuation->GetTexture(), BuiltinTextures::Attenuation());
    ShaderTexEnv* falloff = globals.FindTexEnv(FastPropertyName::InternName("_HaloFalloff"));
    ASSERT_NE(falloff, nullptr);
    // The settings have no halo texture yet, so the built-in falloff fills the slot.
    EXPECT_EQ(falloff->GetTexture(), BuiltinTextures::RadialFalloff());

    // A halo texture of the scene takes the falloff's place.
    Texture2D* halo = static_cast<Texture2D*>(CreateObjectOfClass(CLASS_Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(halo);
    settings->SetHaloTexture(halo);
    // Puts the new texture into the global sheet under the same name, which the lookup below
    // confirms.
    settings->ApplyHaloTexture();
    EXPECT_EQ(globals.FindTexEnv(FastPropertyName::InternName("_HaloFalloff"))->GetTexture(), halo);
}

TEST_F(RenderSettingsTest, TheDefaultSpotCookieIsTheScenesOrNone)
{
    RenderSettings* settings = Make();
    settings->SetDefaults();
    // No built-in resources are loaded here: without a cookie of its own there is none.
    EXPECT_EQ(settings->GetDefaultSpotCookie(), nullptr);
    Texture2D* cookie = static_cast<Texture2D*>(CreateObjectOfClass(CLASS_Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(cookie);
    settings->SetSpotCookie(cookie);
    EXPECT_EQ(settings->GetDefaultSpotCookie(), cookie);
    // GetRenderSettings returns whatever is in this slot.
    SetManagerSlot(kRenderSettings, settings);
    EXPECT_EQ(GetRenderSettings(), settings);
    // The slot must be emptied before TearDown destroys the settings, or it would keep pointing at
    // a dead object.
    SetManagerSlot(kRenderSettings, nullptr);
    EXPECT_EQ(GetRenderSettings(), nullptr);
}
