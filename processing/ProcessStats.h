// CProcessStats, the modeless "Statistics" dialog and "Pellam32.ProcStatsUI": the region
// statistics of one data file, frame by frame, into a new "Statistics Results" window
// and/or a text file (overwritten or appended). Quick mode runs hidden once on the active
// window's region in the brief layout and closes. User-interface thread only.
#pragma once

#include "processing/StatsReport.h"
#include "ui/CommandIds.h"
#include "ui/ControlIds.h"
#include "ui/ProcessOperations.h"
#include "ui/QVDialog.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class CPellamDoc;
namespace fw {
class CDocument;
}

class CProcessStats : public ui::CQVDialog
{
public:
    static constexpr fw::UINT IDD = 1120;
    static constexpr fw::UINT kMenuCommand = cmd::Statistics;
    static constexpr fw::UINT kToolbarCommand = cmd::WindowStatistics;
    static constexpr const char* kProgId = "Pellam32.ProcStatsUI";
    enum : fw::UINT
    {
        IDC_INPUT_NAME = ctl::procfiles::IDC_INPUT_NAME,
        IDC_INPUT_FOLDER = ctl::procfiles::IDC_INPUT_FOLDER,
        IDC_INPUT_BROWSE = ctl::procfiles::IDC_INPUT_BROWSE,
        IDC_TYPE = ctl::procfiles::IDC_TYPE,
        IDC_MOUSE = ctl::procfiles::IDC_MOUSE,
        IDC_FSTART = ctl::procfiles::IDC_FRAME_START,
        IDC_FEND = ctl::procfiles::IDC_FRAME_END,
        IDC_XSTART = ctl::procfiles::IDC_X_START,
        IDC_XEND = ctl::procfiles::IDC_X_END,
        IDC_YSTART = ctl::procfiles::IDC_Y_START,
        IDC_YEND = ctl::procfiles::IDC_Y_END,
        IDC_WINDOW = 67,
        IDC_FILE = 78,
        IDC_OVERWRITE = 129,
        IDC_APPEND = 133,
        IDC_BRIEF = 143,
        IDC_FULL = 147,
        IDC_OUTPUT_NAME = 1751,
        IDC_OUTPUT_FOLDER = ctl::procfiles::IDC_OUTPUT_FOLDER,
        IDC_OUTPUT_BROWSE = ctl::procfiles::IDC_OUTPUT_BROWSE,
        IDC_WINDOW_OPTIONS = 1750,
        IDC_FILE_OPTIONS = 1749,
        IDC_OUTPUT_LABEL = 1747,
    };

    // Made by a script: visible, normal mode, child of the main window.
    CProcessStats();
    // Made by the main frame; quick runs hidden once. owner is cleared when the window goes.
    CProcessStats(fw::CWnd* parent, bool quick, fw::CWnd** owner);
    ~CProcessStats() override;
    // Opens the dialog into the owner's slot (nothing when one is open); null on failure.
    static CProcessStats* Open(fw::CWnd* parent, bool quick, fw::CWnd** owner);

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // The statistics as OK runs them; false when refused or nothing could be written.
    bool Process();
    // Loads a file by name with the region reset to the whole file; false when it cannot be opened.
    bool LoadFileByName(const QString& path);
    // The active window's document and region (Mouse, quick mode); false without one.
    bool TakeFromActiveWindow(bool report);
    // The lines a press of OK records.
    QStringList MacroLines() const;

    // The "Statistics Results" document of the last run with window output.
    fw::CDocument* LastWindow() const { return m_lastWindow; }
    const StatsResult& LastResult() const { return m_result; }

    QString inputPath, inputFolder, inputName;
    // Variables of file prompts recorded while recording: the files' macro expressions.
    QString inputVar, outputVar;
    QString outputPath, outputFolder, outputName;
    uint32_t fStart = 0, fEnd = 0, xStart = 0, xEnd = 0, yStart = 0, yEnd = 0;
    int32_t frames = 0, xSize = 0, ySize = 0, dataType = 0;
    bool hasInput = false;
    bool toWindow = true, toFile = false, append = false, full = true;
    QString docVar;

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    void LoadDocument(CPellamDoc* doc, bool reset);
    void ClearInput();
    void UpdateControls();
    void ReadControls();
    void EnableOptions();
    void TakeOutputName(const QString& typed, bool ask);
    bool CheckRegion();

    bool m_quick = false;
    fw::CWnd** m_owner = nullptr;
    bool m_updating = false;
    // The last Process refused its values before anything was run or written.
    bool m_refused = false;
    StatsResult m_result;
    fw::CDocument* m_lastWindow = nullptr;
};
