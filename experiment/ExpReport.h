// The experiment and processing floors' message reporting: fw::SEV_INFORMATION
// (OK), fw::SEV_WARNING (Yes/No), fw::SEV_ERROR, through the program's
// one message-box service, so hidden runs and tests answer without a window.
// Any thread (the service shows boxes on the user-interface thread).
#pragma once

#include "platform/framework/dialogs/MessageSeverity.h"

#include <QString>

// Non-zero for Yes (a warning) or OK, 0 for No.
int ReportExpMessage(int severity, const QString& text);
