// What writers keep aside until a run is over: streams of bytes read back as
// written, from memory and from a temporary file that nothing leaves behind;
// a cycle's record as a spool keeps it.
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ScratchDirectory.hpp"
#include "TestFiles.hpp"

#include "kovsim/RecordSpool.hpp"
#include "kovsim/Spool.hpp"
#include "kovsim/TemporaryFile.hpp"

namespace {

using kovsimtest::entriesOf;

using kovsim::CycleFailure;
using kovsim::CycleRecord;
using kovsim::Spool;

// The temporary directory of the spools made while it lives: a scratch
// directory of its own, made TMPDIR until the test ends.
class ScratchTemporaryDirectory {
public:
    explicit ScratchTemporaryDirectory(const std::string& name) : directory_("spool-" + name)
    {
        const char* before = std::getenv("TMPDIR");
        if (before != nullptr) {
            before_ = before;
        }
        ::setenv("TMPDIR", directory_.path().c_str(), 1);
    }
    ~ScratchTemporaryDirectory()
    {
        if (before_) {
            ::setenv("TMPDIR", before_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    ScratchTemporaryDirectory(const ScratchTemporaryDirectory&) = delete;
    ScratchTemporaryDirectory& operator=(const ScratchTemporaryDirectory&) = delete;

    const std::string& path() const { return directory_.path(); }

private:
    kovsimtest::ScratchDirectory directory_;
    std::optional<std::string> before_;
};

std::string readStream(const Spool& spool, std::size_t stream)
{
    Spool::Reader reader = spool.read(stream);
    std::string content;
    char block[1000];
    for (std::size_t got; (got = reader.read(block, sizeof block)) > 0;) {
        content.append(block, got);
    }
    return content;
}

// Streams written in turns, far beyond what the spool holds in memory, come
// back each as it was written; the file holding them is never in the
// directory.
TEST(Spool, StreamsComeBackAsWrittenAndTheirFileIsNeverSeen)
{
    const ScratchTemporaryDirectory directory("streams");
    Spool spool(4, 4 * Spool::MIN_BLOCK); // a block each: the rest goes to the file
    std::vector<std::string> written(4);
    for (int i = 0; i < 20000; ++i) {
        const std::size_t stream = static_cast<std::size_t>(i % 3 == 0 ? 0 : i % 3); // stream 3 stays empty
        const std::string piece = std::to_string(i) + std::string(static_cast<std::size_t>(i % 17), 'x') + ";";
        spool.write(stream, piece);
        written[stream] += piece;
    }
    EXPECT_EQ(entriesOf(directory.path()), std::vector<std::string>{});
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(spool.size(s), written[s].size());
        EXPECT_EQ(readStream(spool, s), written[s]) << "stream " << s;
    }
    // A stream read again from its start.
    EXPECT_EQ(readStream(spool, 1), written[1]);
}

TEST(Spool, ATemporaryFileThatCannotBeMadeIsNamedWithItsCause)
{
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("TMPDIR", "/nonexistent/kovsim", 1);
    try {
        kovsim::TemporaryFile file;
        ADD_FAILURE() << "made";
    } catch (const kovsim::TemporaryFileError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot make a temporary file in /nonexistent/kovsim: No such file or directory");
    }
    if (before != nullptr) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

// Under the file size limit a spool's blocks cannot be written: the writer
// says why.
TEST(Spool, AFullFileIsNamedWithItsCause)
{
    const ScratchTemporaryDirectory directory("full");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {100000, 100000};
        std::string said = "written";
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            said = "setrlimit failed";
        } else {
            try {
                Spool spool(1, Spool::MIN_BLOCK);
                for (int i = 0; i < 100000; ++i) {
                    spool.write(0, "0123456789");
                }
            } catch (const kovsim::TemporaryFileError& e) {
                said = e.what();
            }
        }
        const ssize_t written = ::write(pipeFds[1], said.data(), said.size());
        ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(said, "cannot write a temporary file in " + directory.path() + ": File too large");
    EXPECT_EQ(entriesOf(directory.path()), std::vector<std::string>{});
}

CycleRecord record(long long timeMs, std::vector<std::optional<std::string>> values,
                   std::optional<CycleFailure> failure = std::nullopt)
{
    CycleRecord r;
    r.timeMs = timeMs;
    r.values = std::move(values);
    r.failure = std::move(failure);
    return r;
}

TEST(RecordSpool, ARecordComesBackWhole)
{
    const std::vector<CycleRecord> records = {
        record(0, {std::string("50"), std::nullopt, std::string("")}),
        record(-20, {}),
        record(9223372036854775807LL, {std::string(70000, 'v')},
               CycleFailure{"kovbase::LogicException", "line\nbreak, \"quoted\""}),
        record(100, {std::nullopt}, CycleFailure{"", ""}),
    };
    Spool spool(1);
    std::string bytes;
    for (const CycleRecord& r : records) {
        bytes.clear();
        kovsim::putRecord(bytes, r);
        spool.write(0, bytes);
    }
    Spool::Reader reader = spool.read(0);
    // One record object read into again and again, as the writers do.
    CycleRecord read = record(5, {std::string("stale"), std::string("stale")}, CycleFailure{"stale", "stale"});
    for (const CycleRecord& r : records) {
        ASSERT_TRUE(kovsim::getRecord(reader, read));
        EXPECT_EQ(read.timeMs, r.timeMs);
        EXPECT_EQ(read.values, r.values);
        EXPECT_EQ(read.failure, r.failure);
    }
    EXPECT_FALSE(kovsim::getRecord(reader, read));
}

TEST(RecordSpool, SignedNumbersSurviveTheirVarint)
{
    for (const long long value : {0LL, 1LL, -1LL, 63LL, -64LL, 1LL << 40, -(1LL << 40), 9223372036854775807LL,
                                  -9223372036854775807LL - 1}) {
        EXPECT_EQ(kovsim::unzigzag(kovsim::zigzag(value)), value) << value;
    }
}

} // namespace
