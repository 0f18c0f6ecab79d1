// The MDI child frame of a macro: the text frame with the macro toolbar (Stop Recording,
// Record Macro, Run Macro, Use Active Window) along its bottom edge.
// User-interface thread only.
#pragma once

#include "documents/TextWnd.h"

#include <QPointer>
#include <QToolBar>



namespace automation {

constexpr fw::UINT IDR_MACRO_TOOLBAR = 2131;

class CMacroWnd : public documents::CTextWnd {
    DECLARE_DYNCREATE(CMacroWnd)
public:
    CMacroWnd();
    QToolBar* GetToolBar() const { return m_toolBar; }

protected:
    int OnCreate(fw::CREATESTRUCT* cs) override;

private:
    QPointer<QToolBar> m_toolBar;
};

} // namespace automation
