// Films made in the tests with FFmpeg's libraries directly, with what the
// recording never writes: any picture times (a variable rate, gaps, repeats), a
// stream whose pictures change size or pixel format part way, sound that changes
// layout or rate part way, long sound in a small file. Header only; needs
// libavformat, libavcodec, libswscale and libavutil (what canopy_media links).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace canopy_test {

class FilmMaker {
  public:
    FilmMaker() = default;
    FilmMaker(const FilmMaker&) = delete;
    FilmMaker& operator=(const FilmMaker&) = delete;
    ~FilmMaker() {
        for (Stream& s : streams_)
            avcodec_free_context(&s.codec);
        sws_freeContext(scaler_);
        av_packet_free(&packet_);
        if (format_) {
            if (format_->pb)
                avio_closep(&format_->pb);
            avformat_free_context(format_);
        }
    }

    // `container` is "matroska" or "mp4". The streams come next, then begin().
    bool open(const std::string& path, const char* container) {
        av_log_set_level(AV_LOG_QUIET);
        path_ = path;
        packet_ = av_packet_alloc();
        return check(avformat_alloc_output_context2(&format_, nullptr, container, path.c_str()),
                     "muxer") &&
               packet_;
    }

    // A video stream whose pictures are timed in `timeBase`; its first encoder is
    // made for `width` x `height` in `pixelFormat`. Returns the stream's number.
    int addVideo(const char* encoder, int width, int height, AVPixelFormat pixelFormat,
                 AVRational timeBase) {
        Stream s;
        s.video = true;
        s.encoder = encoder;
        s.timeBase = timeBase;
        if (!openVideoEncoder(s, width, height, pixelFormat))
            return -1;
        return addStream(s);
    }

    // A sound stream; its first encoder takes `channels` at `rate`. Encoders made
    // later for other layouts or rates write into the same stream.
    int addAudio(const char* encoder, int rate, int channels) {
        Stream s;
        s.encoder = encoder;
        s.timeBase = AVRational{1, rate};
        if (!openAudioEncoder(s, rate, channels))
            return -1;
        return addStream(s);
    }

    bool begin() {
        return check(avio_open(&format_->pb, path_.c_str(), AVIO_FLAG_WRITE), "open") &&
               check(avformat_write_header(format_, nullptr), "header");
    }

    // One picture at `time`, shown for `duration` (both in the stream's time base;
    // an MP4 leaves out a last picture that lasts nothing), RGB rows top first, of
    // its own size and pixel format: a new encoder is made when they change.
    bool picture(int stream, const std::vector<std::uint8_t>& rgb, int width, int height,
                 std::int64_t time, AVPixelFormat pixelFormat, std::int64_t duration = 1) {
        Stream& s = streams_[static_cast<size_t>(stream)];
        if (s.codec->width != width || s.codec->height != height ||
            s.codec->pix_fmt != pixelFormat) {
            if (!flush(s) || !openVideoEncoder(s, width, height, pixelFormat))
                return false;
        }
        AVFrame* frame = av_frame_alloc();
        frame->format = pixelFormat;
        frame->width = width;
        frame->height = height;
        bool ok = av_frame_get_buffer(frame, 0) >= 0;
        scaler_ = sws_getCachedContext(scaler_, width, height, AV_PIX_FMT_RGB24, width, height,
                                       pixelFormat, SWS_POINT, nullptr, nullptr, nullptr);
        if (ok && scaler_) {
            const std::uint8_t* in[4] = {rgb.data(), nullptr, nullptr, nullptr};
            const int inStride[4] = {width * 3, 0, 0, 0};
            sws_scale(scaler_, in, inStride, 0, height, frame->data, frame->linesize);
            frame->pts = time;
            s.durations[time] = duration;
            ok = check(avcodec_send_frame(s.codec, frame), "encode") && drain(s);
        }
        av_frame_free(&frame);
        return ok && scaler_;
    }

