// The progress line of a long run: shown on its terminal only after a
// second, at most a few times a second, and cleared at the end.
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kovsim/Progress.hpp"

namespace {

using kovsim::Progress;

// A pipe standing in for the terminal, and a clock the test moves.
class ProgressLine : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::pipe2(fds_, O_NONBLOCK), 0); }
    void TearDown() override
    {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

    // What the line received since the last call.
    std::string received()
    {
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = ::read(fds_[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

    // Ticks until the progress looks at the clock.
    static bool look(Progress& progress)
    {
        for (int i = 0; i < Progress::EVERY - 1; ++i) {
            if (progress.tick()) {
                return true;
            }
        }
        return progress.tick();
    }

    int fds_[2] = {-1, -1};
    long long nowMs_ = 5000;
};

TEST_F(ProgressLine, ShowsAfterASecondAtMostFourTimesASecondAndClears)
{
    Progress progress(fds_[1], [this] { return nowMs_; });
    EXPECT_FALSE(look(progress)); // the first second shows nothing
    nowMs_ += Progress::FIRST_MS;
    ASSERT_TRUE(look(progress));
    progress.running(3723000, 7 * 86400000LL, "logs/week.csv", 30, 100);
    EXPECT_EQ(received(), "\rkovsim: run at 01:02:03 of 7 d 00:00:00 (0%), 30% of week.csv read\033[K");
    nowMs_ += Progress::INTERVAL_MS - 1;
    EXPECT_FALSE(look(progress));
    nowMs_ += 1;
    ASSERT_TRUE(look(progress));
    progress.checking("week.csv", 5u * 1024 * 1024, std::nullopt); // a pipe: no size
    EXPECT_EQ(received(), "\rkovsim: checking, 5 MiB of week.csv read\033[K");
    progress.clear();
    EXPECT_EQ(received(), "\r\033[K");
    progress.clear();
    EXPECT_EQ(received(), ""); // nothing shown, nothing to clear
}

TEST_F(ProgressLine, NeverWrapsOnATerminal)
{
    Progress progress(fds_[1], [this] { return nowMs_; });
    progress.running(0, 1000, std::string(200, 'f') + ".csv", 0, 1);
    const std::string line = received();
    EXPECT_EQ(line.size(), 1 + Progress::WIDTH + 3);
}

TEST(Progress, WithoutATerminalShowsNothing)
{
    Progress progress;
    for (int i = 0; i < 3 * Progress::EVERY; ++i) {
        EXPECT_FALSE(progress.tick());
    }
}

TEST(Progress, NamesARunsTimeInDaysAndHours)
{
    EXPECT_EQ(Progress::runTime(0), "00:00:00");
    EXPECT_EQ(Progress::runTime(86399999), "23:59:59");
    EXPECT_EQ(Progress::runTime(86400000), "1 d 00:00:00");
    EXPECT_EQ(Progress::runTime(31536000000LL), "365 d 00:00:00");
}

} // namespace
