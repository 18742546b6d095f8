/*
 * Exercises procedural materials without a generation service, so changes are applied to the
 * inputs directly. The tests take materials through setting and clamping values, animation time,
 * cloning by way of the base Material's instancing, the object stream and a device reload. Cloning
 * and reloading go through hooks that InstallHooks sets, so those tests call it first. Objects
 * made by the tested code itself have to be handed to Track, or they outlive the test.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Procedural/Tests/ProceduralTestSupport.h"
#include "Runtime/Serialize/Tests/ObjectStreamTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
typedef ProceduralTest ProceduralMaterialTest;

// Names of the direct children in stream order; deeper nodes are left out.
std::vector<std::string> ChildNames(const TypeTree& tree)
{
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name.c_str());
    return names;
}
} // namespace

TEST_F(ProceduralMaterialTest, InputValuesAreClampedByKindAndGoStraightInWithoutAService)
{
    struct Case
    {
        int internalType;
        uint32_t flags;
        // Bounds apply where the clamp flag is set. For integers they are cut to whole numbers:
        // 0.9 to 5.7 becomes 0 to 5, so -3 gives 0, 9 gives 5 and 2.2 rounds to 2. Without the
        // flag, -7.6 just rounds to -8.
        float minimum, maximum;
        SubstanceValue given;
        float expected[4];
    } cases[] = {
        {kSubstanceFloat2, kSubstanceInputClamp, 0, 1, Scalars(1.5f, -2), {1, 0, 0, 0}},
        {kSubstanceInt, kSubstanceInputClamp, 0, 10, Scalars(3.6f), {4, 0, 0, 0}},
        {kSubstanceInt2, 0, 0, 1, Scalars(2.4f, -7.6f), {2, -8, 0, 0}},               // rounded, not clamped
        {kSubstanceInt3, kSubstanceInputClamp, 0.9f, 5.7f, Scalars(-3, 9, 2.2f), {0, 5, 2, 0}}, // integer limits
        {kSubstanceFloat4, 0, 0, 1, Scalars(7, 8, 9, 10), {7, 8, 9, 10}},
        {6, 0, 0, 1, Scalars(7, 8, 9, 10), {0.25f, 0, 0, 0}}, // a kind of unknown size copies nothing
    };
    for (const Case& c : cases)
    {
        SubstanceInput input = MakeInput("level", 1, c.internalType);
        input.flags = c.flags;
        input.minimum = c.minimum;
        input.maximum = c.maximum;
        // A start value of 0.25 shows whether anything was written: the kind 6 row still reads
        // 0.25 afterwards, yet is marked as changed like the others.
        input.value = Scalars(0.25f);
        ProceduralMaterial* material = m_Objects.Material(nullptr, {}, {input});
        material->SetInputValue("level", c.given);
        const SubstanceInput& stored = *material->FindInput("level");
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.expected[i], stored.value.scalar[i]) << c.internalType << " component " << i;
        EXPECT_NE(0u, stored.flags & kSubstanceInputChanged);
    }

    // 3 is not among the listed values 2 and 5 and is stored as 2; the listed 5 is stored as
    // given.
    SubstanceInput choice = MakeInput("pattern", 2, kSubstanceInt);
    choice.type = kSubstanceInputEnumeration;
    choice.enumValues = {{2, "stripes"}, {5, "dots"}};
    ProceduralMaterial* material = m_Objects.Material(nullptr, {}, {choice});
    material->SetInputValue("pattern", Scalars(3));
    EXPECT_EQ(2.0f, material->FindInput("pattern")->value.scalar[0]);
    material->SetInputValue("pattern", Scalars(5));
    EXPECT_EQ(5.0f, material->FindInput("pattern")->value.scalar[0]);
    material->SetInputValue("missing", Scalars(1)); // no such input: nothing
}

TEST_F(ProceduralMaterialTest, AnimationUpdatesAtItsRateAndWhenTimeGoesBack)
{
    ProceduralMaterial* material = m_Objects.Material(nullptr, {}, {MakeInput("$time", 1)});
    // The rate is a step in milliseconds: 42 means 0.042 seconds between updates.
    ASSERT_EQ(42, material->GetAnimationUpdateRate());
    const struct
    {
        // From 1.0 to 1.03 is 0.03, too short, so the value stays; 1.043 is 0.043 later and is
        // taken. 0.5 lies before the last update and is taken at once, or a clock set back would
        // freeze the animation until it caught up.
        float time, expected;
    } steps[] = {{1.0f, 1.0f}, {1.03f, 1.0f}, {1.043f, 1.043f}, {0.5f, 0.5f}};
    for (const auto& step : steps)
    {
        material->UpdateAnimation(step.time);
        EXPECT_FLOAT_EQ(step.expected, material->FindInput("$time")->value.scalar[0]) << step.time;
    }
    // A rate of 0 stops the animation, so time 9 leaves the value at 0.5.
    material->SetAnimationUpdateRate(0);
    material->UpdateAnimation(9.0f);
    EXPECT_FLOAT_EQ(0.5f, material->FindInput("$time")->value.scalar[0]);
}

TEST_F(ProceduralMaterialTest, InstancingClonesWithItsFlagsAndLaterItsOutputs)
{
    // InstanceForOwner belongs to the base Material class and makes a procedural clone by way of
    // these hooks.
    ProceduralMaterial::InstallHooks();
    SubstanceArchive* package = m_Objects.Package({{{1, "mortar"}}, {20}});
    ProceduralTexture* prototype = m_Objects.Texture(20);
    prototype->SetName("bricks_diffuse");
    ProceduralMaterial* source = m_Objects.Material(package, {prototype}, {MakeInput("mortar", 1)});
    source->SetPrototypeName("bricks");
    // All of these but 0x20 are found on the clone again.
    source->SetSubstanceFlags(0x4 | 0x8 | 0x10 | 0x20 | 0x80);
    source->SetLoadingBehavior(ProceduralMaterial::kLoadingGenerateLater);

    Rarod::Material* instance = Rarod::Material::InstanceForOwner(source, package, true);
    ASSERT_NE(instance, source);
    m_Objects.Track(instance);
    ASSERT_EQ(CLASS_ProceduralMaterial, instance->GetClassIDOfInstance());
    ProceduralMaterial* clone = static_cast<ProceduralMaterial*>(instance);
    EXPECT_EQ(uint32_t(0x4 | 0x10 | 0x8 | 0x80), clone->GetSubstanceFlags());
    EXPECT_EQ("bricks (Instance)", std::string(clone->GetName()));
    EXPECT_EQ(package, clone->GetSubstancePackage());
    ASSERT_EQ(1u, clone->GetTextures().size());
    EXPECT_EQ(prototype, clone->GetTextures()[0]); // outputs are cloned on the first update

    // Cloning the outputs waits for this call. Even without a service it replaces the shared
    // texture in the clone's list with a texture of its own and clears the pending flag.
    clone->RequestUpdate();
    EXPECT_EQ(0u, clone->GetSubstanceFlags() & ProceduralMaterial::kFlagCloneOutputsPending);
    EXPECT_NE(0u, clone->GetSubstanceFlags() & ProceduralMaterial::kFlagQueuedWhileRunning);
    ProceduralTexture* output = clone->GetTextures()[0];
    ASSERT_NE(output, prototype);
    m_Objects.Track(output);
    EXPECT_EQ(clone, output->GetSubstanceMaterial());
    // The clone keeps the prototype's texture ID so that bindings to the prototype can be switched
    // to it once it has pixels.
    EXPECT_EQ(prototype->GetTextureID(), output->GetPrototypeTextureID());
    EXPECT_EQ("bricks_diffuse", std::string(output->GetName()));
    EXPECT_NE(0, output->GetTextureFlags() & ProceduralTexture::kFlagCloneReplacesPrototype);
    EXPECT_EQ(prototype, source->GetTextures()[0]);
    // ReleaseLinkedData sets the same mark; a clone starts out with it, holding no linked data of
    // its own.
    EXPECT_NE(0u, clone->FindInput("mortar")->flags & kSubstanceInputLinkedDataReleased);
}

TEST_F(ProceduralMaterialTest, RoundTripKeepsInputsHashAndThePrototypeNameRule)
{
    SubstanceArchive* package = m_Objects.Package({{{1, "pattern"}}, {20}});
    ProceduralTexture* texture = m_Objects.Texture(20);
    SubstanceInput input = MakeInput("pattern", 77, kSubstanceInt, 3);
    input.label = "Pattern";
    input.group = "Look";
    input.type = kSubstanceInputEnumeration;
    // An enumeration uses the first component, but all four are stored; the fourth is checked
    // after reading.
    input.value = Scalars(5, 1, 2, 3);
    input.minimum = 1;
    input.maximum = 9;
    input.step = 0.5f;
    input.flags = 0x11;
    input.alteredTexturesUID = {30, 20, 40};
    input.enumValues = {{2, "stripes"}, {5, "dots"}};
    ProceduralMaterial* material = m_Objects.Material(package, {texture}, {input}, "wall");
    material->SetSize(512, 256);
    material->SetSubstanceFlags(0x4 | 0x1);
    material->SetLoadingBehavior(2);
    material->SetAnimationUpdateRate(100);
    for (int i = 0; i < 16; ++i)
        material->GetHash().bytes[i] = uint8_t(i * 7);

    const std::vector<uint8_t> bytes = WriteObjectStream(*material);
    EXPECT_EQ("wall", material->GetPrototypeName()); // the empty name took the material's

    ProceduralMaterial* back = m_Objects.Material(nullptr, {}, {}, "");
    ReadObjectStream(*back, bytes);
    EXPECT_EQ("wall", std::string(back->GetName()));
    EXPECT_EQ("wall", back->GetPrototypeName());
    EXPECT_EQ(512, back->GetWidth());
    EXPECT_EQ(256, back->GetHeight());
    EXPECT_EQ(uint32_t(0x4), back->GetSubstanceFlags()); // reading clears bit 1
    EXPECT_EQ(2, back->GetLoadingBehavior());
    EXPECT_EQ(100, back->GetAnimationUpdateRate());
    ASSERT_EQ(1u, back->GetTextureReferences().size());
    EXPECT_EQ(texture->GetInstanceID(), back->GetTextureReferences()[0].GetInstanceID());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(uint8_t(i * 7), back->GetHash().bytes[i]);
    ASSERT_EQ(1u, back->GetInputs().size());
    const SubstanceInput& read = back->GetInputs()[0];
    EXPECT_EQ("Pattern", read.label);
    EXPECT_EQ("Look", read.group);
    EXPECT_EQ(77u, read.internalIdentifier);
    EXPECT_EQ(3u, read.internalIndex);
    EXPECT_EQ(3.0f, read.value.scalar[3]);
    EXPECT_EQ(0.5f, read.step);
    EXPECT_EQ(std::set<uint32_t>({20, 30, 40}), read.alteredTexturesUID);
    ASSERT_EQ(2u, read.enumValues.size());
    EXPECT_EQ("dots", read.enumValues[1].text);
    // Bit 1 was lost in reading, so it is taken off the original before the two streams are
    // compared byte for byte. That comparison also covers stored fields without a check of their
    // own.
    material->SetSubstanceFlags(0x4);
    EXPECT_EQ(WriteObjectStream(*material), WriteObjectStream(*back));

    // Truncated bytes read without running past them.
    ProceduralMaterial* cut = m_Objects.Material(nullptr, {}, {}, "cut");
    {
        // Reports about the cut stream are swallowed; the check is that reading half the bytes
        // returns.
        ReportCapture quiet;
        ReadObjectStream(*cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    }

    TypeTree tree;
    TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
    build.AddNode("Base", "ProceduralMaterial", nullptr, 0);
    material->TransferTypeTree(build);
    build.EndNode();
    // The order is the layout of the stream, so adding, moving or renaming a field breaks this
    // list.
    const std::vector<std::string> expected = {
        "m_Name",  "m_Shader",   "m_ShaderKeywords", "m_SavedProperties", "m_Width",     "m_Height",
        "m_Textures", "m_Flags", "m_LoadingBehavior", "m_SubstancePackage", "m_Inputs", "m_PrototypeName",
        "m_AnimationUpdateRate", "m_Hash"};
    EXPECT_EQ(expected, ChildNames(tree));
    // m_Hash is the last child and is described as 16 single bytes, not as an array with a length.
    const TypeTree& hash = tree.m_Children.back();
    EXPECT_EQ("Hash128", std::string(hash.m_Type.c_str()));
    ASSERT_EQ(16u, hash.m_Children.size());
    EXPECT_EQ("bytes[15]", std::string(hash.m_Children.back().m_Name.c_str()));
    EXPECT_EQ("UInt8", std::string(hash.m_Children.back().m_Type.c_str()));
}

TEST_F(ProceduralMaterialTest, ReloadFollowsTheTexturesReload)
{
    ProceduralMaterial::InstallHooks();
    ProceduralTexture* texture = m_Objects.Texture(20);
    m_Objects.Material(nullptr, {texture}, {});
    ASSERT_EQ(ProceduralTexture::kUploadPlaceholder, texture->GetUploadState());
    // With the second argument false the textures are released and not uploaded again; with true,
    // below, they are.
    Texture::ReloadAll(true, false, false);
    EXPECT_EQ(ProceduralTexture::kUploadNothing, texture->GetUploadState());

    // Baked pixels come back after a device reset (no service would restore them).
    texture->GetBakedParameters() = TextureParameters{1, 1, 1, kTexFormatRGBA32};
    texture->GetBakedData().resize_initialized(4, 200);
    texture->UploadBaked();
    // Uploading baked pixels drops the stored bytes, so they are put back for the reload to find.
    texture->GetBakedData().resize_initialized(4, 200);
    Texture::ReloadAll(true, true, false);
    EXPECT_EQ(ProceduralTexture::kUploadBaked, texture->GetUploadState());
    EXPECT_EQ(1, texture->GetImageWidth());
}
