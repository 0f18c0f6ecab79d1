// A stand-in program for the bus test of the data-file objects: the real server
// module and bus code with the document classes registered over the test shell.
// Started by the bus with /Automation; quits when its last object goes or its bus does. UI thread.
#include "ObjectTestHost.h"
#include "tests/automation/ServerLifetime.h"

#include "automation/application/ObjectClasses.h"
#include "automation/server/PellamServerModule.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    lumetra::test::QuietDocumentHost docHost;
    lumetra::test::ObjectTestHost host;
    DocHost::Install(&docHost);
    automation::AutomationHost::Install(&host);

    auto& module = automation::PellamServerModule::Instance();
    automation::RegisterDocumentObjectClasses();
    if (!module.StartServer())
        return 1;
    if (automation::PellamServerModule::IsAutomationCommandLine(app.arguments()))
        module.EnterAutomationMode();
    if (!module.StartBusServer())
        return 2;
    lumetra::test::EndWithTheBus(QDBusConnection::sessionBus());
    std::printf("ready\n");
    std::fflush(stdout);
    const int rc = QCoreApplication::exec();
    module.StopServer();
    host.CloseEverything();
    automation::AutomationHost::Install(nullptr);
    DocHost::Install(nullptr);
    return rc;
}
