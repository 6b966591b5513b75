#pragma once

#include <memory>

class MainWindow;
struct Context;

// The running program: the real ports, the context, the start form and the main window. main()
// makes one; the end-to-end test makes one on temporary folders.
class Program {
public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The start: the single-instance check, the first-start record, the start form, then the
    // main window's start-up. False when another instance runs (the refusal was shown) or the
    // program ended during its start-up (the login gate's Exit).
    bool start();
    // Runs the event loop until the program ends.
    int exec();

    Context& ctx();
    MainWindow& window();

private:
    struct Members;
    std::unique_ptr<Members> d;
};
