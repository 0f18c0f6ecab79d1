// The members that take an offset, a length, a count, an index or a size, called by
// another program over a private session bus in the real program started for
// automation, each with 0, -1, its limit, one past it, 2^31 - 1 and a pair whose sum
// wraps 32 bits: the program answers every call (a clear automation error where it
// refuses) and stays up.
#include "platform/com/DBusBridge.h"
#include "platform/com/SafeArray.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/TestEnv.h"

#include <QProcess>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using lumetra::test::PrivateBus;
using namespace com;

namespace {

// Runs a table of member calls against a hidden copy of the real program and compares each answer
// with the range the table row gives. The test first creates the automation objects by key and
// opens a small document, whose sizes are the limits of several rows. For each probe a row's build
// function fills a Call, the loop turns its arguments into values or references and invokes the
// member, and the row's accepted rule or the default one judges the answer. The object map is
// shared: one row's build replaces an entry in it, so building comes before the object is looked
// up.
const QString kService = QLatin1String(DBusBridge::kServiceName);
// Held in 64 bits so that limit + 1 and -kMax - 1 are worked out without overflow; the narrowing
// to 32 bits comes last, in i4.
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

Variant Bytes(std::uint32_t count)
{
    return Variant(SafeArray::CreateVector(VT_UI1, 0, count));
}

// Owns the argument values. The invoke loop passes some of them by reference, so a Call has to
// outlive its Invoke.
struct Call
{
    std::vector<Variant> args;
    Variant status; // the member's out status, when it has one
};

struct Row
{
    // A key of the test's object map, not a program identifier. The key "Info" is special: its
    // probes are sent to "SizedFile" as OpenNew.
    const char* object;
    const char* member;
    std::uint16_t flags;
    // Both ends are included, and a limit below first means no value is accepted, as in the Prints
    // row with 0 to -1.
    std::int64_t first, limit; // the values the member accepts
    // The arguments for value v; wrap asks for the pair whose sum wraps instead.
    std::function<void(Call&, std::int64_t v, bool wrap)> build;
    // When set, the row's build must put the out status last, because the verdict reads the last
    // argument.
    bool hasStatus = false; // a refusal may also be a False status
    // Whether the call did what was asked; by default, S_OK (and a True status).
    std::function<bool(HRESULT, const Call&, const Variant& result)> accepted = {};
};

// GetROI can answer S_OK without an object for an index that holds no region, so the result has to
// be looked at too.
bool IsObject(HRESULT hr, const Call&, const Variant& result)
{
    return hr == S_OK && result.DispatchVal();
}

TEST(RangeMembersBus, EveryOffsetLengthCountIndexAndSizeIsCheckedBeforeUse)
{
    PrivateBus bus;
    if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    const QString root = QString::fromStdString(lumetra::test::MakeTempDir("rangebus"));
    QProcess program;
    ASSERT_TRUE(bus.StartHiddenProgram(
        program, QString::fromStdString(lumetra::test::BinaryDir() + "/bin/lumetra"), root, kService));
    DBusBridge bridge(bus.Connection());

    // Declared after the bridge, so an early return releases these objects before the bridge goes.
    // File and SizedFile are separate DocFile objects, which lets the size probes open new
    // documents while the small one stays open for the index rows.
    std::map<QString, ComPtr<Dispatch>> objects;
    for (const auto& [key, progId] : {std::pair{"App", "Pellam32.Application"},
                                      {"Diag", "Pellam32.ContDiag"},
                                      {"Info", "Pellam32.DocInfo"},
                                      {"File", "Pellam32.DocFile"},
                                      {"Setup", "Pellam32.ExpSetup"},
                                      {"Calib", "Pellam32.CalibObj"},
                                      {"Timing", "Pellam32.QVTG"},
                                      {"Filter", "Pellam32.ProcFilter"},
                                      {"Windows", "Pellam32.DocWindows"},
                                      {"SizedFile", "Pellam32.DocFile"},
                                      {"Prints", "Pellam32.PrintWindows"}})
        ASSERT_EQ(bridge.CreateRemoteObject(kService, QLatin1String(progId), objects[QLatin1String(key)]),
                  S_OK)
            << progId;
    // A document of 16 x 8 pixels and 2 frames to index into.
    Dispatch* info = objects[QStringLiteral("Info")].Get();
    // These sizes reappear as limits in the rows: 16 for PutPixel, 8 for GetStrip, 2 for GetPixel
    // and GetFrame. Change them together.
    for (const auto& [name, value] : {std::pair{"X", 16}, {"Y", 8}, {"Z", 2}})
        ASSERT_EQ(info->Put(QLatin1String(name), Variant(value)), S_OK);
    Variant opened;
    ASSERT_EQ(objects[QStringLiteral("File")]->Call(
                  QStringLiteral("OpenNew"), {Variant(root + QStringLiteral("/range.kxd")), Variant(info)},
                  &opened),
              S_OK);
    ASSERT_EQ(opened, Variant::Bool(true));
    Variant window, colors;
    ASSERT_EQ(objects[QStringLiteral("File")]->Call(QStringLiteral("GetWindow"), {}, &window), S_OK);
    ASSERT_TRUE(window.DispatchVal());
    ASSERT_EQ(window.DispatchVal()->Get(QStringLiteral("ColorTable"), colors), S_OK);
    ASSERT_TRUE(colors.DispatchVal());
    objects[QStringLiteral("Colors")] = colors.DispatchVal();
    // Nine values make a 3 x 3 kernel, which is why the KERNEL row accepts 0 to 2.
    ASSERT_EQ(objects[QStringLiteral("Filter")]->Call(QStringLiteral("SetKernel"),
                                                      {Variant(SafeArray::CreateVector(VT_R8, 0, 9))}),
              S_OK);
    // Numbers the files of the size probes, so each OpenNew gets a name of its own.
    int sized = 0;
    std::int32_t roiCount = 0;
    Variant rois;
    ASSERT_EQ(objects[QStringLiteral("Setup")]->Call(QStringLiteral("GetParam"), {Variant(817)}, &rois),
              S_OK);
    ASSERT_EQ(rois.ToI4(roiCount), S_OK);
    // The count is the limit of the GetROI row, which counts from 1; with no region the row would
    // have no accepted value to try.
    ASSERT_GE(roiCount, 1);

    // An offset is accepted while a whole chunk still fits behind it: 2048 - 64 = 1984 is the last
    // one for the NVRAM rows, and 1985 must be refused.
    constexpr std::int64_t kNvram = 2048, kPatternMemory = 0x10000, kChunk = 64;
    auto i4 = [](std::int64_t v) { return Variant(static_cast<std::int32_t>(v)); };
    const Row rows[] = {
        {"Diag", "ReadNVRAM", DISPATCH_METHOD, 0, kNvram - kChunk,
         [&](Call& c, std::int64_t v, bool wrap) {
             // The wrapping offset is 2147483615; adding the 64 bytes gives 2^31 + 31, which as a
             // signed 32-bit sum is -2147483617 and would pass a plain "end not past the limit"
             // test.
             c.args = {Variant(1), i4(wrap ? kMax - kChunk / 2 : v), Bytes(kChunk), Variant()};
         },
         true},
        {"Diag", "WriteNVRAM", DISPATCH_METHOD, 0, kNvram - kChunk,
         [&](Call& c, std::int64_t v, bool wrap) {
             c.args = {Variant(1000), i4(wrap ? kMax - kChunk / 2 : v), Bytes(kChunk), Variant()};
         },
         true},
        {"Diag", "WriteScanPattern", DISPATCH_METHOD, 0, kPatternMemory - kChunk,
         [&](Call& c, std::int64_t v, bool wrap) {
             c.args = {Bytes(kChunk), i4(wrap ? kMax - kChunk / 2 : v), Variant()};
         },
         true},
        {"Diag", "ReadScanPattern", DISPATCH_METHOD, 0, 0,
         [&](Call& c, std::int64_t v, bool wrap) {
             // Only offset 0 is accepted here, so the probe one past the limit is offset 1.
             c.args = {Bytes(kChunk), i4(wrap ? kMax - kChunk / 2 : v), Variant()};
         },
         true},
        {"File", "GetPixel", DISPATCH_METHOD, 1, 2,
         [&](Call& c, std::int64_t v, bool wrap) {
             c.args = {i4(wrap ? kMax : v), Variant(std::int16_t(wrap ? 32767 : 1)),
                       Variant(std::int16_t(1))};
         }},
        {"File", "PutPixel", DISPATCH_METHOD, 1, 16,
         [&](Call& c, std::int64_t v, bool wrap) {
             c.args = {Variant(1), Variant(std::int16_t(1)), i4(wrap ? 32767 : v), Variant(5)};
         }},
        {"File", "GetStrip", DISPATCH_METHOD, 1, 8,
         [&](Call& c, std::int64_t v, bool wrap) {
             c.args = {Variant(wrap ? std::int32_t(kMax) : 1), i4(wrap ? 32767 : v), Variant()};
         }},
        {"File", "GetFrame", DISPATCH_METHOD, 1, 2,
         [&](Call& c, std::int64_t v, bool wrap) {
             // The wrapping value is -2^31: turning it into an index from 0 by subtracting 1 would
             // wrap to 2^31 - 1.
             c.args = {i4(wrap ? -kMax - 1 : v), Variant()};
         }},
        {"Windows", "GetAt", DISPATCH_METHOD, 0, 0,
         [&](Call& c, std::int64_t v, bool wrap) { c.args = {i4(wrap ? 32767 : v)}; }},
        {"Prints", "GetAt", DISPATCH_METHOD, 0, -1,
         [&](Call& c, std::int64_t v, bool wrap) { c.args = {i4(wrap ? 32767 : v)}; }},
        {"Setup", "GetROI", DISPATCH_METHOD, 1, roiCount,
         [&](Call& c, std::int64_t v, bool wrap) { c.args = {i4(wrap ? -kMax - 1 : v)}; }, false, IsObject},
        {"Info", "X", DISPATCH_METHOD, 1, 65535,
         [&](Call& c, std::int64_t v, bool wrap) {
             // A new document of v x 1 x 1 pixels, or 65536 x 65536 x 1 whose pixel count wraps 32 bits.
             info->Put(QStringLiteral("X"), wrap ? Variant(65536) : i4(v));
             // 65536 x 65536 is 2^32, which is exactly 0 in 32 bits, so a size computed that way
             // would look tiny.
             info->Put(QStringLiteral("Y"), wrap ? Variant(65536) : Variant(1));
             info->Put(QStringLiteral("Z"), Variant(1));
             // Lets the previous probe's DocFile go, so every size is tried on a fresh object.
             objects[QStringLiteral("SizedFile")] = nullptr;
             bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.DocFile"),
                                       objects[QStringLiteral("SizedFile")]);
             c.args = {Variant(root + QStringLiteral("/sized%1.kxd").arg(++sized)), Variant(info)};
         },
         false,
         [](HRESULT hr, const Call&, const Variant& result) {
             return hr == S_OK && result == Variant::Bool(true);
         }},
        {"Colors", "Red", DISPATCH_PROPERTYGET, 0, 255,
         [&](Call& c, std::int64_t v, bool wrap) { c.args = {i4(wrap ? -kMax - 1 : v)}; }},
        {"Calib", "PixelLoc", DISPATCH_PROPERTYGET, 0, 9,
         [&](Call& c, std::int64_t v, bool wrap) { c.args = {i4(wrap ? -kMax - 1 : v)}; }},
        {"Calib", "PolyCoeffs", DISPATCH_PROPERTYGET, 0, 4,
         [&](Call& c, std::int64_t v, bool wrap) { c.args = {i4(wrap ? -kMax - 1 : v)}; }},
        {"Filter", "KERNEL", DISPATCH_PROPERTYGET, 0, 2,
         [&](Call& c, std::int64_t v, bool wrap) {
             c.args = {i4(wrap ? kMax : v), i4(wrap ? kMax : 0)};
         }},
        // The custom filter's size (3 to 11, odd) sizes the run's kernel.
        {"Setup", "SetParam", DISPATCH_METHOD, 3, 11,
         [&](Call& c, std::int64_t v, bool wrap) {
             // The range check ignores the odd-only rule. That holds because 11 is the only probe
             // inside 3 to 11; an even size added to the probes would need its own expectation.
             c.args = {Variant(825), i4(wrap ? -kMax - 1 : v)};
         },
         false,
         [](HRESULT hr, const Call&, const Variant& result) {
             // S_OK alone does not mean the value was taken; the member's 16-bit result code must
             // also be 0.
             return hr == S_OK && result == Variant(std::int16_t(0));
         }},
    };

