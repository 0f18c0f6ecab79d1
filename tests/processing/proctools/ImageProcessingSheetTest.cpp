// The image-processing sheets in the program: each opened from the Process menu on a
// 32 x 24 x 2 native file, driven through its pages' controls and applied; the result equals
// an OpenCV or hand-computed reference, the recorded lines name the objects and settings, and
// the macro replayed in a restarted program (no sheet open) gives the same pixels. Also the
// input page's range bars, the relative steppers, "Display Result" off and the toolbar's
// Sobel and Histogram.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/ppExpSetProcess.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "processing/CustomFilterFiles.h"
#include "processing/ProcMathFrame.h"
#include "processing/ProcMathSheet.h"
#include "processing/ProcessDefaults.h"
#include "processing/improc/ppImProcIn.h"
#include "processing/improc/ppImProcOps.h"
#include "processing/improc/ppImProcOut.h"
#include "processing/improc/psImProc.h"
#include "processing/improc/psPhotonEstimation.h"
#include "tests/automation/RunScript.h"
#include "tests/automation/procobjects/ImProcReferences.h"
#include "tests/processing/proctools/ProcToolsFixture.h"

#include <QAction>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

namespace {

using namespace program_test;
using namespace improc_reference;
using fw::UINT;

// The width and height differ, so the two cross sections have different lengths (32 values along
// x, 24 along y) and an exchange of axes shows in the size check. One frame holds 768 pixels, the
// whole file 1536.
constexpr int kW = 32, kH = 24, kFrames = 2;

// f is the frame counted from 1 and i the pixel counted from 0, row after row. Pixel(1, 0) is
// (7919 + 104729) % 4000 = 648 and Pixel(2, 0) is 1377, so the frames differ too. 7919 and 4000
// share no factor, so the 768 values of one frame are all different, and a pixel read from the
// wrong place cannot pass by chance. The results are whole numbers from 0 to 3999, which fit
// X_UINT16 and the ten histogram groups.
double Pixel(int f, int i)
{
    return double((int64_t(i + 1) * 7919 + int64_t(f) * 104729) % 4000);
}

cv::Mat Frame(int f)
{
    // CV_64F matches the at<double> calls used on these matrices throughout; another depth would
    // make them read wrong memory. The single index runs along the rows: index 33 is row 1, column
    // 1 at 32 columns.
    cv::Mat m(kH, kW, CV_64F);
    for (int i = 0; i < kW * kH; ++i) m.at<double>(i) = Pixel(f, i);
    return m;
}

// Counts of 0..3999 in ten groups of 400, running on when cumulative.
cv::Mat Histogram(const cv::Mat& src, bool cumulative)
{
    // The ten cells cover exactly 0 to 3999, because the index is value / 400 cut to a whole
    // number: 648 goes to cell 1 and 3999 to cell 9. A value of 4000 would index cell 10, past the
    // end, so the source has to stay inside Pixel's range.
    cv::Mat out(1, 10, CV_64F, cv::Scalar(0));
    for (int i = 0; i < src.rows * src.cols; ++i) out.at<double>(int(src.at<double>(i)) / 400) += 1;
    // Going upward matters: cell k - 1 is already a running sum when it is added to cell k, so the
    // last cell ends at the pixel count, 768 for a whole frame. With cumulative false the
    // condition fails at once and the plain counts stay.
    for (int k = 1; cumulative && k < 10; ++k) out.at<double>(k) += out.at<double>(k - 1);
    return out;
}

// The three-line table: linear between (0, 100), (2000, 300), (4000, 5000), halves rounded up.
double Table(double v)
{
    // The cast drops any fraction, so the rest works in whole numbers; the pixels from Pixel are
    // whole and lose nothing.
    const int64_t x = int64_t(v);
    // The value 2000 belongs to the first segment, and both segments give 300 there, so the choice
    // at the joint does not change the result.
    const int64_t x0 = x <= 2000 ? 0 : 2000, y0 = x <= 2000 ? 100 : 300, y1 = x <= 2000 ? 300 : 5000;
    // Both segments are 2000 wide, so doubling the product, adding 2000 and dividing by 4000
    // rounds to the nearest whole number. For 648: (648 * 200 * 2 + 2000) / 4000 = 65, giving 165
    // where the exact value is 164.8. For 5 the exact 100.5 becomes 101. For 3000: 300 + 2350 =
    // 2650.
    return double(y0 + ((x - x0) * (y1 - y0) * 2 + 2000) / 4000);
}

// Puts the references into the order in which the tests compare OpenPixels' values: frame after
// frame, and row after row inside a frame. The frames may be of any size, so the same function
// serves full images, cross sections and histograms.
std::vector<double> Flatten(const std::vector<cv::Mat>& frames)
{
    std::vector<double> out;
    for (const cv::Mat& m : frames)
        for (int i = 0; i < m.rows * m.cols; ++i) out.push_back(m.at<double>(i));
    return out;
}

// A 5 x 5 kernel listed row by row, starting -0.75, 0, 0.75, -0.25, 0.5. It is not symmetric, so a
// filter that mirrored the kernel would give other pixels, which the symmetric 3 x 3 kernels below
// could not reveal. Multiples of 0.25 are exact in binary and short in decimal, so passing through
// the grid's text and the recorded script loses nothing.
const std::vector<double> kCustom5 = [] {
    std::vector<double> k(25);
    for (int i = 0; i < 25; ++i) k[size_t(i)] = ((i * 3) % 7 - 3) * 0.25;
    return k;
}();

// Gives the tests a running program, a fresh input file and the helpers that open and fill the
// sheets. The helpers return or act on the first visible sheet found, so a test cancels one sheet
// before it opens the next.
class ImageProcessingSheet : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        GetProcessDefaults()->SetLongParam(PRC_OVERWRITECONFIRM, 0);
        // WriteFile calls Pixel for the contents and returns an empty path on failure. The ASSERT
        // then ends the set-up, and googletest skips the test body, so no test runs against a file
        // that is not there.
        input = WriteFile(folder, QStringLiteral("in.kxd"), kW, kH, kFrames, X_UINT16, Pixel);
        ASSERT_FALSE(input.isEmpty());
        // Some tests further down expect the log to be empty or to hold exactly one text, so
        // messages from before the test body would make them fail.
        fw::MessageBoxService::ClearLog(); // the start-up's own notes
    }
    void TearDown() override
    {
        // A test that stops at an ASSERT leaves its sheet open, and TearDown still runs then. The
        // loop cancels sheet after sheet until none is visible; the pump lets the closing finish
        // before the next search.
        while (CpsImProc* s = OpenSheet()) {
            s->PressButton(fw::IDCANCEL);
            Pump(10);
        }
        ProgramTest::TearDown();
    }

    // The sheet of a Process menu item, opened as the user opens it.
    static CpsImProc* OpenFromMenu(UINT command)
    {
        QAction* item = MenuItem(command);
        if (!item || !item->isEnabled()) return nullptr;
        item->trigger();
        Pump(10);
        return OpenSheet();
    }
    // Searches the program's top-level widgets for one whose window object is a CpsImProc. The
    // visibility test leaves out a sheet that is closed but not yet destroyed; without it, a null
    // result could not stand for \"closed\", as several tests use it.
    static CpsImProc* OpenSheet()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = dynamic_cast<CpsImProc*>(fw::CWnd::FromHandlePermanent(w)); s && w->isVisible())
                return s;
        return nullptr;
    }
    // Text typed into an edit of a page and the edit left.
    static void Type(fw::CPropertyPage* page, UINT id, const QString& text)
    {
        page->GetSheet()->SetActivePage(page);
        page->SetDlgItemText(id, text);
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::WORD(id), fw::EN_KILLFOCUS),
                          reinterpret_cast<fw::LPARAM>(page->GetControl(id)));
    }
    // Fills in both file names and ends on the operation page, where the tests go on to set
    // controls. The input goes first, and each name is committed by Type before the next page is
    // shown.
    void Choose(CpsImProc* sheet, const QString& output)
    {
        Type(sheet->InputPage(), CppImProcIn::IDC_NAME, input);
        Type(sheet->OutputPage(), CppImProcOut::IDC_NAME, output);
        sheet->SetActivePage(sheet->OperationPage());
    }

    // Path of the native file that SetUp writes for each test, with pixels that follow Pixel.
    QString input;
};

