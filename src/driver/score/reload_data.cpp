// Each data file and the resource it is read into, and the reading again in place.
#include "driver/score/reload_data.h"

#include "assets/mesh.h"
#include "assets/timeline.h"
#include "driver/score/music.h"
#include "driver/score/score.h"
#include "driver/score/score_state.h"
#include "effects/ambient.h"
#include "effects/circles.h"
#include "effects/credits.h"
#include "effects/fx_common.h"
#include "facts/data_files.h"
#include "graphics/font.h"
#include "graphics/texture.h"
#include "platform/file_check.h"
#include "platform/report.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace canopy {

namespace {

// The pictures with the texture each was made into and its flags, as loadDemo
// and the effects' loaders make them (kPictureTextureFlags, or the credits'
// TEX_BILINEAR).
struct PictureFile {
    const char* file;
    // A function rather than a stored pointer, because the resource globals are set by loading and
    // nulled by releaseDemo: each call sees the texture in use now, or null.
    Texture* (*texture)();
    unsigned flags;
};

// Names are matched by exact string comparison, so a file must be spelled here as its loader
// spells it. A picture added here is picked up by scoreDataFiles, planScoreFile and applyScoreFile
// without further changes.
const PictureFile kPictures[] = {
    {files::kTree1, [] { return treeTexture1; }, kPictureTextureFlags},
    {files::kTree2, [] { return treeTexture2; }, kPictureTextureFlags},
    {files::kAmbientImage, [] { return ambientTexture; }, kPictureTextureFlags},
    {files::kCircleImage, [] { return circleTexture; }, kPictureTextureFlags},
    {files::kGradientImage, [] { return gradientTexture; }, kPictureTextureFlags},
    {files::kCreditsImage, [] { return creditTexture; }, TEX_BILINEAR},
    {files::kFontImage, []() -> Texture* { return demoFont ? demoFont->texture : nullptr; },
     kPictureTextureFlags},
};

struct CurveFile {
    const char* file;
    TimeLine* (*curve)();
};

const CurveFile kCurves[] = {
    {files::kAmbientMove, [] { return ambientMoveTimeLine; }},
    {files::kCircleBlend, [] { return circleBlendTimeLine; }},
    {files::kCircleMove, [] { return circleMoveTimeLine; }},
};

// All 256 widths or none: a metrics file cut short keeps the widths in use.
bool readFontWidthsFile(const char* file, int (&widths)[256]) {
    ReadFile opened = openReadFileOrRefuse(file);
    if (opened.nonFileKind())
        return false;
    FileStream in(std::move(opened));
    if (!in) {
        reportFile(file, "cannot be opened; the widths in use are kept");
        return false;
    }
    // The array filled here is the ScoreFileRead's own, not the font's. With 200 widths read, the
    // partial array stays there, the outcome becomes Failed and applyScoreFile never copies it.
    const int count = readFontWidths(in, widths);
    if (count < 256) {
        reportFile(file, "holds %d of the 256 widths; the widths in use are kept", count);
        return false;
    }
    return true;
}

ReloadOutcome outcome(bool loaded) {
    return loaded ? ReloadOutcome::Reloaded : ReloadOutcome::Failed;
}

} // namespace

// The tables supply the pictures and curves; the metrics, model and music are named by hand, here
// and again in planScoreFile. The music's name is asked for on each call, so a --music choice is
// followed.
std::vector<std::string> scoreDataFiles() {
    std::vector<std::string> names;
    for (const PictureFile& p : kPictures)
        names.push_back(p.file);
    names.push_back(files::kFontMetrics);
    for (const CurveFile& c : kCurves)
        names.push_back(c.file);
    names.push_back(files::kCreditsModel);
    names.push_back(musicFile());
    return names;
}

// A false return can still leave file, kind or other fields filled in, so callers go by the result
// alone.
bool planScoreFile(const std::string& file, ScoreFileRead& read) {
    read.file = file;
    if (!scoreState.loaded)
        return false;
    for (const PictureFile& p : kPictures) {
        if (file == p.file) {
            Texture* texture = p.texture();
            if (!texture)
                return false;
            read.kind = DataKind::Picture;
            read.target = texture->target;
            read.flags = p.flags;
            return true;
        }
    }
    for (const CurveFile& c : kCurves) {
        if (file == c.file) {
            read.kind = DataKind::Curve;
            return c.curve() != nullptr;
        }
    }
    if (file == files::kFontMetrics) {
        read.kind = DataKind::FontWidths;
        return demoFont != nullptr;
    }
    if (file == files::kCreditsModel) {
        read.kind = DataKind::Model;
        return creditMesh != nullptr;
    }
    if (file == musicFile()) {
        read.kind = DataKind::Music;
        return true;
    }
    return false;
}

