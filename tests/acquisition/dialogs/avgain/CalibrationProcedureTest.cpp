// The avalanche gain calibration over stand-in automation objects: a dark camera whose
// charge rate at step i is (i + 1) times that of gain 0, answered on this (the
// user-interface) thread while the worker measures. The steps, the percentages, the
// result window, the gain put back, the cancel and the failures with their messages.
#include "acquisition/dialogs/AvalancheCalibration.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/SafeArray.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/base/Wnd.h"
#include "ui/StatusDlg.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

namespace {

using namespace com;
using namespace avalanche;

// An automation object made of a table of names and handlers. A caller first turns a name into an
// id with GetIDsOfNames() and then passes that id to Invoke(), which runs the handler at that
// place in the table.
class Stub final : public Dispatch
{
public:
    using Handler = std::function<HRESULT(std::span<Variant> args, Variant* result)>;
    explicit Stub(std::map<QString, Handler> handlers) : Dispatch(nullptr, false), m_handlers(std::move(handlers)) {}
    HRESULT GetIDsOfNames(std::span<const QString> names, std::span<DISPID> ids) override
    {
        // Ids are places in the sorted map, counted from 1. The document object's names give
        // GetWindow 1, Open 2, PutPixel 3, SetCalibration 4 and Update 5. They stay valid because
        // the map is not changed after construction.
        int id = 1;
        for (const auto& entry : m_handlers) {
            // Case is ignored, as is usual for automation names. The comma expression stores the
            // id and then returns S_OK.
            if (entry.first.compare(names[0], Qt::CaseInsensitive) == 0) return ids[0] = id, S_OK;
            ++id;
        }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID memid, std::uint16_t, std::span<Variant> args, Variant* result, ExcepInfo*,
                   std::uint32_t*) override
    {
        // The calibration measures on a worker thread, so this check fails if a call arrives there
        // directly and is not passed to the user-interface thread first.
        EXPECT_TRUE(fw::CWnd::IsUserInterfaceThread());
        auto it = m_handlers.begin();
        // memid must come from a successful GetIDsOfNames(). Another number would move the
        // iterator outside the map.
        std::advance(it, memid - 1);
        Variant ignored;
        // Callers may pass no result. The spare variant lets handlers write theirs without a null
        // check.
        return it->second(args, result ? result : &ignored);
    }

private:
    std::map<QString, Handler> m_handlers;
};

// Gives the variant behind a by-reference argument, or null when the call has fewer arguments.
Variant* Ref(std::span<Variant> args, std::size_t i) { return i < args.size() ? args[i].RefVariant() : nullptr; }
// The usual end of a handler: store the value, by default a true, and report success. It needs a
// non-null result, which Invoke() provides.
HRESULT Ok(Variant* result, Variant value = Variant::Bool(true)) { return *result = std::move(value), S_OK; }

// The stand-in camera and the objects over it.
struct Camera
{
    int32_t chipX = 1024, chipY = 1024;
    // The gain before a run. It is not one of the calibration's own steps, so finding 1234 again
    // proves that it was put back.
    int32_t gain = 1234;
    double exposure = 0.0;
    double ratePerGainStep = 100.0; // counts a second at gain 0
    // Any negative value means not set, so that 0 remains usable as a real rate.
    double longExposureRate = -1;   // when set: the rate seen by the long exposure
    // With 16 a run accepts the frame. The failure test uses 4 to make the read fail.
    int32_t frameStatus = 16;
    bool saveFails = false;
    // The last region set, with both edges included in it. GetFrameNoGUI works out the size of its
    // frame from these fields.
    int32_t top = 0, left = 0, bottom = 0, right = 0, xGroup = 1, yGroup = 1;
    int starts = 0, stops = 0, saves = 0, loads = 0;
    std::vector<int32_t> gainsWritten;
    std::vector<int32_t> pixels;
    QString setupName = QStringLiteral("user.exs");
    QString namesSeen;

