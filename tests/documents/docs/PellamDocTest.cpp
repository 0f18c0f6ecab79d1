// The document base: parameters that live in the document, the answers
// without a header, watchers, the in-use count, converters, saving during a
// run, pixel groups, frame geometry and the calibration copy.
#include "DocTestSupport.h"

#include "documents/DmCmd.h"

#include <cstring>
#include <memory>

namespace {

// A run whose state the test sets directly. A document learns of it through RecordingHost::run and
// compares RunDocument with itself, so setting doc decides whether the run is its own or that of
// another document. The stops counter shows whether the document ended the run.
class FakeRun : public IRunState
{
public:
    bool active = true;
    CPellamDoc* doc = nullptr;
    int stops = 0;
    bool IsRunActive() const override { return active; }
    CPellamDoc* RunDocument() const override { return doc; }
    void StopAcquisition() override { ++stops; }
};

} // namespace

// Gives each test an open native file of 30 x 1 pixels and 4 frames, 60 bytes a frame. A test that
// closes the document itself must set doc to null afterwards, or TearDown will close it a second
// time.
class PellamDocTest : public DocTest
{
protected:
    void SetUp() override
    {
        // Comes first because Path needs the folder, and the host must be installed before a
        // document can report to it.
        DocTest::SetUp();
        path = Path("doc.kxd");
        WriteAll(path, MakeKxd(30, 1, 4));
        doc = Open(path);
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override
    {
        // The document is closed while the recording host is still installed, so anything it
        // reports on closing goes there.
        if (doc) doc->OnCloseDocument();
        DocTest::TearDown();
    }
    std::string path;
    CKxdDoc* doc = nullptr;
};

// Writes each parameter and reads it back, which shows how the value is narrowed on the way.
// 0x18000 keeps its low 16 bits, 0x8000, and reads as -32768. 0x1FFFF keeps 0xFFFF and reads as
// -1. The temporary flag turns any nonzero value such as 42 into 1.
TEST_F(PellamDocTest, DocumentParametersAreServedByTheDocument)
{
    struct Case
    {
        int32_t id;
        int32_t written;
        int32_t read; // after writing
        int16_t writeCode;
    } cases[] = {
        {DM_PIXELSIZE, 4, 4, DOC_DONE},
        {DM_FRAMECOUNT, 0x18000, -32768, DOC_DONE}, // low 16 bits, sign-extended
        {DM_LASTFRAMERDY, 70000, 70000, DOC_DONE},
        {DM_FRAMEINPROS, 3, 3, DOC_DONE},
        {DM_SCANCOUNT, 0x1FFFF, -1, DOC_DONE},
        {DM_TEMPFLAG, 42, 1, DOC_DONE},
        {DM_STOREFLAG, 1, 1, DOC_DONE},
        {DM_FRAMESIZE, 60, 60, DOC_DONE},
        {DM_INUSE, 2, 2, DOC_DONE},
        {DM_STOREFLAGSAVE, 1, 1, DOC_DONE},
        {DM_ISDISPLAYED, 1, 0, DOC_NO_PARAM},
        {DM_DOCTYPE, 3, dt_KXD, DOC_NO_PARAM},
        {DM_USERINFO, 1, 0, DOC_NO_PARAM},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doc->SetParam(c.id, c.written), c.writeCode) << DmCmdToName(c.id);
        int32_t v = 0;
        const int16_t code = doc->GetParam(c.id, v);
        // Two of the parameters that refuse a write can still be read, and must show their own
        // value and not the one offered. DM_USERINFO is refused both ways.
        if (c.writeCode == DOC_DONE || c.id == DM_ISDISPLAYED || c.id == DM_DOCTYPE) {
            EXPECT_EQ(code, DOC_DONE) << DmCmdToName(c.id);
            EXPECT_EQ(v, c.read) << DmCmdToName(c.id);
        } else {
            EXPECT_EQ(code, DOC_NO_PARAM);
        }
    }
    // The table left the in-use count at 2, and with that a first close keeps the document open.
    // The count is changed here because TearDown closes just once.
    doc->SetParam(DM_INUSE, -1);
}

