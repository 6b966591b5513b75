#pragma once

// Holds a busy flag set for a scope and gives back the value it found, so an operation that runs
// nested inside another's wait does not clear the other's flag. The page channel's DLBusy is held
// with a PageChannel::Lease instead.
class FlagHold {
public:
    explicit FlagHold(bool& flag) : flag_(flag), found_(flag) { flag_ = true; }
    ~FlagHold() { release(); }
    FlagHold(const FlagHold&) = delete;
    FlagHold& operator=(const FlagHold&) = delete;

    // Ends the hold before the scope does.
    void release() {
        if (held_) flag_ = found_;
        held_ = false;
    }

private:
    bool& flag_;
    bool found_;
    bool held_ = true;
};
