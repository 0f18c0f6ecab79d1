// CCameraStateDlg, the modal "Camera State" dialog: asked when an intensified
// camera comes up in its safe mode, it answers keep safe (0), restore the last
// settings (1) or restore the defaults (2). User-interface thread.
#pragma once

#include "platform/framework/dialogs/Dialog.h"

#include <cstdint>

class CCameraStateDlg : public fw::CDialog {
public:
    static constexpr fw::UINT IDD = 2190;
    static constexpr fw::UINT IDC_KEEP_SAFE = 1940;
    static constexpr fw::UINT IDC_RESTORE_LAST = 1942;
    static constexpr fw::UINT IDC_RESTORE_DEFAULTS = 1938;

    CCameraStateDlg(std::int16_t* answer, fw::CWnd* parent);

    fw::BOOL OnInitDialog() override;

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // No Cancel: Escape and the close box keep the answer selected so far.
    void OnCancel() override;

private:
    std::int16_t* m_answer;
};
