#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "kovbase/IAlertProxy.hpp"

namespace kovhost {

class Journal;

// One alert of the reference host. It records how often it was scheduled and
// cancelled and whether it is active: schedule() makes it active and returns
// true when it was not; cancel() makes it inactive and returns true when it
// was. Calls are journalled when a journal is given. Safe to use from several
// threads.
class AlertProxy : public kovbase::IAlertProxy {
public:
    explicit AlertProxy(std::string id, Journal* journal = nullptr);
    ~AlertProxy() override;

    bool schedule() override;
    bool cancel() override;

    const std::string& getId() const;
    std::size_t getScheduleCount() const;
    std::size_t getCancelCount() const;
    bool isActive() const;

private:
    const std::string id;
    Journal* const journal;
    std::atomic<std::size_t> scheduleCount;
    std::atomic<std::size_t> cancelCount;
    std::atomic<bool> active;
};

} // namespace kovhost
