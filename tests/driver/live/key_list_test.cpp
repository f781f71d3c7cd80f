// The table of keys without a window: each press selects its row (the held
// modifiers as they come), the key list, the overlay's help line and --help's
// key section are made of every row, and the README's and the manual page's key
// tables follow the table line for line.
#include "driver/live/key_list.h"
#include "support/files.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>

namespace {

std::string sourceText(const std::string& name) {
    const char* root = std::getenv("CANOPY_SOURCE_DIR");
    return canopy_test::readFile(std::string(root ? root : ".") + "/" + name);
}

// The rows that share a line of the key list: the names of rows i.. up to the next with words.
std::vector<std::vector<std::string>> namesByLine() {
    std::vector<std::vector<std::string>> lines;
    for (const canopy::KeyRow& k : canopy::keyTable()) {
        if (k.does || lines.empty())
            lines.emplace_back();
        if (lines.back().empty() || lines.back().back() != k.name)
            lines.back().push_back(k.name);
    }
    return lines;
}

} // namespace

TEST(KeyTable, EachPressSelectsItsRow) {
    const std::span<const canopy::KeyRow> keys = canopy::keyTable();
    ASSERT_TRUE(keys.front().does) << "the first row starts a line";
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
        const canopy::KeyRow& k = keys[i];
        SCOPED_TRACE(k.name);
        if (k.key == 0) {
            ASSERT_NE(k.typed, 0u) << "a row needs a key or a character";
            EXPECT_EQ(canopy::findTypedRow(k.typed), i);
            continue;
        }
        EXPECT_TRUE(seen.insert({k.key, k.mods}).second) << "two rows of one press";
        EXPECT_EQ(canopy::findKeyRow(k.key, k.mods), i);
        // Caps Lock, Num Lock or Ctrl held as well change nothing.
        for (int more : {GLFW_MOD_CAPS_LOCK, GLFW_MOD_NUM_LOCK, GLFW_MOD_CONTROL})
            EXPECT_EQ(canopy::findKeyRow(k.key, k.mods | more), i) << more;
    }
    struct Case {
        int key, mods;
        canopy::KeyAction action; // of the row it selects
    } presses[] = {
        {GLFW_KEY_F12, 0, canopy::KeyAction::Screenshot},
        {GLFW_KEY_F12, GLFW_MOD_CONTROL, canopy::KeyAction::Screenshot},
        {GLFW_KEY_F12, GLFW_MOD_SHIFT, canopy::KeyAction::WindowShot},
        {GLFW_KEY_F12, GLFW_MOD_SHIFT | GLFW_MOD_CONTROL, canopy::KeyAction::WindowShot},
        {GLFW_KEY_ENTER, GLFW_MOD_ALT, canopy::KeyAction::FullScreen},
        {GLFW_KEY_KP_ENTER, GLFW_MOD_ALT | GLFW_MOD_SHIFT, canopy::KeyAction::FullScreen},
        {GLFW_KEY_F, GLFW_MOD_SHIFT, canopy::KeyAction::FullScreen},
        {GLFW_KEY_Q, 0, canopy::KeyAction::Quit},
    };
    for (const Case& c : presses) {
        const int row = canopy::findKeyRow(c.key, c.mods);
        ASSERT_GE(row, 0) << c.key << " " << c.mods;
        EXPECT_EQ(keys[row].action, c.action) << c.key << " " << c.mods;
    }
    // Keys of no row, Enter without Alt among them; '?' is a character, wherever
    // the layout puts it.
    for (int key : {GLFW_KEY_ENTER, GLFW_KEY_SLASH, GLFW_KEY_A, GLFW_KEY_UNKNOWN, 0})
        EXPECT_EQ(canopy::findKeyRow(key, 0), -1) << key;
    EXPECT_EQ(canopy::findTypedRow('/'), -1);
    EXPECT_EQ(canopy::findTypedRow(0), -1);
    EXPECT_GE(canopy::findActionRow(canopy::KeyAction::FullScreen), 0) << "the double-click's";
}

