/*
 * Connects the display layout sheet to the program's data windows and runs that sheet for a window
 * or for a file. The sheet's side knows a window only as a QWidget pointer; the host object looks
 * it up in the list of data windows on each call, so a window closed meanwhile yields null, -1, an
 * empty text or no action. InstallDisplayLayoutHost registers the host and the automation creator,
 * and RemoveDisplayLayoutHost takes both back. The file functions work on a CDispInfo instead,
 * which the caller passes in or which is built from a document opened just long enough to read it.
 */
#include "app/mainframe/DisplayLayoutHost.h"

#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "app/mainframe/MainFrameHost.h"
#include "automation/server/PellamObjectFactory.h"
#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/dialogs/DisplayLayout.h"
#include "display/dialogs/LayoutHost.h"
#include "documents/PellamDoc.h"
#include "platform/framework/docview/WinApp.h"
#include "ui/StdFont.h"

#include <QFileInfo>
#include <QWidget>
#include <algorithm>

using namespace fw;

namespace appsvc {

namespace {

// Apart from the last page shown, the host keeps no state: each call resolves its window anew
// through FrameOf, so no frame pointer outlives a call.
class AppLayoutHost : public ILayoutHost
{
public:
    CGrafState* Defaults() override { return &CSplitFrame::Defaults(); }
    int LastLayoutPage() override { return m_lastPage; }
    void SetLastLayoutPage(int index) override { m_lastPage = index; }
    QWidget* ActiveDataWindow() override
    {
        if (!MainFrame) return nullptr;
        auto* frame = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
        return frame ? frame->GetSafeHwnd() : nullptr;
    }
    CDispInfo* WindowDispInfo(QWidget* window) override
    {
        CSplitFrame* frame = FrameOf(window);
        return frame ? frame->GetDispInfo() : nullptr;
    }
    QString WindowTitle(QWidget* window) override
    {
        CSplitFrame* frame = FrameOf(window);
        return frame ? frame->GetWindowText() : QString();
    }
    void SetWindowParam(QWidget* window, int32_t id, int32_t value) override
    {
        if (CSplitFrame* frame = FrameOf(window)) frame->SetDIParam(id, value);
    }
    void SendWindowCommand(QWidget* window, unsigned id, unsigned code) override
    {
        // Sent, so the command has run by the time this returns. The command id travels in the low
        // word and the notification code in the high word.
        if (CSplitFrame* frame = FrameOf(window))
            frame->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(id), WORD(code)), 0);
    }
    void PostWindowCommand(QWidget* window, unsigned id) override
    {
        // Posted, so the caller goes on first and the command runs later from the message loop.
        // CN_PROGRAM takes the place of the notification code.
        if (CSplitFrame* frame = FrameOf(window)) frame->PostMessage(WM_COMMAND, MAKEWPARAM(WORD(id), CN_PROGRAM), 0);
    }
    void ApplySizeToPicture(QWidget* window, const CDispInfo& state) override
    {
        if (CSplitFrame* frame = FrameOf(window)) frame->ApplyFixedZoom(state);
    }
    QWidget* ConvertWindow(QWidget* window, int pictureType, const CDispInfo& state) override
    {
        CSplitFrame* frame = FrameOf(window);
        CSplitFrame* next = frame ? frame->ConvertWindow(pictureType, &state) : nullptr;
        return next ? next->GetSafeHwnd() : nullptr;
    }
    void UpdateWindowLut(QWidget* window) override
    {
        CSplitFrame* frame = FrameOf(window);
        if (!frame || !frame->GetDataDocument()) return;
        // The adapter wraps the document for the length of this call only. The lookup table is
        // updated before the bitmap is marked stale, so whatever rebuilds the bitmap finds the new
        // table.
        PellamDisplayDocument document(frame->GetDataDocument());
        frame->GetDispInfo()->UpdateLut(document);
        frame->GetDispInfo()->SetBitmapStale(1);
    }
    void RedrawWindow(QWidget* window) override
    {
        CSplitFrame* frame = FrameOf(window);
        if (!frame) return;
        // The layout has to be computed before it is applied.
        frame->ComputePaneLayout();
        frame->ApplyPaneLayout();
        frame->MarkPanesStale(-1);
        if (QWidget* w = frame->GetSafeHwnd()) {
            w->update();
            // findChildren descends through all levels, so nested pane widgets are covered too.
            // update() only schedules a paint, so these calls do not draw at once.
            for (QWidget* child : w->findChildren<QWidget*>()) child->update();
        }
    }
    void SaveWindowState(QWidget* window) override
    {
        if (CSplitFrame* frame = FrameOf(window)) CSplitFrame::Defaults().SaveWindowState(*frame);
    }
    CWnd* MainWindow() override { return MainFrame; }

