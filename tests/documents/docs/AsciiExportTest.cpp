// The ASCII export of data documents: the exact text, the separators as they
// stand, cancel and failure leaving the output name alone, and the Status and
// text viewer dialogs it shares with other long jobs.
#include "tests/documents/docs/DocTestSupport.h"

#include "documents/AsciiExport.h"
#include "documents/CalibUnits.h"
#include "documents/DmCmd.h"
#include "platform/win32/Kernel.h"
#include "ui/StatusDlg.h"
#include "ui/TextEntryDlg.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

// Lets a test choose the separators while the export asks for them through the host as usual.
// Messages end up in the inherited reports list, which the failure tests check.
class SeparatorHost : public RecordingHost
{
public:
    QString delimiter = QStringLiteral(",");
    QString terminator = QStringLiteral("\r\n");
    void AsciiSeparators(QString& d, QString& t) const override
    {
        d = delimiter;
        t = terminator;
    }
};

std::string ReadText(const QString& path)
{
    const std::vector<uint8_t> bytes = ReadAll(path.toStdString());
    return std::string(bytes.begin(), bytes.end());
}

class AsciiExport : public DocTest
{
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        DocHost::Install(&separators);
    }
    void TearDown() override
    {
        // The observer is static and the lambdas set by the tests capture their locals by
        // reference, so it must be cleared before another test shows progress. The lock time-out
        // is put back too, as one test lowers it to 50.
        ui::CStatusDlg::SetProgressObserver(nullptr);
        SetAsciiExportLockTimeout(5000);
        DocTest::TearDown();
    }

    // A native file of x points, y strips and the frames, values given in storage order.
    template <class T>
    std::unique_ptr<CKxdDoc> Make(uint16_t x, uint16_t y, uint32_t frames, int32_t type, const std::vector<T>& values)
    {
        // T has to match the type code, as int16_t does X_SHORT, and values must hold x * y *
        // frames elements to fill the bytes after the header. The file is data.kxd each time, so a
        // second call in a test overwrites the first. The caller owns the document and checks it
        // for null.
        std::vector<uint8_t> bytes = MakeKxd(x, y, frames, type);
        EXPECT_EQ(values.size() * sizeof(T), bytes.size() - FileHeader::kSize);
        std::memcpy(bytes.data() + FileHeader::kSize, values.data(), values.size() * sizeof(T));
        WriteAll(Path("data.kxd"), bytes);
        return std::unique_ptr<CKxdDoc>(Open(Path("data.kxd")));
    }

    SeparatorHost separators;
};

// Each row holds the frame or strip number, the pixel or its calibrated value, and the data value,
// with a terminator after the last row too. The separators with percent signs would be garbled, or
// worse, if they were ever used as a printf format.
TEST_F(AsciiExport, TablesAreWrittenByteForByte)
{
    struct Case
    {
        const char* what;
        QString delimiter;
        QString terminator;
        bool calibrated;
        std::string expected;
    };
    const Case cases[] = {
        {"comma and CR LF, no calibration", ",", "\r\n", false,
         "1,1,10\r\n1,2,20\r\n1,3,30\r\n2,1,-1\r\n2,2,0\r\n2,3,32767\r\n"},
        {"a wavelength calibration gives its values", ",", "\r\n", true,
         "1,500,10\r\n1,550,20\r\n1,600,30\r\n2,500,-1\r\n2,550,0\r\n2,600,32767\r\n"},
        {"format characters are written as they stand", "%s%n", "%d\n", false,
         "1%s%n1%s%n10%d\n1%s%n2%s%n20%d\n1%s%n3%s%n30%d\n2%s%n1%s%n-1%d\n2%s%n2%s%n0%d\n2%s%n3%s%n32767%d\n"},
        {"tab and line feed", "\t", "\n", false, "1\t1\t10\n1\t2\t20\n1\t3\t30\n2\t1\t-1\n2\t2\t0\n2\t3\t32767\n"},
    };
    for (const Case& c : cases) {
        separators.delimiter = c.delimiter;
        separators.terminator = c.terminator;
        auto doc = Make<int16_t>(3, 1, 2, X_SHORT, {10, 20, 30, -1, 0, 32767});
        ASSERT_TRUE(doc);
        if (c.calibrated) {
            // Two pairs and order 1 give a straight line: pixel 1 is 500 and pixel 3 is 600, so
            // pixel 2 must come out as 550. Calibrate has to succeed before the record is written
            // to the document.
            CalibRecord r = CalibRecord::MakeFresh();
            r.inputUnit = r.polynomUnit = r.displayUnit = XW_WAVELENGTH;
            r.usage = CALIB_MANUAL;
            r.order = 1;
            r.pairCount = 2;
            r.pixelPos[0] = 1;
            r.pixelVal[0] = 500;
            r.pixelPos[1] = 3;
            r.pixelVal[1] = 600;
            ASSERT_TRUE(r.Calibrate(false));
            doc->WriteCalibration(r);
        }
        const QString out = QPath("out.txt");
        ASSERT_TRUE(CPellamDoc::ExportAscii(doc.get(), out)) << c.what;
        EXPECT_EQ(ReadText(out), c.expected) << c.what;
    }
}

