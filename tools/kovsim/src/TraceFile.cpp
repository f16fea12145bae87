/*
 * Reads a recorded trace, a CSV table with a time column followed by host variable or alert
 * columns, and turns it into a Scenario to replay and check. TraceText supplies the bytes from
 * memory, a file or a pipe, and can be opened again for a second pass. CsvScanner splits them into
 * fields with positions, and TraceReader::Impl reads the header once and then one line for each
 * next(). readTraceFrom() drains the reader: changed input cells become changes, output and alert
 * cells become expectations. The number of lines and the duration are final only once next() has
 * returned false.
 */
#include "kovsim/ColumnMap.hpp"
#include "kovsim/TraceFile.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kovsim/NameSuggestion.hpp"

namespace kovsim {

static_assert(sizeof(off_t) >= 8, "traces beyond 2 GiB need 64-bit file offsets (_FILE_OFFSET_BITS=64)");

// ---------------------------------------------------------------------------
// The bytes of a trace

TraceText::TraceText(std::string path) : name_(std::move(path)) {}

// Only a pointer to the source is kept, so the source has to outlive this object and its readings.
TraceText::TraceText(const SourceText& source) : name_(source.name()), memory_(&source) {}

TraceText::~TraceText() = default;

TraceText::Reading::~Reading()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

TraceText::Reading::Reading(Reading&& other) noexcept
    : text_(other.text_), fd_(other.fd_), first_(other.first_), fromCopy_(other.fromCopy_), size_(other.size_),
      done_(other.done_)
{
    // The moved-from reading gives up the descriptor, so it is closed only once.
    other.fd_ = -1;
}

// Picks where this reading's bytes come from: the text in memory, else the copy that an earlier
// reading of a pipe left, else the file itself. Readings keep a pointer to this object, which
// therefore has to stay in place while they are used.
TraceText::Reading TraceText::open()
{
    Reading reading(*this);
    const bool first = !opened_;
    opened_ = true;
    if (memory_ != nullptr) {
        reading.size_ = memory_->content().size();
        return reading;
    }
    // A pipe's bytes are gone once read, so later readings must not open it again.
    if (!first && copy_) {
        reading.fromCopy_ = true;
        reading.size_ = copy_->size();
        return reading;
    }
    reading.fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (reading.fd_ < 0) {
        throw FileError(name_, std::string("cannot open: ") + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(reading.fd_, &info) != 0) {
        throw FileError(name_, std::string("cannot read: ") + std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        throw FileError(name_, "cannot read: is a directory");
    }
    reading.first_ = first;
    // Only a regular file has a size worth telling. For a pipe size_ stays empty, and so it does
    // for callers of size().
    if (S_ISREG(info.st_mode)) {
        const auto size = static_cast<std::uint64_t>(info.st_size);
        // A later reading replays what the first one read, whatever was added since.
        reading.size_ = first || !firstRead_ ? size : std::min(size, *firstRead_);
    } else if (first) {
        // A pipe, say: its bytes are kept for the next reading.
        copy_ = std::make_unique<TemporaryFile>();
    }
    return reading;
}

// Returns 0 only at the end of the text (or for a size of 0) and may return less than asked before
// it. done_ counts the bytes given so far and serves as the offset into the memory text or the
// copy.
std::size_t TraceText::Reading::read(char* data, std::size_t size)
{
    if (text_->memory_ != nullptr) {
        const std::string& content = text_->memory_->content();
        const auto offset = static_cast<std::size_t>(done_);
        const std::size_t part = std::min(size, content.size() - offset);
        std::memcpy(data, content.data() + offset, part);
        done_ += part;
        return part;
    }
    if (fromCopy_) {
        const std::size_t got = text_->copy_->readAt(done_, data, size);
        done_ += got;
        return got;
    }
    if (!first_ && size_) {
        // Cutting each read to what is left keeps done_ from passing *size_, so the subtraction
        // cannot wrap: with 900 of 1000 bytes done, at most 100 more are read.
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, *size_ - done_));
        if (size == 0) {
            return 0;
        }
    }
    for (;;) {
        const ssize_t got = ::read(fd_, data, size);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(text_->name_, std::string("cannot read: ") + std::strerror(errno));
        }
        const auto count = static_cast<std::size_t>(got);
        if (first_) {
            // The bytes are copied as they pass, so a later reading gets exactly what this one
            // delivered.
            if (text_->copy_ && count > 0) {
                text_->copy_->append(data, count);
            }
            // Updated at each read, so it is right even when the first reading stops before the
            // end.
            text_->firstRead_ = done_ + count;
        }
        done_ += count;
        return count;
    }
}

// ---------------------------------------------------------------------------
// Times

