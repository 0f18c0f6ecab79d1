// CProcessOrient, the modeless "Image Orientation" dialog and "Pellam32.ProcOrientUI": a
// flipped, reversed and/or rotated copy of a range of a data file, frame by frame, through
// the data library's fast math, into an output of the chosen type. User-interface thread.
#pragma once

#include "processing/ProcessBase.h"
#include "ui/ControlIds.h"
#include "ui/ProcessOperations.h"
#include "ui/QVDialog.h"

#include <QString>
#include <cstdint>

class CPellamDoc;

class CProcessOrient : public ui::CQVDialog
{
public:
    static constexpr fw::UINT IDD = 1107;
    static constexpr fw::UINT kCommand = cmd::ImageOrientation;
    static constexpr const char* kProgId = "Pellam32.ProcOrientUI";
    // DM_GEOMETRIC bits.
    enum : int32_t
    {
        kRotate = 1,
        kReverse = 2,
        kFlip = 4
    };
    enum : fw::UINT
    {
        IDC_FLIP = 509,
        IDC_REVERSE = 696,
        IDC_ROTATE = 697,
        IDC_DISPLAY = 1522,
        IDC_INPUT_FOLDER = ctl::procfiles::IDC_INPUT_FOLDER,
        IDC_INPUT_NAME = ctl::procfiles::IDC_INPUT_NAME,
        IDC_INPUT_BROWSE = ctl::procfiles::IDC_INPUT_BROWSE,
        IDC_TYPE = ctl::procfiles::IDC_TYPE,
        IDC_IN_FSTART = ctl::procfiles::IDC_FRAME_START,
        IDC_IN_FEND = ctl::procfiles::IDC_FRAME_END,
        IDC_IN_XSTART = ctl::procfiles::IDC_X_START,
        IDC_IN_XEND = ctl::procfiles::IDC_X_END,
        IDC_IN_YSTART = ctl::procfiles::IDC_Y_START,
        IDC_IN_YEND = ctl::procfiles::IDC_Y_END,
        IDC_OUTPUT_FOLDER = ctl::procfiles::IDC_OUTPUT_FOLDER,
        IDC_OUTPUT_NAME = 1446,
        IDC_OUTPUT_BROWSE = ctl::procfiles::IDC_OUTPUT_BROWSE,
        IDC_OUT_TYPE = ctl::datafile::IDC_DATA_TYPE,
        IDC_OUT_FSTART = 1464,
        IDC_OUT_FEND = 1474,
        IDC_OUT_XSTART = 1483,
        IDC_OUT_XEND = 1491,
        IDC_OUT_YSTART = 1496,
        IDC_OUT_YEND = 1509,
        IDC_PICTURE_FROM = 414,
        IDC_PICTURE_TO = 415,
    };

    // Made by a script: modeless, its window shown unless the start is hidden.
    CProcessOrient();
    // Made by the main frame into its slot (cleared when the window goes).
    CProcessOrient(fw::CWnd* parent, fw::CWnd** owner);
    ~CProcessOrient() override;
    static CProcessOrient* Open(fw::CWnd* parent, fw::CWnd** owner);

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    int32_t Code() const { return (rotate ? kRotate : 0) | (reverse ? kReverse : 0) | (flip ? kFlip : 0); }
    // Runs the orientation; the output document, or null when refused or failed.
    CPellamDoc* Process();
    bool ReadInput(const QString& path);
    // Takes an output name as the name edit does; false when refused.
    bool TakeOutputName(const QString& typed, bool ask);
    QStringList MacroLines() const;

    bool flip = false, reverse = false, rotate = false, display = true;
    QString inputPath, inputFolder, inputName;
    bool inputValid = false;
    int32_t inputType = 0, frames = 0, xSize = 0, ySize = 0;
    uint32_t inF0 = 1, inF1 = 1, inX0 = 1, inX1 = 1, inY0 = 1, inY1 = 1;
    QString outputPath, outputFolder, outputName;
    bool outputValid = false;
    int32_t outputType = 0;
    uint32_t outF1 = 1, outX1 = 1, outY1 = 1;

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void RecomputeOutput();
    void UpdateControls();
    void ReadRanges();
    void ShowPictures();
    bool SameAsInput(const QString& path) const;

    fw::CWnd** m_owner = nullptr;
    bool m_updating = false;
    CProcessBase m_output;
};
