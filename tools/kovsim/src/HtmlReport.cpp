/*
 * Collects series, events, expectations and summaries per instance and writes them as one HTML
 * page, with the data as JSON in a script element. addInstance comes first, since the index it
 * returns selects the instance in the other calls. The values of each cycle go through a
 * SeriesEncoder into a temporary file per series, while events and expectations stay in memory up
 * to a limit. write flushes the encoders, reads the files back as Base64 and places them in JSON
 * text whose closing brackets it adds by hand.
 */
#include "kovsim/HtmlReport.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <streambuf>

#include <nlohmann/json.hpp>

#include "ReportAssets.hpp"
#include "kovsim/SeriesEncoding.hpp"

namespace kovsim {

namespace {

using Json = nlohmann::ordered_json;

// The page's names of the kinds of events, in the order of HtmlReport::EventKind.
constexpr std::size_t EVENT_KINDS = 4;
// Indexed by the numeric value of the EventKind, so a kind that is added or moved there needs the
// same change here and in EVENT_KINDS.
constexpr std::array<const char*, EVENT_KINDS> EVENT_NAMES = {"mismatch", "failure", "alert", "difference"};

// A stream buffer over an anonymous temporary file: the system removes the
// file when it is closed, also when the process is killed.
class SpoolBuffer : public std::streambuf {
public:
    SpoolBuffer() : file_(std::tmpfile())
    {
        if (file_ == nullptr) {
            throw std::runtime_error(std::string("cannot make a temporary file for the report: ") +
                                     std::strerror(errno));
        }
        // The whole array is the put area, so pptr() - pbase() is the number of bytes not yet in
        // the file.
        setp(buffer_, buffer_ + sizeof buffer_);
    }
    ~SpoolBuffer() override { std::fclose(file_); }
    SpoolBuffer(const SpoolBuffer&) = delete;
    SpoolBuffer& operator=(const SpoolBuffer&) = delete;

    // Calls `read` with the whole content, piece by piece.
    template <typename Read>
    void readBack(Read read)
    {
        // Bytes still in buffer_ have to reach the file first. The flush and the seek are also
        // needed because C does not allow reading straight after writing on the same FILE.
        drain();
        if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
            throw std::runtime_error(std::string("cannot read back the report's temporary file: ") +
                                     std::strerror(errno));
        }
        char chunk[1 << 16];
        for (;;) {
            const std::size_t n = std::fread(chunk, 1, sizeof chunk, file_);
            if (n > 0) {
                read(chunk, n);
            }
            // A short read means the end or an error, and only ferror tells which. A file of
            // exactly 65536 bytes fills the first chunk, so a second read of 0 bytes ends the
            // loop.
            if (n < sizeof chunk) {
                if (std::ferror(file_) != 0) {
                    throw std::runtime_error("cannot read back the report's temporary file");
                }
                break;
            }
        }
        // Back to the end, so that bytes written after a read-back are appended and do not
        // overwrite the content.
        std::fseek(file_, 0, SEEK_END);
    }

protected:
    int_type overflow(int_type c) override
    {
        // Called when the 16384 bytes are full. Draining first frees the array, so there is room
        // to store `c` directly; eof as `c` only asks for the drain.
        drain();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override
    {
        drain();
        return 0;
    }

private:
    // Writes out what the put area holds and makes all of it free again. setp resets pptr(), so
    // the count has to be taken and the bytes written before it.
    void drain()
    {
        const auto n = static_cast<std::size_t>(pptr() - pbase());
        if (n > 0 && std::fwrite(pbase(), 1, n, file_) != n) {
            throw std::runtime_error(std::string("cannot write the report's temporary file: ") +
                                     std::strerror(errno));
        }
        setp(buffer_, buffer_ + sizeof buffer_);
    }

    // Owned by this object and closed once in the destructor, which is why copying is deleted.
    std::FILE* file_;
    char buffer_[1 << 14];
};

// A series as it is written: its spool and its encoder.
struct SpooledSeries {
    HtmlReport::SeriesLayout layout;
    // The order of these members matters: the stream takes the address of the buffer and the
    // encoder takes the stream. Members are built from top to bottom and destroyed in reverse, so
    // each one outlives its user.
    SpoolBuffer buffer;
    std::ostream stream{&buffer};
    SeriesEncoder encoder{stream};
};

// Gives a number only if the whole text is one: "-5" gives -5, while "1.5", "12a", "+3", an empty
// text and a number beyond long long give nullopt.
std::optional<long long> wholeNumber(const std::optional<std::string>& text)
{
    if (!text || text->empty()) {
        return std::nullopt;
    }
    long long value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    // from_chars stops at the first character that does not fit, so "12a" succeeds with 12; the
    // test of `ptr` is what rejects it.
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// JSON for a <script> element: "</" may not appear in it.
std::string scriptSafe(const Json& json)
{
    // The compact form, without spaces or line breaks, matters to write, which cuts a fixed number
    // of characters off the end. With `replace`, invalid UTF-8 becomes U+FFFD; by default dump
    // would throw.
    std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        safe += text[i];
        // "</script>" becomes "<\/script>". In JSON "\/" is another way to write "/", so the
        // parsed text is unchanged.
        if (text[i] == '<' && i + 1 < text.size() && text[i + 1] == '/') {
            safe += '\\';
        }
    }
    return safe;
}

// Works character by character, so an "&" in the input is escaped too, and text that already reads
// "&lt;" is shown as typed.
std::string htmlEscaped(const std::string& text)
{
    std::string result;
    for (const char c : text) {
        switch (c) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        case '"': result += "&quot;"; break;
        default: result += c; break;
        }
    }
    return result;
}

// null keeps "no such time" apart from a time of 0 ms.
Json optionalMs(const std::optional<long long>& ms)
{
    return ms ? Json(*ms) : Json(nullptr);
}

} // namespace

