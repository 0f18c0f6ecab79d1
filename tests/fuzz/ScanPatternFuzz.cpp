// Feeds arbitrary bytes as the two scan pattern files of "Manual Scan Pattern
// Download": each is read as the dialog reads it and, when both load, handed to
// the simulated controller's pattern transfer as the dialog hands them.
#include "hardware/ControllerTable.h"
#include "hardware/diag/ScanPatternDlg.h"
#include "libs/ostrel/OstrelApi.h"
#include "tests/fuzz/FuzzEnv.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static ControllerFunctionTable* c = [] {
        lumetra::fuzz::Init(lumetra::fuzz::App::Widgets);
        if (!LoadControllerManager()) __builtin_trap();
        SetCurrentController(1);
        return CreateController(10);
    }();
    if (!c) __builtin_trap();
    // The first half is one file, the rest the other.
    const std::size_t half = size / 2;
    const QString one = lumetra::fuzz::WriteInput(QStringLiteral("one.pat"), data, half);
    const QString two = lumetra::fuzz::WriteInput(QStringLiteral("two.pat"), data + half, size - half);
    std::vector<uint8_t> first, second;
    if (CScanPatternDlg::LoadPatternFile(two, first) && CScanPatternDlg::LoadPatternFile(one, second)) {
        (c->*ostrel::alias::TransferScanPattern)(c, first.data(), int32_t(first.size()) - 1, nullptr, 0x100);
        (c->*ostrel::alias::TransferScanPattern)(c, second.data(), int32_t(second.size()) - 1, nullptr,
                                                 0x200);
    }
    return 0;
}
