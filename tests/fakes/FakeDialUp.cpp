/*
 * Answers dial-up calls from a phone book and two queues of scripted steps. Dialing and
 * autodialing note the call and its instant first, then take the next step from their own queue
 * and apply its outcome to the shared connection state.
 */
#include "FakeDialUp.h"

#include "platform/Clock.h"
#include "platform/EventPump.h"

int FakeDialUp::entryDialParams(const QString& entry, QString& user, QString& password) {
    if (!phoneBook.contains(entry)) return CannotFindPhonebookEntry;
    user = phoneBook[entry].user;
    password = phoneBook[entry].password;
    return 0;
}

int FakeDialUp::entryPhone(const QString& entry, QString& areaCode, QString& phone) {
    if (!phoneBook.contains(entry)) return CannotFindPhonebookEntry;
    const Entry& e = phoneBook[entry];
    if (e.phoneCode != 0) return e.phoneCode;
    areaCode = e.areaCode;
    phone = e.phone;
    return 0;
}

DialUp::DialResult FakeDialUp::run(std::deque<Step>& script) {
    // With an empty script this default step stands: an immediate success that adds a connection.
    Step step;
    if (!script.empty()) {
        step = script.front();
        script.pop_front();
    }
    // The condition never holds, so the full duration passes; the step is already off the queue if
    // a tick dials again meanwhile.
    if (step.durationMs > 0) pump_.waitUntil([] { return false; }, step.durationMs);
    if (step.code == 0 && !step.wasUp) ++up;
    if (step.code == 0) online = true;
    return DialResult{step.code, step.wasUp};
}

DialUp::DialResult FakeDialUp::dial(const DialRequest& r) {
    calls << QStringLiteral("dial %1 user=%2 password=%3 phone=%4").arg(r.entry, r.user, r.password, r.phone);
    callTimes << pump_.clock().monotonicMs();
    // An unknown entry uses up no scripted step; an empty phone book accepts any entry.
    if (!phoneBook.isEmpty() && !phoneBook.contains(r.entry))
        return DialResult{CannotFindPhonebookEntry, false};
    return run(dialScript);
}

int FakeDialUp::hangupAll() {
    calls << QStringLiteral("hangup");
    callTimes << pump_.clock().monotonicMs();
    const int n = up;
    up = 0;
    return n;
}

DialUp::DialResult FakeDialUp::autodial() {
    calls << QStringLiteral("autodial");
    callTimes << pump_.clock().monotonicMs();
    return run(autodialScript);
}
