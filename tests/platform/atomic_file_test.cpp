// The atomic writer: a target replaced whole or left as it was, a refusal that
// keeps what exists and lets another name be tried, and failures (no such folder,
// a full disk stood in for by a file-size limit) that leave no file behind.
#include "platform/atomic_file.h"

#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/png_io.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using canopy::AtomicFile;
using canopy::ExistingFile;
using canopy::writeFileAtomically;
using canopy_test::readFile;

namespace {

// Names in `dir` that start with a dot: the writer's temporary files.
int temporaries(const std::string& dir) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        n += entry.path().filename().string().front() == '.';
    return n;
}

TEST(AtomicFile, ReplacesTheWholeFileOrLeavesEverythingAsItWas) {
    const std::string d = canopy_test::tempDir("atomic_replace");
    const std::string target = d + "/out.bin";
    std::string error;
    std::ofstream(target) << std::string(10000, 'o');
    std::string bytes = "new";
    bytes += '\0';
    bytes += "bytes";
    ASSERT_TRUE(writeFileAtomically(target, bytes, ExistingFile::Replace, error)) << error;
    EXPECT_EQ(readFile(target), bytes);
    ASSERT_TRUE(writeFileAtomically(d + "/empty", "", ExistingFile::Replace, error)) << error;
    EXPECT_TRUE(std::filesystem::exists(d + "/empty"));
    EXPECT_EQ(std::filesystem::file_size(d + "/empty"), 0u);
    EXPECT_EQ(temporaries(d), 0);

    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {d + "/folder", "cannot write: Is a directory"},
        {d + "/missing/out.bin", "cannot create a file beside it: No such file or directory"},
        {d + "/out.bin/inside", "cannot create a file beside it: Not a directory"},
        {d + "/", "cannot create a file beside it: Is a directory"},
    };
    std::filesystem::create_directory(d + "/folder");
    std::ofstream(d + "/folder/kept") << "kept";
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(
            writeFileAtomically(c.path, std::string(5000, 'x'), ExistingFile::Replace, error))
            << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    EXPECT_EQ(readFile(d + "/folder/kept"), "kept");
    EXPECT_EQ(readFile(target), bytes);
    EXPECT_EQ(temporaries(d), 0);
}

TEST(AtomicFile, RefusingKeepsWhatExistsAndLetsAnotherNameBeTried) {
    const std::string d = canopy_test::tempDir("atomic_refuse");
    const std::string taken = d + "/shot.png";
    std::ofstream(taken) << "older";
    std::string error;
    EXPECT_FALSE(writeFileAtomically(taken, "newer", ExistingFile::Refuse, error));
    EXPECT_EQ(error, "cannot write: File exists");
    EXPECT_EQ(readFile(taken), "older");
    EXPECT_EQ(temporaries(d), 0);

    // The way screenshots pick a free name: the same finished file, name after name.
    AtomicFile file;
    ASSERT_TRUE(file.create(taken, error)) << error;
    ASSERT_TRUE(file.write("picture", error)) << error;
    EXPECT_FALSE(file.commit(ExistingFile::Refuse, error));
    EXPECT_TRUE(file.refused());
    EXPECT_EQ(temporaries(d), 1) << "kept for the next name";
    ASSERT_TRUE(file.commit(ExistingFile::Refuse, error, d + "/shot-1.png")) << error;
    EXPECT_FALSE(file.refused());
    EXPECT_EQ(readFile(d + "/shot-1.png"), "picture");
    EXPECT_EQ(readFile(taken), "older");
    EXPECT_EQ(temporaries(d), 0);

    // Given up after a refusal: the temporary goes with the writer.
    {
        AtomicFile abandoned;
        ASSERT_TRUE(abandoned.create(taken, error)) << error;
        ASSERT_TRUE(abandoned.write("lost", error)) << error;
        EXPECT_FALSE(abandoned.commit(ExistingFile::Refuse, error));
        EXPECT_EQ(temporaries(d), 1);
    }
    EXPECT_EQ(temporaries(d), 0);
    EXPECT_EQ(readFile(taken), "older");
}

