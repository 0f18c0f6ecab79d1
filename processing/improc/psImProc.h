// CpsImProc, the image-processing sheet: an input page, one operation page and an output
// page. Apply creates a "Pellam32.ProcInput" and the operation's processing object, copies
// the pages' settings into them and runs the operation; while recording, the same objects
// and their settings are written as a script. Modeless from the Process menu (its command
// disabled while it is open), hidden for the toolbar's Sobel and Histogram. An automation
// object. User-interface thread.
#pragma once

#include "ui/CommandIds.h"
#include "ui/ControlIds.h"
#include "ui/QVPropSheet.h"

#include <memory>

class CppImProcBase;
class CppImProcIn;
class CppImProcOut;

class CpsImProc : public ui::CQVPropSheet
{
    DECLARE_DYNAMIC(CpsImProc)
public:
    static constexpr fw::UINT IDC_MOUSE = ctl::procfiles::IDC_MOUSE;
    static constexpr fw::UINT kSobelToolbarCommand = cmd::ToolbarSobel;
    static constexpr fw::UINT kHistogramToolbarCommand = cmd::ToolbarHistogram;

    // A sheet without an operation page (made through its run-time class).
    CpsImProc();
    // Takes the operation page (may be null).
    CpsImProc(CppImProcBase* operation, const QString& caption, fw::CWnd* parent, bool modeless);
    ~CpsImProc() override;

    // The sheet of a Process menu command, shown (hidden when the program runs hidden);
    // null for a command that opens no sheet here.
    static CpsImProc* OpenForCommand(fw::UINT commandId, bool modeless = true);
    // The operation page of a menu command and the sheet's caption; null for others.
    static CppImProcBase* MakeOperationPage(fw::UINT commandId, QString* caption);
    // The toolbar's Sobel and Histogram: a hidden sheet driven by its controls.
    static bool RunToolbarCommand(fw::UINT commandId);

    CppImProcIn* InputPage() const { return m_input.get(); }
    CppImProcOut* OutputPage() const { return m_output.get(); }
    CppImProcBase* OperationPage() const { return m_operation.get(); }
    bool DisplayResult() const;

    // Apply (12321): runs the operation; FALSE when nothing ran.
    bool RunOperation();
    // Mouse (267): the input page takes the active window's region.
    void OnMouse();

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }
    // The recorded output argument: the output-file variable or the quoted name.
    const QString& RecordedOutput() const { return m_recordedOutput; }
    int32_t OutputDataType() const { return m_outputType; }

protected:
    fw::BOOL OnInitDialog() override;
    void OnSheetCancel() override;
    void OnClose() override;

private:
    void Build(bool withOperation);
    void StoreKernel();
    void SavePlacement();
    static void ReportRunError(int32_t code);

    std::unique_ptr<CppImProcIn> m_input;
    std::unique_ptr<CppImProcBase> m_operation;
    std::unique_ptr<CppImProcOut> m_output;
    bool m_modeless = true;
    QString m_recordedOutput;
    int32_t m_outputType = 3;
};
