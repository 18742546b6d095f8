/*
 * Pins the shader expander down from two sides. Small sources written here go through
 * ExpandShaderSource, and its whole output or whole error text has to match. The shaders already
 * made in RAROD_BUILTIN_SHADERS_DIR are then compared with a table of sizes and SHA-256 digests,
 * and the sources in RAROD_BUILTIN_SHADER_SOURCES_DIR are searched for program text that occurs
 * twice. The file tests don't run the expander themselves, so both directories must be filled
 * before they start. No state passes from one test to another.
 */
#include <gtest/gtest.h>
#include <nettle/sha2.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include "Tools/ShaderVariants/ShaderVariants.h"

namespace
{
// A failed expansion is recorded with the expander's own message and the output is still returned,
// so the caller's comparison runs too. ASSERT_TRUE can't stand here, as it needs a function
// returning void.
std::string Expand(const std::string& source, const std::vector<std::string>& flags = {})
{
    std::string output, error;
    EXPECT_TRUE(ExpandShaderSource(source, "Test.shader.in", flags, output, error)) << error;
    return output;
}

// Outputs are compared whole, so tabs and line feeds count. In the second case two keyword sets
// make two SubProgram blocks: the empty set gets no Keywords line, the other gets one #define for
// each keyword where @defines stood. The directive's three tabs go in front of the frame's lines
// but not the program's text.
TEST(ShaderVariants, ExpandsEachProgramIntoOneSubprogramASet)
{
    struct Case
    {
        const char* what;
        std::string source;
        // Flags the caller turns on for the whole source. They differ from "with hdr" in a source,
        // which holds for that one @subprograms line.
        std::vector<std::string> flags;
        std::string expected;
    };
    // In the third case Kinds gathers { "CLIP" } and { "CLIP" "FAR" } from its two lines, so "{ }
    // Kinds" makes three subprograms and the "with hdr" line a fourth. That last one has no
    // keywords and therefore takes both the "none" and the "hdr" branch.
    const Case cases[] = {
        {"plain lines, the last without a line feed", "Shader \"A\" {\n\t// @ not first\n}", {},
         "Shader \"A\" {\n\t// @ not first\n}"},
        {"the frame, the keywords' line and their defines at the directive's indentation",
         "P {\n@program Lit\n@defines\nvoid main() {}\n@end\n\t\t\t@subprograms Lit: { } { \"SPOT\" \"SHADOWS_DEPTH\" }\n}\n", {},
         "P {\n"
         "\t\t\tSubProgram \"gles \" {\n\"!!GLES\nvoid main() {}\n\"\n\t\t\t}\n"
         "\t\t\tSubProgram \"gles \" {\n\t\t\t\tKeywords { \"SPOT\" \"SHADOWS_DEPTH\" }\n"
         "\"!!GLES\n#define SPOT 1\n#define SHADOWS_DEPTH 1\nvoid main() {}\n\"\n\t\t\t}\n"
         "}\n"},
        {"@if on keywords and a flag of the use, with ! and @else, nested; a list named on two lines",
         "@keywords Kinds: { \"CLIP\" }\n@keywords Kinds: { \"CLIP\" \"FAR\" }\n"
         "@program P\n@if !CLIP\nnone\n@else\nclip\n@if FAR\nfar\n@endif\n@endif\n@if hdr\nhdr\n@endif\n@end\n"
         "@subprograms P: { } Kinds\n@subprograms P with hdr: { }\n",
         {},
         "SubProgram \"gles \" {\n\"!!GLES\nnone\n\"\n}\n"
         "SubProgram \"gles \" {\n\tKeywords { \"CLIP\" }\n\"!!GLES\nclip\n\"\n}\n"
         "SubProgram \"gles \" {\n\tKeywords { \"CLIP\" \"FAR\" }\n\"!!GLES\nclip\nfar\n\"\n}\n"
         "SubProgram \"gles \" {\n\"!!GLES\nnone\nhdr\n\"\n}\n"},
        {"the source's flag, outside and inside a program",
         "@flags rotated\n@if rotated\nShader \"R\" {\n@else\nShader \"S\" {\n@endif\n"
         "@program P\n@if rotated\n#define ROTATED 1\n@endif\nx\n@end\n@subprograms P: { }\n",
         {"rotated"}, "Shader \"R\" {\nSubProgram \"gles \" {\n\"!!GLES\n#define ROTATED 1\nx\n\"\n}\n"},
    };
    // The check after the loop picks the flag case by its index, 3, so a case inserted before it
    // means changing that index as well.
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.source, c.flags), c.expected) << c.what;
    // The same source without its flag.
    EXPECT_EQ(Expand(cases[3].source), "Shader \"S\" {\nSubProgram \"gles \" {\n\"!!GLES\nx\n\"\n}\n");
}