// Works in two passes. The first records every row: open the sheet, drive it, apply, compare the
// pixels with the reference and the recorded lines with the wanted text, and keep a copy of the
// script that writes elsewhere. The second restarts the program and runs those copies. The rows
// array and the recorded list share their index, which holds because any ASSERT in the first pass
// ends the test before the second.
TEST_F(ImageProcessingSheet, EachSheetEqualsItsReferenceAndItsRecordingReplaysAloneInAFreshProgram)
{
    using Page = CppImProcBase;
    // One sheet setting to test. drive sets the operation page's controls, want computes the
    // reference for a single frame in doubles, and the test turns that into the output's number
    // type where needed.
    struct Row
    {
        const char* name;
        UINT command;
        std::function<void(Page*)> drive;
        std::function<cv::Mat(const cv::Mat&)> want;
        QStringList lines; // the operation object's recorded lines ("Obj2" its variable)
    };
    const QString lut = folder.filePath(QStringLiteral("table.txt"));
    {
        QFile f(lut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0 100\n2000 300\n4000 5000\n");
    }
    // The text ends with a line break, which filterLines trims before splitting; otherwise the
    // wanted lines would contain an empty one and the recorded block would not match.
    const QString kernel3 = QStringLiteral("Obj2.SetParam KERNELX, 3 ' Set kernel x size = 3\n"
                                           "Obj2.SetParam KERNELY, 3 ' Set kernel y size = 3\n");
    const QString display = QStringLiteral("Obj2.SetProcParam PRC_DISPLAYOUTPUT, True ' display the result");
    // Builds the lines of an operation that carries a 3 x 3 kernel: create the object, two sizes,
    // the array variable, SetKernel, display. The order counts, because the test looks for the
    // whole block as one piece of text.
    auto filterLines = [&](const char* progId, const char* array) {
        return QStringList{QStringLiteral("Dim Obj2: Set Obj2 = CreateObject(\"%1\")").arg(QLatin1String(progId))} +
               kernel3.trimmed().split(QLatin1Char('\n')) +
               QStringList{QStringLiteral("Dim Var1: Var1 = Array(%1) ' Define the kernel array").arg(QLatin1String(array)),
                           QStringLiteral("Obj2.SetKernel Var1 ' Set kernel array data"), display};
    };
    // Starts from the six filter lines and inserts two after the creation line, so operation and
    // iterations come before the kernel sizes. The second insert uses index 2 because the first
    // has already moved the rest down. The kernel, read row by row, has ones in its middle column:
    // a vertical line three pixels high.
    auto morphLines = [&](const char* progId, int operation, int iterations) {
        QStringList l = filterLines(progId, "0, 1, 0, 0, 1, 0, 0, 1, 0");
        l.insert(1, QStringLiteral("Obj2.SetParam MORPH_OPERATION, %1 ' 0 erode, 1 dilate, 2 open, 3 close").arg(operation));
        l.insert(2, QStringLiteral("Obj2.SetParam MORPH_ITERATIONS, %1 ' iterations of each step").arg(iterations));
        return l;
    };
    auto click = [](std::initializer_list<UINT> ids) {
        // The ids are copied into a vector because an initializer_list does not own its values;
        // they would be gone by the time the returned function runs inside the row loop.
        std::vector<UINT> all(ids);
        return [all](Page* p) {
            for (UINT id : all) p->ClickControl(id);
        };
    };
    // Adds an iteration count of 2 to the two clicks. The plain erode and dilate rows leave edit
    // 171 alone and expect the recorded count to be 1, so they also depend on what the page shows
    // when it opens.
    auto twice = [](UINT operation) {
        return [operation](Page* p) {
            p->ClickControl(103), p->ClickControl(operation);
            p->SetDlgItemText(171, QStringLiteral("2"));
        };
    };
    // Sets the range 0 to 3999 with groups of 400: 4000 / 400 gives the ten cells that the
    // Histogram reference is built for. Changing one of these numbers means changing Histogram and
    // histLines as well.
    auto hist = [](UINT type) {
        return [type](Page* p) {
            p->ClickControl(type);
            p->SetDlgItemText(457, QStringLiteral("0"));
            p->SetDlgItemText(483, QStringLiteral("3999"));
            p->SetDlgItemText(472, QStringLiteral("400"));
        };
    };
    auto histLines = [&](int type, const char* description) {
        return QStringList{QStringLiteral("Dim Obj2: Set Obj2 = CreateObject(\"Pellam32.ProcHistogram\")"),
                           QStringLiteral("Obj2.SetParam HISTOGRAM_OPERATIONS, %1 ' %2").arg(type).arg(QLatin1String(description)),
                           QStringLiteral("Obj2.SetParam HISTOGRAM_LOWVAL, 0 ' set min intensity range"),
                           QStringLiteral("Obj2.SetParam HISTOGRAM_HIGHVAL, 3999 ' set max intensity range"),
                           QStringLiteral("Obj2.SetParam HISTOGRAM_GROUP, 400 ' set group size"), display};
    };
    // math is 0 for averages and 1 for sums; direction is 0, 1 or 2 for x, y or z. The z reference
    // further down is one mean for each frame, so that output holds just two values.
    auto crossLines = [&](int math, const char* mathText, int direction, const char* directionText) {
        return QStringList{QStringLiteral("Dim Obj2: Set Obj2 = CreateObject(\"Pellam32.ProcCrossSect\")"),
                           QStringLiteral("Obj2.SetParam CROSS_MATHTYPE, %1 ' %2").arg(math).arg(QLatin1String(mathText)),
                           QStringLiteral("Obj2.SetParam CROSS_SECTION_TYPE, %1 ' %2").arg(direction).arg(QLatin1String(directionText)),
                           display};
    };
    // The numbers are formatted with QString::number, the same call that fills the grid cells, so
    // the array line is expected to repeat the typed text: -0.75, 0, 0.75 and so on, 25 values on
    // one line.
    const QStringList customLines = [&] {
        QStringList items;
        for (double v : kCustom5) items << QString::number(v);
        return QStringList{QStringLiteral("Dim Obj2: Set Obj2 = CreateObject(\"Pellam32.ProcFilter\")"),
                           QStringLiteral("Obj2.SetParam KERNELX, 5 ' Set kernel x size = 5"),
                           QStringLiteral("Obj2.SetParam KERNELY, 5 ' Set kernel y size = 5"),
                           QStringLiteral("Dim Var1: Var1 = Array(%1) ' Define the kernel array").arg(items.join(QStringLiteral(", "))),
                           QStringLiteral("Obj2.SetKernel Var1 ' Set kernel array data"), display};
    }();

    // Several rows share a menu command and differ only in the controls clicked, as the Laplacian
    // and Sobel rows do with 32827. In the open and close rows the object is created as ProcDilate
    // and ProcErode respectively, and the MORPH_OPERATION value 2 or 3 tells them from a plain
    // dilate or erode.
    const Row rows[] = {
        {"laplacian 1", 32827, click({107}), [](const cv::Mat& m) { return Correlate(m, {-1, -1, -1, -1, 8, -1, -1, -1, -1}); },
         filterLines("Pellam32.ProcFilter", "-1, -1, -1, -1, 8, -1, -1, -1, -1")},
        {"high pass 2", 32833, click({113}), [](const cv::Mat& m) { return Correlate(m, {0, -1, 0, -1, 5, -1, 0, -1, 0}); },
         filterLines("Pellam32.ProcFilter", "0, -1, 0, -1, 5, -1, 0, -1, 0")},
        {"low pass 3", 32834, click({118}),
         [](const cv::Mat& m) { return Correlate(m, {0.0625, 0.125, 0.0625, 0.125, 0.25, 0.125, 0.0625, 0.125, 0.0625}); },
         filterLines("Pellam32.ProcFilter", "0.0625, 0.125, 0.0625, 0.125, 0.25, 0.125, 0.0625, 0.125, 0.0625")},
        {"custom 5 x 5", 32962,
         [](Page* p) {
             // The second entry of the size list has to be chosen before the cells are filled: it
             // gives the grid its five rows and columns, and QTableWidget::item returns null for a
             // cell that does not exist.
             p->SelectControlItem(CppPEFilterMatrix::IDC_SIZE, 1);
             auto* grid = qobject_cast<QTableWidget*>(p->GetControl(CppPEFilterMatrix::IDC_GRID));
             // Cell positions follow the kernel's row order: index 7 goes to row 1, column 2.
             for (int i = 0; i < 25; ++i) grid->item(i / 5, i % 5)->setText(QString::number(kCustom5[size_t(i)]));
         },
         [](const cv::Mat& m) { return Correlate(m, kCustom5); }, customLines},
        {"sobel", 32827, click({110}),
         SobelMagnitude,
         filterLines("Pellam32.ProcSobel", "1, 1, 1, 1, 0, 1, 1, 1, 1")},
        {"erode | vert", 32831, click({103, 135}), [](const cv::Mat& m) { return VertMorph(m, cv::MORPH_ERODE, 1); },
         morphLines("Pellam32.ProcErode", 0, 1)},
        {"dilate | vert", 32831, click({103, 136}), [](const cv::Mat& m) { return VertMorph(m, cv::MORPH_DILATE, 1); },
         morphLines("Pellam32.ProcDilate", 1, 1)},
        {"open | vert twice", 32831, twice(137), [](const cv::Mat& m) { return VertMorph(m, cv::MORPH_OPEN, 2); },
         morphLines("Pellam32.ProcDilate", 2, 2)},
        {"close | vert twice", 32831, twice(138), [](const cv::Mat& m) { return VertMorph(m, cv::MORPH_CLOSE, 2); },
         morphLines("Pellam32.ProcErode", 3, 2)},
        {"x cross section averages", 32826, click({1877, 1881}),
         [](const cv::Mat& m) {
             cv::Mat r;
             // Dimension 0 collapses the 24 rows into one, leaving 32 column averages for each
             // frame.
             cv::reduce(m, r, 0, cv::REDUCE_AVG, CV_64F);
             return r;
         },
         crossLines(0, "use average", 0, "do X cross section")},
        {"y cross section sums", 32826, click({1876, 1882}),
         [](const cv::Mat& m) {
             cv::Mat r;
             // Dimension 1 collapses the columns and leaves 24 rows of one sum each; the reshape
             // below turns them into a single row of 24 without changing their order.
             cv::reduce(m, r, 1, cv::REDUCE_SUM, CV_64F);
             return r.reshape(1, 1);
         },
         crossLines(1, "use sum", 1, "do Y cross section")},
        {"z cross section averages", 32826, click({1877, 1883}),
         [](const cv::Mat& m) { return cv::Mat(1, 1, CV_64F, cv::Scalar(cv::mean(m)[0])); },
         crossLines(0, "use average", 2, "do Z cross section")},
        {"histogram", 32828, hist(124), [](const cv::Mat& m) { return Histogram(m, false); },
         histLines(0, "use normal histogram")},
        {"cumulative histogram", 32828, hist(125), [](const cv::Mat& m) { return Histogram(m, true); },
         histLines(1, "use cumulative histogram")},
        {"bin 2 x 2 every 3 columns", 32823,
         [](Page* p) {
             p->SetDlgItemText(458, QStringLiteral("2"));
             p->SetDlgItemText(473, QStringLiteral("2"));
             p->SetDlgItemText(479, QStringLiteral("1"));
             p->SetDlgItemText(484, QStringLiteral("0"));
         },
         BinTwoByTwoEveryThirdColumn,
         {QStringLiteral("Dim Obj2: Set Obj2 = CreateObject(\"Pellam32.ProcBinSkip\")"),
          QStringLiteral("Obj2.SetParam BINSKIP_AVGFLAG, 0 ' use average"),
          QStringLiteral("Obj2.SetParam BINSKIP_BINX, 2 ' set X bin size"),
          QStringLiteral("Obj2.SetParam BINSKIP_BINY, 2 ' set Y bin size"),
          QStringLiteral("Obj2.SetParam BINSKIP_SKIPX, 1 ' set X skip size"),
          QStringLiteral("Obj2.SetParam BINSKIP_SKIPY, 0 ' set Y skip size"), display}},
        {"threshold 2000", 32825,
         [](Page* p) {
             p->ClickControl(119);
             // The fraction has to survive into the recorded THRESHVAL line, although it changes
             // no pixel here.
             p->SetDlgItemText(456, QStringLiteral("2000.7"));
         },
         [](const cv::Mat& m) {
             cv::Mat out;
             // THRESH_TOZERO keeps values above the limit and sets the rest to 0. The pixels are
             // whole numbers, so 2000.0 selects the same ones as the typed 2000.7: 2000 becomes 0
             // and 2001 stays.
             cv::threshold(m, out, 2000.0, 0, cv::THRESH_TOZERO);
             return out;
         },
         {QStringLiteral("Dim Obj2: Set Obj2 = CreateObject(\"Pellam32.ProcClipThresh\")"),
          QStringLiteral("Obj2.SetParam CLIPFLAGS, 4 ' use threshold"),
          QStringLiteral("Obj2.SetParam THRESHVAL, 2000.7 ' set the threshold"), display}},
        {"look-up table of three lines", 32963,
         [lut](Page* p) {
             auto* page = dynamic_cast<CppLookUpTable*>(p);
             page->SetTextFile(lut);
             // Creating the binary table has to come before Apply, which refuses to run without
             // it. The recorded script only refers to LUT.bin and has no line that builds it, so
             // the replay after the restart uses the table left by this click.
             page->ClickControl(CppLookUpTable::IDC_CREATE);
         },
         [](const cv::Mat& m) {
             cv::Mat out = m.clone();
             for (int i = 0; i < m.rows * m.cols; ++i) out.at<double>(i) = Table(m.at<double>(i));
             return out;
         },
         {QStringLiteral("Dim Obj2: Set Obj2 = CreateObject(\"Pellam32.ProcLUT\")"),
          QStringLiteral("Obj2.SetParam LUT_PROCESS_MODE, 2 ' use the binary table LUT.bin"), display}},
    };

    // What the second pass needs from the first: the script to run, the file that script writes,
    // and the pixels the sheet itself produced.
    struct Recorded
    {
        QString script, replayed;
        std::vector<double> pixels;
    };
    std::vector<Recorded> recorded;
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Every row's wanted text starts again at Obj1, Obj2 and Var1, so the names handed out in
        // the previous row must not carry over.
        ui::ResetRecorderStateForTests();
        ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
        CpsImProc* sheet = OpenFromMenu(r.command);
        ASSERT_NE(sheet, nullptr);
        EXPECT_FALSE(CommandEnabledNow(r.command)) << "the command waits while its sheet is open";
        // The number n is raised only further down, when the replay's file is named, so out3 and
        // again3 belong to the same row.
        const QString out = folder.filePath(QStringLiteral("out%1.kxd").arg(n));
        Choose(sheet, out);
        r.drive(sheet->OperationPage());
        ASSERT_TRUE(sheet->PressButton(fw::ID_APPLY_NOW));
        Pump(10);
        // Recording stops before Cancel, so the text examined covers the opening, the settings and
        // the run, but not the closing of the sheet.
        const QString body = StopRecordingLines();
        sheet->PressButton(fw::IDCANCEL);
        Pump(10);
        EXPECT_TRUE(CommandEnabledNow(r.command)) << "closing enables the command again";

        std::vector<cv::Mat> want;
        for (int f = 1; f <= kFrames; ++f) {
            const cv::Mat w = r.want(Frame(f));
            // Histogram counts stay as they are, while other results pass through AsFloat. This
            // follows the output types in the recorded Run line, X_LONG for command 32828 and
            // X_FLOAT for the rest, so reference and file have the same precision.
            want.push_back(r.command == 32828 ? w : AsFloat(w));
        }
        const std::vector<double> got = OpenPixels(out), expected = Flatten(want);
        // The size is settled first, because the loop below indexes both lists. Over two frames a
        // filter gives 1536 values, the x section 64, the y section 48, the z section 2 and a
        // histogram 20.
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], expected[i], 1e-3) << i;

        // The input object, the operation object and Run, in that order.
        const QString inputBlock = QStringLiteral(
                                       "Dim Obj1: Set Obj1 = CreateObject(\"Pellam32.ProcInput\")\nObj1.Value = \"%1\"\n"
                                       "Obj1.XStart = 1\nObj1.XEnd = %2\nObj1.YStart = 1\nObj1.YEnd = %3\n"
                                       "Obj1.ZStart = 1\nObj1.ZEnd = %4\nObj1.DataType = X_UINT16\n")
                                       .arg(input)
                                       .arg(kW)
                                       .arg(kH)
                                       .arg(kFrames);
        // Passing both texts to a single arg call fills them in one pass, so a percent sign
        // followed by a digit in the path is not taken for the second placeholder.
        const QString run = QStringLiteral("Obj2.Run Obj1, \"%1\", %2 ' Run the math process\n")
                                .arg(out, QLatin1String(r.command == 32828 ? "X_LONG" : "X_FLOAT"));
        const QString expectedLines = inputBlock + r.lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + run;
        // Other recorded lines may stand before or after, but the input block, the operation's
        // lines and Run have to follow one another without a gap.
        EXPECT_TRUE(body.contains(expectedLines)) << body.toStdString() << "\nwanted\n" << expectedLines.toStdString();
        QString script = expectedLines;
        const QString again = folder.filePath(QStringLiteral("again%1.kxd").arg(n++));
        // The replay writes to a file of its own; otherwise the second pass could read the first
        // pass's output and succeed without having run. The line ends become CR LF only here,
        // after the comparison above, which uses plain LF.
        script.replace(out, again).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        recorded.push_back({script, again, got});
    }

    // The macros replayed in a fresh program with no sheet open: the same pixels.
    ExitProgram(app);
    StartProgram(app);
    // SetUp switched this off in the program that has just ended, so the restarted one is set
    // again before any script runs.
    GetProcessDefaults()->SetLongParam(PRC_OVERWRITECONFIRM, 0);
    for (size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(OpenSheet(), nullptr);
        QString shown;
        ASSERT_EQ(lumetra::test::RunVbScript(recorded[i].script, &shown), com::S_OK) << shown.toStdString();
        Pump(10);
        // The comparison is exact, unlike the 1e-3 allowed against the reference: script and sheet
        // are expected to run the same calculation, so even a last-digit difference counts.
        EXPECT_EQ(OpenPixels(recorded[i].replayed), recorded[i].pixels);
    }
}

