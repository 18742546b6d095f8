/*
 * Exercises materials on an OpenGL ES 2.0 device: the saved values, the property sheet built from
 * them and the shader, keywords, instances and serialization. The tests mostly set a value through
 * the material, then compare the saved copy with the one in the sheet, since the two differ in
 * lifetime and in colour space. Most start from the small shader in kProps, whose defaults are the
 * numbers they expect. Keywords, colour space and the game-running flag are process-wide, so the
 * fixture resets or restores them around each test.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/Tests/GfxDeviceGLES20TestSupport.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Testing/ReportCapture.h"
#include "Runtime/Testing/TestFolder.h"

using Rarod::Material;

namespace
{
const char kProps[] = "Shader \"Props\" { Properties { _Color (\"C\", Color) = (1,1,1,1) "
                      "_Tint (\"T\", Vector) = (0.5,0.5,0.5,0.5) _Shininess (\"S\", Float) = 0.25 "
                      "_MainTex (\"M\", 2D) = \"white\" {} } "
                      "SubShader { Pass { Color [_Color] SetTexture [_MainTex] { combine texture * primary } } } }";

int ID(const char* name)
{
    return FastPropertyName::InternName(name);
}

// Reads the sheet's stored value, without the conversion back that GetColor makes. The property
// must be in the sheet, because the pointer is used unchecked.
Vector4f SheetVector(Material& material, const char* name)
{
    const float* v = material.GetPropertySheet()->GetVectorPointer(ID(name), nullptr);
    return Vector4f(v[0], v[1], v[2], v[3]);
}

class MaterialTest : public ShaderAssetFixture<DeviceGLES20Test>
{
protected:
    void SetUp() override
    {
        ShaderAssetFixture<DeviceGLES20Test>::SetUp();
        if (m_Context == nullptr)
            GTEST_SKIP() << "no ES 2.0 context";
        // Keywords left on by an earlier test would change what SetPass starts from.
        g_ShaderKeywords.Reset();
        m_ColorSpace = GetCurrentColorSpace();
    }
    void TearDown() override
    {
        // Undoes what single tests change, before the base fixture takes the device down.
        SetCurrentColorSpace(m_ColorSpace);
        SetIsGameRunning(true);
        ShaderAssetFixture<DeviceGLES20Test>::TearDown();
    }
    Shader* Props() { return Compile("Props", kProps); }

    int m_ColorSpace = 0;
};
} // namespace

TEST_F(MaterialTest, ANewMaterialSavesTheShaderDefaultsButNoCompanions)
{
    Material* material = MakeMaterial(Props());
    RarodPropertySheet& saved = material->GetSavedProperties();
    // kProps declares one float, _Shininess, with the default 0.25.
    ASSERT_EQ(1u, saved.m_Floats.size());
    EXPECT_EQ(0.25f, saved.m_Floats.find(ID("_Shininess"))->second);
    // Colours and vectors alike; "_MainTex_ST" and "_MainTex_TexelSize" are not saved.
    EXPECT_EQ(2u, saved.m_Colors.size());
    // The default _Tint is 0.5 in all four components, so its alpha shows that the vector was
    // saved whole.
    EXPECT_EQ(0.5f, saved.m_Colors.find(ID("_Tint"))->second.a);
    ASSERT_EQ(1u, saved.m_TexEnvs.size());
    EXPECT_EQ(Vector2f(1, 1), saved.m_TexEnvs.find(ID("_MainTex"))->second.m_Scale);
    // kProps sets no queue, so the default one applies.
    EXPECT_EQ(2000, material->RenderQueue());
    EXPECT_EQ(1, material->PassCount());
    // Greater than the size minus one means at least the size: the footprint has to include the
    // sheet.
    EXPECT_GT(material->GetMemoryFootprint(), material->GetPropertySheet()->MemorySize() - 1);
}

TEST_F(MaterialTest, AMissingShaderGivesTheDefaultShaderAndKeepsTheSavedValues)
{
    Shader* props = Props();
    Material* material = MakeMaterial(props);
    material->SetColor(ID("_Color"), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    // The material still refers to the destroyed shader, so the lookup has to fall back to the
    // hidden one.
    DestroyObjectNow(props);
    EXPECT_EQ(Shader::DefaultShader(), material->ShaderOrDefault());
    material->BuildPropertySheet();
    ASSERT_NE(nullptr, material->GetPropertySheetIfBuilt());
    // The rebuilt sheet follows the default shader, which has no _Color, while the saved colour
    // stays for a shader that does.
    EXPECT_FALSE(material->HasProperty(ID("_Color")));
    EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), material->GetSavedProperties().m_Colors.find(ID("_Color"))->second);
    // The error shader's text has a single pass, and it can be applied.
    EXPECT_EQ(1, material->PassCount());
    EXPECT_NE(nullptr, material->SetPass(0));
}

TEST_F(MaterialTest, LinearColoursGoToTheSheetConvertedAndComeBackAsGiven)
{
    SetCurrentColorSpace(kLinearColorSpace);
    Material* material = MakeMaterial(Props());
    const int color = ID("_Color");
    material->SetColor(color, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    const Vector4f inSheet = SheetVector(*material, "_Color");
    // ((0.5 + 0.055) / 1.055) ^ 2.4
    EXPECT_NEAR(0.21404f, inSheet.x, 1e-4f);
    EXPECT_NEAR(0.21404f, inSheet.z, 1e-4f);
    // Alpha is not a colour channel and goes in unconverted.
    EXPECT_EQ(0.5f, inSheet.w);
    EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), material->GetSavedProperties().m_Colors.find(color)->second);
    // GetColor converts the sheet's 0.21404 back to 0.5, hence the tolerance; the saved value
    // above is compared exactly.
    const ColorRGBAf back = material->GetColor(color);
    for (float c : {back.r, back.g, back.b, back.a})
        EXPECT_NEAR(0.5f, c, 1e-4f);

    // Alpha is kept as given through a component too; red converts.
    material->SetColorComponent(color, 3, 0.25f);
    // Setting one component must leave the others alone: alpha is still 0.25 after red has been
    // set.
    material->SetColorComponent(color, 0, 0.5f);
    EXPECT_EQ(0.25f, SheetVector(*material, "_Color").w);
    EXPECT_NEAR(0.21404f, SheetVector(*material, "_Color").x, 1e-4f);
    EXPECT_EQ(0.25f, material->GetSavedProperties().m_Colors.find(color)->second.a);
    // A vector that is not a colour property is not converted; the rebuild converts the saved colour again.
    material->SetColor(ID("_Tint"), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(0.5f, SheetVector(*material, "_Tint").x);
    // The rebuild starts from the saved 0.5, so green is 0.21404 again. Had the converted value
    // been saved, a second conversion would give about 0.038.
    material->BuildPropertySheet();
    EXPECT_NEAR(0.21404f, SheetVector(*material, "_Color").y, 1e-4f);
    EXPECT_EQ(0.25f, SheetVector(*material, "_Color").w);

    SetCurrentColorSpace(kGammaColorSpace);
    // The same saved colour goes into the sheet unchanged in gamma space, so a rebuild is enough
    // to follow a change of colour space.
    material->BuildPropertySheet();
    EXPECT_EQ(0.5f, SheetVector(*material, "_Color").x);
}

TEST_F(MaterialTest, UnsavedValuesLastUntilTheNextBuild)
{
    Material* material = MakeMaterial(Props());
    const int shininess = ID("_Shininess");
    const int extra = ID("_Extra");
    material->SetFloat(shininess, 0.75f);
    // The shader does not declare _Extra, so the value goes into the sheet but not into the saved
    // properties.
    material->SetFloat(extra, 2.0f);
    EXPECT_TRUE(material->HasProperty(extra));
    EXPECT_EQ(0u, material->GetSavedProperties().m_Floats.count(extra));
    // The new sheet holds the shader's properties with the saved values: _Shininess keeps 0.75,
    // and _Extra is gone.
    material->BuildPropertySheet();
    EXPECT_FALSE(material->HasProperty(extra));
    EXPECT_EQ(0.75f, *material->GetPropertySheet()->GetFloatPointer(shininess, nullptr));
    // A saved value of a property the shader lacks stays saved but unused.
    material->GetSavedProperties().m_Floats[SavedPropertyName{extra}] = 3.0f;
    material->BuildPropertySheet();
    EXPECT_FALSE(material->HasProperty(extra));
    EXPECT_EQ(1u, material->GetSavedProperties().m_Floats.count(extra));

    const float matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // A matrix the shader does not declare is accepted into the sheet as well.
    material->SetMatrix(ID("_Rotation"), matrix);
    EXPECT_TRUE(material->HasProperty(ID("_Rotation")));
    // Components 0 and 1 are the scale, 2 and 3 the offset. Component 2 is therefore the saved
    // offset's x and the z of _MainTex_ST.
    material->SetTextureScaleOffsetComponent(ID("_MainTex"), 2, 0.5f);
    EXPECT_EQ(0.5f, material->GetSavedProperties().m_TexEnvs.find(ID("_MainTex"))->second.m_Offset.x);
    EXPECT_EQ(0.5f, SheetVector(*material, "_MainTex_ST").z);
    // No texture was assigned; the shader's default "white" is not reported as one.
    EXPECT_EQ(nullptr, material->GetTexture(ID("_MainTex")));
}

TEST_F(MaterialTest, SetPassLeavesTheKeywordSetExactlyAsItFoundIt)
{
    Material* material = MakeMaterial(Props());
    // SPOT is switched on by the material here and globally below. Switching off the material's
    // keywords after the pass would lose the global SPOT, so only putting the whole earlier set
    // back passes the test.
    material->SetShaderKeywords({"MATERIAL_ONE", "SPOT"});
    EXPECT_TRUE(material->GetKeywordSet().IsEnabled(ShaderKeywordIndex("MATERIAL_ONE")));
    g_ShaderKeywords.Enable(ShaderKeywordIndex("SHADOWS_SCREEN"));
    g_ShaderKeywords.Enable(ShaderKeywordIndex("SPOT"));
    const ShaderKeywordSet before = g_ShaderKeywords;
    EXPECT_NE(nullptr, material->SetPass(0));
    EXPECT_TRUE(g_ShaderKeywords == before);
    // A call that applies nothing must leave the set alone too.
    EXPECT_EQ(nullptr, material->SetPassWithShader(0, Shader::DefaultShader(), 3));
    EXPECT_TRUE(g_ShaderKeywords == before);
}

TEST_F(MaterialTest, KeywordsPastTheSixtyFourthSetNoBit)
{
    Material* material = MakeMaterial(Props());
    std::vector<EngineString> names;
    // Makes one name more than the table has room for. With only the 19 built-in names present, i
    // runs from 19 to 64: 45 names take indices 19 to 63, and the last one finds the table full.
    for (int i = ShaderKeywordCount(); i <= kMaxShaderKeywords; ++i)
        names.push_back(("MATERIAL_KEYWORD_" + std::to_string(i)).c_str());
    const EngineString last = names.back();
    material->SetShaderKeywords(names);
    EXPECT_EQ(kMaxShaderKeywords, ShaderKeywordCount());
    EXPECT_FALSE(material->GetKeywordSet().IsEmpty());
    // On its own the last name gives an empty set, which shows that it got no bit.
    material->SetShaderKeywords({last});
    EXPECT_TRUE(material->GetKeywordSet().IsEmpty());
    // Still 64: asking for the refused name again does not add it.
    EXPECT_EQ(kMaxShaderKeywords, ShaderKeywordCount());
    // The first of the new names did get an index below 64.
    material->SetShaderKeywords({names.front()});
    EXPECT_FALSE(material->GetKeywordSet().IsEmpty());
    // The next use starts a fresh table with the built-in keywords.
    ShutdownShaderKeywords();
}

TEST_F(MaterialTest, AnInstanceIsMadeOnceForItsOwnerAndNamedSo)
{
    Material* shared = MakeMaterial(Props());
    shared->SetName("Skin");
    shared->SetFloat(ID("_Shininess"), 0.5f);
    Material* owner = MakeMaterial(nullptr); // any object stands for the renderer
    const char* error = "Instantiating material due to calling renderer.material during edit mode. This will leak "
                        "materials into the scene. You most likely want to use renderer.sharedMaterial instead.";
    // Outside the running game, making an instance is reported as an error.
    SetIsGameRunning(false);
    ReportCapture console;
    Material* copy = Material::InstanceForOwner(shared, owner, false);
    Track(copy);
    ASSERT_NE(shared, copy);
    EXPECT_STREQ("Skin (Instance)", copy->GetName());
    EXPECT_EQ(owner->GetInstanceID(), copy->GetOwnerInstanceID());
    // The copy already belongs to this owner, so it comes back as it is: no second instance, no
    // second "(Instance)" in the name and no second report.
    EXPECT_EQ(copy, Material::InstanceForOwner(copy, owner, false));
    EXPECT_STREQ("Skin (Instance)", copy->GetName());
    EXPECT_EQ(1, console.Count(error));
    // The copy has a sheet of its own with the values.
    ASSERT_NE(nullptr, copy->GetPropertySheetIfBuilt());
    // With a shared sheet, a change to the instance would show on the original.
    EXPECT_NE(shared->GetPropertySheetIfBuilt(), copy->GetPropertySheetIfBuilt());
    EXPECT_EQ(0.5f, *copy->GetPropertySheet()->GetFloatPointer(ID("_Shininess"), nullptr));
    EXPECT_EQ(copy, copy->GetPropertySheet()->GetOwner());
    // Quiet, or while the game runs: no report.
    Track(Material::InstanceForOwner(shared, owner, true));
    SetIsGameRunning(true);
    Track(Material::InstanceForOwner(shared, owner, false));
    // The count has not moved, so neither of the two calls above reported.
    EXPECT_EQ(1, console.Count(error));
    // A null material stands for the default material, whose shader is "Diffuse".
    Compile("Diffuse", BuiltinShaderSource("Diffuse.shader"));
    // The instance is named after the default material, so the name expected below begins with
    // "Diffuse".
    Material* instance = Material::InstanceForOwner(nullptr, owner, true);
    Track(instance);
    EXPECT_STREQ("Diffuse (Instance)", instance->GetName());
    Track(Material::DefaultMaterial());
}

TEST_F(MaterialTest, SettingNoShaderKeepsTheSheetAndTakesTheDefaultQueue)
{
    Shader* transparent = Compile("Transparent/Diffuse", BuiltinShaderSource("Transparent-Diffuse.shader"));
    Material* material = MakeMaterial(transparent);
    EXPECT_EQ(3000, material->RenderQueue());
    // Building its sheet entered the material in the shader's list.
    ASSERT_EQ(1u, transparent->GetMaterialList().size_slow());
    ShaderScript::PropertySheet* sheet = material->GetPropertySheetIfBuilt();
    material->SetShader(nullptr);
    // The very same sheet object stays, so values set before are still there, although the
    // material has left the old shader's list.
    EXPECT_EQ(sheet, material->GetPropertySheetIfBuilt());
    // The queue came from the shader and falls back to 2000 without one.
    EXPECT_EQ(2000, material->RenderQueue());
    EXPECT_EQ(0u, transparent->GetMaterialList().size_slow());
    EXPECT_EQ(0, material->ShaderPPtr().GetInstanceID());
}

TEST_F(MaterialTest, TheSavedFormReadsBackWithItsTypeTreeAndTheFirstOfARepeatedName)
{
    Shader* props = Props();
    Material* material = MakeMaterial(props);
    material->SetName("Saved");
    material->SetShaderKeywords({"KEY_A", "KEY_BB"});
    material->SetColor(ID("_Color"), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    material->SetFloat(ID("_Shininess"), 0.125f);
    // This name has the same length as _Shininess and differs in one letter, so that one changed
    // byte can make the two equal further down.
    material->GetSavedProperties().m_Floats[SavedPropertyName{ID("_Zhininess")}] = 9.0f;

    TypeTree tree;
    BuildObjectTypeTree(*material, tree, 0);
    EXPECT_EQ(3, tree.m_Version);
    const TypeTree* saved = TypeTree::FindNodeByPath(tree, "m_SavedProperties");
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ("RarodPropertySheet", saved->m_Type);
    EXPECT_EQ(2, saved->m_Version);
    // A path in the type tree, the type name expected there, and whether the node carries the flag
    // bit tested below.
    struct Expected
    {
        const char* path;
        const char* type;
        bool flow;
    };
    const Expected nodes[] = {
        {"m_Shader", "PPtr<Shader>", false},
        {"m_ShaderKeywords.Array.data", "string", false},
        {"m_SavedProperties.m_TexEnvs.Array.data.first", "FastPropertyName", false},
        {"m_SavedProperties.m_TexEnvs.Array.data.first.name", "string", false},
        {"m_SavedProperties.m_TexEnvs.Array.data.second", "RarodTexEnv", false},
        {"m_SavedProperties.m_TexEnvs.Array.data.second.m_Texture", "PPtr<Texture>", false},
        {"m_SavedProperties.m_TexEnvs.Array.data.second.m_Scale", "Vector2f", true},
        {"m_SavedProperties.m_TexEnvs.Array.data.second.m_Offset", "Vector2f", true},
        {"m_SavedProperties.m_Floats.Array.data.second", "float", false},
        {"m_SavedProperties.m_Colors.Array.data.second", "ColorRGBA", true},
    };
    for (const Expected& e : nodes)
    {
        const TypeTree* node = TypeTree::FindNodeByPath(tree, e.path);
        ASSERT_NE(nullptr, node) << e.path;
        EXPECT_EQ(e.type, node->m_Type) << e.path;
        // Among the nodes listed, only the Vector2f and ColorRGBA ones are expected to have this
        // bit.
        EXPECT_EQ(e.flow, (node->m_MetaFlag & 0x200000u) != 0) << e.path;
    }
    EXPECT_EQ("map", TypeTree::FindNodeByPath(tree, "m_SavedProperties.m_Floats")->m_Type);

    // "_Zhininess" becomes a second "_Shininess": the first value is kept.
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*material, bytes, 0));
    const char* renamed = "_Zhininess";
    // The name is ten characters long. Its position is checked before the write, since a failed
    // search returns the end of the buffer.
    uint8_t* at = std::search(bytes.begin(), bytes.end(), renamed, renamed + 10);
    ASSERT_NE(bytes.end(), at);
    // Replaces the Z. The length is unchanged, so the rest of the data still reads correctly.
    at[1] = 'S';
    // Starts without a shader, so the reference checked below can only come from the data.
    Material* read = MakeMaterial(nullptr);
    ASSERT_TRUE(ReadObjectFromMemory(*read, bytes, 0));
    // The keyword set and the sheet are checked only after this call, which completes the load.
    read->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_STREQ("Saved", read->GetName());
    EXPECT_EQ(props->GetInstanceID(), read->ShaderPPtr().GetInstanceID());
    ASSERT_EQ(2u, read->GetShaderKeywords().size());
    EXPECT_EQ("KEY_BB", read->GetShaderKeywords()[1]);
    EXPECT_TRUE(read->GetKeywordSet().IsEnabled(ShaderKeywordIndex("KEY_A")));
    // Two entries with the same name were read and one is left, with 0.125 from the first and not
    // 9 from the renamed one.
    ASSERT_EQ(1u, read->GetSavedProperties().m_Floats.size());
    EXPECT_EQ(0.125f, read->GetSavedProperties().m_Floats.begin()->second);
    EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), read->GetSavedProperties().m_Colors.find(ID("_Color"))->second);
    // The sheet has to be built from the value that was kept.
    EXPECT_EQ(0.125f, *read->GetPropertySheet()->GetFloatPointer(ID("_Shininess"), nullptr));
    EXPECT_EQ(1u, read->GetSavedProperties().m_TexEnvs.size());
}
