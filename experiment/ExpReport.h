// The experiment and processing subsystems' message reporting: severity 1
// "INFORMATION" (OK), 2 "WARNING" (Yes/No), 3 "ERROR", through the program's
// one message-box service, so hidden runs and tests answer without a window.
// Any thread (the service shows boxes on the user-interface thread).
#pragma once

#include <QString>

// Non-zero for Yes (severity 2) or OK, 0 for No.
int ReportExpMessage(int severity, const QString& text);
