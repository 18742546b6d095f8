/*
 * Packs materials through the kit's linker and checks what lands on the materials, the package and
 * the kit's call counts. PackSubstances gives each package to the linker, has ShuffleOutputs
 * reshape the outputs, links, and hangs a counted record on the materials, whose inputs then carry
 * their index in the linked binary. The kit's counters and armed failures are global;
 * substanceKitReset clears them, and the fixture calls it before each test, so counts run from
 * there.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Procedural/Tests/ProceduralTestSupport.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
const SubstancePackageContents kBricks{{{10, "$outputsize"}, {11, "$randomseed"}, {12, "mortar"}}, {20, 21}};

class PackSubstancesTest : public ProceduralTest
{
protected:
    // Mirrors kBricks: the identifiers 10 to 12 and the indices 0 to 2 must match the order of the
    // inputs there, and the textures name its outputs 20 and 21.
    ProceduralMaterial* Bricks(SubstanceArchive* package, const char* name = "bricks")
    {
        return m_Objects.Material(package, {m_Objects.Texture(20), m_Objects.Texture(21, 2)},
                                  {MakeInput("$outputsize", 10, kSubstanceInt2, 0),
                                   MakeInput("$randomseed", 11, kSubstanceInt, 1),
                                   MakeInput("mortar", 12, kSubstanceFloat, 2)},
                                  name);
    }
    bool Failed(ProceduralMaterial* material)
    {
        return (material->GetSubstanceFlags() & ProceduralMaterial::kFlagPackingFailed) != 0;
    }
};

// The level bounds are compared when levels are in use, so callers pass 0 and 0 for a channel
// without them.
bool SameChannel(const SubstanceLinkerChannel& c, uint32_t output, int channel, int levels, float low, float high)
{
    return c.outputIdentifier == output && c.channel == channel && c.useLevels == levels &&
           (!levels || (c.levelLow == low && c.levelHigh == high));
}
} // namespace

TEST_F(PackSubstancesTest, EachKitFailureIsReportedAndMarksTheMaterials)
{
    const struct
    {
        const char* function;
        // Which call of the function fails, counted from 1 after the reset. It matters as well as
        // the name: failing substanceLinkerHandleSelectOutputs at call 1 and at call 3 gives two
        // different messages.
        int nth;
        const char* message;
    } cases[] = {
        {"substanceLinkerContextInit", 1, "Failed to initialize substance linker"},
        {"substanceLinkerContextSetCallback", 1, "Failed to initialize substance linker"},
        {"substanceLinkerHandleInit", 1, "Failed to initialize substance linker"},
        {"substanceLinkerHandlePushAssemblyMemory", 1,
         "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"},
        {"substanceLinkerHandleCreateOutput", 2, "Failed to pack substance (ShuffleOutputs)"},
        {"substanceLinkerHandleSelectOutputs", 1, "Failed to pack substances (substanceLinkerHandleSelectOutputs)"},
        {"substanceLinkerHandleSelectOutputs", 3, "Failed to pack substance (Substance_Linker_Select_Select)"},
        {"substanceLinkerHandleLink", 1, "Failed to pack substances (substanceLinkerHandleLink)"},
        {"substanceHandleInit", 1, "Failed to pack substances (substanceHandleInit)"},
        {"substanceHandleGetInputDesc", 1, "Failed to pack substances (SubstanceInputDesc)"},
    };
    for (const auto& c : cases)
    {
        // Each case needs a fresh material, because the failure flag stays on it.
        ProceduralMaterial* material = Bricks(m_Objects.Package(kBricks));
        substanceKitReset();
        substanceKitFailCall(c.function, c.nth);
        {
            ReportCapture capture;
            PackSubstances({material});
            EXPECT_EQ(1, capture.Count(c.message)) << c.function << " " << c.nth;
        }
        EXPECT_TRUE(Failed(material)) << c.function;
        EXPECT_EQ(nullptr, material->GetLinkedData());
        EXPECT_FALSE(material->GetSubstancePackage()->WasGivenToLinker());
        // Zero here means that whatever the kit had created before the failing call was released
        // on the way out.
        EXPECT_EQ(0, substanceKitLiveObjects()) << c.function;

        // Marked for good: a later pack reports nothing and packs nothing.
        substanceKitReset();
        ReportCapture quiet;
        PackSubstances({material});
        EXPECT_EQ("", quiet.Stop());
        EXPECT_EQ(0, substanceKitCallCount("substanceLinkerHandlePushAssemblyMemory"));
    }
}

TEST_F(PackSubstancesTest, MaterialsPackedTogetherShareOneRecordAndCollisionsAreRenumbered)
{
    SubstanceArchive* bricks = m_Objects.Package(kBricks);
    ProceduralMaterial* a = Bricks(bricks, "a");
    ProceduralMaterial* b = Bricks(bricks, "b");
    // Another package whose identifiers collide with the first one's.
    SubstanceArchive* tiles = m_Objects.Package({{{12, "grout"}}, {20}});
    // Input 12 and output 20 exist in both packages, so within one link the later ones need new
    // numbers.
    ProceduralTexture* tile = m_Objects.Texture(20);
    ProceduralMaterial* c = m_Objects.Material(tiles, {tile}, {MakeInput("grout", 12)}, "c");

    PackSubstances({a, b, c});
    EXPECT_EQ(2, substanceKitCallCount("substanceLinkerHandlePushAssemblyMemory")); // bricks given once
    ASSERT_NE(nullptr, a->GetLinkedData());
    EXPECT_EQ(a->GetLinkedData(), b->GetLinkedData());
    EXPECT_EQ(a->GetLinkedData(), c->GetLinkedData());
    EXPECT_EQ(3, a->GetLinkedData()->count);
    EXPECT_FALSE(bricks->WasGivenToLinker());
    const SubstanceInput& grout = c->GetInputs()[0];
    EXPECT_NE(12u, grout.shuffledIdentifier);
    EXPECT_GE(grout.kitInputIndex, 0);
    EXPECT_EQ(2, a->GetInputs()[2].kitInputIndex);
    // The package's own number stays 20, since it is part of the texture's UID; the selection
    // carries the new one.
    EXPECT_EQ(20u, tile->GetPackageOutputID());
    EXPECT_NE(20u, tile->GetSelectionID()); // the renumbered output was selected

    // Two releases bring the count from 3 to 1 and leave the record usable for c; the last release
    // frees it, and no kit object is left.
    a->ReleaseLinkedData();
    b->ReleaseLinkedData();
    ASSERT_NE(nullptr, c->GetLinkedData());
    EXPECT_EQ(1, c->GetLinkedData()->count);
    EXPECT_NE(0u, a->GetInputs()[0].flags & kSubstanceInputLinkedDataReleased);
    c->ReleaseLinkedData();
    EXPECT_EQ(0, substanceKitLiveObjects());
}

TEST_F(PackSubstancesTest, InputsWithoutKitIdentifiersAreDescribedFromTheirPackage)
{
    ProceduralMaterial* material = Bricks(m_Objects.Package(kBricks));
    // Without identifiers the pack has to look them up by index in the package: index 1 gives 11
    // and index 2 gives 12.
    for (SubstanceInput& input : material->GetInputs())
        input.internalIdentifier = 0;
    PackSubstances({material});
    ASSERT_NE(nullptr, material->GetLinkedData());
    EXPECT_EQ(11u, material->GetInputs()[1].internalIdentifier);
    EXPECT_EQ(12u, material->GetInputs()[2].internalIdentifier);
    EXPECT_EQ(2, substanceKitCallCount("substanceLinkerContextInit"));
}

TEST_F(PackSubstancesTest, ASingleCloneCachesItsBinaryInThePackage)
{
    SubstanceArchive* bricks = m_Objects.Package(kBricks);
    ProceduralMaterial* first = Bricks(bricks);
    // The prototype name is the key under which the package keeps the binary, so the second clone
    // must carry the same one to find it.
    first->SetPrototypeName("bricks");
    first->SetSubstanceFlags(ProceduralMaterial::kFlagClone);
    PackSubstances({first});
    ASSERT_NE(nullptr, first->GetLinkedData());
    size_t size = 0;
    const uint8_t* cached = bricks->FindLinkedBinary("bricks", &size);
    ASSERT_NE(nullptr, cached);
    EXPECT_EQ(cached, first->GetLinkedData()->data);
    // The record points into the package's copy and does not own it, so the package must outlive
    // the records made from it.
    EXPECT_FALSE(first->GetLinkedData()->ownsData);

    ProceduralMaterial* second = Bricks(bricks);
    second->SetPrototypeName("bricks");
    second->SetSubstanceFlags(ProceduralMaterial::kFlagClone);
    PackSubstances({second});
    EXPECT_EQ(1, substanceKitCallCount("substanceLinkerHandleLink")); // the cached binary was used
    ASSERT_NE(nullptr, second->GetLinkedData());
    EXPECT_EQ(cached, second->GetLinkedData()->data);

    ReportCapture capture;
    EXPECT_FALSE(bricks->SaveLinkedBinary("bricks", cached, size));
    EXPECT_EQ(1, capture.Count("Trying to save linked substance data to a package that already has it"));
}

TEST_F(PackSubstancesTest, ChangingAFixedInputPacksAgainAtOnce)
{
    ProceduralMaterial* material = Bricks(m_Objects.Package(kBricks));
    material->SetSubstanceFlags(ProceduralMaterial::kFlagFixedSizeAndSeed);
    PackSubstances({material});
    // The two constants are $outputsize and $randomseed. They leave the binary's inputs, so mortar
    // moves from index 2 to 0.
    EXPECT_EQ(2, substanceKitCallCount("substanceLinkerHandleSetConstantInput"));
    ASSERT_NE(nullptr, material->GetLinkedData());
    EXPECT_EQ(-1, material->GetInputs()[0].kitInputIndex); // fixed into the binary
    EXPECT_EQ(0, material->GetInputs()[2].kitInputIndex);

    // mortar is still a live input, so applying a value needs no second link; $outputsize is a
    // constant, so its change drops the flag and links again.
    material->ApplyInputValue("mortar", Scalars(0.5f));
    EXPECT_EQ(1, substanceKitCallCount("substanceLinkerHandleLink"));
    material->ApplyInputValue("$outputsize", Scalars(10, 10));
    EXPECT_EQ(2, substanceKitCallCount("substanceLinkerHandleLink"));
    EXPECT_EQ(0u, material->GetSubstanceFlags() & ProceduralMaterial::kFlagFixedSizeAndSeed);
    ASSERT_NE(nullptr, material->GetLinkedData());
    EXPECT_EQ(0, material->GetInputs()[0].kitInputIndex); // now a linked input
}

TEST_F(PackSubstancesTest, OutputsAreReshapedByUsageModeTypeAndAlphaSource)
{
    // ShuffleOutputs works on a handle that already holds the package, so the test first does
    // these linker steps itself.
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;
    ASSERT_EQ(0, substanceLinkerContextInit(&context, kSubstanceLinkerApiVersion, kSubstanceLinkerPlatform));
    ASSERT_EQ(0, substanceLinkerHandleInit(&handle, context));
    const std::vector<uint8_t> bytes = WriteSubstancePackage(kBricks);
    ASSERT_EQ(0, substanceLinkerHandlePushAssemblyMemory(handle, bytes.data(), bytes.size()));

    // Reshapes one texture as the first output of a new material and returns the layout the kit
    // recorded last. The selection stays at package output 20, while the current ID becomes that
    // of the output created from it.
    const auto shuffle = [&](ProceduralTexture* texture, std::vector<ProceduralTexture*> others = {}) {
        others.insert(others.begin(), texture);
        ProceduralMaterial* material = m_Objects.Material(nullptr, others, {});
        EXPECT_TRUE(ShuffleOutputs(*material, handle));
        EXPECT_EQ(20u, texture->GetSelectionID());
        EXPECT_NE(20u, texture->GetCurrentOutputID());
        return substanceKitLastShuffle();
    };
    // Usage 3 fills the first three channels from source channel 1 with levels from 1 down to 0,
    // which reverses it, and the fourth from source channel 0 unreversed.
    SubstanceLinkerShuffle s = shuffle(m_Objects.Texture(20, 1, 0, 3));
    EXPECT_EQ(7, substanceKitLastShuffleFormat()); // PVRTC4_RGBA
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(SameChannel(s.channels[i], 20, 1, 1, 1, 0)) << i;
    EXPECT_TRUE(SameChannel(s.channels[3], 20, 0, 1, 0, 1));

    // Usage 4 keeps the four channels in place and reverses channel 1 alone.
    s = shuffle(m_Objects.Texture(20, 1, 1, 4));
    EXPECT_EQ(0, substanceKitLastShuffleFormat()); // RGBA32
    EXPECT_TRUE(SameChannel(s.channels[0], 20, 0, 1, 0, 1));
    EXPECT_TRUE(SameChannel(s.channels[1], 20, 1, 1, 1, 0));
    EXPECT_TRUE(SameChannel(s.channels[2], 20, 2, 1, 0, 1));
    EXPECT_TRUE(SameChannel(s.channels[3], 20, 3, 1, 0, 1));

    s = shuffle(m_Objects.Texture(20, 5));
    EXPECT_TRUE(SameChannel(s.channels[3], 20, 0, 0, 0, 0)); // type 5 takes alpha from red

    ProceduralTexture* argb = m_Objects.Texture(20, 1);
    // In ARGB order the slots shift by one: slot 0 takes source channel 3 and slot 1 takes channel
    // 0.
    argb->SetDerivedFormat(kTexFormatARGB32);
    s = shuffle(argb);
    EXPECT_TRUE(SameChannel(s.channels[0], 20, 3, 0, 0, 0)); // alpha first
    EXPECT_TRUE(SameChannel(s.channels[1], 20, 0, 0, 0, 0));

    // Alpha from another output of the material, whose inputs then change this one too.
    ProceduralTexture* diffuse = m_Objects.Texture(20, 1);
    // The alpha source names an output type: 2 is the type of the height texture, whose package
    // output is 21.
    diffuse->SetAlphaSource(2);
    ProceduralTexture* height = m_Objects.Texture(21, 2);
    SubstanceInput bumps = MakeInput("bumps", 12);
    bumps.alteredTexturesUID = {21};
    // height comes first, so its reshaped output already exists when the diffuse layout takes
    // channel 0 of it as alpha.
    ProceduralMaterial* material = m_Objects.Material(nullptr, {height, diffuse}, {bumps});
    ASSERT_TRUE(ShuffleOutputs(*material, handle));
    s = substanceKitLastShuffle(); // the diffuse output's layout came last
    EXPECT_TRUE(SameChannel(s.channels[3], height->GetCurrentOutputID(), 0, 0, 0, 0));
    EXPECT_NE(0, diffuse->GetTextureFlags() & ProceduralTexture::kFlagChangedByInputs);
    // bumps altered 21 alone; diffuse now shows part of 21, so 20 joins the set.
    EXPECT_EQ(std::set<uint32_t>({20, 21}), material->GetInputs()[0].alteredTexturesUID);

    substanceLinkerHandleRelease(handle);
    substanceLinkerContextRelease(context);
}
