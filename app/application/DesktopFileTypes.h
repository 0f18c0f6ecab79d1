// The program's own file types on the desktop (native data, experiment set-up): the
// install puts them into the shared MIME database; a program whose types the database
// does not know yet (run from the build tree, or installed where the desktop does not
// look) adds them to the user's. File dialogs and file managers name them from there.
// User-interface thread.
#pragma once

#include <QString>

namespace appsvc {

// The MIME type of the native data file.
inline constexpr char kDataMimeType[] = "application/x-lumetra-data";

// Makes the user's shared MIME database hold the program's types when no database
// names them: writes the package and starts the database's rebuild where the tool is.
void RegisterDesktopFileTypes();

} // namespace appsvc
