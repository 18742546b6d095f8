/*
 * Exercises shader assets and materials on an ES 2.0 device, from source text to compiled
 * subshaders, passes and drawn pixels. Shaders are made in the fixture's mapper either compiled at
 * once or left pending, and a compile may look up further shaders there through UsePass and
 * Fallback, compiling a pending one on the way. That makes the order of creation matter: a shader
 * named by another has to be registered before the other compiles. Failures are followed to the
 * error shader, or to no compiled shader when that one is broken too. The remaining tests cover
 * serialization, threaded loading and reloading.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "External/shaderscript/Library/intshader.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceGLES20TestSupport.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Testing/ReportCapture.h"
#include "Runtime/Testing/TestFolder.h"

using ShaderScript::IntShader;

namespace
{
// The unknown word in the pass makes the compile fail. The name matches the one given to
// MakeShader, and the expected report quotes it.
const char kBroken[] = "Shader \"Broken\" { SubShader { Pass { Nonsense } } }";
// Unsupported without the either-side blend capability.
const char kUnsupportedPass[] = "Pass { Blend SrcColor Zero }";

// Joins the shader fixture to the device fixture, so that compiling and drawing go to a real
// context and m_Mapper is available as well.
class ShaderAssetGLTest : public ShaderAssetFixture<DeviceGLES20Test>
{
protected:
    void SetUp() override
    {
        ShaderAssetFixture<DeviceGLES20Test>::SetUp();
        // The skip returns from SetUp and keeps the test body from running; teardown still takes
        // place.
        if (m_Context == nullptr)
            GTEST_SKIP() << "no ES 2.0 context";
        // The enabled keywords are global, so each test starts from a reset set rather than from
        // what the previous one left.
        g_ShaderKeywords.Reset();
    }
    Shader* Diffuse() { return Compile("Diffuse", BuiltinShaderSource("Diffuse.shader")); }
    // Blend colour factors on the source side only.
    void WithoutEitherSideBlend() { GetGfxDeviceCaps().hasPassStateFlags[0] = false; }
};

int PropertyID(const char* name)
{
    return FastPropertyName::InternName(name);
}
} // namespace

TEST_F(ShaderAssetGLTest, NamesComeFromTheSourceAndBuiltinSourcesCompile)
{
    Shader* diffuse = Diffuse();
    // The given name must have no effect: the name in the source text is the one reported.
    diffuse->SetName("SomethingElse");
    EXPECT_STREQ("Diffuse", diffuse->GetName());
    EXPECT_TRUE(diffuse->IsSupported());
    EXPECT_EQ(2000, diffuse->RenderQueue());
    // The material gets its name from the shader, while the hide flags are those passed here.
    Rarod::Material* material = Rarod::Material::CreateWithShader(diffuse, kHideAndDontSave);
    Track(material);
    EXPECT_STREQ("Diffuse", material->GetName());
    EXPECT_EQ(kHideAndDontSave, material->GetHideFlags());

    Shader* transparent = Compile("Transparent/Diffuse", BuiltinShaderSource("Transparent-Diffuse.shader"));
    EXPECT_TRUE(transparent->IsSupported());
    EXPECT_EQ(3000, transparent->RenderQueue());
    EXPECT_TRUE(Compile("VertexLit", BuiltinShaderSource("VertexLit.shader"))->IsSupported());
}

TEST_F(ShaderAssetGLTest, DiffuseOffersAForwardAndPrePassSubShaderBeforeItsVertexLitOne)
{
    // Capturing starts before the compile, so the empty text at the end covers everything reported
    // in between.
    ReportCapture console; // nothing may fail to compile
    Shader* diffuse = Diffuse();
    ASSERT_TRUE(diffuse->IsSupported());
    const IntShader& compiled = *diffuse->GetCompiledShader();
    ASSERT_EQ(3, compiled.GetSubShaderCount()) << "forward and pre-pass, vertex-lit and the shadow passes";
    // Paths 2 and 3 share subshader 0, while path 0 takes subshader 1. A change in the order of
    // the subshaders in the source would show here.
    EXPECT_EQ(0, compiled.GetPathSubShader(2));
    EXPECT_EQ(0, compiled.GetPathSubShader(3));
    EXPECT_EQ(1, compiled.GetPathSubShader(0));
    const ShaderScript::SubShader& lit = compiled.GetSubShader(0);
    EXPECT_TRUE(lit.HasForwardAddPass());
    ASSERT_EQ(4, lit.GetValidPassCount());
    // The passes are compared by index, so this is also the order in which they must stand in the
    // subshader.
    const int modes[4] = {ShaderScript::kLightModeForwardBase, ShaderScript::kLightModeForwardAdd,
                          ShaderScript::kLightModePrePassBase, ShaderScript::kLightModePrePassFinal};
    // The light mode is kept in bits 16 to 23 of the word. A word of 0x00030000, for example,
    // gives 3 after the shift, and the mask removes what lies above.
    for (int pass = 0; pass < 4; ++pass)
        EXPECT_EQ(modes[pass], (lit.GetPass(pass)->GetLightModeWord() >> 16) & 0xFF) << "pass " << pass;
    EXPECT_EQ("", console.Stop());
}

TEST_F(ShaderAssetGLTest, AnUnsupportedShaderTakesTheErrorShaderAndDrawsMagenta)
{
    ReportCapture console;
    Shader* broken = MakeShader("Broken");
    // SetScriptText returns false for the failed compile, yet the shader stays usable: it takes
    // over the error shader with its single pass.
    EXPECT_FALSE(broken->SetScriptText(kBroken));
    EXPECT_EQ(1, console.Count("Unsupported: Broken\n"));
    EXPECT_FALSE(broken->IsSupported());
    EXPECT_TRUE(broken->UsesErrorShader());
    EXPECT_EQ(1, broken->PassCount());

    Rarod::Material* material = MakeMaterial(broken);
    VBO* quad = MakeQuad(0.5f);
    ClearBlack();
    // SetPass applies the state and hands back the channel bindings the draw needs, so it has to
    // come before the draw, and a null here must end the test.
    const ChannelBindings* bindings = material->SetPass(0);
    ASSERT_NE(nullptr, bindings);
    // Six indices over four vertices make the two triangles of the quad.
    quad->DrawSubMeshRange(*bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    ExpectCentre(1.0f, 0.0f, 1.0f, "the error shader's constant colour");
    // Past the pass count nothing is applied.
    EXPECT_EQ(nullptr, material->SetPass(1));
}

TEST_F(ShaderAssetGLTest, ABrokenErrorShaderLeavesShadersWithoutACompiledShader)
{
    ReportCapture console;
    // The array's size counts the terminating zero, which is not part of the source, hence the
    // minus one. Breaking the error shader first takes away what a failed shader would otherwise
    // fall back on.
    CompileErrorShader(kBroken, sizeof(kBroken) - 1);
    EXPECT_EQ(1, console.Count("Default Shader has errors! Something is wrong."));
    Shader* broken = MakeShader("Broken");
    broken->SetScriptText(kBroken);
    Shader* defaultShader = Shader::DefaultShader();
    // A shader that failed to compile and the default shader, which has no source of its own here,
    // must end in the same state. Each query has to answer with its empty value instead of
    // reaching into a compiled shader that is null.
    for (Shader* shader : {broken, defaultShader})
    {
        EXPECT_FALSE(shader->HasCompiledShader());
        EXPECT_FALSE(shader->IsSupported());
        EXPECT_EQ(0, shader->PassCount());
        EXPECT_FALSE(shader->CastsShadows(0));
        EXPECT_EQ(-1, shader->SubShaderIndexWithTag(0, 0));
        EXPECT_EQ(nullptr, shader->MakePropertySheet());
        EXPECT_EQ(nullptr, shader->ApplyPass(0, 0, nullptr));
        EXPECT_EQ(nullptr, shader->ApplyShadowCasterPass(0, nullptr));
    }
    // A material of such a shader has no sheet and draws nothing.
    Rarod::Material* material = MakeMaterial(broken);
    EXPECT_EQ(nullptr, material->GetPropertySheet());
    EXPECT_EQ(nullptr, material->SetPass(0));
    // There is no sheet to take the value; the call has to return normally, and the render queue
    // still reads 2000.
    material->SetFloat(PropertyID("_Shininess"), 1.0f);
    EXPECT_EQ(2000, material->RenderQueue());
}

TEST_F(ShaderAssetGLTest, TheShadowCasterPassIsFoundByItsLightModeInAnyCase)
{
    Shader* diffuse = Diffuse();
    ASSERT_NE(nullptr, diffuse->GetShadowCasterPass());
    EXPECT_EQ("CASTER", diffuse->GetShadowCasterPass()->GetName());
    ASSERT_NE(nullptr, diffuse->GetShadowCollectorPass());
    EXPECT_EQ("COLLECTOR", diffuse->GetShadowCollectorPass()->GetName());
    EXPECT_TRUE(diffuse->CastsShadows(0));
    // The caster stands second, behind a pass with another light mode, so it cannot be found by
    // position. Both the tag's name and its value are written in a different case from Diffuse's.
    Shader* lower = Compile("Lower", "Shader \"Lower\" { SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } } "
                                     "Pass { Name \"C\" Tags { \"LIGHTMODE\" = \"shadowcaster\" } } } }");
    ASSERT_NE(nullptr, lower->GetShadowCasterPass());
    EXPECT_EQ("C", lower->GetShadowCasterPass()->GetName());
    Shader* none = Compile("None", "Shader \"None\" { SubShader { Pass { } } }");
    EXPECT_EQ(nullptr, none->GetShadowCasterPass());
    EXPECT_FALSE(none->CastsShadows(0));
    // The material's caster hash follows the pass.
    Rarod::Material* material = MakeMaterial(diffuse);
    // A shader with the passes gives hashes other than zero; one without a collector pass gives
    // zero.
    EXPECT_NE(0, material->GetShadowCasterHash());
    EXPECT_NE(0, material->GetShadowCollectorHash());
    EXPECT_EQ(0, MakeMaterial(none)->GetShadowCollectorHash());
}

TEST_F(ShaderAssetGLTest, UsedPassesAndFallbacksAreFoundThroughTheMapper)
{
    // Has to be registered before the shaders below compile, since UsePass and Fallback look it up
    // by name at that moment.
    Shader* diffuse = Diffuse();
    ReportCapture console;
    // The path is the shader's name followed by the pass name. The shader found this way is also
    // recorded as a dependency.
    Shader* used = Compile("Used", "Shader \"Used\" { SubShader { UsePass \"Diffuse/FORWARD\" } }");
    ASSERT_TRUE(used->IsSupported());
    EXPECT_EQ(1, used->PassCount());
    ASSERT_EQ(1u, used->GetDependencies().size());
    EXPECT_EQ(diffuse->GetInstanceID(), used->GetDependencies()[0].GetInstanceID());
    // Compiled again: still listed once.
    used->SetScriptText(used->GetScript());
    EXPECT_EQ(1u, used->GetDependencies().size());

    // Pass names are upper-cased: "Forward" finds nothing and the subshader goes.
    Shader* dropped = Compile("Dropped", "Shader \"Dropped\" { SubShader { UsePass \"Diffuse/Forward\" } "
                                         "SubShader { Pass { Name \"OWN\" } } }");
    ASSERT_TRUE(dropped->IsSupported());
    // Two subshaders are written and one remains: the first is dropped with its missing pass, so
    // "OWN" moves up to index 0.
    EXPECT_EQ(1, dropped->GetCompiledShader()->GetSubShaderCount());
    EXPECT_EQ("OWN", dropped->GetCompiledShader()->GetSubShader(0).GetPass(0)->GetName());

    // Switched off after Diffuse has compiled and before "Falling" does. The only subshader
    // "Falling" has is then unsupported, and the fallback has to supply the rest.
    WithoutEitherSideBlend();
    Shader* falling = Compile("Falling", std::string("Shader \"Falling\" { SubShader { ") + kUnsupportedPass +
                                             " } Fallback \"Diffuse\" }");
    ASSERT_TRUE(falling->IsSupported());
    // Diffuse's forward, vertex-lit and shadow subshaders.
    ASSERT_EQ(3, falling->GetCompiledShader()->GetSubShaderCount());
    EXPECT_EQ("FORWARD", falling->GetCompiledShader()->GetSubShader(0).GetPass(0)->GetName());
    EXPECT_EQ("BASE", falling->GetCompiledShader()->GetSubShader(1).GetPass(0)->GetName());
    EXPECT_EQ("CASTER", falling->GetCompiledShader()->GetSubShader(2).GetPass(0)->GetName());
    // The capture spans the whole test, so losing the pass of "Dropped" must not be reported in
    // these words either.
    EXPECT_EQ(0, console.Count("not found"));
}

TEST_F(ShaderAssetGLTest, TheParserLookupModes)
{
    Shader* diffuse = Diffuse();
    Shader::Dependencies dependencies;
    // Mode 0 finds the shader and adds it to the list; the second, identical call finds it again
    // and the list still has one entry.
    EXPECT_EQ(diffuse, FindShaderForParser("Diffuse", dependencies, 0));
    EXPECT_EQ(diffuse, FindShaderForParser("Diffuse", dependencies, 0));
    EXPECT_EQ(1u, dependencies.size());
    // Mode 2 finds without listing; mode 1 looks only at the list.
    Shader::Dependencies none;
    EXPECT_EQ(diffuse, FindShaderForParser("Diffuse", none, 2));
    EXPECT_TRUE(none.empty());
    // The list is still empty, so mode 1 finds nothing although the mapper knows the shader. With
    // the list filled by mode 0 the same question succeeds.
    EXPECT_EQ(nullptr, FindShaderForParser("Diffuse", none, 1));
    EXPECT_EQ(diffuse, FindShaderForParser("Diffuse", dependencies, 1));
    EXPECT_EQ(diffuse, FindShaderForParser(" Diffuse", dependencies, 1));

    // A shader waiting to be compiled is compiled by the lookup, and the
    // name of the shader being compiled is left as it was.
    Shader* pending = Pending("Later", "Shader \"Later\" { SubShader { Pass { } } }");
    EXPECT_TRUE(pending->NeedsParse());
    EXPECT_FALSE(pending->HasCompiledShader());
    // Stands for a compile already under way. The lookup below runs a second compile inside it,
    // which must not leave its own name in this global.
    ShaderScript::gCurrentShaderName = "Outer";
    EXPECT_EQ(pending, FindShaderForParser("Later", none, 2));
    EXPECT_EQ("Outer", ShaderScript::gCurrentShaderName);
    EXPECT_TRUE(pending->IsSupported());
    EXPECT_FALSE(pending->NeedsParse());
}

TEST_F(ShaderAssetGLTest, AFallbackCycleCompilesBothShaders)
{
    // Without this the blend pass would be supported, both shaders would keep their first
    // subshader, and the counts below would not hold.
    WithoutEitherSideBlend();
    const std::string a = std::string("Shader \"A\" { SubShader { ") + kUnsupportedPass +
                          " } SubShader { Pass { Name \"FROMA\" } } Fallback \"B\" }";
    const std::string b = std::string("Shader \"B\" { SubShader { ") + kUnsupportedPass +
                          " } SubShader { Pass { Name \"FROMB\" } } Fallback \"A\" }";
    // B is registered but not compiled, so it is A's fallback lookup that sets off its compile.
    Shader* shaderB = Pending("B", b);
    ReportCapture console;
    // A drops its first subshader, keeps FROMA and asks for B. B compiles now, keeps FROMB and
    // asks for A, which has no compiled shader yet, so B ends with 1 subshader. Back in A, FROMB
    // is added to FROMA, which makes 2.
    Shader* shaderA = Compile("A", a);
    // B compiled while A's compile was running: A was not there to fall back to.
    EXPECT_EQ(1, console.Count("Shader 'B': fallback shader 'A' not found\n"));
    ASSERT_TRUE(shaderA->IsSupported());
    ASSERT_TRUE(shaderB->IsSupported());
    EXPECT_EQ(2, shaderA->GetCompiledShader()->GetSubShaderCount());
    EXPECT_EQ(1, shaderB->GetCompiledShader()->GetSubShaderCount());
    EXPECT_STREQ("A", shaderA->GetName());
    EXPECT_STREQ("B", shaderB->GetName());
}

TEST_F(ShaderAssetGLTest, AShaderReadOnTheLoadingThreadCompilesWhenAwoken)
{
    const std::string folder = MakeTestFolder();
    const EngineString path = (folder + "/shaders.assets").c_str();
    CreatePathNamePersistentManager();
    Shader* diffuse = Diffuse();
    // An empty name keeps the shader out of the mapper; it is still called "Written", after its
    // source.
    Shader* written = Compile("", "Shader \"Written\" { SubShader { UsePass \"Diffuse/FORWARD\" } }");
    written->SetShaderIsBaked(true);
    ASSERT_EQ(1u, written->GetDependencies().size());
    TypeTree tree;
    BuildObjectTypeTree(*written, tree, 0);
    const TypeTree* dependencies = TypeTree::FindNodeByPath(tree, "m_Dependencies");
    ASSERT_NE(nullptr, dependencies);
    EXPECT_EQ("vector", dependencies->m_Type);
    EXPECT_EQ("PPtr<Shader>", TypeTree::FindNodeByPath(tree, "m_Dependencies.Array.data")->m_Type);
    const TypeTree* baked = TypeTree::FindNodeByPath(tree, "m_ShaderIsBaked");
    ASSERT_NE(nullptr, baked);
    EXPECT_EQ("bool", baked->m_Type);
    // A bool takes one byte, so the align flag is needed to bring the stream back to a multiple of
    // four, which the written size confirms.
    EXPECT_NE(0u, baked->m_MetaFlag & kMetaAlignAfter);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*written, bytes, 0));
    EXPECT_EQ(0u, bytes.size() % 4);

    PersistentManagerInstance().MakeObjectPersistent(written->GetInstanceID(), path, 1);
    PersistentManagerInstance().MakeObjectPersistent(diffuse->GetInstanceID(), path, 2);
    ASSERT_TRUE(PersistentManagerInstance().WriteFile(path));
    // Diffuse stays alive on purpose of the mapper lookup, while "Written" has to be read anew
    // from the file.
    DestroyObjectNow(written);
    ReleasePersistentManager();

    CreatePathNamePersistentManager();
    Shader* back = dynamic_cast<Shader*>(
        ResolveInstanceID(PersistentManagerInstance().InstanceIDForPathAndLocalID(path, 1)));
    ASSERT_NE(nullptr, back);
    Track(back);
    EXPECT_TRUE(back->GetShaderIsBaked());
    ASSERT_EQ(1u, back->GetDependencies().size());
    EXPECT_STREQ("Written", back->GetName());
    EXPECT_TRUE(back->IsSupported());

    // The loading thread drops the error shader; the awake compiles.
    back->UseErrorShader();
    back->AwakeOnLoadingThread();
    EXPECT_FALSE(back->HasCompiledShader());
    EXPECT_TRUE(back->NeedsParse());
    back->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_TRUE(back->IsSupported());
    EXPECT_FALSE(back->NeedsParse());
    // Resolved before the shader that holds the list is destroyed. The result may be a second copy
    // loaded from the file, which has to go before the manager does; the test's own Diffuse is
    // left to the teardown.
    Shader* dependency = back->GetDependencies()[0].Resolve();
    DestroyObjectNow(back);
    if (dependency != diffuse)
        DestroyObjectNow(dependency);
    ReleasePersistentManager();
}

TEST_F(ShaderAssetGLTest, ReloadingRecompilesEveryShaderAndMaterialsKeepTheirSheets)
{
    Shader* diffuse = Diffuse();
    Rarod::Material* material = MakeMaterial(diffuse);
    ShaderScript::PropertySheet* sheet = material->GetPropertySheet();
    ASSERT_NE(nullptr, sheet);
    // Setting a value marks the properties as changed, which gives the reload something to clear.
    material->SetFloat(PropertyID("_Unused"), 1.0f);
    EXPECT_TRUE(material->PropertiesChanged());
    ReloadAllShaders();
    EXPECT_TRUE(diffuse->IsSupported());
    EXPECT_NE(nullptr, diffuse->GetShadowCasterPass());
    // The address is compared, not the contents: code that holds the sheet across a reload must
    // find it in the same place.
    EXPECT_EQ(sheet, material->GetPropertySheetIfBuilt());
    EXPECT_FALSE(material->PropertiesChanged());
    // The default shader keeps the error shader.
    EXPECT_TRUE(Shader::DefaultShader()->UsesErrorShader());
}