// Every row's name is on its line of the list, in order; --help prints the same
// lines, and the overlay's help line holds every brief once, the key list's first.
TEST(KeyTable, TheListAndTheHelpAreMadeOfEveryRow) {
    const std::span<const canopy::KeyBinding> lines = canopy::keyBindings();
    const auto names = namesByLine();
    ASSERT_EQ(lines.size(), names.size());
    const std::string help = canopy::keyHelp();
    std::istringstream in(help);
    std::string row;
    ASSERT_TRUE(std::getline(in, row));
    EXPECT_EQ(row, "Keys while it runs:");
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].keys);
        size_t at = 0;
        for (const std::string& name : names[i]) {
            at = lines[i].keys.find(name, at);
            ASSERT_NE(at, std::string::npos) << name;
            at += name.size();
        }
        EXPECT_EQ(at, lines[i].keys.size()) << "nothing after the last name";
        EXPECT_FALSE(lines[i].does.empty());
        ASSERT_TRUE(std::getline(in, row));
        EXPECT_EQ(row.rfind("  " + lines[i].keys + "  ", 0), 0u) << row;
        EXPECT_EQ(row.substr(row.size() - lines[i].does.size()), lines[i].does) << row;
    }
    EXPECT_FALSE(std::getline(in, row)) << row;
    // Two signs side by side take no comma; the keypad's Enter is named once.
    std::set<std::string> shown;
    for (const canopy::KeyBinding& k : lines)
        shown.insert(k.keys);
    for (const char* keys : {"Escape, q", ". ,", "[ ]", "Left, Right", "F11, f, Alt+Enter"})
        EXPECT_EQ(shown.count(keys), 1u) << keys;

    const std::string line = canopy::keyHelpLine();
    EXPECT_EQ(line.rfind("? all keys", 0), 0u) << line;
    for (const canopy::KeyRow& k : canopy::keyTable())
        if (k.brief) {
            const size_t at = line.find(k.brief);
            EXPECT_NE(at, std::string::npos) << k.brief;
            EXPECT_EQ(line.find(k.brief, at + 1), std::string::npos) << k.brief << " twice";
        }
}

// The README's table of keys and the manual page's KEYS list the table's lines,
// in its order, each with the same keys.
TEST(KeyTable, TheReadmeAndTheManualPageFollowTheTable) {
    const auto names = namesByLine();

    const std::string readme = sourceText("README.md");
    ASSERT_FALSE(readme.empty()) << "README.md not found: is CANOPY_SOURCE_DIR set?";
    const size_t from = readme.find("| key | does |\n|---|---|\n");
    ASSERT_NE(from, std::string::npos);
    std::vector<std::string> cells; // the key column, backquotes dropped
    std::istringstream rows(readme.substr(from));
    std::string row;
    std::getline(rows, row);
    std::getline(rows, row);
    while (std::getline(rows, row) && row.rfind("| ", 0) == 0) {
        std::string cell = row.substr(2, row.find(" |", 2) - 2);
        cell.erase(std::remove(cell.begin(), cell.end(), '`'), cell.end());
        cells.push_back(cell);
    }
    std::vector<std::string> keys;
    for (const canopy::KeyBinding& line : canopy::keyBindings())
        keys.push_back(line.keys);
    EXPECT_EQ(cells, keys);

    const std::string manual = sourceText("docs/man/canopy.1.scd");
    const size_t keysAt = manual.find("\n# KEYS\n");
    const size_t end = manual.find("\n# ", keysAt + 1);
    ASSERT_NE(keysAt, std::string::npos);
    std::vector<std::vector<std::string>> entries; // the bold words of each entry's first line
    std::istringstream page(manual.substr(keysAt, end - keysAt));
    static const std::regex bold(R"(\*([^*]+)\*)");
    for (std::string text; std::getline(page, text);)
        if (text.rfind("*", 0) == 0) {
            entries.emplace_back();
            for (std::sregex_iterator i(text.begin(), text.end(), bold), e; i != e; ++i)
                entries.back().push_back((*i)[1]);
        }
    EXPECT_EQ(entries, names);
}