    double Rate() const
    {
        // The division by 124 is a whole-number one and turns a gain back into its step. Gain 124
        // gives 1 and a rate of 200, and gain 3970 gives 32 and a rate of 3300.
        const double rate = ratePerGainStep * (1 + gain / 124);
        // Only exposures above one second take the replacement rate, so a test can make the long
        // exposure come out darker than the short one.
        return exposure > 1.0 && longExposureRate >= 0 ? longExposureRate : rate;
    }
};

// Registers stub objects under the program's automation names and runs the real calibration over
// them. The stubs share one Camera, so a parameter written through one object shapes the frame
// read through another, and the tests inspect that Camera afterwards.
class CalibrationProcedure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host gets two functions: one tells whether the current thread is the user-interface
        // thread, the other runs a call there. They are what lets the worker reach the stubs under
        // the thread rule checked in Invoke().
        SetApartmentHost({[] { return fw::CWnd::IsUserInterfaceThread(); },
                          [](const std::function<void()>& call) { return fw::CWnd::CallOnUserInterfaceThread(call); }});
        fw::CWnd::CloseSentQueue(false);
        Register(QStringLiteral("Pellam32.ExpSetup"), [this] { return new Stub(SetupObject()); });
        // An object without names: creating it succeeds, but looking up any method on it fails.
        Register(QStringLiteral("Pellam32.ContDiag"), [] { return new Stub({}); });
        Register(QStringLiteral("Pellam32.ROIRect"), [this] {
            return new Stub({{QStringLiteral("Set"), [this](std::span<Variant> a, Variant* r) {
                                  double v[4] = {};
                                  // The edges arrive in the order top, left, bottom, right and are
                                  // read as doubles. The two group sizes follow as integers.
                                  for (int i = 0; i < 4; ++i) a[i].ToR8(v[i]);
                                  cam.top = int32_t(v[0]), cam.left = int32_t(v[1]);
                                  cam.bottom = int32_t(v[2]), cam.right = int32_t(v[3]);
                                  a[4].ToI4(cam.xGroup);
                                  a[5].ToI4(cam.yGroup);
                                  return Ok(r);
                              }}});
        });
        Register(QStringLiteral("Pellam32.DocFile"), [this] {
            return new Stub({{QStringLiteral("Open"), [](std::span<Variant>, Variant* r) { return Ok(r); }},
                             {QStringLiteral("PutPixel"),
                              [this](std::span<Variant> a, Variant* r) {
                                  int32_t v = 0;
                                  // Only the fourth argument, the value, is kept. The pixels
                                  // vector therefore shows the order of the writes and not their
                                  // coordinates.
                                  a[3].ToI4(v);
                                  cam.pixels.push_back(v);
                                  return Ok(r, Variant());
                              }},
                             {QStringLiteral("GetWindow"),
                              [](std::span<Variant>, Variant* r) {
                                  return Ok(r, Variant(static_cast<Dispatch*>(new Stub(
                                                   {{QStringLiteral("SetCalibration"),
                                                     [](std::span<Variant>, Variant* r2) { return Ok(r2, Variant()); }}}))));
                              }},
                             {QStringLiteral("SetCalibration"), [](std::span<Variant>, Variant* r) { return Ok(r, Variant()); }},
                             {QStringLiteral("Update"), [this](std::span<Variant>, Variant* r) {
                                  ++updates;
                                  return Ok(r, Variant());
                              }}});
        });
        Register(QStringLiteral("Pellam32.DocWindows"), [] {
            return new Stub({{QStringLiteral("GetCalibration"), [](std::span<Variant>, Variant* r) {
                                  return Ok(r, Variant(static_cast<Dispatch*>(new Stub({}))));
                              }}});
        });
        fw::MessageBoxService::ClearLog();
    }
    void TearDown() override
    {
        // The observers refer to local variables of the test body, which no longer exist here. The
        // registry is cleared because its factories hold a pointer to this fixture.
        ui::CStatusDlg::SetProgressObserver(nullptr);
        ClassRegistry::Clear();
    }
    void Register(const QString& progId, std::function<Dispatch*()> make)
    {
        // The counter makes each class id different within a test: the first registration gets 1
        // in the third field, the next 2. With equal ids the program names would point to the same
        // class.
        const Guid clsid{0x4156, 0x4741, static_cast<std::uint16_t>(++registered), {1, 2, 3, 4, 5, 6, 7, 8}};
        std::uint32_t cookie = 0;
        // make is captured by copy, since the factory is used long after this function has
        // returned.
        ClassRegistry::RegisterClassObject(clsid, FunctionClassFactory::Create([make](ComPtr<Dispatch>& out) {
                                               out = ComPtr<Dispatch>(make());
                                               return S_OK;
                                           }),
                                           &cookie);
        ClassRegistry::RegisterProgId(progId, clsid);
    }

    std::map<QString, Stub::Handler> SetupObject()
    {
        // The handlers refer to the fixture's camera itself, so set-up objects created one after
        // another see the same state.
        Camera& c = cam;
        return {
            {QStringLiteral("GetParam"),
             [&c](std::span<Variant> a, Variant* r) {
                 int32_t id = 0;
                 a[0].ToI4(id);
                 // An id that is not listed leaves v empty. The second argument, passed by
                 // reference, then receives 1 as its error value, and 0 otherwise.
                 Variant v;
                 if (id == EXP_XDIMDET) v = Variant(c.chipX);
                 else if (id == EXP_YDIMDET) v = Variant(c.chipY);
                 else if (id == ostrel::EXP_AVGAIN) v = Variant(c.gain);
                 else if (id == EXP_SETUPNAME) v = Variant(c.setupName);
                 *static_cast<std::int16_t*>(a[1].RefVal()) = v.IsEmpty() ? 1 : 0;
                 return Ok(r, v);
             }},
            {QStringLiteral("SetParam"),
             [&c](std::span<Variant> a, Variant* r) {
                 int32_t id = 0;
                 a[0].ToI4(id);
                 if (id == ostrel::EXP_AVGAIN) {
                     a[1].ToI4(c.gain);
                     // Each write is recorded in order, including the one that puts the old gain
                     // back at the end.
                     c.gainsWritten.push_back(c.gain);
                 } else if (id == ostrel::EXP_EXPOSURE) {
                     // Kept because the brightness of the next frame depends on it.
                     a[1].ToR8(c.exposure);
                 } else if (id == EXP_SETUPNAME) {
                     a[1].ToString(c.setupName);
                     c.namesSeen += c.setupName + QLatin1Char(';');
                 }
                 return Ok(r, Variant(std::int16_t(0)));
             }},
            {QStringLiteral("ClearROIs"), [](std::span<Variant>, Variant* r) { return Ok(r, Variant()); }},
            {QStringLiteral("SetROI"), [](std::span<Variant>, Variant* r) { return Ok(r, Variant()); }},
            {QStringLiteral("Save"), [&c](std::span<Variant>, Variant* r) { return ++c.saves, Ok(r, Variant::Bool(!c.saveFails)); }},
            {QStringLiteral("Load"), [&c](std::span<Variant>, Variant* r) { return ++c.loads, Ok(r); }},
            {QStringLiteral("StartNoGUI"), [&c](std::span<Variant>, Variant* r) { return ++c.starts, Ok(r); }},
            {QStringLiteral("StopNoGUI"), [&c](std::span<Variant>, Variant* r) { return ++c.stops, Ok(r); }},
            {QStringLiteral("GetFrameNoGUI"),
             [&c](std::span<Variant> a, Variant* r) {
                 // Both edges belong to the region, hence the + 1. Columns 263 to 762 in groups of
                 // 10 give (762 - 263 + 1) / 10 = 50 cells.
                 const int32_t w = (c.right - c.left + 1) / c.xGroup, h = (c.bottom - c.top + 1) / c.yGroup;
                 auto frame = SafeArray::CreateVector(VT_UI2, 0, uint32_t(w * h));
                 auto* cells = static_cast<std::uint16_t*>(frame->Data());
                 // A constant 1000 plus the charge collected. At gain 0 a one-second exposure
                 // gives 1100, of which 1000 would be there without any exposure, so one frame
                 // alone does not show the rate.
                 const auto level = std::uint16_t(1000 + c.Rate() * c.exposure);
                 // The border is made far brighter than the inside. If the calibration counted it,
                 // the ratios would no longer be whole steps and the tests would notice.
                 for (int32_t i = 0; i < w * h; ++i)
                     cells[i] = i < w || i % w == 0 ? 60000 : level; // row 0 and column 0 are not counted
                 *Ref(a, 0) = Variant(std::move(frame));
                 return Ok(r, Variant(c.frameStatus));
             }},
        };
    }

    // A new calibration object for each run, given no settings object. The camera values come from
    // the stubs.
    bool Run() { return AvalancheCalibration(nullptr).Run(); }
    std::vector<QString> Messages() const
    {
        std::vector<QString> texts;
        for (const auto& record : fw::MessageBoxService::Log()) texts.push_back(record.text);
        return texts;
    }

    fw::ScopedMessageBoxPolicy boxes;
    Camera cam;
    int registered = 0;
    int updates = 0;
};

