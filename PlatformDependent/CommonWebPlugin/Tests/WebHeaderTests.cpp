/*
 * Checks how the header at the start of a bundle is parsed, by building small valid bundles and
 * then cutting them short or changing bytes at known offsets. ParseHeader answers 0 for a parsed
 * header, 1 when more bytes are needed and 2 when the data can't be a bundle. The line between 1
 * and 2 matters to a download, which goes on after the first and fails after the second.
 */
#include <gtest/gtest.h>
#include "PlatformDependent/CommonWebPlugin/Tests/WebStreamTestUtilities.h"

using namespace webtest;

namespace
{
// Offsets in a writer header with player version "3.x.x" and engine version
// "4.2.2f1": signature 9, format 4, strings 6 + 8, field 5, header size.
const size_t kHeaderSizeAt = 9 + 4 + 6 + 8 + 4;
// With the header size at 31, this is 35 and the level count 39. Other version strings would shift
// all three.
const size_t kLevelsNeededAt = kHeaderSizeAt + 4;
const size_t kLevelCountAt = kLevelsNeededAt + 4;

// Header numbers are stored with the high byte first: 0x01020304 becomes 01 02 03 04.
void Put32(WebByteBuffer& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

WebByteBuffer SmallBundle(bool compressed, uint32_t version)
{
    BundleFiles files(1);
    files[0].name = EngineString(1, 'a');
    files[0].bytes = RandomBytes(100, 3);
    return Bundle(files, compressed, version, 1);
}

// Shows the parser just the first length bytes and keeps nothing but the result code.
int Parse(const WebByteBuffer& bytes, size_t length)
{
    RarodWebHeader header;
    return RarodWebStream::ParseHeader(header, bytes.data(), bytes.data() + length);
}
} // namespace

TEST(WebHeader, VersionsOneToThreeParseWithTheirFields)
{
    for (uint32_t version = 1; version <= 3; ++version)
    {
        SCOPED_TRACE(version);
        WebByteBuffer bytes = SmallBundle(true, version);
        RarodWebHeader header;
        ASSERT_EQ(0, RarodWebStream::ParseHeader(header, bytes.data(), bytes.data() + bytes.size()));
        EXPECT_TRUE(header.parsed);
        EXPECT_TRUE(header.compressed);
        EXPECT_EQ(version, header.formatVersion);
        EXPECT_EQ("3.x.x", header.playerVersion);
        EXPECT_EQ("4.2.2f1", header.engineVersion);
        // The level count is followed by one 8-byte pair. Version 2 adds the complete size and
        // version 3 another 4 bytes, so the headers are 51, 55 and 59 bytes long.
        EXPECT_EQ(kLevelCountAt + 4 + 8 + (version >= 2 ? 4 : 0) + (version >= 3 ? 4 : 0), header.headerSize);
        EXPECT_EQ(1u, header.levelsNeeded);
        ASSERT_EQ(1u, header.levels.size());
        EXPECT_EQ(16u + 100, header.levels[0].second); // directory of 14 bytes, file at 16
        // Version 1 has no such field, and the parser reports 0 for it.
        EXPECT_EQ(version >= 2 ? bytes.size() : 0u, header.completeSize);
    }
    WebByteBuffer raw = SmallBundle(false, 2);
    RarodWebHeader header;
    ASSERT_EQ(0, RarodWebStream::ParseHeader(header, raw.data(), raw.data() + raw.size()));
    EXPECT_FALSE(header.compressed);
}

TEST(WebHeader, EveryTruncationAsksForMoreBytes)
{
    for (uint32_t version = 1; version <= 3; ++version)
    {
        WebByteBuffer bytes = SmallBundle(true, version);
        RarodWebHeader header;
        ASSERT_EQ(0, RarodWebStream::ParseHeader(header, bytes.data(), bytes.data() + bytes.size()));
        // For version 1 these are the lengths 0 to 50, cuts inside strings and numbers included.
        // The header alone, with no data behind it, is enough to parse.
        for (size_t length = 0; length < header.headerSize; ++length)
            EXPECT_EQ(1, Parse(bytes, length)) << "version " << version << " length " << length;
        EXPECT_EQ(0, Parse(bytes, header.headerSize));
    }
}

TEST(WebHeader, InvalidAndShortHeaders)
{
    struct Case
    {
        const char* what;
        std::function<void(WebByteBuffer&)> change;
        int expected;
    };
    // A header size larger than the input may still come true as bytes arrive, hence 1. The others
    // contradict themselves: 0x10000000 levels of 8 bytes can't fit the header, and bytes 5 to 7
    // of the signature tell stored from compressed.
    const Case cases[] = {
        {"bad signature", [](WebByteBuffer& b) { b[5] = 'X'; }, 2},
        {"signature of another kind", [](WebByteBuffer& b) { b[0] = 'U'; }, 2},
        {"header size past the bytes, all fields present", [](WebByteBuffer& b) { Put32(b, kHeaderSizeAt, uint32_t(b.size() + 1)); }, 1},
        {"level count below levels needed", [](WebByteBuffer& b) { Put32(b, kLevelsNeededAt, 2); }, 2},
        {"level pairs past the header size", [](WebByteBuffer& b) { Put32(b, kLevelCountAt, 0x10000000); }, 2},
        {"header size inside the fixed fields", [](WebByteBuffer& b) { Put32(b, kHeaderSizeAt, 8); }, 2},
        {"stored data with a complete size below the header", [](WebByteBuffer& b) { b[8 - 3] = 'R', b[6] = 'a', b[7] = 'w'; Put32(b, kLevelCountAt + 4 + 8, 10); }, 2},
    };
    for (const Case& c : cases)
    {
        // A new bundle for each case, so that changes don't add up.
        WebByteBuffer bytes = SmallBundle(true, 3);
        c.change(bytes);
        EXPECT_EQ(c.expected, Parse(bytes, bytes.size())) << c.what;
    }
    // A stored bundle of version 1 carries no complete size: its data size
    // cannot be known.
    WebByteBuffer rawV1 = SmallBundle(false, 1);
    EXPECT_EQ(2, Parse(rawV1, rawV1.size()));
    // Fewer bytes than a signature, but a prefix of one, asks for more.
    WebByteBuffer prefix = SmallBundle(false, 3);
    EXPECT_EQ(1, Parse(prefix, 4));
}
