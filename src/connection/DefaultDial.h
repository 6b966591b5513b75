#pragma once

#include <QString>

struct Context;

// The default dial-up settings dialog's boxes; the window mirrors them.
struct DefaultDialForm {
    QString txtUsername;
    QString txtPassword;
    QString txtPhone;
    bool AlwaysUse = false;
};

namespace DefaultDial {
// The boxes from the stored defaults (the password unprotected).
void Form_Load(Context& ctx, DefaultDialForm& form);
// Checks and stores a complete set; true when the dialog is to close. On a refusal a message
// was shown, nothing is stored and the dialog stays open.
bool cmdOK_Click(Context& ctx, DefaultDialForm& form);
} // namespace DefaultDial
