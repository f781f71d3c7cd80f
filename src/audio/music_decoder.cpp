// MusicDecoder: an MP3 that shows itself as one from its first bytes goes
// straight to Mp3Decoder; anything else is probed by FFmpeg's libraries in their
// module (av_audio.h), which sends MP3 (or what FFmpeg does not recognise) to
// Mp3Decoder and decodes the rest.
#include "audio/music_decoder.h"

#include "audio/av_audio.h"
#include "audio/mp3_decoder.h"
#include "platform/file_check.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace canopy {

namespace {

std::uint32_t bigEndian32(const unsigned char* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
           at[3];
}

// The bytes of the MPEG Layer III frame whose header is `header`; 0 when it is
// not one (free format, a reserved rate or version, another layer).
int layer3FrameBytes(std::uint32_t header) {
    if ((header & 0xffe00000u) != 0xffe00000u)
        return 0;
    const int version = static_cast<int>(header >> 19 & 3); // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = static_cast<int>(header >> 17 & 3);   // 1: Layer III
    const int bitrate = static_cast<int>(header >> 12 & 15);
    const int rate = static_cast<int>(header >> 10 & 3);
    if (version == 1 || layer != 1 || bitrate == 0 || bitrate == 15 || rate == 3)
        return 0;
    static constexpr int kMpeg1Kbps[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                           112, 128, 160, 192, 224, 256, 320};
    static constexpr int kMpeg2Kbps[15] = {0,  8,  16, 24,  32,  40,  48, 56,
                                           64, 80, 96, 112, 128, 144, 160};
    static constexpr int kMpeg1Hz[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int hz = kMpeg1Hz[rate] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int kbps = (mpeg1 ? kMpeg1Kbps : kMpeg2Kbps)[bitrate];
    return (mpeg1 ? 144000 : 72000) * kbps / hz + static_cast<int>(header >> 9 & 1);
}

} // namespace

bool plainlyMp3(int fd, const std::string& path) {
    if (path.size() < 4)
        return false;
    std::string extension = path.substr(path.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (extension != ".mp3")
        return false;
    unsigned char tag[10] = {};
    off_t start = 0;
    if (::pread(fd, tag, sizeof tag, 0) == sizeof tag && tag[0] == 'I' && tag[1] == 'D' &&
        tag[2] == '3' && tag[3] != 0xff && tag[4] != 0xff && tag[6] < 0x80 && tag[7] < 0x80 &&
        tag[8] < 0x80 && tag[9] < 0x80) {
        start = 10 + (off_t{tag[6]} << 21 | off_t{tag[7]} << 14 | off_t{tag[8]} << 7 | tag[9]);
        if (tag[5] & 0x10)
            start += 10; // the footer
    }
    constexpr int kFrames = 8;
    std::vector<unsigned char> head(kFrames * 1441 + 4);
    const ssize_t read = ::pread(fd, head.data(), head.size(), start);
    const size_t got = read > 0 ? static_cast<size_t>(read) : 0;
    constexpr std::uint32_t kSameStream = 0xfffe0ccfu; // the bits every frame of a stream shares
    size_t at = 0;
    for (int n = 0; n < kFrames; ++n) {
        if (at + 4 > got)
            return false;
        const std::uint32_t header = bigEndian32(&head[at]);
        const int bytes = layer3FrameBytes(header);
        if (bytes == 0 || at + bytes > got)
            return false;
        int copies = 0;
        for (size_t i = at + 4; i + 4 <= at + bytes; ++i)
            copies += (bigEndian32(&head[i]) & kSameStream) == (header & kSameStream);
        if (copies > 2)
            return false;
        at += bytes;
    }
    return true;
}

MusicDecoder::MusicDecoder() = default;
MusicDecoder::~MusicDecoder() = default;

bool MusicDecoder::open(const std::string& path, std::string& error, bool* notFound) {
    mp3_.reset();
    av_.reset();
    format_.clear();
    if (notFound)
        *notFound = false;
    ReadFile file = openReadFile(path.c_str());
    if (notFound)
        *notFound = !file && !file.nonFileKind() &&
                    (file.openError() == ENOENT || file.openError() == ENOTDIR);
    if (file && plainlyMp3(file.fd(), path)) {
        // The MP3 reader decides, as it would once FFmpeg had named the file mp3.
        mp3_ = std::make_unique<Mp3Decoder>();
        if (!mp3_->open(std::move(file), error)) {
            mp3_.reset();
            return false;
        }
        format_ = "mp3";
        return true;
    }
    if (file) {
        std::string unavailable;
        const AvAudio* ffmpeg = avAudio(unavailable);
        if (!ffmpeg) {
            error = "cannot read it: " + unavailable;
            return false;
        }
        AvMusicOpening opening = ffmpeg->openMusic(file, path);
        format_ = opening.format;
        if (opening.reader) {
            av_ = std::move(opening.reader);
            return true;
        }
        if (!opening.useMp3) {
            error = opening.error;
            return false;
        }
    }
    // MP3, or what FFmpeg does not know: the MP3 reader decides and names the reason.
    mp3_ = std::make_unique<Mp3Decoder>();
    if (!mp3_->open(std::move(file), error)) {
        mp3_.reset();
        return false;
    }
    format_ = "mp3";
    return true;
}

int MusicDecoder::rate() const {
    return mp3_ ? mp3_->rate() : av_ ? av_->rate() : 0;
}

int MusicDecoder::channels() const {
    return mp3_ ? mp3_->channels() : av_ ? av_->channels() : 0;
}

long MusicDecoder::read(float* out, long maxFrames) {
    if (mp3_)
        return mp3_->read(out, maxFrames);
    return av_ ? av_->read(out, maxFrames) : 0;
}

bool MusicDecoder::seek(std::int64_t frame) {
    if (mp3_)
        return mp3_->seek(frame);
    return av_ && av_->seek(frame);
}

} // namespace canopy
