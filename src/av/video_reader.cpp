// readVideo: libavformat demuxing (local regular files, MP4 and Matroska only),
// libavcodec decoding, libswscale to RGBA and libswresample to interleaved float,
// each converter rebuilt whenever the decoded frames change shape part way.
#include "av/video_reader.h"

#include "av/av_error.h"
#include "av/movie_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <queue>
#include <unistd.h>

namespace canopy {
namespace {

constexpr long kLargestPicture = 7680L * 4320L; // pixels; larger pictures are refused
// Packets held to put their times in presentation order (H.264 reorders at most 16).
constexpr size_t kReorderDepth = 32;

// Seconds of a timestamp, or NaN when there is none or it makes no sense.
double seconds(std::int64_t ts, AVRational base) {
    if (ts == AV_NOPTS_VALUE || base.num <= 0 || base.den <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    const double s = static_cast<double>(ts) * av_q2d(base);
    return std::isfinite(s) ? s : std::numeric_limits<double>::quiet_NaN();
}

// Running figures over the pictures' times, in presentation order, in constant
// memory: how many, the first and last, the shortest and longest step.
struct TimeSpan {
    long count = 0;
    double first = 0.0, last = 0.0;
    double shortest = std::numeric_limits<double>::infinity(), longest = 0.0;

    void add(double t) {
        if (count == 0) {
            first = t;
        } else {
            shortest = std::min(shortest, t - last);
            longest = std::max(longest, t - last);
        }
        last = t;
        ++count;
    }
};

// Converts decoded sound to interleaved float in the layout and rate of the first
// frame it saw; a frame of another layout, rate or sample format gets a converter
// of its own, after the old one has given up what it still held.
class SoundConverter {
  public:
    ~SoundConverter() {
        swr_free(&swr_);
        av_channel_layout_uninit(&inLayout_);
        av_channel_layout_uninit(&outLayout_);
    }

    int channels() const { return outLayout_.nb_channels; }
    int rate() const { return outRate_; }

    bool convert(const AVFrame* f, std::vector<float>& out, std::string& error) {
        if (outRate_ == 0) {
            if (av_channel_layout_copy(&outLayout_, &f->ch_layout) < 0) {
                error = "out of memory";
                return false;
            }
            outRate_ = f->sample_rate;
        }
        if (!swr_ || av_channel_layout_compare(&inLayout_, &f->ch_layout) != 0 ||
            inRate_ != f->sample_rate || inFormat_ != f->format) {
            if (swr_ && !flush(out, error))
                return false;
            swr_free(&swr_);
            av_channel_layout_uninit(&inLayout_);
            // This libswresample takes the layouts by non-const pointer; it only reads them.
            auto* inLayout = const_cast<AVChannelLayout*>(&f->ch_layout);
            if (swr_alloc_set_opts2(&swr_, &outLayout_, AV_SAMPLE_FMT_FLT, outRate_, inLayout,
                                    static_cast<AVSampleFormat>(f->format), f->sample_rate, 0,
                                    nullptr) < 0 ||
                swr_init(swr_) < 0 || av_channel_layout_copy(&inLayout_, &f->ch_layout) < 0) {
                swr_free(&swr_);
                error = "cannot convert the sound (" + std::to_string(f->ch_layout.nb_channels) +
                        " channels at " + std::to_string(f->sample_rate) + " Hz)";
                return false;
            }
            inRate_ = f->sample_rate;
            inFormat_ = f->format;
        }
        return run(const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples, out, error);
    }

    // What the converter still holds (a resampler's tail).
    bool flush(std::vector<float>& out, std::string& error) {
        return !swr_ || run(nullptr, 0, out, error);
    }

  private:
    bool run(const std::uint8_t** in, int count, std::vector<float>& out, std::string& error) {
        const int room = swr_get_out_samples(swr_, count);
        if (room < 0) {
            error = "cannot convert the sound";
            return false;
        }
        const size_t width = static_cast<size_t>(outLayout_.nb_channels);
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(room) * width);
        std::uint8_t* dest[1] = {reinterpret_cast<std::uint8_t*>(out.data() + at)};
        const int got = swr_convert(swr_, dest, room, in, count);
        if (got < 0) {
            error = "cannot convert the sound";
            return false;
        }
        out.resize(at + static_cast<size_t>(got) * width);
        return true;
    }

    SwrContext* swr_ = nullptr;
    AVChannelLayout inLayout_{};
    AVChannelLayout outLayout_{};
    int inRate_ = 0;
    int inFormat_ = -1;
    int outRate_ = 0;
};

class Reader {
  public:
    Reader(const VideoReading& how, VideoInfo& info) : how_(how), info_(info) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    ~Reader() {
        sws_freeContext(toRgba_);
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        av_packet_free(&packet_);
        av_frame_free(&frame_);
    }