namespace {

bool allDigits(const std::string& text)
{
    // all_of is true for an empty range, hence the separate check.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads `count` digits at `at` into `value`.
bool digits(const std::string& text, std::size_t& at, std::size_t count, int& value)
{
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    // The cursor moves only when all the digits were there.
    at += count;
    return true;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long daysFromCivil(long long y, int m, int d)
{
    // Years are counted from March, so that a leap day is the last day of its year: January and
    // February belong to the year before. 1970-01-01 has y = 1969, era 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 = 719468, which the last line takes off to give day 0.
    y -= m <= 2 ? 1 : 0;
    // Rounds towards minus infinity: January of year 0 has y = -1 and needs era -1, so that yoe
    // stays in 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int daysInMonth(int year, int month)
{
    static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

} // namespace

bool parseIsoTime(const std::string& text, long long& ms)
{
    std::optional<int> ignored;
    return parseIsoTime(text, ms, ignored);
}

// Reads a date, a "T" or space, hours and minutes, then optional seconds, fraction and offset,
// into milliseconds since 1970 in UTC. `ms` is written only on success. `offset` stays empty when
// the text gives none, and the time is then counted as if it were UTC. Example:
// "1970-01-02T00:00:01.5+00:30" is 86400 + 1 - 1800 = 84601 seconds, so 84601500 ms.
bool parseIsoTime(const std::string& text, long long& ms, std::optional<int>& offset)
{
    offset.reset();
    std::size_t at = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!digits(text, at, 4, year) || at >= text.size() || text[at++] != '-' || !digits(text, at, 2, month) ||
        at >= text.size() || text[at++] != '-' || !digits(text, at, 2, day)) {
        return false;
    }
    // The month is tested first because daysInMonth() uses it as an array index.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return false;
    }
    if (at >= text.size() || (text[at] != 'T' && text[at] != 't' && text[at] != ' ')) {
        return false;
    }
    ++at;
    if (!digits(text, at, 2, hour) || at >= text.size() || text[at++] != ':' || !digits(text, at, 2, minute)) {
        return false;
    }
    long long fraction = 0;
    if (at < text.size() && text[at] == ':') {
        ++at;
        if (!digits(text, at, 2, second)) {
            return false;
        }
        if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
            ++at;
            std::size_t count = 0;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                // Digits after the third are read but dropped, not rounded: ".1239" is 123 ms.
                if (count < 3) {
                    fraction = fraction * 10 + (text[at] - '0');
                }
                ++count;
                ++at;
            }
            if (count == 0) {
                return false;
            }
            // Fills up to milliseconds: ".25" was read as 25 and becomes 250.
            for (; count < 3; ++count) {
                fraction *= 10;
            }
        }
    }
    // Second 60 is let through for leap seconds; the sum below makes 23:59:60 the same instant as
    // 00:00:00 of the next day.
    if (hour > 23 || minute > 59 || second > 60) {
        return false;
    }
    long long offsetMinutes = 0;
    if (at < text.size()) {
        const char sign = text[at];
        if (sign == 'Z' || sign == 'z') {
            ++at;
            offset = 0;
        } else if (sign == '+' || sign == '-') {
            ++at;
            int offsetHours = 0;
            int offsetMins = 0;
            if (!digits(text, at, 2, offsetHours)) {
                return false;
            }
            // The colon and the minutes are optional: "+01:30", "+0130" and "+01" are all read.
            if (at < text.size() && text[at] == ':') {
                ++at;
            }
            if (at < text.size() && !digits(text, at, 2, offsetMins)) {
                return false;
            }
            if (offsetHours > 23 || offsetMins > 59) {
                return false;
            }
            // The sign applies to hours and minutes together: "-0130" is -90.
            offsetMinutes = (sign == '-' ? -1 : 1) * (offsetHours * 60LL + offsetMins);
            offset = static_cast<int>(offsetMinutes);
        } else {
            return false;
        }
    }
    if (at != text.size()) {
        return false;
    }
    // The offset is how far local time is ahead of UTC, so it is subtracted: 08:00 at +01:00 is
    // 07:00 UTC.
    const long long seconds = daysFromCivil(year, month, day) * 86400LL + hour * 3600LL + minute * 60LL + second -
                              offsetMinutes * 60;
    ms = seconds * 1000 + fraction;
    return true;
}

namespace {

// Whether an ISO 8601 time text ends in an offset ("Z", "+01:00", "-0130").
bool hasOffset(const std::string& text)
{
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) {
        return true;
    }
    // The date has dashes too, so a sign counts only after the "T" or space: in "2026-12-17T08:00"
    // the last "-" comes before it, and there is no offset.
    const std::size_t t = text.find_first_of("Tt ");
    const std::size_t sign = text.find_last_of("+-");
    return t != std::string::npos && sign != std::string::npos && sign > t;
}

// ---------------------------------------------------------------------------
// CSV

struct Field {
    std::string text;
    SourcePosition position; // of its first byte
    SourcePosition end;      // just after its last byte
    // Tells positionInto() that the raw form is longer than the text.
    bool quoted = false;
};