    std::vector<QWidget*> DataWindows() override
    {
        std::vector<QWidget*> windows;
        for (CSplitFrame* frame : DataWindowList::All())
            if (QWidget* w = frame->GetSafeHwnd()) windows.push_back(w);
        return windows;
    }
    QWidget* WindowOfMessage(std::intptr_t lParam) override
    {
        // Posted: the window may have closed since, so it is looked up, never dereferenced.
        for (CSplitFrame* frame : DataWindowList::All())
            if (reinterpret_cast<LPARAM>(frame) == lParam || reinterpret_cast<LPARAM>(static_cast<CWnd*>(frame)) == lParam)
                return frame->IsWindow() ? frame->GetSafeHwnd() : nullptr;
        return nullptr;
    }
    int WindowIndex(QWidget* window) override
    {
        CSplitFrame* frame = FrameOf(window);
        return frame ? CSplitFrame::IndexOfDataWindow(frame) : -1;
    }
    CPellamDoc* WindowDocument(QWidget* window) override
    {
        CSplitFrame* frame = FrameOf(window);
        return frame ? frame->GetDataDocument() : nullptr;
    }
    void BrightnessOrContrastChanged(QWidget* window) override
    {
        if (CSplitFrame* frame = FrameOf(window)) frame->OnBrightnessOrContrast();
    }
    void SetPaletteType(QWidget* window, int type) override
    {
        if (CSplitFrame* frame = FrameOf(window)) frame->SetPaletteType(type);
    }
    void SetPaletteFunction(QWidget* window, int shape) override
    {
        if (CSplitFrame* frame = FrameOf(window)) frame->SetPaletteFunction(shape);
    }
    void RemoveAllDrawObjects(QWidget* window) override
    {
        if (CSplitFrame* frame = FrameOf(window)) frame->RemoveAllDrawObjects();
    }
    void FocusWindow(QWidget* window) override
    {
        if (CSplitFrame* frame = FrameOf(window)) frame->SetFocus();
    }
    void UpdateAllViews(QWidget* window, std::intptr_t hint) override
    {
        if (CSplitFrame* frame = FrameOf(window)) frame->UpdateAllViews(hint);
    }
    CDrawObject* AddDrawObject(QWidget* window, int kind, int paneId) override
    {
        CSplitFrame* frame = FrameOf(window);
        // A static_cast from void* adjusts nothing, so the frame must have produced the pointer
        // from a CDrawObject*.
        return frame ? static_cast<CDrawObject*>(frame->AddDrawObject(kind, paneId)) : nullptr;
    }

    // A data window still in the list; null for one closed meanwhile.
    static CSplitFrame* FrameOf(QWidget* window)
    {
        // Without this test a null argument would match a listed frame that has no widget, whose
        // handle is null as well.
        if (!window) return nullptr;
        for (CSplitFrame* frame : DataWindowList::All())
            if (frame->GetSafeHwnd() == window) return frame;
        return nullptr;
    }

private:
    int m_lastPage = -1;
};

// The one host of the program. SetLayoutHost receives its bare address, which static storage keeps
// valid between install and remove.
AppLayoutHost g_host;

} // namespace

// Resets the remembered page to -1, so a repeated install starts afresh. The creator lets
// automation clients make a sheet by its program id.
void InstallDisplayLayoutHost()
{
    g_host.SetLastLayoutPage(-1);
    SetLayoutHost(&g_host);
    ui::CStdFont::RegisterClass();
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(CDisplayLayout::kProgId),
                                                       [](com::ComPtr<com::Dispatch>& out) -> com::HRESULT {
                                                           // On the heap, unlike the sheets of the modal runs
                                                           // below, because this one must outlive the call. It
                                                           // is marked as the client's before the pointer is
                                                           // handed out.
                                                           auto* sheet = new CDisplayLayout;
                                                           sheet->SetOwnedByClient();
                                                           out = com::ComPtr<com::Dispatch>(sheet);
                                                           return com::S_OK;
                                                       });
}

