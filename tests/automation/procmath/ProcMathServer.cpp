// A stand-in program for the bus test of "Pellam32.ProcMath": the real server module and bus
// code with the document and processing classes over the test shell. Started by the bus with
// /Automation; quits when its last object goes or its bus does.
#include "tests/automation/ServerLifetime.h"
#include "tests/automation/procmath/MathTestShell.h"

#include "automation/application/ObjectClasses.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    lumetra::test::MathTestShell shell;
    if (!shell.Install()) return 3;
    auto& module = automation::PellamServerModule::Instance();
    automation::RegisterDocumentObjectClasses();
    if (!module.StartServer()) return 1;
    if (automation::PellamServerModule::IsAutomationCommandLine(app.arguments())) module.EnterAutomationMode();
    if (!module.StartBusServer()) return 2;
    lumetra::test::EndWithTheBus(QDBusConnection::sessionBus());
    std::printf("ready\n");
    std::fflush(stdout);
    const int rc = QCoreApplication::exec();
    module.StopServer();
    shell.Remove();
    return rc;
}
