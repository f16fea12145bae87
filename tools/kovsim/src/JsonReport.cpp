/*
 * Builds the JSON form of kovsim's reports in two ways: small parts as OrderedJson values in
 * memory, and long lists of rows streamed through JsonWriter, which keeps a stack of open levels
 * to place commas and indentation. The two record collectors are set up by begin and filled by
 * cycle, which packs the cycles worth showing into a Spool under the instance's index. Their write
 * methods later read the spool back record by record. Member lists fixed in begin give a streamed
 * row the key order and the handling of duplicate names that an OrderedJson object would have.
 */
#include "kovsim/JsonReport.hpp"

#include <algorithm>
#include <optional>

#include "kovsim/MappingReport.hpp"

namespace kovsim {

namespace {

// No exception gives JSON null, so a diagnostic has the same keys with or without one.
OrderedJson exceptionJson(const std::optional<LibraryException>& exception)
{
    if (!exception) {
        return nullptr;
    }
    OrderedJson json;
    json["class"] = exception->className;
    json["message"] = exception->message;
    return json;
}

// What a member of a row holds.
struct Member {
    enum class Source { TIME, COLUMN, ERROR };
    std::string key;
    Source source;
    // An index into the `columns` given to writeRow, not into the record; it has no meaning for
    // TIME and ERROR.
    std::size_t column = 0;
};

// The members of a row object as the JSON library's ordered object keeps
// them when they are assigned in this order: a name assigned again (a column
// called "error", say) keeps its first place and takes the later value.
void assign(std::vector<Member>& members, const std::string& key, Member::Source source, std::size_t column = 0)
{
    // For a run with columns "mode" and "error" the list becomes timeMs, mode, error, and the last
    // assignment turns the third member from COLUMN into ERROR.
    for (Member& member : members) {
        if (member.key == key) {
            member.source = source;
            member.column = column;
            return;
        }
    }
    members.push_back(Member{key, source, column});
}

void writeFailure(JsonWriter& json, const std::optional<CycleFailure>& failure)
{
    if (!failure) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("class");
    json.string(failure->exceptionClass);
    json.key("message");
    json.string(failure->message);
    json.end();
}

// A row's members, the time (if it is one) from `timeMs`, the values from
// `record` through `columns` (the record's column of each member's column).
void writeRow(JsonWriter& json, const std::vector<Member>& members, long long timeMs, const CycleRecord& record,
              const std::vector<std::size_t>& columns)
{
    json.beginObject();
    for (const Member& member : members) {
        json.key(member.key);
        switch (member.source) {
        case Member::Source::TIME: json.number(timeMs); break;
        case Member::Source::COLUMN: {
            // An index beyond the record's values is written as null instead of being read.
            const std::size_t at = columns[member.column];
            json.optionalString(at < record.values.size() ? record.values[at] : std::nullopt);
            break;
        }
        case Member::Source::ERROR: writeFailure(json, record.failure); break;
        }
    }
    json.end();
}

// True if the text can stand between quotes as it is: no control characters below 0x20, no quote
// or backslash, no byte of a multi-byte UTF-8 sequence. An empty text passes.
bool plainAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
    });
}

} // namespace

OrderedJson jsonDocumentHead(const std::string& command)
{
    OrderedJson json;
    json["kovsim"] = command;
    json["formatVersion"] = JSON_FORMAT_VERSION;
    return json;
}

// Unknown parts stay in the object as null: an empty file or field name, or a missing position,
// does not drop its key.
OrderedJson diagnosticsJson(const Diagnostics& diagnostics)
{
    OrderedJson list = OrderedJson::array();
    for (const Diagnostic& d : sortedDiagnostics(diagnostics)) {
        OrderedJson json;
        json["severity"] = severityName(d.severity);
        // Both branches are wrapped as OrderedJson because the conditional operator needs one
        // common type for null and text.
        json["file"] = d.file.empty() ? OrderedJson(nullptr) : OrderedJson(d.file);
        json["line"] = d.position ? OrderedJson(d.position->line) : OrderedJson(nullptr);
        json["column"] = d.position ? OrderedJson(d.position->column) : OrderedJson(nullptr);
        json["field"] = d.field.empty() ? OrderedJson(nullptr) : OrderedJson(d.field);
        json["message"] = d.message;
        json["exception"] = exceptionJson(d.exception);
        list.push_back(std::move(json));
    }
    return list;
}