// The creator goes first, so automation cannot make a new sheet through it once the host is gone.
void RemoveDisplayLayoutHost()
{
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(CDisplayLayout::kProgId), nullptr);
    SetLayoutHost(nullptr);
}

// Runs the sheet on the active data window; with none open it still appears, with an empty title.
// Apply follows however the dialog was closed, as DoModal's result is not looked at.
void RunDisplayLayout(CWnd* mainFrame)
{
    QWidget* active = g_host.ActiveDataWindow();
    CDisplayLayout sheet(QString(), mainFrame, 0);
    sheet.Init(TRUE, nullptr, active ? g_host.WindowTitle(active) : QString());
    sheet.DoModal();
    sheet.Apply();
}

// Answers the picture type chosen, or 0 when the sheet was cancelled or gave no result; nothing is
// copied to state then. A null state is allowed, and the caller gets just the type. The copy is
// made while the sheet still exists.
int RunFileDisplayLayout(CWnd* mainFrame, CDispInfo* state, const QString& fileName)
{
    CDisplayLayout sheet(QString(), mainFrame, 0);
    sheet.Init(FALSE, state, fileName);
    sheet.DoModal();
    CDispInfo* result = sheet.Apply();
    if (!result || sheet.IsCancelled()) return 0;
    if (state) {
        state->CopyFrom(result, true);
        state->m_plotFrame = result->m_plotFrame;
    }
    return result->m_pictureType;
}

// Builds the settings a file would be shown with, or null when it cannot be read as a CPellamDoc.
// A document opened here is closed again.
std::unique_ptr<CDispInfo> MakeFileDisplaySettings(const QString& path)
{
    CWinApp* app = AfxGetApp();
    CGrafState& defaults = CSplitFrame::Defaults();
    // A document the user has open is theirs: read it, never close it.
    CPellamDoc* open = CPellamDoc::FindOpenDocumentByPath(path);
    CPellamDoc* doc = open;
    if (!doc && app && QFileInfo::exists(path)) {
        CDocument* opened = nullptr;
        if (IMainFrameHost* host = MainFrameHost()) host->OpenDocumentFile(path, false, nullptr, opened);
        doc = dynamic_cast<CPellamDoc*>(opened);
        // The file opened as another kind of document, which is of no use here and must not stay
        // open.
        if (!doc && opened) opened->OnCloseDocument();
    }
    if (!doc) return nullptr;
    auto settings = std::make_unique<CDispInfo>();
    // The program's defaults form the base, and InitFromDocument then fits them to the document.
    // Closing has to wait until after that, since the adapter refers to the document.
    settings->CopyFrom(&defaults, true);
    PellamDisplayDocument adapter(doc);
    settings->InitFromDocument(adapter, defaults);
    if (!open) doc->OnCloseDocument();
    return settings;
}

// The message carries two bare pointers, the panel in wParam and the state in lParam, and both
// must stay valid until the modal sheet closes. The sheet gets the name without its folder:
// "/data/run7.dat" becomes "run7.dat". A result of 0 leaves the panel's picture type as it was.
LRESULT OnFileDialogLayout(CWnd* mainFrame, WPARAM wParam, LPARAM lParam)
{
    auto* dialog = reinterpret_cast<IFileLayoutPanel*>(wParam);
    auto* state = reinterpret_cast<CDispInfo*>(lParam);
    const QString name = dialog ? QFileInfo(dialog->NamedFile()).fileName() : QString();
    const int type = RunFileDisplayLayout(mainFrame, state, name);
    if (type > 0 && dialog) dialog->SetChosenPictureType(type);
    return 0;
}

// A single slot, empty until someone fills it. Callers get the owning pointer by reference, so
// they can move settings in or out; storing a second set frees the first.
std::unique_ptr<CDispInfo>& PendingOpenDisplaySettings()
{
    static std::unique_ptr<CDispInfo> pending;
    return pending;
}

} // namespace appsvc
