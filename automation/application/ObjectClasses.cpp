// Every automation object class, registered with the server module.
#include "automation/application/ObjectClasses.h"

#include "automation/application/Pellam32App.h"
#include "automation/documents/DocFile.h"
#include "automation/documents/DocFiles.h"
#include "automation/documents/DocInfo.h"
#include "automation/documents/DocWindow.h"
#include "automation/documents/DocWindows.h"
#include "automation/documents/PrintWindow.h"
#include "automation/processing/ProcMath.h"
#include "automation/processing/ProcObjects.h"
#include "automation/server/PellamServerModule.h"
#include "automation/setup/ContDiag.h"
#include "automation/setup/ExpSetup.h"
#include "automation/setup/QVTG.h"
#include "processing/ProcessingServices.h"

namespace automation {

// Fills the server module with creators, each entered under a class name and making a fresh object
// on every call. The six classes set here come first, then the other groups add theirs through
// their own Register functions. A creator hands its object out through a ComPtr and answers S_OK;
// a CDocFile, CDocWindow or CDocInfo made this way has been given no document or window here. The
// last step gives the processing dialogs a function that makes a CDocFile already set to a
// document.
void RegisterDocumentObjectClasses()
{
    auto& module = PellamServerModule::Instance();
    module.SetClassCreator(QStringLiteral("Pellam32App"), [](com::ComPtr<com::Dispatch>& out) {
        out = com::ComPtr<com::Dispatch>(new CPellam32App);
        return com::S_OK;
    });
    module.SetClassCreator(QStringLiteral("DocFile"), [](com::ComPtr<com::Dispatch>& out) {
        // No SetDoc follows here, unlike in the maker at the end, so the client starts with an
        // object that this creator has tied to no document.
        out = com::ComPtr<com::Dispatch>(new CDocFile);
        return com::S_OK;
    });
    module.SetClassCreator(QStringLiteral("DocFiles"), [](com::ComPtr<com::Dispatch>& out) {
        out = com::ComPtr<com::Dispatch>(new CDocFiles);
        return com::S_OK;
    });
    module.SetClassCreator(QStringLiteral("DocWindow"), [](com::ComPtr<com::Dispatch>& out) {
        out = com::ComPtr<com::Dispatch>(new CDocWindow);
        return com::S_OK;
    });
    module.SetClassCreator(QStringLiteral("DocWindows"), [](com::ComPtr<com::Dispatch>& out) {
        out = com::ComPtr<com::Dispatch>(new CDocWindows);
        return com::S_OK;
    });
    module.SetClassCreator(QStringLiteral("DocInfo"), [](com::ComPtr<com::Dispatch>& out) {
        out = com::ComPtr<com::Dispatch>(new CDocInfo);
        return com::S_OK;
    });
    // These functions name their own classes, so a new class of one of these groups needs no
    // change here.
    RegisterPrintWindowClasses();
    RegisterSetupObjectClasses();
    RegisterTimingObjectClass();
    RegisterProcessingObjectClasses();
    RegisterContDiagClass();
    RegisterProcMathClass();
    // The processing dialogs hand their results to scripts as DocFile objects.
    SetDocFileMaker([](CPellamDoc* document) -> com::Dispatch* {
        // No ComPtr holds the new object here, unlike in the creators above, so whoever receives
        // the bare pointer must take charge of its lifetime.
        auto* file = new CDocFile;
        // Set before the object is returned, so a script never gets a result object that still
        // lacks its document.
        file->SetDoc(document);
        return file;
    });
}

} // namespace automation
