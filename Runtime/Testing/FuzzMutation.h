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
#include <cstdarg>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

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

// What a replay checks and prints beyond the common run.
struct FuzzReplayHooks
{
    // What the entry prints (a reader's report of every corrupt input) goes
    // nowhere while the inputs run; the summary still comes out.
    bool quiet = false;
    // Standard error too (a library's own lines); a sanitizer's report still
    // reaches the real standard error.
    bool quietErrors = false;
    // The seeds go through this in place of the entry, when set: to check
    // each one.
    std::function<void(const uint8_t* data, size_t size)> seedEntry;
    // The seeds have gone through: note what they reached.
    std::function<void()> afterSeeds;
    // The entry's counts, printed after the summary's first words.
    std::function<std::string()> counts;
    // 0, or the exit code (having said why) when the seeds did not reach
    // what the mutations must test: otherwise they would only ever test the
    // first checks.
    std::function<int()> verdict;
};

// A whole replay's main: the seeds, the command line's files, then that many
// mutations of them through the entry; `noun` names the inputs in the summary.
inline int RunFuzzReplay(int argc, char** argv, uint64_t seed, std::vector<std::vector<uint8_t>> inputs,
                         int (*entry)(const uint8_t* data, size_t size), const char* noun,
                         const FuzzReplayHooks& hooks)
{
    FuzzReplayOptions options;
    options.seed = seed;
    const size_t builtInSeeds = inputs.size();
    if (const int code = ParseFuzzReplayArguments(argc, argv, options, inputs))
        return code;
    if (options.seedFolder != nullptr)
        return WriteFuzzSeeds(options.seedFolder, inputs, builtInSeeds);
    fflush(stdout);
    fflush(stderr);
    const int savedOut = hooks.quiet ? dup(1) : -1;
    const int savedErr = hooks.quietErrors ? dup(2) : -1;
    const int null = open("/dev/null", O_WRONLY);
    if (hooks.quiet)
        dup2(null, 1);
    if (hooks.quietErrors)
    {
        dup2(null, 2);
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(savedErr)));
#endif
    }
    close(null);
    for (const std::vector<uint8_t>& input : inputs)
    {
        if (hooks.seedEntry)
            hooks.seedEntry(input.data(), input.size());
        else
            entry(input.data(), input.size());
    }
    if (hooks.afterSeeds)
        hooks.afterSeeds();
    FuzzRandom random = {options.seed | 1};
    for (long m = 0; m < options.mutations; ++m)
    {
        std::vector<uint8_t> input = inputs[random.Below(uint32_t(inputs.size()))];
        MutateFuzzInput(input, random);
        entry(input.data(), input.size());
    }
    fflush(stdout);
    fflush(stderr);
    if (hooks.quiet)
    {
        dup2(savedOut, 1);
        close(savedOut);
    }
    if (hooks.quietErrors)
    {
        dup2(savedErr, 2);
        close(savedErr);
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(2)));
#endif
    }
    const std::string counts = hooks.counts ? ": " + hooks.counts() : std::string();
    printf("replayed %zu seeds and %ld mutated %s%s\n", inputs.size(), options.mutations, noun, counts.c_str());
    return hooks.verdict ? hooks.verdict() : 0;
}

inline int RunFuzzReplay(int argc, char** argv, uint64_t seed, std::vector<std::vector<uint8_t>> inputs,
                         int (*entry)(const uint8_t* data, size_t size), const char* noun, bool quiet = false)
{
    FuzzReplayHooks hooks;
    hooks.quiet = quiet;
    return RunFuzzReplay(argc, argv, seed, std::move(inputs), entry, noun, hooks);
}

// The counts of a replay's summary, printf-style.
inline std::string FuzzCounts(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string FuzzCounts(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}
