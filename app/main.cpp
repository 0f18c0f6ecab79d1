// Entry point of the lumetra program: the Qt application underneath, the
// subsystems' start-up hooks, then the application object's start-up, message
// loop and exit.
#include "app/MainFrame.h"
#include "app/PellamApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumetra/32"));
    QApplication::setOrganizationName(QStringLiteral("Quillan"));
    InstallMainFrameHooks();
    CPellamApp theApp;
    return theApp.Run();
}
