// CExpSetFileDialog, the file dialog of experiment setup files: the standard open or
// save dialog with a "&Preview..." button on its extra panel that shows the chosen
// file without loading it. Lives for one prompt. User-interface thread.
#pragma once

#include "platform/framework/dialogs/FileDialog.h"

class CExpSetFileDialog : public fw::CFileDialog
{
    DECLARE_DYNAMIC(CExpSetFileDialog)
public:
    static constexpr fw::UINT IDC_PREVIEW = 1164;

    CExpSetFileDialog(bool open, const QString& defaultExt, const QString& fileName, fw::DWORD flags,
                      fw::CWnd* parent = nullptr);

    // The path the preview shows: the typed name in the shown folder, or the selected file.
    QString CurrentPath() const;

protected:
    void CreateControls() override;

private:
    void OnPreview();
};
