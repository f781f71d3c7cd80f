// readVideo: libavformat demuxing (local files, MP4 and Matroska only), libavcodec
// decoding, libswscale to RGBA and libswresample to interleaved float.
#include "media/video_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>

namespace canopy {
namespace {

// Reads one local movie into a VideoContents in a single pass over its packets. readVideo opens
// the file, picks a video and a sound stream, and routes packets by stream index to drain, which
// hands decoded frames to takePicture or takeSound. When packets run out, each open decoder is
// drained once more with a null packet, and only then is the sound trimmed at both ends and
// measured. Without pictures the video stream is never decoded, and frame times come from packet
// timestamps instead. Reader owns the libav objects, so an early return releases them.
constexpr long kLargestPicture = 7680L * 4320L; // pixels; larger pictures are refused

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A null `video` or `audio` means that stream is not decoded, and readVideo branches on that. Both
// decoders share `frame`, so a frame must be used up before the next receive. The packet and frame
// allocations can fail, so readVideo checks them first.
struct Reader {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    // Stays -1 if no sound is ever decoded; readVideo then treats it as 0.
    long soundSkip = -1; // samples per channel before time 0, known from the first sound
    SwsContext* toRgba = nullptr;
    SwrContext* toFloat = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();

    // These free functions accept null, so this works however far opening got.
    ~Reader() {
        sws_freeContext(toRgba);
        swr_free(&toFloat);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    // The context is stored in the caller's member before it is opened, so the destructor frees it
    // after a failure too.
    bool openDecoder(int index, AVCodecContext*& codec, std::string& error) {
        const AVCodecParameters* parameters = format->streams[index]->codecpar;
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
        // The decoder needs the unit of packet times when it has to adjust them, for instance
        // after dropping samples.
        codec->pkt_timebase = format->streams[index]->time_base;
        return true;
    }

    bool takePicture(VideoContents& contents, std::string& error) {
        // The limit is on area, so a tall 4320 x 7680 picture passes as well. At the limit one
        // RGBA picture takes 132,710,400 bytes.
        if (frame->width <= 0 || frame->height <= 0 ||
            static_cast<long>(frame->width) * frame->height > kLargestPicture) {
            error = "picture size out of range";
            return false;
        }
        // The context is reused while size and format stay the same and rebuilt if they change
        // mid-stream. Source and destination sizes are equal, so nothing is scaled.
        toRgba = sws_getCachedContext(toRgba, frame->width, frame->height,
                                      static_cast<AVPixelFormat>(frame->format), frame->width,
                                      frame->height, AV_PIX_FMT_RGBA, SWS_POINT | SWS_ACCURATE_RND,
                                      nullptr, nullptr, nullptr);
        if (!toRgba) {
            error = "cannot convert the pictures";
            return false;
        }
        // The matrix the file declares (BT.601 unless it says otherwise), in its range.
        const int* matrix = sws_getCoefficients(
            frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
        // Set for each picture, because colour details come with the frame and are not part of the
        // cached context's key. The output is full range; 0 leaves brightness alone, and 1 << 16
        // is 1.0 in 16.16 fixed point for contrast and saturation.
        sws_setColorspaceDetails(toRgba, matrix, frame->color_range == AVCOL_RANGE_JPEG,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        std::vector<std::uint8_t> rgba(static_cast<size_t>(frame->width) * frame->height * 4);
        std::uint8_t* dest[4] = {rgba.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {frame->width * 4, 0, 0, 0};
        sws_scale(toRgba, frame->data, frame->linesize, 0, frame->height, dest, strides);
        // The callback's pointer is good only during the call, as the buffer dies with this
        // function.
        if (contents.onPicture)
            contents.onPicture(rgba.data(), frame->width, frame->height);
        else
            contents.pictures.push_back(std::move(rgba));
        return true;
    }

    // Appends the frame's sound at its own rate and channel layout; only the sample format
    // changes. The converter is set up from the first frame and kept.
    bool takeSound(VideoContents& contents, std::string& error) {
        if (!toFloat) {
            if (swr_alloc_set_opts2(&toFloat, &frame->ch_layout, AV_SAMPLE_FMT_FLT,
                                    frame->sample_rate, &frame->ch_layout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate,
                                    0, nullptr) < 0 ||
                swr_init(toFloat) < 0) {
                error = "cannot convert the sound";
                return false;
            }
        }
        const int channels = frame->ch_layout.nb_channels;
        if (soundSkip < 0) {
            // Sound timed before 0 (an encoder's lead-in) is not played.
            const AVRational base = format->streams[audioIndex]->time_base;
            // With a time base of 1/1000 and 48000 Hz, a first pts of -21 gives a skip of 1008
            // samples per channel. Nothing is removed here; readVideo cuts it once all sound is
            // in.
            soundSkip = frame->pts != AV_NOPTS_VALUE && frame->pts < 0
                            ? static_cast<long>(av_rescale_q(-frame->pts, base,
                                                             AVRational{1, frame->sample_rate}))
                            : 0;
        }
        const size_t at = contents.sound.size();
        // Grown to the most this frame can yield, then cut below to what the converter returned.
        // 1024 stereo samples need 2048 floats.
        contents.sound.resize(at + static_cast<size_t>(frame->nb_samples) * channels);
        std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(contents.sound.data() + at)};
        int got =
            swr_convert(toFloat, out, frame->nb_samples,
                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got < 0) {
            error = "cannot convert the sound";
            return false;
        }
        contents.sound.resize(at + static_cast<size_t>(got) * channels);
        return true;
    }

    // Decodes what `codec` has ready; a null packet drains it.
    bool drain(AVCodecContext* codec, const AVPacket* input, bool pictures, VideoContents& contents,
               std::string& error) {
        // Every successful call empties the decoder before returning, so it has room for the next
        // packet. End of file here means it was already flushed.
        int rc = avcodec_send_packet(codec, input);
        if (rc < 0 && rc != AVERROR_EOF) {
            error = "damaged stream: " + avError(rc);
            return false;
        }
        // One packet can give no frame, one or several.
        for (;;) {
            rc = avcodec_receive_frame(codec, frame);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0) {
                error = "damaged stream: " + avError(rc);
                return false;
            }
            bool ok = true;
            if (codec == video) {
                const AVRational base = format->streams[videoIndex]->time_base;
                // A timestamp of 3000 in a 1/90000 time base is stored as about 0.0333 s.
                contents.frameTimes.push_back(static_cast<double>(frame->best_effort_timestamp) *
                                              av_q2d(base));
                ok = !pictures || takePicture(contents, error);
            } else {
                ok = takeSound(contents, error);
            }
            // Released before the result is checked, so a failure does not keep the frame's
            // buffers.
            av_frame_unref(frame);
            if (!ok)
                return false;
        }
    }
};

} // namespace

// On failure `contents` may be partly filled, and the callback may already have received pictures.
bool readVideo(const std::string& path, bool decodePictures, VideoContents& contents,
               std::string& error) {
    // The callback is an input inside the output struct, so it is carried across the reset.
    auto onPicture = std::move(contents.onPicture);
    contents = VideoContents{};
    contents.onPicture = std::move(onPicture);
    // This level is global to the process.
    av_log_set_level(AV_LOG_QUIET);
    Reader r;
    if (!r.packet || !r.frame) {
        error = "out of memory";
        return false;
    }
    // A local file, and only the two containers we write: no protocol in the name
    // and no playlist format that would open other files.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm", 0);
    // Without the prefix, a name such as "a:b.mp4" could be taken for protocol "a".
    const std::string url = "file:" + path;
    int rc = avformat_open_input(&r.format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        error = "cannot open as a movie: " + avError(rc);
        return false;
    }
    // Packets read while probing are buffered and still come out of av_read_frame, so the frame
    // count misses none.
    rc = avformat_find_stream_info(r.format, nullptr);
    if (rc < 0) {
        error = "cannot read the streams: " + avError(rc);
        return false;
    }
    r.videoIndex = av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    r.audioIndex = av_find_best_stream(r.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (r.videoIndex < 0) {
        error = "no video stream";
        return false;
    }
    VideoInfo& info = contents.info;
    const AVStream* videoStream = r.format->streams[r.videoIndex];
    info.width = videoStream->codecpar->width;
    info.height = videoStream->codecpar->height;
    info.videoCodec = avcodec_get_name(videoStream->codecpar->codec_id);
    // The average rate is preferred, then r_frame_rate; fps is 0 if neither is usable. 30000/1001
    // gives about 29.97.
    AVRational rate = videoStream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = videoStream->r_frame_rate;
    info.fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    if (decodePictures && !r.openDecoder(r.videoIndex, r.video, error))
        return false;
    if (r.audioIndex >= 0) {
        const AVCodecParameters* a = r.format->streams[r.audioIndex]->codecpar;
        info.audioCodec = avcodec_get_name(a->codec_id);
        info.audioRate = a->sample_rate;
        info.audioChannels = a->ch_layout.nb_channels;
        // A sound stream that cannot be decoded fails the whole read, even when no pictures are
        // wanted.
        if (!r.openDecoder(r.audioIndex, r.audio, error))
            return false;
    }

    std::vector<double> packetTimes;
    while ((rc = av_read_frame(r.format, r.packet)) >= 0) {
        bool ok = true;
        if (r.packet->stream_index == r.videoIndex) {
            ++info.frames;
            if (r.video)
                ok = r.drain(r.video, r.packet, true, contents, error);
            else if (r.packet->pts != AV_NOPTS_VALUE)
                packetTimes.push_back(static_cast<double>(r.packet->pts) *
                                      av_q2d(videoStream->time_base));
        } else if (r.packet->stream_index == r.audioIndex) {
            ok = r.drain(r.audio, r.packet, false, contents, error);
        }
        av_packet_unref(r.packet);
        if (!ok)
            return false;
    }
    // The loop ends on any negative code; only end of file counts as success.
    if (rc != AVERROR_EOF) {
        error = "damaged file: " + avError(rc);
        return false;
    }
    // Decoders hold back frames, for example to reorder them, until a null packet flushes them.
    // Without this the last ones would be lost.
    if (r.video && !r.drain(r.video, nullptr, true, contents, error))
        return false;
    if (r.audio && !r.drain(r.audio, nullptr, false, contents, error))
        return false;
    if (!r.video) {
        // Packets arrive in decoding order, so times such as 0, 3, 1, 2 need sorting into display
        // order.
        std::sort(packetTimes.begin(), packetTimes.end());
        contents.frameTimes = std::move(packetTimes);
    }
    if (info.audioChannels > 0 && info.audioRate > 0) {
        const size_t channels = static_cast<size_t>(info.audioChannels);
        // Counted in floats: 1008 samples of stereo are 2016 values. The erase is capped at what
        // was decoded.
        const size_t skip = static_cast<size_t>(std::max(r.soundSkip, 0L)) * channels;
        contents.sound.erase(contents.sound.begin(),
                             contents.sound.begin() +
                                 static_cast<long>(std::min(skip, contents.sound.size())));
        // An MP4 edit list gives the sound's exact length; the decoder pads past it.
        const AVStream* a = r.format->streams[r.audioIndex];
        // Only shortens, never pads, and an unknown duration leaves the sound alone. A duration of
        // 96000 in 1/48000 units at 48000 Hz keeps at most 192000 stereo floats. The lead-in must
        // already be gone, as the length is counted from the front.
        if (a->duration > 0) {
            const auto frames = static_cast<size_t>(
                av_rescale_q(a->duration, a->time_base, AVRational{1, info.audioRate}));
            if (contents.sound.size() > frames * channels)
                contents.sound.resize(frames * channels);
        }
    }
    // Measured after trimming: 192000 stereo floats at 48000 Hz are 2.0 s.
    if (info.audioChannels > 0 && info.audioRate > 0)
        info.audioSeconds =
            static_cast<double>(contents.sound.size() / info.audioChannels) / info.audioRate;
    return true;
}

} // namespace canopy
