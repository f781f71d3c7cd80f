// The overlay's layout: the readout's rows (text flowed into the panel's width,
// a band's bar beside its label when it fits, the frame graph with its guides),
// ranked and fitted to the window's height, then placed in window pixels.
// Needs no GL.
#include "driver/live/overlay_layout.h"

#include "driver/live/key_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace canopy {

namespace {

constexpr int kLinesInWindow = 43;   // the text's em is this share of the 4:3 box's height
constexpr float kPanelEms = 24;      // the panel's widest, in ems: a band and its bar on one row
constexpr float kKeyListEms = 32;    // the same with the key list, one key a row
constexpr const char* kDot = "\xB7"; // the middle dot, in the font's Latin-1 codes

std::string formatNumber(const char* format, double value) {
    char s[64];
    std::snprintf(s, sizeof s, format, value);
    return s;
}

// One piece of a row: a run of text, a band's bar, or the frame graph. A bar or
// the graph stretches over what the row leaves.
struct Item {
    enum Kind { Text, Bar, Graph } kind = Text;
    std::string text;
    OverlayInk ink = OverlayInk::Text;
    float width = 0; // text: its width; a bar or the graph: the least it takes
    int band = 0;
};

struct Row {
    std::vector<Item> items;
    int lines = 1;       // rows of text it is high
    bool joined = false; // goes on from the row above: kept or left out with it
};

// Rows that are kept or left out together; the lowest `rank` is left out first.
struct Block {
    std::vector<Row> rows;
    int rank = 0;
    bool kept = true;
    bool partial = false; // may keep the rows that fit (a list), not all or none
};

class Flow {
  public:
    Flow(const OverlayFont& font, float em, float width)
        : font_(font), width_(width), gap_(std::round(em / 2)) {}

    Item text(const std::string& s, OverlayInk ink = OverlayInk::Text) const {
        return {Item::Text, s, ink, overlayTextWidth(s, font_), 0};
    }
    float gap() const { return gap_; }
    // A space's width, between words of one list.
    float space() const {
        float w = overlayTextWidth(" ", font_);
        return w > 0 ? w : gap_ / 2;
    }
    float width() const { return width_; }

    // Items into rows no wider than the panel, breaking only between items; an
    // item wider than the panel goes on over rows of its words, joined to its
    // first. With `split` false such an item keeps one row to itself.
    std::vector<Row> flow(const std::vector<Item>& items, float gap, bool split = true) const {
        std::vector<Row> rows(1);
        float used = 0;
        for (const Item& whole : items) {
            bool first = true;
            for (const Item& item : split ? splitWide(whole) : std::vector<Item>{whole}) {
                float need = (rows.back().items.empty() ? 0 : gap) + item.width;
                if (!rows.back().items.empty() && used + need > width_) {
                    rows.emplace_back();
                    rows.back().joined = !first;
                    used = 0;
                    need = item.width;
                }
                rows.back().items.push_back(item);
                used += need;
                first = false;
            }
        }
        return rows;
    }

    // Text wider than the panel, as its words in runs that fit.
    std::vector<Item> splitWide(const Item& item) const {
        if (item.kind != Item::Text || item.width <= width_)
            return {item};
        std::vector<Item> parts;
        for (const std::string& line : wrapWords(item.text, width_))
            parts.push_back(text(line, item.ink));
        return parts;
    }

    // Words of `s` into rows of text no wider than `width`.
    std::vector<std::string> wrapWords(const std::string& s, float width) const {
        std::vector<std::string> lines(1);
        size_t at = 0;
        while (at <= s.size()) {
            size_t end = s.find(' ', at);
            if (end == std::string::npos)
                end = s.size();
            std::string word = s.substr(at, end - at);
            std::string joined = lines.back().empty() ? word : lines.back() + " " + word;
            if (!lines.back().empty() && overlayTextWidth(joined, font_) > width)
                lines.push_back(word);
            else
                lines.back() = joined;
            at = end + 1;
        }
        return lines;
    }

