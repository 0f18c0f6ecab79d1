// The manual scan pattern download and the virtual chip in the program: pattern files
// and their limits, the region checks and questions of the virtual chip, its recorded
// lines and its script object.
#include "automation/macros/MacroDoc.h"
#include "hardware/CommandEnable.h"
#include "hardware/diag/ScanPatternDlg.h"
#include "hardware/diag/VirtualChipDlg.h"
#include "libs/ostrel/OstrelApi.h"
#include "tests/acquisition/dialogs/CameraDialogFixture.h"
#include "ui/MacroRecorder.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using namespace program_test;

// Runs a modal dialog with body done once it is up (when it still is).
template <class Dialog, class Body>
void RunModal(Dialog& dialog, Body body)
{
    // DoModal blocks until the dialog ends, so body is queued beforehand and runs from the
    // dialog's own event loop. A dialog that closes itself may be gone by the time the timer
    // fires, possibly only in the Pump below; the captured references are still valid there.
    QTimer::singleShot(0, [&] {
        if (!dialog.IsWindow()) return;
        body(dialog);
        // Ends a dialog that body left open, since DoModal would otherwise not return and the test
        // would hang. After an OK that already ended the loop there is nothing to cancel.
        if (dialog.IsWindow() && dialog.IsInModalLoop()) dialog.ClickControl(fw::IDCANCEL);
    });
    dialog.DoModal();
    Pump(10);
}

// The title of the modal window a menu command brings up; it is closed again.
QString ModalTitleOf(unsigned command)
{
    QString title;
    // Queued before the command is sent, because SendMessage returns only after the modal window
    // has closed. If no modal window appears the title stays empty.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            title = modal->windowTitle();
            for (auto* button : modal->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Cancel") || button->text() == QStringLiteral("Close")) {
                    button->click();
                    // One click is enough, and it can close the window whose buttons are being
                    // listed.
                    break;
                }
        }
    });
    MainFrame->SendMessage(fw::WM_COMMAND, command, 0);
    Pump(10);
    return title;
}

