/*
 * Pins the identifier of each graph port to the CRC-32 of its name, with zlib as the independent
 * reference. The first test reads the name table from several threads and then checks it entry by
 * entry; the second holds the engine's own CRC routine to zlib's table and results.
 */
#include <gtest/gtest.h>
#include <zlib.h>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/Motrix/GraphPortNames.h"
#include "Runtime/Utilities/Crc32.h"

using namespace motrix;

TEST(GraphPortNames, IdentifiersAreTheNamesCrc32)
{
    // Eight threads race the first call and see one table.
    std::vector<const GraphPortName*> seen(8);
    // Each thread writes only its own slot of both vectors, so no lock is needed.
    std::vector<uint32_t> last(8);
    {
        // The inner scope ends the threads before the results are read; destroying a thread that
        // was not joined would terminate the program.
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&, i] {
                // Asking for the last port first would expose a table that became visible before
                // it was full.
                last[i] = GetGraphPortId(kGraphPortCount - 1);
                seen[i] = GraphPortNameTable();
            });
        for (std::thread& t : threads)
            t.join();
    }
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(seen[0], seen[i]);
        EXPECT_EQ(0xB429534Du, last[i]);
    }

    const GraphPortName* table = GraphPortNameTable();
    EXPECT_STREQ("T", table[0].m_Name);
    EXPECT_EQ(0xBE047A60u, GetGraphPortId(0));
    EXPECT_STREQ("GravityWeight", table[kGravityWeightPort].m_Name);
    EXPECT_EQ(0x7D7FBE84u, GetGraphPortId(kGravityWeightPort));
    EXPECT_STREQ("LeftFoot.WeightT", table[67].m_Name);
    EXPECT_EQ(0x8A28AAFDu, GetGraphPortId(67));
    EXPECT_STREQ("PositionX", table[kPositionXPort].m_Name);
    EXPECT_EQ(0xF8D29E9Fu, GetGraphPortId(kPositionXPort));
    EXPECT_STREQ("ScaleZ", table[101].m_Name);
    for (int i = 0; i < kGraphPortCount; ++i)
    {
        const char* name = table[i].m_Name;
        // An assert, since strlen below would read through a null name.
        ASSERT_NE(nullptr, name) << i;
        EXPECT_EQ(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name), uInt(strlen(name)))), table[i].m_ID)
            << name;
        // Comparing with earlier entries only meets each pair once.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(table[j].m_ID, table[i].m_ID) << name;
    }
}

TEST(GraphPortNames, TheEngineCrcIsZlibs)
{
    const uint32_t* bytes = Crc32Table();
    const z_crc_t* reference = get_crc_table();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(uint32_t(reference[i]), bytes[i]) << i;
    const char text[] = "The quick brown fox jumps over the lazy dog";
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    const uint32_t whole = UpdateCrc32(0, p, strlen(text));
    EXPECT_EQ(0x414FA339u, whole);
    // The finished CRC of the first 10 bytes must serve as the seed for the rest.
    EXPECT_EQ(whole, UpdateCrc32(UpdateCrc32(0, p, 10), p + 10, strlen(text) - 10));
    EXPECT_EQ(0u, UpdateCrc32(0, p, 0));
}
