#pragma once
// The kit's client of a lightweight database server: queries a table and
// updates (or adds) rows, each as one message sent through the peer it is
// attached to. The replies (78 the table, 79 unknown table, 80 refused) come
// back through that peer's Receive; this plug-in does not read them.
//
// Query (75): identifier, the request header, the table name, uint8 column
// count and the column names (none: every column), uint8 row count and the
// uint32 row identifiers (none: every row).
// Update row (76): identifier, the request header, the table name, uint8
// update mode, uint8 "has row identifier" and then the uint32 identifier,
// uint8 cell count, and per cell its column name, uint8 column type and its
// value as a table cell of that type (DS_Table.h).
// Texts are uint16 length and bytes, numbers big-endian. Filters and
// passwords are not part of these requests.
#include <cstdint>
#include <vector>
#include "Kits/RakNet/DS_Table.h"
#include "Kits/RakNet/RakPeer.h"

namespace RakNet
{
enum RowUpdateMode
{
    RUM_UPDATE_EXISTING_ROW = 0,
    RUM_UPDATE_OR_ADD_ROW = 1,
    RUM_ADD_NEW_ROW = 2
};

struct DatabaseCellUpdate
{
    DataStructures::Table::Cell cellValue;
    DataStructures::Table::ColumnType columnType = DataStructures::Table::NUMERIC;
    char columnName[64] = {0};
};

class LightweightDatabaseClient : public PluginInterface
{
public:
    ~LightweightDatabaseClient() override;

    // Bytes every request carries right after its identifier.
    void SetRequestHeader(const unsigned char* bytes, int length);

    // False when not attached or when the peer could not send.
    bool QueryTable(const char* tableName, const char* const* columnSubset, unsigned char columnCount,
                    const unsigned* rowIds, unsigned char rowCount, const SystemAddress& address, bool broadcast);
    bool UpdateRow(const char* tableName, RowUpdateMode updateMode, bool hasRowId, unsigned rowId,
                   const DatabaseCellUpdate* cells, unsigned char cellCount, const SystemAddress& address,
                   bool broadcast);

private:
    bool SendStream(const BitStream& stream, const SystemAddress& address, bool broadcast);
    std::vector<unsigned char> m_Header;
};
} // namespace RakNet
