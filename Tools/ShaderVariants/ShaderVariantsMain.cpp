// rarod-shader-variants SOURCE OUTPUT [--flag WORD]...: the shader OUTPUT
// from its source (ShaderVariants.h).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Tools/ShaderVariants/ShaderVariants.h"

namespace
{
const char* const kUsage =
    "usage: rarod-shader-variants SOURCE OUTPUT [--flag WORD]...\n"
    "  SOURCE       an engine shader's source (Name.shader.in)\n"
    "  OUTPUT       the shader to write, each program with its subprograms\n"
    "  --flag WORD  sets WORD, one of the source's @flags\n"
    "  --help       this text\n";

bool ReadWhole(const std::string& path, std::string& text)
{
    // Binary, so line endings reach the expander as they are in the file and plain lines keep
    // them.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Through a file beside it, so that a failed write leaves no half shader.
bool WriteWhole(const std::string& path, const std::string& text)
{
    // In the same directory as the output, so the rename does not have to cross file systems.
    const std::string partial = path + ".partial";
    {
        // The inner block closes the stream before the file is renamed. A failed open or write
        // leaves the stream in a failed state, so the one test after flush catches those too.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
        if (!out.flush())
        {
            std::remove(partial.c_str());
            return false;
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0)
    {
        std::remove(partial.c_str());
        return false;
    }
    return true;
}
} // namespace

// Returns 2 for a wrong command line, 1 when reading, expanding or writing fails, and 0 otherwise,
// --help included.
int main(int argc, char** argv)
{
    std::vector<std::string> files, flags;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--flag") == 0)
        {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
            {
                std::fprintf(stderr, "rarod-shader-variants: --flag needs a word\n%s", kUsage);
                return 2;
            }
            // The next argument is taken as the word whatever it looks like, even "--help", and is
            // skipped by the loop.
            flags.emplace_back(argv[++i]);
        }
        else
            files.emplace_back(argv[i]);
    }
    // An unknown option counts as a file name, so it ends up here when both files are given as
    // well.
    if (files.size() != 2)
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string source, output, error;
    if (!ReadWhole(files[0], source))
    {
        std::fprintf(stderr, "rarod-shader-variants: cannot read %s\n", files[0].c_str());
        return 1;
    }
    // Expansion comes before any writing, so an error in the source leaves an existing OUTPUT
    // untouched.
    if (!ExpandShaderSource(source, files[0], flags, output, error))
    {
        std::fprintf(stderr, "rarod-shader-variants: %s\n", error.c_str());
        return 1;
    }
    if (!WriteWhole(files[1], output))
    {
        std::fprintf(stderr, "rarod-shader-variants: cannot write %s\n", files[1].c_str());
        return 1;
    }
    return 0;
}
