/*
 * Plays movies through FFmpeg: a loader thread probes a URL and records its tracks, a reader
 * thread decodes video into a short queue of BGRA frames, and a sound thread decodes audio into a
 * ring that the audio output empties. OpenMovie is the common way in for all three and for
 * DecodeMediaFromMemory; it opens FFmpeg's libraries if needed and checks frame sizes against a
 * budget that follows the main screen. Each use opens the movie anew, so the threads share no
 * FFmpeg context. Each thread is stopped and waited for before the state it works on is freed.
 */
#include "Classes/Rarod/FFmpegMedia.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
#include <libavutil/macros.h>
}

#include "Classes/Rarod/DisplayManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LateLibraries.h"

// FFmpeg's libraries are opened with the first movie, not with the process:
// they bring some hundred other libraries (codecs, network, fonts, images)
// that a run without a movie never uses, and mapping and starting them all
// took 35 to 40 ms of every start.
#define RAROD_FFMPEG_CALLS(X) \
    X(av_dict_free) \
    X(av_dict_set) \
    X(av_dict_set_int) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_unref) \
    X(av_free) \
    X(av_freep) \
    X(av_log_set_callback) \
    X(av_log_set_level) \
    X(av_malloc) \
    X(av_max_alloc) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_unref) \
    X(av_read_frame) \
    X(av_seek_frame) \
    X(av_strerror) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_decoder) \
    X(avcodec_flush_buffers) \
    X(avcodec_free_context) \
    X(avcodec_open2) \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame) \
    X(avcodec_send_packet) \
    X(avformat_alloc_context) \
    X(avformat_close_input) \
    X(avformat_find_stream_info) \
    X(avformat_open_input) \
    X(avio_alloc_context) \
    X(avio_context_free) \
    X(swr_alloc_set_opts2) \
    X(swr_convert) \
    X(swr_free) \
    X(swr_get_out_samples) \
    X(swr_init) \
    X(sws_freeContext) \
    X(sws_getCachedContext) \
    X(sws_scale)

namespace
{
// The largest single block FFmpeg's libraries may allocate: a frame of the
// largest budget (four 2048 x 1536 screens) in any pixel format fits.
constexpr size_t kMaxLibraryAllocationBytes = 64u << 20;

// One entry for each name in RAROD_FFMPEG_CALLS. The same list fills them in OpenFFmpegLibraries,
// so a newly used FFmpeg function needs its name in the list and a #define in the block below.
struct FFmpegCalls
{
    RAROD_FFMPEG_CALLS(RAROD_LIBRARY_ENTRY)
};

// Dependencies come first: libavformat needs libavcodec, and both need libavutil. The major
// versions are those of the headers compiled against, because struct fields are read directly here
// and their layout may change with a major version.
const char* const kFFmpegLibraries[] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

// The frame size a decoder refused last on this thread (0 x 0 when none):
// a container that leaves the size to the decoder names it only there.
thread_local unsigned t_RefusedWidth = 0, t_RefusedHeight = 0;

// FFmpeg's log callback. It recognises the refusal by the unformatted text, so the two numbers can
// be taken as arguments instead of being parsed from a finished line. Other lines are dropped. The
// thread-local result reaches OpenMovie because decoders run with one thread, on the thread that
// called them.
void TakeLibraryLine(void*, int, const char* format, va_list arguments)
{
    static const char kRefusedSize[] = "Picture size %ux%u";
    // The length leaves out the terminating null, so this is a prefix match: whatever the format
    // says after the two sizes does not matter.
    if (format && std::strncmp(format, kRefusedSize, sizeof(kRefusedSize) - 1) == 0)
    {
        va_list copy;
        // Reading arguments advances a va_list; the copy leaves the caller's list as it was.
        va_copy(copy, arguments);
        t_RefusedWidth = va_arg(copy, unsigned);
        t_RefusedHeight = va_arg(copy, unsigned);
        va_end(copy);
    }
}

void OpenFFmpegLibraries(LateLibraryLoader& loader, FFmpegCalls& calls)
{
    // A library that does not open is noticed after the loop, through the loader's Failure; no
    // entry is called before that test.
    for (const char* library : kFFmpegLibraries)
        loader.Open(library);
    RAROD_FFMPEG_CALLS(RAROD_TAKE_LIBRARY_ENTRY)
    if (!loader.Failure().empty())
        return;
    // The libraries' own lines are not the player's: failures are reported with their reasons.
    calls.av_log_set_level(AV_LOG_ERROR);
    calls.av_log_set_callback(&TakeLibraryLine);
    // A demuxer believes the sizes a file's boxes state: a few bytes can ask for gigabytes.
    calls.av_max_alloc(kMaxLibraryAllocationBytes);
}

LateLibraries<FFmpegCalls> g_FFmpegLibraries("FFmpeg's", &OpenFFmpegLibraries);

// True once FFmpeg's entries can be called; otherwise the reason in `error`.
bool FFmpegReady(std::string& error)
{
    if (g_FFmpegLibraries.Ready())
        return true;
    error = g_FFmpegLibraries.Failure();
    return false;
}
} // namespace

// Every call below goes through the entries taken above.
#define av_dict_free g_FFmpegLibraries.Entries().av_dict_free
// These names are redefined only after FFmpegCalls and OpenFFmpegLibraries, which need the plain
// ones: with the macro in force, calls.av_max_alloc would expand into a broken expression. Code
// below may call FFmpeg only once FFmpegReady has returned true.
#define av_dict_set g_FFmpegLibraries.Entries().av_dict_set
#define av_dict_set_int g_FFmpegLibraries.Entries().av_dict_set_int
#define av_frame_alloc g_FFmpegLibraries.Entries().av_frame_alloc
#define av_frame_free g_FFmpegLibraries.Entries().av_frame_free
#define av_frame_unref g_FFmpegLibraries.Entries().av_frame_unref
#define av_free g_FFmpegLibraries.Entries().av_free
#define av_freep g_FFmpegLibraries.Entries().av_freep
#define av_log_set_callback g_FFmpegLibraries.Entries().av_log_set_callback
#define av_log_set_level g_FFmpegLibraries.Entries().av_log_set_level
#define av_malloc g_FFmpegLibraries.Entries().av_malloc
#define av_max_alloc g_FFmpegLibraries.Entries().av_max_alloc
#define av_packet_alloc g_FFmpegLibraries.Entries().av_packet_alloc
#define av_packet_free g_FFmpegLibraries.Entries().av_packet_free
#define av_packet_unref g_FFmpegLibraries.Entries().av_packet_unref
#define av_read_frame g_FFmpegLibraries.Entries().av_read_frame
#define av_seek_frame g_FFmpegLibraries.Entries().av_seek_frame
#define av_strerror g_FFmpegLibraries.Entries().av_strerror
#define avcodec_alloc_context3 g_FFmpegLibraries.Entries().avcodec_alloc_context3
#define avcodec_find_decoder g_FFmpegLibraries.Entries().avcodec_find_decoder
#define avcodec_flush_buffers g_FFmpegLibraries.Entries().avcodec_flush_buffers
#define avcodec_free_context g_FFmpegLibraries.Entries().avcodec_free_context
#define avcodec_open2 g_FFmpegLibraries.Entries().avcodec_open2
#define avcodec_parameters_to_context g_FFmpegLibraries.Entries().avcodec_parameters_to_context
#define avcodec_receive_frame g_FFmpegLibraries.Entries().avcodec_receive_frame
#define avcodec_send_packet g_FFmpegLibraries.Entries().avcodec_send_packet
#define avformat_alloc_context g_FFmpegLibraries.Entries().avformat_alloc_context
#define avformat_close_input g_FFmpegLibraries.Entries().avformat_close_input
#define avformat_find_stream_info g_FFmpegLibraries.Entries().avformat_find_stream_info
#define avformat_open_input g_FFmpegLibraries.Entries().avformat_open_input
#define avio_alloc_context g_FFmpegLibraries.Entries().avio_alloc_context
#define avio_context_free g_FFmpegLibraries.Entries().avio_context_free
#define swr_alloc_set_opts2 g_FFmpegLibraries.Entries().swr_alloc_set_opts2
#define swr_convert g_FFmpegLibraries.Entries().swr_convert
#define swr_free g_FFmpegLibraries.Entries().swr_free
#define swr_get_out_samples g_FFmpegLibraries.Entries().swr_get_out_samples
#define swr_init g_FFmpegLibraries.Entries().swr_init
#define sws_freeContext g_FFmpegLibraries.Entries().sws_freeContext
#define sws_getCachedContext g_FFmpegLibraries.Entries().sws_getCachedContext
#define sws_scale g_FFmpegLibraries.Entries().sws_scale

