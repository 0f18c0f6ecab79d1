// A property sheet: pages on tabs (or one after another in wizard mode) with OK,
// Cancel, Apply and Help (ids 1, 2, 12321, 9), pages added and removed at run time,
// modal or modeless with self-deletion, the last active page kept per sheet name.
// User-interface thread only.
#pragma once

#include "platform/framework/dialogs/PropertyPage.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QDialog;
class QEventLoop;
class QHBoxLayout;
class QPushButton;
class QTabWidget;

namespace fw {

constexpr UINT ID_APPLY_NOW = 12321; // 0x3021
constexpr UINT ID_WIZBACK = 12323;
constexpr UINT ID_WIZNEXT = 12324;
constexpr UINT ID_WIZFINISH = 12325;

constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
constexpr DWORD PSH_HASHELP = 0x0200;
constexpr DWORD PSH_WIZARD = 0x0020;

constexpr DWORD PSWIZB_BACK = 0x1;
constexpr DWORD PSWIZB_NEXT = 0x2;
constexpr DWORD PSWIZB_FINISH = 0x4;
constexpr DWORD PSWIZB_DISABLEDFINISH = 0x8;

constexpr int ID_WIZFINISH_RESULT = 12325;

struct PROPSHEETHEADER {
    DWORD dwFlags = 0;
};

// Where the last active page of each sheet is kept (the program uses its profile).
struct LastPageStore {
    std::function<int(const QString& sheet)> load; // -1: none
    std::function<void(const QString& sheet, int index)> save;
};

class CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    explicit CPropertySheet(const QString& caption = QString(), CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page);
    // Removes a page at any time; the active page moves to a neighbour.
    void RemovePage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return m_active; }
    // The help topic: the active page's template's, or where no page has one, that of the
    // command that opened the sheet. The Help button and F1 open it.
    DWORD HelpTopic() const;
    // FALSE when the active page vetoes leaving it (OnKillActive) or the new page refuses.
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);

    void SetTitle(const QString& title);
    // The tab text of a page (its caption), also while the page is on the sheet.
    void SetPageTitle(CPropertyPage* page, const QString& title);
    void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
    bool IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
    void SetWizardButtons(DWORD flags);
    void SetFinishText(const QString& text);
    // Jumps to the page whose template id is given (wizards); FALSE when there is none.
    BOOL SetActivePageById(UINT templateId);

    virtual int DoModal();
    virtual BOOL Create(CWnd* parent = nullptr, bool visible = true);
    int GoModal();
    void EndDialog(int result);
    bool IsInModalLoop() const { return m_loop != nullptr; }

    // Buttons of the sheet, by id (1, 2, 12321, 9, wizard ids and extra ones).
    QPushButton* GetButton(UINT id) const;
    CWnd* GetDlgItem(UINT nID) const override;
    // Adds a button left of the standard ones, in the sheet's font; clicks reach OnCmdMsg.
    QPushButton* AddButton(UINT id, const QString& text);
    void SetCancelText(const QString& text);
    void RemoveApplyButton() { m_psh.dwFlags |= PSH_NOAPPLYNOW; updateButtons(); }
    // Apply runs the sheet's tool rather than the pages' changes: it stays enabled on every
    // page, whatever changed, and Enter presses it. The tool checks its inputs itself.
    void SetApplyRuns()
    {
        m_applyRuns = true;
        updateButtons();
    }
    bool ApplyRuns() const { return m_applyRuns; }
    // Applies every created page now (the Apply button); FALSE when a page refused.
    BOOL Apply();
    // Presses a button as the user would (automation).
    BOOL PressButton(UINT id);

    template <class T>
    void SetOwnerPointer(T** pointer)
    {
        m_ownerPointer = reinterpret_cast<void**>(pointer);
    }
    void SetDeleteOnDestroy(bool on) { m_deleteOnDestroy = on; }
    // The page last active under this name opens first, and is remembered when the sheet closes.
    void SetLastPageName(const QString& name) { m_lastPageName = name; }
    static void SetLastPageStore(LastPageStore store);
    // Where the tab of the page at index is drawn in the sheet; empty for a wizard.
    QRect TabRect(int index) const;

    PROPSHEETHEADER m_psh;

protected:
    QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    virtual BOOL OnInitDialog();
    virtual void OnSheetOK();
    virtual void OnSheetCancel();
    void OnClose() override;
    void OnDestroy() override;
    void PostNcDestroy() override;
    // Ends the sheet with code: ends a modal loop, or destroys a modeless sheet.
    void CloseSheet(int code);

    CWnd* m_pParentWnd = nullptr;

private:
    UINT m_openedBy = CWnd::CurrentCommand();
    BOOL createSheetWindow(CWnd* parent);
    QPushButton* makeButton(UINT id, const QString& text);
    void updateButtons();
    void refreshTabs();
    void pageChanged();
    BOOL activate(int index, bool askCurrent);
    void wizardStep(bool forward);
    void wizardFinish();

    QString m_caption;
    std::vector<CPropertyPage*> m_pages;
    std::vector<QPointer<QWidget>> m_containers;
    int m_active = -1;
    UINT m_selectPage;
    QTabWidget* m_tabs = nullptr;
    QPointer<QWidget> m_tabRows;
    QHBoxLayout* m_buttonRow = nullptr;
    std::map<UINT, QPointer<QPushButton>> m_buttons;
    std::map<UINT, QString> m_buttonTexts;
    std::vector<UINT> m_extraButtons;
    DWORD m_wizardButtons = PSWIZB_BACK | PSWIZB_NEXT;
    QString m_finishText;
    QEventLoop* m_loop = nullptr;
    int m_result = 0;
    bool m_modal = false;
    bool m_deleteOnDestroy = true;
    bool m_applyRuns = false;
    void** m_ownerPointer = nullptr;
    QString m_lastPageName;

    friend class CPropertyPage;
};

} // namespace fw