  private:
    const OverlayFont& font_;
    float width_;
    float gap_;
};

// A band's label and value, its bar and its threshold's label: one row when
// they fit with a bar of three glyphs, else the bar and threshold on a row of
// their own. The labels and values take the widest one's width, so the three
// bars line up.
std::vector<Row> bandRows(const Flow& f, const OverlayReadout& r, int index, float em) {
    auto label = [&f](const OverlayBand& b) {
        return f.text("band " + std::to_string(b.band) + " " + kDot + " " +
                      bandFrequencyText(b.band));
    };
    auto value = [&f](const OverlayBand& b) {
        return f.text(formatNumber("%.3f", b.value), b.lit ? OverlayInk::Notice : OverlayInk::Text);
    };
    const OverlayBand& b = r.bands[index];
    Item name = label(b), reading = value(b);
    for (const OverlayBand& other : r.bands) {
        name.width = std::max(name.width, label(other).width);
        reading.width = std::max(reading.width, value(other).width);
    }
    Item bar{Item::Bar, "", OverlayInk::Text, 3 * em, index};
    Item level = f.text(formatNumber("level %.2f", b.level), OverlayInk::Level);
    float together = name.width + reading.width + bar.width + level.width + 3 * f.gap();
    if (together <= f.width())
        return {Row{{name, reading, bar, level}, 1}};
    std::vector<Row> rows = f.flow({name, reading}, f.gap());
    rows.push_back(Row{{bar, level}, 1, true});
    return rows;
}

std::vector<Block> blocksOf(const OverlayReadout& r, const Flow& f, float em) {
    std::vector<Block> blocks;
    auto add = [&blocks](std::vector<Row> rows, int rank, bool partial = false) {
        if (!rows.empty() && !rows.front().items.empty())
            blocks.push_back({std::move(rows), rank, true, partial});
    };
    const float gap = f.gap();

    // Ranks: the higher, the longer it stays in a small window.
    std::vector<Item> top = {f.text(r.time + " / " + r.total), f.text(r.section, OverlayInk::Dim)};
    if (r.paused)
        top.push_back(f.text("PAUSED", OverlayInk::Notice));
    add(f.flow(top, gap), 100);

    if (r.keyList) {
        // The keys in one column, what they do in the next; in a narrow panel
        // each key on a row of its own with what it does below it.
        float keysWidth = 0;
        for (const KeyBinding& k : keyBindings())
            keysWidth = std::max(keysWidth, f.text(k.keys).width);
        const bool stacked = keysWidth + gap + 8 * em > f.width();
        std::vector<Row> rows;
        for (const KeyBinding& k : keyBindings()) {
            // A key and what it does stay together: its rows after the first
            // are joined to it.
            if (stacked) {
                rows.push_back(Row{{f.text(k.keys, OverlayInk::Notice)}, 1});
                for (const std::string& line : f.wrapWords(k.does, f.width()))
                    rows.push_back(Row{{f.text(line)}, 1, true});
                continue;
            }
            std::vector<std::string> lines = f.wrapWords(k.does, f.width() - keysWidth - gap);
            for (size_t i = 0; i < lines.size(); ++i) {
                Item keys = f.text(i == 0 ? k.keys : "", OverlayInk::Notice);
                keys.width = keysWidth;
                rows.push_back(Row{{keys, f.text(lines[i])}, 1, i > 0});
            }
        }
        add(rows, 50, true);
    } else {
        std::vector<Item> marks;
        if (!r.nextMark.empty())
            marks.push_back(f.text(r.nextMark));
        if (!r.loop.empty())
            marks.push_back(f.text(r.loop, OverlayInk::Notice));
        if (r.speed != 1.0)
            marks.push_back(f.text(formatNumber("speed %gx", r.speed), OverlayInk::Notice));
        if (r.muted)
            marks.push_back(f.text("muted", OverlayInk::Notice));
        add(f.flow(marks, gap), 90);

        add(f.flow({f.text("seed " + std::to_string(r.seed), OverlayInk::Dim),
                    f.text("sound " + r.sound, OverlayInk::Dim), f.text(r.levels, OverlayInk::Dim)},
                   gap),
            40);

        // The frame rate, then the graph three rows high with its guides'
        // labels beside it, each centred on its line.
        Item rate = f.text(formatNumber("%.0f fps", r.framesPerSecond));
        Item guides = f.text("60 fps", OverlayInk::Dim);
        Item graph{Item::Graph, "", OverlayInk::Text, 3 * em, 0};
        add({Row{{rate, graph, guides}, 3}}, 20);

        for (int i = 0; i < 3; ++i)
            add(bandRows(f, r, i, em), 80 - i * 5);

        std::vector<Item> names;
        for (size_t i = 0; i < r.effects.size(); ++i)
            names.push_back(f.text(r.effects[i] + (i + 1 < r.effects.size() ? "," : "")));
        if (!names.empty())
            names.insert(names.begin(), f.text("effects", OverlayInk::Dim));
        add(f.flow(names, f.space()), 30);
    }

    if (!r.status.empty())
        add(f.flow({f.text(r.status, OverlayInk::Notice)}, gap), 95);

    std::vector<Item> help;
    const std::string line = keyHelpLine();
    for (size_t at = 0; at < line.size();) {
        size_t end = line.find("  ", at);
        if (end == std::string::npos)
            end = line.size();
        help.push_back(f.text(line.substr(at, end - at), OverlayInk::Dim));
        at = end + 2;
    }
    // One line, and none under the list, which holds it all: what does not fit
    // a narrow window is left to the list, whole phrases only.
    std::vector<Row> helpRows = f.flow(help, gap, false);
    helpRows.resize(1);
    if (!r.keyList)
        add(helpRows, 100);
    return blocks;
}

} // namespace

