// What the main frame, its commands and dialogs and the hardware start-up ask of the
// application above them. The application's code installs the host as the program
// starts; without one there is no application, and every question gets that answer.
// The hardware family is asked of hw::ProgramHost. User-interface thread.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

struct NewFileInfo;
namespace fw {
class CDocument;
}

class IMainFrameHost
{
public:
    virtual ~IMainFrameHost() = default;
    // Whether the window comes up hidden (an automation or embedding start with no Visible asked).
    virtual bool StartsHidden() = 0;
    // The timing-generator library the hardware start-up bound (null: none).
    virtual void* TimingGeneratorLibrary() = 0;
    virtual void SetTimingGeneratorLibrary(void* module) = 0;
    // The interface cards of each line the hardware start-up found, and the controllers of its family.
    virtual void SetStartupCardCounts(int16_t secondLine, int16_t firstLine, int16_t controllers) = 0;
    // Opens a file as the application does (a path of a data file or none with a creation
    // record); false, with nothing opened, without the program's application.
    virtual bool OpenDocumentFile(const QString& path, bool makeVisible, const NewFileInfo* openInfo,
                                  fw::CDocument*& opened) = 0;
    // A document that a close-all leaves open (a macro being recorded or running).
    virtual bool KeepsOpenOnCloseAll(fw::CDocument* doc) = 0;

    // A data-file type of the data templates: the filter name of the open and save dialogs.
    struct DataFileType
    {
        QString filterName;
        int type = 0;
    };
    // The data templates' types that have a filter name, in the templates' order.
    virtual std::vector<DataFileType> DataFileTypes() = 0;
    // The document manager's default data-file type; false without a document manager.
    virtual bool DefaultDataFileType(int& type) = 0;
    virtual bool SetDefaultDataFileType(int type) = 0;
    // The documents open in the data templates.
    virtual int DataDocumentCount() = 0;
};

void SetMainFrameHost(IMainFrameHost* host);
IMainFrameHost* MainFrameHost(); // null when none is installed
