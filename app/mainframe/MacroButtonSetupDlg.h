// The macro toolbar buttons' configuration: the set-up dialog listing the five buttons
// (read from and written back to "ToolBars\Macro Buttons\MacroN"), the dialog that
// modifies one of them, and the pictures the toolbar shows for them.
// User-interface thread only.
#pragma once

#include "app/mainframe/PellamToolBar.h"
#include "platform/framework/dialogs/Dialog.h"
#include "ui/ControlIds.h"

#include <QImage>
#include <QString>

namespace app {

// The button's picture, 16 x 15: its built-in picture for an empty path, else the file
// scaled; a null image when the file does not load.
QImage LoadMacroButtonBitmap(int index, const QString& bitmapFile);
// "Run VBScript or Executable" and "Macro n" (n from 1), no file, no bitmap.
MacroButtonRecord DefaultMacroButtonRecord(int index);

class CMacroButtonSetupDlg : public fw::CDialog {
    DECLARE_DYNAMIC(CMacroButtonSetupDlg)
public:
    static constexpr fw::UINT IDD = 3006;
    static constexpr fw::UINT IDC_PICTURE0 = 5713, IDC_RADIO0 = 5722, IDC_MODIFY = 139,
                              IDC_CLOSE = ctl::IDC_CLOSE;
    // File, status-bar and tooltip edits of button n.
    static constexpr fw::UINT kEdits[][3] = {
        {5605, 5606, 5608}, {5607, 5612, 5613}, {5609, 5614, 5615}, {5610, 5616, 5617}, {5611, 5618, 5619}};
    static constexpr const char* kPlacementName = "MacroTbxSetupWnd";

    // Reads the five buttons from the registry (the window is made only by DoModal).
    explicit CMacroButtonSetupDlg(fw::CWnd* parent = nullptr);

    const MacroButtonRecords& Records() const { return m_records; }
    // Writes all five buttons.
    void WriteAll() const;
    void OnModify();

protected:
    void CreateControls() override;
    fw::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnClose() override;

private:
    void ShowButton(int index);
    void SaveAndClose();

    MacroButtonRecords m_records;
    bool m_closing = false;
};

class CMacroButtonModifyDlg : public fw::CDialog {
    DECLARE_DYNAMIC(CMacroButtonModifyDlg)
public:
    static constexpr fw::UINT IDD = 3019;
    static constexpr fw::UINT IDC_PICTURE = 5718, IDC_FILE = 5719, IDC_STATUS = 5720, IDC_TOOLTIP = 5721,
                              IDC_BROWSE_FILE = ctl::procfiles::IDC_BROWSE, IDC_BROWSE_BITMAP = 1847,
                              IDC_DEFAULT_BITMAP = 6, IDC_CLEAR = 5;

    CMacroButtonModifyDlg(int index, const MacroButtonRecord& record, fw::CWnd* parent = nullptr);
    const MacroButtonRecord& Record() const { return m_record; }

    void OnBrowseFile();
    void OnBrowseBitmap();
    void OnLoadDefaultBitmap();
    void OnClear();

protected:
    void CreateControls() override;
    fw::BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void ShowRecord();
    int m_index;
    MacroButtonRecord m_record;
};

} // namespace app