// The input page's range bars: the arrows step by one, a page takes the reported position (0,
// limited to 1), the thumb takes its position; the range then limited to the file. The
// binning and histogram steppers add their step to their edit.
TEST_F(ImageProcessingSheet, RangeBarsAndRelativeSteppersMoveTheirValues)
{
    CpsImProc* sheet = OpenFromMenu(32823);
    ASSERT_NE(sheet, nullptr);
    const QString out = folder.filePath(QStringLiteral("binned.kxd"));
    Choose(sheet, out);
    CppImProcIn* in = sheet->InputPage();
    sheet->SetActivePage(in);
    auto bar = [&](UINT id) { return in->Control<QScrollBar>(id); };
    for (UINT id : {173u, 177u, 179u, 824u, 182u, 832u}) {
        ASSERT_NE(bar(id), nullptr) << id;
        EXPECT_EQ(bar(id)->minimum(), 0);
        // The bars' range is fixed at 0 to 512 and does not follow the file, so keeping a value
        // within 32 x 24 x 2 is up to the page and is checked separately below.
        EXPECT_EQ(bar(id)->maximum(), 512);
    }
    // The start opens at 1, and two clicks of the upper arrow take it to 3.
    bar(CppImProcIn::IDC_XSTART_BAR)->triggerAction(QAbstractSlider::SliderSingleStepSub); // up: +1
    bar(CppImProcIn::IDC_XSTART_BAR)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(in->GetDlgItemInt(CppImProcIn::IDC_XSTART), 3);
    bar(CppImProcIn::IDC_XEND_BAR)->triggerAction(QAbstractSlider::SliderSingleStepAdd); // down: -1
    EXPECT_EQ(in->GetDlgItemInt(CppImProcIn::IDC_XEND), kW - 1);
    bar(CppImProcIn::IDC_XEND_BAR)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // The end stands at 31 after the step down. The first step up brings it to 32, and the second
    // would give 33 but is held at the width.
    bar(CppImProcIn::IDC_XEND_BAR)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(in->GetDlgItemInt(CppImProcIn::IDC_XEND), kW) << "no end past the file";
    EXPECT_EQ(bar(CppImProcIn::IDC_XEND_BAR)->value(), 0) << "the bar stays put";
    // The thumb dragged to 20 and let go: the value follows it and the bar springs back.
    QScrollBar* yEnd = bar(CppImProcIn::IDC_YEND_BAR);
    // QAbstractSlider sends sliderMoved only while the slider is marked as held down, so this
    // comes before the position is set.
    yEnd->setSliderDown(true);
    yEnd->setSliderPosition(20);
    EXPECT_EQ(in->GetDlgItemInt(CppImProcIn::IDC_YEND), 20);
    yEnd->setSliderDown(false);
    // Letting go returns the bar to 0, and that movement must not be taken for a new position: the
    // value has to stay 20.
    EXPECT_EQ(in->GetDlgItemInt(CppImProcIn::IDC_YEND), 20);
    EXPECT_EQ(yEnd->value(), 0);
    // A page up reports position 0: the start becomes 1.
    bar(CppImProcIn::IDC_ZSTART_BAR)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    bar(CppImProcIn::IDC_ZSTART_BAR)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // From 1, two steps up would give 3; the file has two frames, so the start stays at 2.
    EXPECT_EQ(in->GetDlgItemInt(CppImProcIn::IDC_ZSTART), kFrames) << "no start past the file";
    bar(CppImProcIn::IDC_ZSTART_BAR)->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(in->GetDlgItemInt(CppImProcIn::IDC_ZSTART), 1);
    // A start typed but not left counts before the arrow; an end dragged below it is raised.
    in->SetDlgItemText(CppImProcIn::IDC_YSTART, QStringLiteral("4"));
    bar(CppImProcIn::IDC_YSTART_BAR)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(in->GetDlgItemInt(CppImProcIn::IDC_YSTART), 5);
    // The start is now 5. Dragging the end to 2 would turn the range round, so it is raised to 5.
    yEnd->setSliderDown(true);
    yEnd->setSliderPosition(2);
    EXPECT_EQ(in->GetDlgItemInt(CppImProcIn::IDC_YEND), 5);
    // Back to 20, so that the run further down covers rows 5 to 20.
    yEnd->setSliderPosition(20);
    yEnd->setSliderDown(false);

    // Binning: x bin up 1 from 1, y skip down stays 0, x skip up 10 at once after 3 seconds held.
    CppImProcBase* bin = sheet->OperationPage();
    sheet->SetActivePage(bin);
    // The page can open with sizes stored by an earlier use, so all four edits get known values
    // before the steppers add to them.
    bin->SetDlgItemText(CppImProcBinning::IDC_BINX, QStringLiteral("1"));
    bin->SetDlgItemText(CppImProcBinning::IDC_BINY, QStringLiteral("1"));
    bin->SetDlgItemText(CppImProcBinning::IDC_SKIPX, QStringLiteral("0"));
    bin->SetDlgItemText(CppImProcBinning::IDC_SKIPY, QStringLiteral("0"));
    fw::CSpinStepper* binX = bin->Stepper(CppImProcBinning::IDC_BINX_SPIN);
    ASSERT_NE(binX, nullptr);
    // The wide range on both sides of 0 and the return to position 0 go together: the stepper
    // reports only a change, and the page adds it to the edit. Without the return, the second step
    // would carry the first one along.
    EXPECT_EQ(binX->GetRangeMin(), -32767);
    EXPECT_EQ(binX->GetRangeMax(), 32767);
    binX->Step(+1);
    EXPECT_EQ(bin->GetDlgItemText(CppImProcBinning::IDC_BINX), QStringLiteral("2"));
    EXPECT_EQ(binX->GetPos32(), 0) << "the stepper starts from 0 again";
    bin->Stepper(CppImProcBinning::IDC_BINY_SPIN)->Step(-1);
    EXPECT_EQ(bin->GetDlgItemText(CppImProcBinning::IDC_BINY), QStringLiteral("1")) << "bins stay at least 1";
    bin->Stepper(CppImProcBinning::IDC_SKIPY_SPIN)->Step(-1);
    EXPECT_EQ(bin->GetDlgItemText(CppImProcBinning::IDC_SKIPY), QStringLiteral("0")) << "skips stay at least 0";
    // The second argument is the time the button has been held, in milliseconds: past 3000 a step
    // is worth 10, so 0 becomes 10.
    bin->Stepper(CppImProcBinning::IDC_SKIPX_SPIN)->Step(+1, 3500);
    EXPECT_EQ(bin->GetDlgItemText(CppImProcBinning::IDC_SKIPX), QStringLiteral("10"));
    // After 6500 ms the step down from 10 ends at 0. As skips stop at 0, this shows only that the
    // step is at least 10, not how large it is.
    bin->Stepper(CppImProcBinning::IDC_SKIPX_SPIN)->Step(-1, 6500);
    EXPECT_EQ(bin->GetDlgItemText(CppImProcBinning::IDC_SKIPX), QStringLiteral("0"));
    // Leaves a skip of 1, so with the bin of 2 a block starts at every third column in the run
    // below.
    bin->Stepper(CppImProcBinning::IDC_SKIPX_SPIN)->Step(+1);

    // Apply: x 3..32 (30 columns) in blocks of 2 + skip 1, y 5..20 (16 strips) in blocks of 1,
    // both frames: 10 x 16 x 2.
    const int before = GetDataWindowCount();
    ASSERT_TRUE(sheet->PressButton(fw::ID_APPLY_NOW));
    Pump(10);
    EXPECT_EQ(GetDataWindowCount(), before + 1) << "the result is shown";
    const std::vector<double> got = OpenPixels(out);
    // 30 columns in steps of 3 give 10 blocks, 16 rows stay 16, and there are 2 frames: 10 * 16 *
    // 2 = 320.
    ASSERT_EQ(got.size(), 320u);
    const cv::Mat f1 = Frame(1);
    // x = 3 and y = 5 counted from 1 are column 2 and row 4 counted from 0. The first block adds
    // columns 2 and 3 of that row: 2118 + 2037 = 4155.
    EXPECT_EQ(got[0], f1.at<double>(4, 2) + f1.at<double>(4, 3));
    // A result row has 10 values, so index 11 is the second block of the second row: one row
    // further down and three columns to the right, at columns 5 and 6.
    EXPECT_EQ(got[11], f1.at<double>(5, 5) + f1.at<double>(5, 6));
    sheet->PressButton(fw::IDCANCEL);
    Pump(10);

    // Histogram: low and high step freely, the group never reaches 0.
    sheet = OpenFromMenu(32828);
    ASSERT_NE(sheet, nullptr);
    CppImProcBase* hist = sheet->OperationPage();
    sheet->SetActivePage(hist);
    // Known starting values again, with the group already at its lowest, so the first step down
    // tests the limit directly.
    hist->SetDlgItemText(CppImProcHist::IDC_LOW, QStringLiteral("0"));
    hist->SetDlgItemText(CppImProcHist::IDC_GROUP, QStringLiteral("1"));
    hist->Stepper(CppImProcHist::IDC_LOW_SPIN)->Step(-1);
    EXPECT_EQ(hist->GetDlgItemText(CppImProcHist::IDC_LOW), QStringLiteral("-1"));
    hist->Stepper(CppImProcHist::IDC_GROUP_SPIN)->Step(-1);
    EXPECT_EQ(hist->GetDlgItemText(CppImProcHist::IDC_GROUP), QStringLiteral("1"));
    hist->Stepper(CppImProcHist::IDC_GROUP_SPIN)->Step(+1);
    // Reads the page's own field and not the edit, so a stepper that changed only the text would
    // be caught here.
    EXPECT_EQ(dynamic_cast<CppImProcHist*>(hist)->group, 2);
}

