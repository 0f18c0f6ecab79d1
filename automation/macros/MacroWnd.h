// The MDI child frame of a macro: the text frame with the macro toolbar (Stop Recording,
// Record Macro, Run Macro, Use Active Window) along its bottom edge; a shown macro window
// keeps its placement under "MacroWindow".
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
    static constexpr const char* kPlacementEntry = "MacroWindow";
    // What a new macro window has room for: a recorded line with its comment, a screenful.
    static constexpr int kColumns = 96;
    static constexpr int kLines = 24;

    void InitialUpdateFrame(fw::CDocument* doc, fw::BOOL makeVisible) override;

protected:
    int OnCreate(fw::CREATESTRUCT* cs) override;
    void OnDestroy() override;

private:
    QPointer<QToolBar> m_toolBar;
    bool m_placementKept = false; // shown: its placement is restored and stored
};

} // namespace automation
