// The program's start-up directory: recorded in the profile at start-up and
// made current while the hardware side starts and stops, with the user's
// current directory given back afterwards. User-interface thread.
#pragma once

#include <QString>
#include <string>

// Folder of the running executable, with the trailing separator.
QString GetProgramDirectory();
// "Directories"/"StartUp" in the profile := directory.
bool RecordStartupDirectory(const QString& directory);
// Makes the recorded directory ("." when none) current.
bool RestoreStartupDirectory();

// Holds the current directory of the process from construction and makes it
// current again when it goes.
class CSaveCurrentDirectory
{
public:
    CSaveCurrentDirectory();
    ~CSaveCurrentDirectory();
    CSaveCurrentDirectory(const CSaveCurrentDirectory&) = delete;
    CSaveCurrentDirectory& operator=(const CSaveCurrentDirectory&) = delete;
    const std::string& Saved() const { return m_saved; }

private:
    std::string m_saved;
};
