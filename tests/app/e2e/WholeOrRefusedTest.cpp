// Files the program writes are whole or not there, and a failure says why: a TIFF save that
// the system refuses part-way (the file size limit stands in for a full disk) names the
// failure from the menu and to a macro; a native file saved from a TIFF document, or an
// Image Math result made from one, carries the header of the program's other native files;
// a filter run that fails leaves no result, and so does a filter or Image Math whose result
// a full disk refuses.
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileSystem.h"
#include "processing/ProcCmd.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/common/SmallDisk.h"

#include <QDir>
#include <csignal>
#include <sys/resource.h>
#include <tiffio.h>

namespace whole_or_refused {

using namespace program_test;

class WholeOrRefused : public ScriptedProgramTest
{
protected:
    // File > Open of the file, answered in the file prompt.
    CPellamDoc* OpenByMenu(const QString& path)
    {
        CPellamDocMgr::SetFilePrompt(
            [path](QStringList& names, fw::BOOL, const QStringList&, int, const QString&) {
                names = QStringList{path};
                return 1;
            });
        MenuItem(fw::ID_FILE_OPEN)->trigger();
        Pump(20);
        CPellamDocMgr::SetFilePrompt(nullptr);
        return CPellamDoc::FindOpenDocumentByPath(path);
    }
    // File > Save As of the active document, the path and the file type (1 native, 2 TIFF)
    // answered in the prompt.
    void SaveAsByMenu(const QString& path, int type)
    {
        CPellamDocMgr::SetFilePrompt(
            [path, type](QStringList& names, fw::BOOL, const QStringList&, int, const QString&) {
                names = QStringList{path};
                return type;
            });
        MenuItem(fw::ID_FILE_SAVE_AS)->trigger();
        Pump(20);
        CPellamDocMgr::SetFilePrompt(nullptr);
    }
    bool Said(std::size_t from, const QString& caption, const QString& text) const
    {
        const auto log = boxes.Log();
        for (std::size_t i = from; i < log.size(); ++i)
            if ((caption.isEmpty() || log[i].caption == caption) && log[i].text.contains(text)) return true;
        return false;
    }
    // The entries of the test's folder but the macros it ran, hidden ones included.
    QStringList Files() const
    {
        QStringList names = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeIf([](const QString& n) { return n.endsWith(QLatin1String(".vbs")); });
        return names;
    }
};

// Writes past `bytes` fail for this process (EFBIG) while it lives, as a full disk
// fails them; the signal such a write raises is ignored meanwhile.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    bool IsSet() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_signal)(int) = nullptr;
    bool m_set = false;
};

TEST_F(WholeOrRefused, ATiffSaveTheSystemRefusesSaysWhyFromTheMenuAndToAMacro)
{
    // One 1024 x 512 frame of 16 bits: 1 MB, four times the limit below.
    std::vector<uint16_t> pixels(1024 * 512, 1234);
    const QString native = WriteFrame(folder, QStringLiteral("large.kxd"), 1024, 512, X_UINT16, pixels.data(),
                                      qint64(pixels.size() * 2));
    ASSERT_NE(OpenByMenu(native), nullptr);
    const QString reason = QString::fromStdString(win32::SystemErrorText(win32::ERROR_FILE_TOO_LARGE));
    const QString tiff = folder.filePath(QStringLiteral("large.tif"));
    const QStringList before = Files();

    std::size_t from = boxes.Log().size();
    {
        FileSizeLimit limit(256 * 1024);
        ASSERT_TRUE(limit.IsSet());
        SaveAsByMenu(tiff, 2);
    }
    EXPECT_TRUE(Said(from, QStringLiteral("Save Data File"), reason))
        << "the menu's save failed without a word";
    EXPECT_EQ(Files(), before) << "the failed save left a file behind";

    from = boxes.Log().size();
    QStringList said;
    {
        FileSizeLimit limit(256 * 1024);
        ASSERT_TRUE(limit.IsSet());
        said = RunMacroText(QStringLiteral("Dim f: Set f = CreateObject(\"Pellam32.DocFile\")\r\n"
                                           "f.Open \"%1\"\r\n"
                                           "f.SaveAs \"%2\", 2\r\n")
                                .arg(native, tiff));
    }
    EXPECT_TRUE(said.join('\n').contains(reason))
        << "the macro was not told: " << said.join('\n').toStdString();
    EXPECT_EQ(Files(), before) << "the macro's failed save left a file behind";
}

// The header fields a native file of this program carries whatever it was made from.
struct OwnFields
{
    float version = 0;
    int16_t lastValue = 0;
    double xFactor = 0;
    uint16_t made = 0;
    QByteArray software, date;
};

