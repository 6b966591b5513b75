#pragma once

#include <QByteArray>
#include <QString>

// What keeps the user's secrets (site passwords, the sign-in body, the password key) out of
// places other than the program's own memory while it needs them.
namespace Secrets {

// Marks the process not dumpable, as password managers do: no core file is written when it
// crashes, and other processes of the user cannot attach to it or read its memory. False when
// the system refused.
bool keepOutOfDumps();
// Whether the process is marked so.
bool outOfDumps();

// Overwrites a secret's bytes with zeros (sodium_memzero, which the compiler cannot drop) and
// empties it. The bytes are overwritten where they lie, so every copy sharing them (Qt's copies
// share until one changes) is wiped too: wipe a secret only once nobody needs it any more, such
// as after its exchange was sent. Static text is only let go of.
void wipe(QByteArray& bytes);
void wipe(QString& text);

} // namespace Secrets
