// The Kestra fast timing generator's set-up sheet ("Triggers" and its own four-channel
// "Gating" page) and its download. No automation object of its own. User-interface thread.
#pragma once

#include "timing/GenSheet.h"
#include "ui/ControlIds.h"
#include "ui/QVPropPage.h"

#include <cstdint>
#include <memory>

namespace timing {

class CTGGenTriggers;

class CKestra_GATING : public ui::CQVPropPage {
    DECLARE_DYNAMIC(CKestra_GATING)
public:
    enum : fw::UINT { IDD = 131, IDC_CH0 = 1002, IDC_UNITS = 1012 };
    // The delay and width edits of a channel.
    static fw::UINT DelayId(int channel) { return channel < 3 ? 1006 + 2 * channel : 1014; }
    static fw::UINT WidthId(int channel) { return DelayId(channel) + 1; }

    CKestra_GATING();
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnKillActive() override;

protected:
    void CreateControls() override;

private:
    void OnChannelCheck(int channel);
    void OnUnitsChange();
    void Enable(int channel, bool on);
    PulserInstance* m_record = nullptr;
    std::int16_t m_units = 0;
    bool m_writing = false;
};

class CKestraSheet : public CTGGenSheet {
    DECLARE_DYNAMIC(CKestraSheet)
public:
    enum : fw::UINT
    {
        IDC_DOWNLOAD = ctl::pulsers::IDC_DOWNLOAD
    };
    CKestraSheet(const QString& caption, fw::CWnd* parent, fw::UINT firstPage);
    ~CKestraSheet() override;

    static bool DownloadSettings(PulserInstance& record, bool showErrors, bool useWaitCursor);
    // The gate of the first channel switched on at the generator's last good download, as
    // the user set it, in microseconds (0 and 0 with every channel off); FALSE when the
    // generator was never downloaded. A run's header names it.
    static bool DownloadedGate(std::uint32_t generator, double* widthUs, double* delayUs);
    void Download();
    void ApplySettings();
    fw::BOOL OnInitDialog() override;

protected:
    void OnSheetOK() override;
    void OnSheetCancel() override;

private:
    std::unique_ptr<CTGGenTriggers> m_triggers;
    std::unique_ptr<CKestra_GATING> m_gating;
};

} // namespace timing
