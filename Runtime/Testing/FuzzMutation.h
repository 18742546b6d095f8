#pragma once
// Deterministic mutations for the fuzz replays that every test run makes: a
// few byte flips, special words, cuts, copies and deletions per input, half
// of them in the first 64 bytes (headers).
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

struct FuzzRandom
{
    uint64_t state;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 16);
    }
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }
};

inline void MutateFuzzInput(std::vector<uint8_t>& bytes, FuzzRandom& random)
{
    static const uint32_t kWords[] = {0, 1, 2, 9, 10, 0x7F, 0x80, 0xFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF0};
    const int steps = 1 + int(random.Below(4));
    for (int s = 0; s < steps && !bytes.empty(); ++s)
    {
        // Half of the changes land in the header and the start of the metadata.
        const size_t range = random.Below(2) ? std::min<size_t>(bytes.size(), 64) : bytes.size();
        const size_t at = random.Below(uint32_t(range));
        switch (random.Below(6))
        {
        case 0:
            bytes[at] ^= uint8_t(1u << random.Below(8));
            break;
        case 1:
            bytes[at] = uint8_t(kWords[random.Below(12)]);
            break;
        case 2:
            if (at + 4 <= bytes.size())
            {
                uint32_t w = kWords[random.Below(12)];
                if (random.Below(2))
                    w = __builtin_bswap32(w);
                memcpy(&bytes[at], &w, 4);
            }
            break;
        case 3:
            bytes.resize(at);
            break;
        case 4:
        {
            const size_t length = std::min<size_t>(random.Below(16) + 1, bytes.size() - at);
            std::vector<uint8_t> chunk(bytes.begin() + at, bytes.begin() + at + length);
            bytes.insert(bytes.begin() + random.Below(uint32_t(bytes.size())), chunk.begin(), chunk.end());
            break;
        }
        default:
            bytes.erase(bytes.begin() + at);
            break;
        }
    }
}

inline bool ReadFuzzInputFile(const char* path, std::vector<uint8_t>& out)
{
    FILE* f = fopen(path, "rb");
    if (f == nullptr)
        return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    fclose(f);
    return true;
}

// The replays' command line: --mutations N, --seed S, --write-seeds DIR, and
// files (a saved corpus or crash input) replayed after the built-in seeds.
struct FuzzReplayOptions
{
    long mutations = 5000;
    uint64_t seed = 0;
    const char* seedFolder = nullptr;
};

// 0 when the replay goes on, else the process's exit code.
inline int ParseFuzzReplayArguments(int argc, char** argv, FuzzReplayOptions& options,
                                    std::vector<std::vector<uint8_t>>& inputs)
{
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--mutations") == 0 && i + 1 < argc)
            options.mutations = atol(argv[++i]);
        else if (strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            options.seed = strtoull(argv[++i], nullptr, 0);
        else if (strcmp(argv[i], "--write-seeds") == 0 && i + 1 < argc)
            options.seedFolder = argv[++i];
        else
        {
            std::vector<uint8_t> file;
            if (!ReadFuzzInputFile(argv[i], file))
            {
                fprintf(stderr, "cannot read %s\n", argv[i]);
                return 2;
            }
            inputs.push_back(file);
        }
    }
    return 0;
}

// The first count inputs as seed0, seed1, ... in the folder (made when
// missing): a corpus for the fuzz target. The process's exit code.
inline int WriteFuzzSeeds(const char* folder, const std::vector<std::vector<uint8_t>>& inputs, size_t count)
{
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made)
    {
        fprintf(stderr, "cannot make the folder %s (%s)\n", folder, made.message().c_str());
        return 2;
    }
    for (size_t i = 0; i < count; ++i)
    {
        const std::string path = std::string(folder) + "/seed" + std::to_string(i);
        FILE* f = fopen(path.c_str(), "wb");
        const bool written = f != nullptr && fwrite(inputs[i].data(), 1, inputs[i].size(), f) == inputs[i].size();
        if (f != nullptr)
            fclose(f);
        if (!written)
        {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            return 2;
        }
    }
    return 0;
}

// A whole replay's main: the seeds, the command line's files, then that many
// mutations of them through the entry; `noun` names the inputs in the summary.
// With quiet, what the entry prints (a reader's report of every corrupt
// input) goes nowhere; the summary still comes out.
inline int RunFuzzReplay(int argc, char** argv, uint64_t seed, std::vector<std::vector<uint8_t>> inputs,
                         int (*entry)(const uint8_t* data, size_t size), const char* noun, bool quiet = false)
{
    FuzzReplayOptions options;
    options.seed = seed;
    const size_t builtInSeeds = inputs.size();
    if (const int code = ParseFuzzReplayArguments(argc, argv, options, inputs))
        return code;
    if (options.seedFolder != nullptr)
        return WriteFuzzSeeds(options.seedFolder, inputs, builtInSeeds);
    fflush(stdout);
    const int savedOut = quiet ? dup(1) : -1;
    if (quiet)
    {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    for (const std::vector<uint8_t>& input : inputs)
        entry(input.data(), input.size());
    FuzzRandom random = {options.seed | 1};
    for (long m = 0; m < options.mutations; ++m)
    {
        std::vector<uint8_t> input = inputs[random.Below(uint32_t(inputs.size()))];
        MutateFuzzInput(input, random);
        entry(input.data(), input.size());
    }
    if (quiet)
    {
        fflush(stdout);
        dup2(savedOut, 1);
        close(savedOut);
    }
    printf("replayed %zu seeds and %ld mutated %s\n", inputs.size(), options.mutations, noun);
    return 0;
}
