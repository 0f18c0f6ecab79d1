// The "Print" dialog of File > Print: where the job goes and which pages, by control id
// so that scripts and tests answer it as a user does. User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"

namespace gdi {
struct CPrintInfo;
}

namespace fw {

class CPrintDialog : public CDialog {
    DECLARE_DYNAMIC(CPrintDialog)
public:
    static constexpr UINT IDC_PRINTER = 1093, IDC_ALL = 1056, IDC_PAGES = 1058, IDC_FROM = 1152, IDC_TO = 1153;

    // destination: the printer's name, or the PDF file the job becomes without one.
    CPrintDialog(gdi::CPrintInfo& info, const QString& destination, CWnd* parent = nullptr);

protected:
    void CreateControls() override;
    BOOL OnInitDialog() override;
    // Takes the range into the print information; a range outside the pages is refused.
    void OnOK() override;

private:
    gdi::CPrintInfo& m_info;
    QString m_destination;
};

} // namespace fw
