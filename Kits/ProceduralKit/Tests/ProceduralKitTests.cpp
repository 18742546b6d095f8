/*
 * Exercises the package format, the linker and the failure controls through the public functions.
 * Linker sets up a context and handle with Remember as the collision callback, and each test
 * pushes bytes made from kBricks by the package writer. What the callback hears lands in the
 * global g_Remapped, which outlives a single test, so a test that reads it has to clear it first.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Kits/ProceduralKit/ProceduralKit.h"
#include "Kits/ProceduralKit/ProceduralKitPackage.h"

namespace
{
// Indexed by the callback's kind, 0 for outputs and 1 for inputs, as (old, new) pairs. Global
// because the callback receives no user pointer.
std::vector<std::pair<uint32_t, uint32_t>> g_Remapped[2];

void Remember(SubstanceLinkerHandle*, int kind, uint32_t oldId, uint32_t newId)
{
    g_Remapped[kind].push_back({oldId, newId});
}

struct Linker
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;
    Linker()
    {
        // Comes first so that a failure left pending by another test cannot hit the setup, and
        // call counts start at zero.
        substanceKitReset();
        // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used
        // in a constructor.
        EXPECT_EQ(0, substanceLinkerContextInit(&context, kSubstanceLinkerApiVersion, kSubstanceLinkerPlatform));
        EXPECT_EQ(0, substanceLinkerContextSetCallback(context, kSubstanceLinkerCallbackUIDCollision,
                                                       reinterpret_cast<void*>(&Remember)));
        EXPECT_EQ(0, substanceLinkerHandleInit(&handle, context));
    }
    ~Linker()
    {
        // The handle goes before the context it points to.
        substanceLinkerHandleRelease(handle);
        substanceLinkerContextRelease(context);
    }
    int Push(const std::vector<uint8_t>& bytes)
    {
        return substanceLinkerHandlePushAssemblyMemory(handle, bytes.data(), bytes.size());
    }
};

const SubstancePackageContents kBricks{{{10, "$outputsize"}, {11, "$randomseed"}, {12, "mortar"}}, {20, 21}};
} // namespace

TEST(ProceduralKit, PackagesRoundTripAndBrokenOnesAreRefused)
{
    const std::vector<uint8_t> bytes = WriteSubstancePackage(kBricks);
    SubstancePackageContents back;
    ASSERT_TRUE(ReadSubstancePackage(bytes.data(), bytes.size(), back));
    ASSERT_EQ(3u, back.inputs.size());
    EXPECT_EQ("mortar", back.inputs[2].name);
    EXPECT_EQ(std::vector<uint32_t>({20, 21}), back.outputs);
    // Covers every proper prefix, from no bytes up to one byte short.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(ReadSubstancePackage(bytes.data(), cut, back)) << cut;
    std::vector<uint8_t> huge = bytes;
    // The count is stored low byte first at offset 4, so 3 becomes 0x7f0000ff, while the 64 bytes
    // after it hold at most 8 inputs.
    huge[4] = 0xff; // an input count the bytes cannot hold
    huge[7] = 0x7f;
    EXPECT_FALSE(ReadSubstancePackage(huge.data(), huge.size(), back));
    EXPECT_FALSE(ReadSubstanceBinary(bytes.data(), bytes.size(), back)); // a package is no binary
}

TEST(ProceduralKit, CollidingIdentifiersAreRenumberedAtPushAndConstantsLeaveTheInputs)
{
    g_Remapped[0].clear();
    g_Remapped[1].clear();
    {
        // The inner block releases the linker's context and handle before the live count is
        // checked below.
        Linker linker;
        ASSERT_EQ(0, linker.Push(WriteSubstancePackage(kBricks)));
        EXPECT_TRUE(g_Remapped[0].empty() && g_Remapped[1].empty());
        // Both identifiers are taken. The counter stands at 22 after the first push, so input 12
        // becomes 22 and output 21 becomes 23.
        ASSERT_EQ(0, linker.Push(WriteSubstancePackage({{{12, "mortar"}}, {21}})));
        ASSERT_EQ(1u, g_Remapped[1].size());
        EXPECT_EQ(12u, g_Remapped[1][0].first);
        ASSERT_EQ(1u, g_Remapped[0].size());
        EXPECT_EQ(21u, g_Remapped[0][0].first);
        const uint32_t renumberedOutput = g_Remapped[0][0].second;
        EXPECT_NE(renumberedOutput, 21u);

        const uint32_t words[4] = {0x3f800000, 0, 0, 0};
        ASSERT_EQ(0, substanceLinkerHandleSetConstantInput(linker.handle, 10, words));
        EXPECT_NE(0, substanceLinkerHandleSetConstantInput(linker.handle, 999, words));
        EXPECT_NE(0, substanceLinkerHandleSelectOutputs(linker.handle, kSubstanceSelectOne, 999));
        ASSERT_EQ(0, substanceLinkerHandleSelectOutputs(linker.handle, kSubstanceSelectOne, renumberedOutput));
        const void* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(0, substanceLinkerHandleLink(linker.handle, &data, &size));

        SubstanceContext* context = nullptr;
        ASSERT_EQ(0, substanceContextInit(&context));
        SubstanceHandle* handle = nullptr;
        ASSERT_EQ(0, substanceHandleInit(&handle, context, data, size, nullptr));
        std::vector<uint32_t> described;
        SubstanceInputDescription description;
        // Ends at the first index past the last input, where the call fails.
        for (uint32_t i = 0; substanceHandleGetInputDesc(handle, i, &description) == 0; ++i)
            described.push_back(description.identifier);
        // Input 10 is gone because it was made constant; the rest keep push order, the renumbered
        // one last.
        EXPECT_EQ(std::vector<uint32_t>({11, 12, g_Remapped[1][0].second}), described);
        substanceHandleRelease(handle);
        substanceContextRelease(context);
    }
    EXPECT_EQ(0, substanceKitLiveObjects());
}

TEST(ProceduralKit, TestsMakeTheNthCallFail)
{
    Linker linker;
    const std::vector<uint8_t> bytes = WriteSubstancePackage(kBricks);
    // The count is zero after the constructor's reset, so this aims at the second push; the third
    // succeeds, and the failed one is still counted.
    substanceKitFailCall("substanceLinkerHandlePushAssemblyMemory", 2);
    EXPECT_EQ(0, linker.Push(bytes));
    EXPECT_NE(0, linker.Push(bytes));
    EXPECT_EQ(0, linker.Push(bytes));
    EXPECT_EQ(3, substanceKitCallCount("substanceLinkerHandlePushAssemblyMemory"));
    // Refused before the pointer is written, so linker.context still holds the context that the
    // destructor releases.
    EXPECT_NE(0, substanceLinkerContextInit(&linker.context, 1, kSubstanceLinkerPlatform)); // wrong version
}
