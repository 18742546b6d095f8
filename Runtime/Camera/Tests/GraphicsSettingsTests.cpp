// The graphics settings' file form and the camera manager its class owns.
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Misc/PlaceholderManagers.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Shader.h"

// Checks what the graphics settings and the camera look like when serialized. The first test
// writes a settings object to memory, reads it into a second one and compares the shader lists,
// then inspects the type tree built from the copy. References travel as instance IDs, so an entry
// survives the round trip even when it resolves to nothing. The second test pins the camera's type
// tree: its version, the order of its fields and a few of their types.
TEST_F(CameraTest, GraphicsSettingsKeepTheirShaderListAndMissingShadersStayNull)
{
    EXPECT_FALSE(IsPlaceholderManagerClass(CLASS_GraphicsSettings));
    GraphicsSettings* settings = static_cast<GraphicsSettings*>(
        CreateObjectOfClass(CLASS_GraphicsSettings, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->GetAlwaysIncludedShaders().empty());

    // An empty list, then a list whose shaders do not exist.
    GraphicsSettings* copy = static_cast<GraphicsSettings*>(
        CreateObjectOfClass(CLASS_GraphicsSettings, 0, kMemBaseObject, kCreateObjectDefault));
    // Reused for both writes; the second one has to replace the empty list's bytes for the read to
    // find three entries.
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*settings, bytes, 0));
    EXPECT_EQ(bytes.size(), 4u); // the count
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    EXPECT_TRUE(copy->GetAlwaysIncludedShaders().empty());

    // The camera stands for an object of another class: it does not resolve as a shader.
    Camera* notAShader = MakeCamera("Main");
    // No object has this ID. The ID itself must still come back unchanged, while resolving it
    // gives null.
    settings->GetAlwaysIncludedShaders().push_back(GraphicsSettings::ShaderReference::FromInstanceID(987654));
    settings->GetAlwaysIncludedShaders().push_back(GraphicsSettings::ShaderReference::FromInstanceID(notAShader->GetInstanceID()));
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    settings->GetAlwaysIncludedShaders().push_back(shader);
    ASSERT_TRUE(WriteObjectToMemory(*settings, bytes, 0));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    // Stops here on a wrong count, since the lines below index the first three entries.
    ASSERT_EQ(copy->GetAlwaysIncludedShaders().size(), 3u);
    EXPECT_EQ(copy->GetAlwaysIncludedShaders()[0].GetInstanceID(), 987654);
    EXPECT_EQ(copy->GetAlwaysIncludedShaders()[0].Resolve(), nullptr);
    EXPECT_EQ(copy->GetAlwaysIncludedShaders()[1].Resolve(), nullptr);
    EXPECT_EQ(copy->GetAlwaysIncludedShaders()[2].Resolve(), shader);
    // Destroyed only after the last Resolve. The copy keeps its reference, but the type tree
    // checks below need only the declared types.
    DestroyObjectNow(shader);

    TypeTree tree;
    BuildObjectTypeTree(*copy, tree, 0);
    const TypeTree* element = TypeTree::FindNodeByPath(tree, "m_AlwaysIncludedShaders.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_Type, "PPtr<Shader>");
    // Needs no null check, because the longer path found above runs through this node.
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "m_AlwaysIncludedShaders")->m_Type, "vector");
    DestroyObjectNow(copy);
    DestroyObjectNow(settings);
}

TEST_F(CameraTest, TheCameraTypeTreeIsVersionTwoInFieldOrder)
{
    Camera* camera = MakeCamera("Main");
    TypeTree tree;
    BuildObjectTypeTree(*camera, tree, 0);
    EXPECT_EQ(tree.m_Version, 2);
    // These are the names as serialized, spaces included, and their order is the order of the
    // data. Adding, renaming or moving a camera field means changing this list too.
    const char* const fields[] = {"m_GameObject",     "m_Enabled",       "m_ClearFlags",        "m_BackGroundColor",
                                  "m_NormalizedViewPortRect", "near clip plane", "far clip plane", "field of view",
                                  "orthographic",     "orthographic size", "m_Depth",           "m_CullingMask",
                                  "m_RenderingPath",  "m_TargetTexture", "m_HDR"};
    // Must end the test on a mismatch: the loop steps through the names once per child, and extra
    // children would run past the end of the array.
    ASSERT_EQ(tree.m_Children.size(), sizeof(fields) / sizeof(fields[0]));
    size_t i = 0;
    for (const TypeTree& child : tree.m_Children)
        EXPECT_EQ(child.m_Name, fields[i++]);
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "m_TargetTexture")->m_Type, "PPtr<RenderTexture>");
    EXPECT_EQ(TypeTree::FindNodeByPath(tree, "m_CullingMask")->m_Type, "BitField");
    // The alignment flag belongs to this field, so the padding comes after it and before the
    // orthographic size.
    EXPECT_TRUE(TypeTree::FindNodeByPath(tree, "orthographic")->m_MetaFlag & kMetaAlignAfter);
}
