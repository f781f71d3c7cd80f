// The join of a film's pieces: each piece opened and its tag and encoder compared
// with the others', then their video packets copied in film order beside the
// first piece's sound, interleaved by time, into one movie under a temporary name.
#include "av/movie_join.h"

#include "av/av_error.h"
#include "av/frame_sink.h"
#include "av/movie_input.h"
#include "media/output_target.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace canopy {

// Splits a piece's comment into its parts at "; ". "canopy piece 2/3 frames 100:200 of 300; fps 60
// start 0 until 5 seed 7; soft" gives part 2 of 3, first 100, last 200, frames 300, settings from
// "fps" to the end, fps 60, seed 7 and note "soft". On false, `tag` may already be partly filled.
bool readPieceTag(const std::string& comment, PieceTag& tag) {
    const size_t semicolon = comment.find("; ");
    if (semicolon == std::string::npos)
        return false;
    const std::string head = comment.substr(0, semicolon);
    int used = 0;
    // sscanf does not count %n, so five conversions are the full head. Comparing `used` with its
    // length rejects text left over after the last number.
    if (std::sscanf(head.c_str(), "canopy piece %d/%d frames %ld:%ld of %ld%n", &tag.part,
                    &tag.parts, &tag.first, &tag.last, &tag.frames, &used) != 5 ||
        used != static_cast<int>(head.size()))
        return false;
    // Settings keep the note as well, so comparing two pieces' settings also compares their notes.
    tag.settings = comment.substr(semicolon + 2);
    const size_t noteAt = tag.settings.find("; ");
    if (noteAt != std::string::npos)
        tag.note = tag.settings.substr(noteAt + 2);
    unsigned seed = 0;
    // The two %*s words are skipped and not counted; the 2 stands for fps and seed.
    if (std::sscanf(tag.settings.c_str(), "fps %d start %*s until %*s seed %u", &tag.fps, &seed) !=
        2)
        return false;
    tag.seed = seed;
    // Frames are a half-open range, first included and last not, inside the film's total. A
    // positive fps matters because it becomes the denominator of the frame time base.
    return tag.parts >= 1 && tag.part >= 1 && tag.part <= tag.parts && tag.first >= 0 &&
           tag.first < tag.last && tag.last <= tag.frames && tag.fps > 0;
}

namespace {

using Input = std::unique_ptr<MovieInput>;

// av_packet_free also drops the data the packet refers to, so an early return in the middle of a
// read leaks nothing.
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// Opens a piece once, as every film is read (av/movie_input.h).
Input openMovie(const std::string& path, std::string& error) {
    auto input = std::make_unique<MovieInput>();
    if (!input->open(path, error)) {
        // MovieInput leaves the file's name out of its messages, so it is put in front here.
        error = path + ": " + error;
        return nullptr;
    }
    return input;
}

// Index of the first stream of that type, or -1 when there is none.
int findStream(AVFormatContext* context, AVMediaType type) {
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_type == type)
            return static_cast<int>(i);
    return -1;
}

// One input film. Its streams and their codec parameters belong to `input`, so pointers to them
// die when `input` is reset or reopened.
struct Piece {
    std::string path;
    PieceTag tag;
    Input input;
    int video = -1, audio = -1; // stream indices, -1 for none
};

// The joined movie has one set of codec parameters for its whole picture, copied from the first
// piece. Packets of the other pieces decode under it only if the extradata matches byte for byte.
// Sizes are compared before memcmp, which is skipped when there is nothing to compare.
bool sameEncoding(const AVCodecParameters* a, const AVCodecParameters* b) {
    return a->codec_id == b->codec_id && a->width == b->width && a->height == b->height &&
           a->format == b->format && a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 ||
            std::memcmp(a->extradata, b->extradata, static_cast<size_t>(a->extradata_size)) == 0);
}

