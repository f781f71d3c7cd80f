// The folder watch and the quiet-time pick-up on a real folder: each way an editor
// saves gives exactly one pick-up, only after the file has been quiet, never while
// a writer still has it half-written; a deleted file is picked up as gone.
#include "platform/file_watch.h"

#include "support/png_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

using canopy::FileChange;
using canopy::FileWatch;
using canopy::QuietFiles;

namespace {

// A failed open ends only this helper, because ASSERT_NE returns from the function it stands in;
// the test is marked failed but the caller runs on. The stream is closed before returning, so the
// watch sees a finished write.
void writeWhole(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The changes the watch has seen, noted at `now`.
void noteAll(FileWatch& watch, QuietFiles& quiet, double now) {
    // The whole batch gets the same made-up time, so the tests can step through the quiet time
    // without sleeping.
    for (const canopy::FileEvent& e : watch.changes())
        quiet.note(e, now);
}

// The save functions return void because the ASSERT macros inside them need that.
struct SaveStyle {
    const char* name;
    std::function<void(const std::string& dir, const std::string& target)> save;
};

const SaveStyle kSaveStyles[] = {
    {"in place",
     [](const std::string&, const std::string& target) {
         writeWhole(target, "new contents, written over the old ones in place");
     }},
    {"renamed over",
     [](const std::string& dir, const std::string& target) {
         writeWhole(dir + "/.picture.png.tmp", "new contents");
         // The target is never opened for writing here: it gets its new contents only through the
         // rename, so the watch has to take a rename as a change.
         ASSERT_EQ(std::rename((dir + "/.picture.png.tmp").c_str(), target.c_str()), 0);
     }},
    {"deleted and created",
     [](const std::string&, const std::string& target) {
         // The deletion and the new file are both noted at 10.0 and must merge into one pick-up of
         // the target.
         ASSERT_EQ(unlink(target.c_str()), 0);
         writeWhole(target, "new contents");
     }},
};

} // namespace

TEST(FileWatch, EachWayOfSavingIsPickedUpOnceAfterTheQuietTime) {
    for (const SaveStyle& style : kSaveStyles) {
        SCOPED_TRACE(style.name);
        std::string dir = canopy_test::tempDir("watch-save");
        std::string target = dir + "/picture.png";
        writeWhole(target, "old contents");
        writeWhole(dir + "/other.png", "another file");

        // The watch starts after both files are written, so the setup is not seen as a change.
        FileWatch watch;
        ASSERT_TRUE(watch.ok()) << watch.problem();
        ASSERT_TRUE(watch.watch(dir)) << watch.problem();
        QuietFiles quiet;
        style.save(dir, target);
        noteAll(watch, quiet, 10.0);
        // Noted at 10.0, the file is due from 10.15: 10.1 is too early and 10.16 is just late
        // enough.
        EXPECT_TRUE(quiet.due(10.1).empty()) << "not before it has been quiet 0.15 s";
        std::vector<std::string> due = quiet.due(10.16);
        // The temporary file of a rename is picked up too; the reader skips names
        // it does not know.
        EXPECT_EQ(std::count(due.begin(), due.end(), target), 1);
        EXPECT_EQ(std::count(due.begin(), due.end(), dir + "/other.png"), 0);
        // A second reading shows that no event of the save is left over, and the late time of 20.0
        // that the first pick-up took the file off the list.
        noteAll(watch, quiet, 11.0);
        EXPECT_TRUE(quiet.due(20.0).empty()) << "once";
    }
}

TEST(FileWatch, AHalfWrittenFileWaitsForItsWriterToClose) {
    std::string dir = canopy_test::tempDir("watch-half");
    std::string target = dir + "/curve.data";
    writeWhole(target, "2\n0 0 0 0 0 0\n");
    FileWatch watch;
    ASSERT_TRUE(watch.watch(dir)) << watch.problem();
    QuietFiles quiet;

    // A plain descriptor is used because each write reaches the file at once, while a stdio buffer
    // would hold the half-written state back.
    int fd = open(target.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "2\n0 0", 5), 5);
    noteAll(watch, quiet, 1.0);
    // Half a second is well past the 0.15 s of quiet, so only the open writer can be holding the
    // file back.
    EXPECT_TRUE(quiet.due(1.5).empty()) << "a writer still holds it, half-written";
    ASSERT_EQ(write(fd, " 0 0 0 0\n1 1 1 1 1 1\n", 21), 21);
    close(fd);
    noteAll(watch, quiet, 1.6);
    // The quiet time starts again with the close noted at 1.6, which makes the file due from 1.75,
    // between the two checks.
    EXPECT_TRUE(quiet.due(1.7).empty());
    EXPECT_EQ(quiet.due(1.76), std::vector<std::string>{target});

