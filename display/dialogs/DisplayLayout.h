// CDisplayLayout, the Display Layout sheet: seven pages that edit a working copy of one
// data window's display state ("Display Layout: " + title) or of the display defaults
// ("Default Display Layout"); Apply carries the copy into the window, which may turn
// into a window of another picture type, and with "Save as Default" into the defaults.
// Run modal by the main frame and the file-open panel, modeless by scripts
// ("Pellam32.DisplayLayoutUI"). The target window is guarded: a window closed under the
// sheet makes Apply update only the defaults. User-interface thread only.
#pragma once

#include "display/dialogs/Layout3D.h"
#include "display/dialogs/LayoutAxes.h"
#include "display/dialogs/LayoutColor.h"
#include "display/dialogs/LayoutCursor.h"
#include "display/dialogs/LayoutGeneral.h"
#include "display/dialogs/LayoutImage.h"
#include "display/dialogs/LayoutRange.h"
#include "ui/ControlIds.h"
#include "ui/QVPropSheet.h"

#include <QPointer>
#include <memory>

class CDispInfo;
#include <QCheckBox>

class CDisplayLayout : public ui::CQVPropSheet
{
    DECLARE_DYNAMIC(CDisplayLayout)
public:
    static constexpr fw::UINT IDC_SAVE_AS_DEFAULT = ctl::display::IDC_SAVE_AS_DEFAULT;
    static constexpr const char* kProgId = "Pellam32.DisplayLayoutUI";

    CDisplayLayout(const QString& caption, fw::CWnd* parent, fw::UINT firstPage = 0);
    // The automation form: modeless, for the active data window, OK, Cancel and Help shown.
    CDisplayLayout();
    ~CDisplayLayout() override;

    // windowMode with a title: the active data window; an empty title: the defaults,
    // seeded from source when given (the file-open panel).
    fw::BOOL Init(fw::BOOL windowMode, const CDispInfo* source, const QString& title);
    // Carries the working copy into the target window (or the defaults); answers the
    // working copy, which the sheet keeps owning. Nothing happens after Cancel.
    CDispInfo* Apply();

    CDispInfo* GetWorkingCopy() const { return m_pDispInfo.get(); }
    fw::BOOL IsWindowMode() const { return m_bWindowMode; }
    fw::BOOL IsCancelled() const { return m_bCancelled; }
    QWidget* GetTargetWindow() const { return m_pTargetFrame; }
    // The window that a type change during Apply put in place of the target, else null.
    QWidget* GetConvertedWindow() const { return m_pConverted; }
    QCheckBox* GetSaveDefaultButton() const { return m_pSaveDefaultButton; }

    CLayoutGeneral m_pageGeneral;
    CLayoutRange m_pageRange;
    CLayoutColor m_pageColor;
    CLayoutAxes m_pageAxes;
    CLayoutCursor m_pageCursor;
    CLayoutImage m_pageImage;
    CLayout3D m_page3D;

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

    // Confirms the pages as OK does, then applies (the script's Save); false when a
    // page refused a value.
    bool Save();

protected:
    fw::BOOL OnInitDialog() override;
    void OnDestroy() override;
    void OnSheetCancel() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void AddPages();
    fw::BOOL m_bPagesAdded = FALSE;
    std::unique_ptr<CDispInfo> m_pDispInfo;
    QPointer<QCheckBox> m_pSaveDefaultButton;
    QPointer<QWidget> m_pTargetFrame;
    QPointer<QWidget> m_pConverted;
    fw::BOOL m_bWindowMode = FALSE;
    fw::BOOL m_bCancelled = FALSE;
    int m_nInitialPictureType = 0;
};