namespace
{
// Pixels of the main screen, set when an asset is created and read by the threads that open and
// decode movies. At 0 the fixed minimum in MediaFramePixelBudget decides.
std::atomic<int64_t> g_ScreenPixels{0};

// Decoded rows start on this many bytes, as the converter's vector code wants.
constexpr size_t kRowAlignment = 64;
// Frames a reader decodes ahead of the one taken.
constexpr size_t kFramesAhead = 3;
// Bytes of header a probe reads at most; and its analysis time.
constexpr int64_t kProbeBytes = 4 << 20;
constexpr int64_t kAnalyzeMicroseconds = 5000000;
// A network read that waits longer fails.
constexpr int64_t kNetworkTimeoutMicroseconds = 15000000;

std::string AvErrorText(int code)
{
    // The buffer starts zeroed, so the text is terminated whatever av_strerror leaves in it.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

bool IsWebURL(const std::string& url)
{
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

// Interrupts a blocking open or read once its owner is going away.
int InterruptWhenSet(void* flag)
{
    // A nonzero answer makes FFmpeg give up the blocking call with an error. The acquire load
    // pairs with the release stores in StopThread and StopLoader.
    return static_cast<std::atomic<bool>*>(flag)->load(std::memory_order_acquire) ? 1 : 0;
}

// What OpenMovie learned of a movie. A stream index of -1 means there is no track of that kind
// that can be decoded; audioTracks counts the decodable ones, though only the first is played.
struct StreamFacts
{
    int videoStream = -1;
    int audioStream = -1;
    int audioTracks = 0;
    int width = 0, height = 0;
    MediaTime duration;
};

// The limits every decoder of a movie is opened with.
void LimitDecoder(AVDictionary** options)
{
    // The decoder itself refuses a larger picture, which covers sizes that appear only in the
    // stream and not in the header. One thread keeps decoding on the calling thread, where
    // TakeLibraryLine leaves a refused size.
    av_dict_set_int(options, "max_pixels", MediaFramePixelBudget(), 0);
    av_dict_set_int(options, "threads", 1, 0);
}

bool FrameFitsBudget(int width, int height)
{
    // Both sides are bounded as well as the area, so a very long, thin frame is refused although
    // its area would fit. The product is taken in 64 bits, since two int sides can overflow an
    // int.
    return width > 0 && height > 0 && width <= kMediaMaxFrameSide && height <= kMediaMaxFrameSide &&
           (int64_t)width * height <= MediaFramePixelBudget();
}

std::string OversizeText(int width, int height)
{
    char text[160];
    snprintf(text, sizeof(text), "The movie's frames of %d x %d pixels are larger than this screen plays (%lld pixels)",
             width, height, (long long)MediaFramePixelBudget());
    return text;
}

// Opens the movie and reads what its header says of the tracks: a stream
// whose frames are too large is refused before a frame is decoded.
AVFormatContext* OpenMovie(const std::string& url, AVIOContext* io, std::atomic<bool>* cancel, StreamFacts& facts,
                           std::string& error)
{
    // Has to come before the first FFmpeg call, as the entries are not there until the libraries
    // are open.
    if (!FFmpegReady(error))
        return nullptr;
    std::string source;
    const char* whitelist = nullptr;
    // With an `io` the bytes come from the caller and the URL is not looked at. Otherwise an empty
    // FilePathOfURL means the URL is no file, and then only http and https are accepted.
    if (io == nullptr)
    {
        source = FilePathOfURL(url);
        whitelist = "file";
        if (source.empty())
        {
            if (!IsWebURL(url))
            {
                error = "The URL is not supported: " + url;
                return nullptr;
            }
            source = url;
            // HTTP runs over FFmpeg's tcp and tls protocols, so they must be listed too. The list
            // also holds for whatever the movie itself refers to: a web movie cannot make FFmpeg
            // open a local file.
            whitelist = "http,https,tcp,tls";
        }
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format)
    {
        error = "Out of memory opening the movie";
        return nullptr;
    }
    if (io)
    {
        format->pb = io;
        // Tells FFmpeg that `pb` belongs to the caller: closing the format leaves it alone, and
        // DecodeMediaFromMemory frees it.
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    if (cancel)
        format->interrupt_callback = AVIOInterruptCB{&InterruptWhenSet, cancel};
    AVDictionary* options = nullptr;
    if (whitelist)
        av_dict_set(&options, "protocol_whitelist", whitelist, 0);
    // Options that the chosen protocol or demuxer does not know stay in the dictionary and do no
    // harm, so a local file can be given the network timeout too.
    av_dict_set_int(&options, "rw_timeout", kNetworkTimeoutMicroseconds, 0);
    av_dict_set_int(&options, "probesize", kProbeBytes, 0);
    av_dict_set_int(&options, "analyzeduration", kAnalyzeMicroseconds, 0);
    int result = avformat_open_input(&format, io ? "" : source.c_str(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed on
    // success and on failure alike.
    av_dict_free(&options);
    if (result < 0)
    {
        error = "The movie cannot be opened: " + AvErrorText(result);
        return nullptr; // avformat_open_input freed the context
    }
    // The header's frame sizes, before anything is decoded.
    for (unsigned i = 0; i < format->nb_streams; ++i)
    {
        // A side still unknown is 0 and counts as 1 here, so one oversized side is enough to
        // refuse the movie. A track with neither side known passes and is judged after the probe.
        const AVCodecParameters* par = format->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && (par->width > 0 || par->height > 0) &&
            !FrameFitsBudget(std::max(par->width, 1), std::max(par->height, 1)))
        {
            error = OversizeText(par->width, par->height);
            avformat_close_input(&format);
            return nullptr;
        }
    }
    // avformat_find_stream_info opens decoders of its own to fill in missing facts, so the limits
    // have to reach them too, with one dictionary per stream.
    shell_vector<AVDictionary*> streamOptions(format->nb_streams, nullptr);
    for (AVDictionary*& d : streamOptions)
        LimitDecoder(&d);
    // The pair may still hold the size of an earlier movie opened on this thread, which would then
    // turn up in this movie's error text.
    t_RefusedWidth = t_RefusedHeight = 0;
    result = avformat_find_stream_info(format, streamOptions.data());
    for (AVDictionary*& d : streamOptions)
        av_dict_free(&d);
    if (result < 0)
    {
        error = "The movie's tracks cannot be read: " + AvErrorText(result);
        avformat_close_input(&format);
        return nullptr;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i)
    {
        const AVStream* stream = format->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        // The first video track that has a decoder is used. An attached picture is cover art that
        // the container lists as a video stream, so it is passed over.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && facts.videoStream < 0 &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && avcodec_find_decoder(par->codec_id))
        {
            if (!FrameFitsBudget(par->width, par->height))
            {
                // An MP4's MPEG-4 track has its size from the decoder, which refused a large one.
                const int width = par->width > 0 ? par->width : (int)std::min(t_RefusedWidth, 1u << 30);
                // Capped before the cast: a refused height of 4,000,000,000 fits an unsigned but
                // would turn negative as an int and read as no size at all.
                const int height = par->height > 0 ? par->height : (int)std::min(t_RefusedHeight, 1u << 30);
                error = width > 0 && height > 0 ? OversizeText(width, height)
                                                : std::string("The movie's video track has no frame size");
                avformat_close_input(&format);
                return nullptr;
            }
            facts.videoStream = (int)i;
            facts.width = par->width;
            facts.height = par->height;
        }
        else if (par->codec_type == AVMEDIA_TYPE_AUDIO && avcodec_find_decoder(par->codec_id) &&
                 par->ch_layout.nb_channels > 0 && par->sample_rate > 0)
        {
            // The first decodable audio track is the one played; later ones only raise the count.
            // A track without channels or a sample rate is left out, since the resampler could not
            // be set up for it.
            if (facts.audioStream < 0)
                facts.audioStream = (int)i;
            facts.audioTracks++;
        }
    }
    // The container's duration is in microseconds: 12,500,000 gives 12.5 s. Without it the video
    // track's own duration is used, counted in that track's time base: 1,152,000 units of 1/90,000
    // s give 12.8 s.
    if (format->duration > 0 && format->duration != AV_NOPTS_VALUE)
        facts.duration = MediaTime::WithSeconds((double)format->duration / AV_TIME_BASE, 600);
    else if (facts.videoStream >= 0 && format->streams[facts.videoStream]->duration > 0)
    {
        const AVStream* s = format->streams[facts.videoStream];
        facts.duration = MediaTime::WithSeconds(s->duration * av_q2d(s->time_base), 600);
    }
    else
        facts.duration.flags = 0; // unknown
    return format;
}

// Whether a packet of a track that plays comes before the end: a movie of
// no frame at all is refused with its header. The probe's packets are kept,
// so this reads little; a read that fails otherwise is the reader's to tell.
bool HasAFrame(AVFormatContext* format, const StreamFacts& facts)
{
    // Reading moves the format forward, so the caller must not decode from it afterwards; LoadLoop
    // closes it right away.
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return true;
    bool found = false, ended = false;
    // Bounded, so a long run of packets from other tracks cannot keep the loader busy. Leaving the
    // loop without an end of file counts as having frames, and so does a packet that cannot be
    // allocated.
    for (int i = 0; i < 1024 && !found && !ended; ++i)
    {
        const int result = av_read_frame(format, packet);
        if (result < 0)
        {
            ended = result == AVERROR_EOF;
            break;
        }
        // An empty packet carries no frame, so it does not count even when it belongs to a track
        // that plays.
        found = packet->size > 0 &&
                (packet->stream_index == facts.videoStream || packet->stream_index == facts.audioStream);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return found || !ended;
}

// The time at which the movie's own clock starts. Timestamps have it taken off and seek targets
// have it added, so the rest of the player counts from 0. An unknown start counts as 0.
double StartSeconds(const AVFormatContext* format)
{
    return format->start_time != AV_NOPTS_VALUE ? (double)format->start_time / AV_TIME_BASE : 0.0;
}

// One decoded frame in the reader's queue; the sample buffer points into it.
struct DecodedFrame
{
    // Must stay the first member: ReleaseSampleBuffer casts the sample's address back to the
    // frame. The sample also points at `pixels` in the same object, so frames are passed by
    // pointer and must not be copied or moved.
    ShellSampleBuffer sample;
    ShellPixelBuffer pixels;
    uint8_t* data = nullptr;
};

void FreeFrame(DecodedFrame* frame)
{
    // Accepts null, so what Next returns at the end of a movie can be passed straight in.
    if (!frame)
        return;
    RAROD_FREE(kMemTexture, frame->data);
    RAROD_DELETE(frame, kMemDefault);
}

// Decodes one stream of an open movie; the decode loop's state.
struct VideoDecoder
{
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    // The size of the frames handed out, taken from the header. A picture decoded at another size
    // is scaled to it.
    int width = 0, height = 0;
    double startOffset = 0;
    bool draining = false;

    ~VideoDecoder()
    {
        // The FFmpeg calls here accept null, so a decoder whose Open stopped halfway can be
        // deleted like any other.
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format)
            avformat_close_input(&format);
    }

    bool Open(AVFormatContext* opened, const StreamFacts& facts, std::string& error)
    {
        // Ownership passes here, before anything can fail: when Open returns false the destructor
        // closes the format, and the caller must not.
        format = opened;
        stream = facts.videoStream;
        width = facts.width;
        height = facts.height;
        startOffset = StartSeconds(format);
        const AVCodecParameters* par = format->streams[stream]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
        codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!codec || !packet || !frame || avcodec_parameters_to_context(codec, par) < 0)
        {
            error = "The movie's video decoder cannot be made";
            return false;
        }
        // Tells the decoder the unit of the packets' timestamps, which it needs when it works out
        // frame times.
        codec->pkt_timebase = format->streams[stream]->time_base;
        AVDictionary* options = nullptr;
        LimitDecoder(&options);
        const int result = avcodec_open2(codec, decoder, &options);
        av_dict_free(&options);
        if (result < 0)
        {
            error = "The movie's video decoder cannot be opened: " + AvErrorText(result);
            return false;
        }
        // Packets of the other streams are dropped by the demuxer, so the decoder does not have to
        // read through the sound to reach the next picture.
        for (unsigned i = 0; i < format->nb_streams; ++i)
            format->streams[i]->discard = (int)i == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        return true;
    }

    // Has to be called before the first Next: it does not clear `draining`, so a decoder that has
    // reached its end stays there. At 0 or less nothing moves, since a freshly opened movie is
    // already at its start.
    void SeekTo(double seconds)
    {
        if (seconds <= 0)
            return;
        // With stream -1 the target is in microseconds: 2.5 s in a movie that starts at 1.4 s
        // becomes 3,900,000. BACKWARD lands on a key frame at or before the target, so earlier
        // frames may follow; the reader drops them.
        const int64_t target = (int64_t)((seconds + startOffset) * AV_TIME_BASE);
        if (av_seek_frame(format, -1, target, AVSEEK_FLAG_BACKWARD) >= 0)
            avcodec_flush_buffers(codec);
    }

    // The next decoded frame as BGRA at the header's size; null at the end
    // (ended true) or on a failure (error set). Damaged packets are skipped.
    DecodedFrame* Next(bool& ended, std::string& error)
    {
        // The decoder is asked for a finished frame first and fed a packet only when it has none,
        // because one packet may yield several frames or none. AGAIN and invalid data both lead on
        // to the next packet.
        for (;;)
        {
            int result = avcodec_receive_frame(codec, frame);
            if (result == 0)
                return Convert(error);
            if (result == AVERROR_EOF)
            {
                ended = true;
                return nullptr;
            }
            if (result != AVERROR(EAGAIN) && result != AVERROR_INVALIDDATA)
            {
                error = "The movie's frames cannot be decoded: " + AvErrorText(result);
                return nullptr;
            }
            // Everything has been read and the decoder still gives neither a frame nor its end.
            // Without this test the loop would go on reading past the end.
            if (draining)
            {
                ended = true;
                return nullptr;
            }
            result = av_read_frame(format, packet);
            if (result < 0)
            {
                // A read error or damaged data counts as the end of the movie, so the frames
                // before it still play; Decode then compares the last frame's time with the
                // duration. Other failures are reported at once.
                if (result != AVERROR_EOF && result != AVERROR(EIO) && result != AVERROR_INVALIDDATA)
                {
                    error = "The movie cannot be read: " + AvErrorText(result);
                    return nullptr;
                }
                draining = true;
                // A null packet tells the decoder that no more input comes, and it then gives out
                // the frames it held back for reordering. The loop goes on until it answers with
                // EOF.
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream)
                avcodec_send_packet(codec, packet); // a damaged packet only loses its frame
            av_packet_unref(packet);
        }
    }

    // Turns the decoded picture into a BGRA frame that the caller owns. Each return drops the
    // picture's references, so `frame` can be used for the next one.
    DecodedFrame* Convert(std::string& error)
    {
        const AVFrame* f = frame;
        // Checked again for each picture, because a stream may change its size after the header
        // was accepted.
        if (f->width <= 0 || f->height <= 0 || !FrameFitsBudget(f->width, f->height))
        {
            error = OversizeText(f->width, f->height);
            av_frame_unref(frame);
            return nullptr;
        }
        // The converter is kept while size and format stay the same and replaced when they change,
        // so a change in mid-stream needs no handling here.
        scaler = sws_getCachedContext(scaler, f->width, f->height, (AVPixelFormat)f->format, width, height,
                                      AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        // A width of 638 pixels takes 2,552 bytes and is padded to 2,560, the next multiple of 64.
        // Consumers must therefore step by bytesPerRow, not by width * 4.
        DecodedFrame* out = RAROD_NEW(DecodedFrame, kMemDefault);
        // The converter writes whole vector blocks: rows aligned, and room after the last.
        const size_t rowBytes = FFALIGN((size_t)width * 4, kRowAlignment);
        out->data = scaler ? (uint8_t*)LabelledAllocateAligned(rowBytes * height + kRowAlignment, kRowAlignment,
                                                               kMemTexture, kAllocateOptionReturnNullIfOutOfMemory,
                                                               "", __LINE__)
                           : nullptr;
        if (!out->data)
        {
            error = "The movie's frame cannot be converted";
            FreeFrame(out);
            av_frame_unref(frame);
            return nullptr;
        }
        // BGRA is a packed format, so the first plane is the only one in use.
        uint8_t* planes[4] = {out->data, nullptr, nullptr, nullptr};
        const int strides[4] = {(int)rowBytes, 0, 0, 0};
        sws_scale(scaler, f->data, f->linesize, 0, f->height, planes, strides);
        out->pixels.baseAddress = out->data;
        out->pixels.width = width;
        out->pixels.height = height;
        out->pixels.bytesPerRow = rowBytes;
        out->sample.imageBuffer = &out->pixels;
        // FFmpeg's best guess when the container's timestamps are missing or out of order. It
        // counts in the stream's time base: 135,000 units of 1/90,000 s are 1.5 s, less the
        // movie's start. A frame without a timestamp gets 0.
        const int64_t pts = f->best_effort_timestamp;
        const double seconds =
            pts == AV_NOPTS_VALUE ? 0.0 : pts * av_q2d(format->streams[stream]->time_base) - startOffset;
        out->sample.presentationTime = seconds;
        av_frame_unref(frame);
        return out;
    }
};

// Hands out video frames in order from a decoder thread. That thread alone uses m_Decoder once
// reading has started; the queue, the stop flag and the decoder's result pass between the threads
// under m_Lock, and m_Changed announces each change to them.
class FFmpegReader : public MediaReader
{
public:
    FFmpegReader(VideoDecoder* decoder, const MediaTime& duration) : m_Decoder(decoder), m_Duration(duration) {}
    ~FFmpegReader() override
    {
        // The thread must be finished before the queue and the decoder go, as it uses both without
        // regard to this destructor. Frames already handed out are not in the queue; the caller
        // gives them back through ReleaseSampleBuffer.
        StopThread();
        for (DecodedFrame* f : m_Queue)
            FreeFrame(f);
        RAROD_DELETE(m_Decoder, kMemDefault);
    }

    // Call it before StartReading: the decoder thread reads the range without the lock. An invalid
    // start means 0, and an invalid or zero duration means to the end. Start 2 s with duration 3 s
    // gives frames from 2 s up to, but not including, 5 s.
    void SetTimeRange(const MediaTime& start, const MediaTime& duration) override
    {
        m_RangeStart = start.Valid() ? start.Seconds() : 0;
        m_RangeEnd = duration.Valid() && duration.value > 0 ? m_RangeStart + duration.Seconds() : INFINITY;
    }
    bool CanAddOutput() override { return m_Status == kUnknown; }
    bool StartReading() override
    {
        if (m_Status != kUnknown)
            return false;
        // Done before the thread starts, while nothing else touches the decoder.
        m_Decoder->SeekTo(m_RangeStart);
        m_Status = kReading;
        m_Thread.SetName("Movie decoder");
        if (!m_Thread.Start(&DecodeLoop, this))
        {
            m_Status = kFailed;
            m_Error = "The movie's decoder thread cannot be started";
            return false;
        }
        // Lets the engine end this thread at its stage for media threads even while the reader
        // still exists. StopThread takes the entry out again.
        AddEngineThreadOwner(kStopMediaThreads, "Movie decoder",
                             [](void* reader) { static_cast<FFmpegReader*>(reader)->StopThread(); }, this);
        return true;
    }
    int GetStatus() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Status;
    }
    std::string Error() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Error;
    }
    // Waits for the decoder when it is behind: the frame asked for is due.
    ShellSampleBuffer* CopyNextSampleBuffer() override
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        if (m_Status != kReading)
            return nullptr;
        // Decode sets m_DecoderDone on each way out, a stop included, so this wait ends even when
        // no further frame comes.
        m_Changed.wait(lock, [this] { return !m_Queue.empty() || m_DecoderDone; });
        if (m_Queue.empty())
        {
            // The status changes only when the queue is empty, so frames decoded before an error
            // are still shown and the failure follows the last of them.
            m_Status = m_DecoderError.empty() ? kCompleted : kFailed;
            m_Error = m_DecoderError;
            return nullptr;
        }
        DecodedFrame* frame = m_Queue.front();
        m_Queue.pop_front();
        // Wakes the decoder, which may be waiting for room in the queue.
        m_Changed.notify_all();
        return &frame->sample;
    }
    void ReleaseSampleBuffer(ShellSampleBuffer* buffer) override
    {
        // The sample is the frame's first member.
        FreeFrame(reinterpret_cast<DecodedFrame*>(buffer));
    }
    void CancelReading() override
    {
        // Comes before the lock is taken: StopThread locks m_Lock itself and then waits for a
        // thread that needs it too. A reader that has completed or failed keeps that status.
        StopThread();
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Status == kReading || m_Status == kUnknown)
            m_Status = kCancelled;
    }

private:
    void StopThread()
    {
        RemoveEngineThreadOwner(this);
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // Set under the lock, so the decoder cannot miss the wake-up between testing the flag
            // and going to sleep.
            m_Stop = true;
            m_Changed.notify_all();
        }
        m_Thread.WaitUntilFinished();
    }

