// Register scripts and the serial channel's byte transfers on the simulated controller:
// every command's log line, the capped waits and uploads, the refusals that protect
// the script, and the channel's status bits with the tick source faked.
#include "hardware/SerialChannel.h"
#include "hardware/diag/RegisterScript.h"
#include "platform/win32/Kernel.h"
#include "tests/acquisition/dialogs/CameraDialogFixture.h"
#include "tests/common/TestEnv.h"

#include <QFile>

namespace {

using namespace program_test;

class RegisterScript : public camdlg_test::CameraDialogTest
{
protected:
    void SetUp() override
    {
        CameraDialogTest::SetUp();
        hwdiag::SetRegisterScriptSleep([this](uint32_t ms) { slept.push_back(ms); });
        // Every reading of the clock is 100 ms on: a time-out comes after a few polls.
        win32::SetTickSource([this] { return ticks += 100; });
    }
    void TearDown() override
    {
        hwdiag::SetRegisterScriptSleep({});
        win32::SetTickSource({});
        CameraDialogTest::TearDown();
    }
    QString Write(const QString& name, const QByteArray& text)
    {
        QFile f(folder.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }
    static QString Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QStringLiteral("<missing>");
    }
    // Runs the script text; answers the log.
    QString Run(const QByteArray& text)
    {
        const QString script = Write(QStringLiteral("run.txt"), text);
        const QString log = folder.filePath(QStringLiteral("run.log"));
        hwdiag::RunRegisterScript(script, log, controller);
        return Read(log);
    }

    std::vector<uint32_t> slept;
    win32::DWORD ticks = 0;
};

TEST_F(RegisterScript, EachCommandLogsItsLine)
{
    Write(QStringLiteral("pat.txt"), "5 6\n7");
    const struct {
        const char* script;
        const char* log;
    } cases[] = {
        {"BYTEOUT 10 1F BYTEIN 10", "Output Byte 0x1f to address 0x10\nAddress 0x10, Value Read 0x1f\n"},
        {"WORDOUT 12 ABCD DWORDIN 12", "Output Word 0xabcd to address 0x12\nAddress 0x12, Value Read 0xabcd\n"},
        {"REMARK hello DWORDOUT 14 2", "Output DWord 0x2 to address 0x14\n"},
        {"SLEEP 0x10", "Sleeping 16\n"},
        {"SLEEP 0x7FFFFFFF", "Sleeping 60000\n"},
        {"SLEEP -5 junk", "Sleeping 0\n"},
        {"PATTERN 20 pat.txt WORDIN 20", "DownLoading Pattern pat.txt\nAddress 0x20, Value Read 0x7\n"},
        {"SCCOUT 300 301 41 SCCIN 300 301",
         "Address1 0x300, Address2 0x301, Value Written 0x41\nAddress1 0x300, Address2 0x301, Value Read 0x41\n"},
        {"byteout 10 1", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.script), QString::fromLatin1(c.log)) << c.script;
    EXPECT_EQ(slept, (std::vector<uint32_t>{16, 60000, 0}));
    const auto log = boxes.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().text, QStringLiteral("File I/O Has Completed"));
    EXPECT_EQ(log.back().caption, QStringLiteral("Finished"));
}

TEST_F(RegisterScript, UploadsWriteTenValuesALineBesideTheScript)
{
    controller->WriteRegister(controller, 0x300, 0x1A5); // the serial channel echoes the low byte
    EXPECT_EQ(Run("PATTERNIN 300 15 up.txt"), QStringLiteral("Uploading Pattern up.txt\n"));
    const QString up = Read(folder.filePath(QStringLiteral("up.txt")));
    const QStringList lines = up.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << up.toStdString();
    EXPECT_EQ(lines[0].split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), 10);
    EXPECT_EQ(lines[1].split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), 10);
    EXPECT_EQ(lines[2].split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("0xa5 0x0 "))) << up.toStdString();
}

TEST_F(RegisterScript, ASilentChannelTimesOutAfter2320Ms)
{
    setFault(controller, OSTREL_FAULT_SCC_SILENT, 1);
    const win32::DWORD before = ticks;
    EXPECT_EQ(Run("SCCIN 300 301"),
              QStringLiteral("SCCIN Functions Has Failed from Address1 0x300, Address2 0x301\nErrorCode = 0x81\n"));
    EXPECT_GE(ticks - before, kSccTimeoutMs);
    EXPECT_LT(ticks - before, kSccTimeoutMs + lumetra::test::PacedMs(1000));
}

