// The movie sink: yuv420p frames, black around the box, encoded by libx264 and
// the sound by FFmpeg's AAC encoder, muxed by libavformat into MP4 or Matroska
// under a temporary name beside the target, renamed into place when complete.
// Needs libavformat, libavcodec, libswresample and libavutil.
#include "av/av_error.h"
#include "av/frame_sink.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace canopy {

namespace {

class MovieSink final : public FrameSink {
  public:
    MovieSink(const OutputTarget& target, const VideoSettings& settings)
        : target(target), settings(settings), placed(target.path) {}
    ~MovieSink() override { release(); }

    bool accepts(std::string& error) const override;
    AVPixelFormat pixelFormat() const override { return AV_PIX_FMT_YUV420P; }
    bool open(const PictureBox& box, std::string& error) override;
    void setAudio(std::vector<float> interleaved) override;
    bool newFrame(SinkFrame& frame, PictureDestination& into, std::string& error) override;
    bool writeFrame(SinkFrame& frame, std::string& error) override;
    bool close(long frames, std::string& error) override;
    void release() override;
    void abandon() override;
    std::string placedAt() const override { return placed; }

  private:
    bool openVideoEncoder(std::string& error);
    bool openAudioEncoder(std::string& error);
    bool writePackets(AVCodecContext* codec, AVStream* stream, std::string& error);
    void markSoundEnd();
    bool sendAudioUntil(long sampleFrames, bool last, std::string& error);

    OutputTarget target;
    VideoSettings settings;
    PictureBox box{};
    std::string placed; // where close put the film

    AtomicFile movieFile; // created by us, written by libavformat under its temporary name
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwrContext* planar = nullptr; // interleaved to planar float, encoder thread only
    AVPacket* packet = nullptr;
    // Added to every packet's time in its stream's time base (see open).
    std::int64_t videoShift = 0, audioShift = 0;

    std::vector<float> sound; // interleaved: soundLead silent samples, then sample 0 at frame 0
    long soundLead = 0;       // samples per channel of silence before sample 0
    long soundFramesSent = 0; // samples per channel (lead included) given to the AAC encoder
};

// [SECTION] Opening

bool MovieSink::accepts(std::string& error) const {
    if (settings.width % 2 || settings.height % 2) {
        error = "a movie needs an even width and height";
        return false;
    }
    if (settings.audioRate > 0 && (settings.audioChannels < 1 || settings.audioChannels > 2)) {
        error = "the sound must have one or two channels";
        return false;
    }
    return true;
}

bool MovieSink::openVideoEncoder(std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        error = "this libavcodec has no H.264 encoder (libx264)";
        return false;
    }
    video = avcodec_alloc_context3(codec);
    if (!video) {
        error = "out of memory";
        return false;
    }
    video->width = settings.width;
    video->height = settings.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = AVRational{1, settings.fps};
    video->framerate = AVRational{settings.fps, 1};
    video->sample_aspect_ratio = AVRational{1, 1};
    // libswscale's RGB to YUV is BT.601 in limited range: say so, so players
    // convert back the same way.
    video->colorspace = AVCOL_SPC_SMPTE170M;
    video->color_range = AVCOL_RANGE_MPEG;
    video->gop_size = 2 * settings.fps; // a key frame every 2 s keeps seeking quick
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "crf", settings.crf, 0);
    // The constant rate factor sets the quality; a slower preset gives a smaller
    // file of about the same quality (bench_record). Only a name from our list
    // reaches the encoder's option parser.
    if (!h264PresetKnown(settings.preset)) {
        av_dict_free(&options);
        error = "\"" + settings.preset + "\" is not one of x264's presets";
        return false;
    }
    av_dict_set(&options, "preset", settings.preset.c_str(), 0);
    int rc = avcodec_open2(video, codec, &options);
    av_dict_free(&options);
    if (rc < 0) {
        error = "cannot open the H.264 encoder: " + avError(rc);
        return false;
    }
    videoStream = avformat_new_stream(format, nullptr);
    if (!videoStream || avcodec_parameters_from_context(videoStream->codecpar, video) < 0) {
        error = "cannot add the video stream";
        return false;
    }
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    videoStream->r_frame_rate = video->framerate;
    return true;
}