    static int DecodeLoop(void* self)
    {
        static_cast<FFmpegReader*>(self)->Decode();
        return 0;
    }

    void Decode()
    {
        std::string error;
        double last = -1;
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock(m_Lock);
                // This is the only thread that adds frames, so the room found here is still there
                // when the frame is pushed, and the queue never exceeds kFramesAhead. The lock is
                // released before decoding, so the consumer can take frames meanwhile.
                m_Changed.wait(lock, [this] { return m_Stop || m_Queue.size() < kFramesAhead; });
                if (m_Stop)
                    break;
            }
            bool ended = false;
            DecodedFrame* frame = m_Decoder->Next(ended, error);
            if (!frame)
            {
                // A file that breaks off looks like an ordinary end, so the last frame's time is
                // checked against the expected one: frames ending at 7.5 s of 10 s leave 2.5 s and
                // count as a failure. Up to one second is allowed, as the last frame starts before
                // the movie ends and sound may outlast picture.
                if (ended && m_Duration.Valid() && last >= 0 &&
                    std::min(m_RangeEnd, m_Duration.Seconds()) - last > 1.0)
                {
                    char text[160];
                    snprintf(text, sizeof(text), "The movie is cut short: its frames end at %.2f s of %.2f s", last,
                             m_Duration.Seconds());
                    error = text;
                }
                break;
            }
            const double t = frame->sample.presentationTime;
            // A seek lands on an earlier key frame, and the frames from there to the start must be
            // decoded but not shown. The small margin keeps a frame whose time is below the start
            // by rounding alone.
            if (t < m_RangeStart - 1e-6)
            {
                FreeFrame(frame);
                continue;
            }
            if (t >= m_RangeEnd)
            {
                FreeFrame(frame);
                break;
            }
            last = t;
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Queue.push_back(frame);
            m_Changed.notify_all();
        }
        std::lock_guard<std::mutex> lock(m_Lock);
        // Set together with the error under one lock, so a consumer that sees the decoder done
        // also sees why.
        m_DecoderDone = true;
        m_DecoderError = error;
        m_Changed.notify_all();
    }

    VideoDecoder* m_Decoder;
    MediaTime m_Duration;
    // Seconds on the player's clock, counted from the movie's start.
    double m_RangeStart = 0, m_RangeEnd = INFINITY;
    Thread m_Thread;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<DecodedFrame*> m_Queue;
    bool m_Stop = false, m_DecoderDone = false;
    std::string m_DecoderError;
    int m_Status = kUnknown;
    std::string m_Error;
};