// Every piece opened, its tag read, all of them one film's, in film order.
bool openPieces(const std::vector<std::string>& paths, std::vector<Piece>& pieces,
                std::string& error) {
    // The checks after the loop take pieces.front() and pieces.back(), which need at least one
    // element.
    if (paths.empty()) {
        error = "no pieces to join";
        return false;
    }
    for (const std::string& path : paths) {
        Piece piece;
        piece.path = path;
        piece.input = openMovie(path, error);
        if (!piece.input)
            return false;
        const AVDictionaryEntry* comment =
            av_dict_get(piece.input->format()->metadata, "comment", nullptr, 0);
        if (!comment || !readPieceTag(comment->value, piece.tag)) {
            error = path + ": is not a piece of a film (record one with --part K/N)";
            return false;
        }
        piece.video = findStream(piece.input->format(), AVMEDIA_TYPE_VIDEO);
        piece.audio = findStream(piece.input->format(), AVMEDIA_TYPE_AUDIO);
        if (piece.video < 0) {
            error = path + ": has no video stream";
            return false;
        }
        pieces.push_back(std::move(piece));
    }
    // Pieces may be given in any order. Once sorted by first frame, a duplicate or a gap shows up
    // between neighbours, and the copy can simply walk the vector.
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.tag.first < b.tag.first; });
    const Piece& first = pieces.front();
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        // Equal settings also mean equal fps and seed, so the join can take both from the first
        // piece.
        if (piece.tag.settings != first.tag.settings || piece.tag.parts != first.tag.parts ||
            piece.tag.frames != first.tag.frames) {
            error = piece.path + ": was recorded with other settings than " + first.path + " (" +
                    piece.tag.settings + " against " + first.tag.settings + ")";
            return false;
        }
        if (!sameEncoding(piece.input->format()->streams[piece.video]->codecpar,
                          first.input->format()->streams[first.video]->codecpar)) {
            error = piece.path + ": its video is encoded otherwise than " + first.path + "'s";
            return false;
        }
        // Tested before the gap below: two pieces of 0:100 would otherwise be reported there as
        // missing frames 100 to -1.
        if (i > 0 && piece.tag.first == pieces[i - 1].tag.first) {
            error = piece.path + ": is the same piece as " + pieces[i - 1].path;
            return false;
        }
        // A piece has to start where the one before it ended, and the first at 0. With 0:100
        // followed by 150:300, expected is 100 and the message names frames 100 to 149.
        const long expected = i == 0 ? 0 : pieces[i - 1].tag.last;
        if (piece.tag.first != expected) {
            error = "frames " + std::to_string(expected) + " to " +
                    std::to_string(piece.tag.first - 1) + " are in no piece given (" +
                    std::to_string(pieces.size()) + " of " + std::to_string(first.tag.parts) +
                    " pieces)";
            return false;
        }
        if (i > 0 && piece.audio >= 0) {
            error = piece.path + ": a later piece holds sound; only the first carries the film's";
            return false;
        }
    }
    // The loop only proves that there is no gap between pieces; this catches a missing end.
    if (pieces.back().tag.last != first.tag.frames) {
        error = "frames " + std::to_string(pieces.back().tag.last) + " to " +
                std::to_string(first.tag.frames - 1) + " are in no piece given (" +
                std::to_string(pieces.size()) + " of " + std::to_string(first.tag.parts) +
                " pieces)";
        return false;
    }
    return true;
}

// Counts a piece's video packets and its decoding delay in frames: how many frames
// some packet comes before its showing place, from the showing times alone (a
// Matroska piece keeps no decoding times). Reads the piece to its end: the copy
// opens it again.
bool surveyPiece(Piece& piece, long& packets, std::int64_t& delay, std::string& error) {
    AVFormatContext* in = piece.input->format();
    const AVRational frame{1, piece.tag.fps};
    const AVRational base = in->streams[piece.video]->time_base;
    Packet packet(av_packet_alloc());
    if (!packet) {
        error = "out of memory";
        return false;
    }
    packets = 0;
    delay = 0;
    std::int64_t start = AV_NOPTS_VALUE; // the first packet's showing time: frame 0's
    int rc;
    while ((rc = av_read_frame(in, packet.get())) >= 0) {
        if (packet->stream_index == piece.video) {
            // The copy in joinPieces uses the showing times without testing them again and relies
            // on this check.
            if (packet->pts == AV_NOPTS_VALUE) {
                av_packet_unref(packet.get());
                error = piece.path + ": a picture has no time";
                return false;
            }
            if (start == AV_NOPTS_VALUE)
                start = packet->pts;
            // `packets` is this packet's place in decoding order. Pictures shown as 0, 4, 2, 1, 3
            // give differences 0, -3, 0, 2, 1, so the delay is 2. The rescale rounds to the
            // nearest frame, which absorbs times cut to milliseconds: 17 ms at 60 fps is 1.02,
            // frame 1.
            delay = std::max(delay, packets - av_rescale_q(packet->pts - start, base, frame));
            ++packets;
        }
        av_packet_unref(packet.get());
    }
    // The loop stops on any negative code, and only end of file means the piece was read whole.
    if (rc != AVERROR_EOF) {
        error = piece.path + ": cannot read: " + avError(rc);
        return false;
    }
    // The copy numbers decoding times by counting packets, so it needs exactly one packet a frame:
    // a piece 100:200 must hold 100.
    const long wanted = piece.tag.last - piece.tag.first;
    if (packets != wanted) {
        error = piece.path + ": holds " + std::to_string(packets) + " of its " +
                std::to_string(wanted) + " frames (was it stopped early?)";
        return false;
    }
    return true;
}

