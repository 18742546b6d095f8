/*
 * Checks the global tables that shaders share: property IDs, tags, keywords and the global
 * property sheet. The tables live as long as the process, and IDs and indices depend on what was
 * asked for earlier, so the tests empty or initialize them at set points and expect exact numbers.
 * Property IDs are the exception to starting over, because their counter runs on after a cleanup.
 * A test that leaves names behind can shift the numbers another one expects when both run in one
 * process.
 */
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderKeywords.h"

// First in this file: under ctest every test runs in a process of its own.
TEST(FastPropertyName, OrdinaryNamesNumberFromZeroAndBuiltinsKeepTheirTable)
{
    EXPECT_EQ(FastPropertyName::InternName("_MainTex"), 0);
    EXPECT_EQ(FastPropertyName::InternName("_Color"), 1);
    EXPECT_EQ(FastPropertyName::InternName("_MainTex"), 0);

    int index = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("_Time", index));
    // The two top bits tell the kind and the rest is the index in the built-in table: 01 for
    // vectors, 10 for matrices, 11 for textures. A vector at index 3 would get 0x40000003.
    EXPECT_EQ(FastPropertyName::InternName("_Time"), int(0x40000000u | uint32_t(index)));
    ASSERT_TRUE(FindBuiltinMatrixParam("_WorldToCamera", index));
    const int matrixId = FastPropertyName::InternName("_WorldToCamera");
    EXPECT_EQ(matrixId, int(0x80000000u | uint32_t(index)));
    ASSERT_TRUE(FindBuiltinTextureParam("rarod_Lightmap", index));
    const int textureId = FastPropertyName::InternName("rarod_Lightmap");
    EXPECT_EQ(textureId, int(0xC0000000u | uint32_t(index)));
    // Built-ins do not move the ordinary counter.
    EXPECT_EQ(FastPropertyName::InternName("_BumpMap"), 2);

    // As a bit pattern -1 has both top bits set, just like a built-in texture, so it needs to be
    // told apart from one.
    EXPECT_STREQ(FastPropertyName::NameOf(-1), "<noninit>");
    EXPECT_STREQ(FastPropertyName::NameOf(1), "_Color");
    EXPECT_STREQ(FastPropertyName::NameOf(12345), "<noninit>");
    EXPECT_STREQ(FastPropertyName::NameOf(FastPropertyName::InternName("_Time")), "_Time");
    EXPECT_STREQ(FastPropertyName::NameOf(matrixId), "_WorldToCamera");
    EXPECT_STREQ(FastPropertyName::NameOf(textureId), "rarod_Lightmap");

    // After a cleanup no ID is handed out twice.
    FastPropertyName::Cleanup();
    // IDs 0, 1 and 2 were given out before the cleanup, so the next is 3. An old ID still held
    // somewhere can then never come to mean a new name.
    EXPECT_EQ(FastPropertyName::InternName("_Other"), 3);
    EXPECT_STREQ(FastPropertyName::NameOf(matrixId), "_WorldToCamera");
    FastPropertyName::Cleanup();
}

