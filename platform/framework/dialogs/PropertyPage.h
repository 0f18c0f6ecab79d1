// One page of a property sheet: a dialog made as a child of the sheet when it is first
// shown, with the activation hooks (OnSetActive, OnKillActive may veto), OnApply and
// the wizard hooks. Pages never delete themselves; their sheet's owner does.
// User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"

namespace fw {

class CPropertySheet;

constexpr DWORD PSP_HASHELP = 0x20;

// Wizard hook answers: 0 goes on to the neighbouring page, -1 stays, anything else is
// the template id of the page to jump to.
constexpr LRESULT WIZ_DEFAULT = 0;
constexpr LRESULT WIZ_STAY = -1;

struct PROPSHEETPAGE {
    DWORD dwFlags = 0;
};

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    explicit CPropertyPage(UINT templateId = 0, const QString& caption = QString());
    ~CPropertyPage() override;

    QString GetCaption() const { return m_caption; }
    void SetCaption(const QString& caption) { m_caption = caption; }
    CPropertySheet* GetSheet() const { return m_sheet; }
    bool IsPageCreated() const { return IsWindow(); }

    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnReset();
    void OnOK() override;
    void OnCancel() override;
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    virtual BOOL OnWizardFinish();

    // Marks the page changed: the sheet enables Apply.
    void SetModified(bool changed = true);
    bool IsModified() const { return m_changed; }

    PROPSHEETPAGE m_psp;

private:
    friend class CPropertySheet;
    BOOL CreatePage(QWidget* container);

    QString m_caption;
    CPropertySheet* m_sheet = nullptr;
    bool m_changed = false;
};

} // namespace fw
