// canopy-inspect join OUT PIECE...: the pieces of one film (canopy --record FILE
// --part K/N) joined into the film one recording would have made, with no
// re-encoding, and the recording's summary line for it.
#include "registry.h"

#include "av/movie_join.h"
#include "media/recording_writer.h"
#include "platform/report.h"

#include <chrono>

namespace {

const char* const kJoinUsage = "[--overwrite] OUT PIECE...";

// Static storage, because defineJoin hands out references that the parser fills later, before
// runJoin reads them.
std::string joinOut;
std::vector<std::string> joinPiecesGiven;
int joinOverwrite = 0;

void defineJoin(InspectArguments& arguments) {
    arguments.required("OUT", joinOut, "The film to write (.mp4 or .mkv)");
    arguments.rest("PIECE", joinPiecesGiven, "Every piece of the film, in any order");
    arguments.flag("--overwrite", joinOverwrite, "Replace an existing OUT");
}

int runJoin() {
    // The parser insists on OUT but lets the PIECE list be empty, and an OUT of "" still counts as
    // given, so both are checked here; the result is the usage line and status 2.
    if (joinOut.empty() || joinPiecesGiven.empty())
        return inspectUsage("join", kJoinUsage);
    const auto began = std::chrono::steady_clock::now();
    canopy::JoinedFilm film;
    std::string error;
    // The flag is a count, so giving --overwrite twice means the same as once.
    if (!canopy::joinPieces(joinOut, joinPiecesGiven, joinOverwrite > 0, film, error)) {
        canopy::reportText(error);
        return 1;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // The cast keeps the fraction whatever type fps has: 90 frames at 60 fps give 1.5 s.
    const double seconds = static_cast<double>(film.frames) / film.fps;
    // A film placed under another name is still a success: the note goes out and the status stays
    // 0.
    if (film.placedAt != joinOut)
        canopy::reportFile(joinOut, "appeared while joining; the film is %s",
                           film.placedAt.c_str());
    // Names the path really written, not OUT. The size text runs straight into "wall time", so it
    // has to end with its own separator.
    canopy::reportFile(film.placedAt, "%ld frames, %.3f s, seed %u, %swall time %.1f s",
                       film.frames, seconds, film.seed,
                       canopy::filmSizeText(film.bytes, seconds).c_str(), wall);
    return 0;
}

const InspectCommand joinCommand({"join", kJoinUsage,
                                  "Joins the pieces of a film recorded with --part into one film",
                                  defineJoin, runJoin});

} // namespace
