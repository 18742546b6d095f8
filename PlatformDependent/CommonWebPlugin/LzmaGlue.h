#pragma once
// The LZMA decoder and encoder with the engine's allocations: a request of
// exactly 8 MB (the largest dictionary) is served from one shared buffer made
// on first use and kept until shutdown; when it is in use, and for every other
// size, memory comes from the heap under the label File.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"

typedef std::vector<uint8_t, stl_allocator<uint8_t, kMemFileId>> WebByteBuffer;

enum
{
    kLzmaSharedDictionarySize = 0x800000,
    kLzmaPropsSize = 5,
    kLzmaHeaderSizeBytes = 13 // props and the 64-bit size
};

void* LzmaGlueAlloc(size_t size);
void LzmaGlueFree(void* address);
// The shared buffer, or null before its first use.
void* LzmaSharedDictionary();
// How many times the shared buffer was handed out.
int LzmaSharedDictionaryUses();
// Frees the shared buffer (shutdown); false when a decoder still holds it.
bool ReleaseLzmaSharedDictionary();

// One decoder. Open answers the SDK's error code (0 = ok); the dictionary it
// allocates is no larger than the decompressed size needs.
struct LzmaDecoderState;
LzmaDecoderState* CreateLzmaDecoder();
int OpenLzmaDecoder(LzmaDecoderState* state, const uint8_t props[kLzmaPropsSize], uint32_t decompressedSize);
// Decodes into out (capacity in, produced out); consumed receives the input
// taken. finish tells the decoder the output ends the stream. Answers the
// SDK's error code.
int RunLzmaDecoder(LzmaDecoderState* state, uint8_t* out, size_t* outLength, const uint8_t* in, size_t* consumed,
                   bool finish);
void DestroyLzmaDecoder(LzmaDecoderState* state);

// Compresses into out (props, 64-bit little-endian size, stream): the usual
// 13-byte header. level 0-9; dictionarySize 0 takes the level's default.
// False when the encoder fails.
bool LzmaCompress(const uint8_t* bytes, size_t length, int level, uint32_t dictionarySize,
                  WebByteBuffer& out);
