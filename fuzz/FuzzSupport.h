#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

struct TestContext;

// What every fuzz target shares: the Qt application, the checks that keep a failing input, and
// the ways an input's bytes are read.
namespace Fuzz {

// Once per process, before the first input: the application object Qt's event loop and timers
// need; Qt's messages (the readers' warnings on broken input) are dropped.
void start();

// A check that failed: says which and where, then aborts, so libFuzzer keeps the input.
[[noreturn]] void failed(const char* file, int line, const char* condition, const QString& detail);

QByteArray bytes(const uint8_t* data, size_t size);
// The bytes as a reply or a file is decoded: UTF-8 when they are that, else Windows-1252.
QString text(const QByteArray& bytes);

// One context on fakes for the process; the readers keep their scan state in it.
TestContext& context();

// A folder of the process's own for the files the targets write: TQ_FUZZ_SCRATCH when set,
// else a temporary folder.
QString scratch();
// A new empty folder under it for one input.
QString freshFolder();

// Reads an input front to back; what is not there reads as zero or empty.
class Input {
public:
    explicit Input(QByteArray bytes) : bytes_(std::move(bytes)) {}
    quint8 byte() { return at_ < bytes_.size() ? quint8(bytes_[at_++]) : 0; }
    quint16 word() { return quint16(byte() | (byte() << 8)); }
    // Up to the next separator (not kept), or the rest.
    QByteArray part(char separator = '\n');
    QByteArray rest() { return at_ < bytes_.size() ? bytes_.mid(at_) : QByteArray(); }
    bool atEnd() const { return at_ >= bytes_.size(); }

private:
    QByteArray bytes_;
    qsizetype at_ = 0;
};

} // namespace Fuzz

#define FUZZ_CHECK(condition, detail)                                                                        \
    do {                                                                                                     \
        if (!(condition)) Fuzz::failed(__FILE__, __LINE__, #condition, (detail));                            \
    } while (false)
