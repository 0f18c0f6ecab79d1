// CpProcMathFrame: the floating "Math" tool window of image math, holding the sheet and
// the formula strip below it, and the choice of operator and of B (a constant or a file).
// One at a time: the main frame's Image Math command is off while it exists. Deletes itself
// when its window goes. User-interface thread only.
#pragma once

#include "platform/framework/bars/MiniFrameWnd.h"
#include "ui/ProcessOperations.h"

#include <array>
#include <QString>
#include <cstdint>

class CpProcMathSheet;
namespace ui {
class CLabelCtrl;
}

class CpProcMathFrame : public fw::CMiniFrameWnd
{
public:
    static constexpr fw::UINT kCommand = cmd::ImageMath;
    static constexpr fw::UINT kFormulaStrip = 2004;

    // Makes and shows the tool owned by parent; null when the window could not be made.
    static CpProcMathFrame* Open(fw::CWnd* parent);
    // The open tool, or null.
    static CpProcMathFrame* Current();

    CpProcMathFrame();
    ~CpProcMathFrame() override;

    CpProcMathSheet* Sheet() const { return m_sheet; }
    void SetFormula(const QString& text);
    QString FormulaText() const;
    // Sets the operator as the operation page's button does.
    void SetOperation(int32_t operation);

    bool bConstant = true;
    bool unary = false;
    QString symbol = QStringLiteral("[Operation]");
    int32_t operation = 1;

protected:
    void OnClose() override;
    void PostNcDestroy() override;

private:
    bool Build();

    CpProcMathSheet* m_sheet = nullptr;
    ui::CLabelCtrl* m_strip = nullptr;
};

// The operators of the operation page: button id (= string id of the symbol), caption,
// symbol, operator, whether it uses input A only.
struct MathOperatorButton
{
    unsigned id;
    const char* caption;
    const char* symbol;
    int32_t operation;
    bool unary;
};
extern const std::array<MathOperatorButton, 16> kMathOperatorButtons;
