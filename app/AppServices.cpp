// The experiment-settings object behind start-up's adapter, the document
// services the settings and processing use, the data documents' host and the
// run header's sources; installed and removed by start-up and exit.
// User-interface thread.
#include "app/AppServices.h"

#include "acquisition/RunEngine.h"
#include "app/MessageReporter.h"
#include "app/PellamApp.h"
#include "app/PellamDocMgr.h"
#include "documents/DocHost.h"
#include "documents/PellamDoc.h"
#include "documents/RunHeader.h"
#include "experiment/DocumentServices.h"
#include "experiment/ExpSettings.h"
#include "hardware/ControllerTable.h"
#include "platform/framework/MessageBox.h"

#include <algorithm>
#include <utility>

namespace appsvc {

namespace {

// The adapter start-up keeps: the settings object itself is the program's one.
class ExpSettingsObject : public IExpSettingsObject
{
public:
    // The settings object is made together with this adapter, so m_settings is never null and the
    // methods below use it without a check.
    ExpSettingsObject() : m_settings(std::make_unique<CExpSettings>()) {}
    int GetStringParam(int id, QString& out) override { return m_settings->GetStringParam(id, out); }
    // Lends the object; it stays owned by the adapter and dies with it, so callers must not delete
    // it or keep the pointer past exit.
    CExpSettings* Settings() override { return m_settings.get(); }

private:
    std::unique_ptr<CExpSettings> m_settings;
};

// Null until the application object exists. The callers below each have a fallback for that case.
CPellamDocMgr* DocManager()
{
    CPellamApp* app = GetPellamApp();
    return app ? app->GetPellamDocMgr() : nullptr;
}

class AppDocumentServices : public IDocumentServices
{
public:
    CPellamDoc* FindOpenDataDocument(const QString& fullPath) override
    {
        CPellamDocMgr* manager = DocManager();
        // Without a manager the document class is asked directly, so the search by path still
        // works.
        return manager ? manager->FindOpenDataDocument(fullPath) : CPellamDoc::FindOpenDocumentByPath(fullPath);
    }
    QString GetDefaultExtension() override
    {
        CPellamDocMgr* manager = DocManager();
        return manager ? manager->GetDefaultExtension() : QStringLiteral(".KXD");
    }
    QString UntitledName() override { return QStringLiteral("Untitled"); }
    // Opens a document described by the record instead of a file, hence the empty first argument.
    // The result is null without an application, when nothing was opened, or when the opened
    // document is not a CPellamDoc.
    CPellamDoc* OpenNewDataDocument(bool show, const DataDescription& record) override
    {
        CPellamApp* app = GetPellamApp();
        if (!app) return nullptr;
        NewFileInfo info;
        // Negative sizes become 0 before the cast; -1 would otherwise turn into 4294967295.
        info.xdim = static_cast<uint32_t>(std::max(record.xSize, 0));
        info.ydim = static_cast<uint32_t>(std::max(record.ySize, 0));
        info.frames = static_cast<uint32_t>(std::max(record.frameCount, 0));
        info.dataType = record.dataType;
        info.name = record.path ? *record.path : QString();
        info.append = record.append != 0;
        return dynamic_cast<CPellamDoc*>(app->OpenDocumentFileEx(QString(), show ? TRUE : FALSE, &info, FALSE));
    }
    // A run that doesn't append needs no preparation and succeeds at once. For an appended run the
    // result is that of AppendFrames, and a null document fails in both cases.
    bool PrepareForRun(CPellamDoc* document, const DataDescription& record) override
    {
        if (!document) return false;
        if (!record.append) return true;
        // An appended run grows the file by the run's frames.
        NewFileInfo info;
        info.xdim = static_cast<uint32_t>(std::max(record.xSize, 0));
        info.ydim = static_cast<uint32_t>(std::max(record.ySize, 0));
        info.frames = static_cast<uint32_t>(std::max(record.frameCount, 0));
        info.dataType = record.dataType;
        info.append = true;
        return document->AppendFrames(info) != FALSE;
    }
    int32_t RunDataType(ControllerFunctionTable* controller) override { return GetRunDataType(controller); }
    void ResetRunDocumentViews(CPellamDoc* document) override
    {
        if (document) document->UpdateAllViews(nullptr, 0, nullptr);
    }
    // Returns the previous setting, so a caller can change it for a while and put it back
    // afterwards.
    bool SetSaveWindowPos(bool save) override { return std::exchange(m_saveWindowPos, save); }

private:
    bool m_saveWindowPos = false;
};

// The documents' questions answered by the application, the settings and the run.
class AppDocumentHost : public IDocumentHost
{
public:
    // The text is passed as the argument of "%s", so a percent sign in it, as in "95% done", is
    // not read as a format.
    int ReportMessage(int severity, const QString& text, uint32_t type) override
    {
        // Yes/No questions keep the framework's box with its buttons; the rest go
        // through the reporter, whose suppression mask they honour.
        if ((type & 0x0F) != 0) return IDocumentHost::ReportMessage(severity, text, type);
        ::ReportMessage(severity, 1, QStringLiteral("%s"), text);
        // A button type of 0 is a box with OK alone, so this is the one answer possible.
        return fw::IDOK;
    }
    bool IsInFileCommand() const override
    {
        CPellamApp* app = GetPellamApp();
        return app && app->IsInFileCommand();
    }
    void ExperimentGeometry(uint32_t& xdim, uint32_t& ydim, uint32_t& frames) const override
    {
        CExpSettings* settings = ExperimentSettings();
        // Without settings or a controller there is no experiment to measure, so the base class
        // supplies the geometry.
        if (!settings || !GetCurrentController()) {
            IDocumentHost::ExperimentGeometry(xdim, ydim, frames);
            return;
        }
        int32_t x = 0, y = 0, n = 0;
        settings->GetParam(EXP_XBINNED, &x);
        settings->GetParam(EXP_YBINNED, &y);
        // A frame count that can't be read counts as one frame.
        if (settings->GetParam(ostrel::EXP_SEQUENTS, &n) != EXP_ERR_NONE) n = 1;
        // At least 1 in each direction, so a value left at 0 still gives a picture with one pixel
        // and one frame.
        xdim = static_cast<uint32_t>(std::max(x, 1));
        ydim = static_cast<uint32_t>(std::max(y, 1));
        frames = static_cast<uint32_t>(std::max(n, 1));
    }
    IRunState* RunState() const override { return GetRunDocumentState(); }
};

AppDocumentServices g_documentServices;
AppDocumentHost g_documentHost;

} // namespace

// Every call makes a separate settings object and hands it to the caller. The services see only
// the one the application holds, which ExperimentSettings fetches.
std::unique_ptr<IExpSettingsObject> CreateExpSettingsObject()
{
    return std::make_unique<ExpSettingsObject>();
}

CExpSettings* ExperimentSettings()
{
    CPellamApp* app = GetPellamApp();
    IExpSettingsObject* object = app ? app->GetExpSettings() : nullptr;
    return object ? object->Settings() : nullptr;
}

void InstallHardwareServices();
void RemoveHardwareServices();
IHeaderPulser* HeaderPulser();

// The services are handed out as plain pointers to the static objects above, so nothing is
// allocated here and the receivers own nothing.
void InstallServices()
{
    SetDocumentServices(&g_documentServices);
    DocHost::Install(&g_documentHost);
    // The lambda looks up the settings and the pulser each time it is called, so a header uses the
    // objects present then, not those at start-up.
    SetRunHeaderSources([] { return RunHeaderSources{ExperimentSettings(), HeaderPulser()}; });
    InstallHardwareServices();
}

// Takes the services away in the reverse order of InstallServices, so the hardware services go
// while the document services are still in place.
void RemoveServices()
{
    RemoveHardwareServices();
    SetRunHeaderSources({});
    DocHost::Install(nullptr);
    SetDocumentServices(nullptr);
}

} // namespace appsvc
