/*
 * Stores several byte streams in one temporary file while using a bounded block of memory for
 * each. write() fills a stream's buffer, and flush() appends each full buffer to the file as a
 * block whose header holds the offset of the stream's next block and the block's size. The blocks
 * of a stream thus form a linked list, however the streams interleave. A Reader follows that list
 * and then takes the bytes still in the buffer, so a stream's writing has to be over before its
 * Reader is made. The file is created by the first flush, so small streams never touch the disk.
 */
#include "kovsim/Spool.hpp"

#include <algorithm>
#include <cstring>

namespace kovsim {

namespace {

// Lowest byte first, whatever the machine's own order: 0x0102 in 4 bytes is 02 01 00 00.
// getFixed() reverses it.
void putFixed(char* at, std::uint64_t value, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i) {
        at[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
}

std::uint64_t getFixed(const char* at, std::size_t bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    }
    return value;
}

} // namespace

void putVarint(std::string& out, std::uint64_t value)
{
    // 64 bits in groups of 7 need at most 10 bytes. 300 becomes AC 02: the low 7 bits (2C) with
    // the "more follows" bit, then 2.
    char bytes[10];
    std::size_t count = 0;
    do {
        const auto low = static_cast<unsigned char>(value & 0x7Fu);
        value >>= 7;
        bytes[count++] = static_cast<char>(value != 0 ? (low | 0x80u) : low);
    } while (value != 0);
    out.append(bytes, count);
}

void putText(std::string& out, std::string_view text)
{
    putVarint(out, text.size());
    out.append(text.data(), text.size());
}

// Each stream gets an equal share of the memory, but no less than MIN_BLOCK, so many streams can
// take more than `memory` in total. The inner max keeps zero streams from dividing by zero.
Spool::Spool(std::size_t streams, std::size_t memory)
    : streams_(streams), blockSize_(std::clamp(memory / std::max<std::size_t>(streams, 1), MIN_BLOCK, MAX_BLOCK))
{
}

Spool::~Spool() = default;

void Spool::write(std::size_t index, const char* data, std::size_t size)
{
    Stream& stream = streams_[index];
    stream.bytes += size;
    while (size > 0) {
        if (stream.buffer.capacity() < blockSize_) {
            stream.buffer.reserve(blockSize_);
        }
        const std::size_t room = blockSize_ - stream.buffer.size();
        const std::size_t part = std::min(room, size);
        stream.buffer.append(data, part);
        data += part;
        size -= part;
        // Flushing as soon as the buffer is full keeps it below blockSize_ between calls, so there
        // is room for at least one byte at each turn of the loop.
        if (stream.buffer.size() == blockSize_) {
            flush(stream);
        }
    }
}

void Spool::flush(Stream& stream)
{
    if (!file_) {
        file_ = std::make_unique<TemporaryFile>();
    }
    char header[HEADER];
    // No next block is known yet; the stream's next flush overwrites these 8 bytes.
    putFixed(header, NO_BLOCK, 8);
    putFixed(header + 8, stream.buffer.size(), 4);
    const std::uint64_t at = file_->append(header, HEADER);
    file_->append(stream.buffer.data(), stream.buffer.size());
    if (stream.lastBlock == NO_BLOCK) {
        stream.firstBlock = at;
    } else {
        char next[8];
        putFixed(next, at, 8);
        // The previous block is linked only after the new one is written, so a link never leads to
        // a block that is not there.
        file_->writeAt(stream.lastBlock, next, 8);
    }
    stream.lastBlock = at;
    stream.buffer.clear();
}

Spool::Reader::Reader(const Spool& spool, std::size_t stream)
    : spool_(&spool), stream_(stream), nextBlock_(spool.streams_[stream].firstBlock)
{
}

bool Spool::Reader::fill()
{
    // Without this the tail would be handed out again at each call.
    if (inTail_) {
        return false;
    }
    const Stream& stream = spool_->streams_[stream_];
    if (nextBlock_ == NO_BLOCK) {
        // The bytes of no full block yet, still in memory.
        inTail_ = true;
        block_.assign(stream.buffer.begin(), stream.buffer.end());
    } else {
        char header[HEADER];
        if (spool_->file_->readAt(nextBlock_, header, HEADER) != HEADER) {
            throw TemporaryFileError("a temporary file ended before its data");
        }
        const std::uint64_t at = nextBlock_ + HEADER;
        nextBlock_ = getFixed(header, 8);
        block_.resize(static_cast<std::size_t>(getFixed(header + 8, 4)));
        if (spool_->file_->readAt(at, block_.data(), block_.size()) != block_.size()) {
            throw TemporaryFileError("a temporary file ended before its data");
        }
    }
    at_ = 0;
    end_ = block_.size();
    // An empty tail is the end of the stream too.
    return end_ > 0;
}

std::size_t Spool::Reader::read(char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        if (at_ == end_ && !fill()) {
            break;
        }
        const std::size_t part = std::min(size - done, end_ - at_);
        std::memcpy(data + done, block_.data() + at_, part);
        at_ += part;
        done += part;
    }
    return done;
}

bool Spool::Reader::atEnd()
{
    return at_ == end_ && !fill();
}

bool Spool::Reader::varint(std::uint64_t& value)
{
    value = 0;
    for (unsigned shift = 0;; shift += 7) {
        // A number may straddle two blocks, so the check is made for each byte. The stream's end
        // gives false, even in the middle of a number.
        if (at_ == end_ && !fill()) {
            return false;
        }
        const auto byte = static_cast<unsigned char>(block_[at_++]);
        value |= static_cast<std::uint64_t>(byte & 0x7Fu) << shift;
        // The tenth byte (shift 63) ends the number whatever its high bit says: a shift of 70
        // would be undefined.
        if ((byte & 0x80u) == 0 || shift >= 63) {
            return true;
        }
    }
}

bool Spool::Reader::text(std::string& value)
{
    std::uint64_t size = 0;
    if (!varint(size)) {
        return false;
    }
    value.resize(static_cast<std::size_t>(size));
    return read(value.data(), value.size()) == value.size();
}

} // namespace kovsim
