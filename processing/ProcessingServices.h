// What the processing tools need of the application above them: the active data window's
// document and display state, the program's file prompt, the main frame's command flags
// and the main window as the tools' owner. The application installs its implementation at
// start-up; tests install their own. User-interface thread.
#pragma once

#include <QString>
#include <cstdint>

class CDispInfo;
class CPellamDoc;
namespace fw {
class CWnd;
}
namespace com {
class Dispatch;
}

class IProcessingServices
{
public:
    virtual ~IProcessingServices() = default;
    // The active child of the main frame when it is a data window; false otherwise.
    virtual bool ActiveDataWindow(CPellamDoc*& document, CDispInfo*& state) = 0;
    // The program's file prompt for data files (open: an existing file; save: asks before
    // overwriting), or with the filter of the document type named ("Pellam.ASCIIFile").
    // False when cancelled. With record false the prompt writes no macro line.
    virtual bool PromptDataFile(QString& path, const QString& title, bool open, const char* docType = nullptr,
                                bool record = true) = 0;
    // The display state of the last data window showing the document; null without one.
    virtual CDispInfo* DocumentWindowState(CPellamDoc* document) = 0;
    // The enable flag of a main-frame command.
    virtual void SetCommandEnable(std::uint32_t id, bool enable) = 0;
    virtual fw::CWnd* MainWindow() = 0;
};

IProcessingServices* GetProcessingServices();
void SetProcessingServices(IProcessingServices* services);

// Makes the script object of a result document ("Pellam32.DocFile"); the automation server
// installs it. Null when none is installed or the object could not be made.
using DocFileMaker = com::Dispatch* (*)(CPellamDoc* document);
void SetDocFileMaker(DocFileMaker maker);
// A new reference the caller owns, or null.
com::Dispatch* MakeDocFile(CPellamDoc* document);
