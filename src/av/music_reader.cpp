// FFmpeg's reading of music files (audio/av_audio.h): libavformat probes the file
// through the descriptor opened once; MP3 (or what FFmpeg does not recognise) goes
// back to the MP3 reader, the rest is decoded by libavcodec and turned into
// interleaved float in the file's own rate by libswresample.
#include "av/music_reader.h"
#include "av/descriptor_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace canopy {

namespace {

std::string avText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// True when the file begins as a container other than MP3 does (RIFF/WAVE, Ogg,
// FLAC, MP4/M4A): one FFmpeg cannot open is damaged, not an MP3 to try instead.
bool looksLikeOtherContainer(int fd) {
    unsigned char head[12] = {};
    const ssize_t read = ::pread(fd, head, sizeof head, 0);
    const size_t got = read > 0 ? static_cast<size_t>(read) : 0;
    auto is = [&](size_t at, const char* magic) {
        const size_t n = std::strlen(magic);
        return got >= at + n && std::memcmp(head + at, magic, n) == 0;
    };
    return is(0, "RIFF") || is(0, "OggS") || is(0, "fLaC") || is(4, "ftyp");
}

struct FfmpegMusic final : AvMusicReader {
    ReadFile file; // held once the decoder is chosen; closed after everything below
    DescriptorInput input;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* convert = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int frameRate = 0;
    int channelCount = 0;
    bool ended = false;
    std::int64_t position = 0;  // decoded frame of pending[pendingAt]
    std::vector<float> pending; // converted frames not yet read, interleaved
    size_t pendingAt = 0;       // frames of `pending` already read

    ~FfmpegMusic() override {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&convert);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }

    // Opens the container over `fd`, which stays the caller's; `name` is only the
    // hint libavformat takes from a file name.
    int openInput(int fd, std::int64_t size, const char* name) {
        input.fd = fd;
        input.size = size;
        auto* block = static_cast<unsigned char*>(av_malloc(DescriptorInput::kBlock));
        io = block ? avio_alloc_context(block, DescriptorInput::kBlock, 0, &input,
                                        &DescriptorInput::read, nullptr, &DescriptorInput::seek)
                   : nullptr;
        if (!io) {
            av_free(block);
            return AVERROR(ENOMEM);
        }
        format = avformat_alloc_context();
        if (!format)
            return AVERROR(ENOMEM);
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        return avformat_open_input(&format, name, nullptr, nullptr);
    }

