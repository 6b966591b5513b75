#pragma once

#include <QString>
#include <optional>

struct Context;

// The Alarm dialog as data: it edits only the default alarm word in Options/AlarmValues; the
// grid's alarm column copies that word into an item.
namespace Alarm {

struct FormState {
    QString Caption;
    QString txtTime = QStringLiteral("5"); // the minutes, at most two characters
    bool chkBidCnt = false;
    bool chkHighBidAmt = false;
    bool chkAlarmOn = false;
};

inline constexpr int kMinMinutes = 5;
inline constexpr int kMaxMinutes = 60;
inline const QString kInvalidTime = QStringLiteral("Invalid Alarm Time! Enter 5-60 Minutes");

// The dialog's opening state from the stored word; a missing or unreadable word opens with "5"
// and no box ticked.
FormState Form_Load(Context& ctx);

// The word the boxes make: minutes x 256 plus the ticked flags; nothing when the minutes are
// empty, not a number, or outside 5 to 60.
std::optional<qint16> WordOf(const FormState& state);

// Checks the minutes and stores the word. False (after the system-modal message) when the
// minutes are not valid: the dialog stays open and nothing is stored.
bool Exit_Click(Context& ctx, const FormState& state);

} // namespace Alarm