// A movie's sound: decoded on a thread of its own into a second of 16-bit
// stereo ahead of the audio output, which pulls it at the volume.
class MovieSound
{
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;
    // 22,050 frames, half a second at kRate. A frame is one left and one right sample, so the ring
    // holds 44,100 values.
    static constexpr size_t kRingFrames = kRate / 2;

    ~MovieSound()
    {
        // The stream goes first because Pull reads the ring and takes the lock. Then the thread is
        // ended, and only then are the FFmpeg objects it decodes with freed.
        if (m_Stream)
            m_Output->CloseStream(m_Stream); // no pull after this
        StopThread();
        swr_free(&m_Resampler);
        av_frame_free(&m_Frame);
        av_packet_free(&m_Packet);
        avcodec_free_context(&m_Codec);
        if (m_Format)
            avformat_close_input(&m_Format);
    }

    // Opens the movie a second time, apart from the video, on the calling thread, which waits for
    // the probe. On false the object is of no further use; whatever was made so far is freed by
    // the destructor.
    bool Open(const std::string& url, MediaAudioOutput* output)
    {
        StreamFacts facts;
        std::string error;
        m_Format = OpenMovie(url, nullptr, &m_Cancel, facts, error);
        if (!m_Format || facts.audioStream < 0)
            return false;
        m_StreamIndex = facts.audioStream;
        m_StartOffset = StartSeconds(m_Format);
        const AVStream* stream = m_Format->streams[m_StreamIndex];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        m_Codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        m_Packet = av_packet_alloc();
        m_Frame = av_frame_alloc();
        if (!m_Codec || !m_Packet || !m_Frame || avcodec_parameters_to_context(m_Codec, stream->codecpar) < 0)
            return false;
        m_Codec->pkt_timebase = stream->time_base;
        AVDictionary* options = nullptr;
        av_dict_set_int(&options, "threads", 1, 0);
        const int opened = avcodec_open2(m_Codec, decoder, &options);
        av_dict_free(&options);
        if (opened < 0)
            return false;
        for (unsigned i = 0; i < m_Format->nb_streams; ++i)
            m_Format->streams[i]->discard = (int)i == m_StreamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        // Whatever rate, sample format and channel layout the track has, the ring receives 44,100
        // Hz, 16-bit, interleaved stereo.
        if (swr_alloc_set_opts2(&m_Resampler, &stereo, AV_SAMPLE_FMT_S16, kRate, &m_Codec->ch_layout,
                                m_Codec->sample_fmt, m_Codec->sample_rate, 0, nullptr) < 0 ||
            swr_init(m_Resampler) < 0)
            return false;
        // Sized before the thread and the stream start, since both index into it without checking
        // its size.
        m_Ring.assign(kRingFrames * kChannels, 0);
        m_Thread.SetName("Movie sound decoder");
        if (!m_Thread.Start(&DecodeLoop, this))
            return false;
        AddEngineThreadOwner(kStopMediaThreads, "Movie sound decoder",
                             [](void* sound) { static_cast<MovieSound*>(sound)->StopThread(); }, this);
        // If no stream opens, Open fails and PlaySound deletes the object, so Play and Pause can
        // count on m_Stream being set.
        m_Output = output;
        m_Stream = output->OpenStream(kRate, kChannels, &Pull, this);
        return m_Stream != nullptr;
    }

