#pragma once
// The kit's database table: typed columns, rows with an identifier and one
// cell per column, and the table's serialized form as the database server
// sends it in a query reply.
//
// Serialized table: uint16 column count; per column its name (uint16 length
// and bytes) and type (uint8); uint32 row count; per row its uint32
// identifier and one cell per column. A cell is one byte "empty" (1) or
// "set" (0); a set number is a double (8 bytes), a set text or binary value
// a uint32 length and the bytes. All numbers big-endian.
#include <string>
#include <vector>
#include "Kits/RakNet/BitStream.h"

namespace DataStructures
{
class Table
{
public:
    enum ColumnType
    {
        NUMERIC = 0,
        STRING = 1,
        BINARY = 2
    };

    // One value. A number lives in i; a text in c (NUL-terminated); binary
    // data in c with its byte count in i. ptr is spare, never serialized.
    struct Cell
    {
        bool isEmpty = true;
        double i = 0;
        char* c = nullptr;
        void* ptr = nullptr;

        Cell() = default;
        Cell(const Cell& other);
        Cell& operator=(const Cell& other);
        ~Cell();

        void Set(double number);
        void Set(const char* text);
        void Set(const char* data, int length);
        void Clear();
        // Byte count of a binary value (0 otherwise).
        int BinaryLength() const { return (isEmpty || c == nullptr) ? 0 : int(i); }
    };

    struct ColumnDescriptor
    {
        std::string name;
        ColumnType type;
    };

    struct Row
    {
        unsigned rowId = 0;
        std::vector<Cell> cells;
    };

    void AddColumn(const std::string& name, ColumnType type);
    // A row with one empty cell per column.
    Row& AddRow(unsigned rowId);
    void Clear();

    const std::vector<ColumnDescriptor>& GetColumns() const { return m_Columns; }
    const std::vector<Row>& GetRows() const { return m_Rows; }
    std::vector<Row>& GetRows() { return m_Rows; }

private:
    std::vector<ColumnDescriptor> m_Columns;
    std::vector<Row> m_Rows;
};

class TableSerializer
{
public:
    static void SerializeTable(const Table& table, RakNet::BitStream& out);
    // False for a truncated or inconsistent table (the output is then empty).
    static bool DeserializeTable(const unsigned char* data, unsigned length, Table& out);
    // One cell as typed by its column.
    static void SerializeCell(RakNet::BitStream& out, const Table::Cell& cell, Table::ColumnType type);
    static bool DeserializeCell(RakNet::BitStream& in, Table::Cell& cell, Table::ColumnType type);
};
} // namespace DataStructures
