// The colour table and cursor of a data window, and the calibration and ROI
// a DocWindow hands out, over a data window in memory.
#include "TestWindow.h"

#include "automation/documents/CalibObj.h"
#include "automation/documents/ColorTable.h"
#include "automation/documents/CursorObj.h"
#include "automation/documents/DocWindow.h"
#include "platform/com/EnumVariant.h"
#include "platform/gdi/PackedDib.h"
#include "platform/gdi/Palette.h"

#include <gtest/gtest.h>

using namespace com;
using automation::CCalibObj;
using automation::CCursorObj;
using automation::CDocWindow;
using automation::CPellamColorTable;
using lumetra::test::TestWindow;

namespace {

// Invokes a member and returns the failure code a script would see in Err.Number.
struct Outcome
{
    HRESULT hr = S_OK;
    // Stays S_OK unless the call raised an exception, so a test that finds E_FAIL here also knows
    // that hr was DISP_E_EXCEPTION.
    HRESULT scode = S_OK;
    QString description;
    Variant result;
};

// Uses InvokeByName rather than Get or Put because the error text comes back only through the
// exception record. For a property put the new value is the last argument, after any index.
Outcome Call(Dispatch& object, const QString& name, std::uint16_t flags, std::vector<Variant> args = {})
{
    Outcome out;
    ExcepInfo excep;
    out.hr = object.InvokeByName(name, flags, args, &out.result, &excep);
    if (out.hr == DISP_E_EXCEPTION) {
        out.scode = excep.scode;
        out.description = excep.description;
    }
    return out;
}

// The colour-table entry of a packed bitmap: blue, green, red.
std::array<std::uint8_t, 3> TableEntry(CDisplayDib& dib, int index)
{
    // The colour table follows the header, four bytes to an entry, so entry 7 starts 28 bytes
    // after it. The index is not checked, and the caller must keep it inside the table.
    const std::uint8_t* quad = dib.GetPackedDib()->Data() + gdi::PackedDib::kHeaderSize + index * 4;
    return {quad[0], quad[1], quad[2]};
}

class ColorTableTest : public ::testing::Test
{
protected:
    // Gets the table the way a script does, from the ColorTable property of a DocWindow. The local
    // DocWindow reference ends on return, while the tests go on using the table. If the property
    // held some other object the cast would give null.
    ComPtr<CPellamColorTable> TableOf(TestWindow& w)
    {
        ComPtr<CDocWindow> docWindow(new CDocWindow);
        docWindow->SetWindow(&w);
        Variant table;
        EXPECT_EQ(docWindow->Get(QStringLiteral("ColorTable"), table), S_OK);
        return ComPtr<CPellamColorTable>(dynamic_cast<CPellamColorTable*>(table.DispatchVal()));
    }
    // As a fixture member the window outlives the tables held by a test body, so their links are
    // still valid when they are released.
    TestWindow window;
};

// Covers reads, writes, the enumerator and a method, because each has to refuse by itself when no
// window was ever set. The refusal is an exception carrying E_FAIL and the usage text, not a bare
// status code.
TEST(ColorTableGuard, ATableCreatedWithoutDocWindowAnswersEveryMemberWithTheUsageText)
{
    ComPtr<CPellamColorTable> table(new CPellamColorTable);
    const struct
    {
        const char* name;
        std::uint16_t flags;
        std::vector<Variant> args;
    } cases[] = {
        {"Item", DISPATCH_PROPERTYGET, {Variant(0)}},
        {"_NewEnum", DISPATCH_PROPERTYGET, {}},
        {"Val", DISPATCH_PROPERTYGET, {Variant(0)}},
        {"Val", DISPATCH_PROPERTYPUT, {Variant(0), Variant(255)}},
        {"Red", DISPATCH_PROPERTYPUT, {Variant(0), Variant(std::int16_t{1})}},
        {"Blue", DISPATCH_PROPERTYGET, {Variant(0)}},
        {"Realize", DISPATCH_METHOD, {}},
    };
    for (const auto& c : cases) {
        const Outcome o = Call(*table, QLatin1String(c.name), c.flags, c.args);
        EXPECT_EQ(o.hr, DISP_E_EXCEPTION) << c.name;
        EXPECT_EQ(o.scode, E_FAIL) << c.name;
        EXPECT_EQ(o.description, QLatin1String(CPellamColorTable::kNoDocWindow)) << c.name;
    }
    // SetWindow is the exception: it succeeds on an unattached table, even with a null object.
    EXPECT_EQ(Call(*table, QStringLiteral("SetWindow"), DISPATCH_METHOD,
                   {Variant(static_cast<Dispatch*>(nullptr))}).hr,
              S_OK);
}

TEST_F(ColorTableTest, AGraphWindowIsNotAnImageWindowEvenWithAnOldImageBitmap)
{
    // The window already has a display bitmap from its constructor, so the refusal must come from
    // the picture type and not from a missing bitmap.
    window.state.m_pictureType = PELLAM_GRAPH;
    ComPtr<CPellamColorTable> table = TableOf(window);
    const Outcome o = Call(*table, QStringLiteral("Val"), DISPATCH_PROPERTYGET, {Variant(0)});
    EXPECT_EQ(o.scode, E_FAIL);
    EXPECT_EQ(o.description, QLatin1String(CPellamColorTable::kNotImage));
}

TEST_F(ColorTableTest, PureRedInEntryZeroReachesThePaletteBothBitmapsAndIsShownOnRealize)
{
    ComPtr<CPellamColorTable> table = TableOf(window);
    ASSERT_TRUE(table);
    // A colour value keeps red in its lowest byte, so 255 is pure red. The bitmap tables store
    // blue first, which is why the same colour reads as 0, 0, 255 there.
    ASSERT_EQ(table->Put(QStringLiteral("Val"), Variant(255), {Variant(0)}), S_OK);

    const gdi::PALETTEENTRY& e = window.image->GetPalette().Entry(0);
    EXPECT_EQ((std::array<int, 3>{e.peRed, e.peGreen, e.peBlue}), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(TableEntry(*window.image, 0), (std::array<std::uint8_t, 3>{0, 0, 255}));
    EXPECT_EQ(TableEntry(*window.colorBar, 0), (std::array<std::uint8_t, 3>{0, 0, 255}));
    Variant v;
    EXPECT_EQ(table->Get(QStringLiteral("Item"), v, {Variant(0)}), S_OK);
    EXPECT_EQ(v, Variant(255));

    // Put changes the data at once but asks for no repaint, so a script can set many entries and
    // pay for one redraw.
    EXPECT_TRUE(window.invalidated.empty()) << "nothing repaints before Realize";
    EXPECT_EQ(table->Call(QStringLiteral("Realize")), S_OK);
    EXPECT_EQ(window.invalidated, (std::vector<int>{2, 5}));
}

TEST_F(ColorTableTest, AComponentSetterTakesTheLowByteAndLeavesTheOthers)
{
    ComPtr<CPellamColorTable> table = TableOf(window);
    // Splits into blue 0x10, green 0x20 and red 0x30. Writing red as 300, which is 0x12C, keeps
    // only 0x2C, or 44, and the other two bytes must survive.
    ASSERT_EQ(table->Put(QStringLiteral("Val"), Variant(0x102030), {Variant(7)}), S_OK);
    ASSERT_EQ(table->Put(QStringLiteral("Red"), Variant(std::int16_t{300}), {Variant(7)}), S_OK);
    Variant red, green, blue;
    table->Get(QStringLiteral("Red"), red, {Variant(7)});
    table->Get(QStringLiteral("Green"), green, {Variant(7)});
    table->Get(QStringLiteral("Blue"), blue, {Variant(7)});
    EXPECT_EQ(red, Variant(std::int16_t{44}));
    EXPECT_EQ(green, Variant(std::int16_t{0x20}));
    EXPECT_EQ(blue, Variant(std::int16_t{0x10}));
    EXPECT_EQ(TableEntry(*window.image, 7), (std::array<std::uint8_t, 3>{0x10, 0x20, 44}));
}

TEST_F(ColorTableTest, IndexesOutsideThePaletteAreBadIndexesAndTheEnumeratorYields256)
{
    ComPtr<CPellamColorTable> table = TableOf(window);
    // One past the last entry and one below the first. Reading and writing are both tried, since
    // each takes the index separately.
    for (int index : {256, -1}) {
        EXPECT_EQ(Call(*table, QStringLiteral("Val"), DISPATCH_PROPERTYGET, {Variant(index)}).hr, DISP_E_BADINDEX);
        EXPECT_EQ(Call(*table, QStringLiteral("Green"), DISPATCH_PROPERTYPUT, {Variant(index), Variant(std::int16_t{1})}).hr,
                  DISP_E_BADINDEX);
    }
    // Text that is no number fails as a type mismatch, before there is an index to check.
    EXPECT_EQ(Call(*table, QStringLiteral("Item"), DISPATCH_PROPERTYGET, {Variant(QStringLiteral("x"))}).hr,
              DISP_E_TYPEMISMATCH);

    Variant e;
    ASSERT_EQ(table->Get(QStringLiteral("_NewEnum"), e), S_OK);
    auto* items = dynamic_cast<EnumVariant*>(e.UnknownVal());
    ASSERT_NE(items, nullptr);
    // Room for more than 256 items, so that the fetched count shows where the enumerator stops and
    // not where the buffer ends.
    std::vector<Variant> all(300);
    std::uint32_t fetched = 0;
    items->Next(300, all.data(), &fetched);
    EXPECT_EQ(fetched, 256u);
}

TEST_F(ColorTableTest, AfterTheWindowClosedTheTableSaysItHasNoDataFile)
{
    ComPtr<CPellamColorTable> table = TableOf(window);
    // Cuts the links but leaves the bitmaps alive, so only the nulled window pointer can make the
    // table refuse. The text differs from the one for a table that never had a window.
    window.Destroy();
    const Outcome o = Call(*table, QStringLiteral("Realize"), DISPATCH_METHOD);
    EXPECT_EQ(o.scode, E_FAIL);
    EXPECT_EQ(o.description, QLatin1String(CPellamColorTable::kNoWindow));
}

// ---- cursor ----

TEST(CursorObject, NeverAttachedItAnswersSFalseEverywhere)
{
    // No window is ever set here. Unlike the colour table, the cursor raises no exception but
    // returns S_FALSE for reads and for the write.
    ComPtr<CCursorObj> cursor(new CCursorObj);
    for (const char* name : {"XPos", "YPos", "ZPos", "Intensity"}) {
        Variant v = Variant(-7.0);
        EXPECT_EQ(cursor->Get(QLatin1String(name), v), S_FALSE) << name;
    }
    EXPECT_EQ(cursor->Put(QStringLiteral("XPos"), Variant(3.0)), S_FALSE);
}

TEST(CursorObject, MovingPastTheLastPointStopsThereMarksTheBitmapAndTellsTheMainWindow)
{
    TestWindow window;
    ComPtr<CDocWindow> docWindow(new CDocWindow);
    docWindow->SetWindow(&window);
    Variant c;
    ASSERT_EQ(docWindow->Call(QStringLiteral("GetCursor"), {}, &c), S_OK);
    // Borrowed from the variant, which must stay in scope as long as the pointer is used.
    Dispatch* cursor = c.DispatchVal();
    ASSERT_NE(cursor, nullptr);

    // The position is limited to the x size of 512 set by the test window, and the call still
    // reports S_OK rather than refusing the value.
    EXPECT_EQ(cursor->Put(QStringLiteral("XPos"), Variant(9000.7)), S_OK);
    Variant x;
    cursor->Get(QStringLiteral("XPos"), x);
    EXPECT_EQ(x, Variant(512.0));
    EXPECT_EQ(window.state.IsBitmapStale(), 1);
    EXPECT_EQ(window.cursorNotices, 1);
    EXPECT_TRUE(window.updates.empty()) << "moving along a strip redraws only the cursor";

    // A change of Z, unlike one of X, asks for a view update. The list was empty before, so the
    // single -2 comes from this call.
    EXPECT_EQ(cursor->Put(QStringLiteral("ZPos"), Variant(2.0)), S_OK);
    EXPECT_EQ(window.updates, (std::vector<std::intptr_t>{-2}));
}

// Y and Z swap their targets with the plot frame flag. With flag 0, putting Y to 3 and Z to 200
// gives strip 200 and frame 3. Reading goes back through the same swap, so a script gets the
// numbers it put.
TEST(CursorObject, YAndZFollowWhatThe3DDisplayPlots)
{
    // (plot frame flag, Y put, Z put) -> strip index, frame index
    const struct
    {
        int plotFrame;
        // The strip value 200 and the frame value 3 fit the y and z sizes of the test window, 256
        // and 3.
        double y, z;
        int strip, frame;
    } cases[] = {
        {1, 200.0, 3.0, 200, 3}, // Y is the strip, Z the frame
        {0, 3.0, 200.0, 200, 3}, // Y is the frame, Z the strip
    };
    for (const auto& c : cases) {
        TestWindow window;
        window.state.m_plotFrame = c.plotFrame;
        ComPtr<CCursorObj> cursor(new CCursorObj);
        cursor->SetWindow(&window);
        cursor->Put(QStringLiteral("YPos"), Variant(c.y));
        cursor->Put(QStringLiteral("ZPos"), Variant(c.z));
        EXPECT_EQ(window.state.Cursor().indexY, c.strip) << c.plotFrame;
        EXPECT_EQ(window.state.Cursor().indexZ, c.frame) << c.plotFrame;
        Variant y, z;
        cursor->Get(QStringLiteral("YPos"), y);
        cursor->Get(QStringLiteral("ZPos"), z);
        EXPECT_EQ(y, Variant(c.y)) << c.plotFrame;
        EXPECT_EQ(z, Variant(c.z)) << c.plotFrame;
    }
}

TEST(CursorObject, AClosedWindowLeavesTheCursorEmpty)
{
    // Held by pointer so that the window can be destroyed while the cursor lives on. Its
    // destructor nulls the cursor's registered link, which is what the last check sees.
    auto window = std::make_unique<TestWindow>();
    ComPtr<CCursorObj> cursor(new CCursorObj);
    cursor->SetWindow(window.get());
    window.reset();
    Variant x;
    EXPECT_EQ(cursor->Get(QStringLiteral("XPos"), x), S_FALSE);
    EXPECT_EQ(cursor->Window(), nullptr);
}

// ---- calibration through a window ----

TEST(WindowCalibration, StoringACalibrationKeepsTheWindowsBinningTable)
{
    TestWindow window;
    window.state.Calibration() = CalibRecord::MakeFresh();
    // Differs from the table of a new calibration object, so the test can tell which of the two
    // survives the store.
    window.state.Calibration().bins[0] = {1, 1024, 2};
    ComPtr<CDocWindow> docWindow(new CDocWindow);
    docWindow->SetWindow(&window);

    ComPtr<CCalibObj> calib(new CCalibObj); // its own table: {1, 4096, 1}
    calib->Put(QStringLiteral("DisplayUnit"), Variant(4));
    calib->Put(QStringLiteral("LaserPosition"), Variant(532.0));
    ASSERT_EQ(docWindow->Call(QStringLiteral("SetCalibration"), {Variant(static_cast<Dispatch*>(calib.Get()))}), S_OK);

    const CalibRecord& stored = window.state.Calibration();
    // The binning table stays with the window, while the unit and laser position come from the
    // object. The label was never set by the test: it follows from display unit 4.
    EXPECT_EQ(stored.bins[0], (CalibRecord::Bin{1, 1024, 2}));
    EXPECT_EQ(stored.displayUnit, 4);
    EXPECT_EQ(stored.laserLine, 532.0);
    EXPECT_EQ(stored.valid, 1);
    EXPECT_STREQ(stored.unitLabel.data(), "Wavelength [nm]");
    EXPECT_EQ(window.updates, (std::vector<std::intptr_t>{-2}));

    Variant back;
    ASSERT_EQ(docWindow->Call(QStringLiteral("GetCalibration"), {}, &back), S_OK);
    Variant unit;
    back.DispatchVal()->Get(QStringLiteral("DisplayUnit"), unit);
    EXPECT_EQ(unit, Variant(4));
}

// CDRect takes left, top, right, bottom, while the ROI object names its edges one by one. Four
// different numbers make a mix-up visible: left 10, top 20, right 110, bottom 220.
TEST(WindowRoi, AShownRoiBoxGivesTheBoxRectangle)
{
    TestWindow window;
    window.state.SetROIBoxOn(1);
    window.state.Roi().box = CDRect(10.0, 20.0, 110.0, 220.0);
    ComPtr<CDocWindow> docWindow(new CDocWindow);
    docWindow->SetWindow(&window);
    Variant roi;
    ASSERT_EQ(docWindow->Call(QStringLiteral("GetROI"), {}, &roi), S_OK);
    Variant top, left, bottom, right;
    roi.DispatchVal()->Get(QStringLiteral("top"), top);
    roi.DispatchVal()->Get(QStringLiteral("left"), left);
    roi.DispatchVal()->Get(QStringLiteral("bottom"), bottom);
    roi.DispatchVal()->Get(QStringLiteral("right"), right);
    EXPECT_EQ(top, Variant(20.0));
    EXPECT_EQ(left, Variant(10.0));
    EXPECT_EQ(bottom, Variant(220.0));
    EXPECT_EQ(right, Variant(110.0));
}

} // namespace
