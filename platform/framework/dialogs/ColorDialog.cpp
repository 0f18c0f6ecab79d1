// The colour dialog over QColorDialog.
#include "platform/framework/dialogs/ColorDialog.h"

#include <QColorDialog>

namespace fw {

// Runs Qt's colour dialog as a framework dialog. The constructor stores the starting colour in
// m_cc, CreateWidget builds the Qt widget and OnInitDialog loads the colour into it. Accepting or
// rejecting the widget comes back as a WM_COMMAND, and OnOK copies the picked colour into m_cc
// before the base class carries on.
IMPLEMENT_DYNAMIC(CColorDialog, CDialog)

namespace {

// OK and Cancel go through the dialog's commands, as in every dialog of the program.
class ColorDialogWidget : public QColorDialog {
public:
    using QColorDialog::QColorDialog;
    // Neither override calls the QColorDialog version, so the widget does not close itself; that
    // is left to whatever handles the command.
    void accept() override { send(IDOK); }
    void reject() override { send(IDCANCEL); }

private:
    void send(UINT id)
    {
        if (CWnd* wnd = CWnd::FromHandlePermanent(this))
            wnd->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    }
};

} // namespace

CColorDialog::CColorDialog(gdi::COLORREF initial, DWORD flags, CWnd* parent) : CDialog(0, parent)
{
    m_cc.rgbResult = initial;
    // A zero colour (black) does not add CC_RGBINIT, yet OnInitDialog still loads it.
    m_cc.Flags = initial != 0 ? (flags | CC_RGBINIT) : flags;
}

QWidget* CColorDialog::CreateWidget(QWidget* parent, const CREATESTRUCT&)
{
    auto* dialog = new ColorDialogWidget(parent);
    dialog->setOption(QColorDialog::DontUseNativeDialog, true);
    dialog->setModal(false);
    return dialog;
}

QColorDialog* CColorDialog::GetColorDialog() const { return qobject_cast<QColorDialog*>(GetSafeHwnd()); }

BOOL CColorDialog::OnInitDialog()
{
    if (QColorDialog* dialog = GetColorDialog()) {
        dialog->setWindowTitle(QStringLiteral("Color"));
        dialog->setCurrentColor(gdi::ToQColor(m_cc.rgbResult));
    }
    return CDialog::OnInitDialog();
}

void CColorDialog::SetCurrentColor(gdi::COLORREF color)
{
    // Without a widget the colour waits in rgbResult, where OnInitDialog picks it up.
    if (QColorDialog* dialog = GetColorDialog())
        dialog->setCurrentColor(gdi::ToQColor(color));
    else
        m_cc.rgbResult = color;
}

void CColorDialog::OnOK()
{
    if (QColorDialog* dialog = GetColorDialog())
        m_cc.rgbResult = gdi::FromQColor(dialog->currentColor());
    CDialog::OnOK();
}

gdi::COLORREF CColorDialog::GetCustomColor(int index)
{
    // An index outside Qt's table answers white.
    if (index < 0 || index >= QColorDialog::customCount())
        return gdi::RGB(255, 255, 255);
    return gdi::FromQColor(QColorDialog::customColor(index));
}

void CColorDialog::SetCustomColor(int index, gdi::COLORREF color)
{
    if (index >= 0 && index < QColorDialog::customCount())
        QColorDialog::setCustomColor(index, gdi::ToQColor(color));
}

} // namespace fw
