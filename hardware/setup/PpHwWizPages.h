// The seven pages of the minimum set-up wizard: camera line, interface, I/O
// address, interrupt, DMA channel, controller type and detector. Plain pages (no
// recording); each writes its choice straight into the wizard's controller.
#pragma once

#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/PropertyPage.h"

class CPsHWSetupWizard;

class CppHwWizPage : public fw::CPropertyPage {
public:
    CppHwWizPage(fw::UINT templateId, const QString& prompt, fw::UINT combo = 0);

protected:
    CPsHWSetupWizard* Wizard() const;
    ControllerFunctionTable* Ctrl() const;
    // "The Wizard Can Not Continue Without a Valid Selection!"
    static void NoValidSelection();
    // The combo's selected item value; FALSE when nothing is selected.
    bool Selected(fw::UINT combo, int32_t& value) const;
    // A prompt line and one combo box below it.
    void PromptAndCombo(fw::UINT combo);
    void CreateControls() override;
    fw::BOOL OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;
    // A choice of the page's combo (user or the page's own apply step).
    virtual void OnChoice(int32_t) {}
    fw::UINT m_combo = 0;
    fw::UINT m_comboId = 0;

private:
    QString m_prompt;
};

class CppHwWizZENLUX : public CppHwWizPage {
public:
    CppHwWizZENLUX();
    fw::BOOL OnSetActive() override;
    fw::LRESULT OnWizardNext() override;
    void Choose(bool secondLine);

protected:
    void CreateControls() override;
    fw::BOOL OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;

private:
    bool m_shown = false;
};

class CppHwWizIntface : public CppHwWizPage {
public:
    CppHwWizIntface();
    fw::BOOL OnSetActive() override;
    fw::LRESULT OnWizardNext() override;
    fw::LRESULT OnWizardBack() override;
    void OnChoice(int32_t value) override;
};

class CppHwWizIOAdd : public CppHwWizPage {
public:
    CppHwWizIOAdd();
    fw::BOOL OnSetActive() override;
    fw::LRESULT OnWizardNext() override;
    void OnChoice(int32_t value) override;
};

class CppHwWizIntrpt : public CppHwWizPage {
public:
    CppHwWizIntrpt();
    fw::BOOL OnSetActive() override;
    fw::LRESULT OnWizardNext() override;
    void OnChoice(int32_t value) override;
};

class CppHwWizDMAchannel : public CppHwWizPage {
public:
    CppHwWizDMAchannel();
    fw::BOOL OnSetActive() override;
    fw::LRESULT OnWizardNext() override;

protected:
    void CreateControls() override;
    fw::BOOL OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    bool Apply();
    bool m_filling = false;
};

class CppHwWizCont : public CppHwWizPage {
public:
    CppHwWizCont();
    fw::BOOL OnSetActive() override;
    fw::LRESULT OnWizardNext() override;
    fw::LRESULT OnWizardBack() override;
    void OnChoice(int32_t value) override;
};

class CppHwWizDetect : public CppHwWizPage {
public:
    CppHwWizDetect();
    fw::BOOL OnSetActive() override;
    fw::BOOL OnWizardFinish() override;
    void OnChoice(int32_t value) override;
};
