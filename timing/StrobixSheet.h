// The Strobix programmable timing generator's set-up sheet ("Triggers", "Gating",
// "Aux. Trig. Out"), its full download and the generator's own NVRAM calibration.
// Modal from the program, modeless as "Pellam32.StrobixSetupUI". User-interface thread.
#pragma once

#include "timing/GenSheet.h"
#include "ui/ControlIds.h"

#include <memory>

namespace timing {

class CTGGenTriggers;
class CTGGenPulsing;
class CTGAuxTrigOut;

class CStrobixSheet : public CTGGenSheet {
    DECLARE_DYNAMIC(CStrobixSheet)
public:
    static constexpr const char* kProgId = "Pellam32.StrobixSetupUI";
    static constexpr std::uint16_t kClassIndex = 17;
    enum : fw::UINT
    {
        IDC_DOWNLOAD = ctl::pulsers::IDC_DOWNLOAD
    };

    CStrobixSheet(const QString& caption, fw::CWnd* parent, fw::UINT firstPage);
    // The automation object: modeless at once.
    CStrobixSheet();
    ~CStrobixSheet() override;

    static const ui::MacroMap& MacroMapOf();
    const ui::MacroMap* GetMacroMap() const override { return &MacroMapOf(); }
    static const com::InterfaceInfo& Interface();

    // Every setting into the generator; on failure with showErrors "Error Downloading To %s".
    static bool DownloadSettings(PulserInstance& record, bool showErrors, bool useWaitCursor);
    // False when the settings did not reach the generator (the user was told).
    bool Download();
    void ApplySettings();

    fw::BOOL OnInitDialog() override;

protected:
    void OnSheetOK() override;
    void OnSheetCancel() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void InitializeSheet();
    void LayOutButtonRow();
    std::unique_ptr<CTGGenTriggers> m_triggers;
    std::unique_ptr<CTGGenPulsing> m_gating;
    std::unique_ptr<CTGAuxTrigOut> m_aux;
};

// The generator's calibration block (2048 bytes of NVRAM) handed to the library; true
// when the block was valid and applied.
bool ReadStrobixNvramCalibration(intptr_t generator);

} // namespace timing
