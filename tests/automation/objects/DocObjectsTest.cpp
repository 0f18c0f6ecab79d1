// The data-file object, its collection and the file-information object,
// driven in process through Invoke by name as scripts drive them.
#include "ObjectTestHost.h"

#include "automation/documents/DocFile.h"
#include "automation/documents/DocFiles.h"
#include "automation/documents/DocInfo.h"
#include "automation/server/PellamTypeLib.h"
#include "display/Tif8Picture.h"
#include "documents/DataType.h"
#include "documents/TiffDoc.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/SafeArray.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace com;
using automation::CDocFile;
using automation::CDocFiles;
using automation::CDocInfo;
using lumetra::test::FixedRun;
using lumetra::test::ObjectTestHost;
using lumetra::test::QuietDocumentHost;

namespace {

class DocObjects : public testing::Test
{
protected:
    void SetUp() override
    {
        DocHost::Install(&docHost);
        automation::AutomationHost::Install(&host);
    }
    // The objects a test holds in local variables are released before TearDown runs, so they still
    // find both hosts installed. The documents left over are closed next, and only then are the
    // host pointers cleared.
    void TearDown() override
    {
        host.CloseEverything();
        automation::AutomationHost::Install(nullptr);
        DocHost::Install(nullptr);
    }

    // The directory belongs to the fixture, which is made anew for each test, so equal file names
    // in two tests do not meet.
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A data-file object on a new document of that shape.
    ComPtr<CDocFile> NewFile(std::int16_t x, std::int16_t y, std::int16_t frames, std::int32_t type = X_SHORT,
                             const char* name = "new")
    {
        ComPtr<CDocFile> f(new CDocFile);
        Variant ok;
        // Checked with EXPECT because ASSERT cannot be used in a function that returns a value.
        // After a failure the object is still returned, and the test goes on with it.
        EXPECT_EQ(f->Call(QStringLiteral("Open"), {Variant(QString()), Variant(x), Variant(y), Variant(frames),
                                                    Variant(type), Variant(QString::fromLatin1(name))},
                          &ok),
                  S_OK);
        EXPECT_EQ(ok, Variant::Bool(true));
        return f;
    }

    // Reads a parameter as a 32-bit integer. The call's own result is not looked at; i starts at
    // -1, which no shape expected in these tests equals, so a failed read fails the comparison.
    static std::int32_t Param(Dispatch* f, std::int32_t id)
    {
        Variant v;
        f->Call(QStringLiteral("GetParam"), {Variant(id)}, &v);
        std::int32_t i = -1;
        v.ToI4(i);
        return i;
    }

    // Builds an array shaped as the frame calls expect: x pixels by y strips, with the pixel index
    // running fastest, so pixel p of strip s is element s * x + p, counting from 0. Other lower
    // bounds serve the tests of shape and placement.
    static std::unique_ptr<SafeArray> FrameArray(VARTYPE vt, std::uint32_t x, std::uint32_t y, std::int32_t lb1 = 0,
                                                 std::int32_t lb2 = 0)
    {
        const SafeArrayBound b[] = {{x, lb1}, {y, lb2}};
        return SafeArray::Create(vt, b);
    }

    // The directory is declared first and so is removed last, after the hosts are gone.
    QTemporaryDir dir;
    QuietDocumentHost docHost;
    ObjectTestHost host;
};

TEST_F(DocObjects, FileInformationStartsWithTheDocumentedValuesAndStoresWhatItIsGiven)
{
    // Set before the object is made, because the FileType row below expects the host's 2 as the
    // initial value.
    host.fileType = 2;
    ComPtr<CDocInfo> info(new CDocInfo);
    // The stored values are ones no document could have, such as a width of -5 or data type 99,
    // and 70000 needs more than 16 bits. The object keeps them as given and does no checking.
    const struct
    {
        const char* name;
        Variant initial;
        Variant stored;
    } cases[] = {
        {"X", Variant(0), Variant(-5)},
        {"Y", Variant(0), Variant(70000)},
        {"Z", Variant(0), Variant(3)},
        {"dataType", Variant(1), Variant(99)},
        {"Name", Variant(QString()), Variant(QStringLiteral("c:\\data\\a.kxd"))},
        {"bAppend", Variant::Bool(false), Variant::Bool(true)},
        {"bShowWindow", Variant::Bool(true), Variant::Bool(false)},
        {"FileType", Variant(2), Variant(7)},
    };
    // One object serves the whole table, so each row also shows that storing the earlier members
    // did not disturb its own initial value.
    for (const auto& c : cases) {
        Variant v;
        ASSERT_EQ(info->Get(QLatin1String(c.name), v), S_OK) << c.name;
        EXPECT_EQ(v, c.initial) << c.name;
        ASSERT_EQ(info->Put(QLatin1String(c.name), c.stored), S_OK) << c.name;
        ASSERT_EQ(info->Get(QLatin1String(c.name), v), S_OK) << c.name;
        EXPECT_EQ(v, c.stored) << c.name;
    }
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(automation::LibraryInterface("IDocInfo")->iid), S_OK);
}