// The joined movie being written: its muxer, and its two streams.
class JoinWriter {
  public:
    // avformat_free_context does not close the output, so that comes first. After a successful
    // join avio_closep has already set pb to null and only the context is left to free.
    ~JoinWriter() {
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    AVFormatContext* format = nullptr;
    // Both streams belong to `format` and are freed with it; `audio` stays null for a film without
    // sound.
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
};

} // namespace

// Works in two passes. The first opens, checks and surveys the pieces with nothing written,
// because the largest delay must be known before the first packet goes out. The second reopens
// them and copies packets, without re-encoding, into a temporary file that gets its final name
// only once it is complete and closed.
bool joinPieces(const std::string& out, const std::vector<std::string>& paths, bool overwrite,
                JoinedFilm& film, std::string& error) {
    OutputTarget target;
    if (!parseOutputTarget(out, target, error)) {
        error = out + ": " + error;
        return false;
    }
    if (target.kind == OutputKind::PngSequence) {
        error = out + ": a film of numbered PNGs needs no join: its pieces' frames already carry "
                      "the film's numbers";
        return false;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(out, ec)) {
        error = out + ": is a folder; the join writes a file there";
        return false;
    }
    // Asked before the pieces are read through, to fail early. The name can still be taken while
    // the join runs, so placeFilm gets `overwrite` again and reports where the film went.
    if (!overwrite && std::filesystem::exists(out, ec)) {
        error = out + ": already exists; add --overwrite to replace it";
        return false;
    }
    // Our lines say what went wrong; libav's own would only add noise.
    av_log_set_level(AV_LOG_QUIET);
    std::vector<Piece> pieces;
    if (!openPieces(paths, pieces, error))
        return false;
    std::int64_t delay = 0; // frames: the largest decoding delay of any piece
    for (Piece& piece : pieces) {
        long packets = 0;
        std::int64_t pieceDelay = 0;
        if (!surveyPiece(piece, packets, pieceDelay, error))
            return false;
        // One delay serves the whole film so that decoding times keep rising across a joint. Had
        // pieces 0:100 and 100:200 their own delays of 0 and 2, the first would end at 99 and the
        // second start at 98; with 2 for both it is 97, then 98.
        delay = std::max(delay, pieceDelay);
    }
    const Piece& first = pieces.front();
    const int fps = first.tag.fps;
    const AVRational frame{1, fps};

    // From here until placeFilm, a failing return abandons the temporary file first; a new exit in
    // between has to do the same.
    AtomicFile movieFile;
    if (!createBeside(movieFile, out, error))
        return false;
    // With the "file:" prefix, a colon in the path is not taken for the end of a protocol name.
    const std::string url = "file:" + movieFile.temporaryPath();
    JoinWriter writer;
    const char* muxer = target.kind == OutputKind::Mp4 ? "mp4" : "matroska";
    int rc = avformat_alloc_output_context2(&writer.format, nullptr, muxer, url.c_str());
    if (rc < 0 || !writer.format) {
        movieFile.abandon();
        error = out + ": cannot set up the " + muxer + " writer: " + avError(rc);
        return false;
    }
    AVFormatContext* format = writer.format;
    av_opt_set(format, "protocol_whitelist", "file", 0);
    // The pieces' times are kept as they are, the sound's lead-in before frame 0
    // included (movie_sink.cpp says why).
    format->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    auto addStream = [&](const AVStream* from) -> AVStream* {
        AVStream* stream = avformat_new_stream(format, nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, from->codecpar) < 0)
            return nullptr;
        // A tag belongs to the container it came from, and a Matroska piece may go into an MP4 or
        // the reverse; 0 lets the muxer choose its own.
        stream->codecpar->codec_tag = 0;
        // Only a wish: avformat_write_header may change it, so later conversions read the time
        // base from the writer's stream.
        stream->time_base = from->time_base;
        stream->avg_frame_rate = from->avg_frame_rate;
        stream->r_frame_rate = from->r_frame_rate;
        stream->sample_aspect_ratio = from->sample_aspect_ratio;
        return stream;
    };
    const AVStream* videoIn = first.input->format()->streams[first.video];
    const AVStream* audioIn =
        first.audio >= 0 ? first.input->format()->streams[first.audio] : nullptr;
    writer.video = addStream(videoIn);
    if (audioIn)
        writer.audio = addStream(audioIn);
    if (!writer.video || (audioIn && !writer.audio)) {
        movieFile.abandon();
        error = out + ": cannot add the streams";
        return false;
    }
    // The film says what a single recording of it would say of its picture.
    if (!first.tag.note.empty())
        av_dict_set(&format->metadata, "comment", first.tag.note.c_str(), 0);
    AVDictionary* ioOptions = nullptr;
    av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
    rc = avio_open2(&format->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &ioOptions);
    av_dict_free(&ioOptions);
    AVDictionary* muxOptions = nullptr;
    // Has the MP4 muxer move its index ahead of the media data when the trailer is written, so
    // playback can begin before the whole file has arrived.
    if (target.kind == OutputKind::Mp4)
        av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    if (rc >= 0)
        rc = avformat_write_header(format, &muxOptions);
    av_dict_free(&muxOptions);
    if (rc < 0) {
        movieFile.abandon();
        error = out + ": cannot write: " + avError(rc);
        return false;
    }

    // The sound comes from a second reading of the first piece, so the two streams
    // can be handed over side by side in time.
    Input soundInput;
    if (audioIn && !(soundInput = openMovie(first.path, error))) {
        movieFile.abandon();
        return false;
    }
    Packet sound(av_packet_alloc()), picture(av_packet_alloc());
    if (!sound || !picture) {
        movieFile.abandon();
        error = "out of memory";
        return false;
    }
    // Leaves the next packet of the first piece's sound in `sound`, dropping packets of other
    // streams. Without a sound input it returns false, so writeSound is not reached while
    // writer.audio is null.
    auto nextSound = [&]() -> bool {
        while (soundInput && av_read_frame(soundInput->format(), sound.get()) >= 0) {
            if (sound->stream_index == first.audio)
                return true;
            av_packet_unref(sound.get());
        }
        return false;
    };
    // While this is true, `sound` holds a packet not yet written, its times still in soundBase.
    bool soundWaiting = nextSound();
    const AVRational soundBase = audioIn ? audioIn->time_base : AVRational{1, 1};
    // Writes the waiting packet and fetches the next. The rescale happens here and no earlier,
    // since the copy loop compares sound->dts in soundBase. av_interleaved_write_frame takes over
    // the data and leaves the packet blank, ready for nextSound.
    auto writeSound = [&]() -> int {
        av_packet_rescale_ts(sound.get(), soundBase, writer.audio->time_base);
        sound->stream_index = writer.audio->index;
        sound->pos = -1;
        const int result = av_interleaved_write_frame(format, sound.get());
        soundWaiting = nextSound();
        return result;
    };

    // Frame 0's showing time in the first piece (a Matroska piece with sound moves
    // its pictures later by the sound's lead-in), kept for the whole film.
    const std::int64_t origin =
        av_rescale_q(videoIn->start_time == AV_NOPTS_VALUE ? 0 : videoIn->start_time,
                     videoIn->time_base, writer.video->time_base);
    for (Piece& piece : pieces) {
        // The survey left this input at its end. For the first piece the reset also frees the
        // streams videoIn and audioIn point to, so neither may be used from here on; origin and
        // soundBase were copied out before the loop.
        piece.input.reset();
        piece.input = openMovie(piece.path, error);
        if (!piece.input) {
            movieFile.abandon();
            return false;
        }
        AVFormatContext* in = piece.input->format();
        const AVRational base = in->streams[piece.video]->time_base;
        std::int64_t start = AV_NOPTS_VALUE; // the piece's frame 0, in its own time base
        long index = 0;                      // packets of the piece so far, in decoding order
        while ((rc = av_read_frame(in, picture.get())) >= 0) {
            // The first piece's sound packets are skipped here, as they come through soundInput.
            if (picture->stream_index != piece.video) {
                av_packet_unref(picture.get());
                continue;
            }
            // Times count from the piece's own first packet, whatever offset its container gave
            // it; the tag then places them in the film.
            if (start == AV_NOPTS_VALUE)
                start = picture->pts;
            // In a piece 100:200 at 60 fps, a packet 33 ms after the first is 1.98 frames on,
            // rounded to 2, and so film frame 102.
            const std::int64_t shown =
                piece.tag.first + av_rescale_q(picture->pts - start, base, frame);
            // One decoding time a frame in film order, as far before the showing
            // as the largest delay: always rising, never after its showing.
            const std::int64_t decoded = piece.tag.first + index - delay;
            // Raised only after `decoded` has used it. With a delay of 2 the film's first packets
            // decode at -2 and -1, which stay as they are because shifting of negative times is
            // disabled above.
            ++index;
            // Computed from the frame number rather than by adding durations, so rounding does not
            // build up: frame 102 at 60 fps is 1700 in a millisecond time base, plus origin.
            picture->pts = origin + av_rescale_q(shown, frame, writer.video->time_base);
            picture->dts = origin + av_rescale_q(decoded, frame, writer.video->time_base);
            picture->duration = av_rescale_q(1, frame, writer.video->time_base);
            picture->stream_index = writer.video->index;
            picture->pos = -1;
            // Sound due no later than this picture goes first, which keeps the muxer from queueing
            // long stretches of one stream while it waits for the other. av_compare_ts copes with
            // the two different time bases.
            while (rc >= 0 && soundWaiting &&
                   av_compare_ts(sound->dts, soundBase, picture->dts, writer.video->time_base) <= 0)
                rc = writeSound();
            if (rc >= 0)
                rc = av_interleaved_write_frame(format, picture.get());
            if (rc < 0) {
                movieFile.abandon();
                error = out + ": cannot write: " + avError(rc);
                return false;
            }
        }
        if (rc != AVERROR_EOF) {
            movieFile.abandon();
            error = piece.path + ": cannot read: " + avError(rc);
            return false;
        }
    }
    // rc still holds the end-of-file code of the last read; unless cleared, it would skip the
    // remaining sound and the trailer. The loop then writes the sound that runs on past the last
    // picture.
    rc = 0;
    while (rc >= 0 && soundWaiting)
        rc = writeSound();
    if (rc >= 0)
        rc = av_write_trailer(format);
    // Output is buffered, so a failed write may show only in pb->error, even when the trailer call
    // succeeded.
    if (rc >= 0 && format->pb->error < 0)
        rc = format->pb->error;
    // Closing flushes the last bytes and can itself fail, so it comes before finish. It also nulls
    // pb, which keeps ~JoinWriter from closing it twice.
    if (rc >= 0)
        rc = avio_closep(&format->pb);
    if (rc < 0) {
        movieFile.abandon();
        error = out + ": cannot write: " + avError(rc);
        return false;
    }
    std::string reason;
    if (!movieFile.finish(reason)) {
        movieFile.abandon();
        error = out + ": cannot write: " + reason;
        return false;
    }
    if (!placeFilm(movieFile, out, overwrite, film.placedAt, error))
        return false;
    film.frames = first.tag.frames;
    film.fps = fps;
    film.seed = first.tag.seed;
    // The film is already in place, so an unreadable size is reported as 0 bytes and does not fail
    // the join.
    film.bytes = std::filesystem::file_size(film.placedAt, ec);
    if (ec)
        film.bytes = 0;
    return true;
}

} // namespace canopy
