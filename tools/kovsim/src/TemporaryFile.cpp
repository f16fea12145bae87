/*
 * Wraps an unnamed temporary file that can be appended to, overwritten in place and read at an
 * offset. The constructor makes the file and unlinks it at once, so the system frees it when the
 * descriptor closes, even after a crash. Reads and writes give their own offset, so they share no
 * file position and can be mixed freely. System errors are thrown by fail() as TemporaryFileError.
 */
#include "kovsim/TemporaryFile.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace kovsim {

TemporaryFile::TemporaryFile()
{
    const char* base = std::getenv("TMPDIR");
    directory_ = base != nullptr && *base != '\0' ? base : "/tmp";
    std::string pattern = directory_ + "/kovsim-spool-XXXXXX";
    // mkostemp writes the chosen name over the X's, so it needs a modifiable, NUL-terminated
    // buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        fail("make", errno);
    }
    // From here on only the descriptor holds the file.
    ::unlink(name.data());
}

TemporaryFile::~TemporaryFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void TemporaryFile::fail(const char* what, int error) const
{
    throw TemporaryFileError(std::string("cannot ") + what + " a temporary file in " + directory_ + ": " +
                             std::strerror(error));
}

std::uint64_t TemporaryFile::append(const char* data, std::size_t size)
{
    const std::uint64_t at = size_;
    writeAt(at, data, size);
    return at;
}

void TemporaryFile::writeAt(std::uint64_t offset, const char* data, std::size_t size)
{
    while (size > 0) {
        // pwrite may take only part of the bytes; the loop writes the rest.
        const ssize_t written = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("write", errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
        // Overwriting earlier bytes leaves the size alone; only writing past the end moves the
        // place of the next append().
        if (offset > size_) {
            size_ = offset;
        }
    }
}

std::size_t TemporaryFile::readAt(std::uint64_t offset, char* data, std::size_t size) const
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd_, data + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("read", errno);
        }
        // The file's end: the caller sees it as a count smaller than `size`.
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace kovsim