// Splits a trace's bytes into lines of fields, reading them a block at a
// time and counting lines and columns as SourceText does: lines end at "\n"
// only, columns count characters, a byte-order mark does not count. A CSV
// line ends at "\n" or "\r", and blank lines are skipped.
class CsvScanner {
public:
    CsvScanner(TraceText::Reading reading, const std::string& name) : reading_(std::move(reading)), name_(name)
    {
        buffer_.resize(BLOCK);
    }

    // Takes the byte-order mark and finds the separator: the first comma,
    // semicolon or tab of the first line.
    void start()
    {
        ensure(3);
        if (end_ - at_ >= 3 && std::memcmp(buffer_.data() + at_, "\xEF\xBB\xBF", 3) == 0) {
            at_ += 3; // a byte-order mark is not part of the first field
        }
        // Only looks ahead: no byte is taken, so next() still returns this line as the header. A
        // line without a separator leaves the comma in place.
        for (std::size_t offset = 0;; ++offset) {
            // ensure() may move the bytes to the buffer's start: count from the cursor.
            if (at_ + offset == end_) {
                ensure(offset + 1);
                if (at_ + offset == end_) {
                    break;
                }
            }
            const char c = buffer_[at_ + offset];
            if (c == '\n') {
                break;
            }
            if (c == ',' || c == ';' || c == '\t') {
                separator_ = c;
                break;
            }
        }
    }

    // False at the end of the text.
    bool next(std::vector<Field>& fields, std::size_t& count)
    {
        for (;;) {
            // Skipping line ends here also takes the "\n" of a "\r\n", so such files do not seem
            // to have an empty line after each line.
            if (at_ == end_ && !refill()) {
                return false;
            }
            const char c = buffer_[at_];
            if (c != '\n' && c != '\r') {
                break;
            }
            take();
        }
        count = 0;
        for (;;) {
            // The caller passes the same vector for each line, so the strings keep their buffers.
            // It never shrinks: after a shorter line the fields from `count` on are left over from
            // earlier ones.
            if (count == fields.size()) {
                fields.emplace_back();
            }
            Field& field = fields[count++];
            field.text.clear();
            field.position = here();
            field.quoted = false;
            if (peek() == '"') {
                field.quoted = true;
                take();
                for (;;) {
                    const int c = peek();
                    if (c < 0) {
                        // Reported at the opening quote, since the scan has run to the end of the
                        // text by now.
                        fail(field.position, "", "quoted field is not closed");
                    }
                    take();
                    if (c == '"') {
                        // Two quotes inside a quoted field stand for one: "a""b" is read as a"b. A
                        // single quote closes the field.
                        if (peek() == '"') {
                            field.text += '"';
                            take();
                            continue;
                        }
                        break;
                    }
                    field.text += static_cast<char>(c);
                }
                // Only a separator, a line end or the end of the text may follow the closing
                // quote.
                const int after = peek();
                if (after >= 0 && after != separator_ && after != '\n' && after != '\r') {
                    fail(here(), "", "unexpected character after a quoted field");
                }
            } else {
                scanPlain(field.text);
            }
            field.end = here();
            // A separator always leads to another field, so "1,2," has three, the last one empty.
            if (peek() == separator_) {
                take();
                continue;
            }
            // The line end is left in place; the next call skips it.
            return true;
        }
    }

    [[noreturn]] void fail(SourcePosition position, const std::string& field, const std::string& problem) const
    {
        throw FileError(name_, position, field, problem);
    }

    // Bytes in the buffer but not yet scanned are taken off, so progress follows the lines handed
    // out and not the size of the blocks.
    std::uint64_t bytesRead() const { return reading_.bytesRead() - (end_ - at_); }
    std::optional<std::uint64_t> size() const { return reading_.size(); }

private:
    static constexpr std::size_t BLOCK = 256u * 1024u;

    SourcePosition here() const { return SourcePosition{line_, column_}; }

    // Appends the bytes up to the next separator or line end.
    void scanPlain(std::string& text)
    {
        // Copies a whole run at once instead of going through take() for each byte. The run holds
        // no "\n", so only the column moves. When the buffer ends inside the field, the loop
        // refills it and goes on appending to the same text.
        for (;;) {
            if (at_ == end_ && !refill()) {
                return;
            }
            const char* begin = buffer_.data() + at_;
            const char* stop = buffer_.data() + end_;
            const char* p = begin;
            std::size_t characters = 0;
            while (p != stop && *p != separator_ && *p != '\n' && *p != '\r') {
                characters += (static_cast<unsigned char>(*p) & 0xC0u) != 0x80u ? 1u : 0u;
                ++p;
            }
            text.append(begin, static_cast<std::size_t>(p - begin));
            column_ += characters;
            at_ += static_cast<std::size_t>(p - begin);
            if (p != stop) {
                return;
            }
        }
    }

