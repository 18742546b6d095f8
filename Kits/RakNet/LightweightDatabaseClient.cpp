/*
 * Builds each database request in a local BitStream and passes it to the attached peer. Both
 * request methods start with the identifier, the stored header and the table name, write a count
 * ahead of each list, and finish in SendStream, whose result they return. The header persists
 * between requests, so it has to be set before the first request that needs it.
 */
#include "Kits/RakNet/LightweightDatabaseClient.h"
#include <cstring>

namespace RakNet
{
LightweightDatabaseClient::~LightweightDatabaseClient()
{
    // A peer must not keep a plug-in that is gone.
    if (m_Peer != nullptr)
        m_Peer->DetachPlugin(this);
}

void LightweightDatabaseClient::SetRequestHeader(const unsigned char* bytes, int length)
{
    // A null pointer or a length of zero or less gives an empty range, which removes the header.
    m_Header.assign(bytes, bytes + (bytes && length > 0 ? length : 0));
}

bool LightweightDatabaseClient::SendStream(const BitStream& stream, const SystemAddress& address, bool broadcast)
{
    if (m_Peer == nullptr)
        return false;
    // Send copies the bytes into each chosen connection's output buffer, so the caller's local
    // stream may be destroyed right after.
    return m_Peer->Send(reinterpret_cast<const char*>(stream.GetData()), int(stream.GetLength()), HIGH_PRIORITY,
                        RELIABLE_ORDERED, 0, address, broadcast);
}

bool LightweightDatabaseClient::QueryTable(const char* tableName, const char* const* columnSubset,
                                           unsigned char columnCount, const unsigned* rowIds, unsigned char rowCount,
                                           const SystemAddress& address, bool broadcast)
{
    BitStream out;
    out.WriteUInt8(ID_DATABASE_QUERY_REQUEST);
    out.WriteBytes(m_Header.data(), m_Header.size());
    out.WriteString(tableName ? tableName : "");
    // A missing list forces its count to 0, because the count written must match the entries that
    // follow.
    if (columnSubset == nullptr)
        columnCount = 0;
    out.WriteUInt8(columnCount);
    for (unsigned i = 0; i < columnCount; ++i)
        out.WriteString(columnSubset[i] ? columnSubset[i] : "");
    if (rowIds == nullptr)
        rowCount = 0;
    out.WriteUInt8(rowCount);
    for (unsigned i = 0; i < rowCount; ++i)
        out.WriteUInt32(rowIds[i]);
    return SendStream(out, address, broadcast);
}

bool LightweightDatabaseClient::UpdateRow(const char* tableName, RowUpdateMode updateMode, bool hasRowId,
                                          unsigned rowId, const DatabaseCellUpdate* cells, unsigned char cellCount,
                                          const SystemAddress& address, bool broadcast)
{
    BitStream out;
    out.WriteUInt8(ID_DATABASE_UPDATE_ROW);
    out.WriteBytes(m_Header.data(), m_Header.size());
    out.WriteString(tableName ? tableName : "");
    out.WriteUInt8(uint8_t(updateMode));
    // The flag tells the reader whether four identifier bytes come next or the cell count does.
    out.WriteUInt8(hasRowId ? 1 : 0);
    if (hasRowId)
        out.WriteUInt32(rowId);
    if (cells == nullptr)
        cellCount = 0;
    out.WriteUInt8(cellCount);
    for (unsigned i = 0; i < cellCount; ++i)
    {
        // A name filling all 64 bytes has no terminator; strnlen stops the scan at the end of the
        // array.
        std::string name(cells[i].columnName, strnlen(cells[i].columnName, sizeof(cells[i].columnName)));
        out.WriteString(name);
        out.WriteUInt8(uint8_t(cells[i].columnType));
        // The value is encoded by the type byte written just before it, so both must come from the
        // same columnType.
        DataStructures::TableSerializer::SerializeCell(out, cells[i].cellValue, cells[i].columnType);
    }
    return SendStream(out, address, broadcast);
}
} // namespace RakNet
