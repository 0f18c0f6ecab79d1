// The program's script host.
#include "automation/macros/PellamScriptEngine.h"

#include "platform/framework/base/Wnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMutex>

namespace automation {

using com::HRESULT;

IMPLEMENT_DYNAMIC(CPellamScriptEngine, CScriptEngine)

namespace {

// The framework's automation dispatch of the application: it declares no members.
constexpr com::InterfaceInfo kApplicationDispatch{"IPellamAppDispatch",
                                                  com::Guid{0x4C554D33, 0x0054, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 1}},
                                                  "The application as the script's named item", {}, nullptr, false};

class MemberlessApplication : public com::Dispatch
{
public:
    MemberlessApplication() : Dispatch(&kApplicationDispatch, false) {}
};

QMutex g_providerMutex;
CPellamScriptEngine::ApplicationProvider g_provider;

com::ComPtr<com::Dispatch> ApplicationDispatch()
{
    CPellamScriptEngine::ApplicationProvider provider;
    {
        QMutexLocker lock(&g_providerMutex);
        provider = g_provider;
    }
    if (provider)
        if (com::ComPtr<com::Dispatch> app = provider())
            return app;
    static const com::ComPtr<com::Dispatch> standIn(new MemberlessApplication());
    return standIn;
}

// The host whose script runs now (the outermost one), and whether the events are
// being served from inside a script already.
CPellamScriptEngine* g_running = nullptr;
bool g_serving = false;

} // namespace

// Escape pressed in one of the program's windows while a macro runs stops the macro;
// a modal dialog or an open menu keeps its own Escape.
class CPellamScriptEngine::StopKeyWatch : public QObject
{
public:
    explicit StopKeyWatch(CPellamScriptEngine& host) : m_host(host)
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window's own Escape shortcut (a view's) does not take the key first.
        const bool shortcut = event->type() == QEvent::ShortcutOverride;
        if ((event->type() != QEvent::KeyPress && !shortcut) || !watched->isWidgetType())
            return false;
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
            return false;
        m_host.m_stopRequested = true;
        event->accept();
        return true;
    }

private:
    CPellamScriptEngine& m_host;
};

void CPellamScriptEngine::SetApplicationProvider(ApplicationProvider provider)
{
    QMutexLocker lock(&g_providerMutex);
    g_provider = std::move(provider);
}

CPellamScriptEngine::CPellamScriptEngine(CMacroDoc* doc) : m_macroDoc(doc) {}

CPellamScriptEngine::CPellamScriptEngine(CMacroDoc* doc, const com::Guid& engineClsid) : m_macroDoc(doc)
{
    Create(engineClsid);
}

CPellamScriptEngine::~CPellamScriptEngine()
{
    if (g_running == this)
        g_running = nullptr;
}

bool CPellamScriptEngine::RequestStop(bool forClose)
{
    if (!g_running)
        return false;
    if (!g_running->m_stopRequested)
        g_running->m_stopForClose = forClose;
    g_running->m_stopRequested = true;
    return true;
}

void CPellamScriptEngine::OnScriptError(script::ActiveScriptError* error)
{
    // Ended for the program's close (a Quit of its own, the window closed): nothing failed.
    com::ExcepInfo excep;
    if (m_stopForClose && error && com::SUCCEEDED(error->GetExceptionInfo(&excep)) &&
        excep.scode == script::SCRIPT_E_STOPPED)
        return;
    CScriptEngine::OnScriptError(error);
}

void CPellamScriptEngine::OnEnterScript()
{
    CScriptEngine::OnEnterScript();
    if (m_entered++ == 0 && !g_running) {
        g_running = this;
        m_stopKeys = std::make_unique<StopKeyWatch>(*this);
    }
}

void CPellamScriptEngine::OnLeaveScript()
{
    CScriptEngine::OnLeaveScript();
    if (--m_entered == 0 && g_running == this) {
        m_stopKeys.reset();
        g_running = nullptr;
    }
}

HRESULT CPellamScriptEngine::OnQueryContinue()
{
    fw::CWinApp* app = fw::CWinApp::Get();
    // Only the outermost script serves events, and never a nested loop of its own:
    // the run thread's sends, paints, bus calls and the user's keys get their turn here.
    if (!g_serving && g_running == this && fw::CWnd::IsUserInterfaceThread() && QCoreApplication::instance() &&
        !(app && app->IsQuitPending())) {
        g_serving = true;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        fw::CWnd::ProcessSentMessages();
        g_serving = false;
    }
    if (app && app->IsQuitPending() && !m_stopRequested) {
        m_stopRequested = true;
        m_stopForClose = true;
    }
    return m_stopRequested ? com::S_FALSE : com::S_OK;
}

HRESULT CPellamScriptEngine::OnGetItemInfo(const QString& name, std::uint32_t returnMask, com::ComPtr<com::Unknown>* unknown,
                                           const com::InterfaceInfo** typeInfo)
{
    if (unknown)
        *unknown = nullptr;
    if (typeInfo)
        *typeInfo = nullptr;
    if (name.compare(QLatin1String("Application"), Qt::CaseInsensitive) == 0) {
        if ((returnMask & script::SCRIPTINFO_IUNKNOWN) && unknown) {
            *unknown = ApplicationDispatch();
        }
        return com::S_OK;
    }
    fw::AfxMessageBox(
        QStringLiteral("The script engine asked for information\nfor an unknown object named \"%1\".").arg(name),
        fw::MB_ICONEXCLAMATION | fw::MB_OK);
    return com::E_UNEXPECTED;
}

} // namespace automation