    // An int, so that -1 for the end of the text differs from all byte values.
    int peek()
    {
        if (at_ == end_ && !refill()) {
            return -1;
        }
        return static_cast<unsigned char>(buffer_[at_]);
    }

    // Takes the byte under the cursor, which peek() has shown.
    void take()
    {
        // Moves the position along with the cursor: "\n" starts a new line, while a UTF-8
        // continuation byte leaves the column as it is.
        const auto c = static_cast<unsigned char>(buffer_[at_++]);
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if ((c & 0xC0u) != 0x80u) {
            ++column_;
        }
    }

    // Overwrites the buffer, so it may be called only when all its bytes have been taken.
    bool refill()
    {
        at_ = 0;
        end_ = reading_.read(buffer_.data(), buffer_.size());
        return end_ > 0;
    }

    // At least `count` bytes after the cursor, unless the text ends first.
    void ensure(std::size_t count)
    {
        if (end_ - at_ >= count) {
            return;
        }
        // The bytes not yet taken move to the front, which makes room behind them and turns end_
        // into their number. Offsets into the buffer from before the call no longer hold.
        if (at_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
            end_ -= at_;
            at_ = 0;
        }
        while (end_ < count) {
            // Needed when a line without a separator is longer than the buffer.
            if (buffer_.size() < count) {
                buffer_.resize(std::max(count, buffer_.size() * 2));
            }
            const std::size_t got = reading_.read(buffer_.data() + end_, buffer_.size() - end_);
            if (got == 0) {
                return;
            }
            end_ += got;
        }
    }

    TraceText::Reading reading_;
    // A reference: the owner's name has to outlive the scanner.
    const std::string& name_;
    std::vector<char> buffer_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    char separator_ = ',';
    std::uint64_t line_ = 1;
    std::size_t column_ = 1;
};

// Where `text` bytes into a quoted field's raw form lie, as a reader that
// counts from the field's start by its text sees it: the raw form is the
// opening quote, the text with its quotes doubled, the closing quote.
SourcePosition positionInto(const Field& field, std::size_t bytes)
{
    if (!field.quoted) {
        return field.end;
    }
    // Only as much of the raw form is rebuilt as `bytes` reaches into. For the text a"b and 3
    // bytes that is the opening quote, the a and the doubled quote; a field that starts at column
    // 5 then gives column 8.
    std::string raw = "\"";
    for (const char c : field.text) {
        if (raw.size() >= bytes) {
            break;
        }
        raw += c;
        if (c == '"') {
            raw += '"';
        }
    }
    SourcePosition position = field.position;
    for (std::size_t i = 0; i < bytes && i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c == '\n') {
            ++position.line;
            position.column = 1;
        } else if ((c & 0xC0u) != 0x80u) {
            ++position.column;
        }
    }
    return position;
}

} // namespace

// ---------------------------------------------------------------------------
// The reader

class TraceReader::Impl {
public:
    // Reads the header at once, so columns() is complete and final when the constructor returns. A
    // trace without even a header line throws here.
    Impl(TraceText& text, const ConfigFile& config, FaultCollector& faults, const std::vector<ColumnMapping>& mappings)
        : name_(text.name()), scanner_(text.open(), name_), faults_(faults), mappings_(mappings)
    {
        scanner_.start();
        std::size_t count = 0;
        if (!scanner_.next(header_, count)) {
            throw FileError(name_, "the trace is empty: it needs a header line (time, then host variable names)");
        }
        header_.resize(count);
        readHeader(config);
        lastText_.resize(columns_.size());
    }

    const std::string& name() const { return name_; }
    const std::vector<TraceHeaderColumn>& columns() const { return columns_; }
    std::uint64_t lines() const { return lines_; }
    std::uint64_t bytesRead() const { return scanner_.bytesRead(); }
    std::optional<std::uint64_t> size() const { return scanner_.size(); }

    const std::optional<WallClock>& wallClock() const { return wallClock_; }

    long long durationMs(long long cyclePeriodMs) const
    {
        // The run lasts to the cycle that covers the last line: a line
        // between two cycles is replayed, and checked, by the later.
        return lastAt_ % cyclePeriodMs == 0 ? lastAt_ : (lastAt_ / cyclePeriodMs + 1) * cyclePeriodMs;
    }

    void requireLines() const
    {
        // Meant for after the last next(). Lines with a fault count as well, so a trace whose
        // lines all failed is not called empty.
        if (lines_ == 0) {
            throw FileError(name_, "the trace has no line after its header");
        }
    }

