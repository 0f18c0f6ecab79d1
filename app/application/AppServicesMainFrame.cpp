// What the main frame, its commands and dialogs and the hardware start-up ask of the
// application: its hidden start, the timing library and card counts start-up found,
// opening files, the close-all rule, and the data templates' file types.
// User-interface thread.
#include "app/application/AppServices.h"
#include "app/application/PellamApp.h"
#include "app/application/PellamDocMgr.h"
#include "app/application/PellamDocTemplate.h"
#include "app/application/StartupHooks.h"
#include "app/mainframe/MainFrameHost.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/WinApp.h"

namespace appsvc {

namespace {

// Forwards the main frame's questions to the application object, its document manager and the
// start-up hooks. The single static service object has no data of its own: library handle, card
// counts and default file type live in the application or the manager. Each call fetches its
// target again, so calls made before the application exists or after it has gone fall back to
// false, null, zero or an empty list.
CPellamDocMgr* DocMgr()
{
    CPellamApp* app = GetPellamApp();
    return app ? app->GetPellamDocMgr() : nullptr;
}

class MainFrameServices final : public IMainFrameHost
{
public:
    bool StartsHidden() override
    {
        const CPellamApp* app = GetPellamApp();
        return app && app->StartsHidden();
    }
    void* TimingGeneratorLibrary() override
    {
        const CPellamApp* app = GetPellamApp();
        return app ? app->m_timingGeneratorLibrary : nullptr;
    }
    void SetTimingGeneratorLibrary(void* module) override
    {
        if (CPellamApp* app = GetPellamApp()) app->m_timingGeneratorLibrary = module;
    }
    void SetStartupCardCounts(int16_t secondLine, int16_t firstLine, int16_t controllers) override
    {
        CPellamApp* app = GetPellamApp();
        // With no application the counts are dropped and the caller is not told.
        if (!app) return;
        app->m_secondLineCards = secondLine;
        app->m_firstLineCards = firstLine;
        app->m_controllerCount = controllers;
    }
    bool OpenDocumentFile(const QString& path, bool makeVisible, const NewFileInfo* openInfo,
                          fw::CDocument*& opened) override
    {
        CPellamApp* app = GetPellamApp();
        if (!app) return false;
        // The return value tells whether there was an application to ask, not whether the file
        // opened: a failed open shows as a null document with true returned. On false, the
        // caller's pointer is left as it was.
        opened = app->OpenDocumentFile(path, makeVisible ? TRUE : FALSE, openInfo);
        return true;
    }
    bool KeepsOpenOnCloseAll(fw::CDocument* doc) override
    {
        const auto& keep = StartupHooks::Get().keepOpenOnCloseAll;
        // With no hook installed the answer is false, so no document is held back from a
        // close-all.
        return keep && keep(doc);
    }
    std::vector<DataFileType> DataFileTypes() override
    {
        std::vector<DataFileType> types;
        CPellamDocMgr* mgr = DocMgr();
        if (!mgr) return types;
        for (fw::CDocTemplate* t : mgr->GetTemplates()) {
            auto* data = dynamic_cast<CPellamDocTemplate*>(t);
            QString name;
            // Templates that are not data templates, or that have no filter name, are left out, so
            // a position in this list need not match the position in the manager's list.
            if (data && data->GetDocString(name, fw::CDocTemplate::filterName) && !name.isEmpty())
                types.push_back({name, data->GetFileType()});
        }
        return types;
    }
    bool DefaultDataFileType(int& type) override
    {
        CPellamDocMgr* mgr = DocMgr();
        if (!mgr) return false;
        // The caller's value is written only when there is a manager, so check the result before
        // using it.
        type = mgr->GetFileType();
        return true;
    }
    bool SetDefaultDataFileType(int type) override
    {
        CPellamDocMgr* mgr = DocMgr();
        if (!mgr) return false;
        mgr->SetFileType(type);
        return true;
    }
    int DataDocumentCount() override
    {
        int count = 0;
        // This goes through the framework's application and manager, not DocMgr(), and adds up the
        // open documents of the data templates alone.
        if (fw::CWinApp* app = fw::AfxGetApp(); app && app->GetDocManager())
            for (fw::CDocTemplate* t : app->GetDocManager()->GetTemplates())
                if (dynamic_cast<CPellamDocTemplate*>(t)) count += static_cast<int>(t->GetDocuments().size());
        return count;
    }
};

MainFrameServices g_mainFrameServices;

} // namespace

IMainFrameHost* MainFrameServicesHost()
{
    return &g_mainFrameServices;
}

} // namespace appsvc
