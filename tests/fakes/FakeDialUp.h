#pragma once

#include "platform/DialUp.h"

#include <QMap>
#include <QStringList>
#include <deque>

class EventPump;

// A scripted dialer: a phone book of entries, dial results with how long each dial takes (the
// wait runs through the pump, so ticks fire meanwhile), and a log of every call.
class FakeDialUp : public DialUp {
public:
    struct Entry {
        QString user;
        QString password;
        QString areaCode;
        QString phone;
        int phoneCode = 0;
    };
    struct Step {
        int code = 0;
        qint64 durationMs = 0;
        bool wasUp = false;
    };

    explicit FakeDialUp(EventPump& pump) : pump_(pump) {}

    QMap<QString, Entry> phoneBook;
    std::deque<Step> dialScript;
    std::deque<Step> autodialScript;
    // Calls in order: "dial ENTRY user=U password=P phone=N", "hangup", "autodial".
    QStringList calls;
    // The monotonic instant of each call.
    QList<qint64> callTimes;
    bool online = false;
    // Connections up now (dial-up ones; "hangup" takes them down).
    int up = 0;
    // Why no dial-up can be had (the machine's answer); empty when it can.
    QString unavailable;

    QStringList entries() override { return phoneBook.keys(); }
    int entryDialParams(const QString& entry, QString& user, QString& password) override;
    int entryPhone(const QString& entry, QString& areaCode, QString& phone) override;
    DialResult dial(const DialRequest& request) override;
    int hangupAll() override;
    DialResult autodial() override;
    bool isOnline() override { return online; }
    QString unavailableReason() override { return unavailable; }

    int dialCount() const { return int(calls.filter(QStringLiteral("dial ")).size()); }

private:
    DialResult run(std::deque<Step>& script);
    EventPump& pump_;
};