// "Display Result" off closes the result; the toolbar's Sobel and Histogram run on the active
// window's frame and give what the sheets give.
TEST_F(ImageProcessingSheet, DisplayResultOffLeavesNoWindowAndTheToolbarRunsTheActiveFrame)
{
    CpsImProc* sheet = OpenFromMenu(32834);
    ASSERT_NE(sheet, nullptr);
    Choose(sheet, folder.filePath(QStringLiteral("hidden.kxd")));
    sheet->SetActivePage(sheet->OutputPage());
    // The click reverses the check box, so this relies on it being on when the sheet opens.
    sheet->OutputPage()->ClickControl(CppImProcOut::IDC_DISPLAY);
    const int before = GetDataWindowCount();
    ASSERT_TRUE(sheet->PressButton(fw::ID_APPLY_NOW));
    Pump(10);
    EXPECT_EQ(GetDataWindowCount(), before);
    // A window count that stays the same could still leave a document loaded without a window, so
    // the document is looked up by its path as well.
    EXPECT_EQ(CPellamDoc::FindOpenDocumentByPath(folder.filePath(QStringLiteral("hidden.kxd"))), nullptr);
    sheet->PressButton(fw::IDCANCEL);
    Pump(10);

    ASSERT_NE(app->OpenDocumentFile(input), nullptr);
    Pump(20);
    ASSERT_TRUE(CommandEnabledNow(CpsImProc::kSobelToolbarCommand));
    ASSERT_TRUE(CommandEnabledNow(CpsImProc::kHistogramToolbarCommand));
    const QString sobel = folder.filePath(QStringLiteral("sobel.kxd"));
    // No output page takes part, so the file name has to be in the defaults before the command is
    // sent.
    GetProcessDefaults()->SetStringParam(PRC_OUTFILENAME, sobel);
    MainFrame->SendMessage(fw::WM_COMMAND, CpsImProc::kSobelToolbarCommand, 0);
    Pump(10);
    const cv::Mat want = AsFloat(SobelMagnitude(Frame(1)));
    const std::vector<double> got = OpenPixels(sobel);
    // The input has two frames but only the one shown is processed, so 768 values are expected and
    // not 1536.
    ASSERT_EQ(got.size(), size_t(kW * kH)) << "the cursor's frame only";
    for (int i = 0; i < kW * kH; ++i) ASSERT_NEAR(got[size_t(i)], want.at<double>(i), 1e-3) << i;

    // The Sobel run may have put another window in front. The histogram works on whichever window
    // is active, so the input's own window is brought back first.
    for (int i = 0; i < GetDataWindowCount(); ++i)
        if (CSplitFrame* w = GetDataWindowAt(i); w->GetDataDocument()->GetPathName() == input) MainFrame->MDIActivate(w);
    Pump(10);
    ASSERT_TRUE(CommandEnabledNow(CpsImProc::kHistogramToolbarCommand));
    const QString histogram = folder.filePath(QStringLiteral("histogram.kxd"));
    GetProcessDefaults()->SetStringParam(PRC_OUTFILENAME, histogram);
    MainFrame->SendMessage(fw::WM_COMMAND, CpsImProc::kHistogramToolbarCommand, 0);
    Pump(10);
    const std::vector<double> counts = OpenPixels(histogram);
    // One cell for each value from 1 to 65535, with value v in cell v - 1: the pixel 648 is
    // counted in cell 647. A value of 0 has no cell.
    ASSERT_EQ(counts.size(), 65535u);
    // Frame 1 has a single pixel of 0, at index 8, since 9 * 7919 + 104729 = 176000. It is left
    // out, so the 768 pixels give 767 counts, and the test also covers how 0 is treated.
    std::vector<double> hand(65535, 0.0);
    for (int i = 0; i < kW * kH; ++i)
        if (Pixel(1, i) >= 1) hand[size_t(Pixel(1, i)) - 1] += 1;
    EXPECT_EQ(counts, hand);
    EXPECT_EQ(OpenSheet(), nullptr) << "the toolbar's sheets are gone";
}

