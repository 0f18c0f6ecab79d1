// A stand-in program for the bus test of the processing objects: the real server module and
// bus code with the document and processing classes over the test shell, results created as
// native files. Started by the bus with /Automation; quits when its last object goes or its bus does.
#include "tests/acquisition/RunDocumentServices.h"
#include "tests/automation/ServerLifetime.h"
#include "tests/automation/objects/ObjectTestHost.h"

#include "automation/application/ObjectClasses.h"
#include "automation/server/PellamServerModule.h"
#include "platform/framework/docview/AppProfile.h"
#include "processing/ProcessDefaults.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    lumetra::test::QuietDocumentHost docHost;
    lumetra::test::ObjectTestHost host;
    RunDocumentServices services;
    fw::MemoryProfileStore profile;
    DocHost::Install(&docHost);
    automation::AutomationHost::Install(&host);
    SetDocumentServices(&services);
    // Results join the shell's documents, as the program's document manager keeps them.
    services.onCreated = [&host](CPellamDoc* d) { host.docs.push_back(d); };
    CreateProcessDefaults(&profile);
    GetProcessDefaults()->SetLongParam(PRC_AUTOSAVE, PRCAS_NOSAVE);
    GetProcessDefaults()->SetLongParam(PRC_OVERWRITECONFIRM, 0);
    GetProcessDefaults()->SetLongParam(PRC_DISPLAYOUTPUT, 0);

    auto& module = automation::PellamServerModule::Instance();
    automation::RegisterDocumentObjectClasses();
    if (!module.StartServer()) return 1;
    if (automation::PellamServerModule::IsAutomationCommandLine(app.arguments()))
        module.EnterAutomationMode();
    if (!module.StartBusServer()) return 2;
    lumetra::test::EndWithTheBus(QDBusConnection::sessionBus());
    std::printf("ready\n");
    std::fflush(stdout);
    const int rc = QCoreApplication::exec();
    module.StopServer();
    host.CloseEverything();
    DestroyProcessDefaults();
    SetDocumentServices(nullptr);
    automation::AutomationHost::Install(nullptr);
    DocHost::Install(nullptr);
    return rc;
}
