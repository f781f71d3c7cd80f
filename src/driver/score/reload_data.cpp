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
    Texture* (*texture)();
    unsigned flags;
};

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

bool reloadCurve(TimeLine& curve, const char* file) {
    TimeLine fresh;
    if (!fresh.loadFile(file))
        return false; // the loader has said why
    curve = std::move(fresh);
    return true;
}

bool reloadModel(const char* file) {
    std::vector<MeshGroup> groups;
    if (!readMesh(file, groups))
        return false;
    creditMesh->groups = std::move(groups);
    colourCreditGroups(*creditMesh);
    compileCreditModel();
    return true;
}

// All 256 widths or none: a metrics file cut short keeps the widths in use.
bool reloadFontWidths(Font& font, const char* file) {
    ReadFile opened = openReadFileOrRefuse(file);
    if (opened.nonFileKind())
        return false;
    FileStream in(std::move(opened));
    if (!in) {
        reportFile(file, "cannot be opened; the widths in use are kept");
        return false;
    }
    int widths[256] = {};
    const int count = readFontWidths(in, widths);
    if (count < 256) {
        reportFile(file, "holds %d of the 256 widths; the widths in use are kept", count);
        return false;
    }
    std::copy(std::begin(widths), std::end(widths), std::begin(font.widths));
    return true;
}

ReloadOutcome outcome(bool loaded) {
    return loaded ? ReloadOutcome::Reloaded : ReloadOutcome::Failed;
}

} // namespace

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

ReloadOutcome reloadScoreFile(const std::string& file, double demoSeconds) {
    if (!scoreState.loaded)
        return ReloadOutcome::NotData;
    const std::vector<std::string> known = scoreDataFiles();
    if (std::find(known.begin(), known.end(), file) == known.end())
        return ReloadOutcome::NotData;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return ReloadOutcome::Missing;
    const char* name = file.c_str();

    for (const PictureFile& p : kPictures) {
        if (file == p.file) {
            Texture* texture = p.texture();
            if (!texture)
                return ReloadOutcome::NotData;
            return outcome(reloadTexture(*texture, name, p.flags));
        }
    }
    for (const CurveFile& c : kCurves) {
        if (file == c.file) {
            TimeLine* curve = c.curve();
            if (!curve)
                return ReloadOutcome::NotData;
            return outcome(reloadCurve(*curve, name));
        }
    }
    if (file == files::kFontMetrics)
        return demoFont ? outcome(reloadFontWidths(*demoFont, name)) : ReloadOutcome::NotData;
    if (file == files::kCreditsModel)
        return creditMesh ? outcome(reloadModel(name)) : ReloadOutcome::NotData;
    if (file == musicFile()) {
        const bool read = reloadMusic(demoSeconds);
        // The new music starts at the playhead: the demo time waits until it is heard.
        if (read)
            awaitHeardMusic(demoSeconds);
        return outcome(read);
    }
    return ReloadOutcome::NotData;
}

} // namespace canopy
