// VideoWriter: the conversion thread (libswscale: RGBA bottom-up to yuv420p or
// RGB, Lanczos when scaling, into the letterboxed box), the encoding thread
// (libx264 and the AAC encoder through libavcodec, libavformat's muxers, or
// media/png_file.h for numbered frames), and the temporary-name-then-rename of
// every file.
#include "media/video_writer.h"

#include "media/av_error.h"
#include "media/png_file.h"
#include "media/work_queue.h"
#include "platform/atomic_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <numeric>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace canopy {

// [SECTION] Names, folders and renaming

namespace {

constexpr size_t kFramesInFlight = 4; // RGBA buffers between the caller and the converter
constexpr size_t kEncodeQueue = 3;    // converted pictures waiting for the encoder

std::string folderOf(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

// A new empty file beside `finalPath` that takes its name on commit. False with
// the problem in `error`.
bool createBeside(AtomicFile& file, const std::string& finalPath, std::string& error) {
    std::string reason;
    if (file.create(finalPath, reason))
        return true;
    error = folderOf(finalPath) + ": cannot write there: " + reason;
    return false;
}

// Moves the finished file to its final name; without `overwrite` it never replaces
// a file that appeared there in the meantime. The file is gone on failure.
bool moveIntoPlace(AtomicFile& file, const std::string& finalPath, bool overwrite,
                   std::string& error) {
    std::string reason;
    if (file.commit(overwrite ? ExistingFile::Replace : ExistingFile::Refuse, reason))
        return true;
    error = finalPath + ": " +
            (file.refused() ? std::string("appeared while recording; not replaced")
                            : "cannot rename into place: " + reason);
    file.abandon();
    return false;
}

} // namespace

bool h264PresetKnown(const std::string& name) {
    return std::find(std::begin(kH264Presets), std::end(kH264Presets), name) !=
           std::end(kH264Presets);
}

bool outputExists(const OutputTarget& target, long frames, std::string& existing) {
    std::error_code ec;
    if (target.kind != OutputKind::PngSequence) {
        if (std::filesystem::exists(std::filesystem::symlink_status(target.path, ec))) {
            existing = target.path;
            return true;
        }
        return false;
    }
    for (long n = 0; n < frames; ++n) {
        std::string name = target.frameName(n);
        if (std::filesystem::exists(std::filesystem::symlink_status(name, ec))) {
            existing = name;
            return true;
        }
    }
    return false;
}

bool outputFolderWritable(const OutputTarget& target, std::string& error) {
    std::string folder =
        folderOf(target.kind == OutputKind::PngSequence ? target.frameName(0) : target.path);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = folder + ": not a folder";
        return false;
    }
    // Only making a file there tells for sure (a read-only mount, a special folder);
    // the probe goes with its writer.
    AtomicFile probe;
    return createBeside(probe, (std::filesystem::path(folder) / "probe").string(), error);
}

// [SECTION] State

struct EncodeItem {
    AVFrame* picture = nullptr;    // movies: the yuv420p picture, pts set
    std::vector<std::uint8_t> rgb; // PNG frames: RGB rows top first
    long index = 0;                // frame number
};

struct VideoWriter::State {
    OutputTarget target;
    VideoSettings settings;
    PictureBox box{};
    bool movie = false;
    bool opened = false;
    bool finished = false;

    // The movie's temporary file: created by us, written by libavformat.
    AtomicFile movieFile; // created by us, written by libavformat under its temporary name
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr; // used by the converter thread only
    SwrContext* planar = nullptr; // interleaved to planar float, encoder thread only
    AVPacket* packet = nullptr;
    bool headerWritten = false;
    // Added to every packet's time in its stream's time base (see openMovie).
    std::int64_t videoShift = 0, audioShift = 0;

    std::vector<float> sound; // interleaved: soundLead silent samples, then sample 0 at frame 0
    long soundLead = 0;       // samples per channel of silence before sample 0
    long soundFramesSent = 0; // samples per channel (lead included) given to the AAC encoder
    std::string pngBytes;     // PNG frames: the encoder's buffer, encoder thread only