    // `seconds` of a 440 Hz tone from an encoder of `channels` at `rate` (a new one
    // when they change), its packets timed one after the other from where the
    // stream's sound stands. Adds to soundSeconds what the packets hold.
    bool tone(int stream, int rate, int channels, double seconds) {
        Stream& s = streams_[static_cast<size_t>(stream)];
        if (s.codec->sample_rate != rate || s.codec->ch_layout.nb_channels != channels) {
            if (!flush(s) || !openAudioEncoder(s, rate, channels))
                return false;
        }
        const int frameSize = s.codec->frame_size > 0 ? s.codec->frame_size : 1024;
        const long total = std::lround(seconds * rate);
        for (long done = 0; done < total; done += frameSize) {
            AVFrame* frame = av_frame_alloc();
            frame->format = s.codec->sample_fmt;
            frame->sample_rate = rate;
            frame->nb_samples = frameSize;
            av_channel_layout_copy(&frame->ch_layout, &s.codec->ch_layout);
            bool ok = av_frame_get_buffer(frame, 0) >= 0;
            for (int c = 0; ok && c < channels; ++c)
                for (int i = 0; i < frameSize; ++i) {
                    const double t = static_cast<double>(s.toneSamples + i) / rate;
                    const auto value = static_cast<float>(
                        0.2 * std::sin(2 * std::numbers::pi * 440.0 * t) * (c == 0 ? 1.0 : 0.5));
                    if (s.codec->sample_fmt == AV_SAMPLE_FMT_FLTP)
                        reinterpret_cast<float*>(frame->extended_data[c])[i] = value;
                    else
                        reinterpret_cast<std::int16_t*>(frame->extended_data[c])[i] =
                            static_cast<std::int16_t>(value * 32767);
                }
            s.toneSamples += frameSize;
            frame->pts = s.toneSamples;
            ok = ok && check(avcodec_send_frame(s.codec, frame), "encode") && drain(s);
            av_frame_free(&frame);
            if (!ok)
                return false;
        }
        return true;
    }

    // `seconds` of silence in a small file: one silent packet of the stream's
    // current encoder, repeated, each timed after the one before.
    bool repeatedSilence(int stream, double seconds) {
        Stream& s = streams_[static_cast<size_t>(stream)];
        const int frameSize = s.codec->frame_size > 0 ? s.codec->frame_size : 1024;
        const int rate = s.codec->sample_rate;
        // A few silent frames through the encoder; its last packet is steady silence.
        AVPacket* silent = av_packet_alloc();
        for (int n = 0; n < 8; ++n) {
            AVFrame* frame = av_frame_alloc();
            frame->format = s.codec->sample_fmt;
            frame->sample_rate = rate;
            frame->nb_samples = frameSize;
            av_channel_layout_copy(&frame->ch_layout, &s.codec->ch_layout);
            av_frame_get_buffer(frame, 0);
            av_samples_set_silence(frame->extended_data, 0, frameSize, frame->ch_layout.nb_channels,
                                   s.codec->sample_fmt);
            frame->pts = n * frameSize;
            avcodec_send_frame(s.codec, frame);
            av_frame_free(&frame);
            while (avcodec_receive_packet(s.codec, packet_) == 0) {
                av_packet_unref(silent);
                av_packet_move_ref(silent, packet_);
            }
        }
        const long count = std::lround(seconds * rate / frameSize);
        bool ok = silent->size > 0;
        for (long n = 0; ok && n < count; ++n) {
            ok = av_packet_ref(packet_, silent) >= 0;
            ok = ok && writeSound(s, frameSize);
        }
        av_packet_free(&silent);
        return ok;
    }

    // Seconds of sound the packets written so far hold, at their own rates.
    double soundSeconds(int stream) const {
        return streams_[static_cast<size_t>(stream)].soundSeconds;
    }

    bool finish() {
        for (Stream& s : streams_)
            if (!flush(s))
                return false;
        return check(av_write_trailer(format_), "trailer");
    }

    const std::string& error() const { return error_; }

  private:
    struct Stream {
        bool video = false;
        const char* encoder = "";
        AVCodecContext* codec = nullptr;
        AVStream* stream = nullptr;
        AVRational timeBase{1, 1000};
        std::map<std::int64_t, std::int64_t> durations; // of pictures not yet encoded, by time
        long toneSamples = 0;                           // samples given to the current encoder
        double soundSeconds = 0.0; // what the written sound packets hold, where the next goes
    };

