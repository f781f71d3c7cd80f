// The score: loadDemo's order and draws, the spectrum triggers on scripted
// spectra, every bound of the time line, the credits' single start and first
// black frame, the end of the loop, and the list of drawn layers against the
// frames themselves, with the real loader on a small data set, the clock pinned
// and the generator seeded by the test.
#include "driver/score/schedule.h"

#include "driver/live/shell.h"
#include "driver/score/demo_time.h"
#include "driver/score/score.h"
#include "driver/score/score_snapshot.h"
#include "effects/ambient.h"
#include "effects/circles.h"
#include "effects/credits.h"
#include "effects/flash.h"
#include "effects/fx_common.h"
#include "effects/gradient.h"
#include "effects/noise.h"
#include "graphics/font.h"
#include "graphics/texture.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "support/effect_fixture.h"
#include "support/scripted_spectrum.h"
#include "support/state_guard.h"

#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace canopy_test;

namespace {

constexpr std::uint32_t kSeed = 1234;

float scripted[512];
int spectrumReads = 0;
bool returnNull = false;

const float* scriptedSpectrum() {
    ++spectrumReads;
    return returnNull ? nullptr : scripted;
}

std::vector<std::string> musicCalls;
bool fontReadyAtMusic = false;

bool recordMusic(const char* fileName) {
    musicCalls.push_back(fileName);
    fontReadyAtMusic = demoFont != nullptr && demoFont->texture != nullptr;
    return false;
}

float after(float t) {
    return std::nextafter(t, 1.0e9f);
}

// Demo time t is the clock minus this, as in the shell.
constexpr double kDemoStart = 10.0;

// Under Xvfb a connection opened right after the previous one closed is now
// and then refused; a short pause and another try get through.
bool openShell(const canopy::ShellOptions& options) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (initDemo(options))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A windowed shell seeded with kSeed, on the manual clock, the scripted spectrum
// and the music recorded instead of played.
canopy::ShellOptions shellOptions() {
    canopy::ShellOptions options;
    options.display.windowed = true;
    options.seeded = true;
    options.seed = kSeed;
    options.score.spectrum = canopy_test::scriptedSource(scriptedSpectrum);
    options.score.startMusic = recordMusic;
    options.score.clock = canopy::manualClock;
    return options;
}

// Every effect idle again, the resources and the generator left as they are.
void freshEffects() {
    canopy::ScoreSnapshot::fresh().restore();
}

// One frame at demo time t with the clock showing the same moment.
void frameAt(float t, float dt = 0.0f) {
    canopy::setManualClock(kDemoStart + t);
    runSchedule(t, dt);
}

class Schedule : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { dataRoot = makeFixtureData("schedule"); }

    void SetUp() override {
        cd_ = std::make_unique<WorkingDirectory>(dataRoot);
        std::fill(std::begin(scripted), std::end(scripted), 0.0f);
        spectrumReads = 0;
        returnNull = false;
        musicCalls.clear();
        fontReadyAtMusic = false;
        canopy::setManualClock(kDemoStart);
        ASSERT_TRUE(openShell(shellOptions())) << "needs a display: run under xvfb-run";
    }
    void TearDown() override {
        if (canopy::demoWindow())
            shutdownDemo();
        cd_.reset();
    }

    // Everything of the main sequence out of sight but the black background,
    // the black silhouettes and the fade: the ambient layer moved off screen.
    static void hideAmbient() {
        for (AmbientBeam& b : scoreAmbient.beams)
            b.x = 100;
        for (AmbientSprite& s : scoreAmbient.sprites)
            s.x = 100;
    }

    static std::string dataRoot;
    std::unique_ptr<WorkingDirectory> cd_;
    canopy_test::StateGuard guard_;
};

std::string Schedule::dataRoot;

} // namespace