struct HtmlReport::Instance {
    std::string name;
    // Held by pointer because a SpooledSeries can be neither copied nor moved. The last
    // flags.size() entries are the flags' series.
    std::vector<std::unique_ptr<SpooledSeries>> series; // the layouts', then the flags'
    std::vector<FlagLayout> flags;
    Json events = Json::array();
    std::array<std::size_t, EVENT_KINDS> listed{};     // per kind
    std::array<std::uint64_t, EVENT_KINDS> omitted{};  // per kind
    Json expectations = Json::array();
    std::uint64_t expectationsOmitted = 0;
    Json summary = Json::array();
    // Stays null in the page's data unless setTable is called.
    Json table = nullptr;
    std::uint64_t cycles = 0;
};

HtmlReport::HtmlReport(std::string title, std::string description, long long cyclePeriodMs,
                       std::optional<WallClock> wallClock)
    : title_(std::move(title)), description_(std::move(description)), cyclePeriodMs_(cyclePeriodMs),
      wallClock_(wallClock)
{
}

HtmlReport::~HtmlReport() = default;

// addCycle matches flags by position, so a caller that registers these must pass its values in the
// same order, "failed cycle" first.
std::vector<HtmlReport::FlagLayout> HtmlReport::runFlags()
{
    return {FlagLayout{"failed cycle", false, "rgba(200, 0, 0, 0.8)"}, FlagLayout{"manual mode", true, "rgba(255, 200, 0, 0.15)"}};
}

std::size_t HtmlReport::addInstance(const std::string& name, const std::vector<SeriesLayout>& series,
                                    const std::vector<FlagLayout>& flags)
{
    auto instance = std::make_unique<Instance>();
    instance->name = name;
    instance->flags = flags;
    std::vector<SeriesLayout> all = series;
    // Each flag is stored as one more series after the real ones. addCycleFlags finds the border
    // between the two from this order.
    for (const FlagLayout& flag : flags) {
        all.push_back(SeriesLayout{flag.name, "", "flags", false});
    }
    for (const SeriesLayout& layout : all) {
        auto spooled = std::make_unique<SpooledSeries>();
        spooled->layout = layout;
        instance->series.push_back(std::move(spooled));
    }
    instances_.push_back(std::move(instance));
    return instances_.size() - 1;
}

void HtmlReport::setTable(std::size_t instance, const std::vector<MappedSegment>& segments)
{
    Json list = Json::array();
    for (const MappedSegment& s : segments) {
        list.push_back(Json{{"lo", s.lower}, {"hi", s.upper}, {"out", s.value}});
    }
    // at() throws std::out_of_range for an index that addInstance did not give. A second call
    // replaces the table.
    instances_.at(instance)->table = Json{{"segments", std::move(list)}};
}

void HtmlReport::addCycle(std::size_t index, const std::vector<std::optional<std::string>>& values,
                          std::initializer_list<bool> flags)
{
    addCycleFlags(index, values, flags);
}

void HtmlReport::addCycle(std::size_t index, const std::vector<std::optional<std::string>>& values,
                          const std::vector<bool>& flags)
{
    addCycleFlags(index, values, flags);
}