// The key gives the range as segmentText writes it; the numeric ends beside it show the limits
// even where that text leaves an open end empty.
OrderedJson mappingTableJson(const MappingTable& table)
{
    OrderedJson json;
    json["instance"] = table.instance;
    OrderedJson segments = OrderedJson::array();
    for (const MappedSegment& segment : table.segments) {
        OrderedJson item;
        item["key"] = segmentText(table, segment.lower, segment.upper);
        item["lower"] = segment.lower;
        item["upper"] = segment.upper;
        item["value"] = segment.value;
        segments.push_back(std::move(item));
    }
    json["segments"] = std::move(segments);
    return json;
}

// ---------------------------------------------------------------------------
// The writer

void JsonWriter::appendString(std::string& out, std::string_view text)
{
    // Nothing needs escaping here, so the bytes are copied as dump below would give them, without
    // a temporary JSON value.
    if (plainAscii(text)) {
        out += '"';
        out.append(text.data(), text.size());
        out += '"';
        return;
    }
    // Escapes and the replacement of invalid UTF-8 as the library does them.
    out += OrderedJson(std::string(text)).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

void JsonWriter::newLine(std::size_t depth)
{
    out_.put('\n');
    out_.blanks(2 * depth);
}

// Must run before a value is put. After a key the separator is already written, so it just clears
// the flag; in an array it adds the comma and the new line; at the top level it writes nothing. A
// value that skipped it would leave afterKey_ set, and a later array element would lose its comma.
void JsonWriter::beforeValue()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!levels_.empty()) {
        // An element of an array.
        Level& level = levels_.back();
        if (!level.empty) {
            out_.put(',');
        }
        level.empty = false;
        newLine(levels_.size());
    }
}

void JsonWriter::beginObject()
{
    // Comes before the push, because the comma and the indentation belong to the enclosing level.
    beforeValue();
    out_.put('{');
    levels_.push_back(Level{true, true});
}

void JsonWriter::beginArray()
{
    beforeValue();
    out_.put('[');
    levels_.push_back(Level{false, true});
}

// Closes the innermost level, which must exist. The level is popped first so that the bracket is
// indented like the line that opened it; an empty level closes on the same line, as {} or [].
void JsonWriter::end()
{
    const Level level = levels_.back();
    levels_.pop_back();
    if (!level.empty) {
        newLine(levels_.size());
    }
    out_.put(level.object ? '}' : ']');
}

// Needs an open object and must be followed by one value. It writes the comma and the new line
// itself, and afterKey_ tells beforeValue to add neither.
void JsonWriter::key(std::string_view name)
{
    Level& level = levels_.back();
    if (!level.empty) {
        out_.put(',');
    }
    level.empty = false;
    newLine(levels_.size());
    text_.clear();
    appendString(text_, name);
    text_ += ": ";
    out_.put(text_);
    afterKey_ = true;
}

void JsonWriter::string(std::string_view text)
{
    beforeValue();
    text_.clear();
    appendString(text_, text);
    out_.put(text_);
}

void JsonWriter::optionalString(const std::optional<std::string>& text)
{
    if (text) {
        string(*text);
    } else {
        null();
    }
}

void JsonWriter::null()
{
    beforeValue();
    out_.put("null");
}

void JsonWriter::boolean(bool value)
{
    beforeValue();
    out_.put(value ? "true" : "false");
}

void JsonWriter::value(const OrderedJson& json)
{
    beforeValue();
    // Line breaks inside strings are escaped by the dump, so a '\n' found below is layout. newLine
    // adds the current depth to the library's own indentation: at depth 2, a line it indents by
    // two blanks stands at six.
    const std::string text = json.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
    // The library indents nested lines from column 0; here they stand deeper.
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        out_.put(std::string_view(text).substr(from, at - from));
        newLine(levels_.size());
        from = at + 1;
    }
    out_.put(std::string_view(text).substr(from));
}

// ---------------------------------------------------------------------------
// A run's instances

struct RunJsonRecords::Instance {
    std::string name;
    std::vector<Member> members;
    std::vector<std::size_t> columns; // identity: member columns are record columns
    // The latest cycle, for comparison with the next one and for writeInstances, which adds it if
    // it was not kept.
    CycleRecord previous;
    bool hasPrevious = false;
    bool previousKept = false;
    std::uint64_t cycles = 0;
    std::uint64_t failed = 0;
};

RunJsonRecords::RunJsonRecords(bool allRows) : allRows_(allRows) {}

// Defaulted here, where Instance is complete, as destroying the stored instances requires.
RunJsonRecords::~RunJsonRecords() = default;

