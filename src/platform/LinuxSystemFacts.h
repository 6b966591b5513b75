#pragma once

#include "platform/SystemFacts.h"

#include <functional>

// The computer as Linux describes it: os-release and uname, /proc/meminfo, the mounted volumes
// with sysfs. The screen comes from the window layer; the dial-up entries from whoever lists
// them (none until then).
class LinuxSystemFacts : public SystemFacts {
public:
    using ScreenSource = std::function<QSize()>;
    using DialUpSource = std::function<std::optional<QList<DialUpEntryFacts>>()>;

    explicit LinuxSystemFacts(ScreenSource screen = {});

    void setDialUpSource(DialUpSource source) { dialUp_ = std::move(source); }

    std::optional<OsFacts> os() const override;
    QSize screen() const override;
    std::optional<MemoryFacts> memory() const override;
    QList<DriveFacts> drives() const override;
    std::optional<QList<DialUpEntryFacts>> dialUpEntries() const override;

private:
    ScreenSource screen_;
    DialUpSource dialUp_;
};
