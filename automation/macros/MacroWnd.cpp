// Macro frame: the toolbar of the Macro commands.
#include "automation/macros/MacroWnd.h"

#include "ui/MacroRecorder.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>

using namespace fw;

namespace automation {

IMPLEMENT_DYNCREATE(CMacroWnd, CTextWnd)

namespace {
struct ToolButton {
    UINT id;
    const char* text;
    const char* prompt;
};
// Toolbar 2131, in button order.
constexpr ToolButton kButtons[] = {
    {ui::ID_MACRO_STOP, "&Stop Recording", "Stop Macro Recording\nStop Recording"},
    {ui::ID_MACRO_RECORD, "&Record Macro", "Start Macro Recording\nRecord Macro"},
    {ui::ID_MACRO_RUN, "Run &Macro", "Run the Current Macro\nRun Macro"},
    {ui::ID_MACRO_USE_ACTIVE_WINDOW, "Use &Active Window", "Record Using the Active Window\nActive Window"},
};
} // namespace

CMacroWnd::CMacroWnd() = default;

int CMacroWnd::OnCreate(CREATESTRUCT* cs)
{
    if (CTextWnd::OnCreate(cs) == -1)
        return -1;
    QMainWindow* host = GetBarHost();
    if (!host)
        return -1;
    m_toolBar = new QToolBar(host);
    m_toolBar->setObjectName(QStringLiteral("MacroToolBar"));
    m_toolBar->setProperty("ctrlId", IDR_MACRO_TOOLBAR);
    m_toolBar->setMovable(false);
    for (const ToolButton& b : kButtons) {
        SetCommandString(b.id, QString::fromLatin1(b.prompt));
        m_toolBar->addAction(AddCommandAction(nullptr, b.id, QString::fromLatin1(b.text)));
    }
    host->addToolBar(Qt::BottomToolBarArea, m_toolBar);
    m_toolBar->show();
    return 0;
}

void CMacroWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible)
{
    CTextWnd::InitialUpdateFrame(doc, makeVisible);
    // A macro opened only to run stays hidden and keeps the stored placement as it is.
    m_placementKept = makeVisible != FALSE;
    if (m_placementKept) {
        // A first macro window shows whole recorded lines and its whole toolbar.
        SizeForText(kColumns, kLines);
        CWindowPlacement placement;
        placement.Restore(QString::fromLatin1(kPlacementEntry), this, false, false);
    }
}

void CMacroWnd::OnDestroy()
{
    if (m_placementKept) {
        CWindowPlacement placement;
        placement.Save(QString::fromLatin1(kPlacementEntry), this);
    }
    CTextWnd::OnDestroy();
}

} // namespace automation
