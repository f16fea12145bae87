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
    // An inactive alert `id`, journalled into `journal` if one is given.
    explicit AlertProxy(std::string id, Journal* journal = nullptr);
    ~AlertProxy() override;

    bool schedule() override;
    bool cancel() override;

    const std::string& getId() const;         // the alert id it was made for
    std::size_t getScheduleCount() const;     // schedule() calls so far
    std::size_t getCancelCount() const;       // cancel() calls so far
    bool isActive() const;                    // scheduled and not cancelled since

private:
    const std::string id;
    Journal* const journal;
    std::atomic<std::size_t> scheduleCount;
    std::atomic<std::size_t> cancelCount;
    std::atomic<bool> active;
};

} // namespace kovhost