    // The collecting form's hooks: the sound kept as float, and the packets' times.
    std::vector<float>* keepSound = nullptr;
    std::function<void(double)> onPacketTime;

    const SoundConverter& converter() const { return converter_; }
    // Seconds of decoded sound before the first picture (the encoder's lead-in).
    double soundLead() const {
        return soundStarted_ && origin_ > soundStart_ ? origin_ - soundStart_ : 0.0;
    }
    // Seconds of sound the file says there are after the lead-in (an MP4 edit list),
    // or infinity.
    double soundLimit() const { return soundLimit_; }

    bool run(const std::string& path, std::string& error);

  private:
    bool open(const std::string& path, std::string& error);
    bool openDecoder(int index, AVCodecContext*& codec, std::string& error);
    bool drain(AVCodecContext* codec, const AVPacket* input, std::string& error);
    bool takePicture(std::string& error);
    bool takeSound(std::string& error);
    double pictureTime(std::int64_t ts);
    void packetTime(double raw);
    void finish();

    const VideoReading& how_;
    VideoInfo& info_;
    MovieInput movie_;                  // closed after the decoders that read it
    AVFormatContext* format_ = nullptr; // movie_'s
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    AVRational declaredRate_{0, 1};
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;

    // Pictures: the converter and the shape it was made for, one RGBA buffer.
    SwsContext* toRgba_ = nullptr;
    int pictureWidth_ = 0, pictureHeight_ = 0, pictureFormat_ = -1;
    int pictureMatrix_ = -1, pictureRange_ = -1;
    std::vector<std::uint8_t> rgba_;

    // Times: the first picture is 0; packets' times wait here to come out in order.
    bool originKnown_ = false;
    double origin_ = 0.0;
    double lastRaw_ = std::numeric_limits<double>::quiet_NaN();
    std::priority_queue<double, std::vector<double>, std::greater<>> reorder_;
    TimeSpan span_;

