/*
 * Connects the LZMA SDK to the engine's allocator and wraps its decoder and encoder. One
 * dictionary block of a fixed size is kept for reuse between decoders; a mutex guards the block,
 * its in-use flag and its use count. A decoder is created, opened with its properties, run as
 * often as needed and destroyed, which hands its dictionary back through the same callbacks.
 * Compression is a single call that also writes the header.
 */
#include "PlatformDependent/CommonWebPlugin/LzmaGlue.h"
#include <cstring>
#include <mutex>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
extern "C" {
#include "LzmaDec.h"
#include "LzmaEnc.h"
}

namespace
{
// A function-local static, so that a decoder made during static start-up
// finds the mutex built.
Mutex& DictionaryMutex()
{
    static Mutex mutex;
    return mutex;
}
// Stays allocated after a decoder gives it back, and is lent to one user at a time.
void* g_SharedDictionary = nullptr;
bool g_SharedDictionaryInUse = false;
int g_SharedDictionaryUses = 0;

void* SdkAlloc(void*, size_t size)
{
    return LzmaGlueAlloc(size);
}
void SdkFree(void*, void* address)
{
    LzmaGlueFree(address);
}
ISzAlloc g_SdkAllocator = {SdkAlloc, SdkFree};

void FreeSharedDictionaryAtShutdown()
{
    ReleaseLzmaSharedDictionary();
}
RegisterRuntimeInitializeAndCleanup s_RegisterDictionary(nullptr, FreeSharedDictionaryAtShutdown);
} // namespace

void* LzmaGlueAlloc(size_t size)
{
    if (size == 0)
        return nullptr;
    // The match is by exact size. Other sizes, or a request while the block is lent out, get an
    // ordinary allocation below.
    if (size == kLzmaSharedDictionarySize)
    {
        Mutex::AutoLock lock(DictionaryMutex());
        if (!g_SharedDictionaryInUse)
        {
            // Made on first use. If that fails, control falls through to the ordinary allocation,
            // which may still answer null.
            if (g_SharedDictionary == nullptr)
                g_SharedDictionary = RAROD_MALLOC_NULL(kMemFile, size);
            if (g_SharedDictionary != nullptr)
            {
                g_SharedDictionaryInUse = true;
                ++g_SharedDictionaryUses;
                return g_SharedDictionary;
            }
        }
    }
    return RAROD_MALLOC_NULL(kMemFile, size);
}

void LzmaGlueFree(void* address)
{
    // Null is turned away first, because it would compare equal to g_SharedDictionary while no
    // block exists.
    if (address == nullptr)
        return;
    {
        Mutex::AutoLock lock(DictionaryMutex());
        if (address == g_SharedDictionary)
        {
            g_SharedDictionaryInUse = false;
            return;
        }
    }
    RAROD_FREE(kMemFile, address);
}

void* LzmaSharedDictionary()
{
    Mutex::AutoLock lock(DictionaryMutex());
    return g_SharedDictionary;
}

int LzmaSharedDictionaryUses()
{
    Mutex::AutoLock lock(DictionaryMutex());
    return g_SharedDictionaryUses;
}

bool ReleaseLzmaSharedDictionary()
{
    Mutex::AutoLock lock(DictionaryMutex());
    // A decoder still works in the block, so it is kept and the caller is told. True is also the
    // answer when there was no block.
    if (g_SharedDictionaryInUse)
        return false;
    if (g_SharedDictionary != nullptr)
        RAROD_FREE(kMemFile, g_SharedDictionary);
    g_SharedDictionary = nullptr;
    return true;
}

struct LzmaDecoderState
{
    CLzmaDec decoder;
    bool allocated;
};

LzmaDecoderState* CreateLzmaDecoder()
{
    LzmaDecoderState* state = RAROD_NEW(LzmaDecoderState, kMemFile);
    if (state == nullptr)
        return nullptr;
    LzmaDec_Construct(&state->decoder);
    // Stays false until OpenLzmaDecoder succeeds, so that DestroyLzmaDecoder knows whether there
    // is SDK memory to free.
    state->allocated = false;
    return state;
}