TEST_F(DocObjects, NewFileReportsItsShapeAndKeepsAFrameThroughSaveAndReopen)
{
    auto f = NewFile(64, 32, 3);
    EXPECT_EQ(Param(f.Get(), DM_XDIM), 64);
    EXPECT_EQ(Param(f.Get(), DM_YDIM), 32);
    EXPECT_EQ(Param(f.Get(), DM_FRAMECOUNT), 3);
    EXPECT_EQ(Param(f.Get(), DM_DATATYPE), X_SHORT);

    auto arr = FrameArray(VT_I2, 64, 32);
    auto* px = static_cast<std::int16_t*>(arr->Data());
    // The values run from -5000 to 2047 * 7 - 5000 = 9329, so the round trip covers negative
    // pixels as well and stays within 16 bits.
    for (int i = 0; i < 64 * 32; ++i)
        px[i] = static_cast<std::int16_t>(i * 7 - 5000);
    ASSERT_EQ(f->Call(QStringLiteral("PutFrame"), {Variant(std::int16_t{2}), Variant(std::move(arr))}), S_OK);
    // Writing frame 2 of 3 moves the last ready frame to 2, although frame 1 was not written.
    EXPECT_EQ(Param(f.Get(), DM_LASTFRAMERDY), 2);
    EXPECT_FALSE(f->Document()->IsModified()) << "writes through the object raise no save prompt";

    const QString target = Path("kept.kxd");
    Variant saved;
    ASSERT_EQ(f->Call(QStringLiteral("SaveAs"), {Variant(target), Variant(dt_KXD)}, &saved), S_OK);
    EXPECT_EQ(saved, Variant::Bool(true));
    Variant closed;
    ASSERT_EQ(f->Call(QStringLiteral("Close"), {}, &closed), S_OK);
    EXPECT_EQ(closed, Variant(std::int16_t{1}));

    // A new object on the saved path, after the first one has closed its document, so the pixels
    // below come from the file.
    ComPtr<CDocFile> again(new CDocFile);
    Variant ok;
    ASSERT_EQ(again->Call(QStringLiteral("Open"), {Variant(target)}, &ok), S_OK);
    ASSERT_EQ(ok, Variant::Bool(true));
    Variant frame;
    ASSERT_EQ(again->Call(QStringLiteral("GetFrame"), {Variant(std::int16_t{2}), Variant::Ref(&frame)}), S_OK);
    ASSERT_EQ(frame.Type(), VT_ARRAY | VT_I2);
    const auto* back = static_cast<const std::int16_t*>(frame.ArrayVal()->Data());
    for (int i = 0; i < 64 * 32; ++i)
        ASSERT_EQ(back[i], static_cast<std::int16_t>(i * 7 - 5000)) << i;
    Variant pixel;
    // The arguments are frame, strip and pixel, each counted from 1. Pixel 2 of strip 1 is element
    // 1, so its value is 1 * 7 - 5000 = -4993.
    ASSERT_EQ(again->Call(QStringLiteral("GetPixel"), {Variant(std::int16_t{2}), Variant(std::int16_t{1}),
                                                       Variant(std::int16_t{2})},
                          &pixel),
              S_OK);
    EXPECT_EQ(pixel, Variant(-4993.0)) << "a 16-bit pixel comes back as a double";
}