    WorkQueue<std::vector<std::uint8_t>> pool{kFramesInFlight};
    WorkQueue<std::vector<std::uint8_t>> incoming{kFramesInFlight};
    WorkQueue<EncodeItem> encoding{kEncodeQueue};
    std::thread converter, encoder;
    long framesQueued = 0;
    std::atomic<long> framesDone{0};

    mutable std::mutex failureMutex;
    std::string failureText;
    std::atomic<bool> failed{false};

    ~State() { release(); }

    void fail(const std::string& problem) {
        {
            std::lock_guard lock(failureMutex);
            if (failureText.empty())
                failureText = problem;
        }
        failed = true;
        // Wake and stop every stage; the caller sees false from addFrame.
        incoming.close();
        encoding.close();
        pool.close();
    }

    void release() {
        if (scaler)
            sws_freeContext(scaler);
        scaler = nullptr;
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
        for (EncodeItem& item : encoding.drain())
            av_frame_free(&item.picture);
    }

    bool openMovie(std::string& error);
    bool openVideoEncoder(std::string& error);
    bool openAudioEncoder(std::string& error);
    void convertLoop();
    void encodeLoop();
    bool writePackets(AVCodecContext* codec, AVStream* stream, std::string& error);
    void markSoundEnd();
    bool sendAudioUntil(long sampleFrames, bool last, std::string& error);
    bool writePng(const EncodeItem& item, std::string& error);
    bool closeMovie(std::string& error);
};

// [SECTION] Opening