// Six significant digits are kept, so 1234567 is written as 1.23457e+06 and loses its last digit.
TEST_F(AsciiExport, FloatDataIsWrittenInShortestGForm)
{
    auto doc = Make<float>(3, 1, 1, X_FLOAT, {1.5f, -2.25e-7f, 1234567.0f});
    ASSERT_TRUE(doc);
    ASSERT_TRUE(CPellamDoc::ExportAscii(doc.get(), QPath("f.txt")));
    char expected[128];
    std::snprintf(expected, sizeof expected, "1,1,%g\r\n1,2,%g\r\n1,3,%g\r\n", double(1.5f), double(-2.25e-7f),
                  double(1234567.0f));
    EXPECT_EQ(ReadText(QPath("f.txt")), expected);
}

TEST_F(AsciiExport, GFormMatchesPrintfOverManyMagnitudes)
{
    // The values sit where %g changes its form: 123456 still fits in six digits, 1234567 needs an
    // exponent, 999999.5 rounds up to 1e+06, negative zero keeps its sign, and 5e-324 is the
    // smallest double.
    for (double v : {0.0, -0.0, 1.0, 0.1, 123456.0, 1234567.0, 1e-5, 1.23456789e-10, 9.999995e5, 65535.0,
                     -2147483648.0, 4294967295.0, 1e300, 5e-324}) {
        std::string ours;
        AppendG(ours, v);
        char theirs[64];
        std::snprintf(theirs, sizeof theirs, "%g", v);
        EXPECT_EQ(ours, theirs) << v;
    }
}

TEST_F(AsciiExport, AnEmptyNameWritesBesideTheDocumentsFileUnderItsTitle)
{
    auto doc = Make<int16_t>(2, 1, 1, X_SHORT, {7, 8});
    ASSERT_TRUE(doc);
    // The export takes both folder and name from this path, so it has to be set before the call.
    doc->SetPathName(QPath("data.kxd"), FALSE);
    ASSERT_TRUE(CPellamDoc::ExportAscii(doc.get(), QString()));
    EXPECT_EQ(ReadText(QPath("data.TXT")), "1,1,7\r\n1,2,8\r\n");
}

// With 400 values in 4 frames the progress has to stop at exactly 50 percent for the cancel to
// land there. The run is done with and without an existing output file, since a cancel must
// neither create the one nor damage the other.
TEST_F(AsciiExport, CancelAtHalfLeavesNoFileAndAnExistingFileIntact)
{
    std::vector<int16_t> values(4 * 100);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = int16_t(i);
    for (bool existing : {false, true}) {
        auto doc = Make<int16_t>(100, 1, 4, X_SHORT, values);
        ASSERT_TRUE(doc);
        const QString out = QPath(existing ? "old.txt" : "new.txt");
        if (existing) WriteAll(out.toStdString(), {'o', 'l', 'd'});
        int cancelledAt = -1;
        ui::CStatusDlg::SetProgressObserver([&](ui::CStatusDlg& dlg, int) {
            // Reacts to the first report at half or beyond; cancelledAt then keeps later reports
            // from sending the cancel again. The message is the one the Cancel button would send.
            if (dlg.Percent() >= 50 && cancelledAt < 0) {
                cancelledAt = dlg.Percent();
                dlg.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
                EXPECT_TRUE(dlg.IsWindow()) << "a cancel while the worker is busy only raises the flag";
            }
        });
        EXPECT_FALSE(CPellamDoc::ExportAscii(doc.get(), out));
        EXPECT_EQ(cancelledAt, 50);
        if (existing)
            EXPECT_EQ(ReadText(out), "old");
        else
            EXPECT_FALSE(QFile::exists(out));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral(".tmp")).size(), 0);
        EXPECT_TRUE(separators.reports.empty()) << "a cancel is no error";
    }
}

TEST_F(AsciiExport, AMutexHeldPastItsTimeOutFailsWithAMessageAndWritesNothing)
{
    auto doc = Make<int16_t>(2, 1, 1, X_SHORT, {1, 2});
    ASSERT_TRUE(doc);
    SetAsciiExportLockTimeout(50);
    // The test thread takes the mutex and keeps it during the export. A Win32 mutex can be taken
    // again by the thread that owns it, so the time-out occurs only if the export waits on another
    // thread.
    ASSERT_EQ(win32::WaitForSingleObject(doc->GetFileMutex(), 0), win32::WAIT_OBJECT_0);
    EXPECT_FALSE(CPellamDoc::ExportAscii(doc.get(), QPath("busy.txt")));
    win32::ReleaseMutex(doc->GetFileMutex());
    EXPECT_FALSE(QFile::exists(QPath("busy.txt")));
    ASSERT_EQ(separators.reports.size(), 1u);
    EXPECT_EQ(separators.reports[0].severity, 3);
}

