// HNUninstall "<program folder>/ST6UNST.LOG": removes the installed program, with or without
// its settings.
#include "platform/Clock.h"
#include "platform/SecretServiceVault.h"
#include "uninstaller/MessageBoxes.h"
#include "uninstaller/Uninstall.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    SystemClock clock;
    MessageBoxes dialogs;
    // The same keyring entry the program files its password key under.
    SecretServiceVault vault(QStringLiteral("Tessaly Quillon II"));
    Uninstaller::Places places = Uninstaller::Places::fromEnvironment();
    places.vault = &vault;
    Uninstall window(places, clock, dialogs);
    if (!window.Form_Load(QCoreApplication::arguments().mid(1))) return 1;
    window.show();
    return app.exec();
}
