#include "platform/Secrets.h"

#include <sodium.h>
#include <sys/prctl.h>

namespace Secrets {

bool keepOutOfDumps() {
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

bool outOfDumps() {
    return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
}

void wipe(QByteArray& bytes) {
    // Text built into the program has no allocation of its own and cannot be written.
    if (bytes.data_ptr().isMutable() && !bytes.isEmpty())
        sodium_memzero(const_cast<char*>(bytes.constData()), size_t(bytes.size()));
    bytes.clear();
}

void wipe(QString& text) {
    if (text.data_ptr().isMutable() && !text.isEmpty())
        sodium_memzero(const_cast<QChar*>(text.constData()), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace Secrets
