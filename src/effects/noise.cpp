// The noise layer: the pool, the strided walk that rebuilds the grain, and the
// full-screen draw. Needs a current GL context, the generator and the clock.
#include "effects/noise.h"

#include "effects/fx_common.h"
#include "platform/random.h"

#include <cstring>

GLuint noiseTextureId = 0;
unsigned char noiseImage[kNoiseImageBytes];
unsigned char noisePool[kNoisePoolBytes];
int noisePos = 0;
int noiseStride = 0;
int noiseStepRange = 100;

namespace {

constexpr float kRegenInterval = 0.02f; // seconds between rebuilds, at most one per frame
constexpr unsigned kPoolMask = kNoisePoolBytes - 1;

static_assert((kNoisePoolBytes & kPoolMask) == 0, "the walk wraps by mask");
static_assert(kNoiseImageBytes % kNoisePoolBytes == 0, "the walk repeats whole");

void uploadNoiseImage() {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, kNoiseSize, kNoiseSize, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 noiseImage);
}

} // namespace

void makeNoiseTexture() {
    glGenTextures(1, &noiseTextureId);
    glBindTexture(GL_TEXTURE_2D, noiseTextureId);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    uploadNoiseImage();
    for (unsigned char& value : noisePool)
        value = static_cast<unsigned char>(canopy::nextRandom() % 160 + 16);
    noiseStepRange = 100;
    noisePos = 0;
}

void rebuildNoiseImage() {
    noiseStride = noiseStride + canopy::nextRandom() % noiseStepRange + 1;
    // Byte k is pool[(pos + k * stride) mod 32768]. After 32768 bytes the walk is
    // back where it began (32768 * stride is 0 mod 32768), so the image is the
    // first 32768 bytes over again: walk those, copy the rest.
    unsigned p = static_cast<unsigned>(noisePos) & kPoolMask;
    unsigned stride = static_cast<unsigned>(noiseStride) & kPoolMask;
    for (int i = 0; i < kNoisePoolBytes; ++i) {
        noiseImage[i] = noisePool[p];
        p = (p + stride) & kPoolMask;
    }
    for (int copied = kNoisePoolBytes; copied < kNoiseImageBytes; copied += kNoisePoolBytes)
        std::memcpy(noiseImage + copied, noiseImage, kNoisePoolBytes);
    // The position after the last of the 262144 steps: the same as after 32768.
    noisePos = static_cast<int>(p);
}

void noise0Fragment::start() {
    // Well past 0.02 s at start-up, so the first draw rebuilds.
    regenTimer = effectClock();
    alpha = 0.4f;
    active = true;
}

void noise0Fragment::draw(float dt) {
    glPushAttrib(kAllAttribBits);
    glPushMatrix();
    glLoadIdentity();

    regenTimer = regenTimer + dt;
    if (regenTimer > kRegenInterval) {
        rebuildNoiseImage();
        regenTimer = 0;
    }

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, noiseTextureId);
    uploadNoiseImage();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    // GL clamps an alpha above 1.
    glColor4f(1, 1, 1, alpha);
    glBegin(GL_QUADS);
    glTexCoord2f(1, 0);
    glVertex2f(-4, -3);
    glTexCoord2f(0, 0);
    glVertex2f(4, -3);
    glTexCoord2f(0, 1);
    glVertex2f(4, 3);
    glTexCoord2f(1, 1);
    glVertex2f(-4, 3);
    glEnd();

    glPopMatrix();
    glPopAttrib();
}

void noise0Fragment::release() {
    glDeleteTextures(1, &noiseTextureId); // name 0, before a load or after a release, is ignored
    noiseTextureId = 0;
    active = false;
}