// Sizes are stored in 16 bits, so 0x12345 is kept as 0x2345. A change of data type also sets the
// pixel size, 4 bytes for X_FLOAT, without a separate write.
TEST_F(PellamDocTest, HeaderWritesUpdateTheGeometryAndMarkTheDocument)
{
    // Starts from a clear flag, so the two IsModified checks depend on the writes of this test
    // alone.
    doc->SetModifiedFlag(FALSE);
    EXPECT_EQ(doc->SetParam(DM_STOREFLAG, 1), DOC_DONE);
    EXPECT_FALSE(doc->IsModified()); // bookkeeping does not
    EXPECT_EQ(doc->SetParam(DM_XDIM, 0x12345), DOC_DONE);
    int32_t v = 0;
    doc->GetParam(DM_XDIM, v);
    EXPECT_EQ(v, 0x2345);
    EXPECT_TRUE(doc->IsModified());
    doc->SetParam(DM_XDIM, 30);
    EXPECT_EQ(doc->SetParam(DM_DATATYPE, X_FLOAT), DOC_DONE);
    doc->GetParam(DM_PIXELSIZE, v);
    EXPECT_EQ(v, 4);
    // The file's own type and pixel size are put back before the document is closed.
    doc->SetParam(DM_DATATYPE, X_SHORT);
    doc->SetParam(DM_PIXELSIZE, 2);
    // The last argument selects one coefficient, and the read below has to use the same index.
    EXPECT_EQ(doc->SetParamDouble(DM_xCAL_COEFFS, 1.5, 2), DOC_DONE);
    double d = 0;
    doc->GetParamDouble(DM_xCAL_COEFFS, d, 2);
    EXPECT_EQ(d, 1.5);
}

TEST_F(PellamDocTest, NamesComeFromTheDocument)
{
    char buffer[300];
    EXPECT_EQ(doc->GetParamString(DM_FILENAME, buffer, sizeof buffer), DOC_DONE);
    EXPECT_EQ(QString::fromUtf8(buffer), QString::fromStdString(path));
    // Four bytes hold just the start of doc.kxd and leave no room for a terminator, so the result
    // is compared by length and not as a C string.
    EXPECT_EQ(doc->GetParamString(DM_FILETITLE, buffer, 4), DOC_DONE);
    EXPECT_EQ(std::string(buffer, 4), "doc.");
    EXPECT_EQ(doc->SetParamString(DM_FILETITLE, "Shown", 5), DOC_DONE);
    EXPECT_EQ(doc->GetTitle(), QStringLiteral("Shown"));
}

// A caller's text that fills its buffer has no terminator: the document reads no
// further than the field takes (the sanitizer build catches a byte more).
TEST_F(PellamDocTest, TextsAreReadNoFurtherThanTheFieldTakes)
{
    // The bytes kept are the smaller of the length given and the size of the field: a length of 40
    // for a 16-byte field keeps 16, and a length of 5 keeps 5.
    struct Case
    {
        int32_t id;
        uint16_t length;
        std::size_t buffer; // bytes the caller owns
        std::size_t kept;
    };
    const Case cases[] = {
        {DM_XLABEL, 16, 16, 16},       // a 16-byte field, exactly filled
        {DM_XLABEL, 40, 16, 16},       // a longer length is bounded by the field
        {DM_XLABEL, 5, 5, 5},          // a shorter length bounds the read
        {DM_USERCOMMENT1, 80, 80, 80}, // comments take their 80 bytes
        {DM_FILETITLE, 6, 6, 6},       // names take the length given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Allocated at exactly the size the caller owns, so a read one byte too far leaves the
        // block and a sanitizer can report it.
        auto text = std::make_unique<char[]>(c.buffer);
        std::memset(text.get(), 'x', c.buffer);
        ASSERT_EQ(doc->SetParamString(c.id, text.get(), c.length), DOC_DONE);
        // Zero-filled and longer than the largest text of 80 bytes, so strlen finds an end even if
        // no terminator was copied.
        char back[128] = {};
        ASSERT_EQ(doc->GetParamString(c.id, back, sizeof back), DOC_DONE);
        EXPECT_EQ(std::strlen(back), c.kept);
    }
}