// Must run before cycle and writeInstances, which use the spool it creates. Running it again drops
// the earlier instances and their rows.
void RunJsonRecords::begin(const RunLayout& layout)
{
    instances_.clear();
    instances_.resize(layout.instances.size());
    for (std::size_t i = 0; i < layout.instances.size(); ++i) {
        Instance& instance = instances_[i];
        instance.name = layout.instances[i].name;
        assign(instance.members, "timeMs", Member::Source::TIME);
        for (std::size_t c = 0; c < layout.instances[i].columns.size(); ++c) {
            assign(instance.members, layout.instances[i].columns[c].name, Member::Source::COLUMN, c);
            instance.columns.push_back(c);
        }
        // Assigned last, so the failure replaces the value of a column called "error". A column
        // called "timeMs" replaces the time in the same way.
        assign(instance.members, "error", Member::Source::ERROR);
    }
    spool_ = std::make_unique<Spool>(instances_.size());
}

// Takes one record per instance, in the layout's order. With states A, A, B, B at 0, 10, 20 and 30
// ms and not all rows asked for, this keeps 0 and 20, and writeInstances adds 30.
void RunJsonRecords::cycle(const CycleView& cycle)
{
    const std::vector<CycleRecord>& records = *cycle.records;
    for (std::size_t i = 0; i < records.size(); ++i) {
        Instance& instance = instances_[i];
        const CycleRecord& record = records[i];
        ++instance.cycles;
        instance.failed += record.failure ? 1u : 0u;
        // As the table: the first and the last cycle, and each that differs from the one before.
        const bool shown = allRows_ || !instance.hasPrevious || !record.sameState(instance.previous);
        if (shown) {
            keep(i, record);
        }
        // Copied even when not kept, since the next comparison is with the cycle just before, not
        // with the last one kept.
        instance.previous = record;
        instance.hasPrevious = true;
        instance.previousKept = shown;
    }
}

void RunJsonRecords::keep(std::size_t index, const CycleRecord& record)
{
    record_.clear();
    putRecord(record_, record);
    spool_->write(index, record_);
}

void RunJsonRecords::checked(const CheckResult& result)
{
    mismatches_.checked(result);
}

void RunJsonRecords::writeInstances(JsonWriter& json, const MoreMembers& more)
{
    json.beginArray();
    for (std::size_t i = 0; i < instances_.size(); ++i) {
        Instance& instance = instances_[i];
        // The last cycle is due even if it repeats the one before. It must be spooled before the
        // reader is opened, and setting previousKept stops a second call from adding the row
        // again.
        if (instance.hasPrevious && !instance.previousKept) {
            keep(i, instance.previous);
            instance.previousKept = true;
        }
        json.beginObject();
        json.key("instance");
        json.string(instance.name);
        json.key("cycles");
        json.number(instance.cycles);
        json.key("failed");
        json.number(instance.failed);
        json.key("rows");
        json.beginArray();
        Spool::Reader rows = spool_->read(i);
        CycleRecord row;
        while (getRecord(rows, row)) {
            writeRow(json, instance.members, row.timeMs, row, instance.columns);
        }
        json.end();
        // The hook runs while the instance's object is open: it may add keys with their values and
        // must close the levels it opens.
        if (more) {
            more(i, json);
        }
        json.end();
    }
    json.end();
}

void RunJsonRecords::writeMismatches(JsonWriter& json, const std::string& file) const
{
    json.beginArray();
    mismatches_.forEach([&](const MismatchRecord& m) {
        json.beginObject();
        json.key("file");
        json.string(file);
        json.key("line");
        json.number(m.origin.position.line);
        json.key("column");
        json.number(m.origin.position.column);
        json.key("field");
        json.string(m.origin.path);
        json.key("timeMs");
        json.number(m.timeMs);
        if (m.alert) {
            // An alert instead of a variable: its id and its instance (null: a global alert).
            json.key("alert");
            json.string(*m.alert);
            json.key("instance");
            json.optionalString(m.alertInstance);
        } else {
            json.key("variable");
            json.string(m.variable);
        }
        json.key("expected");
        json.string(m.expected);
        json.key("got");
        json.string(m.got);
        if (!m.name.empty()) {
            json.key("name"); // the expectation's, when it has one
            json.string(m.name);
        }
        json.end();
    });
    json.end();
}

// ---------------------------------------------------------------------------
// A comparison

struct CompareJsonRecords::Instance {
    std::vector<Member> members; // of each side
    std::vector<bool> columnDiffers;
    std::uint64_t cycles = 0;
    std::uint64_t differing = 0;
    // Both times are set by the first differing cycle and stay empty if none differs.
    std::optional<long long> firstMs;
    std::optional<long long> lastMs;
};

CompareJsonRecords::CompareJsonRecords() = default;

CompareJsonRecords::~CompareJsonRecords() = default;

