// What the experiment settings and the process objects need of the document
// manager, the application and the data windows to find, create and prepare
// data documents. The application registers its implementation at start-up
// (tests register their own); every call runs on the user-interface thread.
#pragma once

#include "experiment/DataDescription.h"

#include <QString>

class CPellamDoc;
struct ControllerFunctionTable;

class IDocumentServices
{
public:
    virtual ~IDocumentServices() = default;
    // The open data document whose full path equals path, or null.
    virtual CPellamDoc* FindOpenDataDocument(const QString& fullPath) = 0;
    // Extension of the current default data-file type, with its dot (".kxd").
    virtual QString GetDefaultExtension() = 0;
    // The framework's name of an untitled document ("Untitled").
    virtual QString UntitledName() = 0;
    // A new data document of the default data-file type sized by the record;
    // a window is shown when show is set. Null when it cannot be created.
    virtual CPellamDoc* OpenNewDataDocument(bool show, const DataDescription& record) = 0;
    // Prepares or extends a document that a run appends to; false on failure.
    virtual bool PrepareForRun(CPellamDoc* document, const DataDescription& record) = 0;
    // The run's data type for a controller (decided by the run engine).
    virtual int32_t RunDataType(ControllerFunctionTable* controller) = 0;
    // After a run document is chosen: the first view's binning map, its full x
    // range and no drawing objects; then the display defaults' binning map.
    virtual void ResetRunDocumentViews(CPellamDoc* document) = 0;
    // The display defaults' save-window-position flag; returns the previous value.
    virtual bool SetSaveWindowPos(bool save) = 0;
    // Opens a data file without a window and without a macro line, or takes the open
    // document of that file; counts one more user (OnCloseDocument releases it). Null
    // when the file cannot be opened or is not a data file.
    virtual CPellamDoc* OpenDataFile(const QString& path)
    {
        (void)path;
        return nullptr;
    }
};

// The registered services, or null before the application registered them.
IDocumentServices* GetDocumentServices();
void SetDocumentServices(IDocumentServices* services);

// The base name of a run or processing output: the name itself when its folder
// exists, else the bare file name without folder and extension (it then
// resolves against the current folder).
QString ResolveOutputBaseName(const QString& name);
