// The file open and save dialog: a filter list with the chosen index, multiple
// selection, the default extension, an extra panel of controls (by id) below the
// standard ones, and hooks for the file-type change and the final name check. Built on
// Qt's own (non-native) file dialog so it behaves the same everywhere and tests can
// drive it. User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"

#include <QString>
#include <QStringList>
#include <vector>

class QFileDialog;

namespace fw {

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_SHAREAWARE = 0x00004000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

// The parts of the dialog's set-up that callers read and write before DoModal.
struct OPENFILENAME {
    DWORD Flags = 0;
    DWORD nFilterIndex = 1; // from 1; the chosen filter after OK
    QString lpstrTitle;
    QString lpstrInitialDir;
};

class CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    // filter: "Name|pattern[;pattern]|Name|pattern||" as the program's strings carry it.
    CFileDialog(bool openFileDialog, const QString& defaultExt = QString(), const QString& fileName = QString(),
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const QString& filter = QString(),
                CWnd* parent = nullptr);

    OPENFILENAME m_ofn;

    // Filters may also be set as a list of (name, pattern) pairs.
    struct Filter {
        QString name;
        QString patterns; // "*.KXD" or "*.tif;*.tiff"
    };
    void SetFilters(std::vector<Filter> filters) { m_filters = std::move(filters); }
    const std::vector<Filter>& GetFilters() const { return m_filters; }
    static std::vector<Filter> ParseFilter(const QString& filter);

    bool IsOpenDialog() const { return m_open; }
    void SetDefExt(const QString& extension) { m_defExt = extension; }

    // Results (valid after OK).
    QString GetPathName() const;   // the first chosen file
    QString GetFileName() const;   // its name with extension
    QString GetFileExt() const;    // its extension without the dot
    QString GetFileTitle() const;  // its name without extension
    QString GetFolderPath() const; // the folder shown
    QStringList GetPathNames() const { return m_paths; }

    // While the dialog is open: the name typed in the file-name field, and setting it.
    QString GetFileNameText() const;
    void SetFileNameText(const QString& text);
    // The filter now chosen (from 1), while open or after OK.
    int GetCurrentFilterIndex() const;
    void SetCurrentFilterIndex(int index); // as the user choosing it (OnTypeChange runs)
    // Presses Open / Save as the user does: the checks run and the dialog ends on success.
    void PressOK();
    // The dialog widget (for tests and automation, which drive it as a user does).
    QFileDialog* GetFileDialog() const;
    // Where the derived dialog puts its extra controls (registered with AddControl).
    QWidget* GetPanel() const { return m_panel; }

protected:
    QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // Hooks of the derived dialogs.
    virtual void OnInitDone();
    virtual void OnTypeChange();
    virtual void OnFolderChange();
    // A non-zero answer refuses the chosen name and keeps the dialog open.
    virtual BOOL OnFileNameOK();
    // The names the dialog ends with, from those typed or chosen (the checks see these).
    virtual QStringList FinalNames(const QStringList& chosen) const { return chosen; }

private:
    friend class FileDialogWidget;
    // The checks the flags ask for, with the program's message boxes; false keeps the dialog open.
    bool AcceptSelection(const QStringList& files);
    void FilterChosen(const QString& qtFilter);

    bool m_open;
    QString m_defExt;
    QString m_initialName;
    std::vector<Filter> m_filters;
    QStringList m_qtFilters;
    QStringList m_paths;
    QString m_folder;
    QWidget* m_panel = nullptr;
};

} // namespace fw
