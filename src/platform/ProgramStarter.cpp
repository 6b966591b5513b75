/*
 * Hands the start to QProcess's static call, so no QProcess object is kept.
 */
#include "platform/ProgramStarter.h"

#include <QProcess>

bool DetachedStarter::startDetached(const QString& program, const QStringList& arguments,
                                    const QString& workingDir) {
    return QProcess::startDetached(program, arguments, workingDir);
}
