// The register script interpreter.
#include "hardware/diag/RegisterScript.h"

#include "hardware/SerialChannel.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/CLocale.h"
#include "platform/win32/Kernel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <sstream>
#include <string>

namespace hwdiag {

namespace {

// Runs a text script of register commands against a controller and writes a log of what was done.
// RunRegisterScript checks the two names, reads the whole script, opens the log and hands both to
// a Script, whose Run takes a word at a time and lets Command fetch the operands that word needs
// from the same stream. The order in which operands are fetched is therefore the script's syntax.
// Pattern files are read by ForEachNumber and written by Upload. Wait sleeps for real unless a
// hook was set through SetRegisterScriptSleep.
std::function<void(uint32_t)>& SleepHook()
{
    static std::function<void(uint32_t)> hook;
    return hook;
}

void Wait(uint32_t ms)
{
    if (SleepHook())
        SleepHook()(ms);
    else
        win32::Sleep(ms);
}

// The absolute path a name stands for; relative names beside `folder`.
QString Resolve(const QString& name, const QDir& folder)
{
    return QDir::cleanPath(QFileInfo(name).isAbsolute() ? name : folder.absoluteFilePath(name));
}

bool SameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    // canonicalFilePath resolves links but gives an empty string for a missing file, so two
    // missing files would compare equal; unless both exist, the cleaned absolute paths are
    // compared instead.
    if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

void FailedToOpen() { fw::MessageBox(QStringLiteral("Failed To Open File"), QStringLiteral("Error"), fw::MB_ICONERROR); }

// Numbers of a script or pattern file: hexadecimal without a prefix; a word that is not
// one yields what its leading digits give (0 for none).
uint32_t Hex(const std::string& word) { return static_cast<uint32_t>(std::strtoul(word.c_str(), nullptr, 16)); }

// Holds one run. The log is kept by reference and must outlive the object; relative names in the
// script are looked up beside the script, not in the working directory.
class Script
{
public:
    Script(const std::string& text, QFile& log, const QString& scriptPath, const QString& logPath,
           ControllerFunctionTable* c)
        : m_words(text), m_log(log), m_folder(QFileInfo(scriptPath).absoluteDir()), m_script(scriptPath),
          m_logPath(logPath), m_c(c)
    {
    }

    void Run()
    {
        // Line ends count as blanks, and a word that is no command is passed over. An operand that
        // is left out therefore takes the next word: BYTEIN SLEEP 10 reads address 0, then skips
        // 10.
        std::string word;
        while (m_words >> word) Command(word);
    }

private:
    // Gives an empty string at the end of the script, which Number turns into 0.
    std::string Word()
    {
        std::string w;
        m_words >> w;
        return w;
    }
    uint32_t Number() { return Hex(Word()); }
    // Keeps the low 16 bits: 12345 becomes 0x2345.
    uint16_t Address() { return static_cast<uint16_t>(Number()); }

    void Log(const char* format, auto... values)
    {
        const std::string line = win32::FormatC(format, values...);
        m_log.write(line.data(), qint64(line.size()));
    }

    void Command(const std::string& w)
    {
        if (w == "BYTEIN" || w == "WORDIN" || w == "DWORDIN") {
            const uint16_t a = Address();
            Log("Address 0x%x, Value Read 0x%x\n", unsigned(a), unsigned(m_c->ReadRegister(m_c, a)));
        } else if (w == "BYTEOUT" || w == "WORDOUT" || w == "DWORDOUT") {
            const uint16_t a = Address();
            const uint32_t v = Number();
            m_c->WriteRegister(m_c, a, int32_t(v));
            const char* kind = w == "BYTEOUT" ? "Byte" : w == "WORDOUT" ? "Word" : "DWord";
            Log("Output %s 0x%x to address 0x%x\n", kind, unsigned(v), unsigned(a));
        } else if (w == "SLEEP") {
            // Base 0 differs from the other operands: 100 is decimal, 0x64 is the same time, and
            // 010 is octal 8.
            const long asked = std::strtol(Word().c_str(), nullptr, 0);
            const long ms = asked < 0 ? 0 : asked > kMaxScriptSleepMs ? kMaxScriptSleepMs : asked;
            Log("Sleeping %ld\n", ms);
            // Flushed so that the log file shows the progress so far while the thread sleeps.
            m_log.flush();
            Wait(uint32_t(ms));
        } else if (w == "REMARK") {
            Word();
        } else if (w == "PATTERN") {
            const uint16_t a = Address();
            const std::string file = Word();
            ForEachNumber(file, [&](uint32_t v) { m_c->WriteRegister(m_c, a, int32_t(v)); });
            Log("DownLoading Pattern %s\n", file.c_str());
        } else if (w == "SCCIN") {
            // The two declarators are evaluated left to right, so the data address comes first in
            // the script.
            const uint16_t data = Address(), status = Address();
            SccIn(data, status);
        } else if (w == "SCCOUT") {
            const uint16_t data = Address(), status = Address();
            SccOut(data, status, uint8_t(Number()));
        } else if (w == "SCCPATT") {
            const uint16_t data = Address(), status = Address();
            const std::string file = Word();
            // The first byte the channel refuses ends the pattern: each would wait out the
            // time-out on the user-interface thread.
            bool failed = false;
            // ForEachNumber has no early end, so after a failure the remaining numbers are still
            // read, but the set flag keeps SccOut from being called.
            ForEachNumber(file, [&](uint32_t v) { failed = failed || !SccOut(data, status, uint8_t(v)); });
            Log("DownLoading Pattern %s\n", file.c_str());
        } else if (w == "PATTERNIN") {
            const uint16_t a = Address();
            const uint32_t count = Number();
            const std::string file = Word();
            Upload(file, count, [&](std::string& out) {
                // Keeps the low byte: 0x1234 is written as 0x34. Hex accepts the 0x prefix, so the
                // file can serve as input to PATTERN.
                out += win32::FormatC("0x%x ", unsigned(m_c->ReadRegister(m_c, a) & 0xFF));
                return true;
            });
        } else if (w == "SCCPATTIN") {
            const uint16_t data = Address(), status = Address();
            const uint32_t count = Number();
            const std::string file = Word();
            Upload(file, count, [&](std::string& out) {
                uint8_t byte = 0;
                int32_t error = 0;
                if (SccReadByte(data, status, &byte, &error, m_c)) {
                    out += win32::FormatC("0x%x ", unsigned(byte));
                    return true;
                }
                // Goes to the uploaded file, after the values read so far, not to the log.
                out += win32::FormatC("error 0x%x\n", unsigned(error));
                return false;
            });
        }
    }

