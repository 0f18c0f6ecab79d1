// Dialog base: modal (DoModal/EndDialog), modeless with self-deletion, a modal loop a
// script can start on a modeless dialog (GoModal), data exchange, and controls kept in
// a table of numeric id -> widget so handlers, accessors and automation address them by
// id. User-interface thread only.
#pragma once

#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/base/Wnd.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <map>

class QDialog;
class QEventLoop;
class QWidget;

namespace fw {

class CDialog;
class CComboBox;
class CListBox;
class CListCtrl;
class CSliderCtrl;
class CProgressCtrl;
class CGridCtrl;
class CSpinStepper;

constexpr UINT IDC_STATIC = 0xFFFF;

// The box holding the focus inside scope (a dialog, page or sheet window) commits what was
// typed as if the focus left it: its focus-loss notification and the messages that posted
// run now. FALSE when there was nothing pending. Every road that applies a dialog takes it.
bool TakePendingEdit(QWidget* scope);
// Cancel's side: the pending text is not committed when the focus goes with the window, and
// messages posted to the dialogs inside scope are dropped.
void DiscardPendingEdit(QWidget* scope);

// Transfer between controls and members (DoDataExchange).
class CDataExchange {
public:
    CDataExchange(CDialog* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    // Ends the exchange: focus goes back to the control that failed.
    [[noreturn]] void Fail();
    UINT PrepareCtrl(UINT id) { return m_idLastControl = id; }

    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;
    UINT m_idLastControl = 0;
};

void DDX_Text(CDataExchange* pDX, UINT id, QString& value);
void DDX_Text(CDataExchange* pDX, UINT id, int& value);
void DDX_Text(CDataExchange* pDX, UINT id, double& value);
void DDX_Check(CDataExchange* pDX, UINT id, int& value);
// value is the index of the checked button in the group that starts with id (-1: none).
void DDX_Radio(CDataExchange* pDX, UINT id, int& value);
void DDX_CBIndex(CDataExchange* pDX, UINT id, int& value);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minimum, int maximum);
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minimum, double maximum);

// Outer geometry and show state of a window, for placement stored by name.
struct WINDOWPLACEMENT {
    QRect rcNormalPosition;
    int showCmd = SW_SHOWNORMAL;
};

