// The user's data in the real program: looking through the camera never
// replaces a stored run, Save As writes what its dialog chose and nothing
// before OK, and closing many windows asks for each changed document.
// User-interface thread; the run's own thread delivers the frames.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "app/application/PellamApp.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "documents/DmCmd.h"
#include "documents/FileHeader.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "tests/app/e2e/ProgramFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <tiffio.h>

namespace {

using namespace program_test;
using UserData = ProgramTest;

// The focus tests send these ids to the main window as WM_COMMAND. kStartStorage works as a
// toggle: sent during a focus run it turns storage on, and sent again it turns it off.
constexpr fw::UINT kAcquire = 32785, kFocus = 32780, kStop = 32787, kStartStorage = 32788;

// A run counts as over only when no controller runs, its thread field is back at zero and its
// document is no longer held. The tests read the stored files right after this, so waiting for
// only one of the three could catch the run still finishing. It is also true before a run has
// begun, so callers first wait for the start.
bool RunEnded()
{
    const RunState& run = GetRunState();
    return !IsAnyControllerRunning() && run.thread == 0 && !run.documentHeld;
}

// Counts over the whole message box log, adding one for each text that matches. The result means
// "since the last ClearLog", which is why SetUp clears the log as its last step.
int OverwriteQuestions()
{
    int n = 0;
    for (const fw::MessageBoxRecord& r : fw::MessageBoxService::Log())
        n += r.text.contains(QStringLiteral("already exists! Overwrite ?"));
    return n;
}

// Each test starts with a finished acquisition on disk as run2.KXD and run2.TXT, with their bytes
// and the data file's time remembered. The focus run that follows has the same file name in its
// settings, so anything it wrote by mistake would land on these files and show.
class FocusAfterAcquire : public UserData
{
protected:
    void SetUp() override
    {
        UserData::SetUp();
        settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 5), 0);
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
        ASSERT_EQ(settings->SetStringParam(EXP_DATFILENAME, folder.filePath(QStringLiteral("run2"))), 0);
        ASSERT_EQ(settings->SetParam(EXP_AUTOSAVE, 2), 0);
        // Confirmation has to be on, or a count of zero overwrite questions would prove nothing.
        ASSERT_EQ(settings->SetParam(EXP_OVERWRITECONFIRM, 1), 0);
        ASSERT_EQ(settings->SetParam(EXP_ASCIIOUTPUTFILE, 1), 0);
        MainFrame->SendMessage(fw::WM_COMMAND, kAcquire, 0);
        // The start is awaited before the end: RunEnded already holds while nothing has started,
        // so waiting for it alone could pass at once and read files that do not exist yet.
        ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run started";
        ASSERT_TRUE(PumpUntil(RunEnded, 30000));
        stored = ReadFile(kxd());
        text = ReadFile(txt());
        // Five frames were asked for, so this lower bound of 5120 bytes tells a file with image
        // data from one that is missing or holds little more than a header.
        ASSERT_GT(stored.size(), 5 * 1024) << "the acquisition stored no file";
        ASSERT_FALSE(text.isEmpty());
        stamp = QFileInfo(kxd()).lastModified();
        fw::MessageBoxService::ClearLog();
    }
    QString kxd() const { return folder.filePath(QStringLiteral("run2.KXD")); }
    QString txt() const { return folder.filePath(QStringLiteral("run2.TXT")); }
    void StartFocus()
    {
        // Returns with the focus run still going; the test must call Stop before it compares
        // files.
        MainFrame->SendMessage(fw::WM_COMMAND, kFocus, 0);
        ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "Focus did not start";
        Pump(200); // a few frames go by
    }
    void Stop()
    {
        MainFrame->SendMessage(fw::WM_COMMAND, kStop, 0);
        ASSERT_TRUE(PumpUntil(RunEnded, 20000)) << "Stop did not end the focus run";
    }

    CExpSettings* settings = nullptr;
    QByteArray stored, text;
    QDateTime stamp;
};

TEST_F(FocusAfterAcquire, FocusAndStopLeaveTheStoredRunAndItsTextByteForByte)
{
    StartFocus();
    Stop();
    EXPECT_EQ(OverwriteQuestions(), 0) << "looking through the camera asked about the stored file";
    EXPECT_TRUE(ReadFile(kxd()) == stored) << "the stored run changed";
    EXPECT_TRUE(ReadFile(txt()) == text) << "its text export changed";
    // The time is compared as well as the bytes, since rewriting the file with the same content
    // would pass the checks above.
    EXPECT_EQ(QFileInfo(kxd()).lastModified(), stamp);
}