OwnFields FieldsOf(const QByteArray& bytes)
{
    OwnFields f;
    const auto header = FileHeader::FromBytes(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    if (!header) return f;
    f.version = header->Get<float>(FileHeader::kOffFileVersion);
    f.lastValue = header->Get<int16_t>(FileHeader::kOffLastValue);
    f.xFactor = header->Get<double>(3008);
    f.made = header->Get<uint16_t>(FileHeader::kOffSwMade);
    f.software =
        QByteArray::fromStdString(header->Text(FileHeader::kOffSwVersion, FileHeader::kSwVersionWidth));
    f.date = QByteArray::fromStdString(header->Text(FileHeader::kOffFileDate, FileHeader::kFileDateWidth));
    return f;
}

TEST_F(WholeOrRefused, NativeFilesMadeFromATiffCarryTheProgramsWholeHeader)
{
    // What the program's own native files carry: a new document saved.
    const QString fresh = folder.filePath(QStringLiteral("fresh.kxd"));
    const QStringList made =
        RunMacroText(QStringLiteral("Dim i: Set i = CreateObject(\"Pellam32.DocInfo\")\r\n"
                                    "i.X = 4: i.Y = 4: i.Z = 1\r\n"
                                    "Dim n: Set n = CreateObject(\"Pellam32.DocFile\")\r\n"
                                    "n.OpenNew \"%1\", i\r\n"
                                    "n.SaveAs \"%1\", 1\r\n"
                                    "n.Close\r\n")
                         .arg(fresh));
    ASSERT_TRUE(made.isEmpty()) << made.join('\n').toStdString();
    const OwnFields own = FieldsOf(ReadFile(fresh));
    ASSERT_EQ(own.version, 2.0f);
    ASSERT_EQ(own.lastValue, 0x5555);
    ASSERT_FALSE(own.date.isEmpty());

    // A TIFF of two 16 x 8 float frames.
    const QString tiff = folder.filePath(QStringLiteral("made.tif"));
    {
        TIFF* t = TIFFOpen(tiff.toLocal8Bit().constData(), "w");
        ASSERT_NE(t, nullptr);
        std::vector<float> row(16, 7.5f);
        for (int frame = 0; frame < 2; ++frame) {
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16u);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8u);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(32));
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
            TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_IEEEFP));
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8u);
            for (uint32_t r = 0; r < 8; ++r)
                ASSERT_EQ(TIFFWriteScanline(t, row.data(), r, 0), 1);
            ASSERT_EQ(TIFFWriteDirectory(t), 1);
        }
        TIFFClose(t);
    }
    ASSERT_NE(OpenByMenu(tiff), nullptr);
    const QString saved = folder.filePath(QStringLiteral("saved.kxd"));
    SaveAsByMenu(saved, 1);

    const QString result = folder.filePath(QStringLiteral("result.kxd"));
    const QStringList said = RunMacroText(
        QStringLiteral("Dim m: Set m = CreateObject(\"Pellam32.ProcMath\")\r\n"
                       "Dim a: Set a = CreateObject(\"Pellam32.ProcInput\")\r\n"
                       "a.Value = \"%1\"\r\n"
                       "a.XStart = 1: a.XEnd = 16: a.YStart = 1: a.YEnd = 8: a.ZStart = 1: a.ZEnd = 2\r\n"
                       "a.Datatype = X_FLOAT\r\n"
                       "Dim b: Set b = CreateObject(\"Pellam32.ProcInput\")\r\n"
                       "b.Value = 2\r\n"
                       "m.SetProcParam PRC_AUTOSAVE, PRCAS_AUTO\r\n"
                       "Dim res\r\n"
                       "m.Run a, b, IMAGEMATH_MULTIPLICATION, \"%2\", X_FLOAT, res\r\n"
                       "If res <> PROCERR_NOERROR Then Err.Raise 1001, , \"run \" & res\r\n")
            .arg(tiff, result));
    EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();

    for (const QString& path : {saved, result}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = ReadFile(path);
        ASSERT_GE(bytes.size(), qsizetype(FileHeader::kSize + 2 * 16 * 8 * 4));
        const OwnFields made = FieldsOf(bytes);
        EXPECT_EQ(made.version, own.version);
        EXPECT_EQ(made.lastValue, own.lastValue);
        EXPECT_EQ(made.xFactor, own.xFactor);
        EXPECT_EQ(made.made, own.made);
        EXPECT_EQ(made.software, own.software);
        EXPECT_FALSE(made.date.isEmpty());
    }
}