TEST_F(DocObjects, FrameStripAndPixelNumbersOutsideTheDocumentAreRefused)
{
    auto f = NewFile(4, 2, 3);
    // Builds a fresh array that fits the document exactly, so that the number in the row is the
    // only thing wrong with the call.
    auto frameArray = [] { return Variant(FrameArray(VT_I2, 4, 2)); };
    Variant unused; // out-arrays are VARIANT references
    // The document has 4 pixels, 2 strips and 3 frames. Each row goes one step outside: frame 0 or
    // 4, strip 0 or 3, or pixel 5. The members ending in 2 take the frame number as a 32-bit
    // integer and keep the same limits.
    const struct
    {
        const char* member;
        std::vector<Variant> args;
    } cases[] = {
        {"GetFrame", {Variant(std::int16_t{0}), Variant::Ref(&unused)}},
        {"GetFrame2", {Variant(4), Variant::Ref(&unused)}},
        {"PutFrame", {Variant(std::int16_t{0}), frameArray()}},
        {"PutFrame2", {Variant(4), frameArray()}},
        {"AddFrame", {Variant(std::int16_t{0}), frameArray()}},
        {"AddFrame", {Variant(std::int16_t{4}), frameArray()}},
        {"GetStrip", {Variant(std::int16_t{1}), Variant(std::int16_t{3}), Variant::Ref(&unused)}},
        {"GetPixel", {Variant(std::int16_t{1}), Variant(std::int16_t{1}), Variant(std::int16_t{5})}},
        {"PutPixel", {Variant(std::int16_t{1}), Variant(std::int16_t{0}), Variant(std::int16_t{1}), Variant(1.0)}},
        {"GetFramePointer", {Variant(std::int16_t{4})}},
    };
    for (const auto& c : cases) {
        // The table is const, so the call gets its own copy of the arguments.
        std::vector<Variant> args = c.args;
        EXPECT_EQ(f->Call(QLatin1String(c.member), args), E_INVALIDARG) << c.member;
    }
}

