// Joining the pieces of one film (canopy --record FILE --part K/N) into the film a
// single recording would have made: their H.264 packets copied in order with no
// re-encoding, the first piece's sound (the whole film's) once, the index at the
// front of an MP4. Needs FFmpeg's libavformat; nothing of GL or the score.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace canopy {

// What a piece says of itself in its comment tag (recording's pieceTag).
struct PieceTag {
    int part = 0, parts = 0;  // K of N
    long first = 0, last = 0; // the film's frames [first, last) it holds
    long frames = 0;          // frames of the whole film
    int fps = 0;              // frames per second
    std::uint32_t seed = 0;   // the film's seed
    std::string settings;     // everything after "; ": equal in every piece of a film
    // The note a whole film would carry (kNativePictureNote), after the settings;
    // "" for none.
    std::string note;
};

// Reads a piece's tag; false when `comment` is not one.
bool readPieceTag(const std::string& comment, PieceTag& tag);

struct JoinedFilm {
    long frames = 0;          // frames of the film
    int fps = 0;              // its frames per second
    std::uint32_t seed = 0;   // the seed the pieces drew with
    std::uintmax_t bytes = 0; // size of the joined movie
    std::string placedAt;     // where the movie went (its name, or the next free one)
};

// Joins `pieces` (in any order) into `out` (.mp4 or .mkv), written under a
// temporary name and renamed into place when complete. Refuses, with nothing
// written, pieces that are not all the pieces of one film with the same settings
// and encoder, or that lack frames; an existing `out` without `overwrite`. False
// with one line in `error` (naming the file it is about).
bool joinPieces(const std::string& out, const std::vector<std::string>& pieces, bool overwrite,
                JoinedFilm& film, std::string& error);

} // namespace canopy