    // Fills `row` with the next line that reads without a fault, passing over lines that have one.
    // It is false at the end, after a fault in the CSV form, or once the run gets too long, and
    // stays false from then on.
    bool next(TraceRow& row)
    {
        while (!stopped_) {
            bool got = false;
            std::size_t count = 0;
            // A fault of the CSV form itself ends the reading there.
            if (!faults_.attempt([&] { got = scanner_.next(fields_, count); }) || !got) {
                stopped_ = true;
                return false;
            }
            // Counted before it is read, so that a faulty line counts too.
            ++lines_;
            if (faults_.attempt([&] { readLine(count, row); })) {
                return true;
            }
            // Times cannot go back, so the lines after one that is too late would be too late as
            // well.
            stopped_ = stopped_ || tooLong_;
        }
        return false;
    }

private:
    void readHeader(const ConfigFile& config)
    {
        // Host variables that a logic writes: their columns are recorded output.
        std::set<std::string> written;
        auto addOutputs = [&](const SectionSpec& section) {
            const auto add = [&](const auto& map) {
                for (const auto& entry : map) {
                    if (entry.second.output) {
                        written.insert(*entry.second.output);
                    }
                }
            };
            forEachBindingMap(section, add, add);
        };
        addOutputs(config.global);
        for (const InstanceSpec& instance : config.instances) {
            addOutputs(instance.section);
        }

        // Messages about a time name the column as the header does, or "time" when that cell is
        // empty.
        timeName_ = header_[0].text.empty() ? std::string("time") : header_[0].text;
        if (header_.size() < 2) {
            scanner_.fail(header_[0].position, "", "the header names no host variable after the time column");
        }
        std::vector<std::string> hostNames;
        for (const auto& entry : config.hostVariables) {
            hostNames.push_back(entry.first);
        }
        // A misspelt alert column may be meant too.
        std::vector<std::string> knownNames = hostNames;
        const std::vector<std::string> alertHeadings = alertColumnHeadings(config);
        knownNames.insert(knownNames.end(), alertHeadings.begin(), alertHeadings.end());
        std::set<std::string> knownColumns; // the host variables of the known columns so far
        // The alerts of the known alert columns so far, by instance ("" for a
        // global alert) and id, with the first column's number.
        AlertColumns knownAlerts;
        constexpr std::size_t MAX_SUGGESTED = 100;
        std::size_t unknownColumns = 0;
        for (std::size_t i = 1; i < header_.size(); ++i) {
            // A copy, so that the mapping below does not alter the header itself.
            Field cell = header_[i];
            // A mapped header cell stands for its variable.
            const ColumnMapping* mapping = nullptr;
            for (const ColumnMapping& m : mappings_) {
                if (m.header == cell.text) {
                    // No break here: of several mappings for the same header the last one counts.
                    mapping = &m;
                }
            }
            if (mapping != nullptr) {
                cell.text = mapping->variable;
            }
            // One entry for each column, even for one that turns out to be unknown.
            // columnMappings_, columns_, lastText_ and a row's cells thus share one index c, which
            // stands for field c + 1 of a line.
            columnMappings_.push_back(mapping);
            TraceHeaderColumn column{cell.text, Origin{cell.text, cell.position}, written.count(cell.text) > 0, false};
            const std::string number = "column " + std::to_string(i + 1) + ": ";
            // The outcome decides `known`: a column with a fault stays in the list, which keeps
            // the indexes in step, and readTraceFrom() passes over it.
            column.known = faults_.attempt([&] {
                // A host variable whose own name begins like an alert heading takes precedence.
                if (config.hostVariables.count(cell.text) == 0 && isAlertColumnHeading(cell.text)) {
                    readAlertColumn(config, cell, mapping, i + 1, knownAlerts, column);
                    return;
                }
                if (config.hostVariables.count(cell.text) == 0) {
                    // A name is suggested for the first unknown columns only: a
                    // header of thousands of them would otherwise take the time of
                    // columns times host variables, for diagnostics not shown.
                    const std::optional<std::string> near =
                        ++unknownColumns <= MAX_SUGGESTED ? nearestName(cell.text, knownNames) : std::nullopt;
                    scanner_.fail(cell.position, "header",
                                  number + "no host variable named " + quoteText(cell.text) + " in " + config.file +
                                      (near ? "; did you mean " + quoteText(*near) + "?" : ""));
                }
                if (knownColumns.count(cell.text) > 0) {
                    scanner_.fail(cell.position, "header", number + quoteText(cell.text) + " is given twice");
                }
                knownColumns.insert(cell.text);
            });
            columns_.push_back(std::move(column));
        }
    }

