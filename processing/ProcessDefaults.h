// CProcessDefaults, the application-wide initial output control of every
// process object, kept in the profile section "Process Settings"; it also
// holds the one file-name increment counter of all processing runs.
// User-interface thread only; not locked.
#pragma once

#include "platform/framework/base/Object.h"
#include "processing/ProcCmd.h"

#include <QString>
#include <cstdint>
#include <map>

namespace fw {
class ProfileStore;
}

class CProcessDefaults : public fw::CObject
{
public:
    // Loads the profile values (from the given store, else the application's profile).
    explicit CProcessDefaults(fw::ProfileStore* profile = nullptr);
    // Writes the profile values.
    ~CProcessDefaults() override;

    int32_t GetLongParam(int32_t id, int32_t* value) const;
    int32_t SetLongParam(int32_t id, int32_t value);
    int32_t GetDoubleParam(int32_t id, double* value) const;
    int32_t SetDoubleParam(int32_t id, double value);
    int32_t GetStringParam(int32_t id, QString& text) const;
    int32_t SetStringParam(int32_t id, const QString& text);
    int32_t SetStringParam(int32_t id, const char* text)
    {
        return SetStringParam(id, QString::fromUtf8(text));
    }

    void Load();
    void Save();

    // The shared increment counter, advanced once per numbered output name.
    int32_t NextIncrement() { return m_incrementCounter++; }

    // The name a processing tool's output box starts with: the tool's own last output (its
    // placement key names it) in this run of the program, or the default output name while
    // it has none. A tool's box never starts with another tool's output.
    QString ToolOutputName(const QString& tool) const;
    void SetToolOutputName(const QString& tool, const QString& name);

private:
    int32_t* Field(int32_t id);

    fw::ProfileStore* m_profile = nullptr;
    QString m_outputName;
    int32_t m_fileAccess = PRCFA_OVERWRITE;
    int32_t m_saveOption = PRCAS_AUTO;
    int32_t m_incrementCounter = 1;
    int32_t m_confirmOverwrite = 1;
    int32_t m_incrementEnable = 0;
    int32_t m_newWindow = 1;
    int32_t m_displayOutput = 1;
    std::map<QString, QString> m_toolOutputNames;
};

// The single instance: created once at start-up, destroyed once at exit.
bool CreateProcessDefaults(fw::ProfileStore* profile = nullptr);
bool DestroyProcessDefaults();
CProcessDefaults* GetProcessDefaults();
