// CTextEntryDlg shows a read-only text: modeless without buttons, or modal with an
// OK button. User-interface thread.
#pragma once

#include "platform/framework/dialogs/Dialog.h"

#include <QString>

namespace ui {

class CTextEntryDlg : public fw::CDialog {
public:
    static constexpr fw::UINT IDD = 1092;
    static constexpr fw::UINT IDC_TEXT = 447;

    CTextEntryDlg(const QString& text, const QString& caption, fw::CWnd* parent = nullptr);

    int DoModal() override;
    fw::BOOL OnInitDialog() override;
    bool IsModalViewer() const { return m_modal != 0; }

protected:
    void CreateControls() override;

private:
    QString m_text;
    QString m_caption;
    int m_modal = 0;
};

} // namespace ui