// An acquired image not saved yet is the input of the sheets and of the toolbar's Sobel and
// Histogram, as a saved one is: the result is computed from the document's own pixels.
TEST_F(ImageProcessingSheet, AnUnsavedAcquiredImageIsTheInputOfTheSheetsAndTheToolbar)
{
    ASSERT_EQ(appsvc::ExperimentSettings()->SetParam(ostrel::EXP_SEQUENTS, 1), 0);
    ASSERT_EQ(appsvc::ExperimentSettings()->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
    MainFrame->SendMessage(fw::WM_COMMAND, 32785, 0); // "&Acquire"
    // The menu command may return before the run is under way, so the run is seen to start before
    // its document is read from the run state.
    ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run started";
    RunState& run = GetRunState();
    CPellamDoc* acquired = run.document;
    ASSERT_NE(acquired, nullptr);
    // The end of the controller is not enough: the run's thread has to be gone and the document
    // released, so that nothing is still writing to the image when its pixels are read.
    ASSERT_TRUE(
        PumpUntil([&] { return !IsAnyControllerRunning() && run.thread == 0 && !run.documentHeld; }, 30000));
    ASSERT_TRUE(acquired->GetPathName().isEmpty()) << "the run was saved: nothing to show";
    for (int i = 0; i < GetDataWindowCount(); ++i)
        if (CSplitFrame* w = GetDataWindowAt(i); w->GetDataDocument() == acquired) MainFrame->MDIActivate(w);
    Pump(10);
    // The size comes from the document, since an acquired image need not have the 32 x 24 of the
    // fixture's file.
    int32_t x = 0, y = 0;
    acquired->GetParam(DM_XDIM, x);
    acquired->GetParam(DM_YDIM, y);
    // OpenCV takes rows first, so the height comes before the width.
    cv::Mat pixels(y, x, CV_64F);
    // Frame numbers count from 1 here, as do the column and row given to GetPixel below: index 0
    // is (1, 1) and index x is (1, 2).
    CDataBlock* block = acquired->GetFramePointer(1, FALSE);
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < x * y; ++i)
        pixels.at<double>(i) = GetPixel(block, i % x + 1, i / x + 1);

    // The sheet's input page names the document.
    CpsImProc* sheet = OpenFromMenu(32834);
    ASSERT_NE(sheet, nullptr);
    sheet->SetActivePage(sheet->InputPage());
    // An unsaved document has an empty path, so the name box has to show its title instead.
    EXPECT_EQ(sheet->InputPage()->GetDlgItemText(CppImProcIn::IDC_NAME), acquired->GetTitle());
    sheet->PressButton(fw::IDCANCEL);
    Pump(10);

    ASSERT_TRUE(CommandEnabledNow(CpsImProc::kSobelToolbarCommand));
    const QString sobel = folder.filePath(QStringLiteral("sobel.kxd"));
    GetProcessDefaults()->SetStringParam(PRC_OUTFILENAME, sobel);
    MainFrame->SendMessage(fw::WM_COMMAND, CpsImProc::kSobelToolbarCommand, 0);
    Pump(10);
    const cv::Mat want = AsFloat(SobelMagnitude(pixels));
    const std::vector<double> got = OpenPixels(sobel);
    ASSERT_EQ(got.size(), size_t(x) * size_t(y)) << "the toolbar's Sobel refused the unsaved image";
    // Counts the differing pixels and checks the total once, so a wrong result gives one line with
    // the extent of the difference and not one failure for each pixel.
    std::size_t differ = 0;
    for (int i = 0; i < x * y; ++i)
        differ += std::abs(got[size_t(i)] - want.at<double>(i)) > 1e-3;
    EXPECT_EQ(differ, 0u);

    // The result of Sobel may now be in front, so the acquired image is made active again before
    // the histogram command.
    for (int i = 0; i < GetDataWindowCount(); ++i)
        if (CSplitFrame* w = GetDataWindowAt(i); w->GetDataDocument() == acquired) MainFrame->MDIActivate(w);
    Pump(10);
    const QString histogram = folder.filePath(QStringLiteral("histogram.kxd"));
    GetProcessDefaults()->SetStringParam(PRC_OUTFILENAME, histogram);
    MainFrame->SendMessage(fw::WM_COMMAND, CpsImProc::kHistogramToolbarCommand, 0);
    Pump(10);
    const std::vector<double> counts = OpenPixels(histogram);
    ASSERT_EQ(counts.size(), 65535u) << "the toolbar's Histogram refused the unsaved image";
    // Same layout as the histogram of the file above: value v goes to cell v - 1. Acquired pixels
    // are not limited to Pixel's range, so the loop below also checks the upper end before it uses
    // the value as an index.
    std::vector<double> hand(65535, 0.0);
    for (int i = 0; i < x * y; ++i)
        if (const double v = pixels.at<double>(i); v >= 1 && v <= 65535) hand[size_t(v) - 1] += 1;
    EXPECT_EQ(counts, hand);
    EXPECT_TRUE(acquired->GetPathName().isEmpty()) << "processing saved the input";
}

