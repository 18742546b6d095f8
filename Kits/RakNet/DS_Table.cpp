/*
 * Stores typed rows and converts them to and from bytes. AddColumn widens the rows already present
 * and AddRow sizes new ones, so a row has one cell per column and the serializer can index cells
 * by column. Cells own a malloc buffer and copy it deeply, which lets the row vectors grow and be
 * copied. The column types are written before the rows because they decide how the bytes of each
 * cell are read; both directions must therefore keep the same order.
 */
#include "Kits/RakNet/DS_Table.h"
#include <cstdlib>
#include <cstring>

namespace DataStructures
{
namespace
{
// Cells larger than this are refused when read: no peer has a reason to send one.
const uint32_t kMaxCellBytes = 16u * 1024u * 1024u;
} // namespace

Table::Cell::Cell(const Cell& other)
{
    *this = other;
}

Table::Cell& Table::Cell::operator=(const Cell& other)
{
    // Clear below frees c, so assigning a cell to itself would destroy the value before it was
    // copied.
    if (this == &other)
        return *this;
    Clear();
    isEmpty = other.isEmpty;
    i = other.i;
    ptr = other.ptr;
    if (other.c != nullptr)
    {
        // Binary values carry their length in i; texts their terminator.
        size_t bytes = (other.i > 0 && !other.isEmpty) ? size_t(other.i) : 0;
        // strlen stops at the first zero byte, so the larger of the two lengths is used. Binary 41
        // 00 42 has i = 3 and a text length of 1, giving 4 bytes with the terminator; the text
        // "abc" has i = 0 and a text length of 3, also giving 4.
        size_t textBytes = strlen(other.c);
        size_t size = (bytes > textBytes ? bytes : textBytes) + 1;
        c = static_cast<char*>(malloc(size));
        memcpy(c, other.c, size - 1);
        c[size - 1] = 0;
    }
    return *this;
}

Table::Cell::~Cell()
{
    Clear();
}

void Table::Cell::Clear()
{
    // free matches the malloc in Set and operator=, and accepts null, so clearing an empty cell is
    // harmless. Resetting c keeps the destructor from freeing the buffer twice.
    free(c);
    c = nullptr;
    i = 0;
    ptr = nullptr;
    isEmpty = true;
}

void Table::Cell::Set(double number)
{
    Clear();
    i = number;
    isEmpty = false;
}

void Table::Cell::Set(const char* text)
{
    // The old buffer is released before text is read, so text must not point into this cell's own
    // c. A null text becomes a set, zero-length text, not an empty cell.
    Clear();
    if (text == nullptr)
        text = "";
    size_t length = strlen(text);
    c = static_cast<char*>(malloc(length + 1));
    memcpy(c, text, length + 1);
    isEmpty = false;
}

void Table::Cell::Set(const char* data, int length)
{
    // As with the text version, data must not point into this cell's own buffer.
    Clear();
    if (length < 0)
        length = 0;
    // One spare zero byte so that a binary value can also be read as text safely.
    c = static_cast<char*>(malloc(size_t(length) + 1));
    if (length > 0)
        memcpy(c, data, size_t(length));
    c[length] = 0;
    i = length;
    isEmpty = false;
}

void Table::AddColumn(const std::string& name, ColumnType type)
{
    m_Columns.push_back({name, type});
    // Rows added before this column get an empty cell for it; SerializeTable would otherwise index
    // past the end of their cells.
    for (Row& row : m_Rows)
        row.cells.emplace_back();
}

// The returned reference lasts until the next AddRow, which may move the rows in memory.
Table::Row& Table::AddRow(unsigned rowId)
{
    m_Rows.emplace_back();
    m_Rows.back().rowId = rowId;
    m_Rows.back().cells.resize(m_Columns.size());
    return m_Rows.back();
}

void Table::Clear()
{
    m_Columns.clear();
    m_Rows.clear();
}

void TableSerializer::SerializeCell(RakNet::BitStream& out, const Table::Cell& cell, Table::ColumnType type)
{
    // An empty cell is the single byte 1 whatever its type; neither a length nor a value follows.
    if (cell.isEmpty)
    {
        out.WriteUInt8(1);
        return;
    }
    out.WriteUInt8(0);
    switch (type)
    {
    case Table::NUMERIC:
        out.WriteDouble(cell.i);
        break;
    case Table::STRING:
    {
        uint32_t length = cell.c ? uint32_t(strlen(cell.c)) : 0;
        out.WriteUInt32(length);
        out.WriteBytes(cell.c, length);
        break;
    }
    case Table::BINARY:
    {
        uint32_t length = uint32_t(cell.BinaryLength());
        out.WriteUInt32(length);
        out.WriteBytes(cell.c, length);
        break;
    }
    }
}

bool TableSerializer::DeserializeCell(RakNet::BitStream& in, Table::Cell& cell, Table::ColumnType type)
{
    cell.Clear();
    uint8_t empty;
    // A flag other than 0 or 1 means the stream is out of step, so it is refused instead of being
    // taken as set.
    if (!in.ReadUInt8(empty) || empty > 1)
        return false;
    if (empty == 1)
        return true;
    if (type == Table::NUMERIC)
    {
        double number;
        if (!in.ReadDouble(number))
            return false;
        cell.Set(number);
        return true;
    }
    uint32_t length;
    // The length is checked before a pointer to the bytes is formed. The size limit also keeps the
    // later cast to int in range.
    if (!in.ReadUInt32(length) || length > kMaxCellBytes || length > in.GetUnreadLength())
        return false;
    const char* bytes = reinterpret_cast<const char*>(in.GetData() + in.GetReadOffset());
    if (type == Table::STRING)
    {
        // The bytes carry no terminator, so the string supplies one. Set then copies up to the
        // first zero byte, while Skip below still passes the full length.
        std::string text(bytes, length);
        cell.Set(text.c_str());
    }
    else
        cell.Set(bytes, int(length));
    return in.Skip(length);
}

void TableSerializer::SerializeTable(const Table& table, RakNet::BitStream& out)
{
    out.WriteUInt16(uint16_t(table.GetColumns().size()));
    for (const Table::ColumnDescriptor& column : table.GetColumns())
    {
        out.WriteString(column.name);
        out.WriteUInt8(uint8_t(column.type));
    }
    out.WriteUInt32(uint32_t(table.GetRows().size()));
    for (const Table::Row& row : table.GetRows())
    {
        out.WriteUInt32(row.rowId);
        for (size_t i = 0; i < table.GetColumns().size(); ++i)
            SerializeCell(out, row.cells[i], table.GetColumns()[i].type);
    }
}

bool TableSerializer::DeserializeTable(const unsigned char* data, unsigned length, Table& out)
{
    out.Clear();
    // The reader only borrows data; names and cell values are copied into the table, so data may
    // go away once this call returns.
    RakNet::BitStream in(data, length);
    uint16_t columnCount;
    if (!in.ReadUInt16(columnCount))
        return false;
    for (uint16_t i = 0; i < columnCount; ++i)
    {
        std::string name;
        uint8_t type;
        // The type is checked before the cast, so SerializeCell and DeserializeCell meet just the
        // three known column types.
        if (!in.ReadString(name) || !in.ReadUInt8(type) || type > Table::BINARY)
        {
            out.Clear();
            return false;
        }
        out.AddColumn(name, Table::ColumnType(type));
    }
    uint32_t rowCount;
    // Every row takes at least its identifier and one byte per cell: a count
    // the bytes cannot hold is refused before anything is reserved for it.
    if (!in.ReadUInt32(rowCount) || uint64_t(rowCount) * (4u + columnCount) > in.GetUnreadLength())
    {
        out.Clear();
        return false;
    }
    for (uint32_t r = 0; r < rowCount; ++r)
    {
        uint32_t rowId;
        if (!in.ReadUInt32(rowId))
        {
            out.Clear();
            return false;
        }
        // No row is added while the cells are filled, so this reference stays valid through the
        // inner loop. DeserializeCell sets the row's existing cells in place.
        Table::Row& row = out.AddRow(rowId);
        for (uint16_t i = 0; i < columnCount; ++i)
            if (!DeserializeCell(in, row.cells[i], out.GetColumns()[i].type))
            {
                out.Clear();
                return false;
            }
    }
    return true;
}
} // namespace DataStructures
