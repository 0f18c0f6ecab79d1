// Base of every dialog that is recorded into macros and driven by scripts: an automation
// object (Visible, HideControl, SetNotify, GoModal) whose routed commands become macro lines
// through the dialog's macro map, with the life cycle of a program dialog (modal or
// self-deleting modeless) and of a dialog owned by an automation client.
// User-interface thread only.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/framework/dialogs/Dialog.h"
#include "ui/QVNotify.h"
#include "ui/RecordableWindow.h"

class QBoxLayout;

namespace ui {

// The members every recordable dialog answers (dispatch ids by position).
const com::InterfaceInfo& QVDialogInterface();

// The right-aligned "OK" (default) and "Cancel" row under a dialog's controls.
void AddOkCancelRow(fw::CDialog& dialog, QBoxLayout* layout);

// Why a hidden program refuses a script's GoModal: a modal run nobody can see never ends.
QString HiddenGoModalRefusal();

class CQVDialog : public fw::CDialog, public com::Dispatch, public RecordableWindow
{
    DECLARE_DYNAMIC(CQVDialog)
public:
    // For dialogs an automation client creates (owned by the client's references).
    explicit CQVDialog(const com::InterfaceInfo* typeInfo = &QVDialogInterface());
    // For dialogs the program creates (modal, or modeless deleting itself).
    CQVDialog(fw::UINT templateId, fw::CWnd* parent, const com::InterfaceInfo* typeInfo = &QVDialogInterface());
    ~CQVDialog() override;

    const MacroMap* GetMacroMap() const override;
    static const MacroMap kMacroMap;

    int DoModal() override;
    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // Tells every registered sink, in order of registration.
    void NotifyDone(std::int32_t controlId) { m_notifySinks.NotifyDone(controlId); }

    // --- automation members (Visible and HideControl are RecordableWindow's) ---
    com::HRESULT SetNotify(com::Unknown* sink);
    std::int32_t GoModal();

    bool IsInitialised() const { return m_initialised; }
    bool IsDestroyed() const { return m_destroyed; }
    bool IsModeless() const { return m_modeless; }

    // Set when a dialog deleted itself while one of its commands was being routed.
    static bool DialogClosedFlag;

protected:
    // The right-aligned "OK" (default) and "Cancel" row under a dialog's controls.
    void AddOkCancelRow(QBoxLayout* layout);
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnDestroy() override;
    void PostNcDestroy() override;
    void OnFinalRelease() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    NotifySinks m_notifySinks;
    bool m_modeless = true;
    bool m_deleteOnDestroy;
    bool m_initialised = false;
};

// Whether a routed command is one the recordable bases record: a user's command or control
// notification, not an update pass, a handler query, a notify message or the program's own.
bool IsRecordableCode(int nCode, const fw::AFX_CMDHANDLERINFO* pHandlerInfo);
// Whether a control's notification is a choice: a combo box's are only a selection or text
// typed into its box (its focus or its list opening and closing choose nothing); any other
// control's, and a command without a control, are.
bool IsChoiceOf(QWidget* control, int nCode);

} // namespace ui
