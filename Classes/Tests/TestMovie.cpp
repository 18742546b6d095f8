/*
 * Writes a small movie with FFmpeg, MPEG-4 video and AAC sound, in which a picture's colour tells
 * its frame number. FrameColour paints that number and FrameOfColour recovers it from a decoded
 * pixel. WriteTestMovie opens the encoders and writes the header, then encodes picture and sound
 * frame by frame through Drain, flushes both encoders and writes the trailer. Once the muxer
 * exists, a failure clears one flag that skips the remaining encoding but not the cleanup.
 */
#include "Classes/Tests/TestMovie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

// Red counts the ones and green the eights of a base 8 number, in steps of 32. Frame 10 is 2 + 8 *
// 1, so red is 80 and green 48. The colours repeat after 64 frames.
void FrameColour(int k, uint8_t rgb[3])
{
    rgb[0] = (uint8_t)(16 + (k % 8) * 32);
    rgb[1] = (uint8_t)(16 + ((k / 8) % 8) * 32);
    rgb[2] = 128;
}

// Takes the nearest step and allows an error of 10 for what coding loses: (85, 45) gives r = 2 and
// g = 1, so frame 10. White gives -1, as 255 is 15 away from the top step of 240. Blue is not
// looked at.
int FrameOfColour(const uint8_t rgb[3])
{
    const int r = (int)std::lround((rgb[0] - 16) / 32.0), g = (int)std::lround((rgb[1] - 16) / 32.0);
    if (r < 0 || r > 7 || g < 0 || g > 7 || std::abs(rgb[0] - (16 + r * 32)) > 10 ||
        std::abs(rgb[1] - (16 + g * 32)) > 10)
        return -1;
    return r + 8 * g;
}

namespace
{
struct Track
{
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
};

// Returns false so that a caller can report and return in one statement. A code of 0 means there
// is no FFmpeg error text to add.
bool Fail(const char* what, int code = 0)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (code)
        av_strerror(code, text, sizeof(text));
    std::fprintf(stderr, "test movie: %s %s\n", what, text);
    return false;
}

// Sends one frame, or null to flush, and writes whatever packets are ready, which may be none.
// EAGAIN means the encoder wants more input and EOF that a flush is done; another result is a
// failure.
bool Drain(AVFormatContext* format, Track& track, AVFrame* frame)
{
    if (avcodec_send_frame(track.codec, frame) < 0)
        return Fail("send frame");
    AVPacket* packet = av_packet_alloc();
    int result = 0;
    while ((result = avcodec_receive_packet(track.codec, packet)) == 0)
    {
        // Each video frame lasts one tick; a last frame without a duration falls out of the edit list.
        if (packet->duration == 0 && track.codec->codec_type == AVMEDIA_TYPE_VIDEO)
            packet->duration = 1;
        // The muxer may change the stream's time base when it writes the header, so the packet's
        // times are converted here, not assumed to match the codec's.
        av_packet_rescale_ts(packet, track.codec->time_base, track.stream->time_base);
        packet->stream_index = track.stream->index;
        // The write takes over the packet's data and leaves the packet blank, so the same one can
        // be filled again.
        if (av_interleaved_write_frame(format, packet) < 0)
        {
            av_packet_free(&packet);
            return Fail("write packet");
        }
    }
    av_packet_free(&packet);
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}
} // namespace