// A run the object refuses is reported with the processing texts, opens nothing and records nothing.
TEST_F(ImageProcessingSheet, ARefusedRunShowsItsMessageAndOpensNothing)
{
    CpsImProc* sheet = OpenFromMenu(32834);
    ASSERT_NE(sheet, nullptr);
    const int before = GetDataWindowCount();
    // Reads the log anew at every call, so each check sees the messages added since the last one.
    const auto messages = [this] {
        QStringList texts;
        for (const auto& r : boxes.Log())
            texts << r.text;
        return texts;
    };
    // The output is filled in first, so that typing the empty input name leaves the input page
    // active; the check after Apply expects to find it there still.
    Type(sheet->OutputPage(), CppImProcOut::IDC_NAME, folder.filePath(QStringLiteral("none.kxd")));
    Type(sheet->InputPage(), CppImProcIn::IDC_NAME, QString());
    sheet->PressButton(fw::ID_APPLY_NOW);
    Pump(10);
    ASSERT_EQ(sheet->GetActivePage(), sheet->InputPage());
    EXPECT_TRUE(sheet->GetDlgItem(CpsImProc::IDC_MOUSE)->IsWindowEnabled())
        << "Mouse stays with the input page";
    EXPECT_TRUE(messages().contains(QStringLiteral("A Valid Name For Input File 'A' Must Be Provided")))
        << messages().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(sheet->RecordedOutput().isEmpty());

    // The file goes after the page loaded it.
    const QString gone = folder.filePath(QStringLiteral("gone.kxd"));
    // The name is entered while the copy exists, so the page accepts it, and only the run itself
    // meets the absent file.
    ASSERT_TRUE(QFile::copy(input, gone));
    Type(sheet->InputPage(), CppImProcIn::IDC_NAME, gone);
    ASSERT_TRUE(QFile::remove(gone));
    sheet->PressButton(fw::ID_APPLY_NOW);
    Pump(10);
    EXPECT_TRUE(messages().contains(QStringLiteral("Cannot Open Input File 'A'")))
        << messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(GetDataWindowCount(), before);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("none.kxd"))));
    sheet->PressButton(fw::IDCANCEL);
    Pump(10);

    // The look-up table before any "Create Binary LUT".
    QFile::remove(QString::fromStdString(custfilt::WritePathOf(custfilt::kLookUpTableNameId)));
    sheet = OpenFromMenu(32963);
    ASSERT_NE(sheet, nullptr);
    Choose(sheet, folder.filePath(QStringLiteral("none.kxd")));
    sheet->PressButton(fw::ID_APPLY_NOW);
    Pump(10);
    EXPECT_TRUE(messages().contains(
        QStringLiteral("Cannot Read The Binary LUT File LUT.bin: Use Create Binary LUT First")))
        << messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(GetDataWindowCount(), before);
    sheet->PressButton(fw::IDCANCEL);
    Pump(10);

    // An edit holding no number stops the run with its name; nothing is read as 0.
    struct Case
    {
        UINT command, edit;
        const char* text;
        const char* message;
    } cases[] = {{32828, CppImProcHist::IDC_HIGH, "abc", "Invalid High Value"},
                 {32828, CppImProcHist::IDC_GROUP, "", "Invalid Group Value"},
                 {32823, CppImProcBinning::IDC_BINX, "x2", "Invalid X Bin Size Value"},
                 {32831, CppImProcMorph::IDC_ITERATIONS, "5000", "Invalid Iterations Value"}};
    for (const Case& c : cases) {
        sheet = OpenFromMenu(c.command);
        ASSERT_NE(sheet, nullptr) << c.message;
        Choose(sheet, folder.filePath(QStringLiteral("none.kxd")));
        // The text is set without the notice for leaving the edit, so Apply itself has to read and
        // check it.
        sheet->OperationPage()->SetDlgItemText(c.edit, QString::fromLatin1(c.text));
        sheet->PressButton(fw::ID_APPLY_NOW);
        Pump(10);
        // Compares only the newest message, because those of the earlier refusals are still in the
        // log. The empty case is handled first, as back() on an empty list is undefined.
        EXPECT_EQ(messages().isEmpty() ? QString() : messages().back(), QString::fromLatin1(c.message));
        EXPECT_EQ(GetDataWindowCount(), before) << c.message;
        EXPECT_TRUE(sheet->RecordedOutput().isEmpty()) << c.message;
        sheet->PressButton(fw::IDCANCEL);
        Pump(10);
    }
}

// The Image Math tool, opened by its menu item; null when it does not open.
CpProcMathSheet* OpenImageMath()
{
    QAction* item = MenuItem(CpProcMathFrame::kCommand);
    if (!item || !item->isEnabled()) return nullptr;
    item->trigger();
    Pump(10);
    return CpProcMathFrame::Current() ? CpProcMathFrame::Current()->Sheet() : nullptr;
}

