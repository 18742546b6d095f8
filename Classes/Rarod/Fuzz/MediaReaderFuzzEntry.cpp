/*
 * Pushes raw bytes through the in-memory movie decoder and writes small movies to seed it with.
 * Set-up must come before the first input, on the thread that will decode, as it marks the calling
 * thread as the main one.
 */
#include "Classes/Rarod/Fuzz/MediaReaderFuzzEntry.h"
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include "Classes/Rarod/FFmpegMedia.h"
#include "Classes/Tests/TestMovie.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/ThreadIdentity.h"

void SetUpMediaReaderFuzzing()
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
}

int FuzzMediaReaderInput(const uint8_t* data, size_t size)
{
    std::string error;
    DecodeMediaFromMemory(data, size, error);
    // A refused movie is an ordinary result, so the verdict and error text are dropped.
    return 0;
}

std::vector<std::vector<uint8_t>> MakeMediaReaderSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    char folder[] = "/tmp/media-reader-seeds-XXXXXX";
    // mkdtemp overwrites the X's in place, so the name must be a writable array.
    if (!mkdtemp(folder))
        abort();
    const TestMovieSpec specs[] = {
        {.width = 32, .height = 16, .frames = 3, .audio = false},
        {.width = 16, .height = 16, .frames = 2, .fps = 5, .audio = true, .sampleRate = 8000},
        {.width = 32, .height = 32, .frames = 2, .audio = false, .container = "matroska"},
    };
    int n = 0;
    for (const TestMovieSpec& spec : specs)
    {
        const std::string path = std::string(folder) + "/seed" + std::to_string(n++);
        if (!WriteTestMovie(path, spec))
            abort();
        std::ifstream in(path, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        unlink(path.c_str());
    }
    // rmdir only removes an empty folder, hence the unlink after each read.
    rmdir(folder);
    return seeds;
}
