/*
 * Follows the alert columns of a run and reports, for each alert, how often it was raised, cleared
 * and pulsed and how long it was active, as text or JSON. The sink expects begin, then the cycles
 * in time order, then end: begin lays out the figures, cycle compares each alert with the cycle
 * before, and end closes the intervals still open. Totals are kept in memory, while each single
 * change goes to a spool that forEachEvent reads back for the JSON. The running state and the
 * figures are separate lists that share the instance index and, within an instance, the alert
 * index.
 */
#include "kovsim/AlertSummary.hpp"

#include "kovsim/ConfigAlerts.hpp"
#include "kovsim/RecordSpool.hpp"
#include "kovsim/TraceOutput.hpp"

namespace kovsim {

struct AlertSink::Instance {
    std::vector<std::size_t> columns; // the record's column of each alert
    std::vector<bool> active;         // after the cycle before
    std::size_t firstStream = 0;      // the events' stream of its first alert
    // Until the first cycle sets this, previousMs holds no real time and must not be used for a
    // duration.
    bool started = false;
    long long previousMs = 0;
};

// Defaulted here rather than in the class because destroying the list of instances needs the full
// definition of Instance above.
AlertSink::AlertSink() = default;
AlertSink::~AlertSink() = default;

void AlertSink::begin(const RunLayout& layout)
{
    cyclePeriodMs_ = layout.cyclePeriodMs;
    instances_.assign(layout.instances.size(), Instance{});
    summaries_.clear();
    std::size_t streams = 0;
    for (std::size_t i = 0; i < layout.instances.size(); ++i) {
        InstanceAlerts summary;
        summary.instance = layout.instances[i].name;
        const std::vector<TraceColumn>& columns = layout.instances[i].columns;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns[c].isAlert()) {
                instances_[i].columns.push_back(c);
                AlertFigures figures;
                figures.column = columns[c].name;
                figures.id = columns[c].key;
                figures.global = columns[c].alert == TraceColumn::Alert::GLOBAL;
                summary.alerts.push_back(std::move(figures));
            }
        }
        // Alerts start out inactive, so one that is already active in the first cycle counts as
        // raised there.
        instances_[i].active.assign(instances_[i].columns.size(), false);
        // Streams are numbered across all instances: with 2, 0 and 3 alerts the first streams are
        // 0, 2 and 2, and alert k of the third instance writes to stream 2 + k.
        instances_[i].firstStream = streams;
        streams += instances_[i].columns.size();
        summaries_.push_back(std::move(summary));
    }
    events_ = std::make_unique<Spool>(streams, 64u * 1024u);
}

void AlertSink::cycle(const CycleView& cycle)
{
    for (std::size_t i = 0; i < instances_.size() && i < cycle.records->size(); ++i) {
        Instance& instance = instances_[i];
        if (instance.columns.empty()) {
            continue;
        }
        const CycleRecord& record = (*cycle.records)[i];
        std::vector<AlertFigures>& figures = summaries_[i].alerts;
        for (std::size_t k = 0; k < instance.columns.size(); ++k) {
            const std::size_t column = instance.columns[k];
            AlertFigures& alert = figures[k];
            // Time is credited afterwards, by the state the alert had since the cycle before, so
            // this must run before active[k] is updated. Cycles at 0, 100 and 200 ms with the
            // alert active in the first two add 100 ms twice, 200 ms in all.
            if (instance.started && instance.active[k]) {
                alert.activeMs += cycle.timeMs - instance.previousMs;
            }
            const std::optional<std::string>& text = valueAt(record, column);
            // A column without a value counts as inactive, so a value that goes missing clears an
            // active alert.
            const bool active = text && *text == ALERT_ACTIVE;
            if (active != instance.active[k]) {
                ++(active ? alert.raised : alert.cleared);
                record_.clear();
                // An event is two varints, the time and then 1 or 0; forEachEvent must read them
                // in the same order. Zigzag lets a signed time pass through an unsigned varint.
                putVarint(record_, zigzag(cycle.timeMs));
                putVarint(record_, active ? 1 : 0);
                events_->write(instance.firstStream + k, record_);
                instance.active[k] = active;
            }
            // The pulse flags may be fewer than the columns; a missing one means no pulse. Pulses
            // are only counted and leave no event in the spool.
            if (column < record.pulsed.size() && record.pulsed[column]) {
                ++alert.pulses;
            }
        }
        instance.started = true;
        // Updated after the loop, since every alert of the instance measures from the same
        // previous time.
        instance.previousMs = cycle.timeMs;
    }
}