    void Play(double at)
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // A position within 0.05 s of what was last heard goes on from the ring, so pausing
            // and resuming makes no gap. A larger difference empties the ring and raises
            // m_Generation, which tells the decoder thread to seek and to drop what it was about
            // to push.
            if (std::fabs(at - m_Position) > 0.05)
            {
                m_SeekTo = at;
                m_Position = at;
                m_Filled = m_Read = 0;
                m_Generation++;
                m_Ended = false;
                m_Changed.notify_all();
            }
        }
        m_Output->SetStreamPaused(m_Stream, false);
    }
    void Pause() { m_Output->SetStreamPaused(m_Stream, true); }
    // Clamped to 0 to 1, so a scaled sample cannot leave the 16-bit range in Pull. Atomic, because
    // Pull reads it outside the lock.
    void SetVolume(float volume) { m_Volume.store(std::clamp(volume, 0.0f, 1.0f)); }

private:
    // The stream stays open: a pull after this hears what is left.
    void StopThread()
    {
        RemoveEngineThreadOwner(this);
        m_Cancel.store(true, std::memory_order_release); // a network read blocked in the decoder
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Stop = true;
            m_Changed.notify_all();
        }
        m_Thread.WaitUntilFinished();
    }

    // Called by the audio output. It copies what is there and returns that count, which may be
    // less than asked for or 0; it never waits for the decoder. The position advances by the
    // frames really delivered, so a starved stream does not run ahead of its sound.
    static size_t Pull(void* user, int16_t* out, size_t frames)
    {
        MovieSound* sound = static_cast<MovieSound*>(user);
        const float volume = sound->m_Volume.load();
        std::lock_guard<std::mutex> lock(sound->m_Lock);
        const size_t n = std::min(frames, sound->m_Filled);
        for (size_t i = 0; i < n; ++i)
        {
            // The ring index counts frames and is wrapped before it is turned into a sample index:
            // m_Read 22,049 with i 1 gives frame 0, not a place past the end.
            const size_t at = ((sound->m_Read + i) % kRingFrames) * kChannels;
            for (int c = 0; c < kChannels; ++c)
                out[i * kChannels + c] = (int16_t)std::lround(sound->m_Ring[at + c] * volume);
        }
        sound->m_Read = (sound->m_Read + n) % kRingFrames;
        sound->m_Filled -= n;
        sound->m_Position += (double)n / kRate;
        sound->m_Changed.notify_all();
        return n;
    }

    static int DecodeLoop(void* self)
    {
        static_cast<MovieSound*>(self)->Decode();
        return 0;
    }

    // Writes converted frames into the ring, waiting for room; false when
    // stopped or sought meanwhile.
    bool Push(const int16_t* pcm, size_t frames, int generation)
    {
        size_t done = 0;
        std::unique_lock<std::mutex> lock(m_Lock);
        while (done < frames)
        {
            m_Changed.wait(lock, [&] { return m_Stop || m_Generation != generation || m_Filled < kRingFrames; });
            if (m_Stop || m_Generation != generation)
                return false;
            // Frames that exceed the room wait for the next round, after Pull has made space, so
            // one push may be larger than the whole ring.
            const size_t room = std::min(frames - done, kRingFrames - m_Filled);
            for (size_t i = 0; i < room; ++i)
            {
                // Writing starts behind the filled part: m_Read 22,000 and m_Filled 100 give frame
                // 22,100, which wraps to 50, sample index 100.
                const size_t at = ((m_Read + m_Filled + i) % kRingFrames) * kChannels;
                for (int c = 0; c < kChannels; ++c)
                    m_Ring[at + c] = pcm[(done + i) * kChannels + c];
            }
            m_Filled += room;
            done += room;
        }
        return true;
    }

    void Decode()
    {
        std::vector<int16_t> pcm;
        // Differs from m_Generation's first value 0, so the first pass always takes up m_SeekTo,
        // whether or not Play has been called yet.
        int generation = -1;
        double skipUntil = 0;
        for (;;)
        {
            double seekTo = -1;
            {
                std::unique_lock<std::mutex> lock(m_Lock);
                m_Changed.wait(lock, [&] { return m_Stop || m_Generation != generation || !m_Ended; });
                if (m_Stop)
                    return;
                if (m_Generation != generation)
                {
                    // The generation is noted before decoding and goes along with the samples into
                    // Push. A Play that arrives in between changes m_Generation, so sound from the
                    // old position does not get into the emptied ring.
                    generation = m_Generation;
                    seekTo = m_SeekTo;
                }
            }
            if (seekTo >= 0)
            {
                av_seek_frame(m_Format, -1, (int64_t)((seekTo + m_StartOffset) * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
                // The decoder and the resampler both hold samples from before the seek. Flushing
                // the one and initialising the other again drops them.
                avcodec_flush_buffers(m_Codec);
                swr_init(m_Resampler);
                skipUntil = seekTo;
            }
            int result = avcodec_receive_frame(m_Codec, m_Frame);
            // The decoder needs input, or could not use the last packet. When reading fails it
            // gets the null packet, gives out what it still holds and then reports its end.
            if (result == AVERROR(EAGAIN) || result == AVERROR_INVALIDDATA)
            {
                result = av_read_frame(m_Format, m_Packet);
                if (result < 0)
                    avcodec_send_packet(m_Codec, nullptr);
                else
                {
                    if (m_Packet->stream_index == m_StreamIndex)
                        avcodec_send_packet(m_Codec, m_Packet);
                    av_packet_unref(m_Packet);
                }
                continue;
            }
            if (result < 0)
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                m_Ended = true; // the end, or a track that cannot be decoded further: silence
                continue;
            }
            // A frame without a timestamp is taken to start at the seek target, so nothing is cut
            // from it.
            const double start = m_Frame->best_effort_timestamp == AV_NOPTS_VALUE
                                     ? skipUntil
                                     : m_Frame->best_effort_timestamp * av_q2d(m_Format->streams[m_StreamIndex]->time_base) -
                                           m_StartOffset;
            // An upper limit that includes samples the resampler still holds; swr_convert returns
            // the real count. A frame that would give more than eight seconds, 352,800 frames, is
            // dropped before memory is taken for it.
            const int capacity = swr_get_out_samples(m_Resampler, m_Frame->nb_samples);
            if (capacity <= 0 || capacity > kRate * 8)
            {
                av_frame_unref(m_Frame);
                continue;
            }
            pcm.resize((size_t)capacity * kChannels);
            uint8_t* out[1] = {(uint8_t*)pcm.data()};
            const int frames = swr_convert(m_Resampler, out, capacity, (const uint8_t**)m_Frame->extended_data,
                                           m_Frame->nb_samples);
            av_frame_unref(m_Frame);
            if (frames <= 0)
                continue;
            // After a seek, the samples before the target are not heard.
            size_t skip = 0;
            // A frame starting at 9.99 s after a seek to 10 s loses its first 441 frames. The
            // minimum keeps the skip within the frame when all of it lies before the target.
            if (start < skipUntil)
                skip = std::min((size_t)frames, (size_t)std::lround((skipUntil - start) * kRate));
            // The result is not needed: when Push gives up, the top of the loop finds the stop or
            // the new generation itself.
            Push(pcm.data() + skip * kChannels, (size_t)frames - skip, generation);
        }
    }

    AVFormatContext* m_Format = nullptr;
    AVCodecContext* m_Codec = nullptr;
    SwrContext* m_Resampler = nullptr;
    AVPacket* m_Packet = nullptr;
    AVFrame* m_Frame = nullptr;
    int m_StreamIndex = -1;
    double m_StartOffset = 0;
    // Read by FFmpeg through InterruptWhenSet, from the probe in Open until the format is closed.
    std::atomic<bool> m_Cancel{false};
    MediaAudioOutput* m_Output = nullptr;
    void* m_Stream = nullptr;
    Thread m_Thread;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<int16_t> m_Ring;
    // In frames, both under m_Lock: m_Read is the next frame to play, m_Filled the number waiting
    // behind it.
    size_t m_Read = 0, m_Filled = 0;
    double m_Position = 0, m_SeekTo = 0;
    int m_Generation = 0;
    bool m_Stop = false, m_Ended = false;
    std::atomic<float> m_Volume{1.0f};
};

