// Base of every recordable property page: an automation object (Visible, HideControl) that
// declares itself in a macro as a page of its sheet and records its routed commands through
// its macro map, leaving out focus and drop-down notifications. Pages never delete
// themselves; their sheet's owner does. User-interface thread only.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/framework/dialogs/PropertyPage.h"
#include "ui/RecordableWindow.h"

namespace ui {

class CQVPropSheet;

const com::InterfaceInfo& QVPropPageInterface();

class CQVPropPage : public fw::CPropertyPage, public com::Dispatch, public RecordableWindow
{
    DECLARE_DYNAMIC(CQVPropPage)
public:
    explicit CQVPropPage(fw::UINT templateId = 0, const QString& caption = QString(),
                         const com::InterfaceInfo* typeInfo = &QVPropPageInterface());
    ~CQVPropPage() override;

    const MacroMap* GetMacroMap() const override;
    static const MacroMap kMacroMap;

    fw::BOOL OnInitDialog() override;
    void SetOwnerSheet(CQVPropSheet* sheet) { m_ownerSheet = sheet; }
    CQVPropSheet* GetOwnerSheet() const { return m_ownerSheet; }

    // "Dim Page1: Set Page1 = Sheet1.GetPageObj(0)".
    void RecordDeclaration(const com::Guid* clsid) override;

    bool IsInitialised() const { return m_initialised; }

protected:
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnDestroy() override;
    // The sheet deletes its pages; the last script reference lets the sheet end if it waits.
    void OnFinalRelease() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    CQVPropSheet* m_ownerSheet = nullptr;
    bool m_initialised = false;
};

// Focus, drop-down and close-up notifications of a page's controls are not user actions
// worth a line.
bool IsRecordablePageCode(int nCode, const fw::AFX_CMDHANDLERINFO* pHandlerInfo);

} // namespace ui