    for (const Row& r : rows) {
        // The last 0 only fills the slot of the wrapping probe, whose builders ignore v. For short
        // ranges some probes coincide: a limit of 0 tries 0 twice before that slot.
        const std::int64_t values[] = {0, -1, r.limit, r.limit + 1, kMax, 0};
        for (std::size_t k = 0; k < std::size(values); ++k) {
            const bool wrap = k + 1 == std::size(values);
            const std::int64_t v = values[k];
            Call c;
            // Must run before the object is fetched below, since the Info row's build replaces
            // SizedFile and an earlier pointer would be stale.
            r.build(c, v, wrap);
            const bool sizing = QLatin1String(r.object) == QLatin1String("Info");
            Dispatch* object = objects[QLatin1String(sizing ? "SizedFile" : r.object)].Get();
            const QString member = QLatin1String(sizing ? "OpenNew" : r.member);
            std::vector<Variant> args;
            // Every argument starts as a reference into c.args, then numbers, strings and objects
            // are replaced by plain values. Arrays and empty variants stay references, so the
            // program can write into them; for ReadNVRAM these are the byte buffer and the status.
            for (Variant& a : c.args)
                args.push_back(Variant::Ref(&a));
            // Plain values for the in-parameters, references for the rest.
            for (std::size_t i = 0; i < args.size(); ++i)
                if (!c.args[i].IsEmpty() && !c.args[i].IsArray()) args[i] = c.args[i];
            Variant result;
            ExcepInfo excep;
            const HRESULT hr = object->Invoke(
                [&] {
                    // If the name is not found the id stays unknown and Invoke is still made, so
                    // the failure shows up in the verdict.
                    DISPID id = DISPID_UNKNOWN;
                    object->GetIDsOfNames(std::span<const QString>(&member, 1), std::span<DISPID>(&id, 1));
                    return id;
                }(),
                r.flags, args, &result, &excep, nullptr);
            const bool accepted = r.accepted
                                      ? r.accepted(hr, c, result)
                                      : hr == S_OK && !(r.hasStatus && c.args.back() == Variant::Bool(false));
            // The wrapping probe is expected to be refused whatever v says, as its placeholder 0
            // may lie inside the range.
            const bool expected = !wrap && v >= r.first && v <= r.limit;
            EXPECT_EQ(accepted, expected) << r.object << "." << r.member << "(" << v
                                          << (wrap ? ", wrapping" : "") << "): " << std::hex << hr;
            if (hr == DISP_E_EXCEPTION)
                EXPECT_FALSE(excep.description.isEmpty()) << r.object << "." << r.member << "(" << v << ")";
            // Fatal, unlike the checks above, because no later probe means anything once the
            // program is gone.
            ASSERT_EQ(program.state(), QProcess::Running) << r.object << "." << r.member << "(" << v << ")";
        }
    }
    Variant version;
    EXPECT_EQ(objects[QStringLiteral("App")]->Get(QStringLiteral("Version"), version), S_OK);
    // The documents stay open until the program is told to quit.
    EXPECT_EQ(objects[QStringLiteral("App")]->Call(QStringLiteral("Quit"), {}), S_OK);
    // The window and color table are held outside the map as well, so clearing the map alone would
    // keep references to the program's objects.
    window.Clear();
    colors.Clear();
    objects.clear();
    EXPECT_TRUE(program.waitForFinished(15000));
    if (program.state() != QProcess::NotRunning) program.kill();
}

} // namespace