bool WriteTestMovie(const std::string& path, const TestMovieSpec& spec)
{
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, spec.container, path.c_str()) < 0)
        return Fail("no muxer");
    Track video, audio;
    bool ok = true;
    if (spec.video)
    {
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        video.stream = avformat_new_stream(format, nullptr);
        video.codec = avcodec_alloc_context3(encoder);
        video.codec->width = spec.width;
        video.codec->height = spec.height;
        video.codec->pix_fmt = AV_PIX_FMT_YUV420P;
        video.codec->time_base = AVRational{1, spec.fps};
        video.codec->framerate = AVRational{spec.fps, 1};
        video.codec->gop_size = spec.fps;
        // Without B-frames, packets leave the encoder in display order.
        video.codec->max_b_frames = 0;
        // The global header flag puts the codec's setup into the stream parameters, where
        // containers such as MP4 need it. The other flag selects the fixed quantiser set below in
        // place of a bit rate, which keeps colours close enough to be read back.
        video.codec->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_GLOBAL_HEADER;
        video.codec->global_quality = FF_QP2LAMBDA * 2;
        ok = ok && avcodec_open2(video.codec, encoder, nullptr) >= 0 &&
             avcodec_parameters_from_context(video.stream->codecpar, video.codec) >= 0;
        video.stream->time_base = video.codec->time_base;
    }
    if (spec.audio)
    {
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
        audio.stream = avformat_new_stream(format, nullptr);
        audio.codec = avcodec_alloc_context3(encoder);
        audio.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio.codec->sample_rate = spec.sampleRate;
        av_channel_layout_default(&audio.codec->ch_layout, 2);
        audio.codec->bit_rate = 128000;
        audio.codec->time_base = AVRational{1, spec.sampleRate};
        audio.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = ok && avcodec_open2(audio.codec, encoder, nullptr) >= 0 &&
             avcodec_parameters_from_context(audio.stream->codecpar, audio.codec) >= 0;
        audio.stream->time_base = audio.codec->time_base;
    }
    ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    AVDictionary* options = nullptr;
    // Moves the MP4 index to the front of the file.
    av_dict_set(&options, "movflags", "faststart", 0);
    ok = ok && avformat_write_header(format, &options) >= 0;
    av_dict_free(&options);
    AVFrame* frame = av_frame_alloc();
    const double seconds = (double)spec.frames / spec.fps;
    int64_t samplesWritten = 0;
    const int64_t totalSamples = (int64_t)(seconds * spec.sampleRate);
    for (int k = 0; ok && k < spec.frames; ++k)
    {
        if (spec.video)
        {
            // The encoder may still hold the last buffer, so each picture gets a new one.
            av_frame_unref(frame);
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = spec.width;
            frame->height = spec.height;
            ok = av_frame_get_buffer(frame, 0) >= 0;
            uint8_t rgb[3];
            FrameColour(k, rgb);
            // Full-range-free BT.601 (the decoder's default).
            const double R = rgb[0], G = rgb[1], B = rgb[2];
            // Maps 0..255 colours to video range, where Y runs from 16 to 235. Frame 0 is (16, 16,
            // 128) and gives Y = 41, U = 177 and V = 120.
            const int Y = (int)std::lround(16 + (65.481 * R + 128.553 * G + 24.966 * B) / 255);
            const int U = (int)std::lround(128 + (-37.797 * R - 74.203 * G + 112.0 * B) / 255);
            const int V = (int)std::lround(128 + (112.0 * R - 93.786 * G - 18.214 * B) / 255);
            const int white = spec.whiteTop ? spec.height / 4 : 0;
            for (int y = 0; ok && y < spec.height; ++y)
                for (int x = 0; x < spec.width; ++x)
                    frame->data[0][y * frame->linesize[0] + x] = (uint8_t)(y < white ? 235 : Y);
            for (int y = 0; ok && y < spec.height / 2; ++y)
                for (int x = 0; x < spec.width / 2; ++x)
                {
                    // The colour planes have half the height, so row y here covers picture rows 2y
                    // and 2y + 1. A value of 128 means no colour, which leaves the band white.
                    frame->data[1][y * frame->linesize[1] + x] = (uint8_t)(2 * y < white ? 128 : U);
                    frame->data[2][y * frame->linesize[2] + x] = (uint8_t)(2 * y < white ? 128 : V);
                }
            frame->pts = k;
            ok = ok && Drain(format, video, frame);
        }
        // The sound up to the end of this frame.
        const int64_t until = std::min(totalSamples, (int64_t)((k + 1) * (double)spec.sampleRate / spec.fps));
        // The encoder takes whole blocks only. With 44100 samples a second, 15 frames a second and
        // blocks of 1024, the first picture ends at sample 2940, so two blocks go out and the
        // third waits. Samples short of a block at the movie's end are left out.
        while (ok && spec.audio && samplesWritten + audio.codec->frame_size <= until)
        {
            av_frame_unref(frame);
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->nb_samples = audio.codec->frame_size;
            frame->sample_rate = spec.sampleRate;
            av_channel_layout_copy(&frame->ch_layout, &audio.codec->ch_layout);
            ok = av_frame_get_buffer(frame, 0) >= 0;
            for (int c = 0; ok && c < 2; ++c)
            {
                float* out = (float*)frame->data[c];
                // The phase counts from the start of the movie, so the tone runs on without a
                // click between blocks.
                for (int i = 0; i < frame->nb_samples; ++i)
                    out[i] = 0.5f * (float)std::sin(2 * M_PI * spec.toneHz * (samplesWritten + i) / spec.sampleRate);
            }
            frame->pts = samplesWritten;
            samplesWritten += frame->nb_samples;
            ok = ok && Drain(format, audio, frame);
        }
    }
    // Encoders hold frames back, so both are flushed before the trailer closes the file.
    if (ok && spec.video)
        ok = Drain(format, video, nullptr);
    if (ok && spec.audio)
        ok = Drain(format, audio, nullptr);
    if (ok)
        ok = av_write_trailer(format) >= 0;
    av_frame_free(&frame);
    avcodec_free_context(&video.codec);
    avcodec_free_context(&audio.codec);
    // Freeing the format context does not close the file, so that is done first.
    if (format->pb)
        avio_closep(&format->pb);
    avformat_free_context(format);
    return ok || Fail("encoding failed");
}
