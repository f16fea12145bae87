#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kovsim/TemporaryFile.hpp"

namespace kovsim {

// Bytes a writer keeps aside until the end of a run, because it can write
// nothing before the run is over (a table's column widths, the instances of a
// document one after the other): several streams, one per instance say, each
// read back in the order it was written.
//
// A stream's bytes stay in memory up to a block. A full block goes to a
// temporary file of the spool's own and is chained to the stream's earlier
// blocks there, so that memory holds one block per stream, whatever the
// run's length; a short run never touches the disk. Throws TemporaryFileError
// where the file cannot be made, written or read.
class Spool {
public:
    // `memory`: the bytes all streams may hold in memory together; each holds
    // a block of memory / streams, within MIN_BLOCK and MAX_BLOCK.
    explicit Spool(std::size_t streams, std::size_t memory = 4u * 1024u * 1024u);
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    static constexpr std::size_t MIN_BLOCK = 4u * 1024u;
    static constexpr std::size_t MAX_BLOCK = 256u * 1024u;

    std::size_t streams() const { return streams_.size(); }

    void write(std::size_t stream, const char* data, std::size_t size);
    void write(std::size_t stream, std::string_view data) { write(stream, data.data(), data.size()); }

    // Bytes written to the stream so far.
    std::uint64_t size(std::size_t stream) const { return streams_[stream].bytes; }

    // Reads one stream from its start; no write may come between its reads.
    class Reader {
    public:
        // Up to `size` bytes; fewer only at the stream's end.
        std::size_t read(char* data, std::size_t size);
        // False at the end of the stream.
        bool varint(std::uint64_t& value);
        bool text(std::string& value);
        bool atEnd();

    private:
        friend class Spool;
        Reader(const Spool& spool, std::size_t stream);
        bool fill();

        const Spool* spool_;
        std::size_t stream_;
        std::uint64_t nextBlock_;
        bool inTail_ = false;
        std::vector<char> block_;
        std::size_t at_ = 0;
        std::size_t end_ = 0;
    };

    Reader read(std::size_t stream) const { return Reader(*this, stream); }

    // Passes the bytes of every stream, stream after stream, each from its
    // start, to `put` (a callable taking std::string_view), a block at a time.
    template <class Put>
    void copyStreams(Put&& put) const
    {
        std::vector<char> block(64u * 1024u);
        for (std::size_t s = 0; s < streams(); ++s) {
            Reader reader = read(s);
            for (std::size_t got; (got = reader.read(block.data(), block.size())) > 0;) {
                put(std::string_view(block.data(), got));
            }
        }
    }

private:
    static constexpr std::uint64_t NO_BLOCK = ~std::uint64_t{0};
    static constexpr std::size_t HEADER = 12; // next block (8 bytes), size (4)

    struct Stream {
        std::string buffer;
        std::uint64_t firstBlock = NO_BLOCK;
        std::uint64_t lastBlock = NO_BLOCK;
        std::uint64_t bytes = 0;
    };

    void flush(Stream& stream);

    std::vector<Stream> streams_;
    std::size_t blockSize_;
    std::unique_ptr<TemporaryFile> file_; // made at the first full block
};

// Compact records for a spool: a number in 7-bit groups, a text after its length.
void putVarint(std::string& out, std::uint64_t value);
void putText(std::string& out, std::string_view text);

} // namespace kovsim