// Every sheet with an Apply button, opened by its menu item and walked through its pages by
// their tabs. Where Apply runs a tool (the image-processing sheets, Image Math) it is usable on
// every page, there and back, and a click on it runs the tool into the output named on the
// output page; photon estimation's Apply applies its settings once a change lights it.
TEST_F(ImageProcessingSheet, EverySheetWithApplyKeepsItUsableOnEveryPageAndRuns)
{
    const QString lut = folder.filePath(QStringLiteral("table.txt"));
    {
        QFile f(lut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0 100\n2000 300\n4000 5000\n");
    }
    const std::pair<const char*, UINT> sheets[] = {
        {"Edge Enhancement", 32827},      {"Sharpening", 32833}, {"Custom Filter", 32962},
        {"Look Up Table", 32963},         {"Smoothing", 32834},  {"Morphological", 32831},
        {"Cross Section", 32826},         {"Histogram", 32828},  {"Binning and Skipping", 32823},
        {"Threshold and Clipping", 32825}};
    int n = 0;
    for (const auto& [name, command] : sheets) {
        SCOPED_TRACE(name);
        CpsImProc* sheet = OpenFromMenu(command);
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(ActivateWindowOf(sheet->GetSafeHwnd()));
        const int pages = sheet->GetPageCount();
        // The tabs are addressed by number below: 0 is the input page, 1 the operation and 2 the
        // output.
        ASSERT_EQ(pages, 3);
        EXPECT_TRUE(ApplyUsable(*sheet)) << "on opening";
        UserType(sheet->InputPage()->GetControl(CppImProcIn::IDC_NAME), input);
        UserKey(Qt::Key_Tab);
        ASSERT_TRUE(UserClickTab(*sheet, 2));
        EXPECT_TRUE(ApplyUsable(*sheet)) << "on the output page";
        const QString out = folder.filePath(QStringLiteral("every%1.kxd").arg(n++));
        UserType(sheet->OutputPage()->GetControl(CppImProcOut::IDC_NAME), out);
        UserKey(Qt::Key_Tab);
        ASSERT_TRUE(UserClickTab(*sheet, 0));
        EXPECT_TRUE(ApplyUsable(*sheet)) << "back on the input page";
        ASSERT_TRUE(UserClickTab(*sheet, 1));
        EXPECT_TRUE(ApplyUsable(*sheet)) << "on the operation page";
        // Only the look-up table needs preparation: without its binary table the run is refused,
        // as the test above shows. The other sheets run with the settings they open with.
        if (auto* table = dynamic_cast<CppLookUpTable*>(sheet->OperationPage())) {
            table->SetTextFile(lut);
            UserClick(table->GetControl(CppLookUpTable::IDC_CREATE));
            EXPECT_TRUE(ApplyUsable(*sheet)) << "after Create Binary LUT";
        }
        UserClick(sheet->GetButton(fw::ID_APPLY_NOW));
        Pump(10);
        EXPECT_TRUE(QFile::exists(out)) << boxes.Log().size();
        // The existence of the file does not show that the run finished, so its pixels are read
        // too.
        EXPECT_FALSE(OpenPixels(out).empty());
        EXPECT_TRUE(ApplyUsable(*sheet)) << "after the run";
        UserClick(sheet->GetButton(fw::IDCANCEL));
        Pump(10);
        EXPECT_EQ(OpenSheet(), nullptr);
    }

    // Image Math: A, Operation, B and C, the same way.
    CpProcMathSheet* math = OpenImageMath();
    ASSERT_NE(math, nullptr);
    ASSERT_TRUE(ActivateWindowOf(math->GetSafeHwnd()));
    UserType(math->pageA.GetControl(1851), input);
    UserKey(Qt::Key_Tab);
    // Goes forward to the last page, back to the first and then jumps to the third, so moves in
    // both directions and over more than one tab are covered.
    for (int page : {1, 2, 3, 0, 2}) {
        ASSERT_TRUE(UserClickTab(*math, page));
        EXPECT_TRUE(ApplyUsable(*math)) << "Image Math page " << page;
    }
    ASSERT_TRUE(UserClickTab(*math, 3));
    const QString out = folder.filePath(QStringLiteral("math.kxd"));
    // No Tab key follows here: the click on another tab takes the focus from the edit, and the
    // name has to be stored by that alone for the file to appear.
    UserType(math->pageC.GetControl(1913), out);
    ASSERT_TRUE(UserClickTab(*math, 1));
    UserClick(math->GetButton(fw::ID_APPLY_NOW));
    Pump(10);
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_TRUE(ApplyUsable(*math));
    QStringList texts;
    for (const auto& r : boxes.Log())
        texts << r.text;
    // Page B is left as it opened. The empty log shows that the sheets and Image Math ran through
    // without a single message since SetUp.
    EXPECT_TRUE(texts.isEmpty()) << texts.join(QLatin1Char('|')).toStdString();
    math->Frame().SendMessage(fw::WM_CLOSE);
    Pump(10);
    // Photon estimation (Experiment Setup, Processes, "Setup..."): its Apply applies settings,
    // so a change lights it, it stays lit on every page, and it writes what the page shows.
    QAction* setup = MenuItem(cmd::ExperimentSetup);
    ASSERT_TRUE(setup && setup->isEnabled());
    setup->trigger();
    Pump(10);
    CpsExpSet* experiment = CpsExpSet::OpenSheet();
    ASSERT_NE(experiment, nullptr);
    ASSERT_TRUE(ActivateWindowOf(experiment->GetSafeHwnd()));
    CppExpSetProcess* processes = nullptr;
    // Finds the page by its type and not by a fixed number; the loop ends once a page matches, and
    // that page's tab is clicked.
    for (int i = 0; i < experiment->GetPageCount() && !processes; ++i)
        if ((processes = dynamic_cast<CppExpSetProcess*>(experiment->GetPage(i))))
            ASSERT_TRUE(UserClickTab(*experiment, i));
    ASSERT_NE(processes, nullptr);
    // A click reverses the check box, so it is clicked only when it is off.
    if (!processes->IsDlgButtonChecked(CppExpSetProcess::IDC_PHOTON))
        UserClick(processes->GetControl(CppExpSetProcess::IDC_PHOTON));
    bool walked = false;
    // The two starting values differ on purpose of the comparison at the end: if the function
    // below stops early, -1 against 0 fails.
    double shown = 0, stored = -1;
    // Clicking the setup button opens a modal sheet, and that click does not return until the
    // sheet is closed. The steps are therefore queued beforehand and run inside the sheet's own
    // event loop. The captured locals stay alive, since the test waits in the click meanwhile.
    QTimer::singleShot(0, [&] {
        auto* photon = dynamic_cast<CpsPhotonEstimation*>(
            fw::CWnd::FromHandlePermanent(QApplication::activeModalWidget()));
        if (!photon) return ADD_FAILURE() << "no photon-estimation sheet";
        // Reported without leaving the function: an early return from here on would skip the
        // Cancel at its end, and the modal sheet would keep the test waiting.
        if (!ActivateWindowOf(photon->GetSafeHwnd())) ADD_FAILURE() << "the sheet does not take the keyboard";
        UserType(photon->SetupPage()->GetControl(CppPESetup::IDC_MAX_TIME), QStringLiteral("12.5"));
        UserKey(Qt::Key_Tab);
        EXPECT_TRUE(ApplyUsable(*photon)) << "a time typed lights Apply";
        for (int page = 1; page < photon->GetPageCount(); ++page) {
            EXPECT_TRUE(UserClickTab(*photon, page));
            EXPECT_TRUE(ApplyUsable(*photon)) << "photon page " << page;
        }
        EXPECT_TRUE(UserClickTab(*photon, 0));
        // Takes the value as the page shows it after the edit was left, so the final comparison
        // still holds if the page formats or limits the typed 12.5.
        shown = photon->SetupPage()->GetDlgItemText(CppPESetup::IDC_MAX_TIME).toDouble();
        UserClick(photon->GetButton(fw::ID_APPLY_NOW));
        // Read before Cancel, so the stored value can only come from Apply.
        appsvc::ExperimentSettings()->GetDoubleParam(EXP_PHOTON_MAXTIME, &stored);
        EXPECT_FALSE(ApplyUsable(*photon)) << "nothing left to apply";
        walked = true;
        photon->PressButton(fw::IDCANCEL);
    });
    UserClick(processes->GetControl(CppExpSetProcess::IDC_PHOTON_SETUP));
    Pump(10);
    EXPECT_TRUE(walked);
    EXPECT_EQ(stored, shown);
    experiment->PressButton(fw::IDCANCEL);
    Pump(10);
}

// A result whose folder does not exist is refused with a message naming the folder, and
// nothing is written, neither there nor in the working folder. Each tool's output box starts
// from that tool's own last output: a name typed on Image Math's C page is not Smoothing's.
TEST_F(ImageProcessingSheet, AMissingOutputFolderIsRefusedAndEachToolStartsFromItsOwnOutput)
{
    // An empty folder becomes the working folder, so a result that fell back to a relative path
    // would be seen there at once.
    const QString work = folder.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));
    // Puts the previous working folder back when the test function ends in any way, including the
    // early return of a failed ASSERT; otherwise the tests that follow would run in this test's
    // folder.
    struct Restore
    {
        QString path;
        ~Restore() { QDir::setCurrent(path); }
    } restore{previous};
    auto messages = [this] {
        QStringList texts;
        for (const auto& r : boxes.Log())
            texts << r.text;
        return texts;
    };
    // An absent folder also gives an empty list, so this cannot show that the folder was not
    // created; the tests below check that separately with QFileInfo::exists.
    auto nothingIn = [](const QString& path) {
        return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
    };

    // A name typed on Image Math's C page, and the tool closed.
    CpProcMathSheet* math = OpenImageMath();
    ASSERT_NE(math, nullptr);
    ASSERT_TRUE(ActivateWindowOf(math->GetSafeHwnd()));
    ASSERT_TRUE(UserClickTab(*math, 3));
    UserType(math->pageC.GetControl(1913), QStringLiteral("sub.KXD"));
    UserKey(Qt::Key_Tab);
    ASSERT_TRUE(math->pageC.hasOutputName);
    // Only a bare name was typed. The full path made from it is kept here, to be compared after
    // the tool is opened again; the tool is left with Cancel, so the name has to be remembered
    // without a run.
    const QString mathOutput = math->pageC.fullPath;
    UserClick(math->GetButton(fw::IDCANCEL));
    Pump(10);
    ASSERT_EQ(CpProcMathFrame::Current(), nullptr);

    // Smoothing starts with an empty box, and refuses an output in a missing folder.
    CpsImProc* smoothing = OpenFromMenu(32834);
    ASSERT_NE(smoothing, nullptr);
    ASSERT_TRUE(ActivateWindowOf(smoothing->GetSafeHwnd()));
    ASSERT_TRUE(UserClickTab(*smoothing, 2));
    EXPECT_EQ(smoothing->OutputPage()->GetDlgItemText(CppImProcOut::IDC_NAME), QString());
    ASSERT_TRUE(UserClickTab(*smoothing, 0));
    UserType(smoothing->InputPage()->GetControl(CppImProcIn::IDC_NAME), input);
    UserKey(Qt::Key_Tab);
    ASSERT_TRUE(UserClickTab(*smoothing, 2));
    // Two levels are absent, x and the folder inside it, so creating only the last one would not
    // have been enough either.
    const QString missing = folder.filePath(QStringLiteral("x/nonexist"));
    UserType(smoothing->OutputPage()->GetControl(CppImProcOut::IDC_NAME),
             missing + QStringLiteral("/smoothR.tif"));
    UserKey(Qt::Key_Tab);
    const int windows = GetDataWindowCount();
    UserClick(smoothing->GetButton(fw::ID_APPLY_NOW));
    Pump(10);
    // Comparing the complete list demands exactly one message, and its text names the folder, not
    // the file.
    EXPECT_EQ(messages(),
              QStringList{
                  QStringLiteral("The folder %1 does not exist. The result was not written.").arg(missing)});
    EXPECT_TRUE(nothingIn(work)) << QDir(work).entryList().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(GetDataWindowCount(), windows) << "no result window";

    // A folder that exists: the run goes, and Smoothing keeps its own name.
    const QString smoothed = folder.filePath(QStringLiteral("smooth.kxd"));
    UserType(smoothing->OutputPage()->GetControl(CppImProcOut::IDC_NAME), smoothed);
    UserKey(Qt::Key_Tab);
    UserClick(smoothing->GetButton(fw::ID_APPLY_NOW));
    Pump(10);
    EXPECT_TRUE(QFile::exists(smoothed));
    UserClick(smoothing->GetButton(fw::IDCANCEL));
    Pump(10);
    smoothing = OpenFromMenu(32834);
    ASSERT_NE(smoothing, nullptr);
    ASSERT_TRUE(UserClickTab(*smoothing, 2));
    // The full path was typed, but the reopened box shows only the file name.
    EXPECT_EQ(smoothing->OutputPage()->GetDlgItemText(CppImProcOut::IDC_NAME), QStringLiteral("smooth.kxd"));
    UserClick(smoothing->GetButton(fw::IDCANCEL));
    Pump(10);
    CpsImProc* sharpening = OpenFromMenu(32833);
    ASSERT_NE(sharpening, nullptr);
    ASSERT_TRUE(UserClickTab(*sharpening, 2));
    EXPECT_EQ(sharpening->OutputPage()->GetDlgItemText(CppImProcOut::IDC_NAME), QString())
        << "not Smoothing's";
    UserClick(sharpening->GetButton(fw::IDCANCEL));
    Pump(10);

    // Image Math comes back with its own name, and refuses a missing folder the same way,
    // keeping page A.
    math = OpenImageMath();
    ASSERT_NE(math, nullptr);
    ASSERT_TRUE(ActivateWindowOf(math->GetSafeHwnd()));
    // Smoothing has run and been closed in the meantime, which must not have replaced the name
    // Image Math remembered.
    EXPECT_EQ(math->pageC.fullPath, mathOutput);
    UserType(math->pageA.GetControl(1851), input);
    UserKey(Qt::Key_Tab);
    ASSERT_TRUE(UserClickTab(*math, 3));
    EXPECT_EQ(math->pageC.GetDlgItemText(1913), QStringLiteral("sub.KXD"));
    UserType(math->pageC.GetControl(1913), missing + QStringLiteral("/im.kxd"));
    UserKey(Qt::Key_Tab);
    // Smoothing's refusal has the same wording and would still be in the log, so the log is
    // emptied to let the next comparison count only Image Math's message.
    fw::MessageBoxService::ClearLog();
    UserClick(math->GetButton(fw::ID_APPLY_NOW));
    Pump(10);
    EXPECT_EQ(messages(),
              QStringList{
                  QStringLiteral("The folder %1 does not exist. The result was not written.").arg(missing)});
    EXPECT_EQ(math->pageA.path, input);
    EXPECT_TRUE(nothingIn(work)) << QDir(work).entryList().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
    math->Frame().SendMessage(fw::WM_CLOSE);
    Pump(10);
}

