// PictureLead: the ring of recent frame times and their medians.
#include "platform/picture_lead.h"

#include <algorithm>

namespace canopy {
namespace {

double median(const std::array<double, PictureLead::kFrames>& ring, int count) {
    if (count == 0)
        return 0.0;
    // Sorting works on a copy, since the ring must keep its order of arrival. An even count takes
    // the upper middle value: of 4 times, the third smallest.
    std::array<double, PictureLead::kFrames> sorted = ring;
    auto middle = sorted.begin() + count / 2;
    std::nth_element(sorted.begin(), middle, sorted.begin() + count);
    return *middle;
}

} // namespace

void PictureLead::addFrame(double readAt, double swappedAt) {
    // Written as a negation so that a NaN time is turned away too.
    if (!(swappedAt >= readAt))
        return;
    drawTimes_[static_cast<size_t>(next_)] = swappedAt - readAt;
    next_ = (next_ + 1) % kFrames;
    drawCount_ = std::min(drawCount_ + 1, kFrames);
    if (swapped_ && swappedAt > lastSwap_) {
        intervals_[static_cast<size_t>(nextGap_)] = swappedAt - lastSwap_;
        nextGap_ = (nextGap_ + 1) % kFrames;
        intervalCount_ = std::min(intervalCount_ + 1, kFrames);
    }
    lastSwap_ = swappedAt;
    swapped_ = true;
}

void PictureLead::setRetraceWait(double seconds) {
    retrace_ = seconds > 0.0 ? seconds : 0.0;
}

double PictureLead::lead() const {
    if (drawCount_ == 0)
        return 0.0;
    // A draw time of 0.004, an interval of 0.016 and a retrace wait of 0.016 give 0.004 + 0.008 +
    // 0.016 = 0.028. After a single frame the interval part is 0.
    double lead =
        median(drawTimes_, drawCount_) + 0.5 * median(intervals_, intervalCount_) + retrace_;
    return std::clamp(lead, 0.0, kLongest);
}

} // namespace canopy
