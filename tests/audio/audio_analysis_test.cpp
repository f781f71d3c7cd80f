// The offline analyser: band scaling and leakage of analyseWindow, the window
// spectrumAt takes, and decodeMonoMix on MP3s encoded in the test with lame.
#include "audio/audio_analysis.h"
#include "support/sound_test_mp3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

using namespace canopy;
using canopy_test::bandHz;
using canopy_test::makeMp3;
using canopy_test::sineWave;

namespace {

// analyseWindow gets a bare pointer and no length, so samples must hold a full window from first
// onwards.
std::array<float, kSpectrumBands> analyse(const std::vector<float>& samples, size_t first = 0) {
    std::array<float, kSpectrumBands> bands{};
    analyseWindow(samples.data() + first, bands.data());
    return bands;
}

// A distance of 2 leaves out band k and its direct neighbours, which is how the tests separate a
// tone's main lobe from leakage.
float largestAwayFrom(const std::array<float, kSpectrumBands>& bands, int k, int distance) {
    float most = 0.0f;
    for (int j = 0; j < kSpectrumBands; ++j)
        if (std::abs(j - k) >= distance)
            most = std::max(most, bands[static_cast<size_t>(j)]);
    return most;
}

} // namespace

TEST(AnalyseWindow, SineAtBandCentreReadsItsAmplitudeAndLeaksOnlyIntoNextBands) {
    struct Case {
        int band;
        double amplitude;
    };
    for (Case c : {Case{5, 1.0}, Case{67, 0.5}, Case{72, 0.25}, Case{162, 1.0}, Case{400, 0.5}}) {
        SCOPED_TRACE(c.band);
        // Starting at sample 100 means the window need not begin where the sine crosses zero, so
        // the reading must not depend on phase.
        auto bands = analyse(sineWave(bandHz(c.band), c.amplitude, 0.05, kAnalysisRate), 100);
        EXPECT_NEAR(bands[static_cast<size_t>(c.band)], c.amplitude, 1e-3);
        // Hann's main lobe: half the amplitude one band away, nothing further.
        EXPECT_NEAR(bands[static_cast<size_t>(c.band - 1)], c.amplitude / 2, 1e-3);
        EXPECT_NEAR(bands[static_cast<size_t>(c.band + 1)], c.amplitude / 2, 1e-3);
        EXPECT_LT(largestAwayFrom(bands, c.band, 2), 1e-3);
    }
}

TEST(AnalyseWindow, SilenceReadsZeroAndOverloadClampsToOne) {
    std::vector<float> silence(kSpectrumWindow, 0.0f);
    auto quiet = analyse(silence);
    EXPECT_EQ(*std::max_element(quiet.begin(), quiet.end()), 0.0f);

    // An amplitude of 3 would read as 3 without the upper limit.
    auto loud = analyse(sineWave(bandHz(67), 3.0, 0.05, kAnalysisRate));
    EXPECT_EQ(loud[67], 1.0f);
    // A constant of -1 puts its energy into band 0. The reading must be its size, 1, and not a
    // negative number.
    std::vector<float> dc(kSpectrumWindow, -1.0f);
    auto offset = analyse(dc);
    EXPECT_EQ(offset[0], 1.0f);
    EXPECT_GE(*std::min_element(offset.begin(), offset.end()), 0.0f);
}

// The cases fit a window of 1024 samples ending just before the playhead. At 20010 it holds the
// burst's first 10 samples, at 22040 its last 8, and at 22048 it starts at 21024, right after the
// burst.
TEST(SpectrumAt, TakesTheWindowEndingAtThePlayheadAndZerosOutsideTheMusic) {
    // One second of silence with a burst of band 100 from sample 20000 to 21024.
    std::vector<float> mono(kAnalysisRate, 0.0f);
    auto burst = sineWave(bandHz(100), 0.5, 1024.0 / kAnalysisRate, kAnalysisRate);
    std::copy(burst.begin(), burst.end(), mono.begin() + 20000);
    std::array<float, kSpectrumBands> bands{};

    struct Case {
        long playhead;
        bool hearsBurst;
    };
    // The Hann window weighs the window's ends near zero, hence 20010 and 22040.
    for (Case c : {Case{0, false}, Case{-50, false}, Case{20000, false}, Case{20010, true},
                   Case{21024, true}, Case{22040, true}, Case{22048, false},
                   Case{kAnalysisRate, false}, Case{kAnalysisRate + 5000, false}}) {
        SCOPED_TRACE(c.playhead);
        spectrumAt(mono, c.playhead, bands.data());
        // The comparison with exactly 0 works because a window of pure silence reads exactly zero.
        EXPECT_EQ(bands[100] > 0.0f, c.hearsBurst);
    }
    // Here the window covers the burst from its first sample to its last, so the full amplitude is
    // read.
    spectrumAt(mono, 21024, bands.data());
    EXPECT_NEAR(bands[100], 0.5, 1e-3);

    // Near the start the window is padded with zeros before sample 0.
    std::vector<float> tone = sineWave(bandHz(100), 0.5, 0.5, kAnalysisRate);
    // Only the second half of this window holds sound. The symmetric Hann weights then give about
    // half the amplitude, near 0.25, which the loose bounds surround.
    spectrumAt(tone, 512, bands.data());
    EXPECT_GT(bands[100], 0.1f);
    EXPECT_LT(bands[100], 0.4f);
}

