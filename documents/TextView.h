// Base view of the text documents: a rich-edit view without word wrap that shows the
// caret's line and column and the insert/overwrite state in its frame's status bar.
// User-interface thread only.
#pragma once

#include "platform/framework/richedit/RichEditView.h"

namespace documents {

class CTextWnd;

class CTextView : public fw::CRichEditView {
    DECLARE_DYNCREATE(CTextView)
public:
    CTextView();
    ~CTextView() override;

    bool IsInsertMode() const { return m_insertMode; }
    // Writes "Ln %ld,Col %ld" (both from 1) into the frame's line/column pane.
    void UpdateLineColumnPane();
    // The Insert key: flips between insert and overwrite; OVR is dimmed in insert mode.
    void ToggleInsertMode();

    void OnInitialUpdate() override;
    void OnBeginPrinting(gdi::CDC* dc, gdi::CPrintInfo* info) override;

protected:
    int OnCreate(fw::CREATESTRUCT* cs) override;
    void OnTextChange(const fw::EditChange& change) override;
    void OnSelChange() override;
    CTextWnd* GetTextFrame() const;

private:
    bool m_insertMode = true;
    bool m_initialised = false;
};

} // namespace documents
