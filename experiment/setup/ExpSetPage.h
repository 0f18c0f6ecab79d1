// CExpSetPage, what the experiment setup sheet's pages share: their sheet, filling
// their controls without recording it, and the automation methods' way of acting on
// a control as the user does. User-interface thread.
#pragma once

#include "ui/QVPropPage.h"

#include <cstdint>

class CpsExpSet;

class CExpSetPage : public ui::CQVPropPage
{
public:
    CExpSetPage(fw::UINT templateId, const QString& caption, const com::InterfaceInfo* typeInfo);

    CpsExpSet* Sheet() const;
    // Shows the values in force after a client or a macro changed them.
    virtual void ShowValuesInForce() { FillControls(); }

protected:
    // The page's own filling of its controls is no user action: nothing is recorded.
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void FillControls();
    virtual void FillAll() {}

    // Automation: a check box put into the asked state by a click; a list item chosen by its data.
    void ClickCheckTo(fw::UINT id, bool checked);
    void SelectItemByData(fw::UINT id, std::intptr_t data);
    static com::HRESULT AnswerTrue(com::CallArgs& args);
    // With the automatic data type on, the run's data type follows the settings just made.
    void ApplyAutoDataType();

private:
    bool m_filling = false;
};
