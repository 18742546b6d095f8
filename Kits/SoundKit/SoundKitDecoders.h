#pragma once
// The audio kit's decoders: WAV and Ogg Vorbis through libsndfile, MPEG audio
// through libmpg123, over bytes in memory or a range of a file.
#include <cstdint>
#include <memory>
#include <string>
#include "Kits/SoundKit/SoundKit.h"

namespace SoundKit
{
// Where encoded bytes come from: memory, or [offset, offset + length) of a
// file (length 0: to the end of the file).
struct ByteSource
{
    const uint8_t* memory = nullptr;
    uint64_t memoryLength = 0;
    std::string path;
    uint64_t fileOffset = 0;
    uint64_t fileLength = 0;
};

struct DecodedFormat
{
    int type = kSoundTypeUnknown;
    int format = kFormatNone; // what the data holds (PCM bits or float)
    int channels = 0;
    int frequency = 0;
    // What the file's headers say it holds, read without decoding (may pass
    // 32 bits); 0 when not known up front (or not to be trusted).
    uint64_t frames = 0;
};

class Decoder
{
public:
    virtual ~Decoder() = default;
    const DecodedFormat& Format() const { return m_Format; }
    // Frames of interleaved floats in [-1, 1]; fewer at the end. Values that
    // are not finite numbers are read as 0, and counted; larger ones clip.
    virtual uint64_t ReadFloat(float* out, uint64_t frames) = 0;
    // Frames as PCM of Format().format, interleaved.
    virtual uint64_t ReadPcm(void* out, uint64_t frames) = 0;
    virtual bool Rewind() = 0;
    // The next read starts at the frame: the decoder's own seek, else a
    // rewind and reading forward. False when the data ends before it.
    virtual bool Seek(uint64_t frame);
    uint64_t NonFiniteSamples() const { return m_NonFinite; }
    // Decodes the data through and rewinds: the length of a sound whose file
    // does not state one it can vouch for. Stops once past the limit.
    uint64_t CountFrames(uint64_t limit);

protected:
    // Replaces what is not a finite number by 0.
    void Sanitize(float* values, size_t count);
    DecodedFormat m_Format;
    uint64_t m_NonFinite = 0;
};

// Opens a decoder for the bytes. suggestedType 0 looks at the data; the
// audio-queue type is refused with kResultFormat.
Result OpenDecoder(const ByteSource& source, int suggestedType, std::unique_ptr<Decoder>& decoder);

// What the mixer takes: 1 to kMaxSoundChannels channels (more answer
// kResultTooManyChannels) at 1 to kMaxSoundFrequency Hz (else kResultFormat).
Result CheckSoundShape(int channels, int frequency);

// One PCM value of the sample format as a float.
float PcmToFloat(const uint8_t* pcm, int format);
} // namespace SoundKit
