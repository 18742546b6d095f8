/*
 * Checks how a text asset stores its script text and how it serializes. The first test feeds valid
 * and invalid UTF-8 through the setters; the second writes an asset to memory, checks the byte
 * layout, then reads it into another asset.
 */
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"

namespace
{
// Owns one asset for a scope, so it is destroyed even when a failed ASSERT leaves the test early.
struct TextAssetHolder
{
    TextAssetHolder()
    {
        asset = static_cast<TextAsset*>(CreateObjectOfClass(CLASS_TextAsset, 0, kMemTextAsset, kCreateObjectDefault));
    }
    ~TextAssetHolder() { DestroyObjectNow(asset); }
    TextAsset* asset;
};
} // namespace

TEST(TextAsset, SetScriptKeepsValidTextAndDropsHighBytesOfInvalidText)
{
    EnsureManagedRuntime();
    // A lone E9 opens a multi-byte UTF-8 sequence that never follows, so the whole text is invalid
    // and loses that byte unless keepBytes is set; C3 A9 is a complete sequence and stays. Invalid
    // text loses 7F as well. That literal is split because "\x7Fb" would read b as another hex
    // digit.
    struct Case
    {
        std::string text;
        bool keepBytes;
        std::string stored;
    } cases[] = {
        {"caf\xE9", false, "caf"},
        {"caf\xE9", true, "caf\xE9"},
        {"caf\xC3\xA9", false, "caf\xC3\xA9"},
        {"\xE9\xFF\x80", false, ""},
        {"a\x7F" "b\xFE", false, "ab"},
        {"plain ~ text", false, "plain ~ text"},
    };
    for (const Case& c : cases)
    {
        TextAssetHolder holder;
        ASSERT_NE(nullptr, holder.asset);
        EXPECT_TRUE(holder.asset->SetScriptWithMode(c.text.c_str(), c.keepBytes));
        EXPECT_EQ(c.stored, std::string(holder.asset->GetScript().c_str(), holder.asset->GetScript().size()));
    }
    TextAssetHolder holder;
    holder.asset->SetScript("caf\xE9");
    EXPECT_EQ("caf", std::string(holder.asset->GetScript().c_str()));
    EXPECT_TRUE(holder.asset->ScriptClassName().empty());
}

TEST(TextAsset, SerializedFormAlignsEachString)
{
    EnsureScriptingClassesRegistered();
    TextAssetHolder written;
    written.asset->SetName("t");
    written.asset->SetScriptText("hello");
    written.asset->SetPathName("p");
    dynamic_array<uint8_t> bytes;
    {
        MemoryCacheWriter writer(bytes);
        StreamWriteTransfer transfer(0);
        transfer.SetWriter(writer);
        written.asset->TransferWrite(transfer);
        ASSERT_TRUE(transfer.Finish());
    }
    // m_Name: 4 + 1 + 3 pad; m_Script: 4 + 5 + 3 pad; m_PathName: 4 + 1 + 3 pad.
    ASSERT_EQ(28u, bytes.size());
    // The name fills bytes 0 to 7, so byte 8 is the low byte of the script's length; the text
    // takes 12 to 16 and its padding 17 to 19.
    EXPECT_EQ(5, bytes[8]);
    // m_PathName's length starts at the next multiple of 4 after "hello".
    EXPECT_EQ(1, bytes[20]);
    EXPECT_EQ('p', bytes[24]);
    EXPECT_EQ(0, bytes[17] | bytes[18] | bytes[19]);

    // Reading into a new asset proves that the values come from the bytes.
    TextAssetHolder read;
    {
        MemoryCacheReader reader(bytes);
        StreamReadTransfer transfer(0);
        transfer.SetReader(reader, 0, bytes.size());
        read.asset->TransferRead(transfer);
    }
    EXPECT_STREQ("t", read.asset->GetName());
    EXPECT_EQ("hello", std::string(read.asset->GetScript().c_str()));
    EXPECT_EQ("p", std::string(read.asset->GetPathName().c_str()));
}