TEST_F(FocusAfterAcquire, StartStorageAsksAndNoKeepsTheStoredRun)
{
    StartFocus();
    // The answer is queued before the command because the question comes up inside SendMessage:
    // the count is checked straight after it, with no pumping between.
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    MainFrame->SendMessage(fw::WM_COMMAND, kStartStorage, 0);
    EXPECT_EQ(OverwriteQuestions(), 1);
    // Starts at -1, so a GetParam that leaves the variable untouched fails the check for 0 too.
    int32_t storing = -1;
    ASSERT_NE(GetRunState().document, nullptr);
    GetRunState().document->GetParam(DM_STOREFLAG, storing);
    EXPECT_EQ(storing, 0) << "No still started storage";
    // Lets more frames arrive after the No. Had storage begun in spite of the flag, they would
    // have a chance to reach the file before it is compared.
    Pump(100);
    Stop();
    EXPECT_TRUE(ReadFile(kxd()) == stored) << "the stored run changed";
    EXPECT_TRUE(ReadFile(txt()) == text) << "its text export changed";
}

TEST_F(FocusAfterAcquire, StartStorageAnsweredYesReplacesTheRunOnceAsked)
{
    StartFocus();
    // One Yes is queued for three commands. The count of 1 at the end shows that turning storage
    // on a second time in the same run did not ask again.
    fw::MessageBoxService::QueueAnswer(fw::IDYES);
    MainFrame->SendMessage(fw::WM_COMMAND, kStartStorage, 0);
    Pump(150);
    MainFrame->SendMessage(fw::WM_COMMAND, kStartStorage, 0); // off
    MainFrame->SendMessage(fw::WM_COMMAND, kStartStorage, 0); // on again: asked once per run
    Pump(150);
    Stop();
    EXPECT_EQ(OverwriteQuestions(), 1);
    EXPECT_FALSE(ReadFile(kxd()) == stored) << "the stored focus frames were not saved";
}

// File > Save As on the active window through the program's own dialog, as a
// user meets it: choose the type in "Save as type", type the name, press Save
// (or Cancel). The test's box policy is off while the dialog is up, since under
// it the program shows no file dialog at all; answers for boxes come back on.
void SaveAsInTheDialog(int typeIndex, const QString& typed, bool save = true)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QElapsedTimer waited;
    waited.start();
    // The callback does the user's part from inside the dialog's own event loop. It captures this
    // function's locals by reference, which holds because the timer is a local too and goes away
    // with them.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        // Keeps polling until a file dialog is visible. After 5 seconds it goes on without one, so
        // the check below reports the missing dialog instead of polling for ever.
        if (!dialog && waited.elapsed() < 5000) return;
        poll.stop();
        fw::MessageBoxService::SetPolicyActive(true);
        ASSERT_NE(dialog, nullptr) << "no Save As dialog";
        seen = true;
        // These are the object names inside Qt's own file dialog; a native platform dialog has no
        // such child widgets to find.
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_TRUE(types && name && buttons);
        // Picked with the keyboard: Home, then Down to the type.
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Home);
        // typeIndex counts from 1 and the combo box from 0. For type 3 the loop presses Down
        // twice, from index 0 to index 2, which the check below expects.
        for (int i = 1; i < typeIndex; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        ASSERT_EQ(types->currentIndex(), typeIndex - 1);
        // Clicked into, as a user types there: the whole name is replaced.
        QApplication::setActiveWindow(dialog);
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, typed);
        QPushButton* button = buttons->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Cancel);
        ASSERT_NE(button, nullptr);
        button->click();
    });
    // The timer must run before the menu item is triggered: trigger() does not return while the
    // dialog is up, and only the callback closes it.
    poll.start();
    fw::MessageBoxService::SetPolicyActive(false);
    QAction* item = MenuItem(fw::ID_FILE_SAVE_AS);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    Pump(20);
    // Repeated here for the case where the command returned without a dialog and the callback
    // never got to switch the policy back on.
    fw::MessageBoxService::SetPolicyActive(true);
    EXPECT_TRUE(seen);
}

// The first page of a TIFF as libtiff reads it: bits, sample format and the samples as numbers.
struct TiffPage
{
    uint16_t bits = 0, format = 0;
    uint32_t width = 0, height = 0;
    std::vector<double> values;
};