    // A writer that never closes is given up on after the stall time.
    fd = open(target.c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(write(fd, "x", 1), 1);
    noteAll(watch, quiet, 5.0);
    EXPECT_TRUE(quiet.due(5.0 + QuietFiles::kStalledWriterSeconds - 0.01).empty());
    // The limit itself counts as stalled. The descriptor stays open until after this check, so the
    // pick-up cannot come from a close.
    EXPECT_EQ(quiet.due(5.0 + QuietFiles::kStalledWriterSeconds), std::vector<std::string>{target});
    close(fd);
}

TEST(FileWatch, ADeletedFileIsGoneAndTheWorkingFolderGivesBareNames) {
    std::string dir = canopy_test::tempDir("watch-gone");
    writeWhole(dir + "/model.data", "v 0 0 0\n");
    std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    FileWatch watch;
    bool watching = watch.watch("");
    // The working folder belongs to the whole process, so it is put back before the ASSERT, which
    // could otherwise leave the later tests in the wrong folder. The watch must stay on the folder
    // it was given.
    std::filesystem::current_path(back);
    ASSERT_TRUE(watching) << watch.problem();

    ASSERT_EQ(unlink((dir + "/model.data").c_str()), 0);
    std::vector<canopy::FileEvent> events = watch.changes();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].path, "model.data");
    EXPECT_EQ(events[0].change, FileChange::Gone);
    EXPECT_TRUE(watch.changes().empty()) << "read once, and never blocks";
}

TEST(FileWatch, AFolderThatCannotBeWatchedIsRefusedWithTheReason) {
    FileWatch watch;
    EXPECT_FALSE(watch.watch("/nonexistent/folder"));
    // Only the path and the start of the system's reason are compared, which leaves the wording
    // around them free.
    EXPECT_NE(watch.problem().find("/nonexistent/folder: No such file"), std::string::npos)
        << watch.problem();
}

namespace {

// The paths of `events` that are `change`, in order.
std::vector<std::string> pathsOf(const std::vector<canopy::FileEvent>& events, FileChange change) {
    std::vector<std::string> paths;
    for (const canopy::FileEvent& e : events)
        if (e.change == change)
            paths.push_back(e.path);
    return paths;
}

struct FolderChange {
    const char* name;
    std::function<void(const std::string& folder)> change; // leaves a folder at `folder`
};

const FolderChange kFolderChanges[] = {
    {"copied, and the old one removed",
     [](const std::string& folder) {
         std::filesystem::rename(folder, folder + ".old");
         std::filesystem::copy(folder + ".old", folder, std::filesystem::copy_options::recursive);
         std::filesystem::remove_all(folder + ".old");
     }},
    {"moved away and back",
     [](const std::string& folder) {
         std::filesystem::rename(folder, folder + ".away");
         std::filesystem::rename(folder + ".away", folder);
     }},
    {"deleted and made again",
     [](const std::string& folder) {
         std::filesystem::remove_all(folder);
         std::filesystem::create_directory(folder);
         writeWhole(folder + "/tr1.png", "made again");
     }},
};

} // namespace

// The folder under the watched path replaced: its files as they are now are given
// as replaced, and later saves in the new folder are seen, whichever way it came.
TEST(FileWatch, AFolderReplacedUnderItsPathIsWatchedAgain) {
    for (const FolderChange& how : kFolderChanges) {
        SCOPED_TRACE(how.name);
        const std::string folder = canopy_test::tempDir("watch-folder") + "/data";
        std::filesystem::create_directory(folder);
        writeWhole(folder + "/tr1.png", "old contents");
        FileWatch watch;
        ASSERT_TRUE(watch.watch(folder)) << watch.problem();

        how.change(folder);
        std::vector<canopy::FileEvent> events = watch.changes(1.0);
        EXPECT_EQ(pathsOf(events, FileChange::Replaced),
                  std::vector<std::string>{folder + "/tr1.png"});
        EXPECT_TRUE(watch.changes(1.1).empty()) << "given once";

        writeWhole(folder + "/tr1.png", "saved in the new folder");
        events = watch.changes(1.2);
        EXPECT_EQ(pathsOf(events, FileChange::Closed),
                  std::vector<std::string>{folder + "/tr1.png"});
        EXPECT_TRUE(watch.lostFolders(10.0).empty()) << "never gone for good";
    }
}

// A folder that stays away is said once, after kGoneSeconds; when one is made again
// under its path it is watched like the first.
TEST(FileWatch, AFolderGoneForGoodIsSaidOnceAndFoundWhenItComesBack) {
    const std::string folder = canopy_test::tempDir("watch-lost") + "/data";
    std::filesystem::create_directory(folder);
    FileWatch watch;
    ASSERT_TRUE(watch.watch(folder)) << watch.problem();
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(watch.changes(5.0).empty());
    EXPECT_TRUE(watch.lostFolders(5.0 + FileWatch::kGoneSeconds - 0.01).empty());
    EXPECT_EQ(watch.lostFolders(5.0 + FileWatch::kGoneSeconds), std::vector<std::string>{folder});
    EXPECT_TRUE(watch.changes(9.0).empty());
    EXPECT_TRUE(watch.lostFolders(60.0).empty()) << "said once";

    std::filesystem::create_directory(folder);
    EXPECT_TRUE(watch.changes(61.0).empty()) << "back, empty";
    writeWhole(folder + "/font.png", "new");
    std::vector<canopy::FileEvent> events = watch.changes(61.5);
    EXPECT_EQ(pathsOf(events, FileChange::Closed), std::vector<std::string>{folder + "/font.png"});

    // Gone again: said again.
    std::filesystem::remove_all(folder);
    watch.changes(70.0);
    EXPECT_EQ(watch.lostFolders(75.0), std::vector<std::string>{folder});
}
