// Peak finding in the program: the "Peak Find" button on a graph window runs the
// dialog, which marks the peak in the data pane and records its lines; scripts
// read the results through "Pellam32.PeakFindUI".
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "automation/macros/MacroDoc.h"
#include "calibration/DlgPeakFind.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "display/DrawObjects.h"
#include "display/PaneView.h"
#include "documents/DataType.h"
#include "documents/FileHeader.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/MacroRecorder.h"

#include "platform/framework/dialogs/Controls.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <cstring>
#include <functional>

namespace {

using namespace program_test;
using PeakFindProgram = ProgramTest;

// A one-strip spectrum of float values.

// Clicks OK of the modal dialog once it is up.
void AnswerOkWhenShown()
{
    QTimer::singleShot(0, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return AnswerOkWhenShown();
        for (auto* button : modal->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("OK")) button->click();
    });
}

TEST_F(PeakFindProgram, TheButtonOnAGraphWindowMarksThePeakAndRecordsTheDialog)
{
    const QString path =
        WriteSpectrum(folder, QStringLiteral("lamp.kxd"), {0, 0, 0, 1, 4, 9, 4, 1, 0, 0, 0, 0});
    ASSERT_FALSE(path.isEmpty());
    ASSERT_NE(app->OpenDocumentFile(path), nullptr);
    Pump(20);
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(window, nullptr);
    window->GetDispInfo()->m_pictureType = PELLAM_GRAPH;
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    // The macro's window came up in front; the user clicks back into the spectrum.
    MainFrame->MDIActivate(window);
    Pump(10);

    AnswerOkWhenShown();
    MainFrame->SendMessage(fw::WM_COMMAND, 2090, 0);
    Pump(20);

    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    const QString text = macro->GetText();
    ui::OnStopRecording();
    EXPECT_TRUE(text.contains(QStringLiteral("CreateObject(\"Pellam32.PeakFindUI\")"))) << text.toStdString();
    for (const char* line : {".MaxNumPeaks = 3", ".Sensitivity = 50", ".FrameNum = 1", ".StripNum = 1",
                             ".StartXVal = 1", ".EndXVal = 12", ".PeakFind"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();

    // One arrow and one label, at the 9.
    auto* pane = dynamic_cast<CPaneView*>(window->GetDataView());
    ASSERT_TRUE(pane && pane->GetUserDraw());
    int arrows = 0;
    for (const auto& object : pane->GetUserDraw()->Objects())
        if (object->GetKind() == CDrawObject::KIND_ARROW) {
            ++arrows;
            EXPECT_DOUBLE_EQ(object->GetPosition().x, 6.0) << "data point 1 + position 5";
            EXPECT_DOUBLE_EQ(object->GetPosition().y, 9.0);
        }
    EXPECT_EQ(arrows, 1);
}

// The X axis range boxes show their whole numbers: the end of a 1024-point spectrum, a
// wavenumber below -1000 as a calibrated axis gives it, a number with an exponent.
TEST_F(PeakFindProgram, TheRangeBoxesShowTheirWholeNumbers)
{
    const QString path = WriteSpectrum(folder, QStringLiteral("wide.kxd"), std::vector<float>(1024, 1.0f));
    ASSERT_NE(app->OpenDocumentFile(path), nullptr);
    Pump(20);
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(window, nullptr);
    window->GetDispInfo()->m_pictureType = PELLAM_GRAPH;
    // Whatever room the dialog gets (a larger font, a smaller stored placement), the layout
    // never makes a box narrower than its minimum: that must hold the number.
    const auto showsWhole = [](QLineEdit* edit) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const int frame = edit->width() - room.width();
        const int narrowest =
            edit->minimumWidth() > 0 ? edit->minimumWidth() : edit->minimumSizeHint().width();
        const QMargins margins = edit->textMargins();
        // Two pixels each side are the line edit's own margin.
        return narrowest - frame - margins.left() - margins.right() - 4 >=
               edit->fontMetrics().horizontalAdvance(edit->text());
    };
    std::vector<std::string> cut;
    bool seen = false;
    std::function<void()> look;
    look = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dlg = modal ? dynamic_cast<CDlgPeakFind*>(fw::CWnd::FromHandlePermanent(modal)) : nullptr;
        if (!dlg) {
            QTimer::singleShot(5, look);
            return;
        }
        seen = true;
        auto* start = qobject_cast<QLineEdit*>(dlg->GetControl(CDlgPeakFind::IDC_START));
        auto* end = qobject_cast<QLineEdit*>(dlg->GetControl(CDlgPeakFind::IDC_END));
        if (start && end && (end->text() != QStringLiteral("1024") || !showsWhole(end)))
            cut.push_back(end->text().toStdString());
        for (const char* text : {"-1195.02", "-12345.6", "1.23457e+06"}) {
            if (!start) break;
            start->setText(QString::fromLatin1(text));
            if (!showsWhole(start)) cut.push_back(text);
        }
        if (!start || !end) cut.push_back("no range boxes");
        dlg->ClickControl(fw::IDCANCEL);
    };
    QTimer::singleShot(0, look);
    MainFrame->SendMessage(fw::WM_COMMAND, 2090, 0);
    Pump(20);
    EXPECT_TRUE(seen) << "no Peak Find dialog";
    EXPECT_TRUE(cut.empty()) << "cut: " << cut.front();
}