template <typename Flags>
void HtmlReport::addCycleFlags(std::size_t index, const std::vector<std::optional<std::string>>& values,
                               const Flags& flags)
{
    Instance& instance = *instances_.at(index);
    // With 3 layouts and 2 flags there are 5 series: 0 to 2 take values, 3 and 4 take flags.
    const std::size_t layouts = instance.series.size() - instance.flags.size();
    for (std::size_t i = 0; i < layouts; ++i) {
        // Each series gets exactly one entry per cycle, also when the value is missing or no whole
        // number. Skipping it would shift the later entries of that series against the others.
        instance.series[i]->encoder.add(i < values.size() ? wholeNumber(values[i]) : std::nullopt);
    }
    auto flag = flags.begin();
    for (std::size_t i = layouts; i < instance.series.size(); ++i) {
        // A flag that the caller did not pass counts as off, and surplus ones are ignored.
        const bool on = flag != flags.end() && *flag;
        instance.series[i]->encoder.add(on ? 1 : 0);
        if (flag != flags.end()) {
            ++flag;
        }
    }
    ++instance.cycles;
    // Instances may have run for different numbers of cycles; the report's count is that of the
    // longest.
    cycles_ = std::max(cycles_, instance.cycles);
}

void HtmlReport::addEvent(std::size_t index, long long timeMs, bool failure, const std::string& text)
{
    addEvent(index, timeMs, failure ? EventKind::FAILURE : EventKind::MISMATCH, text);
}

void HtmlReport::addEvent(std::size_t index, long long timeMs, EventKind kind, const std::string& text)
{
    Instance& instance = *instances_.at(index);
    const auto k = static_cast<std::size_t>(kind);
    // The limit holds for each kind separately, so a flood of mismatches cannot push the alerts
    // out of the list. Events over the limit are only counted.
    if (instance.listed[k] >= MAX_EVENTS) {
        ++instance.omitted[k];
        return;
    }
    ++instance.listed[k];
    instance.events.push_back(Json{{"timeMs", timeMs}, {"kind", EVENT_NAMES[k]}, {"text", text}});
}

void HtmlReport::addExpectation(std::size_t index, long long timeMs, const std::string& label, bool met)
{
    Instance& instance = *instances_.at(index);
    // The first MAX_EXPECTATIONS are kept, in the order of the calls, and the rest are counted.
    if (instance.expectations.size() >= MAX_EXPECTATIONS) {
        ++instance.expectationsOmitted;
        return;
    }
    instance.expectations.push_back(Json{{"timeMs", timeMs}, {"label", label}, {"met", met}});
}

void HtmlReport::setSummary(std::size_t index, const std::vector<std::pair<std::string, OutputSummary>>& summaries)
{
    Json list = Json::array();
    for (const auto& [output, s] : summaries) {
        Json times = Json::array();
        for (const auto& [value, ms] : s.timeAtValueMs) {
            times.push_back(Json{{"value", value}, {"ms", ms}});
        }
        list.push_back(Json{{"output", output},
                            {"switches", s.switches},
                            {"shortestDwellMs", optionalMs(s.shortestDwellMs)},
                            {"medianDwellMs", optionalMs(s.medianDwellMs)},
                            {"timeAtValue", std::move(times)},
                            {"shortestDelayMs", optionalMs(s.shortestDelayMs)},
                            {"medianDelayMs", optionalMs(s.medianDelayMs)},
                            {"longestDelayMs", optionalMs(s.longestDelayMs)},
                            {"failedCycles", s.failedCycles},
                            {"manualMs", s.manualMs}});
    }
    // Replaces an earlier summary instead of adding to it.
    instances_.at(index)->summary = std::move(list);
}

