// The names of the presentation's files, relative to the folder it runs in. The
// loaders, the data generator and the tests all read them here; header only.
#pragma once

namespace canopy::files {

inline constexpr const char* kMusic = "kq_-_lume(fin).mp3"; // the soundtrack, beside data/
inline constexpr const char* kDataFolder = "data";

inline constexpr const char* kTree1 = "data/tr1.png";           // the broad tree
inline constexpr const char* kTree2 = "data/tr2.png";           // the slender tree
inline constexpr const char* kAmbientImage = "data/image4.png"; // the ambient blossom
inline constexpr const char* kAmbientMove = "data/ambientMoveTimeLine.data";
inline constexpr const char* kCircleImage = "data/image6.png"; // every disc
inline constexpr const char* kCircleBlend = "data/circleBlendTimeLine.data";
inline constexpr const char* kCircleMove = "data/circleMoveTimeLine.data";
inline constexpr const char* kGradientImage = "data/image5.png"; // the shadow band
inline constexpr const char* kCreditsImage = "data/image1.png";  // the credits text
inline constexpr const char* kCreditsModel = "data/biot2.data";  // the credits cluster
inline constexpr const char* kFontImage = "data/font.png";
inline constexpr const char* kFontMetrics = "data/fontMetrics.data";

// Every file under data/ that the presentation reads, in the order above (the
// soundtrack beside data/ is not among them).
inline constexpr const char* kDataFiles[] = {
    kTree1,      kTree2,         kAmbientImage, kAmbientMove,  kCircleImage, kCircleBlend,
    kCircleMove, kGradientImage, kCreditsImage, kCreditsModel, kFontImage,   kFontMetrics,
};

} // namespace canopy::files
