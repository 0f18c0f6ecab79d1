// CpProcMathSheet: the sheet of the Image Math tool (pages A, Operation, B, C, the "Mouse",
// Apply and Close buttons). Apply checks the pages, runs the image-math engine, reports its
// codes, chains the result into page A, stamps the result and records the run as calls of
// "Pellam32.ProcMath" and "Pellam32.ProcInput". User-interface thread only.
#pragma once

#include "platform/framework/dialogs/PropertySheet.h"
#include "processing/ProcMathPages.h"

#include <QStringList>

class CpProcMathFrame;
class CPellamDoc;

class CpProcMathSheet : public fw::CPropertySheet
{
public:
    static constexpr fw::UINT kMouse = 267;
    static constexpr fw::UINT kMismatchStatic = 2313;

    explicit CpProcMathSheet(CpProcMathFrame& frame);

    CpProcMathFrame& Frame() { return m_frame; }
    // After any change: the formula again, the result type when asked, the size check.
    void Changed(bool recomputeType);
    // The size check of two files: the ROI MISMATCH text on pages A, B and C, or nothing.
    void CheckSizes();
    QString Formula() const;
    // Apply as the button does; false when a check or the run failed.
    bool ApplyMath();
    // Takes the active data window into the active input page.
    void TakeFromActiveWindow();
    // Input A proposes the active data window's document, as "Mouse" takes it on page A.
    void ProposeActiveDocument();
    // The lines Apply records (the ProcMath variable and the two input variables given).
    QStringList RunMacroLines(const QString& mathVar, const QString& varA, const QString& varB) const;

    CppProcessInputA pageA;
    CppProcessMathOp pageOp;
    CppProcessInputB pageB;
    CppProcessOutput pageC;
    int32_t outputType = 0;
    // The ProcMath variable of the recording; declared when the sheet was made.
    QString mathVar;

protected:
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnSheetCancel() override;

private:
    void TakeInto(CppProcessInput& input);
    void RecordRun();
    void ReportResult(int32_t code);

    CpProcMathFrame& m_frame;
};
