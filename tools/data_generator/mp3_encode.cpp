// MP3 encoding of the soundtrack with libmp3lame: 192 kbit/s joint stereo, the
// LAME/Xing tag written into the first frame so decoders know the exact length
// and trim the encoder's delay and padding (gapless playback and analysis).
#include "music.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace canopy::datagen {

namespace {

struct LameCloser {
    void operator()(lame_global_flags* gf) const { lame_close(gf); }
};

} // namespace

bool encodeMp3(const Music& music, std::string& bytes, std::string& error) {
    std::unique_ptr<lame_global_flags, LameCloser> gf(lame_init());
    if (!gf) {
        error = "cannot start the MP3 encoder";
        return false;
    }
    lame_set_in_samplerate(gf.get(), kMusicRate);
    lame_set_out_samplerate(gf.get(), kMusicRate);
    lame_set_num_channels(gf.get(), 2);
    lame_set_mode(gf.get(), JOINT_STEREO);
    lame_set_brate(gf.get(), 192);
    lame_set_quality(gf.get(), 7);
    lame_set_bWriteVbrTag(gf.get(), 1);
    lame_set_write_id3tag_automatic(gf.get(), 0); // the tag frame must come first
    if (lame_init_params(gf.get()) < 0) {
        error = "the MP3 encoder refused its settings";
        return false;
    }
    const size_t frames = std::min(music.left.size(), music.right.size());
    const int chunk = 8192;
    std::vector<unsigned char> buffer(static_cast<size_t>(chunk) * 5 / 4 + 7200);
    bytes.clear();
    for (size_t pos = 0; pos < frames; pos += chunk) {
        const int n = static_cast<int>(std::min<size_t>(chunk, frames - pos));
        const int got = lame_encode_buffer_ieee_float(gf.get(), music.left.data() + pos,
                                                      music.right.data() + pos, n, buffer.data(),
                                                      static_cast<int>(buffer.size()));
        if (got < 0) {
            error = "the MP3 encoder failed (code " + std::to_string(got) + ")";
            return false;
        }
        bytes.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(got));
    }
    const int tail = lame_encode_flush(gf.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (tail < 0) {
        error = "the MP3 encoder failed to flush (code " + std::to_string(tail) + ")";
        return false;
    }
    bytes.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(tail));
    // The first frame written was a placeholder of the tag's size.
    unsigned char tag[2880];
    const size_t tagSize = lame_get_lametag_frame(gf.get(), tag, sizeof tag);
    if (tagSize == 0 || tagSize > sizeof tag || tagSize > bytes.size()) {
        error = "the MP3 encoder gave no LAME tag";
        return false;
    }
    std::memcpy(bytes.data(), tag, tagSize);
    return true;
}

} // namespace canopy::datagen