TEST_F(Schedule, LoadDemoMakesEverythingInOrderAndStartsTheMusicLast) {
    // initDemo seeded with kSeed, then loadDemo: the noise pool took the first
    // 32768 values, the ambient layer's start the next 65, nothing else drew.
    std::vector<int> v = peekRandoms(kSeed, 32768 + 66);
    for (int i = 0; i < 32768; ++i)
        ASSERT_EQ(noisePool[i], v[i] % 160 + 16) << i;
    EXPECT_EQ(scoreAmbient.sprites[0].x, 6 * fraction(v[32768]) - 3);
    EXPECT_EQ(scoreAmbient.beams[9].halfWidth, 0.1f + 0.1f * fraction(v[32768 + 64]));
    ASSERT_EQ(musicCalls.size(), 1u);
    EXPECT_EQ(musicCalls[0], "kq_-_lume(fin).mp3");
    EXPECT_TRUE(fontReadyAtMusic) << "the font is made before the music starts";

    EXPECT_TRUE(scoreAmbient.active);
    EXPECT_TRUE(scoreNoise.active);
    EXPECT_EQ(scoreNoise.alpha, 0.4f);
    EXPECT_FALSE(scoreCircles[0].active || scoreCircles[1].active);
    EXPECT_FALSE(scoreGradients[0].active || scoreGradients[1].active);
    EXPECT_FALSE(scoreFlash.active);
    EXPECT_FALSE(creditsStarted);

    for (Texture* t : {treeTexture1, treeTexture2, gradientTexture, ambientTexture, circleTexture,
                       creditTexture}) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, 16);
    }
    ASSERT_NE(creditMesh, nullptr);
    EXPECT_EQ(creditMesh->groups.size(), 3u);
    EXPECT_EQ(demoFont->widths[65], 16);
    EXPECT_NE(ambientMoveTimeLine, nullptr);
    EXPECT_EQ(circleBlendTimeLine->eval(0.5f), 1.0f);
}

TEST_F(Schedule, LoadDemoTakesExactlyTheDrawsOfThePoolAndTheAmbientStart) {
    std::uint32_t afterLoad = canopy::randState();
    canopy::seedRandom(kSeed);
    for (int i = 0; i < 32768 + 65; ++i)
        canopy::nextRandom();
    EXPECT_EQ(canopy::randState(), afterLoad);
}

TEST_F(Schedule, NoSpectrumOrSilenceFiresNothingAndHidesTheGrain) {
    for (bool null : {true, false}) {
        SCOPED_TRACE(null ? "null spectrum" : "all zero");
        freshEffects();
        scoreNoise.alpha = 0.4f;
        spectrum = null ? nullptr : scripted;
        std::uint32_t state = canopy::randState();
        spectrumTriggers();
        EXPECT_EQ(canopy::randState(), state);
        EXPECT_EQ(scoreNoise.alpha, 0.0f);
        EXPECT_FALSE(scoreCircles[0].active || scoreCircles[1].active || scoreFlash.active ||
                     scoreGradients[0].active || scoreAmbient.morphing);
    }
    // Through a whole frame as well.
    returnNull = true;
    frameAt(20.0f, 0.02f);
    EXPECT_EQ(spectrum, nullptr);
    EXPECT_FALSE(scoreFlash.active);
}