    bool open(std::string& error) {
        int status = avcodec_open2(codec, avcodec_find_decoder(codec->codec_id), nullptr);
        if (status < 0) {
            error = "cannot decode its audio: " + avText(status);
            return false;
        }
        frameRate = codec->sample_rate;
        channelCount = std::min(2, codec->ch_layout.nb_channels);
        AVChannelLayout out{};
        av_channel_layout_default(&out, channelCount);
        status = swr_alloc_set_opts2(&convert, &out, AV_SAMPLE_FMT_FLT, frameRate,
                                     &codec->ch_layout, codec->sample_fmt, frameRate, 0, nullptr);
        if (status >= 0)
            status = swr_init(convert);
        if (status < 0) {
            error = "cannot convert its samples: " + avText(status);
            return false;
        }
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame) {
            error = "out of memory";
            return false;
        }
        return true;
    }

    // Decodes the next frames into `pending`; false at the end or on an error.
    bool decodeMore() {
        while (!ended) {
            int status = avcodec_receive_frame(codec, frame);
            if (status == 0) {
                const int frames = frame->nb_samples;
                const size_t at = pending.size();
                pending.resize(at + static_cast<size_t>(frames) * channelCount);
                uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(pending.data() + at)};
                const int got =
                    swr_convert(convert, outPlanes, frames,
                                const_cast<const uint8_t**>(frame->extended_data), frames);
                pending.resize(at + static_cast<size_t>(std::max(0, got)) * channelCount);
                av_frame_unref(frame);
                if (got > 0)
                    return true;
                continue;
            }
            if (status == AVERROR_EOF) {
                ended = true;
                return false;
            }
            if (status != AVERROR(EAGAIN)) {
                ended = true; // a decoding error ends the music where it is
                return false;
            }
            // The decoder wants the next packet of our stream.
            for (;;) {
                status = av_read_frame(format, packet);
                if (status < 0) {
                    avcodec_send_packet(codec, nullptr); // drain what it holds
                    break;
                }
                const bool ours = packet->stream_index == stream;
                if (ours)
                    status = avcodec_send_packet(codec, packet);
                av_packet_unref(packet);
                if (ours) {
                    if (status < 0 && status != AVERROR(EAGAIN)) {
                        ended = true;
                        return false;
                    }
                    break;
                }
            }
        }
        return false;
    }

    int rate() const override { return frameRate; }
    int channels() const override { return channelCount; }

    long read(float* out, long maxFrames) override {
        long done = 0;
        while (done < maxFrames) {
            const size_t have = pending.size() / channelCount - pendingAt;
            if (have == 0) {
                pending.clear();
                pendingAt = 0;
                if (!decodeMore())
                    break;
                continue;
            }
            const long n = std::min<long>(maxFrames - done, static_cast<long>(have));
            std::copy_n(pending.data() + pendingAt * channelCount, n * channelCount,
                        out + done * channelCount);
            pendingAt += static_cast<size_t>(n);
            done += n;
        }
        position += done;
        return done;
    }

    // Back to the first frame: formats without exact timestamps are decoded from
    // their beginning to the frame asked for.
    bool rewind() {
        if (avformat_seek_file(format, stream, INT64_MIN, 0, 0, 0) < 0 &&
            av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(codec);
        swr_close(convert);
        swr_init(convert);
        pending.clear();
        pendingAt = 0;
        position = 0;
        ended = false;
        return true;
    }

    bool seek(std::int64_t target) override {
        if (target < position && !rewind())
            return false;
        std::vector<float> scratch(4096 * static_cast<size_t>(channelCount));
        while (position < target) {
            const long step = static_cast<long>(std::min<std::int64_t>(4096, target - position));
            if (read(scratch.data(), step) < step)
                return false;
        }
        return true;
    }
};

} // namespace

AvMusicOpening openFfmpegMusic(ReadFile& file, const std::string& path) {
    AvMusicOpening result;
    auto av = std::make_unique<FfmpegMusic>();
    // FFmpeg's own reading of the file decides; its lines on standard error stay off.
    av_log_set_level(AV_LOG_QUIET);
    const int opened = av->openInput(file.fd(), file.size(), path.c_str());
    if (opened < 0 && looksLikeOtherContainer(file.fd())) {
        result.error = "cannot read it: " + avText(opened);
        return result;
    }
    if (opened == 0 && std::strcmp(av->format->iformat->name, "mp3") != 0) {
        result.format = av->format->iformat->name;
        int status = avformat_find_stream_info(av->format, nullptr);
        if (status >= 0)
            status = av_find_best_stream(av->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (status < 0) {
            result.error = status == AVERROR_STREAM_NOT_FOUND
                               ? "no audio in it"
                               : "cannot read its audio: " + avText(status);
            return result;
        }
        av->stream = status;
        const AVCodecParameters* parameters = av->format->streams[status]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        av->codec = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!av->codec || avcodec_parameters_to_context(av->codec, parameters) < 0) {
            result.error = std::string("cannot decode its audio: no decoder for ") +
                           avcodec_get_name(parameters->codec_id);
            return result;
        }
        if (!av->open(result.error))
            return result;
        if (av->frameRate <= 0 || av->channelCount <= 0) {
            result.error = "no audio in it";
            return result;
        }
        av->file = std::move(file);
        result.reader = std::move(av);
        return result;
    }
    // MP3, or what FFmpeg does not know: the MP3 reader decides and names the reason.
    result.useMp3 = true;
    return result;
}

} // namespace canopy
