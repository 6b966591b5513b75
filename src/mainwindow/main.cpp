#include "mainwindow/ui/Program.h"
#include "platform/Secrets.h"

#include <QApplication>
#include <QLoggingCategory>

int main(int argc, char** argv) {
    // Before anything holds a password: no core image or other process of the user sees it.
    Secrets::keepOutOfDumps();
    // Placement, keep-on-top, clipboard watching and input synthesis need X11.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    // WebEngine's start-up report is for its developers; QT_LOGGING_RULES still overrides this.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Tesquil_120"));
    // The main window hides into the tray; only the program's end closes it.
    app.setQuitOnLastWindowClosed(false);
    Program program;
    if (!program.start()) return 0;
    return program.exec();
}
