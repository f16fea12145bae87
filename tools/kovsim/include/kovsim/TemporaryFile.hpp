#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kovsim {

// A temporary file could not be made, written or read. The message says which
// and why: "cannot write a temporary file in /tmp: No space left on device".
class TemporaryFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A scratch file of the temporary directory ($TMPDIR, else /tmp) for data a
// run must keep aside that would not fit in memory. It is unlinked as soon as
// it is made, so no end of the process leaves it behind: not an exception,
// not a signal, not even SIGKILL; only the open descriptor keeps it.
class TemporaryFile {
public:
    // Throws TemporaryFileError.
    TemporaryFile();
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Appends `size` bytes; returns the offset they were written at.
    std::uint64_t append(const char* data, std::size_t size);
    // Overwrites bytes written before.
    void writeAt(std::uint64_t offset, const char* data, std::size_t size);
    // Reads up to `size` bytes at `offset`; returns how many (0 at the end).
    std::size_t readAt(std::uint64_t offset, char* data, std::size_t size) const;

    std::uint64_t size() const { return size_; }

private:
    [[noreturn]] void fail(const char* what, int error) const;

    int fd_ = -1;
    std::string directory_; // for messages
    std::uint64_t size_ = 0;
};

} // namespace kovsim
