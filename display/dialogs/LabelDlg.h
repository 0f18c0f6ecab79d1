// The label dialogs of a data window: "Label:" (CLabelDlg), modeless over the in-place
// edit that the view's selection tracker makes, which turns the typed lines into text
// objects of the picture and loads or stores them as file comments; and "Display Label
// Settings" (CLabelSettingsDlg), the colour, background and direction of labels kept in
// the profile. User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "platform/gdi/Color.h"

#include <QPointer>
#include <memory>

class QPlainTextEdit;
class CPaneView;
class CPellamDoc;

class CLabelSettingsDlg : public fw::CDialog
{
public:
    static constexpr fw::UINT IDD = 2339;
    enum : fw::UINT
    {
        IDC_HORIZONTAL = 2433,
        IDC_VERTICAL = 2434,
        IDC_TRANSPARENT = 1299,
        IDC_OPAQUE = 1315,
        IDC_COLOR = 256,
        IDC_FONT = 2406,
    };
    explicit CLabelSettingsDlg(fw::CWnd* parent = nullptr);

    // Profile values, directly under the program's key.
    void Load();
    void Save() const;

    gdi::COLORREF m_crColor = 0;
    int m_nBkMode = 1;    // 1 transparent, 2 opaque
    int m_nDirection = 0; // 0 horizontal, 900 vertical

protected:
    void CreateControls() override;
    fw::BOOL OnInitDialog() override;

private:
    void OnColor();
};

class CLabelDlg : public fw::CDialog
{
    DECLARE_DYNAMIC(CLabelDlg)
public:
    static constexpr fw::UINT IDD = 2337;
    enum : fw::UINT
    {
        IDC_REMOVE_EXISTING = 330,
        IDC_SAVE_COMMENT = 295,
        IDC_SAVE_NUMBER = 424,
        IDC_SAVE_SPIN = 738,
        IDC_LOAD_NUMBER = 431,
        IDC_LOAD_SPIN = 744,
        IDC_LOAD = 2397,
        IDC_SETTINGS = 2407,
    };
    explicit CLabelDlg(fw::CWnd* parent = nullptr);
    ~CLabelDlg() override;

    // The view that gets the labels (set by the creator before Create).
    CPaneView* m_pView = nullptr;
    QPlainTextEdit* GetEdit() const { return m_pEdit.data(); }
    CLabelSettingsDlg& Settings() { return *m_pSettingsDlg; }

    void OnLoad();
    void OnSettings();

protected:
    void CreateControls() override;
    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnClose() override;

private:
    void DestroyEdit();
    void FocusEditAtEnd();

    CPellamDoc* m_pDoc = nullptr;
    QPointer<QWidget> m_pFrame; // the data window's frame
    QPointer<QPlainTextEdit> m_pEdit;
    std::unique_ptr<CLabelSettingsDlg> m_pSettingsDlg;
};