// One movie by URL. A loader thread fills in the facts, and status and facts pass to the caller
// under m_Lock. The sound members are used without the lock, so PlaySound, PauseSound and
// SetSoundVolume belong on one thread.
class FFmpegAsset : public MediaAsset
{
public:
    explicit FFmpegAsset(const std::string& url) : m_URL(url) {}
    ~FFmpegAsset() override
    {
        RAROD_DELETE(m_Sound, kMemDefault);
        StopLoader();
    }

    void Load(std::function<void()> completion)
    {
        // Stored before the thread starts, because LoadLoop calls it at its end.
        m_Completion = std::move(completion);
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_KeyStatus = kKeyLoading;
        }
        m_Loader.SetName("Movie asset loader");
        if (!m_Loader.Start(&LoadLoop, this))
        {
            // The completion is called on this path too, so a caller that waits for it sees the
            // failure through StatusOfValueForKey.
            Finish(false, "The movie's loader thread cannot be started");
            m_Completion();
            return;
        }
        AddEngineThreadOwner(kStopMediaThreads, "Movie asset loader",
                             [](void* asset) { static_cast<FFmpegAsset*>(asset)->StopLoader(); }, this);
    }

    int StatusOfValueForKey(const std::string& key, std::string& error) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The three keys share one status, since a single probe answers them together. `error` is
        // written only on failure and otherwise left as it came.
        if (key != "tracks" && key != "playable" && key != "duration")
            return kKeyUnknown;
        if (m_KeyStatus == kKeyFailed)
            error = m_Error;
        return m_KeyStatus;
    }
    bool IsPlayable() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Loading can succeed without a track that can be decoded, so a track is asked for as
        // well. One with sound alone is enough.
        return m_KeyStatus == kKeyLoaded && (m_Facts.videoStream >= 0 || m_Facts.audioStream >= 0);
    }
    bool IsFileURL() override { return StartsWithNoCase(m_URL, "file:"); }
    // There is no answer for a movie still loading: it counts as failed, so the status means
    // something only after the completion.
    int PreparedItemStatus() override { return IsPlayable() ? kMediaItemReadyToPlay : kMediaItemFailed; }
    bool FirstVideoTrackSize(float& width, float& height) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Facts.videoStream < 0)
            return false;
        width = (float)m_Facts.width;
        height = (float)m_Facts.height;
        return true;
    }
    MediaTime Duration() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Facts.duration;
    }
    int AudioTrackCount() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Facts.audioTracks;
    }
    MediaReader* CreateReader(std::string& error) override
    {
        StreamFacts facts;
        // Probes the movie again on the calling thread, so the reader gets a format of its own,
        // placed at the start.
        AVFormatContext* format = OpenMovie(m_URL, nullptr, nullptr, facts, error);
        if (!format)
            return nullptr;
        if (facts.videoStream < 0)
        {
            avformat_close_input(&format);
            error = "The movie has no video track";
            return nullptr;
        }
        VideoDecoder* decoder = RAROD_NEW(VideoDecoder, kMemDefault);
        if (!decoder->Open(format, facts, error))
        {
            RAROD_DELETE(decoder, kMemDefault);
            return nullptr;
        }
        // The reader takes over the decoder, and with it the open format, and deletes both.
        return RAROD_NEW(FFmpegReader, kMemDefault, decoder, facts.duration);
    }

    void PlaySound(const MediaTime& at) override
    {
        // The sound is opened with the first play. A movie whose sound failed once is not tried
        // again, which would repeat the whole probe at each play. An audio track counted by the
        // loader also means FFmpeg's entries are there, which ~MovieSound calls without asking.
        if (!m_Sound && !m_SoundRefused && AudioTrackCount() > 0 && GetMediaAudioOutput())
        {
            m_Sound = RAROD_NEW(MovieSound, kMemDefault);
            if (!m_Sound->Open(m_URL, GetMediaAudioOutput()))
            {
                RAROD_DELETE(m_Sound, kMemDefault);
                m_Sound = nullptr;
                m_SoundRefused = true;
            }
        }
        if (m_Sound)
        {
            // Volume may have been set before there was a sound to take it; m_Volume has kept it.
            m_Sound->SetVolume(m_Volume);
            m_Sound->Play(at.Valid() ? at.Seconds() : 0);
        }
    }
    void PauseSound() override
    {
        if (m_Sound)
            m_Sound->Pause();
    }
    void SetSoundVolume(float volume) override
    {
        // Kept even without a sound, for PlaySound to pass on later.
        m_Volume = volume;
        if (m_Sound)
            m_Sound->SetVolume(volume);
    }

