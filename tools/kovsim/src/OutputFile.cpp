/*
 * Writes output so that a regular target file changes in one step, at commit, or not at all. The
 * constructor resolves symbolic links, picks a directory and opens a temporary file there; the
 * caller then fills it through the stream or by its path. Committing flushes, syncs and closes
 * that file, lets an optional check look at it, and renames it over the target. A device or pipe
 * can't be replaced that way, so the content is copied into it instead. The destructor removes a
 * temporary file that was not renamed.
 */
#include "kovsim/OutputFile.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <streambuf>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovsim {

namespace {

std::string causeOf(int error)
{
    return std::strerror(error);
}

// Writes all of `size` bytes; returns 0 or the errno of the failed write.
int writeAll(int fd, const char* data, std::size_t size)
{
    // One write may take fewer bytes than asked for, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // For "/a" the part before the slash is empty, yet the directory is the root.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temporaryDirectory()
{
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// Links followed at most, as the kernel does (SYMLOOP_MAX on Linux): a longer
// chain is taken for a loop.
constexpr int MAX_LINKS = 40;

// The content of the symbolic link at `path`; empty with errno set on failure.
std::string readLink(const std::string& path)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t size = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (size < 0) {
            return std::string();
        }
        // readlink neither ends the text with a zero nor tells that it was cut, so just a result
        // shorter than the buffer is known to be whole.
        if (static_cast<std::size_t>(size) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(size));
        }
        buffer.resize(buffer.size() * 2); // perhaps cut short: read it again
    }
}

// The file that writing to `path` writes: `path` itself, or for a symbolic
// link the end of its chain of links, which need not exist. A relative link
// names a path from the directory the link is in. The links stay as they
// are; renaming onto `path` itself would replace the link with a file.
std::string fileNamedBy(const std::string& path, const std::string& target)
{
    std::string current = path;
    for (int followed = 0;; ++followed) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        // Forty links are followed; finding one more link after them is the error.
        if (followed == MAX_LINKS) {
            throw OutputError(target, causeOf(ELOOP));
        }
        const std::string link = readLink(current);
        if (link.empty()) {
            throw OutputError(target, "cannot read the symbolic link " + current + ": " + causeOf(errno));
        }
        // With current "a/b" and link "c" the next path is "a/c".
        current = link[0] == '/' ? link : directoryOf(current) + "/" + link;
    }
}

int currentUmask()
{
    // The mask can't be read without setting it, so the second call puts the old one back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<int>(mask);
}

} // namespace

// A stream buffer over a file descriptor that keeps the first write error.
class OutputFile::Buffer : public std::streambuf {
public:
    explicit Buffer(int fd) : fd_(fd), data_(64 * 1024) { setp(data_.data(), data_.data() + data_.size()); }

    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override
    {
        // The flush comes first to make room for c; a failure returns eof, which sets the stream's
        // badbit.
        if (!flushBuffer()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return flushBuffer() ? 0 : -1; }

private:
    bool flushBuffer()
    {
        const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        // After the first error nothing more is written, so the file has no gap in its middle and
        // error_ keeps the original cause.
        if (error_ == 0 && size > 0) {
            error_ = writeAll(fd_, pbase(), size);
        }
        setp(data_.data(), data_.data() + data_.size());
        return error_ == 0;
    }

    int fd_;
    std::vector<char> data_;
    int error_ = 0;
};

OutputFile::OutputFile(const std::string& target) : target_(target), finalPath_(fileNamedBy(target, target))
{
    struct stat info {};
    std::string directory = directoryOf(finalPath_);
    // When stat fails, as for a new file, the members keep their initial values and the temporary
    // file goes next to the final path.
    if (::stat(finalPath_.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode)) {
            mode_ = static_cast<int>(info.st_mode & 07777);
        } else if (S_ISDIR(info.st_mode)) {
            throw OutputError(target, "is a directory");
        } else {
            replace_ = false;
            directory = temporaryDirectory();
        }
    }
    if (replace_ && mode_ == 0666) {
        mode_ = 0666 & ~currentUmask();
    }

    // Same directory means same file system, which rename needs. mkostemp replaces the six X in
    // place, hence the writable, zero-terminated copy.
    std::string pattern = directory + "/." + baseNameOf(finalPath_) + ".kovsim-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        throw OutputError(target, "cannot create a temporary file in " + directory + ": " + causeOf(errno));
    }
    temporary_ = name.data();
    guard_ = std::make_unique<CleanupGuard>(temporary_);
    buffer_ = std::make_unique<Buffer>(fd_);
    stream_ = std::make_unique<std::ostream>(buffer_.get());
}

// After a copy to a device or pipe committed_ is still false, so the temporary file is removed
// then too.
OutputFile::~OutputFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_) {
        ::unlink(temporary_.c_str());
    }
}

std::ostream& OutputFile::stream()
{
    return *stream_;
}

void OutputFile::commit(const std::function<std::string(const std::string& path)>& check)
{
    stream_->flush();
    if (buffer_->error() != 0) {
        throw OutputError(target_, causeOf(buffer_->error()));
    }
    // mkostemp creates the file with mode 0600, which the target would otherwise end up with.
    if (replace_ && ::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) {
        throw OutputError(target_, "cannot set the mode of " + temporary_ + ": " + causeOf(errno));
    }
    // The content must reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (::fsync(fd_) != 0) {
        throw OutputError(target_, causeOf(errno));
    }
    const int fd = fd_;
    // Cleared before the close so that the destructor doesn't close the descriptor again, even if
    // this close fails.
    fd_ = -1;
    if (::close(fd) != 0) {
        throw OutputError(target_, causeOf(errno));
    }
    // The check gets the finished, closed file by path; a non-empty answer aborts while the target
    // is still untouched.
    if (check) {
        const std::string problem = check(temporary_);
        if (!problem.empty()) {
            throw OutputError(target_, problem);
        }
    }
    if (replace_) {
        if (::rename(temporary_.c_str(), finalPath_.c_str()) != 0) {
            throw OutputError(target_, "cannot rename " + temporary_ + " into place: " + causeOf(errno));
        }
        committed_ = true;
        guard_->release();
        return;
    }
    // A device or pipe: copy the checked content into it.
    const int in = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        throw OutputError(target_, "cannot read " + temporary_ + ": " + causeOf(errno));
    }
    const int out = ::open(finalPath_.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) {
        // Saved first, as close may change errno.
        const int error = errno;
        ::close(in);
        throw OutputError(target_, causeOf(error));
    }
    int error = 0;
    std::vector<char> block(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        error = writeAll(out, block.data(), static_cast<std::size_t>(got));
        if (error != 0) {
            break;
        }
    }
    ::close(in);
    // A late write error can show up at close; it counts unless an earlier error is already held.
    if (::close(out) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        throw OutputError(target_, causeOf(error));
    }
}

void writeOutput(const std::string& target, std::ostream& out, const std::function<void(std::ostream&)>& write)
{
    if (target == "-") {
        // Cleared so that an old errno isn't reported as the cause of a failed stream.
        errno = 0;
        write(out);
        out.flush();
        if (!out) {
            throw OutputError("standard output", errno != 0 ? causeOf(errno) : std::string("write failed"));
        }
        return;
    }
    OutputFile file(target);
    // If this throws, commit is not reached and an existing target keeps its content.
    write(file.stream());
    file.commit();
}

} // namespace kovsim
