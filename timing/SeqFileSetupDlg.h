// "Sequence Values File": the name of the file a sequential gating run saves its width
// and delay values to, and the three options about it. Works on copies of the caller's
// four values and writes them back only on OK. User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "ui/ControlIds.h"

#include <QString>
#include <cstdint>

namespace timing {

// The extension (".KXD" ...) of the default data-file type; set by the application.
void SetDefaultDataExtensionProvider(QString (*provider)());

class CSeqFileSetupDlg : public fw::CDialog {
    DECLARE_DYNAMIC(CSeqFileSetupDlg)
public:
    enum : fw::UINT
    {
        IDD = 2476,
        IDC_ASK_OVERWRITE = 332,
        IDC_NOTIFY = 2478,
        IDC_USE_DEFAULT = 299,
        IDC_NAME_LABEL = 1582,
        IDC_NAME = 26,
        IDC_BROWSE = ctl::datafile::IDC_BROWSE,
        IDC_FOLDER = 2480,
    };
    static constexpr fw::UINT WM_NAME_COMMITTED = 0x8008;

    CSeqFileSetupDlg(QString& fileName, std::int32_t& useDefault, std::int32_t& askOverwrite, std::int32_t& notify,
                     fw::CWnd* parent = nullptr);

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    // The typed name taken over (what leaving the edit does once the focus has moved).
    void CommitName();

protected:
    void CreateControls() override;
    void OnClose() override;

private:
    void EnableName();
    void OnBrowse();

    QString& m_callerName;
    std::int32_t& m_callerUseDefault;
    std::int32_t& m_callerAsk;
    std::int32_t& m_callerNotify;
    QString m_fileName, m_baseName, m_folder;
    std::int32_t m_useDefault = 0, m_ask = 0, m_notify = 0;
};

} // namespace timing