// Returns nothing if libtiff cannot open the file. A tag missing from the file leaves its field at
// 0, so a TIFF without a sample format does not pass as unsigned. Only 8 and 16 bit samples are
// collected; other depths leave values empty.
std::optional<TiffPage> ReadTiff(const QString& path)
{
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!t) return std::nullopt;
    TiffPage p;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &p.bits);
    TIFFGetField(t, TIFFTAG_SAMPLEFORMAT, &p.format);
    std::vector<uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(t)));
    for (uint32_t r = 0; r < p.height; ++r) {
        // A row that cannot be read ends the loop, and the short list of values then fails the
        // caller's comparison.
        if (TIFFReadScanline(t, line.data(), r, 0) != 1) break;
        for (uint32_t x = 0; x < p.width; ++x) {
            if (p.bits == 16) {
                uint16_t v;
                // The line buffer is raw bytes, so sample x starts at byte 2 * x; memcpy reads it
                // without depending on alignment.
                std::memcpy(&v, &line[x * 2], 2);
                p.values.push_back(v);
            } else if (p.bits == 8) {
                p.values.push_back(line[x]);
            }
        }
    }
    TIFFClose(t);
    return p;
}

class SaveAs : public UserData
{
protected:
    void SetUp() override
    {
        UserData::SetUp();
        // The 60 samples run from 1000 to 3183 in steps of 37. All differ, so a swapped or shifted
        // sample shows, and all exceed 255, so a loss of the high byte shows as well.
        for (int i = 0; i < kX * kY; ++i)
            pixels.push_back(uint16_t(1000 + 37 * i));
        source = WriteFrame(folder, QStringLiteral("source.KXD"), kX, kY, X_UINT16, pixels.data(),
                            qint64(pixels.size() * 2));
        ASSERT_FALSE(source.isEmpty());
        doc = dynamic_cast<CPellamDoc*>(app->OpenDocumentFile(source));
        ASSERT_NE(doc, nullptr);
        Pump(20);
    }
    static constexpr int kX = 12, kY = 5;
    std::vector<uint16_t> pixels;
    QString source;
    CPellamDoc* doc = nullptr;
};

// Types in the order the dialog offers them.
constexpr int kNativeType = 1, kTiffType = 2, kTiff8Type = 3, kAllFiles = 4;

