// The framework host of the automation objects and the close-all that spares
// a running macro's document and an active acquisition's run document.
#include "automation/server/AutomationHost.h"

#include "documents/DocHost.h"
#include "documents/PellamDoc.h"
#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/View.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/framework/base/Wnd.h"

#include <algorithm>

namespace automation {

namespace {

// Not owned here: Install only swaps the pointer and hands the previous one back, so a caller can
// put that host back later. While this is null, Get() answers with the framework host.
IAutomationHost* g_host = nullptr;

IAutomationHost& FrameworkHost()
{
    // An instance of the base class itself, built on the first call, so the default bodies in this
    // file are what run until another host is installed.
    static IAutomationHost host;
    return host;
}

} // namespace

IAutomationHost& AutomationHost::Get() { return g_host ? *g_host : FrameworkHost(); }

IAutomationHost* AutomationHost::Install(IAutomationHost* host) { return std::exchange(g_host, host); }

std::vector<fw::CDocument*> IAutomationHost::OpenDocuments() const
{
    // A snapshot of borrowed pointers. Closing a document can leave entries dangling, so a caller
    // that closes documents needs a new list afterwards.
    std::vector<fw::CDocument*> docs;
    fw::CWinApp* app = fw::AfxGetApp();
    if (!app || !app->GetDocManager())
        return docs;
    for (fw::CDocTemplate* t : app->GetDocManager()->GetTemplates())
        for (fw::CDocument* d : t->GetDocuments())
            docs.push_back(d);
    return docs;
}

CPellamDoc* IAutomationHost::OpenDataDocument(const QString& name, const NewFileInfo* info, bool makeVisible)
{
    // The framework alone cannot create a document from a description; the
    // application's host does that.
    fw::CWinApp* app = fw::AfxGetApp();
    if (info || !app || !app->GetDocManager())
        return nullptr;
    // The cast yields null for a document of another class as well as for a failed open, so a null
    // result alone does not tell the two apart.
    return dynamic_cast<CPellamDoc*>(app->GetDocManager()->OpenDocumentFile(name, makeVisible ? TRUE : FALSE));
}

void IAutomationHost::CloseDocument(fw::CDocument* doc)
{
    if (doc)
        doc->OnCloseDocument();
}

bool IAutomationHost::SaveAllModified()
{
    fw::CWinApp* app = fw::AfxGetApp();
    // Without an application object there is nothing to ask about, and the answer is true, meaning
    // not cancelled.
    return !app || app->SaveAllModified();
}

void IAutomationHost::CloseAllDocuments(bool endSession)
{
    if (fw::CWinApp* app = fw::AfxGetApp())
        app->CloseAllDocuments(endSession ? TRUE : FALSE);
}

// The base host knows of no macros, so with it the close-all spares only the run document.
bool IAutomationHost::IsBusyMacroDocument(fw::CDocument*) const { return false; }

bool IAutomationHost::HasMainWindow() const
{
    fw::CWnd* w = fw::AfxGetMainWnd();
    return w && w->IsWindow();
}

bool IAutomationHost::IsMainWindowVisible() const
{
    fw::CWnd* w = fw::AfxGetMainWnd();
    return w && w->IsWindow() && w->IsWindowVisible();
}

void IAutomationHost::PumpMessagesAndIdle()
{
    if (fw::CWinApp* app = fw::AfxGetApp()) {
        app->PumpWaitingMessages();
        app->RunIdle();
    }
}

void IAutomationHost::SetMainWindowVisible(bool visible)
{
    if (fw::CWnd* w = fw::AfxGetMainWnd(); w && w->IsWindow())
        w->ShowWindow(visible ? fw::SW_SHOWNORMAL : fw::SW_HIDE);
}

void IAutomationHost::ShowMessageBox(const QString&) {}

bool IAutomationHost::SetInfoBox(bool) { return false; }

bool IAutomationHost::SetStatusBarVisible(bool, bool&) { return false; }

bool IAutomationHost::SetStatusBarPane(int, std::uint8_t, std::uint8_t, std::uint8_t, const QString&) { return false; }

void IAutomationHost::ShowProgress(int) {}

bool IAutomationHost::CloseMainWindow() { return false; }

bool IAutomationHost::PromptFileName(QString&, bool) { return false; }

bool IAutomationHost::LoadFactoryDefaults(const QString&)
{
    return false;
}

std::vector<IDataWindow*> IAutomationHost::WindowsOfDocument(CPellamDoc* doc) const
{
    // The filter runs over the virtual DataWindows(), so a host that overrides only that gets a
    // working answer here; the base list is empty and gives an empty result. A null doc selects
    // the windows that show no document.
    std::vector<IDataWindow*> out;
    for (IDataWindow* w : DataWindows())
        if (w->GetDocument() == doc)
            out.push_back(w);
    return out;
}

std::vector<CPellamDoc*> OpenDataDocuments()
{
    std::vector<CPellamDoc*> out;
    // Asks whichever host is installed and keeps its order; the cast drops documents of other
    // classes, such as text or macro documents.
    for (fw::CDocument* d : AutomationHost::Get().OpenDocuments())
        if (auto* p = dynamic_cast<CPellamDoc*>(d))
            out.push_back(p);
    return out;
}

void CloseAllDocumentsKeepingBusy()
{
    IAutomationHost& host = AutomationHost::Get();
    const IRunState* run = DocHost::Get().RunState();
    // Read once, before anything is closed, and kept for all rounds. When no run is active this is
    // null, matches no open document, and a finished run's document is closed like the others.
    const CPellamDoc* runDoc = run && run->IsRunActive() ? run->RunDocument() : nullptr;
    // Closing one document may close others (a window closes its views), so
    // each round takes a fresh list and stops when only kept documents remain.
    std::vector<fw::CDocument*> tried;
    // Every round either returns or adds one new pointer to the tried list. With A, B and run
    // document R open, round one closes A; if B goes with it, the next list holds only R and the
    // loop ends. If A refuses, it is still listed but already tried, so round two takes B.
    for (;;) {
        fw::CDocument* victim = nullptr;
        for (fw::CDocument* d : host.OpenDocuments())
            if (d != runDoc && !host.IsBusyMacroDocument(d) && std::find(tried.begin(), tried.end(), d) == tried.end()) {
                victim = d;
                // Only one victim is taken from each list, because closing it may invalidate the
                // remaining pointers.
                break;
            }
        if (!victim)
            return;
        // A document that refuses to close is not tried again.
        tried.push_back(victim);
        // The victim may be gone after this call. The tried list is therefore only compared by
        // address and its entries must not be dereferenced.
        host.CloseDocument(victim);
    }
}

} // namespace automation
