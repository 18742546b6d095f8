/*
 * Runs CheckAssemblyImage over real managed assemblies and over damaged copies of one. The first
 * test expects each .dll in the test folder to pass. The second loads the engine's assembly,
 * locates its metadata streams by name and applies one kind of damage per case. Both compare
 * through CauseOf, where an empty string stands for a pass.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <fstream>
#include <iterator>
#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

namespace
{
// A file that cannot be opened gives an empty vector, which then fails the caller's expectations
// instead of throwing here.
std::vector<uint8_t> ReadAssembly(const std::string& name)
{
    std::ifstream in(TestManagedFolder() + "/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string CauseOf(const std::vector<uint8_t>& bytes)
{
    std::string cause;
    return CheckAssemblyImage(bytes.data(), bytes.size(), cause) ? "" : cause;
}

// Where a text first stands in the bytes.
size_t Find(const std::vector<uint8_t>& bytes, const char* text)
{
    const size_t n = std::strlen(text) + 1; // with its terminator
    for (size_t i = 0; i + n <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, text, n) == 0)
            return i;
    return std::string::npos;
}

// Writes the lowest byte first, as the image format stores its numbers: 200 becomes C8 00 00 00.
// The four bytes must already exist, since nothing is resized.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}
} // namespace

TEST(AssemblyImageCheck, TheBuildsOwnAssembliesPass)
{
    DIR* folder = opendir(TestManagedFolder().c_str());
    ASSERT_NE(folder, nullptr);
    int checked = 0;
    while (dirent* entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        // The length test must come first: for ".." the subtraction would wrap around and compare
        // would throw.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".dll") != 0)
            continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(CauseOf(ReadAssembly(name)), "");
        ++checked;
    }
    closedir(folder);
    // Keeps an empty or wrong folder from passing with nothing checked.
    EXPECT_GE(checked, 2);
}

// The engine's assembly damaged where the runtime trusts it: each is refused with its cause.
TEST(AssemblyImageCheck, DamagedHeadersStreamsAndTablesAreRefusedWithTheirCause)
{
    const std::vector<uint8_t> good = ReadAssembly("RarodEngine.dll");
    ASSERT_GT(good.size(), 4096u);
    // In a metadata stream header the name follows a 4-byte offset and a 4-byte size, so the cases
    // below write at name - 4 to change a stream's size.
    const size_t strings = Find(good, "#Strings"), blob = Find(good, "#Blob"), tables = Find(good, "#~");
    ASSERT_NE(strings, std::string::npos);
    ASSERT_NE(blob, std::string::npos);
    ASSERT_NE(tables, std::string::npos);
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* cause;
    } cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, "it has no executable header"},
        {"cut after the headers", [](std::vector<uint8_t>& b) { b.resize(1024); }, "a section runs past the end of the file"},
        {"cut short by a byte", [](std::vector<uint8_t>& b) { b.pop_back(); }, "a section runs past the end of the file"},
        {"a header offset past the end", [](std::vector<uint8_t>& b) { Put32(b, 0x3C, 0xFFFFFFF0); },
         "it has no executable header"},
        {"the tables stream shrunk", [&](std::vector<uint8_t>& b) { Put32(b, tables - 4, 200); },
         "its metadata tables run past their stream"},
        {"a stream past the metadata", [&](std::vector<uint8_t>& b) { Put32(b, blob - 4, 0x7FFFFFFF); },
         "a metadata stream runs past the metadata"},
        {"the name heap shrunk", [&](std::vector<uint8_t>& b) { Put32(b, strings - 4, 16); },
         "a name lies outside the string heap"},
        {"the blob heap shrunk", [&](std::vector<uint8_t>& b) { Put32(b, blob - 4, 4); },
         "a row's data lies outside the blob heap"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy, so faults do not add up and the positions found in the
        // good image stay valid.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        EXPECT_EQ(CauseOf(bytes), c.cause);
    }
}
