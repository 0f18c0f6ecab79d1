// A stand-in program for the bus test of the experiment-setup object: the real
// server module, bus code, experiment settings and run engine over one
// simulated camera, with native run documents in a temporary folder and a
// window in place of the main frame that finishes each run. Started by the bus
// with /Automation; quits when its last object goes or its bus does. UI thread.
#include <QWidget> // complete before the framework headers hold QPointer<QWidget>

#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "automation/application/ObjectClasses.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamServerModule.h"
#include "documents/KxdDoc.h"
#include "experiment/DocumentServices.h"
#include "experiment/ExpSettings.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/base/Wnd.h"
#include "tests/automation/ServerLifetime.h"
#include "ui/PrivateMessages.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

class RunDocuments : public IDocumentServices, public automation::IAutomationHost
{
public:
    ~RunDocuments() override
    {
        for (CPellamDoc* d : created)
            delete d;
    }
    // ---- the experiment's document services ----
    CPellamDoc* FindOpenDataDocument(const QString& path) override { return CPellamDoc::FindOpenDocumentByPath(path); }
    QString GetDefaultExtension() override { return QStringLiteral(".kxd"); }
    QString UntitledName() override { return QStringLiteral("Untitled"); }
    CPellamDoc* OpenNewDataDocument(bool, const DataDescription& r) override
    {
        auto* d = new CKxdDoc;
        NewFileInfo info;
        info.xdim = uint32_t(r.xSize);
        info.ydim = uint32_t(r.ySize);
        info.frames = uint32_t(r.frameCount);
        info.dataType = r.dataType;
        info.name = *r.path + GetDefaultExtension();
        if (!d->CreateNewFile(&info)) {
            delete d;
            return nullptr;
        }
        d->SetPathName(info.name, FALSE);
        created.push_back(d);
        return d;
    }
    bool PrepareForRun(CPellamDoc*, const DataDescription&) override { return false; }
    int32_t RunDataType(ControllerFunctionTable* c) override { return GetRunDataType(c); }
    void ResetRunDocumentViews(CPellamDoc*) override {}
    bool SetSaveWindowPos(bool save) override { return save; }

    // ---- the shell as the data-file objects see it ----
    std::vector<fw::CDocument*> OpenDocuments() const override { return {created.begin(), created.end()}; }

    std::vector<CPellamDoc*> created;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    fw::MessageBoxService::SetPolicyActive(true); // nobody answers boxes here
    QTemporaryDir dir;

    hw::ResetControllerTableForTests();
    if (LoadControllerManager() == 0)
        return 3;
    fw::MemoryProfileStore profile;
    auto settings = std::make_unique<CExpSettings>(&profile);
    hw::HardwareServices services;
    services.settings = settings.get();
    hw::SetHardwareServices(services);
    RunDocuments documents;
    SetDocumentServices(&documents);
    automation::AutomationHost::Install(&documents);

    fw::CWnd window;
    if (!window.Create(QStringLiteral("main"), fw::WS_OVERLAPPED, QRect(0, 0, 50, 50), nullptr, 0))
        return 4;
    window.MapMessage(WM_RUNDONE, [](fw::WPARAM, fw::LPARAM) -> fw::LRESULT {
        FinishRun();
        return 0;
    });
    SetRunMessageWindow(&window);

    SetCurrentController(1);
    ControllerFunctionTable* c = CreateController(10);
    if (!c)
        return 5;
    c->SetCcdChip(c, 1); // 512 x 512
    c->SetAdcRate(c, 4);
    c->SetExposureTimeAndUnits(c, 20.0, 2);
    c->SetupExperiment(c);
    settings->SetStringParam(EXP_DATFILENAME, dir.filePath(QStringLiteral("run")));
    settings->SetParam(EXP_AUTOSTORE, 1);
    settings->SetParam(EXP_OVERWRITECONFIRM, 0);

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
    const int rc = QApplication::exec();
    module.StopServer();
    if (IsAnyControllerRunning())
        StopRun();
    SetRunMessageWindow(nullptr);
    AttachRunDocument(nullptr);
    automation::AutomationHost::Install(nullptr);
    SetDocumentServices(nullptr);
    hw::SetHardwareServices({});
    settings.reset();
    UnloadControllerManager();
    return rc;
}