// A file too dear to lose (a finished film) stays on the disk when it cannot
// take its name, and release() hands it over; without keepOnFailure it goes.
TEST(AtomicFile, AKeptFileOutlivesAFailedRenameAndItsWriter) {
    const std::string d = canopy_test::tempDir("atomic_keep");
    const std::string target = d + "/film.mp4";
    std::string error;
    std::string kept;
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        {
            AtomicFile file;
            ASSERT_TRUE(file.create(target, error)) << error;
            ASSERT_TRUE(file.write("finished", error)) << error;
            if (keep)
                file.keepOnFailure();
            std::filesystem::create_directories(target + "/in-the-way");
            EXPECT_FALSE(file.commit(ExistingFile::Replace, error)); // a full folder
            EXPECT_FALSE(error.empty());
            EXPECT_FALSE(file.refused());
            kept = file.release();
            std::filesystem::remove_all(target);
        }
        EXPECT_EQ(temporaries(d), keep ? 1 : 0);
        EXPECT_EQ(kept.empty(), !keep);
        if (keep) {
            EXPECT_EQ(readFile(kept), "finished");
            std::filesystem::remove(kept);
        }
    }
}

TEST(AtomicFile, AFullDiskLeavesTheTargetAsItWasAndNoTemporary) {
    const std::string d = canopy_test::tempDir("atomic_full");
    const std::string target = d + "/data.bin";
    std::ofstream(target) << "old";
    std::string error;
    {
        canopy_test::FileSizeLimit limit(1024);
        EXPECT_FALSE(
            writeFileAtomically(target, std::string(20000, 'x'), ExistingFile::Replace, error));
        EXPECT_EQ(error, "cannot write: File too large");

        // Through a stdio stream: a write that fails inside fwrite (more than its
        // buffer) or only when the buffer is flushed at commit.
        for (size_t size : {20000u, 3000u}) {
            SCOPED_TRACE(size);
            AtomicFile file;
            ASSERT_TRUE(file.create(target, error)) << error;
            std::FILE* stream = file.stream(error);
            ASSERT_NE(stream, nullptr) << error;
            std::fwrite(std::string(size, 'y').data(), 1, size, stream);
            error.clear();
            EXPECT_FALSE(file.commit(ExistingFile::Replace, error));
            EXPECT_FALSE(file.refused());
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(temporaries(d), 0);
        }
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(temporaries(d), 0);

    // The same stream writer commits whole once there is room.
    AtomicFile file;
    ASSERT_TRUE(file.create(target, error)) << error;
    std::FILE* stream = file.stream(error);
    ASSERT_NE(stream, nullptr) << error;
    std::fputs("through stdio", stream);
    ASSERT_TRUE(file.commit(ExistingFile::Replace, error)) << error;
    EXPECT_EQ(readFile(target), "through stdio");
    EXPECT_EQ(temporaries(d), 0);
}

TEST(AtomicFile, NewFilesGetTheRightsOfTheUmask) {
    const std::string d = canopy_test::tempDir("atomic_mode");
    std::string error;
    const mode_t mask = ::umask(027);
    const bool written = writeFileAtomically(d + "/f", "x", ExistingFile::Replace, error);
    ::umask(mask);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(std::filesystem::status(d + "/f").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

} // namespace

// Only the temporaries of the target's own name, of a process that has ended, and
// regular files, are stale; everything else beside it is left alone.
TEST(AtomicFile, StaleTemporariesAreThoseOfEndedProcessesOnly) {
    const std::string d = canopy_test::tempDir("atomic_stale");
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone), alive = std::to_string(getpid());
    for (const std::string& name : std::vector<std::string>{
             ".f.mp4.tmp-" + dead + "-1", ".f.mp4.tmp-" + dead + "-12",
             ".f.mp4.tmp-" + alive + "-1", ".f.mp4.tmp-" + dead, ".f.mp4.tmp-" + dead + "-x",
             ".f.mp4.tmp--1", ".g.mp4.tmp-" + dead + "-1", ".f.mp4.tmp-" + dead + "-1.bak",
             "f.mp4.tmp-" + dead + "-1"})
        std::ofstream(d + "/" + name) << "x";
    std::filesystem::create_directory(d + "/.f.mp4.tmp-" + dead + "-2");
    EXPECT_EQ(canopy::staleTemporaries(d + "/f.mp4"),
              (std::vector<std::string>{d + "/.f.mp4.tmp-" + dead + "-1",
                                        d + "/.f.mp4.tmp-" + dead + "-12"}));
    EXPECT_TRUE(canopy::staleTemporaries(d + "/").empty());

    // The next free name never replaces anything.
    std::ofstream(d + "/f-1.mp4") << "taken";
    std::string placedAt, error;
    ASSERT_TRUE(
        canopy::renameToFreeName(d + "/.f.mp4.tmp-" + dead + "-1", d + "/f.mp4", placedAt, error))
        << error;
    EXPECT_EQ(placedAt, d + "/f-2.mp4");
    EXPECT_EQ(canopy_test::readFile(d + "/f-1.mp4"), "taken");
}