TEST_F(DocObjects, ArraysOfTheWrongTypeOrShapeAreRefused)
{
    auto f = NewFile(4, 2, 1);
    // The frame holds 4 x 2 elements of 16 bits. The one-based array and the one-dimensional one
    // have the right number of elements, 8, and are still refused: the bounds and the number of
    // dimensions must fit too.
    const struct
    {
        const char* what;
        Variant array;
        HRESULT expected;
    } cases[] = {
        {"element type", Variant(FrameArray(VT_R8, 4, 2)), DISP_E_TYPEMISMATCH},
        {"one-based", Variant(FrameArray(VT_I2, 4, 2, 1, 1)), MEM_E_INVALID_SIZE},
        {"too few strips", Variant(FrameArray(VT_I2, 4, 1)), MEM_E_INVALID_SIZE},
        {"one dimension", Variant(SafeArray::CreateVector(VT_I2, 0, 8)), E_INVALIDARG},
        {"not an array", Variant(3), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        Variant put = c.array;
        EXPECT_EQ(f->Call(QStringLiteral("PutFrame"), {Variant(std::int16_t{1}), put}), c.expected) << c.what;
        // GetFrame is tried with the same arrays as its target. An array the caller already has
        // must fit the frame and is refused with the same code as in PutFrame; it is not quietly
        // replaced. The row without an array is left out here.
        if (c.array.IsArray()) {
            Variant get = c.array;
            EXPECT_EQ(f->Call(QStringLiteral("GetFrame"), {Variant(std::int16_t{1}), Variant::Ref(&get)}),
                      c.expected)
                << c.what;
        }
    }
}

TEST_F(DocObjects, ElementTypesFollowTheDataTypeBothWays)
{
    // Both 16-bit types travel as VT_I2, so the element type of an array does not tell whether the
    // pixels are signed; the document's data type does.
    const struct
    {
        std::int32_t dataType;
        VARTYPE vt;
    } cases[] = {
        {X_SHORT, VT_I2}, {X_LONG, VT_I4}, {X_FLOAT, VT_R4}, {X_DOUBLE, VT_R8},
        {X_BYTE, VT_UI1}, {X_UINT16, VT_I2}, {X_ULONG, VT_UI4},
    };
    for (const auto& c : cases) {
        auto f = NewFile(3, 2, 1, c.dataType);
        Variant frame;
        ASSERT_EQ(f->Call(QStringLiteral("GetFrame"), {Variant(std::int16_t{1}), Variant::Ref(&frame)}), S_OK)
            << c.dataType;
        EXPECT_EQ(frame.Type(), VT_ARRAY | c.vt) << c.dataType;
        // The array just read is put back unchanged, so whatever element type GetFrame hands out
        // must also be one that PutFrame accepts.
        EXPECT_EQ(f->Call(QStringLiteral("PutFrame"), {Variant(std::int16_t{1}), frame}), S_OK) << c.dataType;
        f->Call(QStringLiteral("Close"));
    }
    // The way back is not a mirror of the table: VT_UI2 is known as X_UINT16 although GetFrame
    // uses VT_I2 for such documents. A type that cannot hold pixels gives 0.
    EXPECT_EQ(automation::DataTypeOfElementType(VT_UI2), X_UINT16);
    EXPECT_EQ(automation::DataTypeOfElementType(VT_UI4), X_ULONG);
    EXPECT_EQ(automation::DataTypeOfElementType(VT_BSTR), 0);
}

TEST_F(DocObjects, AddFrameSumsUnsigned16BitPixelsAboveTheSignedRange)
{
    auto f = NewFile(4, 2, 2, X_UINT16);
    // Strip 1 gets 40001 to 40004. These are above 32767, the highest signed 16-bit value, and
    // pass through PutPixel as doubles.
    for (int i = 1; i <= 4; ++i)
        f->Call(QStringLiteral("PutPixel"), {Variant(std::int16_t{1}), Variant(std::int16_t{1}),
                                             Variant(static_cast<std::int16_t>(i)), Variant(40000.0 + i)});
    auto add = FrameArray(VT_I2, 4, 2);
    // The array is declared VT_I2 but filled through an unsigned pointer. 35000 is therefore
    // stored as the bits that would read as -30536 if taken as signed.
    auto* px = static_cast<std::uint16_t*>(add->Data());
    for (int i = 0; i < 8; ++i)
        px[i] = static_cast<std::uint16_t>(i == 0 ? 35000 : 10);
    ASSERT_EQ(f->Call(QStringLiteral("AddFrame"), {Variant(std::int16_t{1}), Variant(std::move(add))}), S_OK);
    Variant p;
    // Pixel 2 held 40002 and gets 10, which makes 40012. Taken as signed, 40002 would be -25534
    // and the sum would come out wrong.
    f->Call(QStringLiteral("GetPixel"), {Variant(std::int16_t{1}), Variant(std::int16_t{1}), Variant(std::int16_t{2})},
            &p);
    EXPECT_EQ(p, Variant(40012.0));
    // Strip 2 was not written before, so its first pixel is 0 + 10. This also shows that a new
    // document starts at zero.
    f->Call(QStringLiteral("GetPixel"), {Variant(std::int16_t{1}), Variant(std::int16_t{2}), Variant(std::int16_t{1})},
            &p);
    EXPECT_EQ(p, Variant(10.0));
    EXPECT_EQ(Param(f.Get(), DM_LASTFRAMERDY), 1);
}

TEST_F(DocObjects, AddFramePlacesAPartialArrayAtItsLowerBounds)
{
    auto f = NewFile(4, 3, 1, X_LONG);
    // The lower bounds say where the array goes, counted from 0: pixel 2 of strip 1. In a frame 4
    // pixels wide that is element 1 * 4 + 2 = 6, so 5 and -6 land in elements 6 and 7.
    auto add = FrameArray(VT_I4, 2, 1, 2, 1); // pixels 3-4 of strip 2
    static_cast<std::int32_t*>(add->Data())[0] = 5;
    static_cast<std::int32_t*>(add->Data())[1] = -6;
    ASSERT_EQ(f->Call(QStringLiteral("AddFrame"), {Variant(std::int16_t{1}), Variant(std::move(add))}), S_OK);
    Variant frame;
    ASSERT_EQ(f->Call(QStringLiteral("GetFrame"), {Variant(std::int16_t{1}), Variant::Ref(&frame)}), S_OK);
    const auto* px = static_cast<const std::int32_t*>(frame.ArrayVal()->Data());
    // The ten elements outside the small array must stay at zero, since AddFrame touches only the
    // part the array covers.
    const std::int32_t expected[12] = {0, 0, 0, 0, 0, 0, 5, -6, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(px[i], expected[i]) << i;
    // Three pixels starting at 2 would end at 5, but a strip has 4, so the array is refused and
    // not cut to fit.
    EXPECT_EQ(f->Call(QStringLiteral("AddFrame"), {Variant(std::int16_t{1}), Variant(FrameArray(VT_I4, 3, 1, 2, 0))}),
              MEM_E_INVALID_SIZE)
        << "an array reaching past the strip";
}

TEST_F(DocObjects, GetParamDeliversIntoTheCallersVariableByItsType)
{
    auto f = NewFile(64, 32, 1);
    std::int16_t res = -1;
    std::int16_t shortOut = 0;
    QString textOut;
    // A reference inside a reference: the argument points at byShort, which itself points at
    // shortOut. The value has to go through both levels and take the type of the innermost
    // variable.
    Variant byShort = Variant::Ref(VT_I2, &shortOut);
    Variant byText = Variant::Ref(VT_BSTR, &textOut);
    // The second argument receives a result code, 1 when the parameter was read, and the third the
    // value itself.
    ASSERT_EQ(f->Call(QStringLiteral("GetParam"), {Variant(DM_XDIM), Variant::Ref(VT_I2, &res), Variant::Ref(&byShort)}),
              S_OK);
    EXPECT_EQ(shortOut, 64);
    EXPECT_EQ(res, 1);
    ASSERT_EQ(f->Call(QStringLiteral("GetParam"), {Variant(DM_YDIM), Variant::Ref(VT_I2, &res), Variant::Ref(&byText)}),
              S_OK);
    // The parameter is an integer, but the caller's variable is text, so 32 arrives as the string
    // "32".
    EXPECT_EQ(textOut, QStringLiteral("32"));

    VARIANT_BOOL flag = 0;
    Variant byBool = Variant::Ref(VT_BOOL, &flag);
    // Set to -1 so that the 0 checked below must have been written by the failing call and is not
    // left from before.
    res = -1;
    // A Boolean variable is no valid target for a parameter. The call fails, and the result code
    // is still delivered, as 0.
    EXPECT_EQ(f->Call(QStringLiteral("GetParam"), {Variant(DM_XDIM), Variant::Ref(VT_I2, &res), Variant::Ref(&byBool)}),
              DISP_E_BADVARTYPE);
    EXPECT_EQ(res, 0);

    Variant plain(QStringLiteral("old"));
    // The result code may be left out. A plain variable has no fixed type, so the old text gives
    // way to the integer 64.
    ASSERT_EQ(f->Call(QStringLiteral("GetParam"), {Variant(DM_XDIM), Variant::Missing(), Variant::Ref(&plain)}), S_OK);
    EXPECT_EQ(plain, Variant(64)) << "a plain variable is overwritten with the value as read";

    // An unknown id is answered with S_FALSE, which counts as success for a COM caller, so nothing
    // is raised. The caller learns of it from the result code, which is neither the 1 nor the 0
    // seen above.
    EXPECT_EQ(f->Call(QStringLiteral("GetParam"), {Variant(99999), Variant::Ref(VT_I2, &res)}), S_FALSE);
    EXPECT_EQ(res, 5);

    Variant scriptRes;
    Variant value;
    // SGetParam puts the result code into a plain variable, as a 16-bit integer, and returns the
    // value as the function's result.
    ASSERT_EQ(f->Call(QStringLiteral("SGetParam"), {Variant(DM_XDIM), Variant::Ref(&scriptRes)}, &value), S_OK);
    EXPECT_EQ(scriptRes, Variant(std::int16_t{1}));
    EXPECT_EQ(value, Variant(64));
}

TEST_F(DocObjects, SetParamTriesIntegerThenDoubleThenText)
{
    auto f = NewFile(4, 2, 1);
    Variant res;
    // 1.4 can be converted to an integer, so the first attempt succeeds and 1 is stored. The later
    // attempts as double and text are not reached and the fraction is lost.
    EXPECT_EQ(f->Call(QStringLiteral("SetParam"), {Variant(DM_LASTFRAMERDY), Variant(1.4)}, &res), S_OK);
    EXPECT_EQ(res, Variant(std::int16_t{1}));
    EXPECT_EQ(Param(f.Get(), DM_LASTFRAMERDY), 1);
    // "abc" is neither an integer nor a double, and this parameter takes no text, so the last
    // attempt fails as well: S_FALSE with a result of 0.
    EXPECT_EQ(f->Call(QStringLiteral("SetParam"), {Variant(DM_LASTFRAMERDY), Variant(QStringLiteral("abc"))}, &res),
              S_FALSE);
    EXPECT_EQ(res, Variant(std::int16_t{0}));
    // Here the text is what the parameter takes, and the Title property must read back the same
    // string.
    EXPECT_EQ(f->Call(QStringLiteral("SetParam"), {Variant(DM_FILETITLE), Variant(QStringLiteral("Bench run"))}, &res),
              S_OK);
    Variant title;
    ASSERT_EQ(f->Get(QStringLiteral("Title"), title), S_OK);
    EXPECT_EQ(title, Variant(QStringLiteral("Bench run")));
}

TEST_F(DocObjects, AGoneDocumentAnswersFalseAndTouchesNothing)
{
    auto f = NewFile(4, 2, 1);
    // The document is closed through the host, without the object being asked. The object must
    // notice this, and Document() must give null and not a pointer to a deleted document.
    host.CloseDocument(f->Document()); // the user closed it
    EXPECT_EQ(f->Document(), nullptr);
    Variant unused;
    // AddFrame is given a plain 3 and no array and still answers S_FALSE, so the missing document
    // is noticed before the arguments are examined. Update has nothing to redraw and simply
    // succeeds.
    const struct
    {
        const char* member;
        std::vector<Variant> args;
        HRESULT expected;
    } cases[] = {
        {"GetFrame", {Variant(std::int16_t{1}), Variant::Ref(&unused)}, S_FALSE},
        {"PutPixel", {Variant(std::int16_t{1}), Variant(std::int16_t{1}), Variant(std::int16_t{1}), Variant(1.0)}, S_FALSE},
        {"GetParam", {Variant(DM_XDIM)}, S_FALSE},
        {"Save", {}, S_FALSE},
        {"Close", {}, S_FALSE},
        {"SaveAs", {Variant(QStringLiteral("x.kxd"))}, S_FALSE},
        {"GetWindow", {}, S_FALSE},
        {"AddFrame", {Variant(std::int16_t{1}), Variant(3)}, S_FALSE},
        {"Update", {}, S_OK},
    };
    for (const auto& c : cases) {
        std::vector<Variant> args = c.args;
        EXPECT_EQ(f->Call(QLatin1String(c.member), args), c.expected) << c.member;
    }
    Variant title;
    // A property has no false result to give, so reading Title from a gone document is an error.
    EXPECT_EQ(f->Get(QStringLiteral("Title"), title), E_POINTER);
}

TEST_F(DocObjects, SaveAsRefusesUnknownTypes)
{
    auto f = NewFile(4, 2, 1);
    // Starts as true, so the false below must come from the call.
    Variant ok = Variant::Bool(true);
    EXPECT_EQ(f->Call(QStringLiteral("SaveAs"), {Variant(Path("x.kxd")), Variant(dt_NUMTYPES)}, &ok), S_FALSE);
    EXPECT_EQ(ok, Variant::Bool(false));
}

// SaveAs by type number as a script calls it: each number writes its file (read
// back by its first bytes and length), and a number beyond the list refuses.
TEST_F(DocObjects, SaveAsWritesTheFileOfEachTypeNumber)
{
    struct Case
    {
        std::int32_t type;
        const char* name;
        bool saved;
        QByteArray starts; // the first bytes written
        qint64 size;
    };
    // The pixels of the k.kxd row take 2 bytes * 4 * 3 * 2 frames = 48 bytes on top of 4100, 4148
    // in total. "II*" and a zero byte is the mark of a little-endian TIFF file; QByteArrayLiteral
    // keeps that zero, where a plain C string would end before it. Each row has its own file name,
    // so a file left by another row cannot be mistaken for its output.
    const Case cases[] = {
        {-1, "m.kxd", false, {}, 0},
        {0, "z.kxd", false, {}, 0},
        {dt_KXD, "k.kxd", true, QByteArray(), 4100 + 2 * 4 * 3 * 2},
        {dt_TIFF, "t.tif", true, QByteArrayLiteral("II*\0"), 332},
        {dt_TIF8, "e.tif", true, QByteArrayLiteral("II*\0"), 308},
        {dt_ASCII, "a.txt", true, QByteArrayLiteral("1,1,"), 88},
        {dt_NUMTYPES, "n.raw", false, {}, 0},
    };
    CTiffDoc::SetTif8PictureMaker(&MakeTif8Picture); // as the application does at start-up
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto f = NewFile(4, 3, 2);
        // Starts as the opposite of what is expected, so the row passes only if SaveAs writes its
        // answer.
        Variant saved = Variant::Bool(!c.saved);
        const HRESULT hr =
            f->Call(QStringLiteral("SaveAs"), {Variant(Path(c.name)), Variant(c.type)}, &saved);
        EXPECT_EQ(hr, c.saved ? S_OK : S_FALSE);
        EXPECT_EQ(saved, Variant::Bool(c.saved));
        QFile file(Path(c.name));
        // A refused type must leave no file behind, not even an empty one.
        EXPECT_EQ(file.exists(), c.saved);
        if (!c.saved) continue;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith(c.starts)) << bytes.left(8).toHex().toStdString();
        EXPECT_EQ(bytes.size(), c.size);
    }
    // The setting is static and would outlast this test, so it is taken back for those that
    // follow.
    CTiffDoc::SetTif8PictureMaker(nullptr);
}

