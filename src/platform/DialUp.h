#pragma once

#include <QString>
#include <QStringList>

// The machine's dial-up connections (modem, mobile, PPPoE, Bluetooth profiles) and its
// Internet state. Results are the Windows dial-up codes the callers' texts are keyed on.
class DialUp {
public:
    // The codes a dial or a phone-book read can give.
    enum Code : int {
        Success = 0,
        BufferTooSmall = 603,
        CannotFindPhonebookEntry = 623,
        Authentication = 645,
        PortDisconnected = 668,
        LineBusy = 676,
        NoAnswer = 678,
        NoCarrier = 679,
        NoDialtone = 680,
        DialInProgress = 756,
    };

    // What a dial goes out with. Empty user, password or phone: the entry's own stored values.
    struct DialRequest {
        QString entry;
        QString user;
        QString password;
        QString phone;
    };

    struct DialResult {
        int code = Success;
        // The connection was up before the dial (nothing was brought up by it).
        bool wasUp = false;
    };

    virtual ~DialUp() = default;

    // The dial-up entries, in a stable order.
    virtual QStringList entries() = 0;
    // The entry's stored user name and password (empty when none is stored or it cannot be read
    // without asking); 0 or a code.
    virtual int entryDialParams(const QString& entry, QString& user, QString& password) = 0;
    // The entry's area code and local number; 0 or a code.
    virtual int entryPhone(const QString& entry, QString& areaCode, QString& phone) = 0;
    // Dials and returns when the dial has ended; waits processing events, so ticks run meanwhile.
    virtual DialResult dial(const DialRequest& request) = 0;
    // Hangs up every dial-up connection (never other kinds); returns how many went down.
    virtual int hangupAll() = 0;
    // Connects the default way without asking: success at once when already on line.
    virtual DialResult autodial() = 0;
    // Whether the machine has an Internet connection; answers at once.
    virtual bool isOnline() = 0;
    // Why no dial-up connection can be listed, dialled or hung up now (no system bus, the
    // network service not running); empty when they can.
    virtual QString unavailableReason() { return {}; }
};
