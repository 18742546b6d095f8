/*
 * Checks a managed assembly's bytes from the outside in: executable headers, metadata streams,
 * table layout, table rows with their signatures, method bodies, then the entry point. The stages
 * run in a fixed order because each fills members that later ones rely on, such as the sections,
 * heap spans, row counts and column offsets. Static schemas describe the columns of the metadata
 * tables, so one generic loop can read and check any row. The first failure records a short cause
 * and ends the run; the image itself is only read.
 */
#include "Runtime/Mono/AssemblyImageCheck.h"
#include <cstring>
#include <vector>

namespace
{
// Metadata tables, by number.
enum Table : uint8_t
{
    kModule = 0x00, kTypeRef = 0x01, kTypeDef = 0x02, kFieldPtr = 0x03, kField = 0x04, kMethodPtr = 0x05,
    kMethodDef = 0x06, kParamPtr = 0x07, kParam = 0x08, kInterfaceImpl = 0x09, kMemberRef = 0x0A,
    kConstant = 0x0B, kCustomAttribute = 0x0C, kFieldMarshal = 0x0D, kDeclSecurity = 0x0E, kClassLayout = 0x0F,
    kFieldLayout = 0x10, kStandAloneSig = 0x11, kEventMap = 0x12, kEventPtr = 0x13, kEvent = 0x14,
    kPropertyMap = 0x15, kPropertyPtr = 0x16, kProperty = 0x17, kMethodSemantics = 0x18, kMethodImpl = 0x19,
    kModuleRef = 0x1A, kTypeSpec = 0x1B, kImplMap = 0x1C, kFieldRVA = 0x1D, kEncLog = 0x1E, kEncMap = 0x1F,
    kAssembly = 0x20, kAssemblyProcessor = 0x21, kAssemblyOS = 0x22, kAssemblyRef = 0x23,
    kAssemblyRefProcessor = 0x24, kAssemblyRefOS = 0x25, kFile = 0x26, kExportedType = 0x27,
    kManifestResource = 0x28, kNestedClass = 0x29, kGenericParam = 0x2A, kMethodSpec = 0x2B,
    kGenericParamConstraint = 0x2C,
    // The table numbers run without gaps, so this is also the length of the arrays indexed by
    // table and the first bit of the valid mask that Tables refuses.
    kTableCount = 0x2D,
    kNoTable = 0xFF
};

// These values index kCodedKinds, so both must keep the same order.
enum Coded : uint8_t
{
    kTypeDefOrRef, kHasConstant, kHasCustomAttribute, kHasFieldMarshal, kHasDeclSecurity, kMemberRefParent,
    kHasSemantics, kMethodDefOrRef, kMemberForwarded, kImplementation, kCustomAttributeType, kResolutionScope,
    kTypeOrMethodDef, kCodedCount
};

// A coded index packs a choice of table into its low bits and a row number into the rest. With 2
// bits, the value 13 is 1101 in binary: tag 1 and row 3, which under kTypeDefOrRef means row 3 of
// TypeRef.
struct CodedKind
{
    int bits;
    // The number of tags in use, which can be fewer than the bits allow, such as 3 of the 4 that a
    // 2-bit tag could hold.
    int count;
    // Indexed by tag, so the order of the entries is part of the file format. The longest list,
    // for kHasCustomAttribute, fills all 22.
    uint8_t tables[22];
};

// The set of tables in an entry also decides the column's width through ColumnSize, so a table
// left out could shift every later column of a row.
const CodedKind kCodedKinds[kCodedCount] = {
    {2, 3, {kTypeDef, kTypeRef, kTypeSpec}},
    {2, 3, {kField, kParam, kProperty}},
    {5, 22, {kMethodDef, kField, kTypeRef, kTypeDef, kParam, kInterfaceImpl, kMemberRef, kModule, kDeclSecurity,
             kProperty, kEvent, kStandAloneSig, kModuleRef, kTypeSpec, kAssembly, kAssemblyRef, kFile, kExportedType,
             kManifestResource, kGenericParam, kGenericParamConstraint, kMethodSpec}},
    {1, 2, {kField, kParam}},
    {2, 3, {kTypeDef, kMethodDef, kAssembly}},
    {3, 5, {kTypeDef, kTypeRef, kModuleRef, kMethodDef, kTypeSpec}},
    {1, 2, {kEvent, kProperty}},
    {1, 2, {kMethodDef, kMemberRef}},
    {1, 2, {kField, kMethodDef}},
    {2, 3, {kFile, kAssemblyRef, kExportedType}},
    {3, 5, {kNoTable, kNoTable, kMethodDef, kMemberRef, kNoTable}},
    {2, 4, {kModule, kModuleRef, kAssemblyRef, kTypeRef}},
    {1, 2, {kTypeDef, kMethodDef}},
};

// A column: its kind, the table or coded kind it indexes, and what its blob holds.
enum ColumnKind : uint8_t
{
    // kIndex and kList have the same width and differ in the rule that Rows applies: an index may
    // be 0 for no row, while a list start may not be 0 but may lie one past the last row.
    kU8, kU16, kU32, kStr, kGuid, kBlob, kIndex, kList, kCoded
};
enum BlobRole : uint8_t
{
    // kAnyBlob is 0, the default arg of a Column, so a plain Blob column is checked only for its
    // place in the heap. The other roles choose a grammar in Signature::Of.
    kAnyBlob, kFieldSig, kMethodDefSig, kMemberRefSig, kStandAloneSigBlob, kPropertySig, kTypeSpecSig,
    kMethodSpecSig
};
struct Column
{
    ColumnKind kind;
    uint8_t arg = 0; // table (index, list), coded kind or blob role
};

constexpr Column U8{kU8}, U16{kU16}, U32{kU32}, Str{kStr}, Guid{kGuid}, Blob{kBlob};
constexpr Column Sig(BlobRole role) { return Column{kBlob, role}; }
constexpr Column Idx(Table t) { return Column{kIndex, t}; }
constexpr Column List(Table t) { return Column{kList, t}; }
constexpr Column Code(Coded c) { return Column{kCoded, c}; }

// The columns serve two purposes: Tables adds up their widths to find the byte layout, and Rows
// switches on their kinds to choose the check for each cell.
struct Schema
{
    int count;
    // Nine is the largest count, reached by Assembly and AssemblyRef. lastList in Rows and
    // m_ColumnOffset are sized to match.
    Column columns[9];
};

// Indexed by table number, so the entries must stay in the order of Table. The tables lie back to
// back in the image, so a wrong column here would misplace not only its own table but also those
// stored after it.
const Schema kSchemas[kTableCount] = {
    {5, {U16, Str, Guid, Guid, Guid}},                                             // Module
    {3, {Code(kResolutionScope), Str, Str}},                                       // TypeRef
    {6, {U32, Str, Str, Code(kTypeDefOrRef), List(kField), List(kMethodDef)}},     // TypeDef
    {1, {Idx(kField)}},                                                            // FieldPtr
    {3, {U16, Str, Sig(kFieldSig)}},                                               // Field
    {1, {Idx(kMethodDef)}},                                                        // MethodPtr
    {6, {U32, U16, U16, Str, Sig(kMethodDefSig), List(kParam)}},                   // MethodDef
    {1, {Idx(kParam)}},                                                            // ParamPtr
    {3, {U16, U16, Str}},                                                          // Param
    {2, {Idx(kTypeDef), Code(kTypeDefOrRef)}},                                     // InterfaceImpl
    {3, {Code(kMemberRefParent), Str, Sig(kMemberRefSig)}},                        // MemberRef
    {3, {U16, Code(kHasConstant), Blob}},                                          // Constant (type, pad)
    {3, {Code(kHasCustomAttribute), Code(kCustomAttributeType), Blob}},            // CustomAttribute
    {2, {Code(kHasFieldMarshal), Blob}},                                           // FieldMarshal
    {3, {U16, Code(kHasDeclSecurity), Blob}},                                      // DeclSecurity
    {3, {U16, U32, Idx(kTypeDef)}},                                                // ClassLayout
    {2, {U32, Idx(kField)}},                                                       // FieldLayout
    {1, {Sig(kStandAloneSigBlob)}},                                                // StandAloneSig
    {2, {Idx(kTypeDef), List(kEvent)}},                                            // EventMap
    {1, {Idx(kEvent)}},                                                            // EventPtr
    {3, {U16, Str, Code(kTypeDefOrRef)}},                                          // Event
    {2, {Idx(kTypeDef), List(kProperty)}},                                         // PropertyMap
    {1, {Idx(kProperty)}},                                                         // PropertyPtr
    {3, {U16, Str, Sig(kPropertySig)}},                                            // Property
    {3, {U16, Idx(kMethodDef), Code(kHasSemantics)}},                              // MethodSemantics
    {3, {Idx(kTypeDef), Code(kMethodDefOrRef), Code(kMethodDefOrRef)}},            // MethodImpl
    {1, {Str}},                                                                    // ModuleRef
    {1, {Sig(kTypeSpecSig)}},                                                      // TypeSpec
    {4, {U16, Code(kMemberForwarded), Str, Idx(kModuleRef)}},                      // ImplMap
    {2, {U32, Idx(kField)}},                                                       // FieldRVA
    {2, {U32, U32}},                                                               // EncLog
    {1, {U32}},                                                                    // EncMap
    {9, {U32, U16, U16, U16, U16, U32, Blob, Str, Str}},                           // Assembly
    {1, {U32}},                                                                    // AssemblyProcessor
    {3, {U32, U32, U32}},                                                          // AssemblyOS
    {9, {U16, U16, U16, U16, U32, Blob, Str, Str, Blob}},                          // AssemblyRef
    {2, {U32, Idx(kAssemblyRef)}},                                                 // AssemblyRefProcessor
    {4, {U32, U32, U32, Idx(kAssemblyRef)}},                                       // AssemblyRefOS
    {3, {U32, Str, Blob}},                                                         // File
    {5, {U32, U32, Str, Str, Code(kImplementation)}},                              // ExportedType
    {4, {U32, U32, Str, Code(kImplementation)}},                                   // ManifestResource
    {2, {Idx(kTypeDef), Idx(kTypeDef)}},                                           // NestedClass
    {4, {U16, U16, Code(kTypeOrMethodDef), Str}},                                  // GenericParam
    {2, {Code(kMethodDefOrRef), Sig(kMethodSpecSig)}},                             // MethodSpec
    {2, {Idx(kGenericParam), Code(kTypeDefOrRef)}},                                // GenericParamConstraint
};

// A nesting deeper than this in one signature is taken for damage.
constexpr int kMaxTypeDepth = 64;

// Puts the value together byte by byte, so neither alignment nor the machine's byte order matters.
// The caller must already know that two bytes are there.
uint16_t Read16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
// Each byte is widened before its shift, because a byte promoted to int and shifted by 24 could
// reach the sign bit. The caller must have checked four bytes.
uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A range of bytes. The default is empty, so a heap that the image lacks has size 0 and a nonzero
// index into it is refused.
struct Span
{
    size_t offset = 0;
    size_t size = 0;
};

// Borrows the image for one check: the data must stay valid until Run returns. Headers appends to
// m_Sections without clearing it, so an object serves a single run.
class ImageCheck
{
public:
    ImageCheck(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool Run(std::string& cause)
    {
        // The chain stops at the first stage that fails, which keeps later stages from reading
        // through offsets that were never established.
        const bool ok = Headers() && MetadataRoot() && Tables() && Rows() && MethodBodies() && EntryPoint();
        if (!ok)
            cause = m_Cause;
        return ok;
    }

private:
    // Returns false so that a check can record its cause and leave in one statement. Helpers such
    // as Map, BlobAt and Clause return a plain false and leave the wording to their caller.
    bool Fail(const char* cause)
    {
        m_Cause = cause;
        return false;
    }
    // Subtracts instead of adding, so a huge offset or length cannot wrap round to a small sum.
    // With limit 100, offset 90 and length 20 the last test is 20 <= 10 and fails. A zero length
    // at the very limit passes.
    bool Within(uint64_t offset, uint64_t length, uint64_t limit) const
    {
        return offset <= limit && length <= limit - offset;
    }

    // File offset of a range given by its relative address, inside one section's bytes.
    bool Map(uint32_t rva, uint32_t length, size_t& offset) const
    {
        // The address is compared before the subtraction because the values are unsigned: a
        // smaller rva would wrap to a large difference.
        for (const Section& s : m_Sections)
            if (rva >= s.address && rva - s.address < s.rawSize)
            {
                // The first section that holds the start decides. A range that runs out of it
                // fails rather than carrying on into the next section.
                if (!Within(rva - s.address, length, s.rawSize))
                    return false;
                offset = size_t(s.rawOffset) + (rva - s.address);
                return true;
            }
        return false;
    }
    // Bytes left in the section from a file offset found by Map.
    size_t SectionBytesFrom(size_t offset) const
    {
        for (const Section& s : m_Sections)
            if (offset >= s.rawOffset && offset - s.rawOffset < s.rawSize)
                return s.rawSize - (offset - s.rawOffset);
        // Not reached for an offset that Map produced, since that offset lies inside a section's
        // bytes.
        return 0;
    }

    // Follows the chain to the runtime header: the number at 0x3C leads to the PE header, the
    // section table comes right after the optional header, and directory entry 14 gives the
    // runtime header's address. The sections have to be collected before the first call of Map,
    // which searches them.
    bool Headers()
    {
        // The minimum of 0x40 bytes covers the four bytes read at 0x3C below.
        if (m_Size < 0x40 || m_Data[0] != 'M' || m_Data[1] != 'Z')
            return Fail("it has no executable header");
        const uint32_t pe = Read32(m_Data + 0x3C);
        // The 24 bytes cover the signature and the fixed header, including the section count at 6
        // and the optional header's size at 20.
        if (!Within(pe, 24, m_Size) || std::memcmp(m_Data + pe, "PE\0\0", 4) != 0)
            return Fail("it has no executable header");
        const uint16_t sections = Read16(m_Data + pe + 6);
        const uint16_t optionalSize = Read16(m_Data + pe + 20);
        const size_t optional = size_t(pe) + 24;
        if (!Within(optional, optionalSize, m_Size) || optionalSize < 2)
            return Fail("its executable header is cut short");
        const uint16_t magic = Read16(m_Data + optional);
        // The two accepted layouts place the directories at 96 or 112, and the directory count is
        // the four bytes just before them. Entry 14 is needed, so there must be 15 entries of 8
        // bytes: at least 96 + 120 = 216 bytes in the first layout.
        const size_t directories = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
        if (directories == 0 || directories + 15 * 8 > optionalSize ||
            Read32(m_Data + optional + directories - 4) < 15)
            return Fail("its executable header is damaged");
        const uint32_t cliAddress = Read32(m_Data + optional + directories + 14 * 8);
        const uint32_t cliSize = Read32(m_Data + optional + directories + 14 * 8 + 4);
        const size_t table = optional + optionalSize;
        if (sections == 0 || sections > 96 || !Within(table, size_t(sections) * 40, m_Size))
            return Fail("its section table is damaged");
        for (int i = 0; i < sections; ++i)
        {
            const uint8_t* s = m_Data + table + size_t(i) * 40;
            Section section{Read32(s + 12), Read32(s + 16), Read32(s + 20)};
            // Checked for every section here, so an offset that Map returns later is known to lie
            // inside the file.
            if (!Within(section.rawOffset, section.rawSize, m_Size))
                return Fail("a section runs past the end of the file");
            m_Sections.push_back(section);
        }
        size_t cli = 0;
        // Mapping 72 bytes covers every field of the runtime header read here and in EntryPoint.
        if (cliSize < 72 || !Map(cliAddress, 72, cli))
            return Fail("its runtime header is missing or damaged");
        m_Cli = cli;
        if (!Map(Read32(m_Data + cli + 8), Read32(m_Data + cli + 12), m_Metadata.offset))
            return Fail("its metadata lies outside the file");
        m_Metadata.size = Read32(m_Data + cli + 12);
        const uint32_t resourcesSize = Read32(m_Data + cli + 28);
        // With size 0 there are no resources and their address is not looked at.
        if (resourcesSize != 0 && !Map(Read32(m_Data + cli + 24), resourcesSize, m_Resources.offset))
            return Fail("its resources lie outside the file");
        m_Resources.size = resourcesSize;
        return true;
    }

    // Finds the streams by name and turns their offsets from metadata-relative into file offsets.
    // Only the tables stream is required; a missing heap keeps its empty span, and the later
    // stages refuse nonzero indexes into it.
    bool MetadataRoot()
    {
        const uint8_t* root = m_Data + m_Metadata.offset;
        const size_t size = m_Metadata.size;
        if (size < 20 || Read32(root) != 0x424A5342)
            return Fail("its metadata has no signature");
        const uint32_t versionLength = Read32(root + 12);
        // The cap keeps the sums that follow small, and the 4 bytes after the version text hold
        // the stream count read below.
        if (versionLength > 256 || !Within(16 + size_t(versionLength), 4, size))
            return Fail("its metadata header is damaged");
        size_t at = 16 + versionLength;
        const int streams = Read16(root + at + 2);
        at += 4;
        bool haveTables = false;
        for (int i = 0; i < streams; ++i)
        {
            if (!Within(at, 8, size))
                return Fail("its metadata stream headers are cut short");
            Span stream{Read32(root + at), Read32(root + at + 4)};
            const char* name = reinterpret_cast<const char*>(root + at + 8);
            size_t length = 0;
            // Stops at the terminator, after 32 characters or at the end of the metadata,
            // whichever comes first. Only a name that stopped at a terminator gets past the next
            // test.
            while (length < 32 && at + 8 + length < size && name[length] != '\0')
                ++length;
            if (length == 32 || at + 8 + length >= size)
                return Fail("a metadata stream's name is damaged");
            if (!Within(stream.offset, stream.size, size))
                return Fail("a metadata stream runs past the metadata");
            // The range was checked relative to the metadata, so the base may be added only after
            // that test.
            stream.offset += m_Metadata.offset;
            const std::string streamName(name, length);
            if (streamName == "#~" || streamName == "#-")
            {
                m_TablesStream = stream;
                haveTables = true;
            }
            else if (streamName == "#Strings")
                m_Strings = stream;
            else if (streamName == "#Blob")
                m_Blob = stream;
            else if (streamName == "#GUID")
                m_Guid = stream;
            else if (streamName == "#US")
                m_UserStrings = stream;
            // A name occupies its characters and terminator, rounded up to 4 bytes. "#~" takes (2
            // + 4) & ~3 = 4 bytes and "#Strings" takes (8 + 4) & ~3 = 12, each after the 8 bytes
            // of offset and size.
            at += 8 + ((length + 4) & ~size_t(3));
        }
        if (!haveTables)
            return Fail("its metadata has no tables");
        // A name index is good up to the heap's last terminator.
        m_StringsEnd = 0;
        // Walks back to the last zero byte. In a heap of 10 bytes whose last zero is at index 7,
        // m_StringsEnd becomes 8: a name may start at 7 or earlier and then meets a terminator
        // inside the heap. Without any zero the end stays 0, and Rows accepts only index 0.
        for (size_t i = m_Strings.size; i > 0; --i)
            if (m_Data[m_Strings.offset + i - 1] == 0)
            {
                m_StringsEnd = i;
                break;
            }
        return true;
    }

    // Works out where each table lies. A 24-byte header is followed by one row count for each
    // table present, then by the tables themselves in number order. All counts have to be read
    // before any width is computed, because the width of an index depends on the size of the table
    // it points at, which may come later.
    bool Tables()
    {
        const uint8_t* t = m_Data + m_TablesStream.offset;
        const size_t size = m_TablesStream.size;
        if (size < 24)
            return Fail("its metadata tables are cut short");
        const uint8_t heaps = t[6];
        uint64_t valid = 0;
        for (int i = 0; i < 8; ++i)
            valid |= uint64_t(t[8 + i]) << (8 * i);
        // Bit i says that table i is present. Anything left after a shift by 45 is a table without
        // a schema, whose row size could not be computed.
        if ((valid >> kTableCount) != 0)
            return Fail("its metadata names tables this runtime does not know");
        size_t at = 24;
        for (int i = 0; i < kTableCount; ++i)
        {
            // An absent table has no count in the stream, so at does not move for it, and its zero
            // rows keep the later loops away from it.
            m_Rows[i] = 0;
            if ((valid & (uint64_t(1) << i)) == 0)
                continue;
            if (!Within(at, 4, size))
                return Fail("its metadata tables are cut short");
            m_Rows[i] = Read32(t + at);
            // A token keeps 24 bits for the row, as TokenNamesRow splits it. The bound also keeps
            // row + 1 and the size of a table far from overflow.
            if (m_Rows[i] >= (1u << 24))
                return Fail("a metadata table holds more rows than a token can name");
            at += 4;
        }
        // The three flags have to be set before the loop below calls ColumnSize, which reads them.
        m_StringWide = (heaps & 1) != 0;
        m_GuidWide = (heaps & 2) != 0;
        m_BlobWide = (heaps & 4) != 0;
        uint64_t offset = m_TablesStream.offset + at;
        const uint64_t end = uint64_t(m_TablesStream.offset) + size;
        for (int i = 0; i < kTableCount; ++i)
        {
            int rowSize = 0;
            for (int c = 0; c < kSchemas[i].count; ++c)
            {
                // One byte is enough for an offset: nine columns of at most four bytes make a row
                // of at most 36.
                m_ColumnOffset[i][c] = uint8_t(rowSize);
                rowSize += ColumnSize(kSchemas[i].columns[c]);
            }
            m_RowSize[i] = rowSize;
            m_TableOffset[i] = size_t(offset);
            offset += uint64_t(rowSize) * m_Rows[i];
            // The sum is kept in 64 bits, so it cannot wrap before this test even where size_t is
            // narrower. Once it passes for all tables, Cell needs no bounds check.
            if (offset > end)
                return Fail("its metadata tables run past their stream");
        }
        return true;
    }

    // Gives the right width only after Tables has read the row counts and heap flags.
    int ColumnSize(const Column& c) const
    {
        switch (c.kind)
        {
        case kU8: return 1;
        case kU16: return 2;
        case kU32: return 4;
        case kStr: return m_StringWide ? 4 : 2;
        case kGuid: return m_GuidWide ? 4 : 2;
        case kBlob: return m_BlobWide ? 4 : 2;
        case kIndex:
        case kList: return m_Rows[c.arg] < 0x10000 ? 2 : 4;
        case kCoded:
        {
            // The tag takes bits away from the two-byte form, and the largest table in the set
            // decides. With a 2-bit tag the limit is 1 << 14: 16383 rows still give 2 bytes, while
            // 16384 give 4.
            const CodedKind& k = kCodedKinds[c.arg];
            uint32_t most = 0;
            for (int i = 0; i < k.count; ++i)
                if (k.tables[i] != kNoTable && m_Rows[k.tables[i]] > most)
                    most = m_Rows[k.tables[i]];
            return most < (1u << (16 - k.bits)) ? 2 : 4;
        }
        }
        return 0;
    }

    // A cell of a table's row (row from 1).
    uint32_t Cell(int table, uint32_t row, int column) const
    {
        // Rows count from 1, so row 0 would read in front of the table. Callers must pass a row
        // from 1 to m_Rows[table], as nothing is tested here.
        const uint8_t* p = m_Data + m_TableOffset[table] + size_t(row - 1) * m_RowSize[table] +
                           m_ColumnOffset[table][column];
        switch (ColumnSize(kSchemas[table].columns[column]))
        {
        case 1: return p[0];
        case 2: return Read16(p);
        default: return Read32(p);
        }
    }

    // Checks each cell by the kind of its column, then compares the methods with their native
    // mappings. Once it has passed, a nonzero row index or coded index in a table is known to name
    // an existing row.
    bool Rows()
    {
        for (int table = 0; table < kTableCount; ++table)
        {
            const Schema& schema = kSchemas[table];
            // One slot per column, started afresh for each table, because list starts are compared
            // only with the row before in the same column.
            uint32_t lastList[9] = {};
            for (uint32_t row = 1; row <= m_Rows[table]; ++row)
                for (int c = 0; c < schema.count; ++c)
                {
                    const Column& column = schema.columns[c];
                    const uint32_t value = Cell(table, row, c);
                    switch (column.kind)
                    {
                    case kStr:
                        // Index 0 stands for no name and passes even when the image has no string
                        // heap.
                        if (value != 0 && value >= m_StringsEnd)
                            return Fail("a name lies outside the string heap");
                        break;
                    case kGuid:
                        // Identifiers are 16 bytes each and numbered from 1, with 0 for none. A
                        // heap of 32 bytes therefore allows the values 0, 1 and 2.
                        if (value > m_Guid.size / 16)
                            return Fail("an identifier lies outside the GUID heap");
                        break;
                    case kBlob:
                        if (!BlobRow(BlobRole(column.arg), value))
                            return false;
                        break;
                    case kIndex:
                        // An index of 0 passes here, so code that follows an index must still
                        // allow for no row.
                        if (value > m_Rows[column.arg])
                            return Fail("a row names a row its table does not have");
                        break;
                    // With 10 rows in the target table, the starts 1, 4, 4, 11 pass: the second
                    // list is empty because the third starts at the same row, and the fourth is
                    // empty because it starts one past the end. The starts 1, 4, 3 are refused.
                    case kList:
                        // Each row's list starts where the one before ended.
                        if (value == 0 || value > m_Rows[column.arg] + 1 || value < lastList[c])
                            return Fail("a row's member list is out of order");
                        lastList[c] = value;
                        break;
                    case kCoded:
                        if (!CodedValue(Coded(column.arg), value))
                            return Fail("a row names a row its table does not have");
                        break;
                    default: break;
                    }
                }
        }
        return ImplementationMaps();
    }

    // A method marked for a native library call has its mapping, and a mapped one its mark.
    bool ImplementationMaps()
    {
        // Slot 0 is a spare so that rows can be used as indexes directly. A mapping with a null
        // row marks that slot, which the loop over the methods does not read.
        std::vector<uint8_t> mapped(m_Rows[kMethodDef] + 1, 0);
        for (uint32_t row = 1; row <= m_Rows[kImplMap]; ++row)
        {
            // The lowest bit is the tag: 7 means tag 1 and row 3, a method, while 6 means row 3 of
            // the fields. Rows has already passed this cell through CodedValue, so the row fits
            // the vector.
            const uint32_t forwarded = Cell(kImplMap, row, 1);
            if ((forwarded & 1) == 1) // a method
                mapped[forwarded >> 1] = 1;
        }
        for (uint32_t row = 1; row <= m_Rows[kMethodDef]; ++row)
        {
            const bool pinvoke = (Cell(kMethodDef, row, 2) & 0x2000) != 0;
            if (pinvoke != (mapped[row] != 0))
                return Fail("a method's native library mapping is damaged");
            // Of the four values these bits can hold, 0 and 3 are accepted.
            const uint32_t codeType = Cell(kMethodDef, row, 1) & 3;
            if (codeType == 1 || codeType == 2)
                return Fail("a method's code type is not one this runtime runs");
        }
        return true;
    }

    // Splits the value into tag and row and holds the row against the table the tag selects. The
    // tag is compared with count before it is used as an index, since unused tags have no entry of
    // their own.
    bool CodedValue(Coded kind, uint32_t value) const
    {
        const CodedKind& k = kCodedKinds[kind];
        const uint32_t tag = value & ((1u << k.bits) - 1);
        const uint32_t row = value >> k.bits;
        // Row 0 refers to nothing, so the tag needs only to be in range.
        if (row == 0)
            return tag < uint32_t(k.count);
        return tag < uint32_t(k.count) && k.tables[tag] != kNoTable && row <= m_Rows[k.tables[tag]];
    }

    // The blob at an index: its bytes within the heap.
    bool BlobAt(uint32_t index, const uint8_t*& begin, const uint8_t*& end) const
    {
        if (index >= m_Blob.size)
            return false;
        const uint8_t* heap = m_Data + m_Blob.offset;
        const uint8_t* p = heap + index;
        const uint8_t* heapEnd = heap + m_Blob.size;
        uint32_t length = 0;
        // Compressed moves p past the length prefix, so the bytes left are counted from the data
        // itself. The outputs are set only when the whole blob lies inside the heap.
        if (!Compressed(p, heapEnd, length) || length > size_t(heapEnd - p))
            return false;
        begin = p;
        end = p + length;
        return true;
    }

    // Reads a number of 1, 2 or 4 bytes, whose width shows in the top bits of the first byte, and
    // moves p only on success. The byte 0x7F alone is 127; 0x81 0x02 is (1 << 8) | 2 = 258; a
    // first byte with both top bits set starts the four-byte form.
    static bool Compressed(const uint8_t*& p, const uint8_t* end, uint32_t& value)
    {
        if (p >= end)
            return false;
        const uint8_t b = p[0];
        if ((b & 0x80) == 0)
        {
            value = b;
            p += 1;
            return true;
        }
        if ((b & 0x40) == 0)
        {
            if (end - p < 2)
                return false;
            value = (uint32_t(b & 0x3F) << 8) | p[1];
            p += 2;
            return true;
        }
        if (end - p < 4)
            return false;
        value = (uint32_t(b & 0x1F) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        p += 4;
        return true;
    }

    // A plain blob may be absent, given as index 0, but a signature column must name one. The
    // reader is given the bounds of that single blob, so a damaged signature cannot run on into
    // its neighbour.
    bool BlobRow(BlobRole role, uint32_t index)
    {
        if (index == 0 && role == kAnyBlob)
            return true;
        if (index == 0)
            return Fail("a row has no signature");
        const uint8_t* p = nullptr;
        const uint8_t* end = nullptr;
        if (!BlobAt(index, p, end))
            return Fail("a row's data lies outside the blob heap");
        if (role == kAnyBlob)
            return true;
        Signature sig{this, p, end};
        if (!sig.Of(role))
            return Fail("a signature is damaged");
        return true;
    }

    // Reads one signature, bounded by its blob.
    struct Signature
    {
        // Supplies the row counts that TypeToken checks against.
        const ImageCheck* image;
        // The read position, which the readers move forward. After a failed read it may stand part
        // way through, which no longer matters because the whole signature is then refused.
        const uint8_t* p;
        const uint8_t* end;

        bool Byte(uint8_t& b)
        {
            if (p >= end)
                return false;
            b = *p++;
            return true;
        }
        // Leaves p where it is, so the caller can choose the reader that should take the byte.
        bool Peek(uint8_t& b) const
        {
            if (p >= end)
                return false;
            b = *p;
            return true;
        }
        bool Number(uint32_t& value) { return Compressed(p, end, value); }
        // A count no larger than the bytes left could hold.
        bool Count(uint32_t& value) { return Number(value) && value <= uint32_t(end - p); }

        // Types are named by a compressed number with a 2-bit tag: 9 is tag 1 and row 2, so row 2
        // of TypeRef. Unlike CodedValue, this refuses row 0, since a signature has to name a real
        // type.
        bool TypeToken()
        {
            uint32_t v = 0;
            if (!Number(v))
                return false;
            static const uint8_t tables[3] = {kTypeDef, kTypeRef, kTypeSpec};
            const uint32_t tag = v & 3, row = v >> 2;
            return tag < 3 && row >= 1 && row <= image->m_Rows[tables[tag]];
        }
        // Takes any number of modifiers, each a marker byte and a type token, and stops in front
        // of the first other byte. It also succeeds when nothing is left, so the caller still has
        // to read the type that must follow.
        bool CustomMods()
        {
            uint8_t b = 0;
            while (Peek(b) && (b == 0x1F || b == 0x20))
            {
                ++p;
                if (!TypeToken())
                    return false;
            }
            return true;
        }
        // Reads one type by recursive descent. The first byte picks the form, and forms that
        // contain other types come back here with depth + 1. The depth test bounds the stack,
        // which a long blob of nested array or pointer markers could otherwise use up.
        bool Type(int depth)
        {
            uint8_t b = 0;
            if (depth > kMaxTypeDepth || !Byte(b))
                return false;
            switch (b)
            {
            case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08:
            case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x16: case 0x18:
            case 0x19: case 0x1C:
                return true;
            case 0x0F: // pointer
            case 0x1D: // single-dimension array
                return CustomMods() && Type(depth + 1);
            case 0x10: // by reference
            case 0x45: // pinned
                return Type(depth + 1);
            case 0x1F: case 0x20: // a modifier before the type
                return TypeToken() && Type(depth + 1);
            case 0x11: case 0x12: return TypeToken();
            case 0x13: case 0x1E:
            {
                uint32_t number = 0;
                return Number(number);
            }
            case 0x14: // array
            {
                // After the element type come the rank, the sizes and the lower bounds, and both
                // lists may be shorter than the rank. A two-dimensional array with neither ends in
                // the bytes 2, 0, 0.
                uint32_t rank = 0, sizes = 0, bounds = 0, v = 0;
                if (!Type(depth + 1) || !Number(rank) || rank == 0 || rank > 32 || !Number(sizes) || sizes > rank)
                    return false;
                for (uint32_t i = 0; i < sizes; ++i)
                    if (!Number(v))
                        return false;
                if (!Number(bounds) || bounds > rank)
                    return false;
                for (uint32_t i = 0; i < bounds; ++i)
                    if (!Number(v))
                        return false;
                return true;
            }
            case 0x15: // generic instance
            {
                uint8_t kind = 0;
                uint32_t count = 0;
                // Every argument takes at least one byte, so Count refuses a number larger than
                // the bytes left and the loop below stays within the blob's size.
                if (!Byte(kind) || (kind != 0x11 && kind != 0x12) || !TypeToken() || !Count(count) || count == 0)
                    return false;
                for (uint32_t i = 0; i < count; ++i)
                    if (!Type(depth + 1))
                        return false;
                return true;
            }
            case 0x1B: // function pointer
                // Method hands its depth back to Type unchanged, so the step is added here.
                // Without it a chain of function pointers would never reach the depth limit.
                return Method(depth + 1, true);
            default: return false;
            }
        }
        // A return or parameter type: modifiers, by reference, typed reference or a type.
        bool Parameter(int depth)
        {
            uint8_t b = 0;
            if (!CustomMods() || !Peek(b))
                return false;
            if (b == 0x10)
            {
                ++p;
                return CustomMods() && Type(depth + 1);
            }
            if (b == 0x16)
            {
                ++p;
                return true;
            }
            return Type(depth);
        }
        // Reads the convention byte, the generic count if bit 0x10 announces one, the parameter
        // count, the return type and then the parameters. The low four bits may be 0 or 5 in any
        // signature, and 1 to 4 only where standalone is true.
        bool Method(int depth, bool standalone)
        {
            uint8_t convention = 0;
            uint32_t generics = 0, count = 0;
            if (!Byte(convention))
                return false;
            const uint8_t call = convention & 0x0F;
            if (call != 0 && call != 5 && !(standalone && call <= 4))
                return false;
            if ((convention & 0x10) != 0 && (!Number(generics) || generics == 0))
                return false;
            // The return type is not included in count, so a method with count 2 has three types
            // to read.
            if (!Count(count) || !Parameter(depth))
                return false;
            for (uint32_t i = 0; i < count; ++i)
            {
                uint8_t b = 0;
                // The mark is not a parameter: it is stepped over and the loop still reads count
                // types. With a convention other than 5 it stays in place, and Type then refuses
                // it as an unknown form.
                if (Peek(b) && b == 0x41 && call == 5) // the start of the variable arguments
                    ++p;
                if (!Parameter(depth))
                    return false;
            }
            return true;
        }
        bool Field()
        {
            uint8_t b = 0;
            return Byte(b) && b == 0x06 && CustomMods() && Type(0);
        }
        bool Property()
        {
            uint8_t b = 0;
            uint32_t count = 0;
            // Bit 0x20 is optional, so the first byte is 0x08 or 0x28. The property's own type
            // follows the count and comes before its parameters.
            if (!Byte(b) || (b & ~0x20) != 0x08 || !Count(count) || !CustomMods() || !Type(0))
                return false;
            for (uint32_t i = 0; i < count; ++i)
                if (!Parameter(0))
                    return false;
            return true;
        }
        bool Locals()
        {
            uint8_t b = 0;
            uint32_t count = 0;
            if (!Byte(b) || b != 0x07 || !Count(count))
                return false;
            for (uint32_t i = 0; i < count; ++i)
            {
                // Modifiers and the pinned mark may be mixed in any order before the local's type.
                // Only the modifiers carry a token, hence the test for 0x45.
                while (Peek(b) && (b == 0x1F || b == 0x20 || b == 0x45))
                {
                    ++p;
                    if (b != 0x45 && !TypeToken())
                        return false;
                }
                if (!Parameter(0))
                    return false;
            }
            return true;
        }
        // Two of the roles share one column between two grammars, so the first byte is peeked at
        // to choose. It stays unread, and the chosen reader takes it again as its own first byte.
        bool Of(BlobRole role)
        {
            uint8_t first = 0;
            switch (role)
            {
            case kFieldSig: return Field();
            case kMethodDefSig: return Method(0, false);
            case kMemberRefSig: return Peek(first) && (first == 0x06 ? Field() : Method(0, false));
            case kStandAloneSigBlob: return Peek(first) && (first == 0x07 ? Locals() : Method(0, true));
            case kPropertySig: return Property();
            case kTypeSpecSig: return Type(0);
            case kMethodSpecSig:
            {
                uint32_t count = 0;
                // A generic method's instantiation needs at least one type argument, so a count of
                // 0 is refused.
                if (!Byte(first) || first != 0x0A || !Count(count) || count == 0)
                    return false;
                for (uint32_t i = 0; i < count; ++i)
                    if (!Type(0))
                        return false;
                return true;
            }
            default: return true;
            }
        }
    };

    // A token has the table in its top 8 bits and the row in the low 24: 0x06000002 is row 2 of
    // MethodDef. Row 0 fails, so callers for which a null token is acceptable test for it first.
    bool TokenNamesRow(uint32_t token, std::initializer_list<uint8_t> tables) const
    {
        const uint32_t table = token >> 24, row = token & 0xFFFFFF;
        for (uint8_t t : tables)
            if (t == table)
                return row >= 1 && row <= m_Rows[t];
        return false;
    }

    // Each method body's header, code and exception clauses lie inside its section.
    bool MethodBodies()
    {
        for (uint32_t row = 1; row <= m_Rows[kMethodDef]; ++row)
        {
            const uint32_t rva = Cell(kMethodDef, row, 0);
            // Address 0 means that the method has no body in the image, as with an abstract
            // method.
            if (rva == 0)
                continue;
            size_t at = 0;
            // Only one byte is mapped because the body's length is not known yet. The bytes left
            // in the section bound everything read from here on.
            if (!Map(rva, 1, at))
                return Fail("a method body lies outside the file");
            const size_t left = SectionBytesFrom(at);
            const uint8_t* body = m_Data + at;
            size_t headerSize = 1, codeSize = 0;
            bool moreSections = false;
            // The low two bits choose the header. Form 2 is a single byte with the code size in
            // its upper six bits: 0x2A gives 0x2A >> 2 = 10 bytes of code, and 63 is the most it
            // can state. Form 3 is the 12-byte header, the only one that can announce clauses or
            // local variables.
            if ((body[0] & 3) == 2)
                codeSize = body[0] >> 2;
            else if ((body[0] & 3) == 3)
            {
                // The length is tested first, since the fields read below reach up to byte 12.
                if (left < 12 || (Read16(body) >> 12) != 3)
                    return Fail("a method body's header is damaged");
                headerSize = 12;
                codeSize = Read32(body + 4);
                moreSections = (body[0] & 0x08) != 0;
                const uint32_t locals = Read32(body + 8);
                if (locals != 0 && !TokenNamesRow(locals, {kStandAloneSig}))
                    return Fail("a method body's local variables are damaged");
            }
            else
                return Fail("a method body's header is damaged");
            // Has to pass before Instructions, which trusts codeSize as the bound of its reads.
            if (!Within(headerSize, codeSize, left))
                return Fail("a method body runs past its section");
            if (!Instructions(body + headerSize, codeSize))
                return false;
            // The clauses start at the next multiple of 4 from the body's start: a 12-byte header
            // and 5 bytes of code end at 17, so they begin at 20.
            size_t next = (headerSize + codeSize + 3) & ~size_t(3);
            while (moreSections)
            {
                if (!Within(next, 4, left))
                    return Fail("a method body's exception clauses run past its section");
                const uint8_t* section = body + next;
                const bool fat = (section[0] & 0x40) != 0;
                // The fat form keeps its size in the upper three bytes of the first word and the
                // small form in a single byte. Both sizes include the 4 bytes of the section's own
                // header.
                const size_t size = fat ? (Read32(section) >> 8) : section[1];
                // Requiring at least 4 bytes also makes next grow on every pass, so a chain of
                // sections comes to an end.
                if ((section[0] & 0x3F) != 1 || size < 4 || !Within(next, size, left))
                    return Fail("a method body's exception clauses are damaged");
                const size_t clause = fat ? 24 : 12;
                // Clauses begin after the 4-byte header: a small section of 28 bytes holds two, at
                // 4 and 16.
                for (size_t c = 4; c + clause <= size; c += clause)
                    if (!Clause(section + c, fat, codeSize))
                        return Fail("a method body's exception clause lies outside its code");
                // The top bit says that another section follows this one.
                moreSections = (section[0] & 0x80) != 0;
                next = (next + size + 3) & ~size_t(3);
            }
        }
        return true;
    }

    // What an instruction's operand is.
    enum Operand : uint8_t
    {
        // The order carries meaning: Instructions treats the kinds from kString onwards as
        // four-byte tokens, so a kind without a token belongs before it.
        kBad, kNone, kByte, kWord, kInt, kLong, kShortBranch, kBranch, kSwitch, kString, kFieldToken,
        kMethodToken, kTypeToken, kSigToken, kAnyToken
    };

    // Sorts the one-byte opcodes by the operand that follows them. Instructions finds the next
    // opcode from this answer, so one opcode put in the wrong group would make it misread the rest
    // of the body. Opcodes in no group give kBad, which refuses the image.
    static Operand OperandOf(uint8_t op)
    {
        if (op <= 0x0D || (op >= 0x14 && op <= 0x1E) || op == 0x25 || op == 0x26 || op == 0x2A ||
            (op >= 0x46 && op <= 0x6E) || op == 0x76 || op == 0x7A || (op >= 0x82 && op <= 0x8B) || op == 0x8E ||
            (op >= 0x90 && op <= 0xA2) || (op >= 0xB3 && op <= 0xBA) || op == 0xC3 || (op >= 0xD1 && op <= 0xDC) ||
            op == 0xDF || op == 0xE0)
            return kNone;
        if (op >= 0x0E && op <= 0x13)
            return kByte;
        if (op == 0x1F)
            return kByte;
        if (op == 0x20 || op == 0x22)
            return kInt;
        if (op == 0x21 || op == 0x23)
            return kLong;
        if ((op >= 0x2B && op <= 0x37) || op == 0xDE)
            return kShortBranch;
        if ((op >= 0x38 && op <= 0x44) || op == 0xDD)
            return kBranch;
        switch (op)
        {
        case 0x27: case 0x28: case 0x6F: case 0x73: return kMethodToken;
        case 0x29: return kSigToken;
        case 0x45: return kSwitch;
        case 0x72: return kString;
        case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F: case 0x80: return kFieldToken;
        case 0x70: case 0x71: case 0x74: case 0x75: case 0x79: case 0x81: case 0x8C: case 0x8D: case 0x8F:
        case 0xA3: case 0xA4: case 0xA5: case 0xC2: case 0xC6: return kTypeToken;
        case 0xD0: return kAnyToken;
        default: return kBad;
        }
    }

    // Takes the byte after 0xFE, which has a numbering of its own: 0x06 has no operand as a
    // one-byte opcode but takes a method token here.
    static Operand OperandOfPrefixed(uint8_t op)
    {
        switch (op)
        {
        case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x0F: case 0x11: case 0x13:
        case 0x14: case 0x17: case 0x18: case 0x1A: case 0x1D: case 0x1E: return kNone;
        case 0x06: case 0x07: return kMethodToken;
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: return kWord;
        case 0x12: case 0x19: return kByte;
        case 0x15: case 0x16: case 0x1C: return kTypeToken;
        default: return kBad;
        }
    }

    // A member reference's signature is a field's or a method's.
    bool MemberRefIsField(uint32_t row) const
    {
        const uint8_t* p = nullptr;
        const uint8_t* end = nullptr;
        // The first byte of the blob decides, as it does in Signature::Of. An unreadable blob
        // would count as no field, but Rows has already refused such a reference.
        return BlobAt(Cell(kMemberRef, row, 2), p, end) && p < end && *p == 0x06;
    }

    // Holds a token against the tables that its kind of instruction may name. A member reference
    // can stand for a field or a method, so its signature must agree as well: a field instruction
    // given a method's reference is refused.
    bool OperandToken(Operand kind, uint32_t token) const
    {
        const uint32_t table = token >> 24, row = token & 0xFFFFFF;
        switch (kind)
        {
        case kString:
        {
            // A string token names no row. Its low 24 bits are a byte offset into the user string
            // heap, where a compressed length and that many bytes must fit.
            if (table != 0x70 || row >= m_UserStrings.size)
                return false;
            const uint8_t* p = m_Data + m_UserStrings.offset + row;
            const uint8_t* end = m_Data + m_UserStrings.offset + m_UserStrings.size;
            uint32_t length = 0;
            return Compressed(p, end, length) && length <= size_t(end - p);
        }
        case kFieldToken:
            // TokenNamesRow comes first because MemberRefIsField reads the row through Cell, which
            // does no range check.
            if (table == kMemberRef)
                return TokenNamesRow(token, {kMemberRef}) && MemberRefIsField(row);
            return TokenNamesRow(token, {kField});
        case kMethodToken:
            if (table == kMemberRef)
                return TokenNamesRow(token, {kMemberRef}) && !MemberRefIsField(row);
            return TokenNamesRow(token, {kMethodDef, kMethodSpec});
        case kTypeToken: return TokenNamesRow(token, {kTypeDef, kTypeRef, kTypeSpec});
        case kSigToken: return TokenNamesRow(token, {kStandAloneSig});
        case kAnyToken:
            return TokenNamesRow(token, {kTypeDef, kTypeRef, kTypeSpec, kField, kMethodDef, kMemberRef, kMethodSpec});
        default: return true;
        }
    }

    // Every instruction is known, ends inside the code, branches inside it and
    // names rows of the tables its kind takes.
    bool Instructions(const uint8_t* code, size_t size)
    {
        // Decoding goes straight through from the first byte, whatever the branches do, and at
        // always stands on an opcode when the loop repeats.
        size_t at = 0;
        while (at < size)
        {
            const uint8_t op = code[at++];
            Operand kind;
            if (op == 0xFE)
            {
                if (at >= size)
                    return Fail("a method body's code is cut short");
                kind = OperandOfPrefixed(code[at++]);
            }
            else
                kind = OperandOf(op);
            size_t operand = 0;
            switch (kind)
            {
            case kBad: return Fail("a method body holds an unknown instruction");
            case kNone: break;
            case kByte: case kShortBranch: operand = 1; break;
            case kWord: operand = 2; break;
            case kLong: operand = 8; break;
            case kSwitch:
                if (size - at < 4)
                    return Fail("a method body's code is cut short");
                operand = 4 + size_t(Read32(code + at)) * 4;
                // The target count comes from the image, so one larger than the whole code is
                // refused at once. Smaller counts still have to fit the bytes left, which is
                // tested below.
                if (Read32(code + at) > size)
                    return Fail("a method body's code is cut short");
                break;
            default: operand = 4; break;
            }
            // at never exceeds size here, so the subtraction cannot wrap. The test must come
            // before the operand is read.
            if (size - at < operand)
                return Fail("a method body's code is cut short");
            const size_t next = at + operand;
            if (kind == kShortBranch || kind == kBranch)
            {
                // Offsets are signed and count from the next instruction. A short branch at 10
                // ends at 12, so the byte 0xFE, which is -2, leads back to 10. The sum is made in
                // 64 bits so that a target before the start shows as negative.
                const int64_t offset = kind == kShortBranch ? int64_t(int8_t(code[at])) : int64_t(int32_t(Read32(code + at)));
                const int64_t target = int64_t(next) + offset;
                if (target < 0 || target >= int64_t(size))
                    return Fail("a method body branches outside its code");
            }
            else if (kind == kSwitch)
            {
                const uint32_t count = Read32(code + at);
                for (uint32_t i = 0; i < count; ++i)
                {
                    // Every target counts from the end of the whole table, not from its own entry.
                    // A switch at 0 with 2 targets has an operand of 4 + 8 = 12 bytes, so its
                    // offsets are added to 13.
                    const int64_t target = int64_t(next) + int32_t(Read32(code + at + 4 + size_t(i) * 4));
                    if (target < 0 || target >= int64_t(size))
                        return Fail("a method body branches outside its code");
                }
            }
            else if (kind >= kString && !OperandToken(kind, Read32(code + at)))
                return Fail("a method body's instruction names a row its table does not have");
            at = next;
        }
        return true;
    }

    // Reads either layout into the same six values and then applies one set of rules. Both ranges
    // are measured from the start of the code, without the method's header.
    bool Clause(const uint8_t* c, bool fat, size_t codeSize) const
    {
        uint32_t flags, tryOffset, tryLength, handlerOffset, handlerLength, extra;
        if (fat)
        {
            flags = Read32(c), tryOffset = Read32(c + 4), tryLength = Read32(c + 8);
            handlerOffset = Read32(c + 12), handlerLength = Read32(c + 16), extra = Read32(c + 20);
        }
        else
        {
            flags = Read16(c), tryOffset = Read16(c + 2), tryLength = c[4];
            // The handler offset sits at the odd position 5 in the small layout, which Read16 can
            // read because it goes byte by byte.
            handlerOffset = Read16(c + 5), handlerLength = c[7], extra = Read32(c + 8);
        }
        if (!Within(tryOffset, tryLength, codeSize) || !Within(handlerOffset, handlerLength, codeSize))
            return false;
        // The kind decides what extra means: a type token for 0, an offset in the code for 1, and
        // a value that is not looked at for 2 and 4.
        switch (flags)
        {
        case 0: return TokenNamesRow(extra, {kTypeDef, kTypeRef, kTypeSpec}); // the caught class
        case 1: return extra < codeSize;                                       // the filter's code
        case 2: case 4: return true;                                           // finally, fault
        default: return false;
        }
    }

    // An image without an entry point, such as a library, has token 0 and passes. With flag 0x10
    // set the field is not taken as a token either, so there is no row to check.
    bool EntryPoint()
    {
        const uint32_t flags = Read32(m_Data + m_Cli + 16);
        const uint32_t token = Read32(m_Data + m_Cli + 20);
        if ((flags & 0x10) != 0 || token == 0)
            return true;
        // A row of File is accepted too, for an assembly whose entry point lies in another of its
        // files.
        if (!TokenNamesRow(token, {kMethodDef, kFile}))
            return Fail("its entry point names no method");
        return true;
    }

    // Headers fills this by position from the section header's fields at 12, 16 and 20, so the
    // order of the members matters.
    struct Section
    {
        uint32_t address;
        uint32_t rawSize;
        uint32_t rawOffset;
    };

    const uint8_t* m_Data;
    size_t m_Size;
    std::string m_Cause;
    std::vector<Section> m_Sections;
    // File offset of the runtime header, kept for EntryPoint.
    size_t m_Cli = 0;
    // The offsets in these spans count from the start of the file.
    Span m_Metadata, m_Resources, m_TablesStream, m_Strings, m_Blob, m_Guid, m_UserStrings;
    size_t m_StringsEnd = 0;
    bool m_StringWide = false, m_GuidWide = false, m_BlobWide = false;
    // Filled by Tables, with 0 for a table the image does not have. Column widths, index checks
    // and token checks all depend on these counts.
    uint32_t m_Rows[kTableCount] = {};
    int m_RowSize[kTableCount] = {};
    size_t m_TableOffset[kTableCount] = {};
    uint8_t m_ColumnOffset[kTableCount][9] = {};
};
} // namespace

// cause is written only on failure, so after a success it keeps whatever text the caller had in
// it. Input shorter than 0x40 bytes, including an empty one, is refused before data is read.
bool CheckAssemblyImage(const uint8_t* data, size_t size, std::string& cause)
{
    return ImageCheck(data, size).Run(cause);
}
