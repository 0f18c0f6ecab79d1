// The DG535 delay generator's set-up sheet ("Triggers", "Gating", "Comm Port") with its
// "Download To DG535" button, and the DG535 download. Modal from the program, modeless
// as "Pellam32.DG535SetupUI". User-interface thread only.
#pragma once

#include "timing/GenSheet.h"
#include "ui/ControlIds.h"

#include <memory>

namespace timing {

class CTGGenTriggers;
class CTGGenPulsing;
class CTGGenComm;

class CDg535Sheet : public CTGGenSheet {
    DECLARE_DYNAMIC(CDg535Sheet)
public:
    static constexpr const char* kProgId = "Pellam32.DG535SetupUI";
    static constexpr std::uint16_t kClassIndex = 15;
    enum : fw::UINT
    {
        IDC_DOWNLOAD = ctl::pulsers::IDC_DOWNLOAD
    };

    CDg535Sheet(const QString& caption, fw::CWnd* parent, fw::UINT firstPage);
    CDg535Sheet();
    ~CDg535Sheet() override;

    static const ui::MacroMap& MacroMapOf();
    const ui::MacroMap* GetMacroMap() const override { return &MacroMapOf(); }
    static const com::InterfaceInfo& Interface();

    // False when the settings did not reach the generator (the user was told).
    bool Download();
    fw::BOOL OnInitDialog() override;

protected:
    void OnSheetOK() override;
    void OnSheetCancel() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    std::unique_ptr<CTGGenTriggers> m_triggers;
    std::unique_ptr<CTGGenPulsing> m_gating;
    std::unique_ptr<CTGGenComm> m_comm;
};

// The record's settings into its DG535; false when any set or step failed, without a
// generator or with a generator of another model.
bool DownloadDG535(PulserInstance& record);

} // namespace timing
