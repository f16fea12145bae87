#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "kovsim/SignalCleanup.hpp"

namespace kovsim {

// An output file could not be written. The message names the file and the
// cause, e.g. "out.csv: No space left on device".
class OutputError : public std::runtime_error {
public:
    OutputError(const std::string& file, const std::string& cause)
        : std::runtime_error(file + ": " + cause), file_(file), cause_(cause)
    {
    }

    const std::string& file() const { return file_; }
    const std::string& cause() const { return cause_; }

private:
    std::string file_;
    std::string cause_;
};

// Writes one output file whole or not at all. The content goes to a temporary
// file beside the target (same directory, so that the rename stays on one file
// system); commit() flushes it to disk, checks it and renames it into place.
// Until then, and whenever writing, checking or renaming fails or the process
// is interrupted (SIGINT, SIGTERM, SIGHUP), the previous file stays as it was
// and the temporary file is removed.
//
// A target that exists and is no regular file (a device such as /dev/full, a
// pipe) cannot be replaced: the content then goes to a temporary file of the
// temporary directory and is copied into the target on commit, every write
// checked. A symbolic link, or a chain of them, is followed to the file it
// names, which is replaced (or made, for a link that names no file yet): the
// temporary file goes beside that file and the links stay. A relative link
// names a path from the link's own directory.
//
// SIGKILL cannot be caught: a process killed so while writing leaves its
// temporary file, `.NAME.kovsim-XXXXXX` beside the file NAME, which never is
// the target itself.
class OutputFile {
public:
    // Throws OutputError when the target is a directory or a loop of symbolic
    // links, or no temporary file can be made.
    explicit OutputFile(const std::string& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& target() const { return target_; }
    // The temporary file, for a program that writes the content itself (gnuplot).
    const std::string& temporaryPath() const { return temporary_; }

    // A stream into the temporary file; write errors are kept and reported by commit().
    std::ostream& stream();

    // `check` looks at the complete temporary file and returns an empty text
    // when it is good, else what is wrong with it. Throws OutputError.
    void commit(const std::function<std::string(const std::string& path)>& check = nullptr);

private:
    class Buffer;

    std::string target_;    // as given, for messages
    std::string finalPath_; // the file replaced: the target, or the end of its chain of symbolic links
    std::string temporary_;
    bool replace_ = true; // rename into place; false: copy into a non-regular target
    int fd_ = -1;
    int mode_ = 0666;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
    std::unique_ptr<CleanupGuard> guard_;
    bool committed_ = false;
};

// Writes `write`'s output to `target` whole or not at all; "-" is standard
// output (`out`). Throws OutputError.
void writeOutput(const std::string& target, std::ostream& out, const std::function<void(std::ostream&)>& write);

} // namespace kovsim
