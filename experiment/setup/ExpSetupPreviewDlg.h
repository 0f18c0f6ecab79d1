// CExpSetupPreviewDlg, the modal "Experiment Setup File Preview": shows an
// experiment setup file without loading it, with controller values named by the
// current controller's parameter texts and the file's ROIs one at a time. A file
// that cannot be read is reported and the dialog closes. User-interface thread.
#pragma once

#include "experiment/ExpSettings.h"
#include "platform/framework/dialogs/Dialog.h"

#include <QString>
#include <vector>

class CExpSetupPreviewDlg : public fw::CDialog
{
    DECLARE_DYNAMIC(CExpSetupPreviewDlg)
public:
    enum : fw::UINT
    {
        IDC_ROI_NUMBER = 1245,
        IDC_ROI_SPIN = 1246,
    };

    explicit CExpSetupPreviewDlg(fw::CWnd* parent = nullptr);

    void SetPath(const QString& path) { m_path = path; }
    const QString& Path() const { return m_path; }
    int RoiCount() const { return int(m_rois.size()); }

    fw::BOOL OnInitDialog() override;

protected:
    void CreateControls() override;

private:
    void ShowRoi();

    QString m_path;
    std::vector<ExpRoi> m_rois;
};
