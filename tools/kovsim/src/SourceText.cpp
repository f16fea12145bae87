/*
 * Holds a source text in memory and turns byte offsets into line and column positions. The
 * constructor scans the bytes once and builds two indexes: the offset at which each line starts,
 * and the number of characters before each chunk of CHUNK bytes. position() finds the line by
 * binary search and the column by counting characters, with the chunk index keeping that count
 * short on very long lines. readSourceFile() loads a file up to a size limit and hands its bytes
 * to that constructor, reporting failures as FileError.
 */
#include "kovsim/SourceText.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kovsim/FileError.hpp"

namespace kovsim {

namespace {

bool isContinuationByte(unsigned char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx. For "é" (C3 A9), C3 masks to C0 and is
    // counted, A9 masks to 80 and is not, so the two bytes make one character.
    return (c & 0xC0u) == 0x80u;
}

// Characters (bytes that start a UTF-8 sequence) in text[from, to).
std::size_t countCharacters(const std::string& text, std::size_t from, std::size_t to)
{
    std::size_t characters = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (!isContinuationByte(static_cast<unsigned char>(text[i]))) {
            ++characters;
        }
    }
    return characters;
}

// Closes a file descriptor when the read is done, whatever happens.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

SourceText::SourceText(std::string name, std::string content) : name_(std::move(name)), content_(std::move(content))
{
    lineStarts_.push_back(0);
    characters_.reserve(content_.size() / CHUNK + 1);
    std::size_t characters = 0;
    // The "<=" adds an entry for a chunk that starts exactly at the end, so an offset equal to the
    // size finds its entry in charactersBefore().
    for (std::size_t chunk = 0; chunk <= content_.size(); chunk += CHUNK) {
        characters_.push_back(characters);
        const std::size_t end = std::min(chunk + CHUNK, content_.size());
        for (std::size_t i = chunk; i < end; ++i) {
            const auto c = static_cast<unsigned char>(content_[i]);
            if (!isContinuationByte(c)) {
                ++characters;
            }
            if (c == '\n') {
                lineStarts_.push_back(i + 1);
            }
        }
    }
}

std::size_t SourceText::charactersBefore(std::size_t offset) const
{
    const std::size_t chunk = offset / CHUNK;
    return characters_[chunk] + countCharacters(content_, chunk * CHUNK, offset);
}

SourcePosition SourceText::position(std::size_t offset) const
{
    offset = std::min(offset, content_.size());
    // The last line start at or before the offset.
    const auto next = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    const std::size_t lineIndex = static_cast<std::size_t>(next - lineStarts_.begin()) - 1;
    std::size_t start = lineStarts_[lineIndex];
    // A byte order mark is not shown by editors: columns start after it.
    if (lineIndex == 0 && content_.compare(0, 3, "\xEF\xBB\xBF") == 0 && offset >= 3) {
        // An offset inside the mark keeps start at 0; otherwise offset - start below would wrap
        // around.
        start = 3;
    }
    // Within a chunk's reach of the line start the bytes are counted as they
    // stand; further on, the index spares counting the line from its start.
    const std::size_t characters = offset - start <= CHUNK ? countCharacters(content_, start, offset)
                                                           : charactersBefore(offset) - charactersBefore(start);
    return SourcePosition{lineIndex + 1, characters + 1};
}

SourceText readSourceFile(const std::string& path)
{
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        throw FileError(path, std::string("cannot open: ") + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throw FileError(path, std::string("cannot read: ") + std::strerror(errno));
    }
    // Opening a directory read-only succeeds, so it has to be told apart here.
    if (S_ISDIR(info.st_mode)) {
        throw FileError(path, "cannot read: is a directory");
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(path, std::string("cannot read: ") + std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        // Tested on the bytes really read, before they are appended, so the limit also holds for
        // input whose size fstat does not tell.
        if (content.size() + static_cast<std::size_t>(got) > MAX_INPUT_SIZE) {
            throw FileError(path, "file too large (more than " + std::to_string(MAX_INPUT_SIZE) + " bytes)");
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return SourceText(path, std::move(content));
}

} // namespace kovsim
