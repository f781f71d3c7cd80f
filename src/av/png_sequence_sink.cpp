// The sink for numbered PNG files: RGB frames, black around the box, each one
// written by the one PNG writer (media/png_file.h) beside its final name and
// renamed into place when complete. Needs libpng through png_file.h.
#include "av/frame_sink.h"
#include "media/png_file.h"

namespace canopy {

namespace {

class PngSequenceSink final : public FrameSink {
  public:
    PngSequenceSink(const OutputTarget& target, const VideoSettings& settings)
        : target(target), settings(settings) {}

    bool accepts(std::string&) const override { return true; }
    AVPixelFormat pixelFormat() const override { return AV_PIX_FMT_RGB24; }
    bool open(const PictureBox& pictureBox, std::string&) override {
        box = pictureBox;
        return true;
    }

    bool newFrame(SinkFrame& frame, PictureDestination& into, std::string&) override {
        const int stride = settings.width * 3;
        frame.rgb.assign(static_cast<size_t>(stride) * settings.height, 0);
        into.planes[0] =
            frame.rgb.data() + static_cast<size_t>(box.y) * stride + static_cast<size_t>(box.x) * 3;
        into.strides[0] = stride;
        return true;
    }

    bool writeFrame(SinkFrame& frame, std::string& error) override {
        const std::string finalName = target.frameName(frame.index);
        AtomicFile file;
        if (!createBeside(file, finalName, error))
            return false;
        std::string reason;
        if (!writePng(file, {settings.width, settings.height, 3, frame.rgb}, png, reason)) {
            error = finalName + ": cannot write: " + reason;
            return false;
        }
        return moveIntoPlace(file, finalName, settings.overwrite, error);
    }

    // Every frame is in place as soon as it is written.
    bool close(long, std::string&) override { return true; }
    void release() override {}
    void abandon() override {}
    std::string placedAt() const override { return target.path; }

  private:
    OutputTarget target;
    VideoSettings settings;
    PictureBox box{};
    std::string png; // the encoder's buffer, kept from frame to frame
};

} // namespace

std::unique_ptr<FrameSink> makePngSequenceSink(const OutputTarget& target,
                                               const VideoSettings& settings) {
    return std::make_unique<PngSequenceSink>(target, settings);
}

} // namespace canopy
