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
    return (c & 0xC0u) == 0x80u;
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
    for (std::size_t i = 0; i < content_.size(); ++i) {
        if (content_[i] == '\n') {
            lineStarts_.push_back(i + 1);
        }
    }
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
        start = 3;
    }
    std::size_t column = 1;
    for (std::size_t i = start; i < offset; ++i) {
        if (!isContinuationByte(static_cast<unsigned char>(content_[i]))) {
            ++column;
        }
    }
    return SourcePosition{lineIndex + 1, column};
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
        if (content.size() + static_cast<std::size_t>(got) > MAX_INPUT_SIZE) {
            throw FileError(path, "file too large (more than " + std::to_string(MAX_INPUT_SIZE) + " bytes)");
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return SourceText(path, std::move(content));
}

} // namespace kovsim
