// Feeds arbitrary stored pulser settings (the instance key of a generator in
// the profile: trigger, gate, sequential-gating sequence and file options) to
// the settings load, then (for a Vantor) checks the sequence's circuits and
// downloads the settings to the simulated generator of that type, as selecting a
// pulser does.
// Each value may be missing, of its own type, or of any type and size.
#include "platform/win32/Registry.h"
#include "tests/fuzz/FuzzEnv.h"
#include "timing/ActivePulser.h"
#include "timing/PulserHelpers.h"
#include "timing/PulserSettings.h"
#include "timing/PulserValueTable.h"
#include "libs/qvtg/TgParams.h"
#include "timing/TimingGenerator.h"
#include "ui/RegistryHelpers.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {

// The settings table read as data: its value names and forms.
namespace table {
using timing::pulser_values::Default;
using timing::pulser_values::Form;
struct Entry
{
    int16_t text;
    Form form;
    void* field;
    Default kind;
    int32_t libraryId;
    double constant;
    bool whole;
    void* units;
    int16_t unitsValue;
    bool counted;
};
#define FIELD(member) nullptr
const Entry kEntries[] = {
#include "timing/PulserValueTable.inc"
};
#undef FIELD
} // namespace table

const char* const kOptionNames[] = {"Check Pulse Width Delay Flag",      "Save Seq Values To File Flag",
                                    "Use Default Seq File Name Flag",    "Seq File Disp Overwrite Msg Flag",
                                    "Seq File Disp File Saved Msg Flag", "Use NVRAM Calibration"};

class Input
{
public:
    Input(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::vector<uint8_t> Bytes(std::size_t n)
    {
        std::vector<uint8_t> out(n, 0);
        for (uint8_t& b : out)
            b = Byte();
        return out;
    }

private:
    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

timing::ActivePulserRecord g_active;

void WriteValue(win32::HKEY key, const char* name, table::Form form, Input& in)
{
    const uint8_t how = in.Byte() % 4;
    if (how == 0) {
        win32::RegDeleteValue(key, name);
        return;
    }
    if (how == 3) { // any type, any size
        const win32::DWORD type = in.Byte() % 8;
        const std::vector<uint8_t> bytes = in.Bytes(in.Byte() % 17);
        win32::RegSetValueEx(key, name, 0, type, bytes.data(), win32::DWORD(bytes.size()));
        return;
    }
    switch (form) {
    case table::Form::I16: {
        int16_t v;
        std::memcpy(&v, in.Bytes(2).data(), 2);
        WriteRegistryData(key, name, v, false);
        break;
    }
    case table::Form::I32:
    case table::Form::U32: {
        int32_t v;
        std::memcpy(&v, in.Bytes(4).data(), 4);
        WriteRegistryData(key, name, v, false);
        break;
    }
    case table::Form::F64: {
        double v;
        std::memcpy(&v, in.Bytes(8).data(), 8);
        WriteRegistryData(key, name, v, false);
        break;
    }
    case table::Form::Text: {
        std::vector<uint8_t> text = in.Bytes(in.Byte() % 40);
        text.push_back(0);
        WriteRegistryString(key, name, reinterpret_cast<const char*>(text.data()), false);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static std::map<int32_t, uint32_t> generators;
    static const bool ready = [] {
        lumetra::fuzz::Init(lumetra::fuzz::App::Widgets);
        void* module = nullptr;
        if (!LoadTimingGeneratorDll(module)) __builtin_trap();
        timing::SetActivePulserRecordProvider([] { return &g_active; });
        for (int32_t type : {QV_VANTOR, QV_STROBIX, SRS_DG535, QV_KESTRA})
            generators[type] = TG().QVTG_CreateTimingGenerator(type);
        return true;
    }();
    (void)ready;
    lumetra::fuzz::Init();
    Input in(data, size);
    static constexpr int32_t kTypes[] = {QV_VANTOR, QV_STROBIX, SRS_DG535, QV_KESTRA};
    const int32_t type = kTypes[in.Byte() % 4];
    win32::HKEY key = nullptr;
    if (!timing::CreatePulserInstanceKey(key, 1)) __builtin_trap();
    for (const table::Entry& e : table::kEntries)
        WriteValue(key, timing::PulserValueName(e.text).toLatin1().constData(), e.form, in);
    for (const char* name : kOptionNames)
        WriteValue(key, name, table::Form::I32, in);
    WriteValue(key, "Sequence Values File Name", table::Form::Text, in);
    win32::RegCloseKey(key);

    timing::PulserInstance record;
    record.generator = intptr_t(generators[type]);
    record.type = int16_t(type);
    record.instance = 1;
    timing::LoadPulserSettings(type, record, nullptr);
    // The Vantor sheet checks the sequence's circuits before its download.
    if (type == QV_VANTOR) timing::CheckSequenceCircuits(record, false, nullptr);
    timing::DownloadPulserByType(int16_t(type), record);
    return 0;
}
