/*
 * Turns times counted in milliseconds into ISO 8601 text, and reads text in seconds with a decimal
 * point back into milliseconds. The WallClock methods add the run time to epochMsAtZero and pass
 * the sum on. appendIsoTime then splits it into a day number and a time of day, gets the date from
 * civilFromDays and appends the finished characters to the caller's string. Parsing shares nothing
 * with this path.
 */
#include "kovsim/WallClock.hpp"

#include <cstdio>

namespace kovsim {

namespace {

// The civil date of a day counted from 1970-01-01 (proleptic Gregorian).
void civilFromDays(long long z, long long& year, unsigned& month, unsigned& day)
{
    // Day 0 moves to 0000-03-01, so a leap day ends its counted year; an era is 400 years, or
    // 146097 days. For z = 0: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives day 1, month
    // 1 and year 369 + 1600 + 1 = 1970.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned long long>(z - era * 146097);
    const unsigned long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned long long mp = (5 * doy + 2) / 153;
    day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

long long floorDivide(long long a, long long b)
{
    // C++ division truncates towards zero, so an inexact negative quotient steps down: -1 /
    // 86400000 gives 0 and becomes -1, which leaves 86399999 ms of that day.
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

namespace {

// `value` as `digits` decimal digits with leading zeros (value < 10^digits).
char* putDigits(char* at, unsigned long long value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + digits;
}

} // namespace

void appendIsoTime(std::string& out, long long epochMs, int offsetMinutes, bool utcAsZ)
{
    // The offset is applied before the split, so the date rolls over at local midnight.
    const long long local = epochMs + static_cast<long long>(offsetMinutes) * 60000;
    const long long days = floorDivide(local, 86400000);
    const auto msOfDay = static_cast<unsigned long long>(local - days * 86400000);
    long long year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    // Digits are written by hand: a CSV file of a week's trace formats one
    // time a line, and the formatted-output machinery was most of its cost.
    char text[64];
    char* at = text;
    if (year >= 0 && year <= 9999) {
        at = putDigits(at, static_cast<unsigned long long>(year), 4);
    } else {
        // A long long of milliseconds gives a year of at most nine digits, so 32 characters hold
        // it with its sign.
        at += std::snprintf(at, 32, "%04lld", year);
    }
    *at++ = '-';
    at = putDigits(at, month, 2);
    *at++ = '-';
    at = putDigits(at, day, 2);
    *at++ = 'T';
    at = putDigits(at, msOfDay / 3600000, 2);
    *at++ = ':';
    at = putDigits(at, msOfDay / 60000 % 60, 2);
    *at++ = ':';
    at = putDigits(at, msOfDay / 1000 % 60, 2);
    *at++ = '.';
    at = putDigits(at, msOfDay % 1000, 3);
    if (offsetMinutes == 0 && utcAsZ) {
        *at++ = 'Z';
    } else {
        const unsigned magnitude = static_cast<unsigned>(offsetMinutes < 0 ? -offsetMinutes : offsetMinutes);
        *at++ = offsetMinutes < 0 ? '-' : '+';
        at = putDigits(at, magnitude / 60 % 100, 2);
        *at++ = ':';
        at = putDigits(at, magnitude % 60, 2);
    }
    out.append(text, static_cast<std::size_t>(at - text));
}

std::string formatIsoTime(long long epochMs, int offsetMinutes, bool utcAsZ)
{
    std::string text;
    appendIsoTime(text, epochMs, offsetMinutes, utcAsZ);
    return text;
}

std::string WallClock::format(long long runMs) const
{
    return formatIsoTime(epochMsAtZero + runMs, offsetMinutes, utcAsZ);
}

void WallClock::appendTo(std::string& out, long long runMs) const
{
    appendIsoTime(out, epochMsAtZero + runMs, offsetMinutes, utcAsZ);
}

std::optional<long long> parseSecondsTime(const std::string& text)
{
    // At least one digit is needed on each side of the point, and at most 15 before it, so the
    // multiplication by 1000 cannot overflow.
    const std::size_t point = text.find('.');
    if (point == std::string::npos || point == 0 || point > 15 || point + 1 == text.size()) {
        return std::nullopt;
    }
    long long ms = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == point) {
            continue;
        }
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        if (i < point) {
            ms = ms * 10 + (c - '0');
        }
    }
    ms *= 1000;
    long long scale = 100;
    // Digits past the third are checked above but dropped, not rounded: "12.3456" gives 12000 +
    // 300 + 40 + 5 = 12345.
    for (std::size_t i = point + 1; i < text.size() && scale > 0; ++i, scale /= 10) {
        ms += (text[i] - '0') * scale;
    }
    return ms;
}

} // namespace kovsim