    // Sound: counted frame by frame at each frame's own rate.
    bool soundStarted_ = false;
    double soundStart_ = 0.0;
    double soundSeconds_ = 0.0;
    double soundLimit_ = std::numeric_limits<double>::infinity();
    SoundConverter converter_;
};

bool Reader::open(const std::string& path, std::string& error) {
    if (!movie_.open(path, error))
        return false;
    format_ = movie_.format();
    return true;
}

bool Reader::openDecoder(int index, AVCodecContext*& codec, std::string& error) {
    const AVCodecParameters* parameters = format_->streams[index]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder) {
        error = std::string("no decoder for ") + avcodec_get_name(parameters->codec_id);
        return false;
    }
    codec = avcodec_alloc_context3(decoder);
    if (!codec || avcodec_parameters_to_context(codec, parameters) < 0 ||
        avcodec_open2(codec, decoder, nullptr) < 0) {
        error = std::string("cannot open the ") + decoder->name + " decoder";
        return false;
    }
    codec->pkt_timebase = format_->streams[index]->time_base;
    return true;
}

// A picture's time from the first picture, in seconds; a picture without a
// timestamp follows the one before by the declared frame interval.
double Reader::pictureTime(std::int64_t ts) {
    double raw = seconds(ts, format_->streams[videoIndex_]->time_base);
    if (std::isnan(raw)) {
        const double step = declaredRate_.num > 0 ? av_q2d(av_inv_q(declaredRate_)) : 0.0;
        raw = std::isnan(lastRaw_) ? 0.0 : lastRaw_ + step;
    }
    lastRaw_ = raw;
    if (!originKnown_) {
        originKnown_ = true;
        origin_ = raw;
    }
    return raw - origin_;
}

bool Reader::takePicture(std::string& error) {
    const AVFrame* f = frame_;
    if (f->width <= 0 || f->height <= 0 ||
        static_cast<long>(f->width) * f->height > kLargestPicture) {
        error = "picture size out of range (" + std::to_string(f->width) + " x " +
                std::to_string(f->height) + ")";
        return false;
    }
    // The matrix the picture declares (BT.601 unless it says otherwise), in its range.
    const int matrix = f->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int range = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    if (!toRgba_ || f->width != pictureWidth_ || f->height != pictureHeight_ ||
        f->format != pictureFormat_ || matrix != pictureMatrix_ || range != pictureRange_) {
        sws_freeContext(toRgba_);
        toRgba_ = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                 f->width, f->height, AV_PIX_FMT_RGBA, SWS_POINT | SWS_ACCURATE_RND,
                                 nullptr, nullptr, nullptr);
        if (!toRgba_) {
            error = "cannot convert the pictures (" + std::to_string(f->width) + " x " +
                    std::to_string(f->height) + ", pixel format " + std::to_string(f->format) + ")";
            return false;
        }
        sws_setColorspaceDetails(toRgba_, sws_getCoefficients(matrix), range,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        pictureWidth_ = f->width;
        pictureHeight_ = f->height;
        pictureFormat_ = f->format;
        pictureMatrix_ = matrix;
        pictureRange_ = range;
    }
    rgba_.resize(static_cast<size_t>(f->width) * f->height * 4);
    std::uint8_t* dest[4] = {rgba_.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {f->width * 4, 0, 0, 0};
    sws_scale(toRgba_, f->data, f->linesize, 0, f->height, dest, strides);
    VideoPicture picture;
    picture.rgba = rgba_.data();
    picture.width = f->width;
    picture.height = f->height;
    picture.time = pictureTime(f->best_effort_timestamp);
    span_.add(picture.time);
    if (how_.onPicture)
        how_.onPicture(picture);
    return true;
}

bool Reader::takeSound(std::string& error) {
    // FFmpeg's MP3 decoder stamps the first frame after a change of rate with the
    // rate before it, and sets its own to the frame's as it decodes: that one holds.
    if (audio_->sample_rate > 0)
        frame_->sample_rate = audio_->sample_rate;
    const AVFrame* f = frame_;
    if (f->sample_rate <= 0 || f->nb_samples < 0 || f->ch_layout.nb_channels <= 0) {
        error = "damaged sound: a frame of " + std::to_string(f->ch_layout.nb_channels) +
                " channels at " + std::to_string(f->sample_rate) + " Hz";
        return false;
    }
    if (!soundStarted_) {
        soundStarted_ = true;
        const double start =
            seconds(f->best_effort_timestamp, format_->streams[audioIndex_]->time_base);
        soundStart_ = std::isnan(start) ? 0.0 : start;
    }
    soundSeconds_ += static_cast<double>(f->nb_samples) / f->sample_rate;
    return !keepSound || converter_.convert(f, *keepSound, error);
}

// Decodes what `codec` has ready; a null packet drains it.
bool Reader::drain(AVCodecContext* codec, const AVPacket* input, std::string& error) {
    int rc = avcodec_send_packet(codec, input);
    if (rc < 0 && rc != AVERROR_EOF) {
        error = "damaged stream: " + avError(rc);
        return false;
    }
    for (;;) {
        rc = avcodec_receive_frame(codec, frame_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            error = "damaged stream: " + avError(rc);
            return false;
        }
        const bool ok = codec == video_ ? takePicture(error) : takeSound(error);
        av_frame_unref(frame_);
        if (!ok)
            return false;
    }
}

// Packets come in decoding order; a few held in a heap come out in presentation
// order (a film reordered further than that only looks less even).
void Reader::packetTime(double raw) {
    auto release = [this](double t) {
        if (!originKnown_) {
            originKnown_ = true;
            origin_ = t;
        }
        span_.add(t - origin_);
        if (onPacketTime)
            onPacketTime(t - origin_);
    };
    if (!std::isnan(raw))
        reorder_.push(raw);
    while (!reorder_.empty() && (reorder_.size() > kReorderDepth || std::isnan(raw))) {
        release(reorder_.top());
        reorder_.pop();
    }
}

void Reader::finish() {
    if (!video_)
        packetTime(std::numeric_limits<double>::quiet_NaN()); // the rest, in order
    // The average rate over the pictures' own times; the declared rate when they
    // are evenly spaced (to the file's clock) and agree with it.
    const AVRational base = format_->streams[videoIndex_]->time_base;
    const double tick = base.num > 0 && base.den > 0 ? av_q2d(base) : 0.0;
    const double declared = declaredRate_.num > 0 ? av_q2d(declaredRate_) : 0.0;
    double average = 0.0;
    if (span_.count >= 2 && span_.last > span_.first)
        average = static_cast<double>(span_.count - 1) / (span_.last - span_.first);
    info_.variableRate =
        span_.count >= 3 && (span_.shortest <= 0 || span_.longest - span_.shortest > tick + 1e-9);
    if (average > 0 && (info_.variableRate || std::fabs(average - declared) > 0.01 * average))
        info_.fps = average;
    else
        info_.fps = declared;
    if (!std::isfinite(info_.fps) || info_.fps < 0)
        info_.fps = 0.0;

    if (audio_) {
        const double seconds = std::min(soundSeconds_ - soundLead(), soundLimit_);
        info_.audioSeconds = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    }
}

bool Reader::run(const std::string& path, std::string& error) {
    av_log_set_level(AV_LOG_QUIET);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!packet_ || !frame_) {
        error = "out of memory";
        return false;
    }
    if (!open(path, error))
        return false;
    videoIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audioIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (videoIndex_ < 0) {
        error = "no video stream";
        return false;
    }
    const AVStream* videoStream = format_->streams[videoIndex_];
    if (const AVDictionaryEntry* comment = av_dict_get(format_->metadata, "comment", nullptr, 0))
        info_.comment = comment->value;
    info_.width = videoStream->codecpar->width;
    info_.height = videoStream->codecpar->height;
    info_.videoCodec = avcodec_get_name(videoStream->codecpar->codec_id);
    declaredRate_ = videoStream->avg_frame_rate;
    if (declaredRate_.num <= 0 || declaredRate_.den <= 0)
        declaredRate_ = videoStream->r_frame_rate;
    if (declaredRate_.num <= 0 || declaredRate_.den <= 0)
        declaredRate_ = AVRational{0, 1};
    if (how_.pictures && !openDecoder(videoIndex_, video_, error))
        return false;
    if (audioIndex_ >= 0) {
        const AVStream* a = format_->streams[audioIndex_];
        info_.audioCodec = avcodec_get_name(a->codecpar->codec_id);
        info_.audioRate = std::max(a->codecpar->sample_rate, 0);
        info_.audioChannels = std::max(a->codecpar->ch_layout.nb_channels, 0);
        // An MP4 edit list gives the sound's exact length; the decoder pads past it.
        if (a->duration > 0) {
            const double limit = seconds(a->duration, a->time_base);
            if (!std::isnan(limit))
                soundLimit_ = limit;
        }
        if (how_.sound && !openDecoder(audioIndex_, audio_, error))
            return false;
    }

    int rc;
    while ((rc = av_read_frame(format_, packet_)) >= 0) {
        bool ok = true;
        if (packet_->stream_index == videoIndex_) {
            ++info_.frames;
            if (video_)
                ok = drain(video_, packet_, error);
            else if (packet_->pts != AV_NOPTS_VALUE)
                packetTime(seconds(packet_->pts, videoStream->time_base));
        } else if (packet_->stream_index == audioIndex_ && audio_) {
            ok = drain(audio_, packet_, error);
        }
        av_packet_unref(packet_);
        if (!ok)
            return false;
    }
    if (rc != AVERROR_EOF) {
        error = "damaged file: " + avError(rc);
        return false;
    }
    if (video_ && !drain(video_, nullptr, error))
        return false;
    if (audio_ && !drain(audio_, nullptr, error))
        return false;
    if (keepSound && !converter_.flush(*keepSound, error))
        return false;
    finish();
    return true;
}

// Runs the reader with std::bad_alloc turned into one line.
bool guarded(const std::function<bool()>& body, std::string& error) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
}

} // namespace

