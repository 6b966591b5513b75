/*
 * Converts between the stored 16-bit alarm word and the dialog's fields, with minutes in the high
 * byte and flags in the low one. Form_Load unpacks the word; Exit_Click packs it through WordOf
 * and writes it under the same key. Nothing is kept here between calls.
 */
#include "bidding/AlarmForm.h"

#include "Context.h"
#include "ProgramInfo.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "items/AlarmWord.h"
#include "platform/Dialogs.h"

#include <cmath>
#include <limits>

namespace Alarm {

namespace {
QString section() {
    return QString::fromLatin1(Catalogue::Options::Section);
}
QString key() {
    return QString::fromLatin1(Catalogue::Options::AlarmValues);
}

// The stored word as a 16-bit number; 0 when missing, not a number or out of range.
qint16 storedWord(const Context& ctx) {
    const auto n = ReadSettingInteger(ctx, QString::fromLatin1(kAppName), section(), key(),
                                      Catalogue::Options::AlarmValuesDefault);
    // Checked before the cast, which would otherwise wrap a larger number into a different,
    // plausible word.
    if (!n || *n < std::numeric_limits<qint16>::min() || *n > std::numeric_limits<qint16>::max()) return 0;
    return qint16(*n);
}
} // namespace

FormState Form_Load(Context& ctx) {
    FormState s;
    s.Caption = kProgramTitle + QStringLiteral(" Alarm Settings");
    const qint16 word = storedWord(ctx);
    if (word == 0) return s;
    // 1281 is 5 x 256 + 1, so it opens with 5 minutes and flag bit 1; a negative word gives
    // negative minutes, which WordOf refuses.
    s.txtTime = QString::number(word >> 8);
    const int flags = word & 0xFF;
    s.chkBidCnt = flags & AlarmWord::BidCount;
    s.chkHighBidAmt = flags & AlarmWord::HighBid;
    s.chkAlarmOn = flags & AlarmWord::EndAlarm;
    return s;
}

std::optional<qint16> WordOf(const FormState& state) {
    const QString text = state.txtTime.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const auto value = SettingValue::readNumber(text);
    // The limits apply to the number before readInteger makes it whole, so a fraction above 60 is
    // refused.
    if (!value || !std::isfinite(*value) || *value < kMinMinutes || *value > kMaxMinutes) return std::nullopt;
    const auto minutes = SettingValue::readInteger(text);
    if (!minutes) return std::nullopt;
    int word = int(*minutes) * 256;
    if (state.chkBidCnt) word += AlarmWord::BidCount;
    if (state.chkHighBidAmt) word += AlarmWord::HighBid;
    if (state.chkAlarmOn) word += AlarmWord::EndAlarm;
    // At most 60 x 256 = 15360 plus low-byte flags, so the cast loses nothing.
    return qint16(word);
}

bool Exit_Click(Context& ctx, const FormState& state) {
    const auto word = WordOf(state);
    if (!word) {
        Dialogs::Message m;
        m.text = kInvalidTime;
        m.title = kProgramTitle;
        m.systemModal = true;
        ctx.dialogs().message(m);
        return false;
    }
    WriteSetting(ctx, QString::fromLatin1(kAppName), section(), key(), QString::number(*word));
    return true;
}

} // namespace Alarm