void HtmlReport::write(std::ostream& out)
{
    Json head;
    head["version"] = FORMAT_VERSION;
    head["title"] = title_;
    head["description"] = description_;
    head["cyclePeriodMs"] = cyclePeriodMs_;
    head["cycles"] = cycles_;
    head["maxEvents"] = MAX_EVENTS;
    head["wallClock"] = wallClock_ ? Json{{"epochMsAtZero", wallClock_->epochMsAtZero},
                                          {"offsetMinutes", wallClock_->offsetMinutes}}
                                   : Json(nullptr);
    // Must be the last member set: ordered_json keeps the order of insertion, and the cut below
    // relies on the text ending in this empty array.
    head["instances"] = Json::array();
    std::string headText = scriptSafe(head);
    headText.erase(headText.size() - 2); // "[]}": the instances follow

    out << "<!DOCTYPE html>\n<html lang=\"en\" data-kovsim-report=\"" << FORMAT_VERSION << "\">\n<head>\n"
        << "<meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        << "<title>kovsim report: " << htmlEscaped(title_) << "</title>\n"
        << "<style>\n" << report_assets::UPLOT_CSS << "\n</style>\n<style>\n" << report_assets::VIEWER_CSS
        << "\n</style>\n</head>\n<body>\n<header><h1>kovsim report: " << htmlEscaped(title_) << "</h1><p>"
        << htmlEscaped(description_) << "</p></header>\n<main id=\"kovsim-report\"></main>\n"
        << "<script type=\"application/json\" id=\"kovsim-meta\">" << headText;
    for (std::size_t i = 0; i < instances_.size(); ++i) {
        Instance& instance = *instances_[i];
        Json fields;
        fields["name"] = instance.name;
        fields["events"] = instance.events;
        // The events left out of the list, in all and of each kind that has some.
        std::uint64_t omitted = 0;
        // Kinds without omissions are left out, and with none at all the whole object is. For 3
        // mismatches and 2 alerts omitted, eventsOmitted is 5 and the object holds those two
        // counts.
        Json omittedByKind = Json::object();
        for (std::size_t k = 0; k < EVENT_KINDS; ++k) {
            omitted += instance.omitted[k];
            if (instance.omitted[k] > 0) {
                omittedByKind[EVENT_NAMES[k]] = instance.omitted[k];
            }
        }
        fields["eventsOmitted"] = omitted;
        if (omitted > 0) {
            fields["eventsOmittedByKind"] = std::move(omittedByKind);
        }
        fields["expectations"] = instance.expectations;
        fields["expectationsOmitted"] = instance.expectationsOmitted;
        fields["summary"] = instance.summary;
        fields["table"] = instance.table;
        Json flags = Json::array();
        for (const FlagLayout& flag : instance.flags) {
            Json entry{{"name", flag.name}, {"shade", flag.shade}, {"colour", flag.colour}};
            // A flag without "band" covers the whole height; only the two other cases are written.
            if (flag.band != FlagLayout::Band::WHOLE) {
                entry["band"] = flag.band == FlagLayout::Band::UPPER ? "upper" : "lower";
            }
            flags.push_back(std::move(entry));
        }
        fields["flags"] = std::move(flags);
        // Last for the same reason as "instances" above: cutting "]}" leaves the array open for
        // the series.
        fields["series"] = Json::array();
        std::string text = scriptSafe(fields);
        text.erase(text.size() - 2);
        out << (i == 0 ? "" : ",") << text;
        for (std::size_t k = 0; k < instance.series.size(); ++k) {
            SpooledSeries& series = *instance.series[k];
            // The encoder goes first, as it may still pass bytes to the stream; the stream then
            // hands them to the buffer that is read below.
            series.encoder.flush();
            series.stream.flush();
            Json seriesJson;
            seriesJson["name"] = series.layout.name;
            seriesJson["unit"] = series.layout.unit;
            seriesJson["chart"] = series.layout.chart;
            seriesJson["recorded"] = series.layout.recorded;
            // Last member again. After the cut the text ends inside the open quotes, and the
            // Base64 text continues there.
            seriesJson["data"] = "";
            std::string seriesText = scriptSafe(seriesJson);
            seriesText.erase(seriesText.size() - 2); // "\"}"
            out << (k == 0 ? "" : ",") << seriesText;
            // Base64 in pieces of whole groups of three bytes.
            std::string pending;
            series.buffer.readBack([&](const char* data, std::size_t n) {
                pending.append(data, n);
                // Three bytes make four Base64 characters without padding, so whole groups can be
                // joined across pieces. Of a first piece of 65536 bytes, 65535 are encoded and 1
                // waits in `pending` for the next piece.
                const std::size_t whole = pending.size() / 3 * 3;
                out << base64(pending.substr(0, whole));
                pending.erase(0, whole);
            });
            // The 0 to 2 bytes left over are encoded last, so padding can only stand at the very
            // end. The quote and brace cut off above follow.
            out << base64(pending) << "\"}";
        }
        out << "]}";
    }
    // Closes the array of instances and the head object, which headText left open.
    out << "]}</script>\n<script>\n" << report_assets::UPLOT_JS << "\n</script>\n<script>\n"
        << report_assets::VIEWER_JS << "\n</script>\n</body>\n</html>\n";
}

} // namespace kovsim