    bool check(int rc, const char* what) {
        if (rc >= 0)
            return true;
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        error_ = std::string(what) + ": " + text;
        return false;
    }

    int addStream(Stream& s) {
        s.stream = avformat_new_stream(format_, nullptr);
        if (!s.stream ||
            !check(avcodec_parameters_from_context(s.stream->codecpar, s.codec), "parameters"))
            return -1;
        s.stream->time_base = s.timeBase;
        streams_.push_back(s);
        return static_cast<int>(streams_.size() - 1);
    }

    bool openVideoEncoder(Stream& s, int width, int height, AVPixelFormat pixelFormat) {
        avcodec_free_context(&s.codec);
        const AVCodec* codec = avcodec_find_encoder_by_name(s.encoder);
        s.codec = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!s.codec) {
            error_ = std::string("no encoder ") + s.encoder;
            return false;
        }
        s.codec->width = width;
        s.codec->height = height;
        s.codec->pix_fmt = pixelFormat;
        s.codec->time_base = s.timeBase;
        s.codec->framerate = AVRational{0, 1};
        s.codec->color_range = AVCOL_RANGE_JPEG;
        s.codec->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
        if (format_->oformat->flags & AVFMT_GLOBALHEADER)
            s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", "ultrafast", 0);
        const int rc = avcodec_open2(s.codec, codec, &options);
        av_dict_free(&options);
        return check(rc, "video encoder");
    }

    bool openAudioEncoder(Stream& s, int rate, int channels) {
        avcodec_free_context(&s.codec);
        const AVCodec* codec = avcodec_find_encoder_by_name(s.encoder);
        s.codec = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!s.codec) {
            error_ = std::string("no encoder ") + s.encoder;
            return false;
        }
        s.codec->sample_rate = rate;
        av_channel_layout_default(&s.codec->ch_layout, channels);
        // Planar float where the encoder takes it, else planar 16 bits.
        s.codec->sample_fmt = AV_SAMPLE_FMT_S16P;
        for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == AV_SAMPLE_FMT_FLTP)
                s.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        s.codec->bit_rate = 64000 * channels;
        s.codec->time_base = AVRational{1, rate};
        if (format_->oformat->flags & AVFMT_GLOBALHEADER)
            s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "reservoir", "0", 0); // MP3 frames that stand alone
        const int rc = avcodec_open2(s.codec, codec, &options);
        av_dict_free(&options);
        s.toneSamples = 0;
        return check(rc, "audio encoder");
    }

    bool drain(Stream& s) {
        for (;;) {
            const int rc = avcodec_receive_packet(s.codec, packet_);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (!check(rc, "encode"))
                return false;
            bool ok;
            if (s.video) {
                auto shown = s.durations.find(packet_->pts);
                if (shown != s.durations.end()) {
                    packet_->duration = shown->second;
                    s.durations.erase(shown);
                }
                av_packet_rescale_ts(packet_, s.codec->time_base, s.stream->time_base);
                ok = write(s);
            } else {
                // Every packet decodes to a whole frame, the encoder's padding too:
                // no trimming at the end of each encoder's stretch.
                av_packet_free_side_data(packet_);
                ok = writeSound(s,
                                s.codec->frame_size > 0 ? s.codec->frame_size : packet_->duration);
            }
            if (!ok)
                return false;
        }
    }

    // Sound packets one after the other from 0, whatever the encoder's own delay:
    // every decoded sample is part of the film.
    bool writeSound(Stream& s, std::int64_t samples) {
        const double tick = av_q2d(s.stream->time_base);
        const double length = static_cast<double>(samples) / s.codec->sample_rate;
        packet_->pts = packet_->dts = std::llround(s.soundSeconds / tick);
        packet_->duration = std::llround((s.soundSeconds + length) / tick) - packet_->pts;
        s.soundSeconds += length;
        return write(s);
    }

    bool write(Stream& s) {
        packet_->stream_index = s.stream->index;
        return check(av_interleaved_write_frame(format_, packet_), "write");
    }

    bool flush(Stream& s) {
        return !s.codec || (check(avcodec_send_frame(s.codec, nullptr), "flush") && drain(s));
    }

    std::string path_;
    std::string error_;
    AVFormatContext* format_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::vector<Stream> streams_;
};

} // namespace canopy_test
