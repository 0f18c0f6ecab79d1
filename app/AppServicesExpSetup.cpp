// The main frame's side of the experiment setup sheet: its parent, greying the
// menus and toolbars while it is in use, the data-file filters of its file
// dialog, and the sheet's creation for scripts ("Pellam32.ExpSetupUI").
// User-interface thread.
#include "app/AppServices.h"
#include "app/CommandEnable.h"
#include "app/MainFrame.h"
#include "app/PellamApp.h"
#include "app/PellamDocMgr.h"
#include "app/SplitFrame.h"
#include "automation/PellamObjectFactory.h"
#include "documents/PellamDoc.h"
#include "experiment/setup/ExpSetupHost.h"
#include "experiment/setup/psExpSet.h"
#include "platform/com/Dispatch.h"

#include <QAction>
#include <QMenuBar>

namespace appsvc {

namespace {

// Connects the experiment setup sheet with the main frame through one static host object.
// InstallExpSetupHost registers that host and a creator that opens the sheet for automation
// clients; RemoveExpSetupHost withdraws both. While the sheet is in use, EnableMainWindow greys
// the menus and toolbars and also the focus command, whose earlier state the host remembers
// between the two calls. The other methods answer the sheet's questions from the application
// object and the frame, and cope with either being absent.
constexpr fw::UINT kFocusCommand = 32780;

class AppExpSetupHost : public IExpSetupHost
{
public:
    fw::CWnd* MainWindow() override { return MainFrame; }

    void EnableMainWindow(bool enable) override
    {
        if (!MainFrame || !MainFrame->IsWindow()) return;
        if (QMenuBar* bar = MainFrame->GetMenuBar())
            for (QAction* item : bar->actions())
                item->setEnabled(enable);
        MainFrame->EnableMainToolBar(enable);
        MainFrame->EnableCustomToolBar(enable);
        if (!enable) {
            // Read before the command is switched off, so that enabling the window later brings
            // the command back only if it was available before.
            m_focusWasEnabled = IsCommandEnabled(kFocusCommand);
            SetCommandEnable(kFocusCommand, FALSE);
        } else if (m_focusWasEnabled) {
            SetCommandEnable(kFocusCommand, TRUE);
        }
        if (auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow()))
            if (CPellamDoc* doc = window->GetDataDocument()) doc->UpdateAllViews(nullptr, -2);
        if (QWidget* w = MainFrame->GetSafeHwnd()) w->update();
    }

    // True only if the program was started hidden and its window is still not shown; once the
    // window has been made visible, the answer is false.
    bool IsHidden() override
    {
        CPellamApp* app = GetPellamApp();
        return app && app->StartedHidden() && MainFrame && MainFrame->GetSafeHwnd() &&
               !MainFrame->GetSafeHwnd()->isVisible();
    }

    bool IsZenluxMode() override
    {
        CPellamApp* app = GetPellamApp();
        return app && app->IsZenluxMode() != 0;
    }

    // This program drives no timing generator's exposure preferences yet.
    bool ReadActivePulserRecord(NonGatedExposure*) override { return false; }

    std::vector<fw::CFileDialog::Filter> DataFileFilters(QString* defaultExtension,
                                                         int* defaultIndex) override
    {
        std::vector<fw::CFileDialog::Filter> list;
        CPellamApp* app = GetPellamApp();
        auto* manager = app ? dynamic_cast<CPellamDocMgr*>(app->GetDocManager()) : nullptr;
        // The two output arguments stay untouched here, so the caller's own defaults remain.
        if (!manager) return list;
        int index = 1;
        QString extension;
        for (const QString& f : manager->BuildPromptFilters(nullptr, FALSE, &index, &extension)) {
            // Searching from the end skips brackets inside the description: "Data (old) (*.KXD)"
            // gives the pattern "*.KXD", without the closing bracket. A filter with no bracket
            // matches everything.
            const qsizetype open = f.lastIndexOf(QLatin1String(" ("));
            list.push_back({f, open >= 0 ? f.mid(open + 2).chopped(1) : QStringLiteral("*")});
        }
        if (defaultExtension) *defaultExtension = extension;
        if (defaultIndex) *defaultIndex = index;
        return list;
    }

private:
    bool m_focusWasEnabled = false;
};

AppExpSetupHost g_host;

} // namespace

void InstallExpSetupHost()
{
    SetExpSetupHost(&g_host);
    automation::PellamObjectFactory::SetProgramCreator(
        QStringLiteral("Pellam32.ExpSetupUI"), [](com::ComPtr<com::Dispatch>& out) -> com::HRESULT {
            CpsExpSet* sheet = CpsExpSet::Open(nullptr);
            // On failure the client gets an error and out is left as it was.
            if (!sheet) return com::E_FAIL;
            sheet->SetOwnedByClient();
            out = com::ComPtr<com::Dispatch>(sheet);
            return com::S_OK;
        });
}

void RemoveExpSetupHost()
{
    automation::PellamObjectFactory::SetProgramCreator(QStringLiteral("Pellam32.ExpSetupUI"), nullptr);
    SetExpSetupHost(nullptr);
}

} // namespace appsvc
