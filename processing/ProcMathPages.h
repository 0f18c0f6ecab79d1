// The four pages of the Image Math tool: input A, the operation, input B (a constant or a
// file) and the output C. Each page keeps its state in members, so the formula and Apply
// work whether or not its window was ever made; the controls follow the members.
// User-interface thread only.
#pragma once

#include "platform/framework/dialogs/PropertyPage.h"

#include <QString>
#include <cstdint>

class CpProcMathFrame;
class CpProcMathSheet;

// The controls of one input page.
struct MathInputIds
{
    fw::UINT templateId, name, folder, browse, typeName, fStart, fEnd, xStart, xEnd, yStart, yEnd;
    fw::UINT titleString;
    // Spin buttons beside fStart, fEnd, xStart, xEnd, yStart, yEnd.
    fw::UINT spins[6];
};

// Input A and input B share the file, the sizes and the six range values.
class CppProcessInput : public fw::CPropertyPage
{
public:
    CppProcessInput(const MathInputIds& ids, const QString& caption, CpProcMathSheet& sheet);

    // Loads a file by the name typed or chosen (default extension and previous folder added).
    bool LoadFile(const QString& typed);
    // A name typed but not yet left (Enter pressed in the edit) is taken as leaving takes it.
    void TakeTypedName();
    // Clamps each range value to 1..its size (0 becomes 1).
    void ClampRanges();
    // "Invalid X Range" and the others, with focus moved to the faulty start; false on a fault.
    bool ValidateRanges();
    void SetRanges(int64_t fStart, int64_t fEnd, int64_t xStart, int64_t xEnd, int64_t yStart, int64_t yEnd);
    void UpdateControls();
    void SetMismatchText(const QString& text);

    QString path, folder, name;
    int32_t xSize = 0, ySize = 0, frames = 0, dataType = 0;
    bool hasFile = false;
    uint32_t fStart = 0, fEnd = 0, xStart = 0, xEnd = 0, yStart = 0, yEnd = 0;
    // The document's own macro variable when it had one at loading.
    QString docVar;
    // The variable a file prompt recorded while recording: the file's macro expression.
    QString browseVar;

    int32_t XCount() const { return int32_t(xEnd) - int32_t(xStart) + 1; }
    int32_t YCount() const { return int32_t(yEnd) - int32_t(yStart) + 1; }

protected:
    void CreateControls() override;
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    fw::BOOL OnKillActive() override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    // Extra controls of input B, placed above the ranges.
    virtual void CreateExtraControls(QWidget*) {}
    virtual bool OnExtraCommand(fw::UINT, int) { return false; }
    virtual void AfterLoad() {}
    void ReadRanges();

    MathInputIds m_ids;
    CpProcMathSheet& m_sheet;
    bool m_updating = false;
    QString m_mismatch;
};

class CppProcessInputA : public CppProcessInput
{
public:
    explicit CppProcessInputA(CpProcMathSheet& sheet);

protected:
    fw::BOOL OnSetActive() override;
};

class CppProcessInputB : public CppProcessInput
{
public:
    explicit CppProcessInputB(CpProcMathSheet& sheet);

    // 1 multi-frame, 2 single-frame.
    int frameMode = 1;
    QString constantText;
    bool radiosEnabled = true;

    void ApplyEnabling();
    void SetConstant(bool constant);

protected:
    fw::BOOL OnSetActive() override;
    void CreateExtraControls(QWidget* parent) override;
    bool OnExtraCommand(fw::UINT id, int code) override;
    void AfterLoad() override;
};

class CppProcessMathOp : public fw::CPropertyPage
{
public:
    explicit CppProcessMathOp(CpProcMathSheet& sheet);

protected:
    void CreateControls() override;
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    CpProcMathSheet& m_sheet;
};

class CppProcessOutput : public fw::CPropertyPage
{
public:
    explicit CppProcessOutput(CpProcMathSheet& sheet);

    // Takes an output name: an existing file shows its sizes and type, another name gets
    // the default extension. Kept as the tool's own last output name.
    void TakeName(const QString& typed);
    void ClearName();
    // A name typed but not yet left is taken as leaving takes it.
    void TakeTypedName();
    // The tool's own last output name, as the window opens.
    void StartFromLastOutput();
    void UpdateControls();
    void SetMismatchText(const QString& text);

    QString fullPath, folder, name;
    // The variable a file prompt recorded while recording: the output name's macro expression.
    QString browseVar;
    bool hasOutputName = false;
    bool displayResult = true;
    int32_t dataType = 0;
    int32_t shownX = 0, shownY = 0, shownFrames = 0;

protected:
    void CreateControls() override;
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    CpProcMathSheet& m_sheet;
    bool m_updating = false;
    QString m_mismatch;
};