    void SccIn(uint16_t data, uint16_t status)
    {
        uint8_t byte = 0;
        int32_t error = 0;
        if (SccReadByte(data, status, &byte, &error, m_c)) {
            Log("Address1 0x%x, Address2 0x%x, Value Read 0x%x\n", unsigned(data), unsigned(status), unsigned(byte));
        } else {
            Log("SCCIN Functions Has Failed from Address1 0x%x, Address2 0x%x\n", unsigned(data), unsigned(status));
            Log("ErrorCode = 0x%x\n", unsigned(error));
        }
    }

    bool SccOut(uint16_t data, uint16_t status, uint8_t value)
    {
        int32_t error = 0;
        if (SccWriteByte(data, status, value, &error, m_c)) {
            Log("Address1 0x%x, Address2 0x%x, Value Written 0x%x\n", unsigned(data), unsigned(status), unsigned(value));
            return true;
        }
        Log("SCCOUT Functions Has Failed to Address1 0x%x, Address2 0x%x\n", unsigned(data),
            unsigned(status));
        Log("ErrorCode = 0x%x\n", unsigned(error));
        return false;
    }

    // Every number of a pattern file, in order, up to its end. A file that does not
    // open gives none.
    template <class Each>
    void ForEachNumber(const std::string& name, Each each)
    {
        QFile f(Resolve(QString::fromLocal8Bit(name.c_str()), m_folder));
        if (!f.open(QIODevice::ReadOnly)) return;
        std::istringstream in(f.readAll().toStdString());
        std::string word;
        while (in >> word) each(Hex(word));
    }

    // count values, ten to a line. An upload onto the script or the log, or a count the
    // program will not wait for, is refused with a log line and writes nothing.
    template <class Value>
    void Upload(const std::string& name, uint32_t count, Value value)
    {
        const QString path = Resolve(QString::fromLocal8Bit(name.c_str()), m_folder);
        // Must come before the open below, whose truncation would erase the script or the running
        // log.
        if (SameFile(path, m_script) || SameFile(path, m_logPath)) {
            Log("Uploading Pattern %s Refused: The Script Or The Log Has That Name\n", name.c_str());
            return;
        }
        // The count is hexadecimal as well: 10 asks for 16 values.
        if (count > uint32_t(kMaxUploadCount)) {
            Log("Uploading Pattern %s Refused: %u Values Asked, At Most %d\n", name.c_str(), count, kMaxUploadCount);
            return;
        }
        std::string out;
        uint32_t onLine = 0;
        // The first value that fails ends the upload (a silent channel would otherwise
        // hold the user-interface thread for the time-out of every value asked).
        for (uint32_t i = 0; i < count; ++i) {
            if (!value(out)) break;
            // A count of 25 gives lines of 10, 10 and 5 values, the last without a line end.
            if (++onLine == 10) {
                out += '\n';
                onLine = 0;
            }
        }
        QFile f(path);
        // A failed value does not prevent the writing: the file holds what was read up to then,
        // and a count of 0 gives an empty file.
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(out.data(), qint64(out.size()));
        Log("Uploading Pattern %s\n", name.c_str());
    }

    std::istringstream m_words;
    QFile& m_log;
    QDir m_folder;
    QString m_script;
    QString m_logPath;
    ControllerFunctionTable* m_c;
};

} // namespace

// An empty function brings back the real sleep.
void SetRegisterScriptSleep(std::function<void(uint32_t)> sleep) { SleepHook() = std::move(sleep); }

// The result is 1 on the failing paths too, so it does not tell a caller whether the script ran.
int32_t RunRegisterScript(const QString& in, const QString& out, ControllerFunctionTable* controller)
{
    // The log is opened for writing: named as the script it would erase it.
    if (in.isEmpty() || out.isEmpty() || !controller || SameFile(in, out)) {
        FailedToOpen();
        return 1;
    }
    QFile script(in);
    // Opened before the log, so a script that cannot be read leaves an old log untouched.
    if (!script.open(QIODevice::ReadOnly)) {
        FailedToOpen();
        return 1;
    }
    const std::string text = script.readAll().toStdString();
    script.close();
    QFile log(out);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FailedToOpen();
        return 1;
    }
    Script(text, log, QFileInfo(in).absoluteFilePath(), QFileInfo(out).absoluteFilePath(), controller).Run();
    // Closed before the message, so the log is fully written out when the user is told.
    log.close();
    fw::MessageBox(QStringLiteral("File I/O Has Completed"), QStringLiteral("Finished"), fw::MB_ICONINFORMATION);
    return 1;
}

} // namespace hwdiag