// Binning and Skipping opened again shows the four sizes it stored, not only the first: each
// edit's change reads all four, so filling them one by one must not read the empty ones.
TEST_F(ImageProcessingSheet, BinningReopenedShowsTheSizesItStored)
{
    const UINT edits[] = {CppImProcBinning::IDC_BINX, CppImProcBinning::IDC_BINY, CppImProcBinning::IDC_SKIPX,
                          CppImProcBinning::IDC_SKIPY};
    const char* keys[] = {"BinandSkipBinX", "BinandSkipBinY", "BinandSkipSkipX", "BinandSkipSkipY"};
    // The three arrays run in parallel: edit, profile key and text at the same position. The four
    // sizes are all different, so two that changed places would be noticed.
    const QStringList typed = {QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")};
    CpsImProc* sheet = OpenFromMenu(cmd::BinningSkipping);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(ActivateWindowOf(sheet->GetSafeHwnd()));
    UserType(sheet->InputPage()->GetControl(CppImProcIn::IDC_NAME), input);
    UserKey(Qt::Key_Tab);
    ASSERT_TRUE(UserClickTab(*sheet, 2));
    const QString out = folder.filePath(QStringLiteral("binned.kxd"));
    UserType(sheet->OutputPage()->GetControl(CppImProcOut::IDC_NAME), out);
    UserKey(Qt::Key_Tab);
    ASSERT_TRUE(UserClickTab(*sheet, 1));
    for (int i = 0; i < 4; ++i) {
        UserType(sheet->OperationPage()->GetControl(edits[i]), typed[i]);
        UserKey(Qt::Key_Tab);
    }
    UserClick(sheet->GetButton(fw::ID_APPLY_NOW));
    Pump(10);
    ASSERT_TRUE(QFile::exists(out));
    UserClick(sheet->GetButton(fw::IDCANCEL));
    Pump(10);
    ASSERT_EQ(OpenSheet(), nullptr);
    // Twice: an opening that lost a size would store the loss on closing.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        sheet = OpenFromMenu(cmd::BinningSkipping);
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(UserClickTab(*sheet, 1));
        QStringList shown, stored;
        for (int i = 0; i < 4; ++i) {
            shown << sheet->OperationPage()->GetDlgItemText(edits[i]);
            // A default of -1 equals none of the typed sizes, so an absent key cannot pass for a
            // stored one. The profile is read while the sheet is open, so the second round also
            // sees what the first closing stored.
            stored << QString::number(app->GetProfileInt(QStringLiteral("Image Processing"),
                                                          QLatin1String(keys[i]), -1));
        }
        EXPECT_EQ(shown, typed);
        EXPECT_EQ(stored, typed);
        UserClick(sheet->GetButton(fw::IDCANCEL));
        Pump(10);
    }
}

} // namespace
