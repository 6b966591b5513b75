/*
 * Fills a model from a JSON scenario: users first, then each auction with its bids, then
 * transactions. Times in the JSON are seconds relative to the start instant the caller passes.
 * Loading stops at the first bad entry and returns false with a message, but whatever was added
 * before it stays in the model. Fault switches are read by a separate function, which hands them
 * back as text rules and leaves the model alone.
 */
#include "Scenario.h"

#include "Money.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {
// Always returns false, so a caller can report and leave in one statement; error may be null.
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// Amounts may be written as text ("12.50") or as numbers (12.5).
bool amount(const QJsonValue& v, qint64* cents) {
    // Rounds rather than truncates, since a double may fall just short: 0.29 * 100 is slightly
    // below 29 and would become 28.
    if (v.isDouble()) {
        *cents = std::llround(v.toDouble() * 100);
        return *cents >= 0;
    }
    // A missing or non-text value becomes an empty string here, which the parser refuses.
    const auto parsed = Money::parse(v.toString());
    if (!parsed) return false;
    *cents = *parsed;
    return true;
}
} // namespace

bool Scenario::load(MockModel& model, const QByteArray& json, qint64 startUtcMs, QString* error) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (!doc.isObject()) return fail(error, QStringLiteral("not a JSON object: %1").arg(pe.errorString()));
    const QJsonObject root = doc.object();

    // A missing "users" key yields an empty array, so the section is optional; the same holds for
    // auctions, bids and transactions.
    for (const QJsonValue uv : root.value(QLatin1String("users")).toArray()) {
        const QJsonObject u = uv.toObject();
        const QString id = u.value(QLatin1String("id")).toString();
        if (id.isEmpty()) return fail(error, QStringLiteral("a user without an id"));
        model.addUser(id, u.value(QLatin1String("password")).toString());
        // Set only when given, so leaving the key out does not force the score to 0.
        if (u.contains(QLatin1String("feedback")))
            model.setFeedbackScore(id, u.value(QLatin1String("feedback")).toInt());
    }

    for (const QJsonValue av : root.value(QLatin1String("auctions")).toArray()) {
        const QJsonObject o = av.toObject();
        MockAuction a;
        // Going through a variant accepts both 1234 and "1234"; toString() on a JSON number would
        // give an empty string.
        a.item = o.value(QLatin1String("item")).toVariant().toString();
        // The lookup is in the model itself, so a number already there before loading is refused
        // as well.
        if (a.item.isEmpty() || model.auction(a.item))
            return fail(
                error,
                QStringLiteral("an auction without an item number, or a repeated one: %1").arg(a.item));
        if (!o.value(QLatin1String("end")).isDouble())
            return fail(error, QStringLiteral("auction %1 has no end offset").arg(a.item));
        // Fractions of a second count: 90.5 ends the auction 90500 ms after the start. A negative
        // offset makes one that has already ended.
        a.endUtcMs = startUtcMs + qint64(o.value(QLatin1String("end")).toDouble() * 1000);
        a.title = o.value(QLatin1String("title")).toString(QStringLiteral("Item ") + a.item);
        a.seller = o.value(QLatin1String("seller")).toString(QStringLiteral("seller"));
        // An absent price keeps the default of MockAuction; one that is present but unreadable
        // fails the load.
        if (o.contains(QLatin1String("start")) && !amount(o.value(QLatin1String("start")), &a.startCents))
            return fail(error, QStringLiteral("auction %1: bad start price").arg(a.item));
        if (o.contains(QLatin1String("increment")) &&
            !amount(o.value(QLatin1String("increment")), &a.incrementCents))
            return fail(error, QStringLiteral("auction %1: bad increment").arg(a.item));
        // Zero or negative quantities are raised to 1.
        a.quantity = std::max(1, o.value(QLatin1String("quantity")).toInt(1));
        a.currency = o.value(QLatin1String("currency")).toString(a.currency);
        a.currencySign = o.value(QLatin1String("sign")).toString(a.currencySign);
        a.usdPerUnit = o.value(QLatin1String("usdPerUnit")).toDouble(0);
        a.buyItNow = o.value(QLatin1String("buyItNow")).toBool();
        a.mature = o.value(QLatin1String("mature")).toBool();
        a.privateBidders = o.value(QLatin1String("private")).toBool();
        a.location = o.value(QLatin1String("location")).toString(a.location);
        a.signInPagePosts = std::max(0, o.value(QLatin1String("signInPagePosts")).toInt(0));
        // Added before its bids are read, because these are passed to the model by item number.
        model.addAuction(a);

        QList<MockBid> now;
        for (const QJsonValue bv : o.value(QLatin1String("bids")).toArray()) {
            const QJsonObject b = bv.toObject();
            MockBid bid;
            bid.bidder = b.value(QLatin1String("bidder")).toString();
            if (bid.bidder.isEmpty() || !amount(b.value(QLatin1String("amount")), &bid.amountCents))
                return fail(error, QStringLiteral("auction %1: a bid without bidder or amount").arg(a.item));
            bid.quantity = std::max(1, b.value(QLatin1String("quantity")).toInt(1));
            const double at = b.value(QLatin1String("at")).toDouble(0);
            bid.atUtcMs = startUtcMs + qint64(at * 1000);
            // Bids at or before the start, including those without "at", are collected and placed
            // during loading; later ones are scheduled. With offsets -60, 0 and 30, only the last
            // is scheduled.
            if (at <= 0)
                now.append(bid);
            else
                model.scheduleBid(a.item, bid.bidder, bid.amountCents, bid.quantity, bid.atUtcMs);
        }
        // The file may list past bids in any order, but they are placed oldest first. The stable
        // sort keeps file order for bids at the same instant.
        std::stable_sort(now.begin(), now.end(),
                         [](const MockBid& x, const MockBid& y) { return x.atUtcMs < y.atUtcMs; });
        for (const MockBid& b : now)
            model.placeBid(a.item, b.bidder, b.amountCents, b.quantity, b.atUtcMs);
    }

    for (const QJsonValue tv : root.value(QLatin1String("transactions")).toArray()) {
        const QJsonObject o = tv.toObject();
        const QString user = o.value(QLatin1String("user")).toString();
        MockTransaction t;
        t.otherUser = o.value(QLatin1String("other")).toString();
        t.item = o.value(QLatin1String("number")).toVariant().toString();
        t.transId = o.value(QLatin1String("trans")).toVariant().toString();
        t.itemName = o.value(QLatin1String("title")).toString();
        // The title may be empty, the other four fields may not. The user is not checked against
        // the users loaded above.
        if (user.isEmpty() || t.otherUser.isEmpty() || t.item.isEmpty() || t.transId.isEmpty())
            return fail(error, QStringLiteral("a transaction without user, other, number or trans"));
        model.feedbackBook().addTransaction(user, t);
    }
    return true;
}

bool Scenario::faults(const QByteArray& json, QStringList* out, QString* error) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) return fail(error, QStringLiteral("not a JSON object"));
    const QJsonValue faults = doc.object().value(QLatin1String("faults"));
    // Having no faults is fine: the list is left as it was.
    if (faults.isUndefined()) return true;
    if (!faults.isObject()) return fail(error, QStringLiteral("\"faults\" is not an object"));
    const QJsonObject o = faults.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isString())
            return fail(error, QStringLiteral("the fault for \"%1\" is not a text").arg(it.key()));
        // Joins key and value into the form MockSite::setFaultRule takes: {"bid": "stall"} gives
        // "bid=stall". The rule itself is not checked here, and rules appended before a bad entry
        // remain in the list.
        out->append(it.key() + QLatin1Char('=') + it.value().toString());
    }
    return true;
}
