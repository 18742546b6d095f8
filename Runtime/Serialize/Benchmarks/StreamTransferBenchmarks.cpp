// Throughput of the stream transfers: scalar fields on the inline fast path,
// and bulk arrays through the block cache.
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"

namespace
{
struct Scalars
{
    int32_t count = 4096;
    template <class TF>
    void Transfer(TF& t)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            float f = float(i);
            uint8_t b = uint8_t(i);
            t.Transfer(i, "i");
            t.Transfer(f, "f");
            t.Transfer(b, "b");
            // The pad after the single byte brings each round to 4 + 4 + 1 + 3 = 12 bytes, the
            // figure BM_WriteScalars multiplies by count; a change to the fields must change that
            // figure too.
            t.AlignField();
        }
    }
};

struct Bulk
{
    dynamic_array<float> data;
    template <class TF>
    void Transfer(TF& t)
    {
        t.Transfer(data, "data");
    }
};

template <class T>
void Write(T& value, dynamic_array<uint8_t>& bytes)
{
    // The writer keeps a reference to bytes, so the array must outlive it.
    MemoryCacheWriter writer(bytes);
    StreamWriteTransfer transfer(0);
    transfer.SetWriter(writer);
    value.Transfer(transfer);
    transfer.Finish();
}

template <class T>
void Read(T& value, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader reader(bytes);
    StreamReadTransfer transfer(0);
    transfer.SetReader(reader, 0, bytes.size());
    value.Transfer(transfer);
    transfer.Finish();
}
} // namespace

static void BM_WriteScalars(benchmark::State& state)
{
    Scalars s;
    for (auto _ : state)
    {
        // A new array in each round puts the growth from empty, block by block, inside the
        // measured time.
        dynamic_array<uint8_t> bytes;
        Write(s, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.count * 12);
}
BENCHMARK(BM_WriteScalars);

static void BM_ReadBulkArray(benchmark::State& state)
{
    Bulk b;
    // The arguments count floats: 1024 gives 4096 bytes of payload, or 16 blocks of 256, and 1 <<
    // 18 gives 1 MiB. The write happens once, before the timed loop.
    b.data.resize_initialized(size_t(state.range(0)), 1.f);
    dynamic_array<uint8_t> bytes;
    Write(b, bytes);
    for (auto _ : state)
    {
        // Starts empty each round, so sizing the destination is timed with the copy.
        Bulk back;
        Read(back, bytes);
        benchmark::DoNotOptimize(back.data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadBulkArray)->Arg(1024)->Arg(1 << 18);

BENCHMARK_MAIN();