void AlertSink::end(const RunTotals&)
{
    for (std::size_t i = 0; i < instances_.size(); ++i) {
        const Instance& instance = instances_[i];
        for (std::size_t k = 0; k < instance.columns.size(); ++k) {
            AlertFigures& alert = summaries_[i].alerts[k];
            alert.activeAtEnd = instance.active[k];
            // No later cycle ends the last interval, so the last cycle counts for one period. This
            // adds to the totals, so end must run only once per run.
            if (instance.started && instance.active[k]) {
                alert.activeMs += cyclePeriodMs_;
            }
        }
    }
}

void AlertSink::forEachEvent(std::size_t instance, std::size_t alert,
                             const std::function<void(const AlertEvent&)>& each) const
{
    // Before begin there is no spool, and then, as for an index out of range, no event is
    // reported.
    if (!events_ || instance >= instances_.size() || alert >= instances_[instance].columns.size()) {
        return;
    }
    Spool::Reader reader = events_->read(instances_[instance].firstStream + alert);
    std::uint64_t time = 0;
    std::uint64_t raised = 0;
    while (reader.varint(time) && reader.varint(raised)) {
        each(AlertEvent{unzigzag(time), raised != 0});
    }
}

void writeAlertSummaryText(std::ostream& out, const InstanceAlerts& alerts)
{
    // Without alerts not even the heading is written, whereas the JSON form gives an empty array.
    if (alerts.alerts.empty()) {
        return;
    }
    out << "alerts:\n";
    for (const AlertFigures& alert : alerts.alerts) {
        out << "  " << alert.column << ": raised " << alert.raised << ", cleared " << alert.cleared << ", active for "
            << formatSeconds(alert.activeMs) << " s";
        if (alert.activeAtEnd) {
            out << ", active at the end";
        }
        if (alert.pulses > 0) {
            out << ", " << alert.pulses << (alert.pulses == 1 ? " pulse" : " pulses") << " within a cycle";
        }
        out << "\n";
    }
}

void writeAlertsJson(JsonWriter& json, const AlertSink& sink, std::size_t instance)
{
    const std::vector<AlertFigures>& alerts = sink.summaries().at(instance).alerts;
    json.beginArray();
    for (std::size_t k = 0; k < alerts.size(); ++k) {
        const AlertFigures& alert = alerts[k];
        json.beginObject();
        json.key("column");
        json.string(alert.column);
        json.key("alert");
        json.string(alert.id);
        json.key("scope");
        json.string(alert.global ? "global" : "instance");
        json.key("raised");
        json.number(alert.raised);
        json.key("cleared");
        json.number(alert.cleared);
        json.key("pulses");
        json.number(alert.pulses);
        json.key("activeMs");
        json.number(alert.activeMs);
        json.key("activeAtEnd");
        json.boolean(alert.activeAtEnd);
        json.key("events");
        json.beginArray();
        sink.forEachEvent(instance, k, [&](const AlertEvent& event) {
            json.beginObject();
            json.key("timeMs");
            json.number(event.timeMs);
            json.key("event");
            json.string(event.raised ? "raised" : "cleared");
            json.end();
        });
        // The first end closes the events array, the second the alert's object.
        json.end();
        json.end();
    }
    json.end();
}

} // namespace kovsim
