// The setup pages' shared base.
#include "experiment/setup/ExpSetPage.h"

#include "experiment/DocumentServices.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/dialogs/Controls.h"

using namespace fw;

// Lets setup pages fill their controls without recording it, and lets automation act through
// clicks. FillControls raises a flag around FillAll; while it is up, OnCmdMsg sends notifications
// straight to CPropertyPage, past the CQVPropPage layer.
CExpSetPage::CExpSetPage(UINT templateId, const QString& caption, const com::InterfaceInfo* typeInfo)
    : ui::CQVPropPage(templateId, caption, typeInfo)
{
}

CpsExpSet* CExpSetPage::Sheet() const
{
    return dynamic_cast<CpsExpSet*>(GetOwnerSheet());
}

BOOL CExpSetPage::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (m_filling) return CPropertyPage::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    return ui::CQVPropPage::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CExpSetPage::FillControls()
{
    m_filling = true;
    FillAll();
    m_filling = false;
}

void CExpSetPage::ClickCheckTo(UINT id, bool checked)
{
    // To end up checked, the box is first set to 0 and the click makes it 1.
    CheckDlgButton(id, checked ? 0 : 1); // the click toggles it into the asked state
    ClickControl(id);
}

void CExpSetPage::SelectItemByData(UINT id, std::intptr_t data)
{
    CComboBox list = ComboBox(id);
    // The first item with this data wins; without a match the selection stays as it was.
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetItemData(i) == data) {
            SelectControlItem(id, i);
            return;
        }
}

com::HRESULT CExpSetPage::AnswerTrue(com::CallArgs& args)
{
    args.Result() = com::Variant::Bool(true);
    return com::S_OK;
}

void CExpSetPage::ApplyAutoDataType()
{
    auto* s = dynamic_cast<CExpSettings*>(hw::Services().settings);
    CpsExpSet* sheet = Sheet();
    // Starts at 1, so the automatic type counts as on unless GetParam writes 0.
    int32_t autoD = 1;
    if (s) s->GetParam(EXP_AUTOD, &autoD);
    if (s && autoD && sheet)
        if (IDocumentServices* docs = GetDocumentServices())
            s->SetParam(EXP_DATATYPE, docs->RunDataType(sheet->Controller()));
}