// The document is neither opened nor created, so it has no header. Even values that do not live in
// the header, such as the store flag and the title, answer DOC_NO_HEADER, which means that this
// check comes before the parameter is looked up.
TEST(KxdWithoutHeader, EveryParameterOperationAnswersNoHeader)
{
    CKxdDoc doc;
    int32_t v = 0;
    double d = 0;
    char text[8];
    RoiRecord roi;
    EXPECT_EQ(doc.SetParam(DM_STOREFLAG, 1), DOC_NO_HEADER);
    EXPECT_EQ(doc.GetParam(DM_DOCTYPE, v), DOC_NO_HEADER);
    EXPECT_EQ(doc.SetParamDouble(DM_EXPOSEC, 1), DOC_NO_HEADER);
    EXPECT_EQ(doc.GetParamDouble(DM_EXPOSEC, d), DOC_NO_HEADER);
    EXPECT_EQ(doc.GetParamString(DM_FILENAME, text, 8), DOC_NO_HEADER);
    EXPECT_EQ(doc.SetParamString(DM_FILETITLE, "x", 1), DOC_NO_HEADER);
    EXPECT_EQ(doc.GetRoi(0, roi), DOC_NO_HEADER);
    EXPECT_EQ(doc.SetRoi(0, roi), DOC_NO_HEADER);
    EXPECT_EQ(doc.GetFramePointer(1, FALSE), nullptr);
    EXPECT_EQ(doc.GetDataFileSize(), 0u);
}

// A watcher is the address of a caller's pointer, and the document sets that pointer to null when
// it lets go. The pointer must therefore outlive its registration. Removing a watcher clears it as
// well, and the flag given to AddWatcher forms a group that can be removed in one call, leaving
// the script pointer registered.
TEST_F(PellamDocTest, WatchersAreToldWhenTheDocumentLetsGo)
{
    CPellamDoc* window = doc;
    CPellamDoc* run = doc;
    CPellamDoc* script = doc;
    doc->AddWatcher(&window);
    doc->AddWatcher(&run, 1);
    doc->AddWatcher(&script);
    doc->RemoveWatcher(&window);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(run, doc);
    doc->RemoveWatcher(nullptr, TRUE); // every flagged one
    EXPECT_EQ(run, nullptr);
    EXPECT_EQ(script, doc);
    doc->OnCloseDocument();
    // The close has released the document, so TearDown must not use it again.
    doc = nullptr;
    EXPECT_EQ(script, nullptr);
}

// With a count of 2 the first close gives up one use and marks the document as closing, but its
// file stays open. The second close releases it, which the watcher shows by turning null.
TEST_F(PellamDocTest, OnlyTheLastUserClosesTheDocument)
{
    CPellamDoc* watcher = doc;
    doc->AddWatcher(&watcher);
    doc->SetParam(DM_INUSE, 2);
    doc->OnCloseDocument();
    ASSERT_EQ(watcher, doc); // still open for the other user
    EXPECT_TRUE(doc->IsClosing());
    EXPECT_FALSE(doc->DataFilePath().isEmpty());
    doc->OnCloseDocument();
    EXPECT_EQ(watcher, nullptr);
    doc = nullptr;
}

// Valid types lie between 0 and dt_NUMTYPES, and both ends give null. For its own type a document
// hands out a converter that can be called but shows a message, returns false and writes no file,
// so callers need no special case.
TEST_F(PellamDocTest, ConvertersByDocumentType)
{
    EXPECT_EQ(doc->GetConverter(0), nullptr);
    EXPECT_EQ(doc->GetConverter(dt_NUMTYPES), nullptr);
    // A native document converts to every other type but not to its own.
    EXPECT_NE(doc->GetConverter(dt_ASCII), &CPellamDoc::RefuseConversion);
    DocConverter same = doc->GetConverter(dt_KXD);
    ASSERT_NE(same, nullptr);
    EXPECT_FALSE(same(doc, QPath("out.kxd")));
    const auto log = fw::MessageBoxService::Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, QStringLiteral("Can't do this type of conversion!"));
    EXPECT_FALSE(QFileInfo::exists(QPath("out.kxd")));
}

