/*
 * Pins down the table's byte format from three sides: the exact bytes written, the round trip, and
 * the refusal of damaged input. All three start from the same small table, so a change to
 * SmallTable also changes the expected bytes, which are written out by hand.
 */
#include <gtest/gtest.h>
#include "Kits/RakNet/DS_Table.h"

using DataStructures::Table;
using DataStructures::TableSerializer;

namespace
{
// Has one column of each type, one filled row and one empty row, so both forms of a cell occur.
Table SmallTable()
{
    Table table;
    table.AddColumn("n", Table::NUMERIC);
    table.AddColumn("t", Table::STRING);
    table.AddColumn("b", Table::BINARY);
    Table::Row& row = table.AddRow(7);
    row.cells[0].Set(2.0);
    row.cells[1].Set("hi");
    // The length is given because the value contains a zero byte, where a C string would end.
    row.cells[2].Set("\x01\x00\x02", 3);
    table.AddRow(9); // every cell empty
    return table;
}
} // namespace

TEST(TableSerializerTest, WritesTheDocumentedBytes)
{
    RakNet::BitStream out;
    TableSerializer::SerializeTable(SmallTable(), out);
    std::vector<unsigned char> expected = {
        0, 3,                                    // columns
        0, 1, 'n', 0, 0, 1, 't', 1, 0, 1, 'b', 2, // name and type each
        0, 0, 0, 2,                              // rows
        0, 0, 0, 7,                              // row id
        0, 0x40, 0, 0, 0, 0, 0, 0, 0,            // 2.0
        0, 0, 0, 0, 2, 'h', 'i',                 // text
        0, 0, 0, 0, 3, 1, 0, 2,                  // binary
        0, 0, 0, 9, 1, 1, 1};                    // empty cells
    EXPECT_EQ(std::vector<unsigned char>(out.GetData(), out.GetData() + out.GetLength()), expected);
}

TEST(TableSerializerTest, ReadsBackWhatItWrote)
{
    RakNet::BitStream out;
    TableSerializer::SerializeTable(SmallTable(), out);
    Table in;
    ASSERT_TRUE(TableSerializer::DeserializeTable(out.GetData(), unsigned(out.GetLength()), in));
    ASSERT_EQ(in.GetColumns().size(), 3u);
    ASSERT_EQ(in.GetRows().size(), 2u);
    const Table::Row& row = in.GetRows()[0];
    EXPECT_EQ(row.rowId, 7u);
    EXPECT_EQ(row.cells[0].i, 2.0);
    EXPECT_STREQ(row.cells[1].c, "hi");
    ASSERT_EQ(row.cells[2].BinaryLength(), 3);
    // Compared by length, since a C string comparison would stop at the zero in the middle.
    EXPECT_EQ(std::string(row.cells[2].c, 3), std::string("\x01\x00\x02", 3));
    for (const Table::Cell& cell : in.GetRows()[1].cells)
        EXPECT_TRUE(cell.isEmpty);

    Table copy = in; // cells copy their bytes
    // Distinct pointers show that the copy has its own buffer instead of sharing one with the
    // source table.
    EXPECT_NE(copy.GetRows()[0].cells[2].c, row.cells[2].c);
    EXPECT_EQ(std::string(copy.GetRows()[0].cells[2].c, 3), std::string("\x01\x00\x02", 3));
}

TEST(TableSerializerTest, RefusesEveryTruncationAndImpossibleCounts)
{
    RakNet::BitStream out;
    TableSerializer::SerializeTable(SmallTable(), out);
    // Tries each proper prefix of the 53 bytes, from none up to 52, so a cut inside any field is
    // covered.
    for (size_t n = 0; n < out.GetLength(); ++n)
    {
        Table in;
        EXPECT_FALSE(TableSerializer::DeserializeTable(out.GetData(), unsigned(n), in)) << n;
        // A refusal must not leave a half-read table behind.
        EXPECT_TRUE(in.GetRows().empty() && in.GetColumns().empty());
    }
    // A row count far beyond the bytes, a cell length past the end, a bad type.
    const std::vector<std::vector<unsigned char>> bad = {
        {0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
        {0, 1, 0, 1, 't', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0x7F, 0xFF, 0xFF, 0xFF, 'x'},
        {0, 1, 0, 1, 't', 9, 0, 0, 0, 0},
        {0, 1, 0, 1, 't', 1, 0, 0, 0, 1, 0, 0, 0, 1, 5}};
    // The last entry is a cell whose leading byte is 5, where the format writes 0 for a value and
    // 1 for an empty cell.
    for (const auto& bytes : bad)
    {
        Table in;
        EXPECT_FALSE(TableSerializer::DeserializeTable(bytes.data(), unsigned(bytes.size()), in));
    }
}