TEST_F(Schedule, AccentOnBandSixtySevenStartsEverythingInOrder) {
    scripted[67] = 0.2f;
    spectrum = scripted;
    canopy::setManualClock(50.0);
    // circles 0 (6 draws), gradient 0, gradient 1, then the ambient morph (65).
    std::vector<int> v = peekRandoms(99, 6 + 2 + 65 + 1);
    spectrumTriggers();

    EXPECT_TRUE(scoreCircles[0].active);
    EXPECT_EQ(scoreCircles[0].startTime, 50.0f);
    EXPECT_EQ(scoreCircles[0].x, 3 * fraction(v[0]) - 1.5f);
    EXPECT_EQ(scoreCircles[0].variant, v[5] % 2);
    EXPECT_EQ(scoreGradients[0].centerX, 8 * fraction(v[6]) - 4);
    EXPECT_EQ(scoreGradients[1].centerX, 8 * fraction(v[7]) - 4);
    EXPECT_TRUE(scoreFlash.active);
    EXPECT_EQ(scoreFlash.startTime, 50.0f);
    EXPECT_TRUE(scoreAmbient.morphing);
    EXPECT_EQ(scoreAmbient.spritesTo[0].x, 6 * fraction(v[8]) - 3);
    EXPECT_EQ(scoreAmbient.beamsTo[9].halfWidth, 0.12f * fraction(v[8 + 64]) + 0.13f);
    EXPECT_EQ(canopy::nextRandom(), v[73]) << "no further draws";
    EXPECT_FALSE(scoreCircles[1].active);

    // Still loud on the next frame: circles 0 and the morph are left alone, the
    // shadows and the flash start over with new places.
    scoreCircles[0].x = 7;
    float morphStart = scoreAmbient.morphStartTime;
    v = peekRandoms(100, 3);
    canopy::setManualClock(50.5);
    spectrumTriggers();
    EXPECT_EQ(scoreCircles[0].x, 7);
    EXPECT_EQ(scoreCircles[0].startTime, 50.0f);
    EXPECT_EQ(scoreAmbient.morphStartTime, morphStart);
    EXPECT_EQ(scoreGradients[0].startTime, 50.5f);
    EXPECT_EQ(scoreGradients[0].centerX, 8 * fraction(v[0]) - 4);
    EXPECT_EQ(scoreGradients[1].centerX, 8 * fraction(v[1]) - 4);
    EXPECT_EQ(scoreFlash.startTime, 50.5f);
    EXPECT_EQ(canopy::nextRandom(), v[2]);
}