TEST_F(CalibrationProcedure, ThirtyThreeStepsGiveTheRatiosInAResultWindowAndPutTheGainBack)
{
    std::vector<int> percents;
    ui::CStatusDlg::SetProgressObserver([&](ui::CStatusDlg& dialog, int) { percents.push_back(dialog.Percent()); });
    EXPECT_TRUE(Run());

    std::vector<int32_t> expectedGains;
    for (int i = 0; i < kSteps; ++i) expectedGains.push_back(i * 4095 / 33);
    // The last write is the restored gain, so the list has one entry more than there are steps.
    expectedGains.push_back(1234);
    EXPECT_EQ(cam.gainsWritten, expectedGains) << "0, 124 .. 3970, then the gain from before";
    EXPECT_EQ(cam.gain, 1234);
    std::vector<int32_t> ratios;
    for (int i = 0; i < kSteps; ++i) ratios.push_back(i + 1);
    EXPECT_EQ(cam.pixels, ratios);
    EXPECT_EQ(updates, 1);
    // Asserted first because the next check indexes two places from the end, which would wrap
    // around on a shorter vector.
    ASSERT_GE(percents.size(), 2u);
    EXPECT_EQ(percents[percents.size() - 2], 99);
    EXPECT_EQ(percents.back(), 100);
    // Two exposures for each of the 33 steps make 66 starts, and each start needs its stop. The
    // set-up is saved and loaded once per step.
    EXPECT_EQ(cam.starts, 2 * kSteps);
    EXPECT_EQ(cam.stops, cam.starts);
    EXPECT_EQ(cam.saves, kSteps);
    EXPECT_EQ(cam.loads, kSteps);
    EXPECT_EQ(cam.setupName, QStringLiteral("user.exs")) << "the user's set-up name comes back";
    EXPECT_TRUE(Messages().empty());
}

