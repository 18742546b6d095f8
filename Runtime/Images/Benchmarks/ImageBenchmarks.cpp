// Throughput of the blitter's hot paths and of the two decoders.
#include <benchmark/benchmark.h>
#include "Runtime/Testing/BenchmarkMain.h"

#include <random>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Images/ImageView.h"
#include "Runtime/Images/TextureDecompression.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// The fixed seed gives the same bytes on every run, so timings of two builds compare work on
// identical input.
std::vector<uint8_t> RandomBytes(size_t n)
{
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

// The target's sides are the source's divided by scale: 1 measures pure conversion, 2 a halving
// from 256 to 128.
void Convert(benchmark::State& state, int from, int to, int mode, int scale)
{
    const int side = 256;
    // Both buffers are sized for 4 bytes per pixel, the widest format used below, so narrower
    // formats leave the tail unused.
    std::vector<uint8_t> source = RandomBytes(size_t(side) * side * 4);
    std::vector<uint8_t> target(size_t(side) * side * 4);
    const ImageView in(from, side, side, TextureRowBytes(side, from), source.data());
    const ImageView out(to, side / scale, side / scale, TextureRowBytes(side / scale, to), target.data());
    for (auto _ : state)
    {
        out.BlitFrom(in, mode);
        benchmark::ClobberMemory();
    }
    // Items are destination pixels, so a halving counts 128 * 128 per iteration, not the 256 * 256
    // it reads from.
    state.SetItemsProcessed(state.iterations() * int64_t(side / scale) * (side / scale));
}

void Decode(benchmark::State& state, int format)
{
    const int side = 256;
    // The source has exactly the encoded size of the format, while the target takes 4 bytes per
    // decoded pixel.
    std::vector<uint8_t> source = RandomBytes(size_t(TextureImageBytes(side, side, format)));
    std::vector<uint8_t> target(size_t(side) * side * 4);
    for (auto _ : state)
    {
        DecompressTextureImage(format, side, side, source.data(), source.size(), side, side, target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
} // namespace

BENCHMARK_CAPTURE(Convert, RGB565ToBGRA32, kTexFormatRGB565, kTexFormatBGRA32, kBlitNoScale, 1);
BENCHMARK_CAPTURE(Convert, RGBA32ToRGB24, kTexFormatRGBA32, kTexFormatRGB24, kBlitNoScale, 1);
// This pair compares two bilinear paths of the blitter: BGRA32 has a packed scaler, while RGBA32
// goes channel by channel through the generic one.
BENCHMARK_CAPTURE(Convert, BGRA32HalfBilinear, kTexFormatBGRA32, kTexFormatBGRA32, kBlitBilinear, 2);
BENCHMARK_CAPTURE(Convert, RGBA32HalfBilinear, kTexFormatRGBA32, kTexFormatRGBA32, kBlitBilinear, 2);
BENCHMARK_CAPTURE(Decode, PVRTC4, kTexFormatPVRTC4_RGBA);
BENCHMARK_CAPTURE(Decode, PVRTC2, kTexFormatPVRTC2_RGBA);
BENCHMARK_CAPTURE(Decode, ETC2RGBA8, kTexFormatETC2_RGBA8);

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