// Where placements by name are kept (the program stores them in its profile).
struct PlacementStore {
    std::function<bool(const QString& name, WINDOWPLACEMENT& out)> load;
    std::function<void(const QString& name, const WINDOWPLACEMENT& placement)> save;
};

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);
    ~CDialog() override;

    UINT GetTemplateId() const { return m_templateId; }
    // The help topic of the dialog: its template's, or where no page has one, that of the
    // command that opened it. The Help button and F1 open it.
    DWORD HelpTopic() const;
    virtual void OnHelp();

    // Runs the dialog modally; IDOK, IDCANCEL or the code given to EndDialog; -1 when
    // the window could not be made.
    virtual int DoModal();
    // Creates the dialog modeless (shown unless hidden is asked).
    virtual BOOL Create(CWnd* parent = nullptr, bool visible = true);
    // A modal loop on a dialog that already exists (scripts wait on dialogs they made).
    int GoModal();
    bool IsInModalLoop() const { return m_loop != nullptr; }
    void EndDialog(int result);
    int GetModalResult() const { return m_result; }

    // The owner's pointer to this dialog, cleared when the object deletes itself.
    template <class T>
    void SetOwnerPointer(T** pointer)
    {
        m_ownerPointer = reinterpret_cast<void**>(pointer);
    }
    // A modeless dialog deletes itself after its window is gone.
    void SetDeleteOnDestroy(bool on) { m_deleteOnDestroy = on; }
    bool GetDeleteOnDestroy() const { return m_deleteOnDestroy; }

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    // TRUE when the transfer went through (a failed validation leaves the dialog as it is).
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // --- controls by id ---
    // Registers a control made by the derived dialog; its user actions become WM_COMMAND
    // (and WM_HSCROLL/WM_VSCROLL for sliders and steppers) to this dialog. A second
    // control of an id the dialog has is refused (nullptr, hidden, not wired).
    QWidget* AddControl(UINT id, QWidget* control);
    QWidget* GetControl(UINT id) const;
    template <class W>
    W* Control(UINT id) const
    {
        return qobject_cast<W*>(GetControl(id));
    }
    CWnd* GetDlgItem(UINT nID) const override;
    bool HasControl(UINT id) const { return GetControl(id) != nullptr; }
    // The client area controls go into (the derived dialog lays them out).
    QWidget* GetClientArea() const;

    void SetDlgItemText(UINT id, const QString& text);
    QString GetDlgItemText(UINT id) const;
    void SetDlgItemInt(UINT id, int value, bool isSigned = true);
    int GetDlgItemInt(UINT id, bool* ok = nullptr, bool isSigned = true) const;
    void CheckDlgButton(UINT id, int check);
    int IsDlgButtonChecked(UINT id) const;
    void CheckRadioButton(UINT first, UINT last, UINT checked);
    UINT GetCheckedRadioButton(UINT first, UINT last) const; // 0: none
    BOOL ShowControl(UINT id, bool show);
    BOOL EnableControl(UINT id, bool enable);
    void GotoDlgCtrl(UINT id);
    // A control's rectangle in the dialog's client coordinates (group-box geometry).
    QRect GetControlRect(UINT id) const;
    // The edit's modified flag (set by typing, cleared by the program).
    bool GetModify(UINT id) const;
    void SetModify(UINT id, bool modified);

    // Acts on a control as the user would, so its notification fires (automation).
    BOOL ClickControl(UINT id);
    BOOL SelectControlItem(UINT id, int index);

    // Typed views of controls (null-safe: a missing or different control does nothing).
    CComboBox ComboBox(UINT id) const;
    CListBox ListBox(UINT id) const;
    CListCtrl ListCtrl(UINT id) const;
    CSliderCtrl Slider(UINT id) const;
    CProgressCtrl Progress(UINT id) const;
    CGridCtrl Grid(UINT id) const;
    CSpinStepper* Stepper(UINT id) const;

    // Numbers typed into edits pass a character filter: on a stray character the
    // "INVALID INPUT !" box appears, focus returns to the edit and FALSE comes back.
    BOOL GetDlgItemDouble(UINT id, double& value, bool allowNegative = true);
    BOOL GetDlgItemLong(UINT id, long& value, bool allowNegative = true);

    // --- placement by name ---
    WINDOWPLACEMENT GetWindowPlacement() const;
    void SetWindowPlacement(const WINDOWPLACEMENT& placement);
    static void SetPlacementStore(PlacementStore store);
    // Restores the placement stored under name (TRUE when there was one) and saves it
    // under that name when the window is destroyed.
    BOOL PlaceByName(const QString& name);

protected:
    // The derived dialog makes its controls here (AddControl), after the window exists
    // and before OnInitDialog.
    virtual void CreateControls();
    QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnClose() override;
    void OnDestroy() override;
    void PostNcDestroy() override;

    CWnd* m_pParentWnd = nullptr;
    bool m_modal = false;

private:
    BOOL CreateDialogWindow(CWnd* parent);
    void WireControl(UINT id, QWidget* control);
    void Notify(UINT id, WORD code, QWidget* control);

    UINT m_templateId;
    UINT m_openedBy = CWnd::CurrentCommand();
    std::map<UINT, QPointer<QWidget>> m_controls;
    std::map<UINT, bool> m_modified;
    QEventLoop* m_loop = nullptr;
    int m_result = 0;
    bool m_deleteOnDestroy = true;
    void** m_ownerPointer = nullptr;
    QString m_placementName;
    bool m_inFailedExchange = false;

    friend class CDataExchange;
};

} // namespace fw