// The loading thread interns a material's names while the main thread interns its own.
TEST(FastPropertyName, NamesInternedFromSeveralThreadsAtOnceGetOneIdEach)
{
    constexpr int kNames = 2000, kThreads = 4;
    // The rows are sized beforehand and each thread writes to its own, so the test itself needs no
    // lock and any clash lies in InternName.
    std::vector<std::vector<int>> ids(kThreads, std::vector<int>(kNames));
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing t while the threads
    // run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kNames; ++i)
                ids[t][i] = FastPropertyName::InternName(("_Threaded" + std::to_string(i)).c_str());
        });
    // The results may be read only after every thread has been joined.
    for (std::thread& thread : threads)
        thread.join();
    std::set<int> distinct;
    for (int i = 0; i < kNames; ++i)
    {
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(ids[t][i], ids[0][i]) << i;
        // Equal rows show one ID per name; the set shows the reverse, as two names sharing an ID
        // would leave it smaller than 2000.
        distinct.insert(ids[0][i]);
        ASSERT_STREQ(FastPropertyName::NameOf(ids[0][i]), ("_Threaded" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(distinct.size(), size_t(kNames));
    FastPropertyName::Cleanup();
}

TEST(ShaderTags, OneCaseInsensitiveTableKeepsTheFirstSpelling)
{
    const int queue = ShaderScript::TagID("Queue");
    EXPECT_EQ(ShaderScript::TagID("QUEUE"), queue);
    EXPECT_EQ(ShaderScript::TagName(queue), "Queue");
    const int transparent = ShaderScript::TagID("Transparent");
    // The next free number follows directly, which shows that asking for "QUEUE" used up no ID.
    EXPECT_EQ(transparent, queue + 1);
    EXPECT_EQ(ShaderScript::TagName(transparent), "Transparent");
    EXPECT_EQ(ShaderScript::TagName(9999), "<unknown tag>");
}

TEST(ShaderGlobals, InitKeepsTheSheetAndCleanupFreesEverything)
{
    ShaderScript::InitGlobals();
    ShaderScript::PropertySheet* sheet = ShaderScript::gGlobalPropertySheet;
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(&ShaderScript::GlobalPropertySheet(), sheet);
    // A second init must not replace the sheet, since others may hold its address.
    ShaderScript::InitGlobals();
    EXPECT_EQ(ShaderScript::gGlobalPropertySheet, sheet);
    EXPECT_EQ(ShaderScript::gGlobalMaximumLOD, 2147483647);
    EXPECT_EQ(ShaderScript::gGlobalFogMode, 0);
    ASSERT_NE(ShaderScript::gDefaultTexEnvs, nullptr);
    // The array is indexed by texture dimension: entry d is bound and declared as d, with texture
    // 0.
    for (int d = 0; d < kDefaultTexEnvCount; ++d)
    {
        EXPECT_EQ(ShaderScript::gDefaultTexEnvs[d].GetBoundDimension(), d);
        EXPECT_EQ(ShaderScript::gDefaultTexEnvs[d].GetDeclaredDimension(), d);
        EXPECT_EQ(ShaderScript::gDefaultTexEnvs[d].GetBoundTextureID(), GfxTextureId(0));
    }

    // Puts something in each table, so that the checks after the cleanup have something to find
    // gone.
    ShaderScript::TagID("LightMode");
    ShaderScript::gCurrentShaderName = "Diffuse";
    ShaderKeywordIndex("MY_KEYWORD");
    ShaderScript::CleanupGlobals();
    EXPECT_EQ(ShaderScript::gGlobalPropertySheet, nullptr);
    EXPECT_EQ(ShaderScript::gDefaultTexEnvs, nullptr);
    EXPECT_EQ(ShaderScript::TagName(0), "<unknown tag>");
    EXPECT_TRUE(ShaderScript::gCurrentShaderName.empty());
    EXPECT_EQ(ShaderKeywordCount(), 0);

    // A later init makes everything afresh; graphics start-up reaches it
    // through the engine's hook.
    EngineServiceHooks hooks;
    ShaderScript::InstallGlobalsHooks(hooks);
    ASSERT_NE(hooks.initializeShaderGlobals, nullptr);
    // Called through the hook after a cleanup, so the sheet checked next must be a new one.
    hooks.initializeShaderGlobals();
    EXPECT_NE(ShaderScript::gGlobalPropertySheet, nullptr);
    ShaderScript::CleanupGlobals();
}

TEST(ShaderKeywords, BuiltinIndicesWhicheverNameIsAskedFirst)
{
    // A late built-in, the first built-in and a name that is not built in: the table must fill the
    // same way whichever of them triggers it.
    const char* const firsts[] = {"HDR_LIGHT_PREPASS_ON", "SPOT", "SOMETHING_NEW"};
    for (const char* first : firsts)
    {
        // Empties the table, so that each round really begins with its own first name.
        ShutdownShaderKeywords();
        const int firstIndex = ShaderKeywordIndex(first);
        EXPECT_EQ(ShaderKeywordIndex("SPOT"), 0) << first;
        EXPECT_EQ(ShaderKeywordIndex("SHADOWS_SCREEN"), 7) << first;
        EXPECT_EQ(ShaderKeywordIndex("HDR_LIGHT_PREPASS_ON"), 18) << first;
        EXPECT_EQ(ShaderKeywordIndex(first), firstIndex) << first;
    }
    ShutdownShaderKeywords();
}

TEST(ShaderKeywords, NewNamesFollowTheStartupOnesAndTheTableStopsAt64)
{
    ShutdownShaderKeywords();
    EXPECT_EQ(ShaderKeywordIndex("ENABLE_LOD_FADE"), 19);
    EXPECT_EQ(ShaderKeywordIndex("FOG_ON"), 20);
    EXPECT_EQ(ShaderKeywordIndex("FOG_ON"), 20);
    EXPECT_EQ(ShaderKeywordIndex("spot"), 21); // case matters
    // Names and indices are made to agree, so KW_40 below has index 40. The loop fills the last
    // places, 22 to 63.
    for (int i = 22; i < 64; ++i)
        EXPECT_EQ(ShaderKeywordIndex(("KW_" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(ShaderKeywordCount(), 64);
    // 64 is one past the last valid index and stands for a full table; the name is not stored, so
    // the count stays put.
    EXPECT_EQ(ShaderKeywordIndex("ONE_TOO_MANY"), 64);
    EXPECT_EQ(ShaderKeywordCount(), 64);

    const char* const overflow[] = {"ONE_TOO_MANY"};
    ShaderKeywordSet set = ShaderKeywordSet::FromNames(overflow, 1);
    EXPECT_TRUE(set.IsEmpty());

    const char* const names[] = {"SPOT", "KW_40", "ONE_TOO_MANY"};
    set = ShaderKeywordSet::FromNames(names, 3);
    // SPOT has index 0 and sets bit 0 of the low word. KW_40 falls in the high word at bit 40 - 32
    // = 8, which is 256. The name without a place adds nothing.
    EXPECT_EQ(set.LowWord(), 1u);
    EXPECT_EQ(set.HighWord(), 1u << (40 - 32));
    EXPECT_EQ(set.Mask(), (uint64_t(1) << 40) | 1u);
    EXPECT_TRUE(set.IsEnabled(40));
    set.Disable(40);
    // Indices outside 0 to 63 must be ignored; used as a shift count they would be undefined.
    // After Disable(40) just bit 0 is left, so the mask is 1.
    set.Enable(64);
    set.Disable(-1);
    EXPECT_EQ(set.Mask(), 1u);
    EXPECT_FALSE(set.IsEnabled(64));
    ShutdownShaderKeywords();
}
