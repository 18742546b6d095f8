/*
 * Checks how shaders are found by name, how a mapper survives being written to a file and read
 * back, and what the engine's hooks set up and tear down. The tests register shaders in the
 * fixture's m_Mapper through MakeShader, which also notes their instance IDs in m_Objects; the
 * fixture's teardown destroys whatever is still alive under those IDs. A test may therefore
 * destroy its own shaders early. The file test has to release the persistent manager it creates,
 * and the hook test has to put the global reload functions back, since both outlive a single test.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Testing/TestFolder.h"

namespace
{
class ScriptMapperTest : public ShaderAssetTest
{
};

// A missing path is reported without ending the test, so the caller still needs a node to read.
// The static empty one serves for that, as a reference to a local would dangle.
const TypeTree& Node(const TypeTree& root, const char* path)
{
    const TypeTree* node = TypeTree::FindNodeByPath(root, path);
    EXPECT_NE(nullptr, node) << path;
    static TypeTree missing;
    return node != nullptr ? *node : missing;
}
} // namespace

TEST_F(ScriptMapperTest, OldNamesAreFoundUnderTheirNewNamesExactly)
{
    // The shaders carry the new names; " Glossy" has to lead to "Specular" and "Alpha/Diffuse" to
    // "Transparent/Diffuse".
    Shader* specular = MakeShader("Specular");
    Shader* transparent = MakeShader("Transparent/Diffuse");
    EXPECT_EQ(specular, m_Mapper->FindShader(" Glossy"));
    EXPECT_EQ(transparent, m_Mapper->FindShader("Alpha/Diffuse"));
    // Case and the leading blank are part of the old name.
    EXPECT_EQ(nullptr, m_Mapper->FindShader(" glossy"));
    EXPECT_EQ(nullptr, m_Mapper->FindShader("Glossy"));
    // A shader registered under the old name itself wins.
    Shader* old = MakeShader(" Glossy");
    EXPECT_EQ(old, m_Mapper->FindShader(" Glossy"));
}

TEST_F(ScriptMapperTest, OfTwoShadersOfOneNameTheHiddenOneLosesInEitherOrder)
{
    // The name index lists a name's shaders in the order of the map (by
    // instance ID): "first" is the one met first.
    for (bool hiddenFirst : {true, false})
    {
        Shader* a = MakeShader("Twin");
        Shader* b = MakeShader("Twin");
        // Creation order says nothing certain about instance IDs, so the two are sorted here
        // before either is called first.
        Shader* first = a->GetInstanceID() < b->GetInstanceID() ? a : b;
        Shader* second = first == a ? b : a;
        (hiddenFirst ? first : second)->SetHideFlags(kHideAndDontSave);
        // With hiddenFirst true, first is hidden and second is found; with false it is the other
        // way round. A hidden shader loses wherever it stands in the list.
        EXPECT_EQ(hiddenFirst ? second : first, m_Mapper->FindShader("Twin"));
        // Only all three bits hide.
        (hiddenFirst ? first : second)->SetHideFlags(kDontSave);
        // Now neither counts as hidden, and the expected answer is the second in both rounds:
        // among visible shaders of one name, the later one met wins.
        EXPECT_EQ(second, m_Mapper->FindShader("Twin"));
        // Both must go before the next round, and before the last check of "Twin", which expects
        // no live shader under the name.
        DestroyObjectNow(first);
        DestroyObjectNow(second);
    }
    // Only hidden ones: the first live one; none live: null.
    Shader* a = MakeShader("Hidden/Twin", kHideAndDontSave);
    Shader* b = MakeShader("Hidden/Twin", kHideAndDontSave);
    EXPECT_EQ(a->GetInstanceID() < b->GetInstanceID() ? a : b, m_Mapper->FindShader("Hidden/Twin"));
    EXPECT_EQ(nullptr, m_Mapper->FindShader("Twin"));
}

TEST_F(ScriptMapperTest, TheMapReadsBackThroughAFileWithItsTypeTree)
{
    // The node paths follow the serialized layout: a map holds an Array, whose data is a pair of
    // first and second.
    TypeTree tree;
    BuildObjectTypeTree(*m_Mapper, tree, 0);
    EXPECT_EQ("NameToObjectMap", Node(tree, "m_Shaders").m_Type);
    EXPECT_EQ("map", Node(tree, "m_Shaders.m_ObjectToName").m_Type);
    EXPECT_EQ("pair", Node(tree, "m_Shaders.m_ObjectToName.Array.data").m_Type);
    EXPECT_EQ("PPtr<Shader>", Node(tree, "m_Shaders.m_ObjectToName.Array.data.first").m_Type);
    EXPECT_EQ("string", Node(tree, "m_Shaders.m_ObjectToName.Array.data.second").m_Type);

    const std::string folder = MakeTestFolder();
    const EngineString path = (folder + "/mapper.assets").c_str();
    CreatePathNamePersistentManager();
    Shader* diffuse = MakeShader("Diffuse");
    Shader* other = MakeShader("Other");
    // A mapper of its own is written, so the fixture's m_Mapper stays in its manager slot and out
    // of the file.
    ScriptMapper* written =
        static_cast<ScriptMapper*>(CreateObjectOfClass(CLASS_ScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
    Track(written);
    written->AddShader(diffuse, "Diffuse");
    written->AddShader(other, "Other");
    // Mapper and shaders get local IDs 1, 2 and 3 in one file. The reading half asks for them by
    // these numbers.
    PersistentManagerInstance().MakeObjectPersistent(written->GetInstanceID(), path, 1);
    PersistentManagerInstance().MakeObjectPersistent(diffuse->GetInstanceID(), path, 2);
    PersistentManagerInstance().MakeObjectPersistent(other->GetInstanceID(), path, 3);
    ASSERT_TRUE(PersistentManagerInstance().WriteFile(path));
    // With the originals destroyed and the manager released, whatever is found below has to come
    // from the file.
    DestroyObjectNow(written);
    DestroyObjectNow(diffuse);
    DestroyObjectNow(other);
    ReleasePersistentManager();

    CreatePathNamePersistentManager();
    const int mapperID = PersistentManagerInstance().InstanceIDForPathAndLocalID(path, 1);
    ScriptMapper* back = dynamic_cast<ScriptMapper*>(ResolveInstanceID(mapperID));
    ASSERT_NE(nullptr, back);
    // The IDs are noted directly, because Track needs a live object and the shaders may not be
    // loaded yet.
    m_Objects.push_back(mapperID);
    ASSERT_EQ(2u, back->GetShaders().size());
    const int diffuseID = PersistentManagerInstance().InstanceIDForPathAndLocalID(path, 2);
    m_Objects.push_back(diffuseID);
    m_Objects.push_back(PersistentManagerInstance().InstanceIDForPathAndLocalID(path, 3));
    // The name index is rebuilt on reading: the lookup loads the shader.
    Shader* found = back->FindShader("Diffuse");
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(diffuseID, found->GetInstanceID());
    PersistentManagerInstance().IntegrateAllLoadedObjects();
    // Objects read from the file are destroyed while their manager still exists. IDs whose object
    // is already gone are passed over, and those left alone here are still handled by the
    // teardown.
    for (int id : m_Objects)
        if (Object* o = FindObjectByInstanceID(id))
            if (o->IsPersistent())
                DestroyObjectNow(o);
    ReleasePersistentManager();
}

TEST_F(ScriptMapperTest, TheEngineHooksReachTheShaderSystem)
{
    // The hooks object is local, but installing also changes the global reload functions, so these
    // are saved first and restored after the check.
    const GraphicsReloadFunctions saved = GetGraphicsReloadFunctions();
    EngineServiceHooks hooks;
    InstallShaderHooks(hooks);
    EXPECT_EQ(&ShutdownShaderSystem, hooks.shutdownShaderSystem);
    EXPECT_EQ(&Rarod::Material::DropAllPropertySheets, hooks.dropMaterialPropertySheets);
    EXPECT_NE(nullptr, hooks.initializeShaderGlobals);
    EXPECT_EQ(&ReloadAllShaders, GetGraphicsReloadFunctions().reloadAllShaders);
    SetGraphicsReloadFunctions(saved);

    // The default shader is made by the graphics start-up's hook and holds
    // the error shader until the shader assets shut down.
    hooks.ensureDefaultShader();
    Shader* defaultShader = Shader::DefaultShader();
    EXPECT_EQ(kHideAndDontSave, defaultShader->GetHideFlags());
    EXPECT_TRUE(defaultShader->UsesErrorShader());
    // The default shader object survives the shutdown and loses just its compiled shader; the
    // pointer is still used below, with no passes and a render queue of 2000.
    ShutdownShaderAssets();
    EXPECT_FALSE(defaultShader->HasCompiledShader());
    EXPECT_EQ(0, defaultShader->PassCount());
    EXPECT_EQ(2000, defaultShader->RenderQueue());

    // A material whose sheet was dropped builds it again on first use.
    EnsureErrorShader();
    EXPECT_TRUE(defaultShader->UsesErrorShader());
    Rarod::Material* material = Rarod::Material::CreateMaterial(kCreateObjectDefault, kMemShader);
    Track(material);
    ASSERT_NE(nullptr, material->GetPropertySheetIfBuilt());
    Rarod::Material::DropAllPropertySheets();
    EXPECT_EQ(nullptr, material->GetPropertySheetIfBuilt());
    EXPECT_TRUE(material->PropertiesChanged());
    // Asking for the render queue is the first use that needs the sheet. GetPropertySheetIfBuilt
    // merely looks, so it can show null before this call and a sheet after it.
    EXPECT_EQ(2000, material->RenderQueue());
    EXPECT_NE(nullptr, material->GetPropertySheetIfBuilt());
}
