#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kovsim/JsonReport.hpp"
#include "kovsim/RunSink.hpp"
#include "kovsim/Spool.hpp"

namespace kovsim {

// How one alert column of an instance behaved over a run. Before the first
// cycle every alert is inactive: an alert active after the first cycle was
// raised at time 0.
struct AlertFigures {
    std::string column; // its heading, "alert high", "alert any (global)"
    std::string id;
    bool global = false;
    std::uint64_t raised = 0;  // changes from inactive to active
    std::uint64_t cleared = 0; // changes from active to inactive
    // Cycles that left the state as it was but moved it on the way: scheduled
    // and cancelled again, or cancelled and scheduled again, within the cycle.
    std::uint64_t pulses = 0;
    // Time active, each cycle counting until the next, the last for a cycle period.
    long long activeMs = 0;
    bool activeAtEnd = false;
};

struct InstanceAlerts {
    std::string instance;
    std::vector<AlertFigures> alerts; // in the order of the instance's alert columns
};

// A change of an alert's state after a cycle.
struct AlertEvent {
    long long timeMs = 0;
    bool raised = false; // else cleared
};

// The alerts of every instance, gathered as the run goes: the figures in
// memory (a few per alert), the events in a spool until the run is over, so
// that memory does not grow with the run's length.
class AlertSink : public RunSink {
public:
    AlertSink();
    ~AlertSink() override;

    void begin(const RunLayout& layout) override;
    void cycle(const CycleView& cycle) override;
    void end(const RunTotals& totals) override;

    // After the run, in the layout's order; an instance without alert columns has none.
    const std::vector<InstanceAlerts>& summaries() const { return summaries_; }
    // The events of one alert (in InstanceAlerts::alerts) of an instance, in time order.
    void forEachEvent(std::size_t instance, std::size_t alert,
                      const std::function<void(const AlertEvent&)>& each) const;

private:
    struct Instance;
    std::vector<Instance> instances_;
    std::vector<InstanceAlerts> summaries_;
    std::unique_ptr<Spool> events_; // a stream per alert of every instance, in order
    long long cyclePeriodMs_ = 100;
    std::string record_;
};

// "alerts:" and a line per alert, "  alert high: raised 2, cleared 1, active
// for 3.000 s" (and ", active at the end", ", 4 pulses within a cycle" where
// they hold); nothing for an instance without alerts.
void writeAlertSummaryText(std::ostream& out, const InstanceAlerts& alerts);

// [{"column", "alert", "scope", "raised", "cleared", "pulses", "activeMs",
// "activeAtEnd", "events": [{"timeMs", "event": "raised"|"cleared"}, ...]}, ...]
void writeAlertsJson(JsonWriter& json, const AlertSink& sink, std::size_t instance);

} // namespace kovsim
