#pragma once
// One input through the header parser and a bundle stream: everything must
// end (done or failed) without a crash. Returns 0; aborts on a broken
// invariant so that the fuzzer records the input.
#include <cstddef>
#include <cstdint>
#include "PlatformDependent/CommonWebPlugin/BundleWriter.h"

int WebStreamFuzzOneInput(const uint8_t* data, size_t size);
// Bundles from the writer to start from.
void MakeWebStreamFuzzSeeds(std::vector<WebByteBuffer, stl_allocator<WebByteBuffer, kMemFileId>>& seeds);