TEST_F(CalibrationProcedure, CancelInAStepStopsAfterItAndPutsTheGainBack)
{
    ui::CStatusDlg::SetProgressObserver([&](ui::CStatusDlg& dialog, int) {
        // Step numbers begin at 0, so StepPercent(4) belongs to the fifth step. The run finishes
        // that step before it stops: five gains written plus the restored one make six.
        if (dialog.Percent() == StepPercent(4)) dialog.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
    });
    EXPECT_FALSE(Run());
    EXPECT_EQ(cam.gainsWritten.size(), 6u) << "five steps, then the gain from before";
    EXPECT_EQ(cam.gainsWritten.back(), 1234);
    EXPECT_EQ(cam.stops, cam.starts);
    EXPECT_TRUE(cam.pixels.empty()) << "no result window";
    EXPECT_TRUE(Messages().empty());
}

// One way to fail: arrange changes a fresh camera, and message is the single text the run must
// show.
struct FailureCase
{
    const char* name;
    std::function<void(Camera&)> arrange;
    const char* message;
};

TEST_F(CalibrationProcedure, FailuresEndTheCalibrationWithTheirMessage)
{
    // In the "B below A" case the long exposure stays at the constant 1000 while the short one
    // rises above it, so the difference is negative. It must end with the same message as no
    // charge at all.
    const FailureCase cases[] = {
        {"no dark charge", [](Camera& c) { c.ratePerGainStep = 0; }, "No dark charge built up during calibration."},
        {"B below A", [](Camera& c) { c.longExposureRate = 0; c.ratePerGainStep = 1000; },
         "No dark charge built up during calibration."},
        {"failed read", [](Camera& c) { c.frameStatus = 4; }, "Dark frame could not be acquired during calibration."},
        {"chip under 20 x 20", [](Camera& c) { c.chipX = 19; }, "Detector too small for calibration."},
        {"set-up not saved", [](Camera& c) { c.saveFails = true; },
         "The experiment setup could not be saved before the calibration."},
    };
    for (const FailureCase& f : cases) {
        SCOPED_TRACE(f.name);
        // A fresh camera for each case, so that neither settings nor counters of the one before
        // carry over.
        cam = Camera{};
        f.arrange(cam);
        fw::MessageBoxService::ClearLog();
        EXPECT_FALSE(Run());
        EXPECT_EQ(Messages(), std::vector<QString>{QString::fromLatin1(f.message)});
        EXPECT_EQ(cam.gain, 1234) << "the gain from before";
        // Holds for a run that fails in the middle of measuring as well as for one that never
        // starts an exposure, where both counts are 0.
        EXPECT_EQ(cam.stops, cam.starts);
        EXPECT_TRUE(cam.pixels.empty());
    }
}

