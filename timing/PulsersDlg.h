// The "Pulsers" dialog: picks the active pulser type. Every radio click replaces
// the active generator at once (old port and generator destroyed, new ones
// created); OK, Escape and the close box store the type as "Active Pulser" and set
// the pulser command states. Not recorded in macros. User-interface thread only.
#pragma once

#include "hardware/PulserInstance.h"
#include "platform/framework/dialogs/Dialog.h"

#include <cstdint>

namespace timing {

enum PulsersDlgControl : fw::UINT
{
    IDD_PULSERS = 2187,
    IDC_SETUP_PULSER = 274,
    IDC_RADIO_DG535 = 1930,
    IDC_RADIO_STROBIX = 1932,
    IDC_RADIO_KESTRA = 1933,
    IDC_RADIO_VANTOR = 1934,
    IDC_RADIO_NONE = 1936,
};

class CPulsersDlg : public fw::CDialog
{
public:
    // activeGenerator: the main frame's active generator handle, changed on every click.
    CPulsersDlg(intptr_t* activeGenerator, fw::CWnd* parent);

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    // Escape and the close box: the generator chosen is already active, so the stored
    // choice and the command states follow it as on OK.
    void OnCancel() override;

    int16_t SelectedType() const { return m_selectedType; }
    intptr_t Generator() const { return m_record.generator; }
    const PulserInstance& Record() const { return m_record; }

    // Called when a Vantor becomes the active pulser (its download mark is cleared).
    static void SetVantorChosenHook(void (*hook)());

protected:
    void CreateControls() override;

private:
    void SelectPulserType(int16_t type, const char* caption);
    void SelectNone();
    void DestroyGenerator();
    intptr_t CreateGenerator(int16_t type);
    void OpenSetup();
    // Finds, assigns or loads the record's instance and sets its settings in the generator.
    void LoadInstance(int16_t type);
    void SetDownloadArguments(int16_t type);
    // "Active Pulser" and the pulser command states for the type chosen.
    void ApplyChoice();

    int16_t m_selectedType = 0;
    intptr_t* m_activeGenerator;
    PulserInstance m_record;
    bool m_waitCursor = false;
    bool m_report = false;
    const char* m_message = nullptr;
};

// The caption of a pulser type ("Vantor", "Strobix", "DG535", "Kestra"); empty for others.
const char* PulserCaption(int32_t type);

} // namespace timing