private:
    void StopLoader()
    {
        RemoveEngineThreadOwner(this);
        // Set before the wait: a loader blocked in a network read returns soon after instead of at
        // its timeout.
        m_Cancel.store(true, std::memory_order_release);
        m_Loader.WaitUntilFinished();
    }

    static int LoadLoop(void* self)
    {
        FFmpegAsset* asset = static_cast<FFmpegAsset*>(self);
        StreamFacts facts;
        std::string error;
        AVFormatContext* format = OpenMovie(asset->m_URL, nullptr, &asset->m_Cancel, facts, error);
        bool loaded = format != nullptr;
        if (format)
        {
            if (!HasAFrame(format, facts))
            {
                error = "The movie has no frames";
                loaded = false;
            }
            // Closed before the lock is taken, so callers asking for the status do not wait for
            // it.
            avformat_close_input(&format);
            std::lock_guard<std::mutex> lock(asset->m_Lock);
            asset->m_Facts = facts;
        }
        asset->Finish(loaded || error.empty(), error);
        // Last: the completion may hand the asset to its owner, who may delete it.
        asset->m_Completion();
        return 0;
    }

    void Finish(bool loaded, const std::string& error)
    {
        // Status and error change under one lock, so a caller that sees kKeyFailed gets the
        // matching reason.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_KeyStatus = loaded ? kKeyLoaded : kKeyFailed;
        m_Error = error;
    }

    std::string m_URL;
    Thread m_Loader;
    std::atomic<bool> m_Cancel{false};
    std::function<void()> m_Completion;
    std::mutex m_Lock;
    int m_KeyStatus = kKeyUnknown;
    std::string m_Error;
    StreamFacts m_Facts;
    MovieSound* m_Sound = nullptr;
    bool m_SoundRefused = false;
    float m_Volume = 1;
};

