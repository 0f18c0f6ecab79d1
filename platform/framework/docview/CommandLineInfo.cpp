// Parsing of the shell's command line.
#include "platform/framework/docview/CommandLineInfo.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace fw {

// Turns the argument list into a shell command, its file and the run-mode switches. ParseArguments
// classifies each argument as a flag or plain text and hands it to ParseParam, which dispatches to
// the flag or positional parser and settles an incomplete print-to on the last argument. The text
// fields are never cleared, so an object serves for one command line.
void CCommandLineInfo::ParseArguments(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // "/Automation" is a flag; "/data/run.kxd" (a path here) is not.
        static const QRegularExpression flagPattern(QStringLiteral("^[/-][A-Za-z]+$"));
        // The existence test makes "/data" a path when such an entry exists at the root; otherwise
        // the slash is cut off and "data" is parsed as a flag.
        const bool isFlag = flagPattern.match(a).hasMatch() && !QFileInfo::exists(a);
        ParseParam(isFlag ? a.mid(1) : a, isFlag, i == arguments.size() - 1);
    }
}

void CCommandLineInfo::ParseParam(const QString& param, bool isFlag, bool isLast)
{
    if (isFlag)
        ParseParamFlag(param);
    else
        ParseParamNotFlag(param);
    // A print-to command without its printer, driver and port stays a plain open.
    if (isLast && m_nShellCommand == FilePrintTo && m_strPortName.isEmpty() && !m_strFileName.isEmpty())
        m_nShellCommand = FileOpen;
}

void CCommandLineInfo::ParseParamFlag(const QString& flag)
{
    const QString f = flag.toLower();
    if (f == QLatin1String("pt"))
        m_nShellCommand = FilePrintTo;
    else if (f == QLatin1String("p"))
        m_nShellCommand = FilePrint;
    else if (f == QLatin1String("unregister") || f == QLatin1String("unregserver"))
        m_nShellCommand = AppUnregister;
    else if (f == QLatin1String("dde"))
        m_nShellCommand = FileDDE;
    else if (f == QLatin1String("embedding")) {
        m_bRunEmbedded = true;
        m_bShowSplash = false;
    } else if (f == QLatin1String("automation")) {
        m_bRunAutomated = true;
        m_bShowSplash = false;
    }
}

void CCommandLineInfo::ParseParamNotFlag(const QString& param)
{
    // Plain arguments fill the first empty slot: "/pt a.kxd P D L" gives file a.kxd, printer P,
    // driver D and port L. Outside print-to, a second plain argument is ignored.
    if (m_strFileName.isEmpty())
        m_strFileName = param;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.isEmpty())
        m_strPrinterName = param;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.isEmpty())
        m_strDriverName = param;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.isEmpty())
        m_strPortName = param;
    // Only the default command turns into an open, so "/p a.kxd" stays FilePrint.
    if (m_nShellCommand == FileNew && !m_strFileName.isEmpty())
        m_nShellCommand = FileOpen;
}

} // namespace fw