TEST_F(PeakFindProgram, ScriptsReadPeaksAndNothingOutsideTheResults)
{
    // The last point is the top: the search reads no point past the strip.
    const QString path =
        WriteSpectrum(folder, QStringLiteral("lamp.kxd"), {0, 0, 0, 1, 4, 9, 4, 1, 0, 0, 0, 0, 1, 3, 8});
    ASSERT_NE(app->OpenDocumentFile(path), nullptr);
    Pump(20);
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(window, nullptr);
    window->GetDispInfo()->m_pictureType = PELLAM_GRAPH;

    com::ComPtr<CDlgPeakFind> dlg(new CDlgPeakFind);
    ASSERT_TRUE(dlg->Create(MainFrame, false));
    com::Variant v;
    // The range's up-down steps by a hundredth of the span's decade.
    EXPECT_DOUBLE_EQ(dlg->m_end, 15.0);
    dlg->Stepper(CDlgPeakFind::IDC_END_STEP)->Step(+1);
    EXPECT_DOUBLE_EQ(dlg->m_end, 15.1);
    EXPECT_EQ(dlg->GetDlgItemText(CDlgPeakFind::IDC_END), QStringLiteral("15.1"));
    struct Range
    {
        double start, end;
        int count;
    };
    for (const Range& r : {Range{1, 15, 1}, Range{15, 1, 1}, Range{2, 3, 0}, Range{-50, 90, 1}}) {
        ASSERT_EQ(dlg->Put(QStringLiteral("StartXVal"), com::Variant(r.start)), com::S_OK);
        ASSERT_EQ(dlg->Put(QStringLiteral("EndXVal"), com::Variant(r.end)), com::S_OK);
        ASSERT_EQ(dlg->Put(QStringLiteral("Sensitivity"), com::Variant(std::int16_t(500))), com::S_OK);
        ASSERT_EQ(dlg->Call(QStringLiteral("PeakFind"), {}, nullptr), com::S_OK);
        ASSERT_EQ(dlg->Call(QStringLiteral("NumberPeaks"), {}, &v), com::S_OK);
        int32_t count = -1;
        v.ToI4(count);
        EXPECT_GE(count, r.count) << r.start << ".." << r.end;
        for (int index : {-1, count}) {
            ASSERT_EQ(dlg->Call(QStringLiteral("GetPeakXValue"), {com::Variant(std::int16_t(index))}, &v),
                      com::S_OK);
            double x = -1;
            v.ToR8(x);
            EXPECT_EQ(x, 0.0);
        }
    }
    ASSERT_EQ(dlg->Get(QStringLiteral("Sensitivity"), v), com::S_OK);
    int32_t sensitivity = 0;
    v.ToI4(sensitivity);
    EXPECT_EQ(sensitivity, 100) << "clamped";
}

} // namespace
