// The recordable window bases' shared members.
#include "ui/RecordableWindow.h"

#include "platform/framework/dialogs/Dialog.h"

#include <QWidget>

using namespace fw;

namespace ui {

// The token is cleared first: a RouteRecorded call still on the stack holds its own copy and reads
// false from it once this object is gone.
RecordableWindow::~RecordableWindow()
{
    *m_alive = false;
    // With no name there is no script variable to release, so no line is written.
    if (IsMacroRecording() && !GetObjectName().isEmpty())
        RecordMacroLine(QStringLiteral("Set %1 = Nothing").arg(GetObjectName()));
}

BOOL RecordableWindow::GetVisible() const
{
    return m_window.IsWindow() && m_window.GetSafeHwnd()->isVisible();
}

void RecordableWindow::SetVisible(BOOL visible)
{
    // ShowWindow runs only when the state changes, so putting True on a visible window does not
    // issue SW_SHOWNORMAL again.
    if (visible && m_window.IsWindow() && !m_window.GetSafeHwnd()->isVisible())
        m_window.ShowWindow(SW_SHOWNORMAL);
    else if (!visible && m_window.IsWindow() && m_window.GetSafeHwnd()->isVisible())
        m_window.ShowWindow(SW_HIDE);
}

BOOL RecordableWindow::HideControl(std::int32_t controlId, BOOL hide)
{
    const auto id = static_cast<UINT>(controlId);
    // A dialog or a page: a control it holds.
    if (auto* dialog = dynamic_cast<CDialog*>(&m_window)) {
        if (!dialog->HasControl(id)) return FALSE;
        dialog->ShowControl(id, !hide);
        return TRUE;
    }
    // A sheet: any control in its window, its pages' too.
    CWnd* control = m_window.GetDlgItem(id);
    if (!control || !control->GetSafeHwnd()) return FALSE;
    control->GetSafeHwnd()->setVisible(!hide);
    return TRUE;
}

com::HRESULT RecordableWindow::InvokeVisible(com::InvokeKind kind, com::CallArgs& args)
{
    // A kind other than a get is taken as a put, with the new value as its first argument.
    if (kind == com::INVOKE_PROPERTYGET)
        args.Result() = com::Variant::Bool(GetVisible());
    else
        SetVisible(args.Bool(0));
    return com::S_OK;
}

com::HRESULT RecordableWindow::InvokeHideControl(com::CallArgs& args)
{
    // An id the window lacks reaches the script as a False result; the call itself still succeeds.
    args.Result() = com::Variant::Bool(HideControl(args.I4(0), args.Bool(1)));
    return com::S_OK;
}

void RecordableWindow::RecordDeclaration(const com::Guid* clsid)
{
    if (!IsMacroRecording()) return;
    // The name must be set before the line below is built from it; the destructor takes it up
    // again for the closing line.
    SetObjectName(GetObjectVarName(&m_window));
    RecordMacroLine(QStringLiteral("Dim %1: Set %1 = CreateObject(\"%2\")")
                        .arg(GetObjectName(), clsid ? GetProgID(*clsid) : QString()));
    SetDeclared(true);
}

BOOL RecordableWindow::RouteRecorded(std::uint32_t id, bool recordBefore, const std::function<BOOL()>& route,
                                     const std::function<bool()>& recordAfter, bool& outlived)
{
    if (recordBefore) RecordCommand(GetMacroMap(), *this, GetObjectName(), id, 1, true);
    // A command may delete the object; its token outlives it.
    const std::shared_ptr<bool> alive = m_alive;
    const BOOL result = route();
    outlived = *alive;
    // outlived is tested first, since m_destroyed is a member and must not be read once the object
    // is gone.
    if (outlived && !m_destroyed && recordAfter())
        RecordCommand(GetMacroMap(), *this, GetObjectName(), id, 0, true);
    return result;
}

} // namespace ui