    // The alert of the header cell of an alert column, as `column`; a fault
    // at the cell when the configuration has no such alert, when an earlier
    // column records the same alert, or when --map names it (a mapping gives
    // a host variable's values only).
    using AlertColumns = std::map<std::pair<std::string, std::string>, std::size_t>;
    void readAlertColumn(const ConfigFile& config, const Field& cell, const ColumnMapping* mapping,
                         std::size_t columnNumber, AlertColumns& knownAlerts, TraceHeaderColumn& column)
    {
        const std::string number = "column " + std::to_string(columnNumber) + ": ";
        if (mapping != nullptr) {
            scanner_.fail(cell.position, "header",
                          number + "--map " + quoteText(mappingText(*mapping)) +
                              " names an alert column, but --map applies to variable columns only: head the "
                              "column " + mapping->variable + " in the trace itself");
        }
        TraceAlertResolution resolution = resolveAlertColumn(config, cell.text);
        if (!resolution.column) {
            scanner_.fail(cell.position, "header", number + resolution.problem);
        }
        const AlertTarget& target = resolution.column->target;
        // The key is the alert that was found, not the heading as written: when "alert:high" and
        // "alert:tank:high" both lead to the alert of "tank", the second is seen as a repeat.
        const auto key = std::make_pair(
            target.instance ? config.instances[*target.instance].name : std::string(), resolution.column->id);
        // emplace() leaves an existing entry alone, so `earlier` gives the number of the first
        // column.
        const auto [earlier, inserted] = knownAlerts.emplace(key, columnNumber);
        if (!inserted) {
            scanner_.fail(cell.position, "header",
                          number + quoteText(cell.text) + " is given twice: column " +
                              std::to_string(earlier->second) + " records the " + target.description + " too");
        }
        // An alert's recorded state is checked against the run, never fed into it.
        column.output = true;
        column.alert = std::move(resolution.column);
    }

