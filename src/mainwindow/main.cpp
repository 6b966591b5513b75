#include <QApplication>

int main(int argc, char** argv)
{
    // Placement, keep-on-top, clipboard watching and input synthesis need X11.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return 0;
}