bool MovieSink::openAudioEncoder(std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        error = "this libavcodec has no AAC encoder";
        return false;
    }
    audio = avcodec_alloc_context3(codec);
    if (!audio) {
        error = "out of memory";
        return false;
    }
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = settings.audioRate;
    av_channel_layout_default(&audio->ch_layout, settings.audioChannels);
    audio->bit_rate = 96000 * settings.audioChannels;
    audio->time_base = AVRational{1, settings.audioRate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(audio, codec, nullptr);
    if (rc < 0) {
        error = "cannot open the AAC encoder: " + avError(rc);
        return false;
    }
    rc = swr_alloc_set_opts2(&planar, &audio->ch_layout, AV_SAMPLE_FMT_FLTP, settings.audioRate,
                             &audio->ch_layout, AV_SAMPLE_FMT_FLT, settings.audioRate, 0, nullptr);
    if (rc < 0 || swr_init(planar) < 0) {
        error = "cannot set up the sound conversion";
        return false;
    }
    audioStream = avformat_new_stream(format, nullptr);
    if (!audioStream || avcodec_parameters_from_context(audioStream->codecpar, audio) < 0) {
        error = "cannot add the sound stream";
        return false;
    }
    audioStream->time_base = audio->time_base;
    // The encoder's first packet starts before sample 0 by its delay. A little
    // silence in front moves that start onto a whole millisecond, which is as fine
    // as Matroska's clock can say where sample 0 is.
    const long unit = settings.audioRate / std::gcd(settings.audioRate, 1000); // samples
    const long delay = audio->initial_padding;
    soundLead = (unit - delay % unit) % unit;
    return true;
}

bool MovieSink::open(const PictureBox& pictureBox, std::string& error) {
    box = pictureBox;
    clearStaleFilms(target.path);
    if (!createBeside(movieFile, target.path, error))
        return false;
    // "file:" keeps libavformat from reading a protocol into the name; the MP4
    // muxer reopens this name to move its index to the front.
    const std::string url = "file:" + movieFile.temporaryPath();
    const char* muxer = target.kind == OutputKind::Mp4 ? "mp4" : "matroska";
    int rc = avformat_alloc_output_context2(&format, nullptr, muxer, url.c_str());
    if (rc < 0 || !format) {
        error = "cannot set up the " + std::string(muxer) + " writer: " + avError(rc);
        return false;
    }
    av_opt_set(format, "protocol_whitelist", "file", 0);
    // The sound's lead-in sits before frame 0. MP4 says so with an edit list, and
    // frame 0 stays at time 0. Matroska cannot hold a time before 0 (a reader takes
    // such a block's time for missing and guesses it, wrongly when the pictures
    // are too large for its look ahead): there every packet is moved later by the
    // lead-in instead (below), so the sound's first packet is at 0 and frame 0 and
    // sample 0 are together at the lead-in's end.
    format->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    if (!settings.comment.empty())
        av_dict_set(&format->metadata, "comment", settings.comment.c_str(), 0);
    if (!openVideoEncoder(error))
        return false;
    if (settings.audioRate > 0 && !openAudioEncoder(error))
        return false;
    AVDictionary* ioOptions = nullptr;
    av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
    rc = avio_open2(&format->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &ioOptions);
    av_dict_free(&ioOptions);
    if (rc < 0) {
        error = "cannot write: " + avError(rc);
        return false;
    }
    if (!settings.comment.empty())
        av_dict_set(&format->metadata, "comment", settings.comment.c_str(), 0);
    AVDictionary* muxOptions = nullptr;
    if (target.kind == OutputKind::Mp4)
        av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    rc = avformat_write_header(format, &muxOptions);
    av_dict_free(&muxOptions);
    if (rc < 0) {
        error = "cannot write: " + avError(rc);
        return false;
    }
    if (target.kind == OutputKind::Matroska && audio) {
        // A whole number of milliseconds (openAudioEncoder), so exact in both streams.
        const AVRational sample{1, settings.audioRate};
        const std::int64_t lead = soundLead + audio->initial_padding;
        videoShift = av_rescale_q(lead, sample, videoStream->time_base);
        audioShift = av_rescale_q(lead, sample, audioStream->time_base);
    }
    packet = av_packet_alloc();
    if (!packet) {
        error = "out of memory";
        return false;
    }
    return true;
}

