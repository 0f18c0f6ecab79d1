// The processing tools' services over the main frame, its data windows and the program's
// file prompt.
#include "app/application/PellamApp.h"
#include "app/application/PellamDocMgr.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "documents/PellamDoc.h"
#include "hardware/CommandEnable.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/framework/docview/View.h"
#include "processing/ProcessingServices.h"

namespace appsvc {

namespace {

// Gives the processing tools the active data window, a file prompt, a document's display state and
// command enabling through one static object. InstallProcessingServices publishes its address and
// RemoveProcessingServices clears it. The object stores nothing, but the prompt briefly changes
// the application's file-recording flag, which the file dialog's macro entries read.
class AppProcessingServices : public IProcessingServices
{
public:
    bool ActiveDataWindow(CPellamDoc*& document, CDispInfo*& state) override
    {
        auto* frame = MainFrame ? dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow()) : nullptr;
        document = frame ? frame->GetDataDocument() : nullptr;
        state = frame ? frame->GetDispInfo() : nullptr;
        // Both outputs are written even on failure, and one may be set while the other is null.
        return document && state;
    }
    bool PromptDataFile(QString& path, const QString& title, bool open, const char* docType, bool record) override
    {
        CPellamApp* app = GetPellamApp();
        CPellamDocMgr* manager = app ? app->GetPellamDocMgr() : nullptr;
        if (!manager) return false;
        const fw::DWORD flags = open ? fw::OFN_FILEMUSTEXIST : fw::OFN_OVERWRITEPROMPT;
        // Without a document type the filter stays null and the prompt is not tied to one
        // template.
        fw::CDocTemplate* filter = docType ? manager->FindTemplate(QLatin1String(docType)) : nullptr;
        const std::uint8_t recording = app->m_fileDialogRecording;
        // The flag must be cleared before the prompt and put back after it, whatever the user
        // chose. Leaving it at 0 would stop later file dialogs from being recorded as well.
        if (!record) app->m_fileDialogRecording = 0;
        const bool chosen = manager->DoPromptFileName(path, title, flags, open ? TRUE : FALSE, filter, nullptr) != FALSE;
        app->m_fileDialogRecording = recording;
        return chosen;
    }
    CDispInfo* DocumentWindowState(CPellamDoc* document) override
    {
        CDispInfo* state = nullptr;
        if (!document) return nullptr;
        for (fw::CView* view : document->GetViews())
            if (auto* frame = dynamic_cast<CSplitFrame*>(view->GetParentFrame()))
                if (frame->GetDispInfo()) state = frame->GetDispInfo();
        return state;
    }
    void SetCommandEnable(std::uint32_t id, bool enable) override { ::SetCommandEnable(id, enable ? TRUE : FALSE); }
    fw::CWnd* MainWindow() override { return MainFrame; }
};

AppProcessingServices g_processingServices;

} // namespace

void InstallProcessingServices()
{
    SetProcessingServices(&g_processingServices);
}

void RemoveProcessingServices()
{
    SetProcessingServices(nullptr);
}

} // namespace appsvc