TEST_F(CalibrationProcedure, ASmallChipIsMeasuredInAClampedCentredRegion)
{
    // The chip is smaller than the full region of 500 columns, so the region shrinks to the chip
    // and runs from 1 to 300 and from 1 to 100.
    cam.chipX = 300;
    cam.chipY = 100;
    EXPECT_TRUE(Run());
    EXPECT_EQ(cam.left, 1);
    EXPECT_EQ(cam.right, 300);
    EXPECT_EQ(cam.top, 1);
    EXPECT_EQ(cam.bottom, 100);
    EXPECT_EQ(cam.xGroup, 10);
    DarkRegion r;
    ASSERT_TRUE(RegionForChip(1024, 1024, &r));
    // Centring 500 columns on 1024 leaves (1024 - 500) / 2 = 262 on the left, so counting from 1
    // the region starts at 263 and ends at 762.
    EXPECT_EQ(r.xStart, 263);
    EXPECT_EQ(r.xEnd, 762);
    EXPECT_EQ(r.Width(), 50);
    EXPECT_EQ(r.Height(), 25);
    ASSERT_TRUE(RegionForChip(25, 37, &r));
    // Width and height are in groups of 10 and cut to whole ones: 25 columns give 2 and 37 rows
    // give 3.
    EXPECT_EQ(r.Width(), 2);
    EXPECT_EQ(r.Height(), 3);
    // One side under 20 is enough to refuse the chip, even when the other is long.
    EXPECT_FALSE(RegionForChip(100, 19, &r));
}

TEST_F(CalibrationProcedure, TheInnerMeanReadsEachElementType)
{
    // Three columns by two rows. Row 0 and column 0 are left out, so only 20 and 30 remain and the
    // mean is 25.
    const std::uint8_t bytes[] = {255, 255, 255, 10, 20, 30};
    uint32_t mean = 0;
    EXPECT_TRUE(InnerMean(bytes, sizeof bytes, VT_UI1, 3, 2, &mean));
    EXPECT_EQ(mean, 25u);
    // Of two by two cells only the last counts. 70000 does not fit in 16 bits, so this also shows
    // that long values are not shortened.
    const std::int32_t longs[] = {-5, -5, -5, 70000};
    EXPECT_TRUE(InnerMean(longs, sizeof longs, VT_I4, 2, 2, &mean));
    EXPECT_EQ(mean, 70000u);
    // A fractional mean is returned as a whole number: 12.5 comes out as 12.
    const float floats[] = {0, 0, 0, 12.5f};
    EXPECT_TRUE(InnerMean(floats, sizeof floats, VT_R4, 2, 2, &mean));
    EXPECT_EQ(mean, 12u);
    // The byte count is checked against columns, rows and element size, so a buffer one byte short
    // is refused. The next line refuses an element type that holds no numbers.
    EXPECT_FALSE(InnerMean(floats, sizeof floats - 1, VT_R4, 2, 2, &mean)) << "too few bytes";
    EXPECT_FALSE(InnerMean(floats, sizeof floats, VT_BSTR, 2, 2, &mean));
}

} // namespace
