#include "Kits/SoundKit/SoundKitDecoders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Kits/SoundKit/SoundKitLibraries.h"

namespace SoundKit
{
namespace
{
// A seekable reader over the source's bytes, for both decoders.
class ByteReader
{
public:
    bool Open(const ByteSource& source)
    {
        if (source.memory != nullptr || source.path.empty())
        {
            m_Memory = source.memory;
            m_Length = source.memoryLength;
            return m_Memory != nullptr;
        }
        m_File = std::fopen(source.path.c_str(), "rb");
        if (m_File == nullptr)
            return false;
        std::fseek(m_File, 0, SEEK_END);
        const long end = std::ftell(m_File);
        if (end < 0 || uint64_t(end) < source.fileOffset)
            return false;
        m_Base = source.fileOffset;
        m_Length = source.fileLength != 0 ? std::min<uint64_t>(source.fileLength, uint64_t(end) - m_Base)
                                          : uint64_t(end) - m_Base;
        return true;
    }
    ~ByteReader()
    {
        if (m_File != nullptr)
            std::fclose(m_File);
    }
    uint64_t Length() const { return m_Length; }
    uint64_t Tell() const { return m_Position; }
    int64_t Seek(int64_t offset, int whence)
    {
        int64_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? int64_t(m_Position) + offset
                                                                            : int64_t(m_Length) + offset;
        if (target < 0 || uint64_t(target) > m_Length)
            return -1;
        m_Position = uint64_t(target);
        return target;
    }
    uint64_t Read(void* out, uint64_t count)
    {
        count = std::min(count, m_Length - m_Position);
        if (count == 0)
            return 0;
        if (m_Memory != nullptr)
            std::memcpy(out, m_Memory + m_Position, count);
        else
        {
            std::fseek(m_File, long(m_Base + m_Position), SEEK_SET);
            count = std::fread(out, 1, count, m_File);
        }
        m_Position += count;
        return count;
    }

private:
    const uint8_t* m_Memory = nullptr;
    FILE* m_File = nullptr;
    uint64_t m_Base = 0;
    uint64_t m_Length = 0;
    uint64_t m_Position = 0;
};

sf_count_t SfLength(void* user) { return sf_count_t(static_cast<ByteReader*>(user)->Length()); }
sf_count_t SfSeek(sf_count_t offset, int whence, void* user) { return static_cast<ByteReader*>(user)->Seek(offset, whence); }
sf_count_t SfRead(void* out, sf_count_t count, void* user) { return sf_count_t(static_cast<ByteReader*>(user)->Read(out, uint64_t(count))); }
sf_count_t SfWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t SfTell(void* user) { return sf_count_t(static_cast<ByteReader*>(user)->Tell()); }

// What an Ogg file's page headers say of its length, read without decoding.
enum class OggPages
{
    kComplete,  // the pages run to the stream's last page: its granule is the length
    kTruncated, // the data stops before the last page: its last whole page's granule is what it holds
    kDamaged,   // a granule no decoder can reach, or the headers cut short
};

// The most frames one packet of the stream's codec decodes to, from its
// first packet: a Vorbis packet half its long block, an Opus packet 120 ms,
// a FLAC block 65535 frames; a codec not known here a FLAC block's most.
int64_t OggFramesPerPacket(const uint8_t* packet, uint64_t size)
{
    if (size >= 30 && std::memcmp(packet, "\x01vorbis", 7) == 0)
    {
        const int longBlock = packet[28] >> 4;
        return longBlock >= 6 && longBlock <= 13 ? (int64_t(1) << longBlock) / 2 : 0;
    }
    if (size >= 8 && std::memcmp(packet, "OpusHead", 8) == 0)
        return 5760;
    return 65535;
}

// Walks the pages of the file's first logical stream. A page's granule
// position (the frames decoded by its end) never falls below an earlier
// page's and rises by at most what the packets ending on it can hold: a
// lying final granule would make a decoder stop short, or a length the data
// never reaches.
OggPages WalkOggPages(ByteReader& reader, uint64_t& held)
{
    int64_t framesPerPacket = 0;
    uint64_t offset = 0;
    uint32_t serial = 0;
    int64_t highest = 0;
    int packets = 0; // complete packets of the stream so far
    bool first = true;
    uint8_t header[27];
    uint8_t lacing[255];
    uint8_t body[255];
    held = 0;
    while (offset < reader.Length())
    {
        if (reader.Seek(int64_t(offset), SEEK_SET) < 0 || reader.Read(header, 27) != 27 ||
            std::memcmp(header, "OggS", 4) != 0 || header[4] != 0)
            break;
        const int segments = header[26];
        if (reader.Read(lacing, uint64_t(segments)) != uint64_t(segments))
            break;
        uint64_t bodyBytes = 0;
        int ending = 0;
        for (int i = 0; i < segments; ++i)
        {
            bodyBytes += lacing[i];
            ending += lacing[i] < 255 ? 1 : 0;
        }
        if (offset + 27 + uint64_t(segments) + bodyBytes > reader.Length())
            break;
        uint32_t pageSerial;
        std::memcpy(&pageSerial, header + 14, 4);
        if (first)
        {
            serial = pageSerial;
            // The codec's identification packet opens the first page.
            const uint64_t n = std::min<uint64_t>(bodyBytes, sizeof body);
            framesPerPacket = OggFramesPerPacket(body, reader.Read(body, n) == n ? n : 0);
            if (framesPerPacket == 0)
                return OggPages::kDamaged;
        }
        first = false;
        offset += 27 + uint64_t(segments) + bodyBytes;
        if (pageSerial != serial)
            continue;
        packets += ending;
        int64_t granule;
        std::memcpy(&granule, header + 6, 8);
        if (granule != -1)
        {
            if (granule < highest || granule - highest > int64_t(ending) * framesPerPacket)
                return OggPages::kDamaged;
            highest = granule;
        }
        if ((header[5] & 0x04) != 0)
            return OggPages::kComplete;
    }
    held = uint64_t(highest);
    // The three header packets come before any sound: without them nothing plays.
    return packets < 3 ? OggPages::kDamaged : OggPages::kTruncated;
}

// A FLAC file's stream information, and where its last frame says the data
// ends, read from the frame headers at the end of the file without decoding.
struct FlacLayout
{
    bool flac = false;
    uint64_t stated = 0; // the stream information's total frames; 0: not known
    uint64_t held = 0;   // the end of the last frame found; 0: none found
};

uint8_t FlacHeaderCrc(const uint8_t* data, size_t size)
{
    uint8_t crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = uint8_t((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// The frame header at data (size bytes on): the end of its block, in
// frames, or 0 when it is not a header of this stream.
uint64_t FlacFrameEnd(const uint8_t* data, size_t size, int channels, int fixedBlock)
{
    if (size < 6 || data[0] != 0xFF || (data[1] & 0xFE) != 0xF8)
        return 0;
    const bool variable = (data[1] & 1) != 0;
    const int blockCode = data[2] >> 4, rateCode = data[2] & 15;
    const int channelCode = data[3] >> 4, sizeCode = (data[3] >> 1) & 7;
    if (blockCode == 0 || rateCode == 15 || channelCode > 10 || sizeCode == 3 || (data[3] & 1) != 0)
        return 0;
    if ((channelCode < 8 ? channelCode + 1 : 2) != channels)
        return 0;
    // The frame or sample number, UTF-8 coded.
    size_t at = 4;
    uint64_t number = data[at++];
    int more = 0;
    if (number >= 0x80)
    {
        while (more < 7 && (number & (0x40 >> more)) != 0)
            ++more;
        if (more == 0 || more > (variable ? 6 : 5))
            return 0;
        number &= 0x3F >> more;
        for (int i = 0; i < more; ++i)
        {
            if (at >= size || (data[at] & 0xC0) != 0x80)
                return 0;
            number = number << 6 | (data[at++] & 0x3F);
        }
    }
    uint64_t block;
    if (blockCode == 1)
        block = 192;
    else if (blockCode <= 5)
        block = uint64_t(576) << (blockCode - 2);
    else if (blockCode == 6 || blockCode == 7)
    {
        const size_t n = size_t(blockCode - 5);
        if (at + n > size)
            return 0;
        block = (n == 1 ? data[at] : uint64_t(data[at]) << 8 | data[at + 1]) + 1;
        at += n;
    }
    else
        block = uint64_t(256) << (blockCode - 8);
    at += rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0;
    if (at >= size || FlacHeaderCrc(data, at) != data[at])
        return 0;
    return (variable ? number : number * uint64_t(fixedBlock)) + block;
}

FlacLayout ReadFlacLayout(ByteReader& reader)
{
    FlacLayout layout;
    uint8_t head[42];
    if (reader.Seek(0, SEEK_SET) < 0 || reader.Read(head, 42) != 42 || std::memcmp(head, "fLaC", 4) != 0 ||
        (head[4] & 0x7F) != 0)
        return layout;
    layout.flac = true;
    const uint8_t* info = head + 8;
    const int maxBlock = info[2] << 8 | info[3];
    const uint64_t maxFrame = uint64_t(info[7]) << 16 | uint64_t(info[8]) << 8 | info[9];
    const int channels = ((info[12] >> 1) & 7) + 1;
    layout.stated = uint64_t(info[13] & 15) << 32 | uint64_t(info[14]) << 24 | uint64_t(info[15]) << 16 |
                    uint64_t(info[16]) << 8 | info[17];
    // The last frame starts within its largest size of the end (1 MB when
    // the file does not say; no frame of the format reaches 4 MB).
    const uint64_t window =
        std::min<uint64_t>({reader.Length() - 42, maxFrame != 0 ? maxFrame + 64 : 1 << 20, 4 << 20});
    std::vector<uint8_t> tail{};
    tail.resize(size_t(window));
    if (reader.Seek(int64_t(reader.Length() - window), SEEK_SET) < 0 || reader.Read(tail.data(), window) != window)
        return layout;
    for (size_t i = tail.size(); i-- > 0;)
        if (const uint64_t end = FlacFrameEnd(tail.data() + i, tail.size() - i, channels, maxBlock))
        {
            layout.held = end;
            break;
        }
    return layout;
}

class SndfileDecoder : public Decoder
{
public:
    Result Open(const ByteSource& source)
    {
        if (!SndfileReady())
            return kResultPlugin;
        if (!m_Reader.Open(source))
            return source.path.empty() ? kResultInvalidParam : kResultFileNotFound;
        // The length the file holds, where its headers tell it without decoding.
        bool lengthKnown = true;
        uint64_t held = 0;
        uint8_t magic[4] = {};
        m_Reader.Read(magic, 4);
        if (std::memcmp(magic, "OggS", 4) == 0)
        {
            const OggPages pages = WalkOggPages(m_Reader, held);
            if (pages == OggPages::kDamaged)
                return kResultFormat;
            lengthKnown = pages == OggPages::kComplete;
        }
        const FlacLayout flac = ReadFlacLayout(m_Reader);
        m_Reader.Seek(0, SEEK_SET);
        SF_VIRTUAL_IO io = {&SfLength, &SfSeek, &SfRead, &SfWrite, &SfTell};
        SF_INFO info = {};
        m_File = Sndfile().sf_open_virtual(&io, SFM_READ, &info, &m_Reader);
        if (m_File == nullptr)
            return kResultFormat;
        const int major = info.format & SF_FORMAT_TYPEMASK;
        const int minor = info.format & SF_FORMAT_SUBMASK;
        m_Format.type = major == SF_FORMAT_OGG ? kSoundTypeOggVorbis : kSoundTypeWav;
        switch (minor)
        {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: m_Format.format = kFormatPcm8; break;
        case SF_FORMAT_PCM_24: m_Format.format = kFormatPcm24; break;
        case SF_FORMAT_PCM_32: m_Format.format = kFormatPcm32; break;
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE: m_Format.format = kFormatPcmFloat; break;
        default: m_Format.format = kFormatPcm16; break;
        }
        m_Format.channels = info.channels;
        m_Format.frequency = info.samplerate;
        // A length the file cannot vouch for is not known (and so not trusted).
        // libsndfile's count past 32 bits is its "not known".
        m_Format.frames = lengthKnown && info.frames > 0 && uint64_t(info.frames) <= UINT32_MAX ? uint64_t(info.frames) : held;
        // A FLAC file's stated length is trusted only as far as its last frame
        // reaches; with none stated, that frame's end is the length.
        if (flac.flac)
            m_Format.frames = flac.stated != 0 && flac.held != 0 ? std::min(flac.stated, flac.held) : flac.held;
        // Decoded floats (Vorbis overshoots) clip when read as integers instead of wrapping.
        Sndfile().sf_command(m_File, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        return kResultOk;
    }
    ~SndfileDecoder() override
    {
        if (m_File != nullptr)
            Sndfile().sf_close(m_File);
    }
    uint64_t ReadFloat(float* out, uint64_t frames) override
    {
        const sf_count_t n = Sndfile().sf_readf_float(m_File, out, sf_count_t(frames));
        if (n <= 0)
            return 0;
        Sanitize(out, size_t(n) * size_t(m_Format.channels));
        return uint64_t(n);
    }
    uint64_t ReadPcm(void* out, uint64_t frames) override
    {
        const int channels = m_Format.channels;
        if (m_Format.format == kFormatPcmFloat)
            return ReadFloat(static_cast<float*>(out), frames);
        if (m_Format.format == kFormatPcm16)
        {
            const sf_count_t n = Sndfile().sf_readf_short(m_File, static_cast<short*>(out), sf_count_t(frames));
            return n > 0 ? uint64_t(n) : 0;
        }
        std::vector<int> wide(size_t(frames) * channels);
        const sf_count_t n = Sndfile().sf_readf_int(m_File, wide.data(), sf_count_t(frames));
        if (n <= 0)
            return 0;
        uint8_t* bytes = static_cast<uint8_t*>(out);
        const int width = BitsOfFormat(m_Format.format) / 8;
        for (size_t i = 0; i < size_t(n) * channels; ++i)
        {
            const uint32_t v = uint32_t(wide[i]);
            // The top bytes of the 32-bit value, little-endian.
            for (int b = 0; b < width; ++b)
                bytes[i * width + b] = uint8_t(v >> (8 * (4 - width + b)));
        }
        return uint64_t(n);
    }
    bool Rewind() override { return Sndfile().sf_seek(m_File, 0, SEEK_SET) == 0; }
    bool Seek(uint64_t frame) override
    {
        return Sndfile().sf_seek(m_File, sf_count_t(frame), SEEK_SET) == sf_count_t(frame) || Decoder::Seek(frame);
    }

private:
    ByteReader m_Reader;
    SNDFILE* m_File = nullptr;
};

ssize_t MpgRead(void* user, void* out, size_t count) { return ssize_t(static_cast<ByteReader*>(user)->Read(out, count)); }
off_t MpgSeek(void* user, off_t offset, int whence) { return off_t(static_cast<ByteReader*>(user)->Seek(offset, whence)); }

class MpegDecoder : public Decoder
{
public:
    Result Open(const ByteSource& source)
    {
        if (!Mpg123Ready())
            return kResultPlugin;
        if (!m_Reader.Open(source))
            return source.path.empty() ? kResultInvalidParam : kResultFileNotFound;
        m_Handle = Mpg123().mpg123_new(nullptr, nullptr);
        if (m_Handle == nullptr)
            return kResultMemory;
        Mpg123().mpg123_param(m_Handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        Mpg123().mpg123_format_none(m_Handle);
        for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
            Mpg123().mpg123_format(m_Handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (Mpg123().mpg123_replace_reader_handle(m_Handle, &MpgRead, &MpgSeek, nullptr) != MPG123_OK ||
            Mpg123().mpg123_open_handle(m_Handle, &m_Reader) != MPG123_OK)
            return kResultFormat;
        long rate = 0;
        int channels = 0, encoding = 0;
        if (Mpg123().mpg123_getformat(m_Handle, &rate, &channels, &encoding) != MPG123_OK || channels <= 0)
            return kResultFormat;
        Mpg123().mpg123_scan(m_Handle);
        const off_t length = Mpg123().mpg123_length(m_Handle);
        m_Format.type = kSoundTypeMpeg;
        m_Format.format = kFormatPcm16;
        m_Format.channels = channels;
        m_Format.frequency = int(rate);
        m_Format.frames = length > 0 && uint64_t(length) <= UINT32_MAX ? uint64_t(length) : 0;
        return kResultOk;
    }
    ~MpegDecoder() override
    {
        if (m_Handle != nullptr)
        {
            Mpg123().mpg123_close(m_Handle);
            Mpg123().mpg123_delete(m_Handle);
        }
    }
    uint64_t ReadPcm(void* out, uint64_t frames) override
    {
        const size_t frameBytes = size_t(m_Format.channels) * 2;
        size_t done = 0;
        uint8_t* bytes = static_cast<uint8_t*>(out);
        while (done < frames * frameBytes)
        {
            size_t got = 0;
            const int r = Mpg123().mpg123_read(m_Handle, bytes + done, frames * frameBytes - done, &got);
            done += got;
            if (r == MPG123_NEW_FORMAT)
                continue;
            if (r != MPG123_OK || got == 0)
                break;
        }
        return done / frameBytes;
    }
    uint64_t ReadFloat(float* out, uint64_t frames) override
    {
        std::vector<int16_t> pcm(size_t(frames) * m_Format.channels);
        const uint64_t n = ReadPcm(pcm.data(), frames);
        for (size_t i = 0; i < size_t(n) * m_Format.channels; ++i)
            out[i] = float(pcm[i]) / 32768.0f;
        return n;
    }
    bool Rewind() override { return Mpg123().mpg123_seek(m_Handle, 0, SEEK_SET) >= 0; }
    bool Seek(uint64_t frame) override
    {
        return Mpg123().mpg123_seek(m_Handle, off_t(frame), SEEK_SET) == off_t(frame) || Decoder::Seek(frame);
    }

private:
    ByteReader m_Reader;
    mpg123_handle* m_Handle = nullptr;
};

int DetectType(const ByteSource& source)
{
    ByteReader reader;
    uint8_t head[4] = {};
    if (!reader.Open(source) || reader.Read(head, 4) < 3)
        return kSoundTypeUnknown;
    if (std::memcmp(head, "OggS", 4) == 0)
        return kSoundTypeOggVorbis;
    if (std::memcmp(head, "ID3", 3) == 0 || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0))
        return kSoundTypeMpeg;
    return kSoundTypeWav; // and the other container formats libsndfile reads
}
} // namespace

bool Decoder::Seek(uint64_t frame)
{
    if (!Rewind())
        return false;
    const size_t chunk = 4096;
    std::vector<float> skipped(chunk * size_t(std::max(1, m_Format.channels)));
    const uint64_t counted = m_NonFinite;
    while (frame > 0)
    {
        const uint64_t n = ReadFloat(skipped.data(), std::min<uint64_t>(frame, chunk));
        if (n == 0)
            return false;
        frame -= n;
    }
    m_NonFinite = counted; // skipped values were never heard
    return true;
}

void Decoder::Sanitize(float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
        {
            values[i] = 0.0f;
            ++m_NonFinite;
        }
        else
            values[i] = std::clamp(values[i], -1.0f, 1.0f);
}

uint64_t Decoder::CountFrames(uint64_t limit)
{
    const size_t chunk = 4096;
    std::vector<float> skipped(chunk * size_t(std::max(1, m_Format.channels)));
    const uint64_t counted = m_NonFinite;
    uint64_t frames = 0;
    if (!Rewind())
        return 0;
    while (frames < limit)
    {
        const uint64_t n = ReadFloat(skipped.data(), chunk);
        if (n == 0)
            break;
        frames += n;
    }
    m_NonFinite = counted;
    return Rewind() ? frames : 0;
}

Result OpenDecoder(const ByteSource& source, int suggestedType, std::unique_ptr<Decoder>& decoder)
{
    if (suggestedType == kSoundTypeAudioQueue)
        return kResultFormat;
    int type = suggestedType;
    if (type != kSoundTypeMpeg && type != kSoundTypeOggVorbis && type != kSoundTypeWav)
        type = DetectType(source);
    Result result;
    if (type == kSoundTypeMpeg)
    {
        auto mpeg = std::make_unique<MpegDecoder>();
        result = mpeg->Open(source);
        decoder = std::move(mpeg);
    }
    else
    {
        auto file = std::make_unique<SndfileDecoder>();
        result = file->Open(source);
        decoder = std::move(file);
    }
    if (result == kResultOk)
        result = CheckSoundShape(decoder->Format().channels, decoder->Format().frequency);
    if (result != kResultOk)
        decoder.reset();
    return result;
}

Result CheckSoundShape(int channels, int frequency)
{
    if (channels > kMaxSoundChannels)
        return kResultTooManyChannels;
    if (channels < 1 || frequency < 1 || frequency > kMaxSoundFrequency)
        return kResultFormat;
    return kResultOk;
}

float PcmToFloat(const uint8_t* pcm, int format)
{
    switch (format)
    {
    case kFormatPcm8: return float(int8_t(pcm[0])) / 128.0f;
    case kFormatPcm16: return float(int16_t(uint16_t(pcm[0] | (pcm[1] << 8)))) / 32768.0f;
    case kFormatPcm24:
    {
        const int32_t v = int32_t(uint32_t(pcm[0] << 8 | pcm[1] << 16 | uint32_t(pcm[2]) << 24)) >> 8;
        return float(v) / 8388608.0f;
    }
    case kFormatPcm32:
    {
        int32_t v;
        std::memcpy(&v, pcm, 4);
        return float(double(v) / 2147483648.0);
    }
    case kFormatPcmFloat:
    {
        // Written by a script or a callback.
        float v;
        std::memcpy(&v, pcm, 4);
        return ContainMixInput(v);
    }
    default: return 0.0f;
    }
}

float ContainMixInput(float value)
{
    return std::isfinite(value) ? std::clamp(value, -kMaxMixInput, kMaxMixInput) : 0.0f;
}

int BitsOfFormat(int format)
{
    switch (format)
    {
    case kFormatPcm8: return 8;
    case kFormatPcm16: return 16;
    case kFormatPcm24: return 24;
    case kFormatPcm32:
    case kFormatPcmFloat: return 32;
    default: return 0;
    }
}
} // namespace SoundKit