    void readLine(std::size_t count, TraceRow& row)
    {
        const std::size_t expected = header_.size();
        if (count != expected) {
            const Field& last = fields_[count - 1];
            // With too few fields the fault is placed just after the last one, with too many at
            // the first extra one: three fields under a header of two are reported at the third.
            scanner_.fail(count < expected ? positionInto(last, last.text.size()) : fields_[expected].position, "",
                          "expected " + std::to_string(expected) + " fields as in the header, found " +
                              std::to_string(count));
        }
        const Field& time = fields_[0];
        long long ms = 0;
        const bool digitsOnly = allDigits(time.text);
        const std::optional<long long> seconds = parseSecondsTime(time.text);
        // The first line whose time can be read settles the form for all the others: "250" means
        // milliseconds, "12.5" seconds, anything else an ISO 8601 time.
        if (!form_) {
            form_ = digitsOnly ? TimeForm::MILLISECONDS : seconds ? TimeForm::SECONDS : TimeForm::ISO;
        }
        bool read = false;
        std::optional<int> offset;
        if (*form_ == TimeForm::MILLISECONDS) {
            // 18 digits always fit in a long long, so from_chars cannot overflow.
            if (digitsOnly && time.text.size() <= 18) {
                std::from_chars(time.text.data(), time.text.data() + time.text.size(), ms);
                read = true;
            }
        } else if (*form_ == TimeForm::SECONDS) {
            // Whole seconds without a point are seconds too, once the first line gave a fraction.
            const std::optional<long long> whole =
                digitsOnly && time.text.size() <= 15 ? parseSecondsTime(time.text + ".0") : std::nullopt;
            // "12" was read as "12.0". The limit of 15 digits leaves room for the three that
            // milliseconds add.
            if (seconds || whole) {
                ms = seconds ? *seconds : *whole;
                read = true;
            }
        } else {
            read = !digitsOnly && !seconds && parseIsoTime(time.text, ms, offset);
        }
        if (!read) {
            if (!started_) {
                // Otherwise one bad first line would impose its form on all the good lines after
                // it.
                form_.reset(); // the next line decides again
                scanner_.fail(time.position, timeName_,
                              "cannot read " + quoteText(time.text) +
                                  " as a time: write milliseconds (digits only, at most 18), seconds with a "
                                  "fraction (12.5) or an ISO 8601 time such as 2026-12-17T08:00:00.250Z");
            }
            scanner_.fail(time.position, timeName_,
                          "cannot read " + quoteText(time.text) + " as " +
                              (*form_ == TimeForm::MILLISECONDS ? "a time in milliseconds (digits only, at most 18)"
                               : *form_ == TimeForm::SECONDS   ? "a time in seconds with a fraction"
                                                               : "an ISO 8601 time") +
                              " like the first line's " + quoteText(firstText_));
        }
        if (!started_) {
            // This time becomes 0 of the run; row.atMs counts from it.
            first_ = ms;
            firstText_ = time.text;
            started_ = true;
            // Absolute times: ISO 8601 ones, and counts since 1970 from 2000 on.
            constexpr long long YEAR_2000_MS = 946684800000LL;
            // An ISO time without an offset gets offset 0. A plain number counts as a date only
            // from 2000 on: 12.5 seconds is 12500 ms, far below, and leaves wallClock_ empty.
            if (*form_ == TimeForm::ISO) {
                wallClock_ = WallClock{ms, offset.value_or(0), true};
            } else if (ms >= YEAR_2000_MS) {
                wallClock_ = WallClock{ms, 0, true};
            }
        } else if (ms < previous_) {
            // Local times without an offset go back an hour when daylight
            // saving time ends.
            const bool dst =
                *form_ == TimeForm::ISO && !hasOffset(time.text) && !hasOffset(previousText_) && previous_ - ms <= 3600000;
            scanner_.fail(time.position, timeName_,
                          "goes back in time: " + quoteText(time.text) + " is before the line above" +
                              (dst ? std::string("; if these are local times at the end of daylight saving "
                                                 "time, give each its offset (+02:00, then +01:00) or write "
                                                 "them in UTC (Z)")
                                   : std::string()));
        }
        // Not negative, since first_ is the earliest time accepted. For the first line it is 0.
        const long long at = ms - first_;
        if (at > MAX_DURATION_MS) {
            tooLong_ = true;
            scanner_.fail(time.position, timeName_,
                          "the run would last more than " + std::to_string(MAX_DURATION_MS) +
                              " ms (a million days) from the first line's time " + quoteText(firstText_));
        }
        // Set only once the time has passed its checks, so a line with a bad time does not become
        // the measure for the next. A fault in a cell further down no longer takes the time back.
        previous_ = ms;
        previousText_ = time.text;
        lastAt_ = at;

        row.timeText = time.text;
        row.timePosition = time.position;
        row.timeMs = ms;
        row.atMs = at;
        row.cells.resize(columns_.size());
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            Field& field = fields_[c + 1];
            TraceCell& cell = row.cells[c];
            cell.position = field.position;
            cell.changed = false;
            // An empty cell means nothing was recorded and leaves the last text alone: 5, empty, 5
            // is no change at the third line.
            if (!field.text.empty()) {
                std::optional<std::string>& last = lastText_[c];
                // Compares the text as written in the trace, before scaling, and has to come
                // before the swap below takes it away.
                cell.changed = !last || *last != field.text;
                if (cell.changed) {
                    last = field.text;
                }
            }
            // The field's buffer goes to the row and the row's last one comes back.
            cell.text.swap(field.text);
            if (columns_[c].alert && !cell.text.empty()) {
                const char* state = recordedAlertState(cell.text);
                if (state == nullptr) {
                    scanner_.fail(cell.position, columns_[c].variable, alertStateProblem(cell.text));
                }
                // The row carries one spelling only, so a recorded "1" becomes the same text as
                // "active".
                if (cell.text != state) {
                    cell.text = state;
                }
                continue;
            }
            const ColumnMapping* mapping = columnMappings_[c];
            // A mapping without scaling only renames the column, so its cells pass unchanged.
            if (mapping != nullptr && mapping->scaled && !cell.text.empty()) {
                const std::optional<std::string> scaled = mappedValue(*mapping, cell.text);
                if (!scaled) {
                    scanner_.fail(cell.position, columns_[c].variable,
                                  quoteText(cell.text) + " is no decimal number, so it cannot be scaled by --map " +
                                      quoteText(mappingText(*mapping)));
                }
                cell.text = *scaled;
            }
        }
    }

    // Declared before scanner_, which is built with a reference to it; members are initialized in
    // this order.
    std::string name_;
    CsvScanner scanner_;
    FaultCollector& faults_;
    std::vector<Field> header_;
    std::vector<TraceHeaderColumn> columns_;
    std::vector<ColumnMapping> mappings_;
    // The pointers lead into mappings_, which therefore must not change once the header is read.
    std::vector<const ColumnMapping*> columnMappings_; // of each column, or null
    std::string timeName_;
    std::vector<Field> fields_;
    // The last text that was not empty in each column, or nothing before the first.
    std::vector<std::optional<std::string>> lastText_;
    enum class TimeForm { MILLISECONDS, SECONDS, ISO };
    std::optional<TimeForm> form_; // as the first line writes its time
    std::optional<WallClock> wallClock_;
    long long first_ = 0;
    long long previous_ = 0;
    long long lastAt_ = 0;
    std::string firstText_;    // the first line's time, as written
    std::string previousText_; // the line above's
    bool started_ = false;     // a line's time has been read
    bool tooLong_ = false;
    bool stopped_ = false;
    std::uint64_t lines_ = 0;
};

// The header is read here, so a trace that cannot be opened or has no usable header throws from
// the constructor. `text` and `faults` have to outlive the reader; `config` is needed only during
// this call.
TraceReader::TraceReader(TraceText& text, const ConfigFile& config, FaultCollector& faults,
                         const std::vector<ColumnMapping>& mappings)
    : impl_(std::make_unique<Impl>(text, config, faults, mappings))
{
}

TraceReader::~TraceReader() = default;

const std::string& TraceReader::name() const
{
    return impl_->name();
}

const std::vector<TraceHeaderColumn>& TraceReader::columns() const
{
    return impl_->columns();
}