TEST_F(Schedule, ThresholdsAreExclusive) {
    struct Case {
        int band;
        float level;
        bool fires;
    } cases[] = {
        {67, 0.1f, false},        {67, after(0.1f), true}, {72, 0.08f, false},
        {72, after(0.08f), true}, {162, 0.22f, false},     {162, after(0.22f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "band " << c.band << " at " << c.level);
        freshEffects();
        std::fill(std::begin(scripted), std::end(scripted), 0.0f);
        scripted[c.band] = c.level;
        spectrum = scripted;
        std::uint32_t state = canopy::randState();
        spectrumTriggers();
        EXPECT_EQ(canopy::randState() != state, c.fires);
        if (c.band == 67) {
            EXPECT_EQ(scoreGradients[0].active, c.fires);
        }
        if (c.band == 72) {
            EXPECT_EQ(scoreCircles[1].active, c.fires);
        }
    }
}

TEST_F(Schedule, SecondBandStartsOnlyAnIdleCirclesOne) {
    scripted[72] = 0.5f;
    spectrum = scripted;
    canopy::setManualClock(30.0);
    spectrumTriggers();
    EXPECT_TRUE(scoreCircles[1].active);
    EXPECT_FALSE(scoreCircles[0].active);
    EXPECT_FALSE(scoreFlash.active);
    std::uint32_t state = canopy::randState();
    canopy::setManualClock(30.5);
    spectrumTriggers();
    EXPECT_EQ(scoreCircles[1].startTime, 30.0f) << "a running group is not restarted";
    EXPECT_EQ(canopy::randState(), state);
}

TEST_F(Schedule, HighBandSetsTheGrainAndTossesACoinForTheFlash) {
    scripted[162] = 0.1f;
    spectrum = scripted;
    std::uint32_t state = canopy::randState();
    spectrumTriggers();
    EXPECT_FLOAT_EQ(scoreNoise.alpha, 0.8f);
    EXPECT_EQ(canopy::randState(), state) << "no toss below 0.22";

    // Find one seed whose first value is odd and one whose first is even.
    std::uint32_t oddSeed = 0, evenSeed = 0;
    for (std::uint32_t s = 1; !oddSeed || !evenSeed; ++s)
        (peekRandoms(s, 1)[0] % 2 ? oddSeed : evenSeed) = s;

    scripted[162] = 0.3f;
    struct Case {
        std::uint32_t seed;
        bool flashRunning;
        bool starts;
    } cases[] = {{oddSeed, false, true}, {evenSeed, false, false}, {oddSeed, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " running " << c.flashRunning);
        freshEffects();
        spectrum = scripted;
        if (c.flashRunning) {
            canopy::setManualClock(70.0);
            scoreFlash.start();
        }
        std::vector<int> v = peekRandoms(c.seed, 2);
        canopy::setManualClock(70.25);
        spectrumTriggers();
        EXPECT_FLOAT_EQ(scoreNoise.alpha, 2.4f) << "above 1: GL clamps the colour";
        EXPECT_EQ(canopy::nextRandom(), v[1]) << "exactly one draw, whether or not the flash runs";
        EXPECT_EQ(scoreFlash.active, c.flashRunning || c.starts);
        if (c.flashRunning) {
            EXPECT_EQ(scoreFlash.startTime, 70.0f);
        }
        if (c.starts) {
            EXPECT_EQ(scoreFlash.startTime, 70.25f);
        }
    }
}

TEST_F(Schedule, CirclesWaitUntilAfterFourPointSix) {
    canopy::setManualClock(kDemoStart + 1.0);
    scoreCircles[0].start();
    // Far past its 1.4 s, but not drawn, so nothing ends it and no trigger restarts it.
    frameAt(4.6f);
    EXPECT_TRUE(scoreCircles[0].active);
    scripted[67] = 0.5f;
    frameAt(4.6f);
    EXPECT_EQ(scoreCircles[0].startTime, static_cast<float>(kDemoStart + 1.0));
    scripted[67] = 0;
    // The first frame past 4.6 s draws it, which only ends it.
    frameAt(after(4.6f));
    EXPECT_FALSE(scoreCircles[0].active);

    // A fresh group is drawn from then on.
    scripted[72] = 0.5f;
    frameAt(5.0f);
    scripted[72] = 0;
    EXPECT_TRUE(scoreCircles[1].active);
    frameAt(5.5f);
    EXPECT_TRUE(scoreCircles[1].active);
    frameAt(6.5f);
    EXPECT_FALSE(scoreCircles[1].active);
}

TEST_F(Schedule, FadeCoversTheScreenOnlyAfterOneSixtyThree) {
    hideAmbient();
    // Count the fragments each frame draws: the fade is one more full-screen quad.
    GLuint query = 0;
    glGenQueries(1, &query);
    auto samplesAt = [&](float t) {
        glBeginQuery(GL_SAMPLES_PASSED, query);
        frameAt(t);
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint samples = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
        return static_cast<long>(samples);
    };
    long at163 = samplesAt(163.0f);
    long past163 = samplesAt(after(163.0f));
    EXPECT_EQ(past163 - at163, 800L * 600L);
    EXPECT_EQ(samplesAt(162.0f), at163);
    glDeleteQueries(1, &query);
}

TEST_F(Schedule, FadeRisesLinearlyToWhiteAtOneSixtyEight) {
    hideAmbient();
    struct Case {
        float t;
        int grey;
    } cases[] = {{163.0f, 0}, {164.0f, 51}, {165.5f, 128}, {167.0f, 204}, {168.0f, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        frameAt(c.t);
        // Black background and black silhouettes alike under the veil.
        EXPECT_RGB_NEAR(viewPixel(-3.5f, 2.5f), c.grey, c.grey, c.grey, 1);
        EXPECT_RGB_NEAR(viewPixel(-2.0f, -2.0f), c.grey, c.grey, c.grey, 1);
    }
}

TEST_F(Schedule, FadeOpacityIsWorkedOutInDoubleAndNarrowedOnce) {
    // The feedback buffer gives the fade quad's colour as the float it was given,
    // so a quotient rounded to float before the subtraction shows as a wrong value
    // (163 s plus one step of t is such a moment).
    std::vector<GLfloat> feedback(1 << 16);
    for (float t : {after(163.0f), 163.1f, 165.3f, 167.77f}) {
        SCOPED_TRACE(t);
        glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D_COLOR, feedback.data());
        glRenderMode(GL_FEEDBACK);
        frameAt(t);
        GLint used = glRenderMode(GL_RENDER);
        ASSERT_GT(used, 0);
        // The fade is the last thing drawn: its last vertex ends the buffer.
        GLfloat alpha = feedback[static_cast<size_t>(used) - 1];
        EXPECT_EQ(alpha, static_cast<float>(1.0 - (168.0 - t) / 5.0));
    }
}

TEST_F(Schedule, OneSixtyEightIsStillTheMainSequence) {
    frameAt(168.0f);
    EXPECT_EQ(spectrumReads, 1);
    EXPECT_FALSE(creditsStarted);
    frameAt(after(168.0f));
    EXPECT_TRUE(creditsStarted);
    EXPECT_EQ(spectrumReads, 1) << "the credits do not read the spectrum";
    // Even a loud spectrum starts nothing now.
    scripted[67] = 1.0f;
    frameAt(169.0f);
    EXPECT_EQ(spectrumReads, 1);
    EXPECT_FALSE(scoreFlash.active);
}

TEST_F(Schedule, FirstCreditsFrameIsBlackThenNearWhite) {
    frameAt(168.5f, 0.02f);
    EXPECT_RGB_NEAR(pixelAt(5, 595), 0, 0, 0, 0);
    frameAt(168.52f, 0.02f);
    EXPECT_RGB_NEAR(pixelAt(5, 595), 249, 246, 255, 0);
    frameAt(170.0f, 0.02f);
    EXPECT_RGB_NEAR(pixelAt(5, 595), 249, 246, 255, 0);
}

TEST_F(Schedule, CreditsStartOnceWhateverTheFrameRate) {
    for (float dt : {0.001f, 1 / 60.0f, 0.3f}) {
        SCOPED_TRACE(dt);
        freshEffects();
        scoreAmbient.start();
        scoreNoise.start();
        float firstCreditsTime = -1;
        std::uint32_t stateAfterStart = 0;
        for (int frame = -5; frame < 25; ++frame) {
            float t = 168.0f + frame * dt;
            bool before = creditsStarted;
            frameAt(t, dt);
            if (!before && creditsStarted) {
                firstCreditsTime = t;
                stateAfterStart = canopy::randState();
            }
        }
        ASSERT_GT(firstCreditsTime, 168.0f);
        EXPECT_LE(firstCreditsTime, 168.0f + dt * 1.01f);
        EXPECT_EQ(scoreCredits.startTime, static_cast<float>(kDemoStart + firstCreditsTime));
        EXPECT_EQ(canopy::randState(), stateAfterStart) << "no later start drew again";
    }
}

TEST_F(Schedule, EndIsAskedOnlyAfterOneSeventyEight) {
    frameAt(178.0f);
    EXPECT_TRUE(running);
    frameAt(after(178.0f));
    EXPECT_FALSE(running) << "the frame past 178 s still draws the credits, then ends";
    EXPECT_RGB_NEAR(pixelAt(5, 595), 249, 246, 255, 0);
}

namespace {

using canopy::ScoreLayer;

// Draws the frame at demo time t as the layers listed say, each through its own
// effect, from the score's state as the frame began: the spectrum read and the
// accents started, the clear, then the layers back to front. The fade's veil is
// the one piece of drawing of the schedule's own.
void drawListed(const std::vector<canopy::DrawnLayer>& layers, float t, float dt) {
    canopy::setManualClock(kDemoStart + t);
    spectrum = scripted;
    spectrumTriggers();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const canopy::DrawnLayer& layer : layers) {
        switch (layer.layer) {
        case ScoreLayer::BeamsAndSprites:
            scoreAmbient.draw(dt);
            break;
        case ScoreLayer::Disc1:
            scoreCircles[0].draw(dt);
            break;
        case ScoreLayer::Disc2:
            scoreCircles[1].draw(dt);
            break;
        case ScoreLayer::Shadow1:
            scoreGradients[0].draw(dt);
            break;
        case ScoreLayer::Shadow2:
            scoreGradients[1].draw(dt);
            break;
        case ScoreLayer::Trees:
            scoreTree.draw(dt);
            break;
        case ScoreLayer::Grain:
            scoreNoise.draw(dt);
            break;
        case ScoreLayer::Flash:
            scoreFlash.draw(dt);
            break;
        case ScoreLayer::FadeToWhite:
            glPushAttrib(kAllAttribBits);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(1, 1, 1, static_cast<float>(1.0 - (168.0 - t) / 5.0));
            drawScreenQuad();
            glPopAttrib();
            break;
        case ScoreLayer::Credits:
            ADD_FAILURE() << "no credits in the main sequence";
            break;
        }
    }
}

std::string layerText(const std::vector<canopy::DrawnLayer>& layers) {
    static const std::map<ScoreLayer, const char*> names = {
        {ScoreLayer::BeamsAndSprites, "ambient"},
        {ScoreLayer::Disc1, "disc1"},
        {ScoreLayer::Disc2, "disc2"},
        {ScoreLayer::Shadow1, "shadow1"},
        {ScoreLayer::Shadow2, "shadow2"},
        {ScoreLayer::Trees, "trees"},
        {ScoreLayer::Grain, "grain"},
        {ScoreLayer::Flash, "flash"},
        {ScoreLayer::FadeToWhite, "fade"},
        {ScoreLayer::Credits, "credits"}};
    std::string text;
    for (const canopy::DrawnLayer& l : layers)
        text += std::string(text.empty() ? "" : " ") + names.at(l.layer) + (l.gliding ? "~" : "");
    return text;
}

} // namespace

