// Entry point of the lumetra program: the Qt application underneath, the
// subsystems' start-up hooks, then the application object's start-up, message
// loop and exit.
#include "app/application/PellamApp.h"
#include "app/mainframe/MainFrame.h"
#include "automation/server/PellamServerModule.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {

bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

constexpr const char kNoDisplay[] =
    "lumetra: there is no display to show the workstation on (DISPLAY is not set or cannot be "
    "reached). Start it from a desktop session, or with /Automation to serve automation clients "
    "without a window.\n";

// Qt ends a program whose window system cannot be reached with an abort; a user
// who started it without a screen is told so and gets a plain failure status.
void PlatformStartHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplay, stderr);
        std::_Exit(1);
    }
}

// A hidden automation start serves clients from ssh sessions and headless lab
// machines too: with no screen it runs offscreen, and a display that cannot be
// reached falls back to offscreen. A client can still make a program that did
// get a screen visible.
bool ChoosePlatform(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool automation = automation::PellamServerModule::IsAutomationCommandLine(arguments);
    if (!HasDisplay()) {
        if (!automation) {
            std::fputs(kNoDisplay, stderr);
            return false;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (automation && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    }
    return true;
}

// Once the program runs, a window system that goes away (the X server ended) is an
// orderly end: Qt reports it and would leave through exit(), tearing the program down
// under windows whose display is gone.
QtMessageHandler g_previousHandler = nullptr;
void RunningHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
    if (message.startsWith(QLatin1String("The X11 connection broke"))) CPellamApp::ExitForLostDisplay();
}

} // namespace

int main(int argc, char** argv)
{
    if (!ChoosePlatform(argc, argv))
        return 1;
    const QtMessageHandler previous = qInstallMessageHandler(PlatformStartHandler);
    QApplication qt(argc, argv);
    qInstallMessageHandler(previous);
    g_previousHandler = qInstallMessageHandler(RunningHandler);
    QApplication::setApplicationName(QStringLiteral("Lumetra/32"));
    QApplication::setOrganizationName(QStringLiteral("Quillan"));
    InstallMainFrameHooks();
    CPellamApp theApp;
    return theApp.Run();
}