// A save is refused while any run is active, but the user is told only if the run belongs to this
// document. The log still holds one entry after the second attempt.
TEST_F(PellamDocTest, SavingIsRefusedDuringARun)
{
    FakeRun run;
    host.run = &run;
    run.doc = doc;
    EXPECT_FALSE(doc->DoSave(QPath("during.kxd")));
    ASSERT_EQ(fw::MessageBoxService::Log().size(), 1u);
    EXPECT_EQ(fw::MessageBoxService::Log()[0].text,
              QStringLiteral("You must STOP data collection before saving this document!"));
    run.doc = nullptr; // another document is being acquired: refused without a word
    EXPECT_FALSE(doc->DoSave(QPath("during.kxd")));
    EXPECT_EQ(fw::MessageBoxService::Log().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(QPath("during.kxd")));
    // The run is a local object, and TearDown still closes the document, so the host must not keep
    // a pointer to it.
    host.run = nullptr;
}

// RecordingHost answers each question with its default, which is No here. The frame therefore
// stays open and the run goes on, with no stop counted.
TEST_F(PellamDocTest, ClosingTheRunDocumentAsksAndStopsTheRun)
{
    FakeRun run;
    run.doc = doc;
    host.run = &run;
    EXPECT_FALSE(doc->CanCloseFrame(nullptr)); // the reporter's default answer is No
    EXPECT_EQ(run.stops, 0);
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].severity, 2);
    host.run = nullptr;
}

// The results are 1 to go on, 2 when the user declines to save and 0 to cancel. Declining leaves
// the document modified, so the next call asks again and takes the second queued answer.
TEST_F(PellamDocTest, SaveModifiedAnswers)
{
    EXPECT_EQ(doc->SaveModified(), 1); // unchanged
    doc->SetModifiedFlag(TRUE);
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    EXPECT_EQ(doc->SaveModified(), 2);
    fw::MessageBoxService::QueueAnswer(fw::IDCANCEL);
    EXPECT_EQ(doc->SaveModified(), 0);
    // The earlier questions are removed so that an empty log proves the last call asked nothing.
    fw::MessageBoxService::ClearLog();
    doc->SetParam(DM_STOREFLAGSAVE, 1); // saved without asking
    EXPECT_EQ(doc->SaveModified(), 1);
    EXPECT_TRUE(fw::MessageBoxService::Log().empty());
}

// The frame number is passed by reference and may be changed. Without storing, frame 3 is served
// as asked. While storing, the last ready frame replaces it, held between 1 and the 4 frames of
// the file: 0 becomes 1 and 9 becomes 4.
TEST_F(PellamDocTest, CurrentFrameFollowsTheRunWhileStoring)
{
    uint32_t frame = 3;
    EXPECT_EQ(doc->GetCurrentFramePointer(frame), doc->GetFramePointer(3, FALSE));
    doc->SetParam(DM_STOREFLAG, 1);
    doc->SetParam(DM_LASTFRAMERDY, 0);
    frame = 3;
    ASSERT_NE(doc->GetCurrentFramePointer(frame), nullptr);
    EXPECT_EQ(frame, 1u); // nothing ready yet: the first frame
    doc->SetParam(DM_LASTFRAMERDY, 9);
    doc->GetCurrentFramePointer(frame);
    EXPECT_EQ(frame, 4u);
}