// A channel that does not answer ends a pattern transfer at its first byte: each
// further byte would wait out the time-out again (an upload of 0x20000 values,
// three and a half days of a frozen window).
TEST_F(RegisterScript, AChannelThatDoesNotAnswerEndsAPatternTransferAtItsFirstByte)
{
    setFault(controller, OSTREL_FAULT_SCC_SILENT, 1);
    win32::DWORD before = ticks;
    QString log = Run("SCCPATTIN 300 301 100 up.txt");
    EXPECT_LT(ticks - before, kSccTimeoutMs + lumetra::test::PacedMs(1000)) << "one time-out";
    EXPECT_EQ(Read(folder.filePath(QStringLiteral("up.txt"))), QStringLiteral("error 0x81\n"));
    EXPECT_EQ(log, QStringLiteral("Uploading Pattern up.txt\n"));
    setFault(controller, OSTREL_FAULT_SCC_SILENT, 0);

    setFault(controller, OSTREL_FAULT_SCC_BUSY, 1);
    Write(QStringLiteral("pat.txt"), "1 2 3 4 5 6 7 8");
    before = ticks;
    log = Run("SCCPATT 300 301 pat.txt");
    EXPECT_LT(ticks - before, kSccTimeoutMs + lumetra::test::PacedMs(1000)) << "one time-out";
    EXPECT_EQ(log,
              QStringLiteral("SCCOUT Functions Has Failed to Address1 0x300, Address2 0x301\nErrorCode = "
                             "0x81\nDownLoading Pattern pat.txt\n"));
    setFault(controller, OSTREL_FAULT_SCC_BUSY, 0);
}

TEST_F(RegisterScript, ChannelStatusBitsGiveTheirErrorCodes)
{
    const struct {
        int32_t fault, value;
        bool write;
        int32_t error;
    } cases[] = {
        {OSTREL_FAULT_SCC_BUSY, 1, true, kSccTimeout},
        {OSTREL_FAULT_SCC_ERROR, 0x42, true, 0x42},
        {OSTREL_FAULT_SCC_ERROR, 0x42, false, 0x42},
        {OSTREL_FAULT_SCC_PROTOCOL, 1, true, kSccProtocolError},
        {OSTREL_FAULT_SCC_PROTOCOL, 1, false, kSccProtocolError},
    };
    for (const auto& c : cases) {
        setFault(controller, c.fault, c.value);
        int32_t error = 0;
        uint8_t byte = 0;
        const int32_t ok = c.write ? SccWriteByte(0x300, 0x301, 7, &error, controller)
                                   : SccReadByte(0x300, 0x301, &byte, &error, controller);
        EXPECT_FALSE(ok) << c.fault;
        EXPECT_EQ(error, c.error) << c.fault;
        setFault(controller, c.fault, 0);
    }
}

TEST_F(RegisterScript, NothingOverwritesTheScriptAndLongWorkIsRefused)
{
    // A log named as the script: refused before anything is opened.
    const QString script = Write(QStringLiteral("self.txt"), "BYTEOUT 10 1");
    hwdiag::RunRegisterScript(script, script, controller);
    EXPECT_EQ(Read(script), QStringLiteral("BYTEOUT 10 1"));
    ASSERT_FALSE(boxes.Log().empty());
    EXPECT_EQ(boxes.Log().back().text, QStringLiteral("Failed To Open File"));
    EXPECT_EQ(boxes.Log().back().caption, QStringLiteral("Error"));

    // Uploads onto the script or the log, or too long, are refused with a log line.
    const QString log = Run("PATTERNIN 10 2 run.txt PATTERNIN 10 2 run.log SCCPATTIN 300 301 20001 big.txt");
    EXPECT_EQ(Read(folder.filePath(QStringLiteral("run.txt"))).left(9), QStringLiteral("PATTERNIN"));
    EXPECT_EQ(log.count(QStringLiteral("Refused")), 3) << log.toStdString();
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("big.txt"))));

    // A missing script or an empty name: the same box, no log.
    hwdiag::RunRegisterScript(folder.filePath(QStringLiteral("none.txt")), folder.filePath(QStringLiteral("x.log")),
                              controller);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("x.log"))));
    hwdiag::RunRegisterScript(QString(), folder.filePath(QStringLiteral("x.log")), controller);
    EXPECT_EQ(boxes.Log().back().text, QStringLiteral("Failed To Open File"));
}

} // namespace