void CompareJsonRecords::begin(const CompareLayout& layout)
{
    // Kept because writeMembers needs the names and the column maps after the cycles are over.
    layout_ = layout;
    instances_.clear();
    instances_.resize(layout.instances.size());
    for (std::size_t i = 0; i < layout.instances.size(); ++i) {
        Instance& instance = instances_[i];
        const ComparedInstance& compared = layout.instances[i];
        // No TIME member here: writeMembers writes the time once for both sides.
        for (std::size_t c = 0; c < compared.columns.size(); ++c) {
            assign(instance.members, compared.columns[c].name, Member::Source::COLUMN, c);
        }
        assign(instance.members, "error", Member::Source::ERROR);
        instance.columnDiffers.assign(compared.columns.size(), false);
    }
    spool_ = std::make_unique<Spool>(instances_.size());
}

// Equal cycles are just counted. A differing one goes to the spool as two records, old then new,
// and writeMembers relies on that order.
void CompareJsonRecords::cycle(const ComparedCycle& cycle)
{
    Instance& instance = instances_[cycle.instance];
    ++instance.cycles;
    if (!cycle.differs) {
        return;
    }
    for (std::size_t k = 0; k < instance.columnDiffers.size(); ++k) {
        if ((*cycle.columnsDiffer)[k]) {
            instance.columnDiffers[k] = true;
        }
    }
    ++instance.differing;
    // The first time stays while lastMs is overwritten: differing cycles at 100, 250 and 400 ms
    // leave 100 and 400. This relies on cycles arriving in time order.
    instance.firstMs = instance.firstMs.value_or(cycle.timeMs);
    instance.lastMs = cycle.timeMs;
    record_.clear();
    putRecord(record_, *cycle.oldRecord);
    putRecord(record_, *cycle.newRecord);
    spool_->write(cycle.instance, record_);
}

// Writes keys into an object that the caller has opened and must close. The totals that follow the
// instances are gathered in the same loop.
void CompareJsonRecords::writeMembers(JsonWriter& json,
                                      const std::function<void(std::size_t instance, JsonWriter& json)>& more)
{
    std::optional<long long> first;
    std::optional<long long> last;
    std::uint64_t differing = 0;
    json.key("instances");
    json.beginArray();
    for (std::size_t i = 0; i < instances_.size(); ++i) {
        const Instance& instance = instances_[i];
        const ComparedInstance& compared = layout_.instances[i];
        json.beginObject();
        json.key("instance");
        json.string(compared.name);
        json.key("cycles");
        json.number(instance.cycles);
        json.key("differing");
        json.number(instance.differing);
        json.key("firstMs");
        instance.firstMs ? json.number(*instance.firstMs) : json.null();
        json.key("lastMs");
        instance.lastMs ? json.number(*instance.lastMs) : json.null();
        json.key("columns");
        json.beginArray();
        for (const TraceColumn& column : compared.columns) {
            json.string(column.name);
        }
        json.end();
        json.key("differingColumns");
        json.beginArray();
        for (std::size_t c = 0; c < compared.columns.size(); ++c) {
            if (instance.columnDiffers[c]) {
                json.string(compared.columns[c].name);
            }
        }
        json.end();
        json.key("rows");
        json.beginArray();
        Spool::Reader rows = spool_->read(i);
        CycleRecord oldRecord;
        CycleRecord newRecord;
        while (getRecord(rows, oldRecord) && getRecord(rows, newRecord)) {
            json.beginObject();
            json.key("timeMs");
            json.number(oldRecord.timeMs);
            json.key("old");
            // The 0 is not printed, as these member lists hold no TIME. Both sides share the
            // member list and differ in the map: a column may be value 2 of the old record and
            // value 0 of the new.
            writeRow(json, instance.members, 0, oldRecord, compared.oldColumn);
            json.key("new");
            writeRow(json, instance.members, 0, newRecord, compared.newColumn);
            json.end();
        }
        json.end();
        if (more) {
            more(i, json);
        }
        json.end();
        // A sum over instances: two instances that differ at the same time count as two.
        differing += instance.differing;
        // value_or makes the first differing instance the starting point, and lastMs can be read
        // because cycle sets both together. Instances spanning 100 to 400 and 50 to 200 give 50
        // and 400.
        if (instance.firstMs) {
            first = std::min(first.value_or(*instance.firstMs), *instance.firstMs);
            last = std::max(last.value_or(*instance.lastMs), *instance.lastMs);
        }
    }
    json.end();
    json.key("onlyOld");
    json.value(layout_.onlyOld);
    json.key("onlyNew");
    json.value(layout_.onlyNew);
    json.key("differing");
    json.number(differing);
    json.key("firstMs");
    first ? json.number(*first) : json.null();
    json.key("lastMs");
    last ? json.number(*last) : json.null();
}

} // namespace kovsim