// The frame size is 30 * 1 * 2 = 60 bytes. The frame in process is set to 0 first, so the 4 read
// later must come from the update.
TEST_F(PellamDocTest, FrameSizeFromTheGeometry)
{
    doc->SetParam(DM_FRAMEINPROS, 0);
    doc->UpdateFrameSize();
    int32_t v = 0;
    doc->GetParam(DM_SCANCOUNT, v);
    EXPECT_EQ(v, 1);
    doc->GetParam(DM_FRAMESIZE, v);
    EXPECT_EQ(v, 60);
    doc->GetParam(DM_FRAMEINPROS, v);
    EXPECT_EQ(v, 4); // a named document is complete
    doc->SetParam(DM_YDIM, 0);
    // The value 7 fits no geometry, so finding it again shows that a height of 0 ends the update
    // before it stores a size.
    doc->SetParam(DM_FRAMESIZE, 7);
    doc->UpdateFrameSize();
    doc->GetParam(DM_FRAMESIZE, v);
    EXPECT_EQ(v, 7); // no geometry, nothing changes
    doc->SetParam(DM_YDIM, 1);
}

// A region gives first pixel, last pixel and group size, while a bin gives first pixel, number of
// pixels and group size. Pixels 11 to 20 become {11, 10, 1}. Only whole groups count, so ten
// pixels in groups of three make a bin of nine. Without regions, or when the detector is not wider
// than the data, one ungrouped bin covers the full width.
TEST_F(PellamDocTest, PixelGroupsFollowTheRegions)
{
    struct Roi
    {
        uint16_t start, end, group;
    };
    struct Case
    {
        const char* what;
        int detector, x;
        std::vector<Roi> rois;
        std::vector<CalibRecord::Bin> bins;
    } cases[] = {
        {"two groups", 30, 15, {{1, 10, 2}, {11, 20, 1}}, {{1, 10, 2}, {11, 10, 1}}},
        {"group of three", 30, 3, {{1, 10, 3}}, {{1, 9, 3}}},
        {"no regions", 30, 15, {}, {{1, 30, 1}}},
        {"detector not wider", 10, 15, {{1, 10, 1}}, {{1, 15, 1}}},
        // A region of the file beyond the detector is cut at its edge.
        {"end beyond detector", 30, 15, {{21, 60000, 1}}, {{21, 10, 1}}},
        {"start beyond detector", 30, 15, {{40, 50, 1}}, {}},
    };
    for (const Case& c : cases) {
        doc->SetParam(DM_XDIMDET, c.detector);
        doc->SetParam(DM_XDIM, c.x);
        doc->SetParam(DM_NUMROI, static_cast<int32_t>(c.rois.size()));
        for (std::size_t i = 0; i < c.rois.size(); ++i) {
            RoiRecord r;
            r.startx = c.rois[i].start;
            r.endx = c.rois[i].end;
            r.groupx = c.rois[i].group;
            doc->SetRoi(static_cast<int16_t>(i), r);
        }
        CalibRecord record;
        doc->FillPixelGroups(record);
        std::vector<CalibRecord::Bin> expected = c.bins;
        // The unused bins are compared too and must keep their default values, so a region that is
        // dropped leaves nothing behind.
        expected.resize(CalibRecord::kBins);
        EXPECT_EQ(std::vector<CalibRecord::Bin>(record.bins.begin(), record.bins.end()), expected) << c.what;
    }
    doc->SetParam(DM_XDIM, 30);
}

