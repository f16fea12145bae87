/*
 * Stands in for an alert on the host: it counts schedule and cancel calls, journals them if a
 * journal is given, and tracks whether the alert is active.
 */
#include "kovhost/AlertProxy.hpp"

#include <utility>

#include "kovhost/Journal.hpp"

namespace kovhost {

AlertProxy::AlertProxy(std::string alertId, Journal* callJournal)
    : id(std::move(alertId)), journal(callJournal), scheduleCount(0), cancelCount(0), active(false)
{
}

AlertProxy::~AlertProxy() = default;

bool AlertProxy::schedule()
{
    if (journal != nullptr) {
        journal->record("alert:" + id + ".schedule()");
    }
    ++scheduleCount;
    // exchange returns the previous state, so the result is true only when this call activated the
    // alert: a second schedule() without a cancel() between gives false, yet is counted.
    return !active.exchange(true);
}

bool AlertProxy::cancel()
{
    if (journal != nullptr) {
        journal->record("alert:" + id + ".cancel()");
    }
    ++cancelCount;
    return active.exchange(false);
}

const std::string& AlertProxy::getId() const
{
    return id;
}

std::size_t AlertProxy::getScheduleCount() const
{
    return scheduleCount.load();
}

std::size_t AlertProxy::getCancelCount() const
{
    return cancelCount.load();
}

bool AlertProxy::isActive() const
{
    return active.load();
}

} // namespace kovhost