TEST(ShaderVariants, ReportsWhatIsWrongWithItsLine)
{
    struct Case
    {
        std::string source;
        std::vector<std::string> flags;
        const char* error;
    };
    // Keyword sets are numbered from 1 in the messages and compared without regard to order, which
    // is why { "B" "A" } repeats { "A" "B" }.
    const Case cases[] = {
        {"a\n@end\n", {}, "Test.shader.in:2: @end without @program"},
        {"@program P\nx\n", {}, "Test.shader.in:1: program P has no @end"},
        {"@program P\nx\n@end\n", {}, "Test.shader.in:1: program P makes no subprograms"},
        {"@subprograms Q: { }\n", {}, "Test.shader.in:1: no program Q (a program is written before its subprograms)"},
        {"@program P\n@if SPOTT\nx\n@endif\n@end\n@subprograms P: { \"SPOT\" }\n", {},
         "Test.shader.in:2: @if SPOTT: no keyword set or flag of program P's subprograms holds it"},
        {"@program P\n@if SPOT\nx\n@end\n@subprograms P: { \"SPOT\" }\n", {}, "Test.shader.in:2: @if without @endif"},
        {"@program P\nuniform vec4 \"a\";\n@end\n", {},
         "Test.shader.in:2: a program's line holds a double quote, which would end the program's text"},
        {"@program P\nx\n@end\n@subprograms P: { \"A\" \"B\" } { \"B\" \"A\" }\n", {},
         "Test.shader.in:4: keyword set 2 repeats set 1"},
        {"@program P\nx\n@end\n@subprograms P: { \"spot\" }\n", {},
         "Test.shader.in:4: \"spot\" is not a keyword (upper-case letters, digits, _)"},
        {"@program P\nx\n@end\n@subprograms P: { \"A\"\n", {}, "Test.shader.in:4: a keyword set's } is missing"},
        {"@program P\nx\n@end\n@subprograms P:\n", {}, "Test.shader.in:4: no keyword set ({ } is the set of none)"},
        {"@keywords K: { }\n", {}, "Test.shader.in:1: keyword list K is never used"},
        {"@flags rotated\n@if rotated\n@program P\n", {}, "Test.shader.in:3: only plain lines may stand under an @if outside a program"},
        {"@if rotated\nx\n@endif\n", {}, "Test.shader.in:1: @if rotated outside a program: not a flag of the source's @flags (declared before)"},
        {"x\n", {"rotated"}, "Test.shader.in: the flag rotated is not among the source's @flags"},
        {"@program P\n@include other\n@end\n", {},
         "Test.shader.in:2: @include in program P: a program knows @if, @else, @endif and @defines"},
        {"@includes x\n", {}, "Test.shader.in:1: unknown directive @includes"},
    };
    for (const Case& c : cases)
    {
        // The starting text shows that a failed expansion leaves the caller's output alone. From
        // an empty string, a cleared output would look the same as an untouched one.
        std::string output = "untouched", error;
        EXPECT_FALSE(ExpandShaderSource(c.source, "Test.shader.in", c.flags, output, error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
        EXPECT_EQ(output, "untouched") << c.source;
    }
}

// Binary mode keeps the bytes as they are on disk, which the sizes and digests rely on. A file
// that can't be opened records a failure and reads as an empty string.
std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives the digest as 64 lower-case hex digits, the form used in the table of rows.
std::string Sha256(const std::string& bytes)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    std::string hex;
    for (uint8_t b : digest)
    {
        // Two digits and the terminating null. The %02x keeps a leading zero, so byte 10 becomes
        // "0a"; without it the text would be shorter and match no row.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

// The engine's shaders the build makes, byte for byte those that were kept
// by hand before each program was written once. A change to a shader's
// source changes its row here.
TEST(BuiltinShaders, AreTheShadersTheEngineShips)
{
    struct Row
    {
        const char* file;
        size_t bytes;
        const char* sha256;
    };
    const Row rows[] = {
        {"Camera-DepthNormalTexture.shader", 1006, "a6d0a7a528d022d986e1c493c2301bbc66fe20cbdfd9c5904b5852b952ebfa5a"},
        {"Camera-DepthTexture.shader", 498, "48fbea8934c56e5d83e9c938e3fdac48ebc3d21959bbeae8a9923694dd22b4c8"},
        {"Diffuse.shader", 41351, "f066d5d32368ae78c5ebf2a2be13a1b1bf3714706fd1187969d6cf4c19340597"},
        {"Font.shader", 1465, "8093c2e3e0d21e517536ffe58e24dadd04072eef9117186b4d9a579025a6640e"},
        {"Internal-BlitCopy.shader", 809, "cca9ae76393debfc8abafead1c8538a22646b4fe3f69c19275b0fb2ec800a467"},
        {"Internal-CombineDepthNormals.shader", 1293, "8755cb7b8f91c17c8c639b4b7e4000b92c07be9cd2a95bcdaf0a837690d3829f"},
        {"Internal-Flare.shader", 1116, "485a57a5af488a3f9c3bd20b4849d3206e35729436c70161d8a4c3150b8e2c69"},
        {"Internal-GUITexture.shader", 2046, "68f8825c898d86fbc62e3bc02ab431b04327ec25c83fd37fd99470859b17477d"},
        {"Internal-GUITextureBlit.shader", 2180, "9d96541933f62056f2089bec7d01f449da91da12a0b1c9f14b3d404710436471"},
        {"Internal-GUITextureClip.shader", 3036, "1d7ca172f80a3a3f13222600cb8aa048546a5bdfe93f8b39d72522554c18b8c1"},
        {"Internal-GUITextureClipText.shader", 2298, "d31e05ded21c93c33942c509da832933b316578156eff5b5953e56818c8e1a1b"},
        {"Internal-Halo.shader", 1165, "258cd3f8e0cbc0b92992f6d6414fad81bd78803b3365259887ac112f4665f234"},
        {"Internal-PrePassCollectShadows.shader", 2273, "06e5dda0d599a8d473ab6e937a05618291364202426c47fd31a66ceef829f3f0"},
        {"Internal-PrePassLighting.shader", 56927, "3a277a971fb5aea9adeb04f964ac50f86d3be304560025bc08d820b03d95fc2c"},
        {"Shadow-ScreenBlur.shader", 1666, "05a7a2fb612cb94d2294d59d802978b4147cb63e9e5096185d1bf90f609cfe8b"},
        {"Shadow-ScreenBlurRotated.shader", 1691, "7114cd2c3ce643d0c1cfb336900676a9a8c18d6768158c07220a41a74094775f"},
        {"Transparent-Diffuse.shader", 509, "61a76969164f0995afa9224a1bab23b353bb7dcfdb89060c21c11a5335b625f1"},
        {"Unlit-Texture.shader", 249, "a1ea270d0abdbf052deaf9dd375f155a844e7440685c8c216d699c164e1b42ce"},
        {"VertexLit.shader", 369, "a231637098c2f9b88aeea53af68692e8e54a80ac4a491eef7d9c09f3db88db3b"},
    };
    // Collects the names in the table, to be held against the directory's once the contents are
    // checked.
    std::set<std::string> listed;
    for (const Row& row : rows)
    {
        const std::string bytes = ReadWhole(std::filesystem::path(RAROD_BUILTIN_SHADERS_DIR) / row.file);
        EXPECT_EQ(bytes.size(), row.bytes) << row.file;
        EXPECT_EQ(Sha256(bytes), row.sha256) << row.file;
        listed.insert(row.file);
    }
    // Catches what the loop over the rows can't see: a file in the directory that has no row.
    // Every entry counts, whatever its extension, so a stray file fails the test too.
    std::set<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(RAROD_BUILTIN_SHADERS_DIR))
        made.insert(entry.path().filename().string());
    EXPECT_EQ(made, listed);
}

// A program's text written out as it is (not through @program) stands in
// its source once: a second copy is a second place to mend.
TEST(BuiltinShaders, SourcesHoldEachProgramOnce)
{
    // Counted so that an empty directory fails instead of passing with nothing checked.
    size_t sources = 0;
    for (const auto& entry : std::filesystem::directory_iterator(RAROD_BUILTIN_SHADER_SOURCES_DIR))
    {
        ++sources;
        const std::string text = ReadWhole(entry.path());
        // Made anew for each source, so the same program in two different files is allowed.
        std::set<std::string> programs;
        for (size_t start = text.find("\"!!GLES\n"); start != std::string::npos; start = text.find("\"!!GLES\n", start))
        {
            // Steps over the opening marker, which is a quote, six characters and a line feed.
            // "#define " below is eight characters long as well.
            start += 8;
            // Leaves the leading defines out of the comparison, so copies that differ only in
            // their keywords count as the same: "#define SPOT 1" followed by a body is stored as
            // the body alone.
            while (text.compare(start, 8, "#define ") == 0) // the keywords' defines
                start = text.find('\n', start) + 1;
            // The text ends at a quote alone on its line; a quote within a line doesn't end it.
            const size_t end = text.find("\n\"\n", start);
            // Has to stop the test here, because the substr and the next search both need a real
            // end.
            ASSERT_NE(end, std::string::npos) << entry.path();
            // The insert's second value is false when the set already holds that text.
            EXPECT_TRUE(programs.insert(text.substr(start, end - start)).second)
                << entry.path() << " writes a program twice";
            // Goes on from the closing quote, so the next search can only find a later program.
            start = end;
        }
    }
    EXPECT_GT(sources, 0u);
}
} // namespace