TEST_F(DocObjects, OpenNewReadsTheDescriptionOfTheFileInformationObject)
{
    ComPtr<CDocInfo> info(new CDocInfo);
    // The fields are set directly here, without Put, and z is the number of frames, as the
    // DM_FRAMECOUNT check below shows.
    info->x = 8;
    info->y = 4;
    info->z = 2;
    info->dataType = X_FLOAT;
    info->name = QStringLiteral("described");
    ComPtr<CDocFile> f(new CDocFile);
    Variant ok;
    // The path is an empty string, so the shape, type and name come from the description. The cast
    // picks the Dispatch base, the form in which a script would hand the object over.
    ASSERT_EQ(f->Call(QStringLiteral("OpenNew"), {Variant(QString()), Variant(static_cast<Dispatch*>(info.Get()))}, &ok),
              S_OK);
    ASSERT_EQ(ok, Variant::Bool(true));
    EXPECT_EQ(Param(f.Get(), DM_XDIM), 8);
    EXPECT_EQ(Param(f.Get(), DM_FRAMECOUNT), 2);
    EXPECT_EQ(Param(f.Get(), DM_DATATYPE), X_FLOAT);
}

TEST_F(DocObjects, ReleaseClosesOnlyWhatTheObjectOpenedWhileTheProgramIsHidden)
{
    // Four cases around one rule: releasing the object closes its document only if the object
    // opened it, the program is hidden and the document is not the run's. The last three rows each
    // break one of these conditions, and the document stays open.
    struct Case
    {
        const char* what;
        bool visible;
        bool attachOnly; // attached through the collection, not opened
        bool runDocument;
        std::size_t openAfter;
    } cases[] = {
        {"hidden, opened here", false, false, false, 0},
        {"visible", true, false, false, 1},
        {"attached through the collection", false, true, false, 1},
        {"the run document", false, false, true, 1},
    };
    for (const Case& c : cases) {
        host.visible = c.visible;
        FixedRun run;
        // The host keeps a plain pointer to a local of this pass, so it is set back to null before
        // run goes out of scope.
        docHost.run = &run;
        if (c.attachOnly) {
            // A document the user opened, handed out by the collection.
            NewFileInfo info;
            info.xdim = 4;
            info.ydim = 2;
            info.frames = 1;
            // Opened through the host and not by a file object, so no object is responsible for
            // closing it.
            ASSERT_NE(host.OpenDataDocument(QString(), &info, true), nullptr);
            // listed goes out of scope at the end of this branch. That is the release under test,
            // and it happens before the documents are counted.
            ComPtr<Dispatch> listed;
            ASSERT_EQ(CDocFiles::ObjectAt(0, listed), S_OK);
        } else {
            auto opener = NewFile(4, 2, 1);
            if (c.runDocument)
                run.document = opener->Document();
        }
        EXPECT_EQ(host.docs.size(), c.openAfter) << c.what;
        docHost.run = nullptr;
        // Three of the four rows leave a document open, which would otherwise be counted in the
        // next one.
        host.CloseEverything();
    }
}

