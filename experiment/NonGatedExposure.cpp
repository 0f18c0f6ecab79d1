// Non-gated exposure record and gating test; see NonGatedExposure.h.
#include "experiment/NonGatedExposure.h"

#include "hardware/ControllerTable.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/RegKey.h"

#include <cstring>

namespace {

// Moves one exposure and timing set between the registry, a NonGatedExposure record and a
// controller. Restoring and saving both walk the kShorts table, so a value is read under the same
// name and size it was written with; the exposure time, the only double, is handled beside the
// table. Applying pushes the record into a controller inside one set-up session, while the gating
// test only queries the controller.
const char kSubKey[] = "Experiment Setup";

// Value name, field, default when the value is missing, default when the whole key is missing.
struct ShortValue
{
    const char* name;
    int16_t NonGatedExposure::*field;
    int16_t missingValue;
    int16_t missingKey;
};
constexpr const char* kExposureName = "NG Expos";
// The two defaults differ for the shutter values: with the key present but "NG Shutter Control"
// missing the field becomes 3, with the whole key missing it becomes 1.
const ShortValue kShorts[] = {
    {"NG Expos Unit", &NonGatedExposure::exposureUnits, 2, 2},
    {"NG Timing Mode", &NonGatedExposure::timingMode, 1, 1},
    {"NG Triggered Mode", &NonGatedExposure::triggeredMode, 0, 0},
    {"NG Cont Cleans", &NonGatedExposure::continuousCleans, 0, 0},
    {"NG Ext Trig", &NonGatedExposure::externalTrigger, 0, 0},
    {"NG Shutter Control", &NonGatedExposure::shutterControl, 3, 1},
    {"NG Shutter PreOpen", &NonGatedExposure::shutterPreOpen, 1, 0},
};

// The stored size must match exactly, so a 4-byte value is refused for an int16_t field instead of
// being cut. On failure out keeps its old content and the caller sets the default.
template <typename T> bool ReadRaw(const win32::RegKey& key, const char* name, T& out)
{
    std::vector<win32::BYTE> bytes;
    if (key.QueryBinary(name, bytes) != 0 || bytes.size() != sizeof(T)) return false;
    std::memcpy(&out, bytes.data(), sizeof(T));
    return true;
}

} // namespace

std::string ProgramRegistryKeyPath()
{
    QString company = QStringLiteral("Quillan");
    QString product = QStringLiteral("Lumetra/32");
    // Company and product are replaced independently, each only by a non-empty name from the
    // application.
    if (fw::CWinApp* app = fw::AfxGetApp()) {
        if (!app->GetRegistryKey().isEmpty()) company = app->GetRegistryKey();
        if (!app->AppName().isEmpty()) product = app->AppName();
    }
    return "Software\\" + company.toStdString() + "\\" + product.toStdString();
}

bool IsGatingAvailable(ControllerFunctionTable* c)
{
    if (!c) c = GetCurrentController();
    if (!c) return false;
    int32_t strobix = 0, gate = 0;
    // A query that does not return 1 counts as "cannot gate", whatever it left in the variable.
    if (c->GetParam(c, ostrel::EXP_STROBIX_PRESENT, &strobix) != 1 || strobix == 0) return false;
    if (c->GetParam(c, ostrel::EXP_SHT_GATE_MODE, &gate) != 1 || gate != 1) return false;
    return c->GetReadoutMode(c) != 3;
}

bool RestoreNonGatedExposure(NonGatedExposure* record, bool useDefaults)
{
    if (!record) return false;
    win32::RegKey key;
    if (key.Open(win32::HKEY_CURRENT_USER, ProgramRegistryKeyPath() + "\\" + kSubKey, win32::KEY_READ) != 0) {
        // Any failure to open the key lands here; without useDefaults the record stays untouched.
        if (!useDefaults) return false;
        record->exposureTime = 0.0;
        for (const ShortValue& v : kShorts)
            record->*v.field = v.missingKey;
        return true;
    }
    if (!ReadRaw(key, kExposureName, record->exposureTime)) record->exposureTime = 0.0;
    for (const ShortValue& v : kShorts)
        if (!ReadRaw(key, v.name, record->*v.field)) record->*v.field = v.missingValue;
    return true;
}

bool SaveNonGatedExposure(const NonGatedExposure& record)
{
    win32::RegKey key;
    if (key.Create(win32::HKEY_CURRENT_USER, ProgramRegistryKeyPath() + "\\" + kSubKey) != 0) return false;
    bool ok = key.SetBinary(kExposureName, &record.exposureTime, sizeof(double)) == 0;
    // &= does not short-circuit, so the remaining values are still written after one fails.
    for (const ShortValue& v : kShorts)
        ok &= key.SetBinary(v.name, &(record.*v.field), sizeof(int16_t)) == 0;
    return ok;
}

bool ApplyNonGatedExposure(const NonGatedExposure& r, ControllerFunctionTable* c)
{
    if (!c) c = GetCurrentController();
    if (!c) return false;
    (c->*ostrel::alias::BeginSetupSession)(c);
    c->SetExposureUnits(c, r.exposureUnits);
    c->SetExposureTime(c, r.exposureTime);
    c->SetParam(c, ostrel::EXP_TIMING_MODE, r.timingMode);
    c->SetParam(c, ostrel::EXP_STORE_STROBE, r.triggeredMode);
    c->SetParam(c, ostrel::EXP_CONT_CLNS, r.continuousCleans);
    c->SetParam(c, ostrel::EXP_EXT_TRIGGER, r.externalTrigger);
    c->SetParam(c, ostrel::EXP_SHUTTER_CONTROL, r.shutterControl);
    c->SetParam(c, ostrel::EXP_SHT_PREOPEN, r.shutterPreOpen);
    // Only the low byte decides: 0x0100 counts as failure. The result is held so that the session
    // is ended either way.
    const bool result = (c->SetupExperiment(c) & 0xFF) != 0;
    (c->*ostrel::alias::EndSetupSession)(c);
    return result;
}