bool VideoWriter::State::openVideoEncoder(std::string& error) {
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

bool VideoWriter::State::openAudioEncoder(std::string& error) {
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

bool VideoWriter::State::openMovie(std::string& error) {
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
    AVDictionary* muxOptions = nullptr;
    if (target.kind == OutputKind::Mp4)
        av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    rc = avformat_write_header(format, &muxOptions);
    av_dict_free(&muxOptions);
    if (rc < 0) {
        error = "cannot write: " + avError(rc);
        return false;
    }
    headerWritten = true;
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

VideoWriter::VideoWriter() = default;

VideoWriter::~VideoWriter() {
    if (state_ && state_->opened && !state_->finished)
        abandon();
}

bool VideoWriter::open(const OutputTarget& target, const VideoSettings& settings,
                       std::string& error) {
    state_ = std::make_unique<State>();
    State& s = *state_;
    // Problems come back as one line each through `error`, not as library chatter.
    av_log_set_level(AV_LOG_QUIET);
    s.target = target;
    s.settings = settings;
    s.movie = target.kind != OutputKind::PngSequence;
    if (settings.sourceWidth <= 0 || settings.sourceHeight <= 0 || settings.width <= 0 ||
        settings.height <= 0 || settings.fps <= 0) {
        error = "bad frame size or rate";
        return false;
    }
    if (s.movie && (settings.width % 2 || settings.height % 2)) {
        error = "a movie needs an even width and height";
        return false;
    }
    if (!s.movie)
        s.settings.audioRate = 0; // numbered frames carry no sound
    if (s.settings.audioRate > 0 &&
        (s.settings.audioChannels < 1 || s.settings.audioChannels > 2)) {
        error = "the sound must have one or two channels";
        return false;
    }
    // Even sizes and offsets: whole chroma samples for yuv420p.
    s.box = fitPicture(settings.width, settings.height, kVideoSteps);
    if (s.box.width <= 0) {
        error = "the picture does not fit the output size";
        return false;
    }
    const AVPixelFormat outFormat = s.movie ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_RGB24;
    const bool scaling =
        s.box.width != settings.sourceWidth || s.box.height != settings.sourceHeight;
    s.scaler = sws_getContext(settings.sourceWidth, settings.sourceHeight, AV_PIX_FMT_RGBA,
                              s.box.width, s.box.height, outFormat,
                              (scaling ? SWS_LANCZOS : SWS_POINT) | SWS_ACCURATE_RND, nullptr,
                              nullptr, nullptr);
    if (!s.scaler) {
        error = "cannot set up the picture conversion";
        return false;
    }
    if (s.movie && !s.openMovie(error)) {
        abandon();
        return false;
    }
    for (size_t i = 0; i < kFramesInFlight; ++i) {
        std::vector<std::uint8_t> buffer(static_cast<size_t>(settings.sourceWidth) *
                                         settings.sourceHeight * 4);
        s.pool.push(std::move(buffer));
    }
    s.opened = true;
    s.converter = std::thread([&s] { s.convertLoop(); });
    s.encoder = std::thread([&s] { s.encodeLoop(); });
    return true;
}

void VideoWriter::setAudio(std::vector<float> interleaved) {
    if (!state_ || !state_->audio)
        return;
    State& s = *state_;
    s.sound.assign(static_cast<size_t>(s.soundLead * s.settings.audioChannels), 0.0f);
    s.sound.insert(s.sound.end(), interleaved.begin(), interleaved.end());
}

// [SECTION] The conversion thread

void VideoWriter::State::convertLoop() {
    const int sourceStride = settings.sourceWidth * 4;
    while (std::optional<std::vector<std::uint8_t>> rgba = incoming.pop()) {
        // Rows arrive bottom first: start at the last row and step backwards.
        const std::uint8_t* source[4] = {
            rgba->data() + static_cast<size_t>(settings.sourceHeight - 1) * sourceStride, nullptr,
            nullptr, nullptr};
        const int sourceStrides[4] = {-sourceStride, 0, 0, 0};
        EncodeItem item;
        item.index = framesQueued++;
        if (movie) {
            item.picture = av_frame_alloc();
            if (!item.picture) {
                fail("out of memory");
                break;
            }
            item.picture->format = AV_PIX_FMT_YUV420P;
            item.picture->width = settings.width;
            item.picture->height = settings.height;
            if (av_frame_get_buffer(item.picture, 0) < 0) {
                av_frame_free(&item.picture);
                fail("out of memory");
                break;
            }
            AVFrame* f = item.picture;
            // Black in limited-range YUV, then the picture into its box.
            for (int y = 0; y < settings.height; ++y)
                std::memset(f->data[0] + static_cast<size_t>(y) * f->linesize[0], 16,
                            static_cast<size_t>(settings.width));
            for (int plane = 1; plane < 3; ++plane)
                for (int y = 0; y < settings.height / 2; ++y)
                    std::memset(f->data[plane] + static_cast<size_t>(y) * f->linesize[plane], 128,
                                static_cast<size_t>(settings.width / 2));
            std::uint8_t* dest[4] = {
                f->data[0] + static_cast<size_t>(box.y) * f->linesize[0] + box.x,
                f->data[1] + static_cast<size_t>(box.y / 2) * f->linesize[1] + box.x / 2,
                f->data[2] + static_cast<size_t>(box.y / 2) * f->linesize[2] + box.x / 2, nullptr};
            sws_scale(scaler, source, sourceStrides, 0, settings.sourceHeight, dest, f->linesize);
            f->pts = item.index;
        } else {
            const int stride = settings.width * 3;
            item.rgb.assign(static_cast<size_t>(stride) * settings.height, 0);
            std::uint8_t* dest[4] = {item.rgb.data() + static_cast<size_t>(box.y) * stride +
                                         static_cast<size_t>(box.x) * 3,
                                     nullptr, nullptr, nullptr};
            const int destStrides[4] = {stride, 0, 0, 0};
            sws_scale(scaler, source, sourceStrides, 0, settings.sourceHeight, dest, destStrides);
        }
        // The buffer goes back to the caller before the (slower) encoder runs.
        pool.push(std::move(*rgba));
        if (!encoding.push(std::move(item))) {
            av_frame_free(&item.picture);
            break;
        }
    }
    encoding.close();
}

// [SECTION] The encoding thread

bool VideoWriter::State::writePackets(AVCodecContext* codec, AVStream* stream, std::string& error) {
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
void VideoWriter::State::markSoundEnd() {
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
bool VideoWriter::State::sendAudioUntil(long sampleFrames, bool last, std::string& error) {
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

bool VideoWriter::State::writePng(const EncodeItem& item, std::string& error) {
    const std::string finalName = target.frameName(item.index);
    AtomicFile frame;
    if (!createBeside(frame, finalName, error))
        return false;
    std::string reason;
    if (!canopy::writePng(frame, {settings.width, settings.height, 3, item.rgb}, pngBytes,
                          reason)) {
        error = finalName + ": cannot write: " + reason;
        return false;
    }
    return moveIntoPlace(frame, finalName, settings.overwrite, error);
}

void VideoWriter::State::encodeLoop() {
    while (std::optional<EncodeItem> item = encoding.pop()) {
        std::string error;
        bool ok = true;
        if (movie) {
            int rc = avcodec_send_frame(video, item->picture);
            av_frame_free(&item->picture);
            if (rc < 0) {
                error = "the H.264 encoder failed: " + avError(rc);
                ok = false;
            }
            ok = ok && writePackets(video, videoStream, error);
            // The sound that belongs up to the end of this frame.
            const long soundEnd = static_cast<long>(std::llround(
                static_cast<double>(item->index + 1) * settings.audioRate / settings.fps));
            ok = ok && sendAudioUntil(soundEnd, false, error);
        } else {
            ok = writePng(*item, error);
        }
        if (!ok) {
            fail(error);
            break;
        }
        ++framesDone;
    }
}

// [SECTION] Finishing

bool VideoWriter::State::closeMovie(std::string& error) {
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
            std::llround(static_cast<double>(framesDone) * settings.audioRate / settings.fps));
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
    return moveIntoPlace(movieFile, target.path, settings.overwrite, error);
}

std::vector<std::uint8_t> VideoWriter::frameBuffer() {
    State& s = *state_;
    if (std::optional<std::vector<std::uint8_t>> buffer = s.pool.pop())
        return std::move(*buffer);
    // Only after a failure: the next addFrame says so.
    return std::vector<std::uint8_t>(static_cast<size_t>(s.settings.sourceWidth) *
                                     s.settings.sourceHeight * 4);
}

bool VideoWriter::addFrame(std::vector<std::uint8_t>&& rgba) {
    State& s = *state_;
    if (s.failed ||
        rgba.size() != static_cast<size_t>(s.settings.sourceWidth) * s.settings.sourceHeight * 4)
        return false;
    return s.incoming.push(std::move(rgba)) && !s.failed;
}

bool VideoWriter::finish(std::string& error) {
    State& s = *state_;
    s.incoming.close();
    if (s.converter.joinable())
        s.converter.join();
    if (s.encoder.joinable())
        s.encoder.join();
    bool ok = !s.failed;
    if (!ok)
        error = failure();
    else if (s.movie)
        ok = s.closeMovie(error);
    if (!ok) {
        abandon();
        return false;
    }
    s.finished = true;
    s.release();
    return true;
}

void VideoWriter::abandon() {
    if (!state_)
        return;
    State& s = *state_;
    s.fail(s.failureText.empty() ? "abandoned" : s.failureText);
    if (s.converter.joinable())
        s.converter.join();
    if (s.encoder.joinable())
        s.encoder.join();
    s.release();
    s.movieFile.abandon();
    s.finished = true;
}

long VideoWriter::framesWritten() const {
    return state_ ? state_->framesDone.load() : 0;
}

std::string VideoWriter::failure() const {
    if (!state_)
        return "";
    std::lock_guard lock(state_->failureMutex);
    return state_->failureText;
}

} // namespace canopy