class FFmpegBackend : public MediaBackend
{
public:
    MediaAsset* CreateAsset(const std::string& url) override
    {
        if (url.empty())
            return nullptr;
        // The budget follows the main screen as it is when the movie is asked for.
        if (DisplayConnection* main = DisplayManager::Instance()->MainDisplay())
            SetMediaScreenPixels((int64_t)main->surface.systemW * main->surface.systemH);
        return RAROD_NEW(FFmpegAsset, kMemDefault, url);
    }
    void LoadValuesAsynchronously(MediaAsset* asset, const shell_vector<std::string>&,
                                  std::function<void()> completion) override
    {
        // The cast holds for assets made by this backend's CreateAsset and for no others.
        static_cast<FFmpegAsset*>(asset)->Load(std::move(completion));
    }
};
} // namespace

int64_t MediaFramePixelBudget()
{
    // The area of a full HD frame, whose 1,080 lines are coded as 1,088, is always allowed:
    // 2,088,960 pixels. A larger screen raises it: 1024 x 768 has 786,432 pixels, which gives
    // 3,145,728.
    return std::max<int64_t>(1920 * 1088, 4 * g_ScreenPixels.load(std::memory_order_relaxed));
}

void SetMediaScreenPixels(int64_t pixels)
{
    // Relaxed order is enough, as the number stands alone and no other data is published with it.
    g_ScreenPixels.store(pixels, std::memory_order_relaxed);
}

MediaBackend* FFmpegMediaBackend()
{
    // Made on first use and kept for the rest of the process; the caller does not own it.
    static FFmpegBackend backend;
    return &backend;
}

namespace
{
// A read position over bytes the caller keeps alive. ReadMemory and SeekMemory hold `position`
// between 0 and `size`, so the subtraction in ReadMemory cannot wrap.
struct MemoryFile
{
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

int ReadMemory(void* opaque, uint8_t* buffer, int size)
{
    MemoryFile* file = static_cast<MemoryFile*>(opaque);
    const size_t left = file->size - file->position;
    const size_t n = std::min(left, (size_t)size);
    // FFmpeg expects the end to be reported as an error code; a read callback must not return 0
    // for it.
    if (n == 0)
        return AVERROR_EOF;
    memcpy(buffer, file->data + file->position, n);
    file->position += n;
    return (int)n;
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence)
{
    MemoryFile* file = static_cast<MemoryFile*>(opaque);
    // Here FFmpeg asks for the size and does not seek, so the position stays.
    if (whence == AVSEEK_SIZE)
        return (int64_t)file->size;
    int64_t base = 0;
    // AVSEEK_FORCE is a hint that may be added to the origin; it is masked out before the
    // comparison.
    switch (whence & ~AVSEEK_FORCE)
    {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = (int64_t)file->position; break;
    case SEEK_END: base = (int64_t)file->size; break;
    default: return AVERROR(EINVAL);
    }
    const int64_t target = base + offset;
    // In 1,000 bytes, -8 from the end gives 992. Exactly 1,000 is allowed, and the next read
    // reports the end; 1,001 is refused and leaves the position alone.
    if (target < 0 || target > (int64_t)file->size)
        return AVERROR(EINVAL);
    file->position = (size_t)target;
    return target;
}
} // namespace

// Opens a movie held in memory and decodes its video track without keeping the frames. `error`
// must come in empty, since the loop and the result both test it. `data` has to stay valid for the
// length of the call.
bool DecodeMediaFromMemory(const uint8_t* data, size_t size, std::string& error)
{
    if (!FFmpegReady(error))
        return false;
    MemoryFile file{data, size};
    const int bufferSize = 4096;
    uint8_t* buffer = (uint8_t*)av_malloc(bufferSize);
    AVIOContext* io = buffer ? avio_alloc_context(buffer, bufferSize, 0, &file, &ReadMemory, nullptr, &SeekMemory)
                             : nullptr;
    if (!io)
    {
        av_free(buffer);
        error = "out of memory";
        return false;
    }
    StreamFacts facts;
    AVFormatContext* format = OpenMovie("", io, nullptr, facts, error);
    bool ok = false;
    if (format)
    {
        if (facts.videoStream >= 0)
        {
            // Owns the format once Open is called, even if that fails. Its scope ends before `io`
            // is freed, which matters because the format still refers to it.
            VideoDecoder decoder;
            if (decoder.Open(format, facts, error))
            {
                bool ended = false;
                // At most a few hundred frames: enough to walk a small movie.
                for (int i = 0; i < 300 && !ended && error.empty(); ++i)
                    FreeFrame(decoder.Next(ended, error));
                ok = error.empty();
            }
        }
        else
        {
            // No decoder has taken the format over on this path, so it is closed by hand.
            avformat_close_input(&format);
            error = "The movie has no video track";
        }
    }
    // Frees io->buffer and not `buffer`, because FFmpeg may have replaced the block while probing.
    // avio_context_free does not free it, so it has to go first.
    av_freep(&io->buffer);
    avio_context_free(&io);
    return ok;
}