void readScoreFile(ScoreFileRead& read) {
    // With the error code, a failed lookup returns false instead of throwing, so it too ends as
    // Missing.
    std::error_code ec;
    if (!std::filesystem::exists(read.file, ec)) {
        read.outcome = ReloadOutcome::Missing;
        return;
    }
    const char* name = read.file.c_str();
    // Music keeps this true: finding the file counts as Reloaded for now, and applyScoreFile
    // replaces that with the real result of reloadMusic.
    bool loaded = true;
    switch (read.kind) {
    case DataKind::Picture:
        loaded = decodePicture(name, read.picture);
        break;
    case DataKind::Curve:
        loaded = read.curve.loadFile(name);
        break;
    case DataKind::FontWidths:
        loaded = readFontWidthsFile(name, read.widths);
        break;
    case DataKind::Model:
        loaded = readMesh(name, read.model);
        break;
    case DataKind::Music:
        break;
    }
    read.outcome = outcome(loaded);
}

ReloadOutcome applyScoreFile(ScoreFileRead& read, double demoSeconds) {
    // Whichever way this function ends, a texture in read.built must be either deleted or handed
    // to adoptPicture, or its GL name would leak.
    if (read.outcome != ReloadOutcome::Reloaded) {
        if (read.built)
            glDeleteTextures(1, &read.built);
        return read.outcome;
    }
    // The score may have been released or started again meanwhile.
    ScoreFileRead now;
    // Planning again also proves the resource pointers non-null for the switch below, which
    // dereferences them unchecked.
    if (!planScoreFile(read.file, now) || now.kind != read.kind) {
        if (read.built)
            glDeleteTextures(1, &read.built);
        return ReloadOutcome::NotData;
    }
    switch (read.kind) {
    case DataKind::Picture:
        for (const PictureFile& p : kPictures) {
            if (read.file != p.file)
                continue;
            Texture& texture = *p.texture();
            // A ready-made texture fits only if its target is still that of the texture in use;
            // otherwise it is dropped and the decoded pixels are uploaded instead.
            if (read.built && texture.target == read.target) {
                adoptPicture(texture, read.built, read.picture);
                return ReloadOutcome::Reloaded;
            }
            if (read.built)
                glDeleteTextures(1, &read.built);
            return outcome(uploadPicture(texture, read.picture, p.flags));
        }
        return ReloadOutcome::NotData;
    case DataKind::Curve:
        for (const CurveFile& c : kCurves)
            if (read.file == c.file)
                *c.curve() = std::move(read.curve);
        return ReloadOutcome::Reloaded;
    case DataKind::FontWidths:
        std::copy(std::begin(read.widths), std::end(read.widths), std::begin(demoFont->widths));
        return ReloadOutcome::Reloaded;
    case DataKind::Model:
        // The groups are replaced first, since the colouring works on the mesh's current groups;
        // the compile comes last, after both changes.
        creditMesh->groups = std::move(read.model);
        colourCreditGroups(*creditMesh);
        compileCreditModel();
        return ReloadOutcome::Reloaded;
    case DataKind::Music: {
        // Also true without a sound system. If demoSeconds is 42 and the clock reads 100,
        // awaitHeardMusic sets demoStartTime to 58; if 0.5 s has been heard at clock 100.6,
        // followHeardMusic moves it to 58.1. On failure the clock is left alone, as the old music
        // plays on.
        const bool played = reloadMusic(demoSeconds);
        // The new music starts at the playhead: the demo time waits until it is heard.
        if (played)
            awaitHeardMusic(demoSeconds);
        return outcome(played);
    }
    }
    return ReloadOutcome::NotData;
}

ReloadOutcome reloadScoreFile(const std::string& file, double demoSeconds) {
    ScoreFileRead read;
    if (!planScoreFile(file, read))
        return ReloadOutcome::NotData;
    // Nothing here sets read.built, so a picture reloaded this way always goes through
    // uploadPicture.
    readScoreFile(read);
    return applyScoreFile(read, demoSeconds);
}

} // namespace canopy