TEST_F(WholeOrRefused, AFilterRunThatFailsLeavesNoResult)
{
    std::vector<float> pixels(16 * 8, 3.0f);
    const QString input = WriteFrame(folder, QStringLiteral("input.kxd"), 16, 8, X_FLOAT, pixels.data(),
                                     qint64(pixels.size() * sizeof(float)));
    const QString output = folder.filePath(QStringLiteral("filtered.kxd"));
    const QStringList before = Files();
    // No kernel was set.
    const QStringList said =
        RunMacroText(QStringLiteral("Dim p: Set p = CreateObject(\"Pellam32.ProcFilter\")\r\n"
                                    "Dim a: Set a = CreateObject(\"Pellam32.ProcInput\")\r\n"
                                    "a.Value = \"%1\"\r\n"
                                    "a.XStart = 1: a.XEnd = 16: a.YStart = 1: a.YEnd = 8\r\n"
                                    "a.ZStart = 1: a.ZEnd = 1\r\n"
                                    "p.SetProcParam PRC_AUTOSAVE, PRCAS_AUTO\r\n"
                                    "Dim res\r\n"
                                    "p.Run a, \"%2\", X_FLOAT, res\r\n"
                                    "If res <> PROCERR_BADPARAM Then Err.Raise 1001, , "
                                    "\"run \" & res\r\n")
                         .arg(input, output));
    EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
    EXPECT_EQ(Files(), before) << "the failed run left a file";
    for (fw::CDocument* d : app->GetDocManager()->GetDocuments())
        EXPECT_FALSE(d->GetTitle().startsWith(QLatin1String("filtered"), Qt::CaseInsensitive))
            << "the failed run left its result open";
}

// A macro's filter or Image Math whose result a full disk refuses: the step answers the
// failure code the output's other refusals answer, the user's box (kept from the screen
// while the macro runs) gives the system's reason, and nothing stands in for the result:
// no file on the disk, no window, no temporary file.
TEST_F(WholeOrRefused, AResultAFullDiskRefusesAnswersTheOutputsCodeAndLeavesNothing)
{
    lumetra::test::SmallDisk disk;
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    ASSERT_TRUE(disk.Fill());
    std::vector<float> pixels(64 * 32, 3.0f);
    const QString input = WriteFrame(folder, QStringLiteral("input.kxd"), 64, 32, X_FLOAT, pixels.data(),
                                     qint64(pixels.size() * sizeof(float)));
    const QString reason = QString::fromStdString(win32::SystemErrorText(win32::ERROR_DISK_FULL));
    const QString temporary = QString::fromStdString(win32::GetTempPath());
    const struct
    {
        const char* what;
        const char* step; // runs into %1, its code into res
    } steps[] = {
        {"a filter", "Dim p: Set p = CreateObject(\"Pellam32.ProcFilter\")\r\n"
                     "p.SetKernel Array(0, 1, 0, 1, -4, 1, 0, 1, 0)\r\n"
                     "p.SetProcParam PRC_AUTOSAVE, PRCAS_AUTO\r\n"
                     "p.Run a, \"%1\", X_FLOAT, res\r\n"},
        {"Image Math", "Dim m: Set m = CreateObject(\"Pellam32.ProcMath\")\r\n"
                       "Dim b: Set b = CreateObject(\"Pellam32.ProcInput\")\r\n"
                       "b.Value = 2\r\n"
                       "m.SetProcParam PRC_AUTOSAVE, PRCAS_AUTO\r\n"
                       "m.Run a, b, IMAGEMATH_MULTIPLICATION, \"%1\", X_FLOAT, res\r\n"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const QStringList temporaryBefore = QDir(temporary).entryList(QDir::Files | QDir::Hidden);
        const std::size_t from = boxes.Log().size();
        const QStringList said = RunMacroText(
            QStringLiteral(
                "Dim a: Set a = CreateObject(\"Pellam32.ProcInput\")\r\n"
                "a.Value = \"%1\"\r\n"
                "a.XStart = 1: a.XEnd = 64: a.YStart = 1: a.YEnd = 32: a.ZStart = 1: a.ZEnd = 1\r\n"
                "Dim res\r\n")
                .arg(input) +
            QString::fromLatin1(step.step).arg(disk.File(QStringLiteral("result.kxd"))) +
            QStringLiteral("MsgBox \"Code \" & res\r\n"));
        ASSERT_FALSE(said.isEmpty());
        EXPECT_EQ(said.last(), QStringLiteral("Code %1").arg(PROCERR_FILEOPENOUTPUT))
            << said.join('|').toStdString();
        bool told = false;
        const auto log = boxes.Log();
        for (std::size_t i = from; i < log.size(); ++i)
            if (log[i].text.contains(reason)) told = log[i].kept;
        EXPECT_TRUE(told) << "the system's reason was not said: " << said.join('|').toStdString();
        EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{disk.FillerName()});
        for (fw::CDocument* d : app->GetDocManager()->GetDocuments())
            EXPECT_FALSE(d->GetTitle().startsWith(QLatin1String("result"), Qt::CaseInsensitive))
                << "a window stands in for the result";
        EXPECT_EQ(QDir(temporary).entryList(QDir::Files | QDir::Hidden), temporaryBefore);
    }
}

} // namespace whole_or_refused