// A known extension that contradicts the chosen type is replaced (acq2.KXD as TIFF becomes
// acq2.TIF), one that fits keeps its spelling (run1.tif), and a missing one is added. Under all
// files the typed extension decides. The cases save the same open document one after another, so
// its pixels must survive each save.
TEST_F(SaveAs, TheChosenTypeDecidesFormatAndExtension)
{
    struct Case
    {
        const char* typed;
        int type;
        const char* written; // the file the save must make
        int format;          // 1 native, 2 TIFF, 3 8-bit TIFF, 4 text
    };
    const Case cases[] = {
        {"acq1", kTiffType, "acq1.TIF", 2},         {"run1.tif", kTiffType, "run1.tif", 2},
        {"acq2.KXD", kTiffType, "acq2.TIF", 2},     {"eight", kTiff8Type, "eight.TIF", 3},
        {"again.tif", kNativeType, "again.KXD", 1}, {"shown.txt", kAllFiles, "shown.txt", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fw::MessageBoxService::ClearLog();
        SaveAsInTheDialog(c.type, QString::fromLatin1(c.typed));
        const QString path = folder.filePath(QString::fromLatin1(c.written));
        ASSERT_TRUE(QFileInfo::exists(path))
            << "nothing written as " << c.written << " in "
            << QDir(folder.path()).entryList().join(QLatin1Char(' ')).toStdString();
        // No case expects a box, so each one logged is reported as a failure with its text.
        for (const fw::MessageBoxRecord& r : fw::MessageBoxService::Log())
            ADD_FAILURE() << r.text.toStdString();
        const QByteArray bytes = ReadFile(path);
        const std::optional<TiffPage> tiff = c.format == 2 || c.format == 3 ? ReadTiff(path) : std::nullopt;
        switch (c.format) {
        case 1: {
            // Must stop the test on a short file, because the span below covers kSize bytes
            // whatever the array holds.
            ASSERT_GE(bytes.size(), qsizetype(FileHeader::kSize));
            const auto header = FileHeader::FromBytes(std::span<const uint8_t>(
                reinterpret_cast<const uint8_t*>(bytes.constData()), FileHeader::kSize));
            ASSERT_TRUE(header.has_value());
            EXPECT_EQ(header->XDim(), kX);
            // Takes everything after the header to the end of the file, so extra bytes behind the
            // 120 bytes of pixels fail as much as wrong ones.
            EXPECT_EQ(bytes.mid(qsizetype(FileHeader::kSize)),
                      QByteArray(reinterpret_cast<const char*>(pixels.data()), qsizetype(pixels.size() * 2)));
            break;
        }
        case 2:
            ASSERT_TRUE(tiff.has_value()) << "libtiff cannot read it";
            EXPECT_EQ(tiff->bits, 16);
            EXPECT_EQ(tiff->format, SAMPLEFORMAT_UINT);
            EXPECT_EQ(tiff->values, std::vector<double>(pixels.begin(), pixels.end()));
            break;
        case 3:
            ASSERT_TRUE(tiff.has_value()) << "libtiff cannot read it";
            EXPECT_EQ(tiff->bits, 8);
            EXPECT_EQ(tiff->width, uint32_t(kX));
            // Only the number of samples is compared here, since reducing 16 bits to 8 has to
            // change the values.
            EXPECT_EQ(tiff->values.size(), pixels.size());
            break;
        default:
            EXPECT_TRUE(bytes.startsWith("1,1,")) << bytes.left(40).toStdString();
            break;
        }
    }
}

TEST_F(SaveAs, CancellingTheDialogOrSavingATextCopyLeavesTheFileAlone)
{
    struct Case
    {
        int type;
        const char* typed;
        bool save;
        const char* written; // the only file the dialog may make
    };
    const Case cases[] = {
        {kTiffType, "never", false, nullptr},
        {kAllFiles, "copy.TXT", true, "copy.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QByteArray before = ReadFile(source);
        const QDateTime stamp = QFileInfo(source).fileTime(QFileDevice::FileModificationTime);
        QTest::qWait(20); // a write now would show in the time
        const QStringList filesBefore = QDir(folder.path()).entryList(QDir::Files);
        SaveAsInTheDialog(c.type, QString::fromLatin1(c.typed), c.save);
        // Flushed before the comparison, so that a write the document had put off would show now
        // and not after the test.
        doc->FlushFile();
        EXPECT_TRUE(ReadFile(source) == before);
        EXPECT_EQ(QFileInfo(source).fileTime(QFileDevice::FileModificationTime), stamp);
        QStringList made = QDir(folder.path()).entryList(QDir::Files);
        // Removing the earlier names leaves just the new files: with source.KXD there before and
        // copy.TXT saved, made holds only copy.TXT.
        for (const QString& f : filesBefore)
            made.removeOne(f);
        EXPECT_EQ(made, c.written ? QStringList{QString::fromLatin1(c.written)} : QStringList());
        EXPECT_FALSE(doc->IsModified());
    }
}

std::vector<fw::CDocument*> OpenDocuments(CPellamApp& app)
{
    std::vector<fw::CDocument*> docs;
    for (fw::CDocTemplate* t : app.GetDocManager()->GetTemplates())
        for (fw::CDocument* d : t->GetDocuments())
            docs.push_back(d);
    return docs;
}

int SaveQuestions()
{
    int n = 0;
    for (const fw::MessageBoxRecord& r : fw::MessageBoxService::Log())
        n += r.text.startsWith(QStringLiteral("Save changes to"));
    return n;
}

// No to the first question must not close that document yet, because Cancel at the second has to
// leave all three open. The second pass must then ask about both again, so the abandoned one may
// not have cleared their modified flags.
TEST_F(UserData, CloseAllAsksOnceForEachChangedDocumentAndCancelKeepsThemAll)
{
    for (int i = 0; i < 3; ++i) {
        app->OnCmdMsg(fw::ID_FILE_NEW, 0, nullptr, nullptr);
        Pump(10);
    }
    std::vector<fw::CDocument*> docs = OpenDocuments(*app);
    // Also shows that no other document was open, and guards the index 2 used below.
    ASSERT_EQ(docs.size(), 3u);
    // The first and third are marked, so the unchanged document lies between them and has to be
    // passed over without a question.
    docs[0]->SetModifiedFlag();
    docs[2]->SetModifiedFlag();
    fw::MessageBoxService::ClearLog();

    // Cancel at the second question: nothing closes.
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    fw::MessageBoxService::QueueAnswer(fw::IDCANCEL);
    QAction* closeAll = MenuItem(32885);
    ASSERT_NE(closeAll, nullptr);
    closeAll->trigger();
    Pump(20);
    EXPECT_EQ(SaveQuestions(), 2);
    EXPECT_EQ(OpenDocuments(*app).size(), 3u);

    fw::MessageBoxService::ClearLog();
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    MenuItem(32885)->trigger();
    Pump(20);
    EXPECT_EQ(SaveQuestions(), 2) << "each changed document once, the unchanged one not at all";
    EXPECT_TRUE(OpenDocuments(*app).empty());
}

} // namespace