bool readVideo(const std::string& path, const VideoReading& how, VideoInfo& info,
               std::string& error) {
    info = VideoInfo{};
    return guarded(
        [&] {
            Reader reader(how, info);
            return reader.run(path, error);
        },
        error);
}

bool readVideo(const std::string& path, bool decodePictures, VideoContents& contents,
               std::string& error) {
    contents = VideoContents{};
    return guarded(
        [&] {
            VideoReading how;
            how.pictures = decodePictures;
            how.sound = true;
            how.onPicture = [&contents](const VideoPicture& p) {
                contents.frameTimes.push_back(p.time);
                contents.pictures.emplace_back(p.rgba, p.rgba + static_cast<size_t>(p.width) *
                                                                    p.height * 4);
            };
            Reader reader(how, contents.info);
            reader.keepSound = &contents.sound;
            if (!decodePictures)
                reader.onPacketTime = [&contents](double t) { contents.frameTimes.push_back(t); };
            if (!reader.run(path, error))
                return false;
            if (!decodePictures) // held back a few packets at most; in order for certain
                std::sort(contents.frameTimes.begin(), contents.frameTimes.end());
            contents.soundChannels = reader.converter().channels();
            contents.soundRate = reader.converter().rate();
            if (contents.soundChannels > 0 && contents.soundRate > 0) {
                const auto width = static_cast<size_t>(contents.soundChannels);
                const size_t lead =
                    static_cast<size_t>(std::llround(reader.soundLead() * contents.soundRate)) *
                    width;
                contents.sound.erase(contents.sound.begin(),
                                     contents.sound.begin() +
                                         static_cast<long>(std::min(lead, contents.sound.size())));
                if (std::isfinite(reader.soundLimit())) {
                    const auto limit =
                        static_cast<size_t>(std::llround(reader.soundLimit() * contents.soundRate));
                    if (contents.sound.size() > limit * width)
                        contents.sound.resize(limit * width);
                }
            }
            return true;
        },
        error);
}

} // namespace canopy
