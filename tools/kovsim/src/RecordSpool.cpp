/*
 * Packs cycle records and failed checks into compact bytes and restores them. The bytes carry no
 * field names, so each reader must take the fields in exactly the order its writer put them.
 * putRecord and getRecord form one such pair; MismatchList::checked and forEach form the other,
 * joined by the list's spool.
 */
#include "kovsim/RecordSpool.hpp"

namespace kovsim {

// An empty text and an absent one stay distinct: absent is written as 0, "" as 1, and "on" as 3
// followed by its two bytes.
void putRecord(std::string& out, const CycleRecord& record)
{
    putVarint(out, zigzag(record.timeMs));
    putVarint(out, record.values.size());
    for (const std::optional<std::string>& value : record.values) {
        // 0: absent, else the text's length plus one.
        putVarint(out, value ? value->size() + 1 : 0);
        if (value) {
            out.append(*value);
        }
    }
    if (record.failure) {
        out.push_back('\1');
        putText(out, record.failure->exceptionClass);
        putText(out, record.failure->message);
    } else {
        out.push_back('\0');
    }
}

// Returns false when no further time and count can be read, which ends a reading loop. The caller
// may pass the same record again: each field is overwritten or reset, and existing strings are
// reused.
bool getRecord(Spool::Reader& reader, CycleRecord& record)
{
    std::uint64_t time = 0;
    std::uint64_t count = 0;
    if (!reader.varint(time) || !reader.varint(count)) {
        return false;
    }
    record.timeMs = unzigzag(time);
    record.values.resize(static_cast<std::size_t>(count));
    for (std::optional<std::string>& value : record.values) {
        std::uint64_t size = 0;
        reader.varint(size);
        if (size == 0) {
            value.reset();
            continue;
        }
        if (!value) {
            value.emplace();
        }
        value->resize(static_cast<std::size_t>(size - 1));
        reader.read(value->data(), value->size());
    }
    char failed = 0;
    reader.read(&failed, 1);
    if (failed != 0) {
        if (!record.failure) {
            record.failure.emplace();
        }
        reader.text(record.failure->exceptionClass);
        reader.text(record.failure->message);
    } else {
        record.failure.reset();
    }
    return true;
}

// Only unmet results are counted and spooled. For those, origin, variable and expected must not be
// null; a null name is stored as an empty text.
void MismatchList::checked(const CheckResult& result)
{
    if (result.met) {
        return;
    }
    ++count_;
    record_.clear();
    putText(record_, result.origin->path);
    putVarint(record_, result.origin->position.line);
    putVarint(record_, result.origin->position.column);
    putVarint(record_, zigzag(result.timeMs));
    putText(record_, *result.variable);
    putText(record_, *result.expected);
    putText(record_, result.got);
    putText(record_, result.name != nullptr ? *result.name : std::string());
    // 0: a variable; 1: an alert with its id; 2: an instance's alert, its instance after the id.
    putVarint(record_, result.alert == nullptr ? 0 : result.alertInstance == nullptr ? 1 : 2);
    if (result.alert != nullptr) {
        putText(record_, *result.alert);
    }
    if (result.alert != nullptr && result.alertInstance != nullptr) {
        putText(record_, *result.alertInstance);
    }
    spool_.write(0, record_);
}

// The same MismatchRecord is refilled for each entry, so the callback must copy what it wants to
// keep. Both alert fields are reset first, lest an alert of the previous entry show up in a
// variable's.
void MismatchList::forEach(const std::function<void(const MismatchRecord&)>& each) const
{
    Spool::Reader reader = spool_.read(0);
    MismatchRecord record;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::uint64_t time = 0;
    std::uint64_t kind = 0;
    std::string text;
    while (reader.text(record.origin.path) && reader.varint(line) && reader.varint(column) && reader.varint(time) &&
           reader.text(record.variable) && reader.text(record.expected) && reader.text(record.got) &&
           reader.text(record.name) && reader.varint(kind)) {
        record.origin.position = SourcePosition{line, static_cast<std::size_t>(column)};
        record.timeMs = unzigzag(time);
        record.alert.reset();
        record.alertInstance.reset();
        if (kind > 0 && reader.text(text)) {
            record.alert = text;
        }
        if (kind > 1 && reader.text(text)) {
            record.alertInstance = text;
        }
        each(record);
    }
}

} // namespace kovsim
