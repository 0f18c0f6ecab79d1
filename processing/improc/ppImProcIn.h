// CppImProcIn, the input page of the image-processing sheet: the input file and the box
// read from it (frames, pixels, strips), taken from the active data window or chosen by
// name; while recording it stands for the script's "Pellam32.ProcInput". User-interface
// thread.
#pragma once

#include "processing/ProcRange.h"
#include "ui/ControlIds.h"
#include "ui/QVPropPage.h"

#include <cstdint>

class CPellamDoc;
class CpsImProc;

class CppImProcIn : public ui::CQVPropPage
{
    DECLARE_DYNAMIC(CppImProcIn)
public:
    enum : fw::UINT
    {
        IDD = 2035,
        IDC_NAME = 61,
        IDC_FOLDER = 1849,
        IDC_BROWSE = ctl::procfiles::IDC_BROWSE,
        IDC_ZSTART = 170,
        IDC_ZEND = 176,
        IDC_XSTART = 178,
        IDC_XEND = ctl::procfiles::IDC_REGION_X_END,
        IDC_YSTART = 181,
        IDC_YEND = ctl::procfiles::IDC_REGION_Y_END,
        IDC_TYPE = ctl::procfiles::IDC_TYPE,
        // The scroll bars beside the six range edits, in the same order.
        IDC_ZSTART_BAR = 173,
        IDC_ZEND_BAR = 177,
        IDC_XSTART_BAR = 179,
        IDC_XEND_BAR = 824,
        IDC_YSTART_BAR = 182,
        IDC_YEND_BAR = 832,
    };

    CppImProcIn();

    const CProcRange& Range() const { return m_range; }
    bool IsLoaded() const { return m_loaded; }
    const QString& InputPath() const { return m_path; }
    // The range, the path and the sizes of a document.
    void LoadDocument(CPellamDoc* document);
    // Opens the file by name, loads it and closes it; the value is cleared when it cannot.
    void LoadByName(const QString& path);
    // The region of the active data window (the sheet's Mouse button); FALSE without one or
    // for a picture type that gives none.
    bool TakeActiveRegion();

    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    fw::BOOL OnKillActive() override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

    bool NeedsDeclaration() const override { return true; }
    void RecordDeclaration(const com::Guid* clsid) override;
    void RecordApply();

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

    // The eight recorded values (Value .. DataType) as script text.
    QString RecordedValue(int which) const;

protected:
    void CreateControls() override;

private:
    CpsImProc* Sheet() const;
    void ReadRange();
    void LimitAndShow();
    void OnBrowse();
    void OnNameKillFocus();
    // One scroll of a range bar: line up +1, line down -1, any other code but the end of a
    // scroll takes the reported position; then the range is limited and shown.
    void OnRangeScroll(int which, fw::UINT code, int position);
    QWidget* AddRangeBar(int which);

    CProcRange m_range;
    bool m_loaded = false;
    QString m_path;
    int32_t m_xSize = 0, m_ySize = 0, m_frames = 0;
    QString m_documentVariable, m_inputFileVariable;
};
