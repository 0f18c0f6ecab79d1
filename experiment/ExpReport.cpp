// Message reporting of the experiment subsystem; see ExpReport.h.
#include "experiment/ExpReport.h"

#include "platform/framework/dialogs/MessageBox.h"

// Shows a message box whose caption, buttons and icon follow the severity, and reduces the answer
// to an int. The warning alone puts a question, and any answer but Yes gives 0. Errors return 1
// whatever the box answers.
int ReportExpMessage(int severity, const QString& text)
{
    switch (severity) {
    case fw::SEV_INFORMATION:
        return fw::MessageBox(text, fw::MessageBoxService::SeverityCaption(fw::SEV_INFORMATION),
                              fw::MB_OK | fw::MB_ICONINFORMATION);
    case fw::SEV_WARNING:
        return fw::MessageBox(text, fw::MessageBoxService::SeverityCaption(fw::SEV_WARNING),
                              fw::MB_YESNO | fw::MB_ICONWARNING | fw::MB_TOPMOST | fw::MB_SETFOREGROUND) ==
               fw::IDYES;
    case fw::SEV_ERROR:
        fw::MessageBox(text, fw::MessageBoxService::SeverityCaption(fw::SEV_ERROR),
                       fw::MB_OK | fw::MB_ICONERROR);
        return 1;
    default:
        // A severity outside the three named cases lands here, under the fatal caption.
        fw::MessageBox(text, fw::MessageBoxService::SeverityCaption(fw::SEV_FATAL),
                       fw::MB_OK | fw::MB_ICONERROR);
        return 1;
    }
}