void MovieSink::setAudio(std::vector<float> interleaved) {
    if (!audio)
        return;
    sound.assign(static_cast<size_t>(soundLead * settings.audioChannels), 0.0f);
    sound.insert(sound.end(), interleaved.begin(), interleaved.end());
}

// [SECTION] The conversion thread

bool MovieSink::newFrame(SinkFrame& frame, PictureDestination& into, std::string& error) {
    frame.picture.reset(av_frame_alloc());
    AVFrame* f = frame.picture.get();
    if (!f) {
        error = "out of memory";
        return false;
    }
    f->format = AV_PIX_FMT_YUV420P;
    f->width = settings.width;
    f->height = settings.height;
    if (av_frame_get_buffer(f, 0) < 0) {
        frame.picture.reset();
        error = "out of memory";
        return false;
    }
    // Black in limited-range YUV, then the picture into its box.
    for (int y = 0; y < settings.height; ++y)
        std::memset(f->data[0] + static_cast<size_t>(y) * f->linesize[0], 16,
                    static_cast<size_t>(settings.width));
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < settings.height / 2; ++y)
            std::memset(f->data[plane] + static_cast<size_t>(y) * f->linesize[plane], 128,
                        static_cast<size_t>(settings.width / 2));
    into.planes[0] = f->data[0] + static_cast<size_t>(box.y) * f->linesize[0] + box.x;
    into.planes[1] = f->data[1] + static_cast<size_t>(box.y / 2) * f->linesize[1] + box.x / 2;
    into.planes[2] = f->data[2] + static_cast<size_t>(box.y / 2) * f->linesize[2] + box.x / 2;
    for (int plane = 0; plane < 4; ++plane)
        into.strides[plane] = f->linesize[plane];
    f->pts = frame.index;
    return true;
}

// [SECTION] The encoding thread

bool MovieSink::writeFrame(SinkFrame& frame, std::string& error) {
    int rc = avcodec_send_frame(video, frame.picture.get());
    frame.picture.reset();
    if (rc < 0) {
        error = "the H.264 encoder failed: " + avError(rc);
        return false;
    }
    if (!writePackets(video, videoStream, error))
        return false;
    // The sound that belongs up to the end of this frame.
    const long soundEnd = static_cast<long>(
        std::llround(static_cast<double>(frame.index + 1) * settings.audioRate / settings.fps));
    return sendAudioUntil(soundEnd, false, error);
}

bool MovieSink::writePackets(AVCodecContext* codec, AVStream* stream, std::string& error) {
    for (;;) {
        int rc = avcodec_receive_packet(codec, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            error = "the encoder failed: " + avError(rc);
            return false;
        }
        if (codec == audio)
            markSoundEnd();
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        const std::int64_t shift = codec == audio ? audioShift : videoShift;
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += shift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += shift;
        packet->stream_index = stream->index;
        rc = av_interleaved_write_frame(format, packet);
        if (rc < 0) {
            error = "cannot write: " + avError(rc);
            return false;
        }
    }
}