TEST_F(DocObjects, CollectionListsDataDocumentsOnlyAndForEachClosesNothing)
{
    // With the program hidden, releasing an object that had opened a document would close it. So
    // if nothing closes here, the objects handed out by the collection do not count as openers.
    host.visible = false;
    auto a = NewFile(4, 2, 1, X_SHORT, "a");
    auto b = NewFile(8, 2, 1, X_SHORT, "b");
    ComPtr<CDocFiles> files(new CDocFiles);
    Variant count;
    ASSERT_EQ(files->Get(QStringLiteral("Count"), count), S_OK);
    EXPECT_EQ(count, Variant(std::int16_t{2}));

    Variant second;
    // GetAt counts from 0, so 1 is the second document, the one that is 8 pixels wide. With two
    // open, 2 and -1 are the nearest indexes outside.
    ASSERT_EQ(files->Call(QStringLiteral("GetAt"), {Variant(std::int16_t{1})}, &second), S_OK);
    EXPECT_EQ(Param(second.DispatchVal(), DM_XDIM), 8);
    Variant none;
    EXPECT_EQ(files->Call(QStringLiteral("GetAt"), {Variant(std::int16_t{2})}, &none), DISP_E_BADINDEX);
    EXPECT_EQ(files->Call(QStringLiteral("GetAt"), {Variant(std::int16_t{-1})}, &none), DISP_E_BADINDEX);

    Variant item;
    // Item does not look documents up by name, and text is a type mismatch. A double is accepted,
    // and 1.0 gives the same document as GetAt(1).
    EXPECT_EQ(files->Get(QStringLiteral("Item"), item, {Variant(QStringLiteral("a"))}), DISP_E_TYPEMISMATCH);
    ASSERT_EQ(files->Get(QStringLiteral("Item"), item, {Variant(1.0)}), S_OK);
    EXPECT_EQ(item.Type(), VT_DISPATCH);
    EXPECT_EQ(Param(item.DispatchVal(), DM_XDIM), 8);
    // Unlike GetAt, Item answers an index outside the list with success and an empty value.
    ASSERT_EQ(files->Get(QStringLiteral("Item"), item, {Variant(-1)}), S_OK);
    EXPECT_TRUE(item.IsEmpty());
    // The objects fetched so far are released here, so the checks at the end cover their release
    // too.
    item = Variant();
    second = Variant();

    Variant e;
    ASSERT_EQ(files->Get(QStringLiteral("_NewEnum"), e), S_OK);
    // en is borrowed from e and is valid until e is emptied below.
    auto* en = dynamic_cast<EnumVariant*>(e.UnknownVal());
    ASSERT_NE(en, nullptr);
    Variant got[3];
    std::uint32_t fetched = 0;
    // Three are asked for and two exist, so Next delivers the two and says S_FALSE for the
    // shortfall; fetched tells how many entries of got are filled.
    EXPECT_EQ(en->Next(3, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    for (Variant& v : got)
        v = Variant();
    e = Variant();
    EXPECT_EQ(host.docs.size(), 2u) << "walking the collection closes nothing";
    EXPECT_EQ(host.closed, 0);
}

TEST_F(DocObjects, CloseAllSparesABusyMacroAndTheRunDocument)
{
    // Each of the three stands for one case: a is free to close, b becomes the run's document and
    // c the one of the busy macro.
    auto a = NewFile(4, 2, 1, X_SHORT, "a");
    auto b = NewFile(4, 2, 1, X_SHORT, "b");
    auto c = NewFile(4, 2, 1, X_SHORT, "c");
    FixedRun run;
    run.document = b->Document();
    docHost.run = &run;
    host.busyMacro = c->Document(); // stands for the running macro's document
    ComPtr<CDocFiles> files(new CDocFiles);
    // CloseAll answers S_OK although it leaves two documents open, so a caller cannot tell from
    // the result that some were spared.
    ASSERT_EQ(files->Call(QStringLiteral("CloseAll")), S_OK);
    // The object held in a sees its document gone, while those in b and c keep theirs.
    EXPECT_EQ(a->Document(), nullptr);
    EXPECT_NE(b->Document(), nullptr);
    EXPECT_NE(c->Document(), nullptr);
    // With both protections lifted, the same call closes the two that are left. It also removes
    // the host's pointer to run, which is a local of this test.
    docHost.run = nullptr;
    host.busyMacro = nullptr;
    ASSERT_EQ(files->Call(QStringLiteral("CloseAll")), S_OK);
    EXPECT_TRUE(host.docs.empty());
}

} // namespace
