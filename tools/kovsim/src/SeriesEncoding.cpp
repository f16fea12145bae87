/*
 * Packs a series of optional integers, one per cycle, into a compact byte stream, and reads it
 * back. The encoder stores the steps between values rather than the values: it gathers equal steps
 * into a RUN, small mixed steps into NIBBLES and absent values into a MISSING, and writes a plain
 * SET where there is no usable previous value. One operation at a time is pending in memory, so
 * the stream is complete only after a last flush(). decodeSeries reverses this, and base64 turns
 * bytes into text.
 */
#include "kovsim/SeriesEncoding.hpp"

#include <limits>
#include <stdexcept>

namespace kovsim {

namespace {

// These bytes are the stream format shared by flush(), add() and decodeSeries; changing one makes
// streams already written unreadable.
constexpr unsigned char OP_RUN = 0;
constexpr unsigned char OP_NIBBLES = 1;
constexpr unsigned char OP_SET = 2;
constexpr unsigned char OP_MISSING = 3;

// Equal steps at the end of a NIBBLES that are cheaper as a RUN of their own.
constexpr std::size_t RUN_FROM = 8;
// A NIBBLES is written out at this length, so that its buffer stays small.
constexpr std::size_t MAX_NIBBLES = 4096;

// Interleaves the signs so that small numbers of either sign become short varints: 0, -1, 1, -2
// become 0, 1, 2, 3.
std::uint64_t zigzag(long long value)
{
    const auto bits = static_cast<std::uint64_t>(value);
    return (bits << 1) ^ (value < 0 ? ~std::uint64_t{0} : 0);
}

long long unzigzag(std::uint64_t value)
{
    // The right side is all ones for an odd value and 0 for an even one. For 3 this is 1 ^ ~0 =
    // -2.
    return static_cast<long long>((value >> 1) ^ (~(value & 1) + 1));
}

} // namespace

SeriesEncoder::SeriesEncoder(std::ostream& out) : out_(out) {}

// Seven bits per byte, the lowest first, with the top bit set on each byte but the last: 300
// becomes 0xAC 0x02.
void SeriesEncoder::writeVarint(std::uint64_t value)
{
    while (value >= 0x80) {
        out_.put(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out_.put(static_cast<char>(value));
}

void SeriesEncoder::writeSigned(long long value)
{
    writeVarint(zigzag(value));
}

// Writes the pending operation and leaves none. With nothing pending it writes nothing, so it can
// be called at any time.
void SeriesEncoder::flush()
{
    switch (op_) {
    case Op::NONE: break;
    case Op::RUN:
        out_.put(static_cast<char>(OP_RUN));
        writeVarint(count_);
        writeSigned(step_);
        break;
    case Op::MISSING:
        out_.put(static_cast<char>(OP_MISSING));
        writeVarint(count_);
        break;
    case Op::NIBBLES:
        out_.put(static_cast<char>(OP_NIBBLES));
        writeVarint(nibbles_.size());
        for (std::size_t i = 0; i < nibbles_.size(); i += 2) {
            const int low = nibbles_[i] + 8;
            // The first step of a pair is in the low half of the byte. Steps 1 and -2 are stored
            // as 9 and 6, which gives 0x69. For an odd count the last high half is just 0, and the
            // decoder knows from the count to ignore it.
            const int high = i + 1 < nibbles_.size() ? nibbles_[i + 1] + 8 : 0;
            out_.put(static_cast<char>(low | (high << 4)));
        }
        nibbles_.clear();
        break;
    }
    op_ = Op::NONE;
    count_ = 0;
}

void SeriesEncoder::startRun(long long step, std::uint64_t count)
{
    flush();
    op_ = Op::RUN;
    step_ = step;
    count_ = count;
}

void SeriesEncoder::add(std::optional<long long> value)
{
    ++cycles_;
    if (!value) {
        // Only the first absent value in a row ends the pending operation; the following ones just
        // raise the count.
        if (op_ != Op::MISSING) {
            flush();
            op_ = Op::MISSING;
        }
        ++count_;
        // Makes the next present value a SET, because no step leads to it from an absent one.
        haveValue_ = false;
        return;
    }
    // The step as a number, when it is one (a wrap beyond 64 bits is a SET).
    const long long v = *value;
    constexpr long long MIN = std::numeric_limits<long long>::min();
    constexpr long long MAX = std::numeric_limits<long long>::max();
    // Tests for overflow without causing it: each bound is only computed for the sign of value_
    // with which it stays in range.
    const bool stepFits =
        haveValue_ && !((value_ > 0 && v < MIN + value_) || (value_ < 0 && v > MAX + value_));
    if (!stepFits) {
        flush();
        // A SET is written at once and never pending, so what was pending has to be flushed before
        // it to keep the order.
        out_.put(static_cast<char>(OP_SET));
        writeSigned(v);
        haveValue_ = true;
        value_ = v;
        return;
    }
    const long long step = v - value_;
    value_ = v;
    if (op_ == Op::RUN && step == step_) {
        ++count_;
        return;
    }
    const bool small = step >= -8 && step <= 7;
    if (!small) {
        startRun(step, 1);
        return;
    }
    if (op_ != Op::NIBBLES) {
        if (op_ == Op::RUN && count_ < RUN_FROM) {
            // A short run joins the nibbles that follow.
            const std::uint64_t count = count_;
            const long long runStep = step_;
            // Clears the operation without writing it, since its steps move into nibbles_. A run
            // of three 2s followed by a 5 becomes the nibbles 2, 2, 2, 5.
            op_ = Op::NONE;
            count_ = 0;
            if (runStep >= -8 && runStep <= 7) {
                nibbles_.assign(static_cast<std::size_t>(count), static_cast<signed char>(runStep));
                op_ = Op::NIBBLES;
            } else {
                // The step of this run does not fit into a nibble, so the run is put back and
                // written as it is.
                op_ = Op::RUN;
                step_ = runStep;
                count_ = count;
                flush();
                op_ = Op::NIBBLES;
            }
        } else {
            flush();
            op_ = Op::NIBBLES;
        }
    }
    nibbles_.push_back(static_cast<signed char>(step));
    // The same step RUN_FROM times at the end: they go on as a run.
    if (nibbles_.size() >= RUN_FROM) {
        bool same = true;
        for (std::size_t i = nibbles_.size() - RUN_FROM; i < nibbles_.size(); ++i) {
            same = same && nibbles_[i] == step;
        }
        if (same) {
            // The equal steps are taken off the end before startRun flushes the rest; otherwise
            // they would be written twice.
            nibbles_.resize(nibbles_.size() - RUN_FROM);
            if (nibbles_.empty()) {
                // Nothing is left in front of the run, so this keeps flush() from writing a
                // NIBBLES of length 0.
                op_ = Op::NONE;
            }
            startRun(step, RUN_FROM);
            return;
        }
    }
    if (nibbles_.size() >= MAX_NIBBLES) {
        flush();
    }
}

// Throws std::runtime_error for a stream that ends within an operation, an overlong varint or an
// unknown operation byte.
std::vector<std::optional<long long>> decodeSeries(const std::string& bytes)
{
    std::vector<std::optional<long long>> values;
    std::size_t at = 0;
    const auto byte = [&]() -> unsigned char {
        if (at >= bytes.size()) {
            throw std::runtime_error("series cut short");
        }
        return static_cast<unsigned char>(bytes[at++]);
    };
    const auto varint = [&]() {
        std::uint64_t value = 0;
        // At most 10 bytes, which is what 64 bits need at 7 bits each.
        for (int shift = 0; shift < 64; shift += 7) {
            const unsigned char b = byte();
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) {
                return value;
            }
        }
        throw std::runtime_error("varint too long");
    };
    long long value = 0;
    while (at < bytes.size()) {
        const unsigned char op = byte();
        if (op == OP_RUN) {
            const std::uint64_t n = varint();
            const long long step = unzigzag(varint());
            for (std::uint64_t i = 0; i < n; ++i) {
                // Added as unsigned numbers, where a wrap is well defined, unlike with signed
                // ones.
                value = static_cast<long long>(static_cast<std::uint64_t>(value) + static_cast<std::uint64_t>(step));
                values.emplace_back(value);
            }
        } else if (op == OP_NIBBLES) {
            const std::uint64_t n = varint();
            for (std::uint64_t i = 0; i < n; i += 2) {
                const unsigned char b = byte();
                value += (b & 0x0F) - 8;
                values.emplace_back(value);
                if (i + 1 < n) {
                    value += (b >> 4) - 8;
                    values.emplace_back(value);
                }
            }
        } else if (op == OP_SET) {
            value = unzigzag(varint());
            values.emplace_back(value);
        } else if (op == OP_MISSING) {
            const std::uint64_t n = varint();
            // `value` is left alone, because the encoder follows a gap with a SET that replaces
            // it.
            values.insert(values.end(), static_cast<std::size_t>(n), std::nullopt);
        } else {
            throw std::runtime_error("unknown operation");
        }
    }
    return values;
}

std::string base64(const std::string& bytes)
{
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Goes through unsigned char, so that bytes from 0x80 up are not sign-extended into the
    // neighbouring bits.
    const auto at = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        text += ALPHABET[n >> 18];
        text += ALPHABET[(n >> 12) & 63];
        text += ALPHABET[(n >> 6) & 63];
        text += ALPHABET[n & 63];
    }
    // One byte left gives two characters and two signs of padding: 0x4D becomes "TQ==". Two bytes
    // left give three characters and one sign.
    if (i + 1 == bytes.size()) {
        const unsigned n = at(i) << 16;
        text += ALPHABET[n >> 18];
        text += ALPHABET[(n >> 12) & 63];
        text += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned n = at(i) << 16 | at(i + 1) << 8;
        text += ALPHABET[n >> 18];
        text += ALPHABET[(n >> 12) & 63];
        text += ALPHABET[(n >> 6) & 63];
        text += '=';
    }
    return text;
}

} // namespace kovsim