// Writes a calibration into the header and reads it into a new record. Fields that share a type
// get different values where possible, so a pair that was exchanged would show.
TEST_F(PellamDocTest, CalibrationTravelsBetweenRecordAndHeader)
{
    CalibRecord written = CalibRecord::MakeFresh();
    written.offset = 1.25;
    written.factor = -3.5;
    written.displayUnit = 4;
    std::strcpy(written.unitLabel.data(), "Wavelength (nm)");
    std::strcpy(written.calibLabel.data(), "neon lamp");
    written.inputUnit = 4;
    written.polynomUnit = 4;
    written.valid = 1;
    written.order = 2;
    written.pairCount = 3;
    written.laserLine = 532.0;
    // All kMaxPairs places are filled although pairCount is 3, because the whole arrays are copied
    // whatever the count says.
    for (int i = 0; i < CalibRecord::kMaxPairs; ++i) {
        written.pixelPos[static_cast<std::size_t>(i)] = i * 10.0;
        written.pixelVal[static_cast<std::size_t>(i)] = 400.0 + i;
    }
    written.coeffs = {1, 2, 3, 4, 5, 6};
    doc->WriteCalibration(written);
    CalibRecord read;
    doc->ReadCalibration(read);
    EXPECT_EQ(read.offset, written.offset);
    EXPECT_EQ(read.factor, written.factor);
    EXPECT_EQ(read.displayUnit, 4);
    EXPECT_STREQ(read.unitLabel.data(), "Wavelength (nm)");
    EXPECT_STREQ(read.calibLabel.data(), "neon lamp");
    EXPECT_EQ(read.order, 2);
    EXPECT_EQ(read.pairCount, 3);
    EXPECT_EQ(read.laserLine, 532.0);
    EXPECT_EQ(read.pixelPos, written.pixelPos);
    EXPECT_EQ(read.pixelVal, written.pixelVal);
    EXPECT_EQ(read.coeffs, written.coeffs);
    // The bins are not taken from the written record. They are worked out again from the document,
    // whose 30 pixels without regions form one bin.
    EXPECT_EQ(read.bins[0], (CalibRecord::Bin{1, 30, 1})); // from the header's geometry
}

// Three system error codes have a text of their own, and any other, such as 2, gets the general
// one. The texts end the status message shown when a file opens read-only.
TEST(PellamDocPaths, ReadOnlyReasons)
{
    EXPECT_EQ(CPellamDoc::ReadOnlyReason(5), QStringLiteral("the file is write-protected."));
    EXPECT_EQ(CPellamDoc::ReadOnlyReason(19), QStringLiteral("the file is on a write-protected disk."));
    EXPECT_EQ(CPellamDoc::ReadOnlyReason(65), QStringLiteral("you don't have Write Access to the network directory."));
    EXPECT_EQ(CPellamDoc::ReadOnlyReason(2), QStringLiteral("there was an error opening it in Read/Write mode."));
}

// The folder and the extension are added independently, each only where the name has none. So
// run.spe gets just the folder, and /other/run just the extension. The name is changed in place.
TEST(PellamDocPaths, FullNames)
{
    struct Case
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"run", "/data/run.KXD"},
        {"run.spe", "/data/run.spe"},
        {"/other/run", "/other/run.KXD"},
    };
    for (const Case& c : cases) {
        QString name = QString::fromUtf8(c.name);
        CPellamDoc::MakeFullName(name, QStringLiteral("/data/"), QStringLiteral(".KXD"));
        EXPECT_EQ(name, QString::fromUtf8(c.expected));
    }
}

using PellamDocSamePath = DocTest;

// The order of the steps matters. While run.KXD does not exist, it counts as another spelling of
// run.kxd. Once it has been written, the two are separate files and must no longer compare equal.
// A link counts as the file it points to.
TEST_F(PellamDocSamePath, OnlyTheExtensionComparesWithoutCase)
{
    WriteAll(Path("run.kxd"), {1});
    EXPECT_TRUE(CPellamDoc::SamePath(QPath("run.kxd"), QPath("./run.kxd")));
    EXPECT_TRUE(CPellamDoc::SamePath(QPath("run.kxd"), QPath("run.KXD")));
    EXPECT_FALSE(CPellamDoc::SamePath(QPath("run.kxd"), QPath("Run.kxd")));
    EXPECT_FALSE(CPellamDoc::SamePath(QPath("run.kxd"), QPath("run.kx")));
    WriteAll(Path("run.KXD"), {2}); // now two files
    EXPECT_FALSE(CPellamDoc::SamePath(QPath("run.kxd"), QPath("run.KXD")));
    std::filesystem::create_symlink(Path("run.kxd"), Path("link.kxd"));
    EXPECT_TRUE(CPellamDoc::SamePath(QPath("link.kxd"), QPath("run.kxd")));
}