bool TraceReader::next(TraceRow& row)
{
    return impl_->next(row);
}

std::uint64_t TraceReader::lines() const
{
    return impl_->lines();
}

void TraceReader::requireLines() const
{
    impl_->requireLines();
}

long long TraceReader::durationMs(long long cyclePeriodMs) const
{
    return impl_->durationMs(cyclePeriodMs);
}

// Empty until a line's time has been read, and afterwards too when the times are only counts from
// a start.
const std::optional<WallClock>& TraceReader::wallClock() const
{
    return impl_->wallClock();
}

std::uint64_t TraceReader::bytesRead() const
{
    return impl_->bytesRead();
}

// Empty when the length is not known beforehand, as for a pipe on its first reading.
std::optional<std::uint64_t> TraceReader::size() const
{
    return impl_->size();
}

// ---------------------------------------------------------------------------
// A whole trace in memory

namespace {

// Reads the trace to its end and sorts the cells into what is replayed and what is checked, in the
// order of lines and, within a line, of columns.
Scenario readTraceFrom(TraceText& text, const ConfigFile& config, long long cyclePeriodMs, FaultCollector& faults)
{
    TraceReader reader(text, config, faults);
    Scenario scenario;
    scenario.file = text.name();
    scenario.cyclePeriodMs = cyclePeriodMs;
    const std::vector<TraceHeaderColumn>& columns = reader.columns();
    TraceRow row;
    while (reader.next(row)) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const TraceCell& cell = row.cells[c];
            // An empty cell neither changes nor expects anything, and an unknown column was
            // already reported with the header.
            if (cell.text.empty() || !columns[c].known) {
                continue;
            }
            const Origin origin{columns[c].variable, cell.position};
            if (columns[c].output) {
                // Each recorded output is checked at its line, even when it equals the one before:
                // the run may differ there.
                Expectation e;
                e.origin = origin;
                e.variableOrigin = columns[c].origin;
                e.valueOrigin = origin;
                e.timeMs = row.atMs;
                // Both ends are the same instant: a line at 250 ms expects its value at 250 ms
                // only.
                e.untilMs = row.atMs;
                e.value = cell.text;
                if (const std::optional<TraceAlertColumn>& alert = columns[c].alert) {
                    // An alert named as the header names it, which the configuration resolves alike.
                    e.alert = alert->id;
                    e.instance = alert->instance;
                    e.instanceOrigin = columns[c].origin;
                } else {
                    e.variable = columns[c].variable;
                }
                scenario.expectations.push_back(std::move(e));
            } else if (cell.changed) {
                // The host variable keeps its value until it changes: only changes are replayed.
                ScenarioChange change;
                change.origin = origin;
                change.variableOrigin = columns[c].origin;
                change.valueOrigin = origin;
                change.timeMs = row.atMs;
                change.variable = columns[c].variable;
                change.value = cell.text;
                scenario.changes.push_back(std::move(change));
            }
        }
    }
    // Both calls rely on the loop above having read all the lines; before it, lines_ and the last
    // time are still 0.
    reader.requireLines();
    scenario.durationMs = reader.durationMs(cyclePeriodMs);
    return scenario;
}

} // namespace

Scenario parseTrace(const SourceText& source, const ConfigFile& config, long long cyclePeriodMs)
{
    TraceText text(source);
    FaultCollector faults(nullptr);
    return readTraceFrom(text, config, cyclePeriodMs, faults);
}

// Gives nothing only when a fault ends the reading as a whole. Faulty lines are passed over, so a
// returned scenario may lack them, and the caller has to look at the diagnostics as well.
std::optional<Scenario> parseTrace(const SourceText& source, const ConfigFile& config, long long cyclePeriodMs,
                                   Diagnostics& diagnostics)
{
    TraceText text(source);
    FaultCollector faults(&diagnostics);
    try {
        return readTraceFrom(text, config, cyclePeriodMs, faults);
    } catch (const FileError& e) {
        // An empty trace, one without a variable column or without a line.
        diagnostics.add(diagnosticOf(e));
        return std::nullopt;
    }
}

Scenario readTrace(const std::string& path, const ConfigFile& config, long long cyclePeriodMs)
{
    TraceText text(path);
    FaultCollector faults(nullptr);
    return readTraceFrom(text, config, cyclePeriodMs, faults);
}

std::optional<Scenario> readTrace(const std::string& path, const ConfigFile& config, long long cyclePeriodMs,
                                  Diagnostics& diagnostics)
{
    // Only stores the path. The file is opened inside the try below, so failing to open it becomes
    // a diagnostic too.
    TraceText text(path);
    FaultCollector faults(&diagnostics);
    try {
        return readTraceFrom(text, config, cyclePeriodMs, faults);
    } catch (const FileError& e) {
        diagnostics.add(diagnosticOf(e));
        return std::nullopt;
    }
}

} // namespace kovsim