class DecodeMonoMix : public ::testing::Test {
  protected:
    // The function-local static asks for the folder once per process, and the tests then share it.
    // Each test therefore needs file names of its own.
    static std::string dir() {
        static const std::string d = canopy_test::tempDir("audio_analysis");
        return d;
    }
};

TEST_F(DecodeMonoMix, RefusesMissingAndUndecodableFilesWithOneLine) {
    std::vector<float> mono{1.0f, 2.0f};
    std::string error;
    std::string missing = dir() + "/missing.mp3";
    EXPECT_FALSE(decodeMonoMix(missing, mono, error));
    EXPECT_NE(error.find(missing), std::string::npos);
    EXPECT_EQ(error.find('\n'), std::string::npos);

    std::string junk = dir() + "/junk.mp3";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is decoded.
    std::ofstream(junk) << std::string(5000, 'x');
    error.clear();
    EXPECT_FALSE(decodeMonoMix(junk, mono, error));
    EXPECT_FALSE(error.empty());

    std::string empty = dir() + "/empty.mp3";
    // The braces are needed: with parentheses this line would declare a stream called empty and
    // create no file.
    std::ofstream{empty};
    error.clear();
    EXPECT_FALSE(decodeMonoMix(empty, mono, error));
    EXPECT_FALSE(error.empty());

    error.clear();
    EXPECT_FALSE(decodeMonoMix(dir(), mono, error)); // a folder
    EXPECT_FALSE(error.empty());
}

