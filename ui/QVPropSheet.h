// Base of every recordable property sheet: an automation object (Visible, GoModal,
// GetPageObj, HideControl, SetNotify) that declares itself in a macro, records its routed
// commands through its macro map, tells its sinks how it closed, and lives as a program
// sheet (modal, or modeless deleting itself) or as a sheet owned by an automation client.
// User-interface thread only.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/framework/dialogs/PropertySheet.h"
#include "ui/QVNotify.h"
#include "ui/RecordableWindow.h"

#include <vector>

namespace ui {

class CQVPropPage;

const com::InterfaceInfo& QVPropSheetInterface();

class CQVPropSheet : public fw::CPropertySheet, public com::Dispatch, public RecordableWindow
{
    DECLARE_DYNAMIC(CQVPropSheet)
public:
    explicit CQVPropSheet(const QString& caption = QString(), fw::CWnd* parent = nullptr, fw::UINT firstPage = 0,
                          const com::InterfaceInfo* typeInfo = &QVPropSheetInterface());
    ~CQVPropSheet() override;

    const MacroMap* GetMacroMap() const override;
    static const MacroMap kMacroMap;

    // Adds the page with the help flag and makes this sheet its owner.
    void AddPage(CQVPropPage* page);
    int DoModal() override;
    void NotifyDone(std::int32_t controlId) { m_notifySinks.NotifyDone(controlId); }

    // Declares the sheet and holds its session's lines until the OK that makes its edits count.
    void RecordDeclaration(const com::Guid* clsid) override;
    // The sheet's session ends: keep writes its held lines; otherwise none is written, and
    // the sheet and its pages leave no "Set ... = Nothing" either. OK and Cancel end it here;
    // a sheet with other closing buttons ends it itself.
    void EndRecordedSession(bool keep);
    // A button that makes the edits count without closing (a download): the lines held so
    // far are written, and the session goes on holding.
    void KeepRecordedSession();

    // --- automation members (Visible and HideControl are RecordableWindow's) ---
    std::int32_t GoModal();
    // Makes page index (from 0) active and answers its object; empty for an index outside
    // the sheet's pages.
    com::ComPtr<com::Dispatch> GetPageObj(std::int16_t index);
    com::HRESULT SetNotify(com::Unknown* sink);

    bool IsInGoModal() const { return m_inGoModal; }
    // A sheet an automation client holds outlives its window until the last reference goes.
    void SetOwnedByClient() { m_deleteOnDestroy = false; }

    // A page handed out keeps its sheet: the sheet ends only when neither it nor any of its
    // pages is held, whatever order a script lets them go in.
    void PageReleased();
    void ForgetPage(CQVPropPage* page);

    // Set when a sheet deleted itself while one of its commands was being routed.
    static bool SheetClosedFlag;

protected:
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnSheetOK() override;
    void OnSheetCancel() override;
    void OnClose() override;
    void OnDestroy() override;
    void PostNcDestroy() override;
    void OnFinalRelease() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    bool PagesHeld() const;
    // Ends the object: destroys its window (deleting it there) or deletes it.
    void End();

    NotifySinks m_notifySinks;
    bool m_deleteOnDestroy = true;
    bool m_inGoModal = false;
    // Every page added once, in the sheet now or taken out again.
    std::vector<CQVPropPage*> m_ownedPages;
    // The object's end waits for the last page reference.
    bool m_endPending = false;
};

} // namespace ui
