#pragma once

#include "FakeClock.h"
#include "UpdateFolder.h"
#include "platform/Minisign.h"
#include "updater/Updater.h"

#include <QStringList>

// Runs the updater over the folder as the download leaves it, with a start that always goes;
// what it reported failing is in failures.
inline bool runUpdater(UpdateFolder& folder, QStringList* failures) {
    FakeClock clock;
    const Minisign key(folder.signer.publicKey());
    Updater::Hooks hooks;
    hooks.reportFailure = [failures](const QString& text) { *failures << text; };
    hooks.log = [](const QString&) {};
    hooks.start = [](const QString&, const QString&, QString*) { return true; };
    return Updater::Run(folder.dir, key, clock, hooks).Form_Load();
}
