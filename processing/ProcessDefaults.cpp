// Process defaults and their profile section; see ProcessDefaults.h.
#include "processing/ProcessDefaults.h"

#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/docview/WinApp.h"

#include <memory>

namespace {

// Holds the single set of initial output settings that new process objects copy, and carries it
// from one program run to the next through the profile. Creating the instance loads the settings
// and destroying it writes them back; outside that span GetProcessDefaults returns null, which
// callers have to expect. Numeric parameters share one lookup from id to field, used for both
// reading and writing. The output names of single tools live in memory only and vanish with the
// instance.
const QString kSection = QStringLiteral("Process Settings");
std::unique_ptr<CProcessDefaults> g_defaults;

fw::ProfileStore* ApplicationProfile()
{
    // Without an application object there is no profile: Load then uses its fallback values and
    // Save does nothing.
    fw::CWinApp* app = fw::AfxGetApp();
    return app ? &app->Profile() : nullptr;
}

} // namespace

CProcessDefaults::CProcessDefaults(fw::ProfileStore* profile)
    : m_profile(profile ? profile : ApplicationProfile())
{
    Load();
}

// Writes through the raw profile pointer, so the store has to outlive this object.
CProcessDefaults::~CProcessDefaults()
{
    Save();
}

// The one place that ties ids to fields; a new numeric parameter needs a case here to be readable
// and writable. Null means the id is unknown, which the callers turn into PROCERR_BADPARAM.
int32_t* CProcessDefaults::Field(int32_t id)
{
    switch (id) {
    case PRC_AUTOSAVE:
        return &m_saveOption;
    case PRC_FILEACCESS:
        return &m_fileAccess;
    case PRC_FILEINCCOUNT:
        return &m_incrementCounter;
    case PRC_FILEINCENABLE:
        return &m_incrementEnable;
    case PRC_NEWWINDOW:
        return &m_newWindow;
    case PRC_OVERWRITECONFIRM:
        return &m_confirmOverwrite;
    case PRC_DISPLAYOUTPUT:
        return &m_displayOutput;
    default:
        return nullptr;
    }
}

int32_t CProcessDefaults::GetLongParam(int32_t id, int32_t* value) const
{
    // The cast only lets a const method share the lookup; the field is read, not changed.
    const int32_t* field = const_cast<CProcessDefaults*>(this)->Field(id);
    if (!field) return PROCERR_BADPARAM;
    *value = *field;
    return PROCERR_NOERROR;
}

int32_t CProcessDefaults::SetLongParam(int32_t id, int32_t value)
{
    int32_t* field = Field(id);
    if (!field) return PROCERR_BADPARAM;
    *field = value;
    return PROCERR_NOERROR;
}

int32_t CProcessDefaults::GetDoubleParam(int32_t, double*) const
{
    return PROCERR_BADPARAM;
}
int32_t CProcessDefaults::SetDoubleParam(int32_t, double)
{
    return PROCERR_BADPARAM;
}

int32_t CProcessDefaults::GetStringParam(int32_t id, QString& text) const
{
    if (id != PRC_OUTFILENAME) return PROCERR_BADPARAM;
    text = m_outputName;
    return PROCERR_NOERROR;
}

int32_t CProcessDefaults::SetStringParam(int32_t id, const QString& text)
{
    if (id != PRC_OUTFILENAME) return PROCERR_BADPARAM;
    m_outputName = text;
    return PROCERR_NOERROR;
}

// Calling this again replaces unsaved settings with the stored ones and sets the counter back to
// 1.
void CProcessDefaults::Load()
{
    // A missing entry and a missing profile both yield the fallback value.
    const auto number = [this](const char* entry, int def) {
        const auto v = m_profile ? m_profile->GetInt(kSection, QString::fromLatin1(entry)) : std::nullopt;
        return v ? *v : def;
    };
    const auto name =
        m_profile ? m_profile->GetString(kSection, QStringLiteral("Output Name")) : std::nullopt;
    m_outputName = name ? *name : QString();
    m_fileAccess = number("File Access", 2);
    m_saveOption = number("Auto Save", 2);
    m_newWindow = number("New Window", 1);
    m_confirmOverwrite = number("Confirm Overwrite", 1);
    m_incrementEnable = number("File Increment Enable", 0);
    m_incrementCounter = number("File Inc Count", 0);
    m_displayOutput = number("Show Output Window", 1);
    // Numbering restarts with every program start.
    m_incrementCounter = 1;
}

void CProcessDefaults::Save()
{
    if (!m_profile) return;
    m_profile->WriteString(kSection, QStringLiteral("Output Name"), m_outputName);
    m_profile->WriteInt(kSection, QStringLiteral("File Access"), m_fileAccess);
    m_profile->WriteInt(kSection, QStringLiteral("Confirm Overwrite"), m_confirmOverwrite);
    m_profile->WriteInt(kSection, QStringLiteral("Auto Save"), m_saveOption);
    m_profile->WriteInt(kSection, QStringLiteral("New Window"), m_newWindow);
    m_profile->WriteInt(kSection, QStringLiteral("File Inc Count"), m_incrementCounter);
    m_profile->WriteInt(kSection, QStringLiteral("File Increment Enable"), m_incrementEnable);
    m_profile->WriteInt(kSection, QStringLiteral("Show Output Window"), m_displayOutput);
}

bool CreateProcessDefaults(fw::ProfileStore* profile)
{
    // A second call keeps the existing instance and ignores the profile passed to it.
    if (g_defaults) return false;
    g_defaults = std::make_unique<CProcessDefaults>(profile);
    return true;
}

bool DestroyProcessDefaults()
{
    if (!g_defaults) return false;
    // Runs the destructor and with it Save, so this has to happen while the profile store still
    // exists. Pointers obtained earlier are dangling afterwards.
    g_defaults.reset();
    return true;
}

CProcessDefaults* GetProcessDefaults()
{
    return g_defaults.get();
}

QString CProcessDefaults::ToolOutputName(const QString& tool) const
{
    // Uses find because operator[] would insert an empty name and is not available on a const map.
    // A tool without an entry follows later changes of the default name.
    const auto it = m_toolOutputNames.find(tool);
    return it == m_toolOutputNames.end() ? m_outputName : it->second;
}

void CProcessDefaults::SetToolOutputName(const QString& tool, const QString& name)
{
    m_toolOutputNames[tool] = name;
}
