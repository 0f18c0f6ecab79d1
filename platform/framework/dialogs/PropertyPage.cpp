// Property pages: lazy creation inside the sheet and the default hooks.
#include "platform/framework/dialogs/PropertyPage.h"

#include "platform/framework/dialogs/Controls.h"

#include "platform/framework/dialogs/PropertySheet.h"

#include <QVBoxLayout>

namespace fw {

// Creates a page's window on its first activation, inside the container the sheet gives it, and
// supplies the default answers to the sheet's activation, apply and wizard calls.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage(UINT templateId, const QString& caption) : CDialog(templateId), m_caption(caption)
{
    SetDeleteOnDestroy(false);
}

CPropertyPage::~CPropertyPage()
{
    // Leaves the sheet's list so that no dangling pointer stays there; a sheet that dies first has
    // cleared m_sheet.
    if (m_sheet)
        m_sheet->RemovePage(this);
}

BOOL CPropertyPage::CreatePage(QWidget* container)
{
    // The sheet calls this at each switch to the page, so an existing window counts as success.
    if (IsWindow())
        return TRUE;
    auto* w = new QWidget(container);
    container->layout()->addWidget(w);
    if (!CreateFromWidget(w, nullptr, GetTemplateId(), WS_CHILD | WS_VISIBLE))
        return FALSE;
    CreateControls();
    JoinDialogControls(GetSafeHwnd());
    OnInitDialog();
    return IsWindow();
}

BOOL CPropertyPage::OnSetActive() { return TRUE; }
// A failed UpdateData keeps the user on this page.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply()
{
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }
void CPropertyPage::OnOK() { m_changed = false; }
void CPropertyPage::OnCancel() {}
LRESULT CPropertyPage::OnWizardBack() { return WIZ_DEFAULT; }
LRESULT CPropertyPage::OnWizardNext() { return WIZ_DEFAULT; }
BOOL CPropertyPage::OnWizardFinish() { return TRUE; }

void CPropertyPage::SetModified(bool changed)
{
    m_changed = changed;
    if (m_sheet)
        m_sheet->updateButtons();
}

} // namespace fw
