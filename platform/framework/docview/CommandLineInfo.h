// The parsed command line of the program: the shell command (new, open, print,
// print to, DDE, automation, embedding) and its file. Plain data; any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace fw {

class CCommandLineInfo {
public:
    enum ShellCommand {
        FileNew = 0,
        FileOpen = 1,
        FilePrint = 2,
        FilePrintTo = 3,
        FileDDE = 4,
        AppUnregister = 5,
        FileNothing = -1,
    };

    virtual ~CCommandLineInfo() = default;
    // One argument (without the program name): flags start with "/" or "-".
    virtual void ParseParam(const QString& param, bool isFlag, bool isLast);
    // Parses every argument after the program name.
    void ParseArguments(const QStringList& arguments);

    bool m_bShowSplash = true;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
    ShellCommand m_nShellCommand = FileNew;
    QString m_strFileName;
    QString m_strPrinterName;
    QString m_strDriverName;
    QString m_strPortName;

private:
    void ParseParamFlag(const QString& flag);
    void ParseParamNotFlag(const QString& param);
};

} // namespace fw