class ScanPattern : public camdlg_test::CameraDialogTest
{
protected:
    // Returns the full path, ready to be typed into a file box. The file is closed when f goes out
    // of scope, before the caller uses it.
    QString Write(const QString& name, const QByteArray& text)
    {
        QFile f(folder.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }
    // Reads size bytes, at least one, starting at address. The controller is given the index of
    // the last byte, size - 1. Bytes it does not deliver keep the fill 0xEE, so an expected bank
    // ending in 0xEE shows where the stored pattern stops.
    std::vector<uint8_t> Bank(int32_t address, int32_t size)
    {
        std::vector<uint8_t> bytes(size_t(size), 0xEE);
        int32_t read = 777;
        controller->DownloadPattern(controller, bytes.data(), size - 1, &read, address);
        return bytes;
    }
};

TEST_F(ScanPattern, PatternFilesStopAtTheirMarkerAndTooLongOrEmptyOnesAreRefused)
{
    EXPECT_EQ(ModalTitleOf(CScanPatternDlg::kCommand), QStringLiteral("Manual Scan Pattern Download"));
    QByteArray huge;
    // One value more than 131072 (128 * 1024), each written as a separate word.
    for (int i = 0; i < 131073; ++i) huge += "1 ";
    // FFF is the end marker. It is stored as the byte 0xFF and the 3 after it is dropped, which
    // gives 1, 2, 0xFF.
    const QString marked = Write(QStringLiteral("marked.txt"), "1 2 FFF 3");
    const QString clean = Write(QStringLiteral("clean.txt"), "A B");
    // An empty bank means that no download is expected, so the memory is not compared. In
    // suffix.txt the word 2g is rejected whole and not read as 2, which leaves the single byte
    // 0x0A; a file whose first word is already invalid holds no pattern and counts as an error.
    const struct {
        QString second; // edit 1758: the first buffer, sent to the address of edit 1770
        const char* box;
        std::vector<uint8_t> bank; // the first bytes at 0x7E00 after a download
    } cases[] = {
        {marked, "Done", {1, 2, 0xFF, 0xEE}},
        // A word that is no hexadecimal number ends the pattern as the marker does, unread.
        {Write(QStringLiteral("word.txt"), "1 2 zz 3"), "Done", {1, 2, 0xEE}},
        {Write(QStringLiteral("suffix.txt"), "A 2g 3"), "Done", {0x0A, 0xEE}},
        {Write(QStringLiteral("huge.txt"), huge), "Error Loading Files", {}},
        {Write(QStringLiteral("empty.txt"), " \n"), "Error Loading Files", {}},
        {Write(QStringLiteral("wordfirst.txt"), "x 1 2"), "Error Loading Files", {}},
        {folder.filePath(QStringLiteral("missing.txt")), "Error Loading Files", {}},
    };
    for (const auto& c : cases) {
        // Both logs are cleared for each row, so the counts and the last message belong to that
        // row alone.
        ClearLog();
        fw::MessageBoxService::ClearLog();
        CScanPatternDlg dialog(MainFrame);
        RunModal(dialog, [&](CScanPatternDlg& d) {
            d.CheckDlgButton(CScanPatternDlg::IDC_USE_MANUAL, 1);
            d.SetDlgItemText(CScanPatternDlg::IDC_FILE2, c.second);
            // The first file is good in every row, so a loading error comes from the second one.
            d.SetDlgItemText(CScanPatternDlg::IDC_FILE1, clean);
            d.SetDlgItemText(CScanPatternDlg::IDC_ADDRESS2, QStringLiteral("0x7E00"));
            d.SetDlgItemText(CScanPatternDlg::IDC_XDIM, QStringLiteral("300"));
            d.ClickControl(fw::IDOK);
        });
        ASSERT_FALSE(boxes.Log().empty());
        EXPECT_EQ(boxes.Log().back().text, QString::fromLatin1(c.box)) << c.second.toStdString();
        EXPECT_EQ(Calls(OSTREL_SLOT_SetPatternXDim), 1) << "the dimensions are sent in every case";
        // The D of "Done" marks the rows that succeed. They make two downloads, one per file; an
        // error in the second file also keeps the good first file from being sent.
        EXPECT_EQ(Calls(OSTREL_SLOT_DownloadPattern), c.box[0] == 'D' ? 2 : 0);
        if (!c.bank.empty()) {
            EXPECT_EQ(Bank(0x7E00, int32_t(c.bank.size())), c.bank) << c.second.toStdString();
        }
    }
    // Address 0 holds the other file: "A B" is read as hexadecimal, giving 0x0A and 0x0B.
    EXPECT_EQ(Bank(0, 2), (std::vector<uint8_t>{0x0A, 0x0B}));
}

TEST_F(ScanPattern, UncheckedDownloadOnlySwitchesTheModeOff)
{
    ClearLog();
    fw::MessageBoxService::ClearLog();
    CScanPatternDlg dialog(MainFrame);
    // The manual box is left unchecked here, so OK only sets the mode and no "Done" message
    // follows.
    RunModal(dialog, [](CScanPatternDlg& d) { d.ClickControl(fw::IDOK); });
    EXPECT_EQ(Calls(OSTREL_SLOT_SetScanPatternMode), 1);
    EXPECT_EQ(Calls(OSTREL_SLOT_DownloadPattern) + Calls(OSTREL_SLOT_SetPatternXDim), 0);
    EXPECT_TRUE(boxes.Log().empty());
}

// Fixture for a controller with a frame-transfer chip in frame-transfer mode, which the virtual
// chip needs. Tests set a region through the dialog or a script, then read back with Downloaded
// and ReadoutMs what the controller made of it.
class VirtualChip : public camdlg_test::CameraDialogTest
{
protected:
    void SetUp() override
    {
        CameraDialogTest::SetUp();
        // The settings are asserted one by one, as every test here depends on them: a refused one
        // stops the set-up and the test body is not run.
        ASSERT_EQ(controller->SetParam(controller, ostrel::EXP_CCD_CHIP_NAME, 7), 1); // 576 x 384, frame transfer
        ASSERT_EQ(controller->SetParam(controller, ostrel::EXP_READOUT_MODE, 2), 1);
        ASSERT_EQ(controller->SetParam(controller, ostrel::EXP_ADC_RATE, 2), 1); // 1 MHz
        // As the hardware set-up does once a frame-transfer chip is chosen.
        SetCommandEnable(CVirtualChipDlg::kCommand, TRUE);
    }
    void TearDown() override
    {
        // Recording stops first in case a test ended with it on. The fast readout and
        // frame-transfer mode are then switched off before the chip that supports them is
        // replaced.
        ui::OnStopRecording();
        controller->SetParam(controller, ostrel::EXP_SPECIAL_FAST_RDOUT, 0);
        controller->SetParam(controller, ostrel::EXP_READOUT_MODE, 1);
        controller->SetParam(controller, ostrel::EXP_CCD_CHIP_NAME, 2);
        CameraDialogTest::TearDown();
    }
    struct Region {
        int32_t xStart, xEnd, xGroup, yStart, yEnd, yGroup;
        bool operator==(const Region&) const = default;
    };
    // When the controller gives no region the result is all zeros, which matches none of the
    // expected regions.
    Region Downloaded()
    {
        int32_t rect[4] = {};
        Region r{};
        if (controller->GetRoiWithBinning(controller, rect, &r.xGroup, &r.yGroup, 1)) {
            // The rectangle lists y before x: y start, x start, y end, x end.
            r.yStart = rect[0], r.xStart = rect[1], r.yEnd = rect[2], r.xEnd = rect[3];
        }
        return r;
    }
    double ReadoutMs()
    {
        double ms = 0;
        controller->GetDoubleParam(controller, ostrel::EXP_READOUT_TIME, &ms);
        return ms;
    }
};

TEST_F(VirtualChip, TheMenuItemNeedsAFrameTransferChip)
{
    EXPECT_TRUE(UpdateEnables(CVirtualChipDlg::kCommand));
    EXPECT_EQ(ModalTitleOf(CVirtualChipDlg::kCommand), QStringLiteral("Virtual Chip"));
    // Chip 2 is not a frame-transfer chip, so the command is disabled although the readout mode
    // has not been changed.
    controller->SetParam(controller, ostrel::EXP_CCD_CHIP_NAME, 2);
    EXPECT_FALSE(UpdateEnables(CVirtualChipDlg::kCommand));

    // Not in frame-transfer mode: the dialog says so and closes itself.
    controller->SetParam(controller, ostrel::EXP_CCD_CHIP_NAME, 7);
    controller->SetParam(controller, ostrel::EXP_READOUT_MODE, 1);
    CVirtualChipDlg dialog(MainFrame);
    // The body is empty because the dialog should close by itself. RunModal would cancel it if it
    // did not, so the proof is the message checked below.
    RunModal(dialog, [](CVirtualChipDlg&) {});
    ASSERT_FALSE(boxes.Log().empty());
    EXPECT_EQ(boxes.Log().back().text,
              QStringLiteral("Special Fast Readout Mode Is Only Available When In Frame Transfer Mode"));
}

TEST_F(VirtualChip, RegionsAreOrderedTrimmedToTheirGroupAndDownloaded)
{
    // X from 1 to 10 in groups of 3 makes three groups and leaves one column over, so 1 to 9 is
    // downloaded; Y from 1 to 16 in groups of 2 divides evenly. The two left-over rows differ only
    // in their last answer: the controller gets the same region, but the box shows 9 after Yes and
    // keeps 10 after No.
    const struct {
        const char* what;
        Region typed;
        std::vector<int> answers;
        Region downloaded;
        int32_t xEndShown;
        int boxes; // the first opening also fits the experiment's region to the virtual chip
    } cases[] = {
        {"reversed x", {10, 5, 1, 1, 16, 1}, {}, {5, 10, 1, 1, 16, 1}, 10, 2},
        {"left over, Yes", {1, 10, 3, 1, 16, 2}, {fw::IDYES, fw::IDYES}, {1, 9, 3, 1, 16, 2}, 9, 2},
        {"left over, No", {1, 10, 3, 1, 16, 2}, {fw::IDYES, fw::IDNO}, {1, 9, 3, 1, 16, 2}, 10, 2},
    };
    for (const auto& c : cases) {
        fw::MessageBoxService::ClearLog();
        CVirtualChipDlg dialog(MainFrame);
        RunModal(dialog, [&](CVirtualChipDlg& d) {
            // High-speed mode and the height of 16 come first, so the ranges that follow are set
            // on a virtual chip they fit.
            d.SetHighSpeedMode(true);
            d.SetYDim(16);
            d.SetXRange(c.typed.xStart, c.typed.xEnd, c.typed.xGroup);
            d.SetYRange(c.typed.yStart, c.typed.yEnd, c.typed.yGroup);
            for (int a : c.answers) fw::MessageBoxService::QueueAnswer(a);
            d.Download();
            // Checked inside the body, while the dialog and its controls still exist.
            EXPECT_EQ(d.GetDlgItemInt(CVirtualChipDlg::IDC_XEND), c.xEndShown) << c.what;
        });
        EXPECT_EQ(Downloaded(), c.downloaded) << c.what;
        EXPECT_EQ(int(boxes.Log().size()), c.boxes) << c.what;
    }
    // The last message comes from the final row: 10 - 3 * 3 = 1 left over.
    ASSERT_FALSE(boxes.Log().empty());
    EXPECT_EQ(boxes.Log().back().text,
              QStringLiteral("X: Grouping 1 to 10 by 3 Leaves 1 Left Over.  These Will Not Be Used!  Continue?"));
}

// Enter in a region box keeps what was typed: it presses no button of the dialog (before,
// it pressed Load Default Values and every region box was reset).
TEST_F(VirtualChip, EnterInARegionBoxKeepsWhatWasTyped)
{
    CVirtualChipDlg dialog(MainFrame);
    RunModal(dialog, [&](CVirtualChipDlg& d) {
        d.SetHighSpeedMode(true);
        d.SetYDim(16);
        d.SetXRange(1, 100, 1);
        // Real key presses are needed, so the test takes the Qt line edit behind the control. A
        // failed ASSERT in here leaves only the body, and RunModal still closes the dialog.
        auto* box = qobject_cast<QLineEdit*>(d.GetControl(CVirtualChipDlg::IDC_XEND));
        ASSERT_NE(box, nullptr);
        QWidget* window = box->window();
        window->activateWindow();
        // The box can take the keyboard focus only once its window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        box->setFocus();
        // Selects the 100 already in the box, so that the typed 200 replaces it and is not added
        // to it.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QStringLiteral("200"));
        // Messages from setting up the dialog are dropped, so any found below were caused by
        // Enter.
        fw::MessageBoxService::ClearLog();
        QTest::keyClick(box, Qt::Key_Return);
        Pump(5);
        ASSERT_TRUE(d.IsWindow());
        EXPECT_EQ(d.GetDlgItemText(CVirtualChipDlg::IDC_XEND), QStringLiteral("200"));
        EXPECT_EQ(d.GetDlgItemInt(CVirtualChipDlg::IDC_XSTART), 1);
        EXPECT_TRUE(boxes.Log().empty());
    });
}

TEST_F(VirtualChip, ABadWidthWarnsOnceAndPutsThePreviousBack)
{
    CVirtualChipDlg dialog(MainFrame);
    RunModal(dialog, [&](CVirtualChipDlg& d) {
        d.SetHighSpeedMode(true);
        // A valid width to fall back on; both bad values have to bring the box back to it.
        d.SetXDim(200);
        fw::MessageBoxService::ClearLog();
        // The two values just outside the allowed 1 to 576.
        for (int32_t bad : {0, 577}) {
            d.SetXDim(bad);
            EXPECT_EQ(d.GetDlgItemInt(CVirtualChipDlg::IDC_XDIM), 200) << bad;
        }
        // Two bad values and two messages: one warning each, with no second one when the old width
        // is put back.
        ASSERT_EQ(boxes.Log().size(), 2u);
        EXPECT_EQ(boxes.Log()[0].text, QStringLiteral("X Dimension Must Be Between 1 And 576"));
    });
    int32_t width = 0;
    // The refused widths have not replaced the good one on the controller either.
    controller->GetParam(controller, ostrel::EXP_SPCL_FAST_X_DIM, &width);
    EXPECT_EQ(width, 200);
}

TEST_F(VirtualChip, RecordingInNormalModeWritesTheModeAndDownloadOnly)
{
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    CVirtualChipDlg dialog(MainFrame);
    RunModal(dialog, [](CVirtualChipDlg& d) {
        // The body never calls Download and leaves with Cancel, yet the recorded text is expected
        // to contain a .Download line.
        d.SetHighSpeedMode(false);
        d.ClickControl(fw::IDCANCEL);
    });
    // Read while recording is still on; TearDown stops it.
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    const QString text = macro->GetText();
    EXPECT_TRUE(text.contains(QStringLiteral("CreateObject(\"Pellam32.VirtualChipUI\")"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(".SetHighSpeedMode False ' true = high speed/false = normal")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(".Download"))) << text.toStdString();
    // In normal mode the dimensions and ranges have no place in the macro, so none of their calls
    // may appear.
    for (const char* absent : {"SetYDim", "SetXDim", "SetXRange", "SetYRange"})
        EXPECT_FALSE(text.contains(QLatin1String(absent))) << absent;
}

TEST_F(VirtualChip, AScriptsVirtualChipChangesTheReadoutTime)
{
    // Taken in the state left by SetUp, before the script makes the chip smaller.
    const double before = ReadoutMs();
    const QString path = folder.filePath(QStringLiteral("chip.vbs"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The region covers the whole 100 by 16 virtual chip with no grouping. Setting V to Nothing
    // releases the script's object before the checks.
    file.write("Dim V: Set V = CreateObject(\"Pellam32.VirtualChipUI\")\r\n"
               "V.SetHighSpeedMode True\r\nV.SetYDim 16\r\nV.SetXDim 100\r\nV.SetXRange 1, 100, 1\r\n"
               "V.SetYRange 1, 16, 1\r\nV.Download\r\nSet V = Nothing\r\n");
    file.close();
    EXPECT_TRUE(MainFrame->RunMacroFile(path));
    Pump(20);
    EXPECT_EQ(Downloaded(), (Region{1, 100, 1, 1, 16, 1}));
    EXPECT_LT(ReadoutMs(), before / 10);
    // 100 * 16 = 1600 pixels at the 1 MHz rate chosen in SetUp take 1.6 ms.
    EXPECT_DOUBLE_EQ(ReadoutMs(), 1000.0 * 100 * 16 / 1e6);
    // The script works the virtual chip without leaving its dialog visible on the screen.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->windowTitle() == QStringLiteral("Virtual Chip"));
}

} // namespace
