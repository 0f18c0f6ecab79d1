// Base of every recordable property page: an automation object (Visible, HideControl) that
// declares itself in a macro as a page of its sheet and records its routed commands through
// its macro map, leaving out focus and drop-down notifications. Pages never delete
// themselves; their sheet's owner does. User-interface thread only.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/framework/PropertyPage.h"
#include "ui/MacroRecorder.h"

#include <memory>

namespace ui {

class CQVPropSheet;

const com::InterfaceInfo& QVPropPageInterface();

class CQVPropPage : public fw::CPropertyPage, public com::Dispatch, public MacroRecorder {
    DECLARE_DYNAMIC(CQVPropPage)
public:
    explicit CQVPropPage(fw::UINT templateId = 0, const QString& caption = QString(),
                         const com::InterfaceInfo* typeInfo = &QVPropPageInterface());
    ~CQVPropPage() override;

    virtual const MacroMap* GetMacroMap() const;
    static const MacroMap kMacroMap;

    fw::BOOL OnInitDialog() override;
    void SetOwnerSheet(CQVPropSheet* sheet) { m_ownerSheet = sheet; }
    CQVPropSheet* GetOwnerSheet() const { return m_ownerSheet; }

    fw::BOOL GetVisible() const;
    void SetVisible(fw::BOOL visible);
    fw::BOOL HideControl(std::int32_t controlId, fw::BOOL hide);

    // "Dim Page1: Set Page1 = Sheet1.GetPageObj(0)".
    void RecordDeclaration(const com::Guid* clsid) override;
    fw::CWnd* GetRecorderWindow() override { return this; }

    bool IsInitialised() const { return m_initialised; }

protected:
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnDestroy() override;
    // The sheet deletes its pages; the last script reference lets the sheet end if it waits.
    void OnFinalRelease() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

    std::uint32_t m_lastCommandId = 0;

private:
    bool m_destroyed = false;
    // Cleared when the object is deleted (routing checks it after a command ran).
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    CQVPropSheet* m_ownerSheet = nullptr;
    bool m_initialised = false;
};

// Focus, drop-down and close-up notifications of a page's controls are not user actions
// worth a line.
bool IsRecordablePageCode(int nCode, const fw::AFX_CMDHANDLERINFO* pHandlerInfo);

} // namespace ui