int overlayTextSize(int windowWidth, int windowHeight) {
    const int boxHeight = std::min(windowHeight, windowWidth * 3 / 4);
    return std::max(kOverlaySmallestText,
                    static_cast<int>(std::lround(static_cast<double>(boxHeight) / kLinesInWindow)));
}

float overlayTextWidth(const std::string& text, const OverlayFont& font) {
    if (font.size <= 0)
        return 0;
    long width = 0;
    for (char c : text)
        width += font.advances[static_cast<unsigned char>(c)];
    return static_cast<float>(width);
}

OverlayLayout layOutOverlay(const OverlayReadout& r, const OverlayFont& font, int windowWidth,
                            int windowHeight) {
    OverlayLayout out;
    // Without a face the bars and the graph keep the size text would have.
    const float em =
        static_cast<float>(font.size > 0 ? font.size : overlayTextSize(windowWidth, windowHeight));
    const float box = std::max(em, static_cast<float>(font.lineHeight));
    out.textSize = em;
    out.glyphHeight = box;
    out.line = std::max(1.0f, std::round(em / 12));
    const float margin = std::floor(em / 2);
    const float pad = std::max(2.0f, std::floor(em / 4)); // ground beyond the text
    const float pitch = box + std::max(1.0f, std::floor(em / 8));
    const float width = std::max(em, std::min(static_cast<float>(windowWidth) - 2 * (margin + pad),
                                              (r.keyList ? kKeyListEms : kPanelEms) * em));
    Flow f(font, em, width);
    std::vector<Block> blocks = blocksOf(r, f, em);

    // Blocks taken in order of rank, each when it still fits the height, so a
    // small window keeps what matters most; the time and the key help always.
    // If even those are too tall, rows are cut from the bottom of all but the
    // last block (the key help).
    auto heightOf = [pitch](const Block& b) {
        float h = 0;
        for (const Row& row : b.rows)
            h += static_cast<float>(row.lines) * pitch;
        return h;
    };
    const float room = static_cast<float>(windowHeight) - 2 * (margin + pad);
    std::vector<Block*> byRank;
    for (Block& b : blocks)
        byRank.push_back(&b);
    std::stable_sort(byRank.begin(), byRank.end(),
                     [](const Block* a, const Block* b) { return a->rank > b->rank; });
    // The last row of a block and the rows it is joined to, as one: their lines.
    auto popEntry = [](Block& b) {
        int lines = 0;
        while (!b.rows.empty()) {
            const Row row = b.rows.back();
            b.rows.pop_back();
            lines += row.lines;
            if (!row.joined)
                break;
        }
        return lines;
    };
    float used = 0;
    for (Block* b : byRank) {
        while (b->partial && !b->rows.empty() && used + heightOf(*b) > room)
            out.rowsLeftOut += popEntry(*b);
        const float h = heightOf(*b);
        b->kept = !b->rows.empty() && (b->rank >= 100 || used + h <= room);
        if (b->kept)
            used += h;
        else
            for (const Row& row : b->rows)
                out.rowsLeftOut += row.lines;
    }
    for (size_t i = blocks.size() - 1; i-- > 0 && used > room;) {
        Block& b = blocks[i];
        while (b.kept && !b.rows.empty() && used > room) {
            const int lines = popEntry(b);
            out.rowsLeftOut += lines;
            used -= static_cast<float>(lines) * pitch;
        }
    }

    const float left = margin + pad;
    float y = margin + pad;
    float right = left;
    for (const Block& b : blocks) {
        if (!b.kept)
            continue;
        for (const Row& row : b.rows) {
            const float rowHeight = row.lines * pitch;
            // What the stretching items share: the width the fixed ones leave.
            float fixed = 0;
            int stretching = 0;
            for (const Item& item : row.items) {
                fixed += item.kind == Item::Text ? item.width : 0;
                stretching += item.kind != Item::Text;
            }
            fixed += f.gap() * static_cast<float>(row.items.size() - 1);
            float share =
                stretching
                    ? std::max(em, std::floor((width - fixed) / static_cast<float>(stretching)))
                    : 0;
            float x = left;
            const float textY = y + std::floor((pitch - box) / 2);
            for (size_t i = 0; i < row.items.size(); ++i) {
                const Item& item = row.items[i];
                if (item.kind == Item::Text) {
                    if (!item.text.empty() && font.size > 0)
                        out.texts.push_back({std::round(x), textY, item.text, item.ink});
                    x += item.width;
                } else if (item.kind == Item::Bar) {
                    const OverlayBand& band = r.bands[item.band];
                    OverlayRect track{std::round(x), std::round(textY + (box - em * 0.6f) / 2),
                                      share, std::round(em * 0.6f)};
                    float level = std::min(band.level / kOverlayFullScale, 1.0f);
                    out.bars.push_back({item.band, track,
                                        std::clamp(band.value / kOverlayFullScale, 0.0f, 1.0f),
                                        std::floor(track.x + track.width * level), band.lit});
                    x += share;
                } else {
                    OverlayGraph& g = out.graph;
                    g.shown = true;
                    g.box = {std::round(x), y, share, rowHeight - (pitch - box)};
                    auto guideY = [&g](float ms) {
                        return std::floor(g.box.y + g.box.height * (1 - ms / kOverlayGraphFullMs));
                    };
                    g.guide60Y = guideY(1000.0f / 60);
                    g.guide30Y = guideY(1000.0f / 30);
                    x += share;
                    // The guides' labels, each centred on its line, beside the graph.
                    if (font.size > 0) {
                        const float lx = std::round(x + f.gap());
                        out.texts.push_back(
                            {lx, std::round(g.guide60Y - box / 2), "60 fps", OverlayInk::Dim});
                        out.texts.push_back(
                            {lx, std::round(g.guide30Y - box / 2), "30 fps", OverlayInk::Dim});
                    }
                    x += f.gap() + overlayTextWidth("60 fps", font);
                    ++i; // the labels were the row's next item
                }
                if (i + 1 < row.items.size())
                    x += f.gap();
            }
            right = std::max(right, x);
            out.grounds.push_back({left - pad, y - (y == margin + pad ? pad : 0), 0, 0});
            OverlayRect& ground = out.grounds.back();
            ground.width = x - left + 2 * pad;
            ground.height = y + rowHeight - ground.y;
            y += rowHeight;
        }
    }
    if (!out.grounds.empty())
        out.grounds.back().height += pad;
    out.panel = {margin, margin,
                 std::min(right - left + 2 * pad, static_cast<float>(windowWidth) - 2 * margin),
                 std::min(y + pad, static_cast<float>(windowHeight) - margin) - margin};
    return out;
}

} // namespace canopy