TEST_F(AsciiExport, AFolderThatCannotBeWrittenFailsWithTheSystemText)
{
    auto doc = Make<int16_t>(2, 1, 1, X_SHORT, {1, 2});
    ASSERT_TRUE(doc);
    // The folder does not exist and must not be created on the way. The report has to name the
    // path, so the user can see which output failed.
    EXPECT_FALSE(CPellamDoc::ExportAscii(doc.get(), QPath("missing/out.txt")));
    ASSERT_EQ(separators.reports.size(), 1u);
    EXPECT_TRUE(separators.reports[0].text.contains(QStringLiteral("missing/out.txt")));
}

TEST_F(AsciiExport, AHiddenStartShowsNoStatusDialog)
{
    auto doc = Make<int16_t>(2, 1, 1, X_SHORT, {1, 2});
    ASSERT_TRUE(doc);
    // The switch is static and outlives the test, so it is turned off again right after the
    // export.
    fw::MessageBoxService::SetSuppressed(true);
    bool shown = false;
    ui::CStatusDlg::SetProgressObserver([&](ui::CStatusDlg& dlg, int) { shown |= dlg.GetSafeHwnd()->isVisible(); });
    EXPECT_TRUE(CPellamDoc::ExportAscii(doc.get(), QPath("hidden.txt")));
    fw::MessageBoxService::SetSuppressed(false);
    EXPECT_FALSE(shown);
    EXPECT_EQ(ReadText(QPath("hidden.txt")), "1,1,1\r\n1,2,2\r\n");
}

TEST(StatusDlg, PercentagesOfARangeClampAndAnEmptyRangeIsComplete)
{
    ui::CStatusDlg dlg;
    dlg.SetRange(0, 200);
    ASSERT_TRUE(dlg.Create(nullptr, false));
    // Percentages are cut, not rounded: of 200, position 1 is 0.5 and shows 0%, and position 3 is
    // 1.5 and shows 1%. Reaching the end also marks the dialog as done.
    const std::pair<int, const char*> steps[] = {{0, "0%"}, {1, "0%"}, {2, "1%"}, {3, "1%"}, {200, "100%"}};
    for (const auto& [position, text] : steps) {
        dlg.SendMessage(IStatusDialog::kStatusSetPercent, fw::WPARAM(position), 0);
        EXPECT_EQ(dlg.GetDlgItemText(ui::CStatusDlg::IDC_PERCENT), QString::fromLatin1(text)) << position;
    }
    EXPECT_TRUE(dlg.IsDone());
    EXPECT_EQ(ui::CStatusDlg::PercentOf(5, 5, 5), 100);
    EXPECT_EQ(ui::CStatusDlg::PercentOf(-7, 0, 200), 0);
    EXPECT_EQ(ui::CStatusDlg::PercentOf(900, 0, 200), 100);
    // The span of the full int range is 4294967295, too large for an int, so the sum needs a wider
    // type. One step before the end must still give 99 and not 100.
    EXPECT_EQ(ui::CStatusDlg::PercentOf(2147483646, -2147483647 - 1, 2147483647), 99);
}

TEST(StatusDlg, NoCancelHidesTheButtonAndLowersTheDialog)
{
    ui::CStatusDlg with;
    ui::CStatusDlg without(true);
    ASSERT_TRUE(with.Create(nullptr, false));
    ASSERT_TRUE(without.Create(nullptr, false));
    // The dialogs are not on screen, so isVisible would be false for both. isVisibleTo tells
    // whether the button would appear once its dialog is shown.
    EXPECT_FALSE(without.GetControl(fw::IDCANCEL)->isVisibleTo(without.GetSafeHwnd()));
    EXPECT_EQ(without.GetSafeHwnd()->height(),
              with.GetSafeHwnd()->height() - with.GetControl(fw::IDCANCEL)->height());
}

TEST(TextEntryDlg, OnlyTheModalViewerHasAnOkButton)
{
    ui::CTextEntryDlg modeless(QStringLiteral("text"), QStringLiteral("Caption"));
    // The dialog is a local variable, so it must not delete itself when its window is destroyed.
    modeless.SetDeleteOnDestroy(false);
    ASSERT_TRUE(modeless.Create(nullptr, false));
    EXPECT_FALSE(modeless.GetControl(fw::IDOK)->isVisibleTo(modeless.GetSafeHwnd()));
    EXPECT_EQ(modeless.GetSafeHwnd()->windowTitle(), QStringLiteral("Caption"));

    ui::CTextEntryDlg modal(QStringLiteral("text"), QString());
    bool okShown = false;
    // Queued before DoModal, which blocks; the timer fires inside the dialog's own event loop,
    // looks at the button and closes the dialog.
    QTimer::singleShot(0, [&] {
        okShown = modal.GetControl(fw::IDOK)->isVisibleTo(modal.GetSafeHwnd());
        modal.EndDialog(fw::IDOK);
    });
    EXPECT_EQ(modal.DoModal(), fw::IDOK);
    EXPECT_TRUE(okShown);
}

} // namespace
