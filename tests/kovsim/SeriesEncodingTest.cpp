// The report's compact form of a series: every cycle's exact value comes back.
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kovsim/SeriesEncoding.hpp"

namespace {

using Series = std::vector<std::optional<long long>>;

// The flush has to come after the last value and before the text is taken, because the encoder may
// still be holding values back.
std::string encoded(const Series& series)
{
    std::ostringstream out;
    kovsim::SeriesEncoder encoder(out);
    for (const auto& value : series) {
        encoder.add(value);
    }
    encoder.flush();
    return out.str();
}

constexpr long long MIN = std::numeric_limits<long long>::min();
constexpr long long MAX = std::numeric_limits<long long>::max();

TEST(SeriesEncoding, EverySeriesComesBackExactly)
{
    // The empty series and the series of one missing value must stay distinct. A signed nibble
    // spans -8 to 7, so in the row on nibbles the steps 7 and -8 still fit while 8 and -9 do not.
    const std::vector<Series> cases = {
        {},
        {0},
        {std::nullopt},
        {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},                       // a ramp
        {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 0},      // a countdown
        {50, 51, 49, 52, 50, 50, 48, 55, 47, -32768, 50, 51},          // noise and a dropout
        {std::nullopt, std::nullopt, 3, std::nullopt, 3, 3},
        {MIN, MAX, MIN, 0, MAX, MAX - 1, MIN + 1, -1, 1},              // steps beyond 64 bits
        {0, 7, 0, -8, 0, 8, 0, -9},                                    // at the nibbles' edges
        {1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10},  // runs next to each other
    };
    for (const Series& series : cases) {
        EXPECT_EQ(kovsim::decodeSeries(encoded(series)), series);
    }
}

TEST(SeriesEncoding, LongRandomSeriesComeBackExactly)
{
    // The fixed seed gives the same series on each run, so a failing round can be repeated from
    // its number.
    std::mt19937_64 random(7);
    for (int round = 0; round < 50; ++round) {
        Series series;
        long long value = 0;
        const int length = static_cast<int>(random() % 20000);
        for (int i = 0; i < length; ++i) {
            switch (random() % 10) {
            // The continue belongs to the for loop and skips the append below. The value survives
            // the gap, so the next step starts from the last known one.
            case 0: series.emplace_back(std::nullopt); continue;
            case 1: value = static_cast<long long>(random()); break;
            case 2: break;
            // Steps run from -8 to 8, so they fall on both sides of a nibble's upper limit of 7.
            default: value += static_cast<long long>(random() % 17) - 8; break;
            }
            series.emplace_back(value);
        }
        ASSERT_EQ(kovsim::decodeSeries(encoded(series)), series) << round;
    }
}

TEST(SeriesEncoding, ANoisySignalTakesAboutHalfAByteACycleAndASteadyOneAlmostNothing)
{
    std::mt19937 random(1);
    Series noisy;
    Series steady;
    Series countdown;
    long long value = 500;
    for (int i = 0; i < 100000; ++i) {
        value += static_cast<long long>(random() % 7) - 3;
        noisy.emplace_back(value);
        steady.emplace_back(i < 50000 ? 0 : 1);
        // Counts from 20 down to 0 and jumps back, a pattern of 21 cycles.
        countdown.emplace_back(20 - i % 21);
    }
    // Half a byte for each of 100000 cycles is 50000, which leaves 2000 bytes for overhead.
    EXPECT_LT(encoded(noisy).size(), 52000u);
    EXPECT_LT(encoded(steady).size(), 20u);
    // Integer division comes first: 4761 whole countdowns at 12 bytes each allow 57132 bytes.
    EXPECT_LT(encoded(countdown).size(), 100000u / 21 * 12);
}

TEST(SeriesEncoding, Base64)
{
    EXPECT_EQ(kovsim::base64(""), "");
    EXPECT_EQ(kovsim::base64("f"), "Zg==");
    EXPECT_EQ(kovsim::base64("fo"), "Zm8=");
    EXPECT_EQ(kovsim::base64("foo"), "Zm9v");
    EXPECT_EQ(kovsim::base64("foobar"), "Zm9vYmFy");
    // The explicit length keeps the zero byte from ending the string. These bytes also bring out
    // both "/" and "+", the two signs of the alphabet that are neither letters nor digits.
    EXPECT_EQ(kovsim::base64(std::string("\xff\x00\xfe", 3)), "/wD+");
}

} // namespace