// A packet that decodes past the last sample sent says how much of it to drop;
// Matroska keeps that (MP4 has it from the packet durations in its edit list).
void MovieSink::markSoundEnd() {
    const long frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
    const long end = soundFramesSent - soundLead; // samples after sample 0
    const long extra = static_cast<long>(packet->pts) + frameSize - end;
    if (extra <= 0)
        return;
    std::uint8_t* skip = av_packet_new_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, 10);
    if (!skip)
        return;
    std::memset(skip, 0, 10);
    const auto drop = static_cast<std::uint32_t>(std::min(extra, frameSize));
    for (int i = 0; i < 4; ++i) // little-endian, after the 4 bytes of the start skip
        skip[4 + i] = static_cast<std::uint8_t>(drop >> (8 * i));
}

// Hands the AAC encoder the sound up to `sampleFrames` (per channel, capped at what
// there is) in whole encoder frames; `last` also sends the short final frame.
bool MovieSink::sendAudioUntil(long sampleFrames, bool last, std::string& error) {
    if (!audio)
        return true;
    const int channels = settings.audioChannels;
    const long available = static_cast<long>(sound.size()) / channels;
    const long until = std::min(sampleFrames + soundLead, available);
    const long frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
    while (soundFramesSent < until) {
        long count = std::min(frameSize, until - soundFramesSent);
        if (count < frameSize && !last)
            break;
        AVFrame* frame = av_frame_alloc();
        if (!frame) {
            error = "out of memory";
            return false;
        }
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = settings.audioRate;
        frame->nb_samples = static_cast<int>(count);
        av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
        frame->pts = soundFramesSent - soundLead;
        int rc = av_frame_get_buffer(frame, 0);
        if (rc >= 0) {
            const std::uint8_t* in[1] = {
                reinterpret_cast<const std::uint8_t*>(sound.data() + soundFramesSent * channels)};
            rc = swr_convert(planar, frame->data, frame->nb_samples, in, frame->nb_samples);
        }
        if (rc >= 0)
            rc = avcodec_send_frame(audio, frame);
        av_frame_free(&frame);
        if (rc < 0) {
            error = "the sound encoder failed: " + avError(rc);
            return false;
        }
        soundFramesSent += count;
        if (!writePackets(audio, audioStream, error))
            return false;
    }
    return true;
}

// [SECTION] Finishing

bool MovieSink::close(long frames, std::string& error) {
    // Flush the video encoder's delayed frames, then the rest of the sound.
    int rc = avcodec_send_frame(video, nullptr);
    if (rc < 0) {
        error = "the H.264 encoder failed: " + avError(rc);
        return false;
    }
    if (!writePackets(video, videoStream, error))
        return false;
    if (audio) {
        const long soundEnd = static_cast<long>(
            std::llround(static_cast<double>(std::max(frames, settings.soundFrames)) *
                         settings.audioRate / settings.fps));
        if (!sendAudioUntil(soundEnd, true, error))
            return false;
        rc = avcodec_send_frame(audio, nullptr);
        if (rc < 0 || !writePackets(audio, audioStream, error)) {
            if (error.empty())
                error = "the sound encoder failed: " + avError(rc);
            return false;
        }
    }
    rc = av_write_trailer(format);
    if (rc < 0 || format->pb->error < 0) {
        error = "cannot write: " + avError(rc < 0 ? rc : format->pb->error);
        return false;
    }
    rc = avio_closep(&format->pb);
    if (rc < 0) {
        error = "cannot write: " + avError(rc);
        return false;
    }
    // On the disk before it takes the final name.
    std::string reason;
    if (!movieFile.finish(reason)) {
        error = "cannot write: " + reason;
        return false;
    }
    return placeFilm(movieFile, target.path, settings.overwrite, placed, error);
}

void MovieSink::release() {
    swr_free(&planar);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_packet_free(&packet);
    if (format) {
        if (format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
        format = nullptr;
    }
}

void MovieSink::abandon() {
    release();
    movieFile.abandon();
}

} // namespace

std::unique_ptr<FrameSink> makeMovieSink(const OutputTarget& target,
                                         const VideoSettings& settings) {
    return std::make_unique<MovieSink>(target, settings);
}

} // namespace canopy
