// The soundtrack's score and its sequencer: chords, bell ostinati, drums, bass,
// pads, plucked arpeggios and a lead, laid out bar by bar to follow the
// presentation (an opening before the discs join at 4.6 s, grooves, a
// breakdown, a climax, a closing for the fade at 163 s and the credits at
// 168 s, and an ending that has faded to silence before the score ends at
// 178 s), then mixed and limited.
//
// Written for the analyser and the score's trigger bands (facts/cues.h): a
// high F#6 bell strikes each bar's downbeat and its octave partial lifts the
// accent band (67); G6 bells and claves lift the second disc's band (72); an
// open hat right after the downbeat carries a partial at the centre of the
// grain band (162). The piece is tuned to A4 = 432 Hz so that F#7 (2906 Hz)
// and G7 (3079 Hz) fall half a band from the centres of bands 67 and 72 alike.
// The running bell ostinato stays clear of F#6 and G6, so only the accents
// reach the levels, and the grain band's splash falls inside the flash that
// the downbeat has just started.
#include "music.h"

#include "audio/audio_analysis.h"
#include "facts/cues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace canopy::datagen {

namespace {

constexpr double kBar = 2.3; // seconds: 104.35 beats a minute
constexpr double kSixteenth = kBar / 16.0;
constexpr double kEighth = kBar / 8.0;
// The piece is as long as the score. Its last chord is struck at the bar
// before the end and the whole mix fades out under it, silent a little before
// the presentation ends.
constexpr double kLength = canopy::score::kEndAfter;
constexpr int kLastChordBar = 76;      // 174.8 s
constexpr double kFadeOutFrom = 175.2; // seconds
constexpr double kSilentFrom = 177.6;  // seconds
// The centre frequency of analyser band k.
constexpr double bandHz(int k) {
    return static_cast<double>(k) * canopy::kAnalysisRate / canopy::kSpectrumWindow;
}
constexpr double kSecondAccentHz = bandHz(canopy::score::kSecondAccent.band);
constexpr double kGrainHz = bandHz(canopy::score::kHigh.band);

// "F#6" -> 90. Octave 4 holds middle C (60).
int noteNumber(const std::string& name) {
    static const int kSteps[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    int pc = kSteps[name[0] - 'A'];
    size_t i = 1;
    if (i < name.size() && name[i] == '#') {
        ++pc;
        ++i;
    }
    return 12 * (std::stoi(name.substr(i)) + 1) + pc;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

struct Chord {
    const char* name;
    const char* bass;  // root, low
    const char* pad;   // voicing
    const char* arp;   // tones for the plucked arpeggio
    const char* bells; // the one-bar bell ostinato, eight eighths
};

// The ostinati never touch F#6 or G6, which are kept for the accents.
const Chord kChords[] = {
    {"Bm", "B1", "F#3 B3 D4 F#4", "B3 F#4 B4 D5 F#5", "B5 F#5 D6 F#5 C#6 B5 D6 F#5"},
    {"G", "G1", "G3 B3 D4 F#4", "G3 D4 G4 B4 F#5", "B5 G5 D6 G5 B5 A5 D6 G5"},
    {"D", "D2", "F#3 A3 D4 F#4", "D4 A4 D5 F#5 A5", "A5 F#5 D6 F#5 A5 E6 D6 F#5"},
    {"A", "A1", "E3 A3 C#4 E4", "A3 E4 A4 C#5 E5", "E6 A5 C#6 A5 E6 D6 C#6 A5"},
    {"Em", "E2", "E3 G3 B3 D4", "E4 B4 E5 G5 B5", "E6 B5 G5 B5 D6 B5 E6 G5"},
    {"F#", "F#1", "F#3 A#3 C#4 E4", "F#3 C#4 F#4 A#4 C#5", "C#6 A#5 F#5 A#5 E6 C#6 A#5 F#5"},
};

const Chord& chord(const std::string& name) {
    for (const Chord& c : kChords)
        if (name == c.name)
            return c;
    return kChords[0];
}

enum class Style {
    Opening,
    Awakening,
    Groove,
    GrooveLead,
    GrooveDrive,
    Breakdown,
    Build,
    Climax,
    Unwind,
    Closing,
    Credits
};

struct Section {
    const char* name;
    int firstBar;
    int bars;
    Style style;
    bool busy;
    const char* chords; // one per bar, repeated to fill the section
};

constexpr Section kSections[] = {
    {"opening", 0, 2, Style::Opening, false, "Bm"},
    {"awakening", 2, 8, Style::Awakening, true, "Bm G D A"},
    {"groove", 10, 8, Style::Groove, true, "Bm G D A"},
    {"groove+lead", 18, 8, Style::GrooveLead, true, "Bm Em G F#"},
    {"drive", 26, 8, Style::GrooveDrive, true, "G A Bm Bm G A Em F#"},
    {"breakdown", 34, 8, Style::Breakdown, false, "G D Em Bm G D Em F#"},
    {"build", 42, 4, Style::Build, true, "G A Em F#"},
    {"climax", 46, 16, Style::Climax, true, "Bm G D A Em G D F#"},
    {"unwind", 62, 8, Style::Unwind, true, "Bm G D A"},
    {"closing", 70, 3, Style::Closing, false, "G A Bm"},
    {"credits", 73, 5, Style::Credits, false, "Bm"},
};

// The arrangement follows the score: the discs join as the opening ends, the
// closing leads into the fade, the credits' music starts in the bar before the
// credits, and the piece ends with the presentation, in silence.
constexpr double sectionStart(const char* name) {
    for (const Section& s : kSections)
        if (std::string_view(s.name) == name)
            return s.firstBar * kBar;
    return -1.0;
}
constexpr bool near(double a, double b) {
    return a - b < 1e-3 && b - a < 1e-3;
}
static_assert(near(sectionStart("awakening"), canopy::score::kCirclesFrom));
static_assert(sectionStart("closing") < canopy::score::kFadeFrom);
static_assert(sectionStart("credits") <= canopy::score::kCreditsFrom &&
              sectionStart("credits") > canopy::score::kCreditsFrom - kBar);
static_assert(near(kLastChordBar * kBar, 174.8) && kLastChordBar * kBar < kFadeOutFrom);
static_assert(kFadeOutFrom < kSilentFrom && kSilentFrom <= kLength - 0.4);

// The lead's lines: "note:eighths" per bar, one bar per chord of the section.
const char* const kClimaxLead[] = {
    "B4:3 C#5:1 D5:2 F#5:2", "G5:4 F#5:2 D5:2", "A5:3 G5:1 F#5:2 E5:2", "E5:6 C#5:2",
    "B4:3 E5:1 G5:2 B5:2",   "D6:4 B5:2 G5:2",  "A5:3 F#5:1 D5:2 E5:2", "F#5:4 E5:2 C#5:2"};
const char* const kCalmLead[] = {"F#5:4 D5:2 B4:2", "G5:4 E5:4", "D5:2 G5:2 B5:4",
                                 "A#5:4 C#6:2 A#5:2"};

class Composer {
  public:
    explicit Composer(Mix& mix) : mix_(mix) {}

    void play(const Section& s) {
        const std::vector<std::string> progression = words(s.chords);
        for (int b = 0; b < s.bars; ++b) {
            const int bar = s.firstBar + b;
            const Chord& c = chord(progression[static_cast<size_t>(b) % progression.size()]);
            bar_ = bar;
            playBar(s, b, c);
        }
    }

    const std::vector<double>& kicks() const { return kicks_; }

  private:
    double at(int slot16) const { return bar_ * kBar + slot16 * kSixteenth; }
    std::uint64_t seed(int salt) const {
        return (static_cast<std::uint64_t>(bar_) << 20) ^ static_cast<std::uint64_t>(salt) ^
               0x5EEDull;
    }

    void kickAt(int slot, float v) {
        kick(mix_, at(slot), v);
        kicks_.push_back(at(slot));
    }

    // One bar of closed hats: 'h' a hat, 'g' a ghost, '.' none. Their sheen
    // stays under the grain band's level: only the grain flickers with them.
    void hats(const char* pattern, float v = 1.0f) {
        for (int s = 0; s < 16; ++s) {
            if (pattern[s] == 'h' || pattern[s] == 'g') {
                const bool full = pattern[s] == 'h';
                hat(mix_, at(s), (full ? 0.22f : 0.11f) * v, (full ? 0.11f : 0.04f) * v, kGrainHz,
                    false, seed(s * 7 + 1));
            }
        }
    }

    // The open hat after an accent: its sheen takes the grain band over its level.
    void splash(int slot16, float v = 1.0f) {
        hat(mix_, at(slot16), 0.3f * v, 0.34f * v, kGrainHz, true, seed(slot16 * 7 + 3));
    }

    // The accents: F#6 (the accent band) or G6 (the second disc's), by eighth of the bar.
    void accent(int slot8, bool first, float scale = 1.0f) {
        bell(mix_, bar_ * kBar + slot8 * kEighth, noteNumber(first ? "F#6" : "G6"), 0.185f * scale,
             first ? 0.1f : -0.1f);
    }

    void bellsAt(const Chord& c, const std::vector<int>& slots, float scale = 1.0f) {
        const std::vector<std::string> notes = words(c.bells);
        for (int slot : slots) {
            const int n = noteNumber(notes[static_cast<size_t>(slot)]);
            bell(mix_, bar_ * kBar + slot * kEighth, n, 0.09f * scale, (slot % 2) ? 0.35f : -0.35f);
        }
    }

    void padChord(const Chord& c, float level, float brightness, double attack = 0.9,
                  double bars = 1.0) {
        // A little more body than the levels below say: the pads carry the low mids.
        for (const std::string& n : words(c.pad))
            padNote(mix_, bar_ * kBar, bars * kBar, noteNumber(n), level * 1.25f, brightness,
                    attack);
    }

    void bassLine(const Chord& c, const char* pattern, float level) {
        // pattern: 16 characters, 'R' root, 'O' octave up, 'F' fifth, '.' rest
        const int root = noteNumber(c.bass) + 12;
        for (int s = 0; s < 16; ++s) {
            int n = -1;
            if (pattern[s] == 'R')
                n = root;
            else if (pattern[s] == 'O')
                n = root + 12;
            else if (pattern[s] == 'F')
                n = root + 7;
            if (n < 0)
                continue;
            int len = 1;
            while (s + len < 16 && pattern[s + len] == '-')
                ++len;
            bassNote(mix_, at(s), len * kSixteenth * 0.9, n, level);
        }
    }

    void arpeggio(const Chord& c, int step, float level) {
        static const int kOrder[16] = {0, 2, 1, 3, 2, 4, 3, 1, 0, 2, 1, 3, 4, 2, 3, 1};
        const std::vector<std::string> tones = words(c.arp);
        for (int s = 0; s < 16; s += step) {
            const int n = noteNumber(tones[static_cast<size_t>(kOrder[s]) % tones.size()]);
            const float accent = (s % 4 == 0) ? 1.0f : 0.75f;
            pluck(mix_, at(s), n, level * accent, (s / step) % 2 ? 0.45f : -0.45f, seed(s + 100));
        }
    }

    void lead(const char* line, float level) {
        int slot = 0;
        for (const std::string& w : words(line)) {
            const size_t colon = w.find(':');
            const int len = std::stoi(w.substr(colon + 1));
            leadNote(mix_, bar_ * kBar + slot * kEighth, len * kEighth * 0.92,
                     noteNumber(w.substr(0, colon)), level);
            slot += len;
        }
    }

    void playBar(const Section& s, int b, const Chord& c) {
        const bool last = b == s.bars - 1;
        // G6 is a seventh, a third or a fourth over most chords; over F# it
        // would clash, so that bar leaves the second disc's band to the claves.
        const bool gFits = std::string(c.name) != "F#";
        switch (s.style) {
        case Style::Opening:
            if (b == 0) {
                padChord(chord("Bm"), 0.04f, 0.25f, 2.5, s.bars);
                padNote(mix_, 0.0, s.bars * kBar, noteNumber("C#5"), 0.025f, 0.25f, 2.5);
                // The first bell a beat in, after the pad has begun to swell.
                accent(2, true, 0.9f);
                bellsAt(c, {4, 6}, 0.8f);
            } else {
                bellsAt(c, {0, 2}, 0.8f);
                accent(4, false, 0.9f);
                noiseSwell(mix_, bar_ * kBar, kBar, 0.06f, seed(3));
            }
            break;
        case Style::Awakening:
            padChord(c, 0.04f, 0.35f);
            bassLine(c, "R-------R---.-F-", 0.18f);
            kickAt(0, 0.5f);
            kickAt(8, 0.45f);
            snare(mix_, at(12), 0.2f, seed(12));
            hats("....h...h..gh...");
            accent(0, true);
            splash(2, 0.95f);
            if (gFits)
                accent(5, false);
            bellsAt(c, {2, 4, 6});
            break;
        case Style::Groove:
        case Style::GrooveLead:
        case Style::GrooveDrive:
        case Style::Unwind: {
            const bool drive = s.style == Style::GrooveDrive;
            const bool unwind = s.style == Style::Unwind;
            padChord(c, 0.038f, drive ? 0.5f : 0.4f);
            bassLine(c, drive ? "R-.RO-.R-.RF-.O." : "R--.--R-.-R-.-F-", 0.19f);
            kickAt(0, 0.5f);
            kickAt(7, 0.4f);
            kickAt(10, 0.45f);
            if (!unwind) {
                snare(mix_, at(4), 0.26f, seed(4));
                snare(mix_, at(12), 0.26f, seed(12));
                for (int k : {3, 11})
                    clave(mix_, at(k), 0.12f, kSecondAccentHz);
            }
            hats(unwind ? "....h.g.h.g.h.gh" : "g.g.hgg.hggghggh");
            accent(0, true);
            splash(2);
            if (gFits)
                accent(5, false);
            arpeggio(c, drive ? 1 : 2, 0.07f);
            if (s.style == Style::GrooveLead) {
                lead(kCalmLead[b % 4], 0.1f);
                bellsAt(c, {2, 4, 6}, 0.9f);
            } else {
                bellsAt(c, {1, 2, 3, 4, 6, 7}, unwind ? 0.85f : 1.0f);
            }
            if (last && !unwind)
                for (int k = 12; k < 16; ++k)
                    snare(mix_, at(k), 0.12f + 0.03f * (k - 12), seed(40 + k));
            break;
        }
        case Style::Breakdown:
            padChord(c, 0.045f, 0.3f, 1.2);
            bassNote(mix_, at(0), kBar * 0.95, noteNumber(c.bass) + 12, 0.12f);
            arpeggio(c, 4, 0.06f);
            bellsAt(c, {2, 4, 6}, 0.9f);
            accent(0, true, 0.95f);
            if (gFits)
                accent(4, false, 0.95f);
            if (std::string(c.name) == "Em")
                accent(7, false, 0.9f);
            if (last)
                noiseSwell(mix_, bar_ * kBar, kBar, 0.08f, seed(5));
            break;
        case Style::Build: {
            padChord(c, 0.04f, 0.4f + 0.1f * b);
            bassLine(c, "R-R-R-R-R-R-R-R-", 0.17f);
            for (int k = 0; k < 16; k += 4)
                kickAt(k, 0.35f + 0.04f * b);
            hats("....h...h...h..h");
            clave(mix_, at(11), 0.11f, kSecondAccentHz);
            const int step = b < 2 ? 4 : (b < 3 ? 2 : 1);
            for (int k = 0; k < 16; k += step)
                snare(mix_, at(k), 0.08f + 0.045f * b + 0.006f * k, seed(60 + k));
            accent(0, true);
            splash(2);
            if (gFits)
                accent(5, false);
            bellsAt(c, {2, 4, 6});
            arpeggio(c, 2, 0.05f + 0.01f * b);
            if (last)
                noiseSwell(mix_, bar_ * kBar, kBar, 0.1f, seed(6));
            break;
        }
        case Style::Climax:
            padChord(c, 0.042f, 0.6f);
            bassLine(c, "R-OR-.O-R-OR-FO-", 0.2f);
            for (int k = 0; k < 16; k += 4)
                kickAt(k, 0.5f);
            if (b % 2)
                kickAt(14, 0.35f);
            snare(mix_, at(4), 0.3f, seed(4));
            snare(mix_, at(12), 0.3f, seed(12));
            hats("g.g.hgg.g.g.hggh", 1.1f);
            clave(mix_, at(3), 0.12f, kSecondAccentHz);
            // Two accents a bar at the peak of the piece.
            accent(0, true);
            splash(2);
            if (b % 2) {
                accent(4, true);
                splash(10, 0.95f);
            }
            if (gFits)
                accent(5, false);
            arpeggio(c, 2, 0.06f);
            lead(kClimaxLead[b % 8], 0.11f);
            bellsAt(c, {2, 6}, 0.9f);
            break;
        case Style::Closing:
            padChord(c, 0.045f, 0.3f, 1.0);
            bassNote(mix_, at(0), kBar, noteNumber(c.bass) + 12, 0.12f);
            bellsAt(c, {2, 4, 6}, 0.85f);
            accent(0, true, 0.95f);
            accent(4, false, 0.9f);
            arpeggio(c, 4, 0.05f);
            break;
        case Style::Credits:
            // One long chord under the credits, the bells slowing to a halt on
            // a last low B chord, which rings out as the mix fades. (The pads'
            // attacks do not depend on their lengths, so the bars before the
            // ending sound as they always have.)
            if (b == 0) {
                padChord(c, 0.045f, 0.28f, 1.5, 3.5);
                padNote(mix_, bar_ * kBar, 3.5 * kBar, noteNumber("C#5"), 0.022f, 0.28f, 3.0);
                bassNote(mix_, at(0), 3.0 * kBar, noteNumber("B1") + 12, 0.12f);
            }
            if (bar_ < kLastChordBar) {
                accent(0, true, 0.85f - 0.1f * b);
                bellsAt(c, b < 2 ? std::vector<int>{2, 4} : std::vector<int>{4}, 0.8f - 0.1f * b);
            } else if (bar_ == kLastChordBar) {
                accent(0, true, 0.85f - 0.1f * b);
                for (const char* n : {"B3", "F#4", "B4", "D5"})
                    bell(mix_, at(0), noteNumber(n), 0.06f, 0.0f);
            }
            break;
        }
    }

    Mix& mix_;
    int bar_ = 0;
    std::vector<double> kicks_;
};

} // namespace

Music renderMusic(double seconds) {
    const double length = seconds > 0.0 ? std::min(seconds, kLength) : kLength;
    const size_t frames = static_cast<size_t>(length * kMusicRate);
    Mix mix(frames);
    Composer composer(mix);
    Music music;
    for (const Section& s : kSections) {
        const double start = s.firstBar * kBar;
        if (start >= length)
            break;
        composer.play(s);
        music.parts.push_back(
            {s.name, start, std::min(length, (s.firstBar + s.bars) * kBar), s.busy});
    }
    music.parts.back().end = length;

    // Mix: the pads and bass breathe with the kick; one shared room.
    duck(mix.ducked, composer.kicks(), 0.4f);
    Stereo& master = mix.dry;
    for (size_t i = 0; i < frames; ++i) {
        master.left[i] += mix.ducked.left[i];
        master.right[i] += mix.ducked.right[i];
    }
    mix.ducked = Stereo(0);
    reverb(mix.send, master, 0.82f, 0.45f, 1.0f);
    mix.send = MonoSend(0);
    highPass(master);
    // Under the last chord the mix fades out, the room's tail with it, so the
    // piece ends in silence before the score does.
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        if (t > kFadeOutFrom) {
            const float g =
                static_cast<float>(std::max(0.0, (kSilentFrom - t) / (kSilentFrom - kFadeOutFrom)));
            master.left[i] *= g * g;
            master.right[i] *= g * g;
        }
    }
    music.limiterCut = limit(master, 0.89f);
    music.left = std::move(master.left);
    music.right = std::move(master.right);
    return music;
}

} // namespace canopy::datagen
