#include "bidding/BidFormLabels.h"

#include "Context.h"

#include <algorithm>

namespace BidForm {

namespace {

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool blankGroup(const QString& group) {
    return group.size() == 1 && group.at(0).isSpace();
}

} // namespace

std::optional<QString> UngroupedAmount(const QString& amount, const QString& group) {
    if (amount.size() < 3 || amount.at(amount.size() - 3) != QLatin1Char('.')) return std::nullopt;
    const QString whole = amount.chopped(3);
    // A blank-like group (fr_FR's narrow no-break space) is typed as any blank.
    const bool blanks = blankGroup(group);
    auto separatorLike = [](QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char('.') || c.isSpace();
    };
    // What is not a separator (a currency sign) is left to the checks that read it.
    if (std::none_of(whole.cbegin(), whole.cend(), separatorLike)) return amount;
    QString digits;
    int run = 0;
    bool first = true;
    for (const QChar c : whole) {
        if (isDigit(c)) {
            digits += c;
            ++run;
            continue;
        }
        const bool separator = c == QLatin1Char(',') || (blanks && c.isSpace());
        if (!separator || run == 0 || run > 3 || (!first && run != 3)) return std::nullopt;
        first = false;
        run = 0;
    }
    if (run != 3) return std::nullopt;
    return digits + amount.right(3);
}

void ShowFailedMinimum(Context& ctx, const QString& replyMinBid, const QString& storedMinBid) {
    BidFormLabels& form = ctx.bidding.BidForm;
    const QString label = QStringLiteral("Minimum Bid: ");
    if (replyMinBid.isEmpty()) {
        // Nothing was read this time: what the list holds stays in sight, and the amount as typed.
        form.MinBidLab = label + storedMinBid + (storedMinBid.isEmpty() ? QString() : kLastRead);
        return;
    }
    if (form.AutoInc) form.MaxBidAmt = replyMinBid;
    form.MinBidLab = label + replyMinBid;
}

} // namespace BidForm
