// Message reporting of the experiment subsystem; see ExpReport.h.
#include "experiment/ExpReport.h"

#include "platform/framework/dialogs/MessageBox.h"

int ReportExpMessage(int severity, const QString& text)
{
    switch (severity) {
    case 1:
        return fw::MessageBox(text, fw::MessageBoxService::SeverityCaption(1),
                              fw::MB_OK | fw::MB_ICONINFORMATION);
    case 2:
        return fw::MessageBox(text, fw::MessageBoxService::SeverityCaption(2),
                              fw::MB_YESNO | fw::MB_ICONWARNING | fw::MB_TOPMOST | fw::MB_SETFOREGROUND) ==
               fw::IDYES;
    case 3:
        fw::MessageBox(text, fw::MessageBoxService::SeverityCaption(3), fw::MB_OK | fw::MB_ICONERROR);
        return 1;
    default:
        fw::MessageBox(text, fw::MessageBoxService::SeverityCaption(5), fw::MB_OK | fw::MB_ICONERROR);
        return 1;
    }
}
