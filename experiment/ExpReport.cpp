// Message reporting of the experiment subsystem; see ExpReport.h.
#include "experiment/ExpReport.h"

#include "platform/framework/MessageBox.h"

int ReportExpMessage(int severity, const QString& text)
{
    switch (severity) {
    case 1:
        return fw::MessageBox(text, QStringLiteral("INFORMATION"), fw::MB_OK | fw::MB_ICONINFORMATION);
    case 2:
        return fw::MessageBox(text, QStringLiteral("WARNING"),
                              fw::MB_YESNO | fw::MB_ICONWARNING | fw::MB_TOPMOST | fw::MB_SETFOREGROUND) ==
               fw::IDYES;
    case 3:
        fw::MessageBox(text, QStringLiteral("ERROR"), fw::MB_OK | fw::MB_ICONERROR);
        return 1;
    default:
        fw::MessageBox(text, QStringLiteral("FATAL ERROR"), fw::MB_OK | fw::MB_ICONERROR);
        return 1;
    }
}