int OpenLzmaDecoder(LzmaDecoderState* state, const uint8_t props[kLzmaPropsSize], uint32_t decompressedSize)
{
    CLzmaProps decoded;
    SRes result = LzmaProps_Decode(&decoded, props, kLzmaPropsSize);
    if (result != SZ_OK)
        return result;
    // Matches never reach further back than the output so far, so a
    // dictionary the size of the whole output is enough; the decoder checks
    // distances against the size it is given.
    uint8_t adjusted[kLzmaPropsSize];
    memcpy(adjusted, props, kLzmaPropsSize);
    // LZMA's smallest dictionary is 4096 bytes, so 100 bytes of output still get 4096. For 1000000
    // bytes and a 64 MB request, the size becomes 1000000, stored as 40 42 0F 00 in hex. A smaller
    // request is left as it is.
    uint32_t needed = decompressedSize < (1u << 12) ? (1u << 12) : decompressedSize;
    if (decoded.dicSize > needed)
    {
        adjusted[1] = uint8_t(needed);
        adjusted[2] = uint8_t(needed >> 8);
        adjusted[3] = uint8_t(needed >> 16);
        adjusted[4] = uint8_t(needed >> 24);
    }
    result = LzmaDec_Allocate(&state->decoder, adjusted, kLzmaPropsSize, &g_SdkAllocator);
    if (result != SZ_OK)
        return result;
    state->allocated = true;
    LzmaDec_Init(&state->decoder);
    return SZ_OK;
}

int RunLzmaDecoder(LzmaDecoderState* state, uint8_t* out, size_t* outLength, const uint8_t* in, size_t* consumed,
                   bool finish)
{
    // Both lengths work in two directions: they bring in the room and the bytes available, and
    // take back the bytes produced and used.
    SizeT outSize = *outLength;
    SizeT inSize = *consumed;
    ELzmaStatus status;
    SRes result = LzmaDec_DecodeToBuf(&state->decoder, out, &outSize, in, &inSize,
                                      finish ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
    *outLength = outSize;
    *consumed = inSize;
    return result;
}

void DestroyLzmaDecoder(LzmaDecoderState* state)
{
    if (state == nullptr)
        return;
    if (state->allocated)
        LzmaDec_Free(&state->decoder, &g_SdkAllocator);
    RAROD_DELETE(state, kMemFile);
}

bool LzmaCompress(const uint8_t* bytes, size_t length, int level, uint32_t dictionarySize, WebByteBuffer& out)
{
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = level;
    // Left at zero, the size is chosen from the level by LzmaEncProps_Normalize.
    if (dictionarySize != 0)
        props.dictSize = dictionarySize;
    LzmaEncProps_Normalize(&props);

    // Incompressible data grows a little; leave room for it.
    SizeT capacity = length + length / 3 + 256;
    // For 3000 bytes the capacity is 3000 + 1000 + 256 = 4256, with the header in front.
    out.resize(kLzmaHeaderSizeBytes + capacity);
    SizeT propsSize = kLzmaPropsSize;
    SizeT destLength = capacity;
    // The properties go to the very start of the buffer and the compressed data behind the header;
    // the size between them is filled in below.
    SRes result = LzmaEncode(out.data() + kLzmaHeaderSizeBytes, &destLength, bytes, length, &props, out.data(),
                             &propsSize, 0, nullptr, &g_SdkAllocator, &g_SdkAllocator);
    if (result != SZ_OK || propsSize != kLzmaPropsSize)
    {
        out.clear();
        return false;
    }
    uint64_t size = length;
    // Lowest byte first: a length of 300 is stored as 2C 01 in hex, followed by six zero bytes.
    for (int i = 0; i < 8; ++i)
        out[kLzmaPropsSize + i] = uint8_t(size >> (8 * i));
    // Cuts off the unused room, as destLength now holds the real compressed size.
    out.resize(kLzmaHeaderSizeBytes + destLength);
    return true;
}