// An MP3 encoder puts delay before the sound and padding after it. Left in, they would move the
// click and lengthen the result.
TEST_F(DecodeMonoMix, IsGaplessSoAClickAtOneSecondStaysThere) {
    std::vector<float> pcm(2 * kAnalysisRate, 0.0f);
    for (int i = 0; i < 4; ++i)
        pcm[static_cast<size_t>(kAnalysisRate + i)] = 0.9f;
    std::string mp3 = makeMp3(dir(), "click", kAnalysisRate, 1, pcm);
    ASSERT_FALSE(mp3.empty());

    std::vector<float> mono;
    std::string error;
    ASSERT_TRUE(decodeMonoMix(mp3, mono, error)) << error;
    EXPECT_EQ(mono.size(), pcm.size()); // delay and padding trimmed
    // Compares absolute values, since lossy coding may make the strongest sample of the click a
    // negative one.
    auto peak = std::max_element(mono.begin(), mono.end(),
                                 [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    long at = static_cast<long>(peak - mono.begin());
    // The four raised samples start at one second, so their middle is 2 samples later. The
    // tolerance is one millisecond.
    EXPECT_NEAR(at, kAnalysisRate + 2, kAnalysisRate / 1000);
}

// A recording decodes only up to what it shows: the samples it gets are the
// whole decode's own, at the analyser's rate and through the resampler.
TEST_F(DecodeMonoMix, DecodingPartOfTheFileGivesTheWholeDecodesFirstSamples) {
    for (int rate : {kAnalysisRate, 48000, 22050}) {
        SCOPED_TRACE(rate);
        std::string mp3 = makeMp3(dir(), "part" + std::to_string(rate), rate, 1,
                                  sineWave(bandHz(72), 0.5, 3.0, rate));
        ASSERT_FALSE(mp3.empty());
        std::vector<float> whole, part;
        std::string error;
        ASSERT_TRUE(decodeMonoMix(mp3, whole, error)) << error;
        const long wanted = kAnalysisRate + 123; // a little over a second
        ASSERT_TRUE(decodeMonoMix(mp3, part, error, wanted)) << error;
        // The decoder may deliver somewhat more than was asked for, so the size has a lower bound
        // here and an upper one next: less than three quarters of the three-second tone.
        ASSERT_GE(static_cast<long>(part.size()), wanted);
        EXPECT_LT(part.size(), whole.size() * 3 / 4) << "it stopped early";
        EXPECT_TRUE(std::equal(part.begin(), part.begin() + wanted, whole.begin()));
        // Asking for more than there is gives the whole.
        ASSERT_TRUE(decodeMonoMix(mp3, part, error, 100L * kAnalysisRate)) << error;
        // part still held the shorter result, so equality also shows that a decode replaces the
        // vector's contents and does not append to them.
        EXPECT_EQ(part, whole);
    }
}

TEST_F(DecodeMonoMix, TruncatedFilesGiveWhatTheyHold) {
    std::string mp3 =
        makeMp3(dir(), "whole", kAnalysisRate, 1, sineWave(bandHz(67), 0.5, 2.0, kAnalysisRate));
    ASSERT_FALSE(mp3.empty());
    std::ifstream in(mp3, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string cut = dir() + "/cut.mp3";
    std::vector<float> mono;
    std::string error;
    // Cut in the middle: the first second plays, then the music ends.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    ASSERT_TRUE(decodeMonoMix(cut, mono, error)) << error;
    // Half the bytes of a two-second file hold about one second. The 10 percent margin allows for
    // headers and for the frame that was cut.
    EXPECT_NEAR(static_cast<double>(mono.size()), kAnalysisRate, kAnalysisRate * 0.1);
    // Cut inside the first frames: refused with a reason, or a few samples at most.
    for (size_t keep : {size_t{700}, size_t{200}, size_t{3}}) {
        SCOPED_TRACE(keep);
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, keep);
        mono.clear();
        error.clear();
        // Either outcome is accepted for such short remains, but a refusal must give its reason.
        if (decodeMonoMix(cut, mono, error))
            EXPECT_LE(mono.size(), 4096u);
        else
            EXPECT_FALSE(error.empty());
    }
}

TEST_F(DecodeMonoMix, AveragesStereoChannels) {
    auto left = sineWave(bandHz(67), 0.6, 1.0, kAnalysisRate);
    auto right = sineWave(bandHz(162), 0.4, 1.0, kAnalysisRate);
    std::vector<float> pcm;
    for (size_t n = 0; n < left.size(); ++n) {
        // Samples are interleaved, left before right, as the encoder is told to expect two
        // channels.
        pcm.push_back(left[n]);
        pcm.push_back(right[n]);
    }
    std::string mp3 = makeMp3(dir(), "stereo", kAnalysisRate, 2, pcm);
    ASSERT_FALSE(mp3.empty());
    std::vector<float> mono;
    std::string error;
    ASSERT_TRUE(decodeMonoMix(mp3, mono, error)) << error;
    std::array<float, kSpectrumBands> bands{};
    spectrumAt(mono, kAnalysisRate / 2, bands.data());
    // Each tone sounds in one channel only, so averaging halves it: 0.6 becomes 0.3 and 0.4
    // becomes 0.2. A plain sum would keep the full amplitudes.
    EXPECT_NEAR(bands[67], 0.3, 0.03);
    EXPECT_NEAR(bands[162], 0.2, 0.02);
}

TEST_F(DecodeMonoMix, KeepsBandMeaningAtOtherSampleRates) {
    for (int rate : {22050, 32000, 48000}) {
        SCOPED_TRACE(rate);
        auto pcm = sineWave(bandHz(67), 0.5, 1.0, rate);
        // lame takes the output rate in kHz, so 22050 is passed as 22.05. Fixing it keeps the
        // encoder from choosing another rate for the file, which would leave the intended
        // conversion untested.
        std::string mp3 = makeMp3(dir(), "rate" + std::to_string(rate), rate, 1, pcm,
                                  "-b 64 --resample " + std::to_string(rate / 1000.0));
        ASSERT_FALSE(mp3.empty());
        std::vector<float> mono;
        std::string error;
        ASSERT_TRUE(decodeMonoMix(mp3, mono, error)) << error;
        // One second must come out as one second's worth of samples at the analyser's rate,
        // whatever the file's rate. Without the conversion, the tone would also land in a
        // different band.
        EXPECT_NEAR(static_cast<double>(mono.size()), kAnalysisRate, 2.0);
        std::array<float, kSpectrumBands> bands{};
        spectrumAt(mono, kAnalysisRate / 2, bands.data());
        EXPECT_NEAR(bands[67], 0.5, 0.05);
        EXPECT_LT(largestAwayFrom(bands, 67, 2), 0.05);
    }
}