// The list of layers is what runSchedule draws: drawn again from the same state,
// layer by layer as the list names them, the frame comes out the same to the
// byte. Wrong order, a layer too many (a disc before its time, an effect that
// ended in the frame) or one missing would each change the picture.
TEST_F(Schedule, DrawnLayersAreTheLayersTheFrameDraws) {
    struct Case {
        const char* name;
        float t;
        float accent, second; // bands 67 and 72 this frame
        float discStarted;    // demo seconds before t that disc 2 started; < 0 never
        float flashStarted;   // the same for the flash
        const char* layers;   // ~: gliding
    } cases[] = {
        {"quiet", 30.0f, 0, 0, -1, -1, "ambient trees grain"},
        {"an accent before the discs' time", 3.0f, 0.3f, 0, -1, -1,
         "ambient~ shadow1 shadow2 trees grain flash"},
        {"both bands", 20.0f, 0.3f, 0.3f, -1, -1,
         "ambient~ disc1 disc2 shadow1 shadow2 trees grain flash"},
        {"disc 2 on its way", 50.0f, 0, 0, 0.5f, -1, "ambient disc2 trees grain"},
        {"disc 2 and the flash ending", 50.0f, 0, 0, 1.5f, 0.7f, "ambient trees grain"},
        {"the flash on its way", 50.0f, 0, 0, -1, 0.3f, "ambient trees grain flash"},
        {"the fade", 165.5f, 0.3f, 0, -1, -1,
         "ambient~ disc1 shadow1 shadow2 trees grain flash fade"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshEffects();
        std::fill(std::begin(scripted), std::end(scripted), 0.0f);
        scripted[67] = c.accent;
        scripted[72] = c.second;
        scripted[162] = 0.1f; // below its level: a visible grain and no coin for the flash
        canopy::setManualClock(kDemoStart);
        scoreAmbient.start();
        scoreNoise.start();
        frameAt(c.t - 0.25f, 0.25f); // the ambient layer has drawn before
        if (c.discStarted >= 0) {
            canopy::setManualClock(kDemoStart + c.t - c.discStarted);
            scoreCircles[1].start();
        }
        if (c.flashStarted >= 0) {
            canopy::setManualClock(kDemoStart + c.t - c.flashStarted);
            scoreFlash.start();
        }
        // Both frames start from the identity the trees leave in the model-view matrix.
        glLoadIdentity();
        const canopy::ScoreSnapshot before = canopy::ScoreSnapshot::capture();

        frameAt(c.t, 0.02f);
        const std::vector<std::uint8_t> drawn = readPixels();
        const std::vector<canopy::DrawnLayer> layers = canopy::drawnLayers(c.t);
        EXPECT_EQ(layerText(layers), c.layers);

        before.restore();
        glLoadIdentity();
        drawListed(layers, c.t, 0.02f);
        EXPECT_TRUE(readPixels() == drawn) << "the listed layers draw another picture";
    }
}

TEST_F(Schedule, DrawnLayersInTheCreditsAreTheCreditsOnceStarted) {
    EXPECT_TRUE(canopy::drawnLayers(170.0f).empty()) << "before the first credits frame";
    frameAt(170.0f, 0.02f);
    EXPECT_EQ(layerText(canopy::drawnLayers(170.0f)), "credits");
    EXPECT_EQ(layerText(canopy::drawnLayers(168.0f)), "ambient trees grain fade")
        << "168 s is still the main sequence";
}

namespace {
std::vector<float> loopTimes;
void scheduleAndTick(float t, float dt) {
    loopTimes.push_back(t);
    runSchedule(t, dt);
    canopy::setManualClock(canopy::readClock() + 1 / 30.0);
}
bool neverEscape() {
    return false;
}
} // namespace

TEST_F(Schedule, LoopEndsAfterTheFramePastOneSeventyEight) {
    shutdownDemo();
    loopTimes.clear();
    canopy::setManualClock(0.0);
    canopy::ShellOptions options = shellOptions();
    options.shell.frame = scheduleAndTick;
    options.shell.escapePressed = neverEscape;
    options.startTime = 177.5;
    ASSERT_TRUE(openShell(options));
    canopy::frameLoop();
    ASSERT_GE(loopTimes.size(), 2u);
    EXPECT_GT(loopTimes.back(), 178.0f);
    EXPECT_LE(loopTimes[loopTimes.size() - 2], 178.0f);
    EXPECT_NEAR(static_cast<double>(loopTimes.size()), 16, 1);
    EXPECT_TRUE(creditsStarted);
}

// Every resource loadDemo makes, with the GL texture names among them.
struct Loaded {
    std::vector<const void*> objects;
    std::vector<GLuint> textures;
};

Loaded loadedResources() {
    Loaded r;
    for (const Texture* t : {treeTexture1, treeTexture2, ambientTexture, circleTexture,
                             gradientTexture, creditTexture}) {
        r.objects.push_back(t);
        if (t)
            r.textures.push_back(t->id);
    }
    r.objects.insert(r.objects.end(), {ambientMoveTimeLine, circleBlendTimeLine, circleMoveTimeLine,
                                       creditMesh, demoFont});
    if (demoFont)
        r.textures.push_back(demoFont->texture->id);
    r.textures.push_back(noiseTextureId);
    return r;
}

// The score loaded, run through every section and released, twice in one process:
// the second load must not find the first one's resources, nor leave any of them
// behind once released. In the address-sanitizer build LeakSanitizer checks the
// heap as well, here and again when the process ends.
TEST_F(Schedule, LoadRunAndReleaseTwiceLeavesNothingBehind) {
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        if (pass == 2)
            canopy::startScore(canopy::scoreState.start); // loads again: the first was released
        const Loaded loaded = loadedResources();
        for (const void* object : loaded.objects)
            ASSERT_NE(object, nullptr);
        for (GLuint id : loaded.textures)
            EXPECT_TRUE(glIsTexture(id)) << id;

        scripted[67] = 0.3f; // accents, so every effect draws
        scripted[162] = 0.3f;
        for (float t = 0.0f; t <= 179.0f; t += 1.75f)
            frameAt(t, 1.75f);
        EXPECT_FALSE(running);

        canopy::releaseDemo();
        for (const void* object : loadedResources().objects)
            EXPECT_EQ(object, nullptr);
        for (GLuint id : loaded.textures)
            EXPECT_FALSE(glIsTexture(id)) << id;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        canopy::releaseDemo(); // a second release finds nothing to free
        running = true;
    }
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaks listed above";
#endif
}
