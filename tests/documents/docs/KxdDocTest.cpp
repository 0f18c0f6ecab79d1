// The native document: new temporary files, the header checks and the repair
// offer on open, read-only files, appended frames, saving under a name.
#include "DocTestSupport.h"

#include "documents/DmCmd.h"
#include "platform/win32/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Looks only at the start of each name, since rfind with position 0 can match nowhere else, and
// does not descend into subfolders. The folder is the program's temporary folder, not the one each
// test owns, so any matching file left by another process or an unclosed document changes the
// counts the tests below expect.
std::vector<std::string> TempFilesOfNewDocuments()
{
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(win32::GetTempPath()))
        if (e.path().filename().string().rfind("~QR32", 0) == 0) found.push_back(e.path().string());
    return found;
}

// Creates a document through CreateNewFile and returns null, with the object already deleted, when
// that is refused. A document that comes back is given up with OnCloseDocument, as the tests do,
// and not with delete. The type defaults to X_SHORT, two bytes a pixel, which the size sums in
// these tests rely on.
CKxdDoc* NewDocument(uint32_t x, uint32_t y, uint32_t frames, int32_t type = X_SHORT, const char* name = "run")
{
    auto* doc = new CKxdDoc;
    NewFileInfo info;
    info.xdim = x;
    info.ydim = y;
    info.frames = frames;
    info.dataType = type;
    info.name = QString::fromUtf8(name);
    if (!doc->CreateNewFile(&info)) {
        delete doc;
        return nullptr;
    }
    return doc;
}

} // namespace

using KxdNewFile = DocTest;

// The file is laid out in full when it is created, before any frame is stored. One frame is 512 *
// 512 * 2 = 524288 bytes, so ten frames and the 4100-byte header give 5246980 bytes.
TEST_F(KxdNewFile, TemporaryFileHasItsFullLengthFromTheStart)
{
    CKxdDoc* doc = NewDocument(512, 512, 10);
    ASSERT_NE(doc, nullptr);
    const auto temps = TempFilesOfNewDocuments();
    // Must stop the test when it fails, because temps[0] is read next.
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(fs::file_size(temps[0]), 4100u + 512u * 512u * 2u * 10u);
    EXPECT_EQ(doc->DataFilePath().toStdString(), temps[0]);
    EXPECT_TRUE(doc->IsTemporary());
    EXPECT_EQ(doc->GetTitle(), QStringLiteral("run.KXD"));

    int32_t v = 0;
    EXPECT_EQ(doc->GetParam(DM_NUMFRAMES, v), DOC_DONE);
    EXPECT_EQ(v, 10);
    // The frame size is counted in bytes, 524288 here, and not in pixels.
    EXPECT_EQ(doc->GetParam(DM_FRAMESIZE, v), DOC_DONE);
    EXPECT_EQ(v, 512 * 512 * 2);
    char version[16];
    doc->GetParamString(DM_SWVERSION, version, sizeof version);
    // A text that fills the whole buffer comes back without a terminator, so strnlen limits the
    // search to the 16 bytes that exist.
    EXPECT_EQ(std::string(version, strnlen(version, 16)), "2.5.7 NOV2001");
    EXPECT_TRUE(doc->Header()->IsValid());

    doc->OnCloseDocument(); // unsaved: the temporary file goes
    EXPECT_TRUE(TempFilesOfNewDocuments().empty());
}

// A null description leaves the sizes to the host. RecordingHost answers 16 x 4 pixels and 2
// frames, and at two bytes a pixel that is 256 bytes of frames after the header, 4356 in total.
TEST_F(KxdNewFile, GeometryComesFromTheExperimentWhenTheDescriptionHasNone)
{
    auto* doc = new CKxdDoc;
    ASSERT_TRUE(doc->CreateNewFile(nullptr));
    EXPECT_EQ(doc->GetDataFileSize(), 4100u + 16u * 4u * 2u * 2u);
    doc->OnCloseDocument();
}

// Each refusal must come back as null, remove whatever was begun and report one system error. The
// second case passes the 16-bit limit on each side but needs 65535 * 65535 * 8 = 34358689800 bytes
// for a frame, far above the 4294967295 that 32 bits can hold.
TEST_F(KxdNewFile, ImpossibleGeometryIsRefusedAndLeavesNoFile)
{
    struct Case
    {
        uint32_t x, y, frames;
        int32_t type;
    } cases[] = {
        {70000, 1, 1, X_SHORT},    // the header's sizes are 16-bit
        {65535, 65535, 1, X_DOUBLE}, // a frame beyond the 32-bit frame size
        {4, 4, 1, X_BOOL},           // not a pixel type
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NewDocument(c.x, c.y, c.frames, c.type), nullptr) << c.x << " x " << c.y;
        EXPECT_TRUE(TempFilesOfNewDocuments().empty());
    }
    // The host's list is not cleared between the cases, so three entries mean one for each refused
    // document.
    EXPECT_EQ(host.systemErrors.size(), 3u);
}

// Saving a temporary document under a name leaves no temporary file, and the same document object
// goes on working with the named one. The pixel is stored before the save and read back twice,
// first through the open document and then after a reopen, which shows that it reached the disk.
TEST_F(KxdNewFile, SavingMovesTheTemporaryFileAndContinuesOnIt)
{
    CKxdDoc* doc = NewDocument(8, 2, 3);
    ASSERT_NE(doc, nullptr);
    CDataBlock* block = doc->GetFramePointer(2, TRUE);
    ASSERT_NE(block, nullptr);
    SetPixel(block, 3, 2, 1234.0);
    const std::string target = Path("saved.kxd");
    ASSERT_TRUE(doc->DoSave(QString::fromStdString(target)));
    EXPECT_TRUE(TempFilesOfNewDocuments().empty());
    EXPECT_FALSE(doc->IsTemporary());
    EXPECT_EQ(doc->DataFilePath().toStdString(), target);
    EXPECT_EQ(fs::file_size(target), 4100u + 8u * 2u * 2u * 3u);
    // The frame is fetched again instead of being read through block, because the document has
    // changed its file since that pointer was handed out.
    EXPECT_EQ(GetPixel(doc->GetFramePointer(2, FALSE), 3, 2), 1234.0);
    doc->OnCloseDocument();
    auto reopened = Open(target);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(GetPixel(reopened->GetFramePointer(2, FALSE), 3, 2), 1234.0);
    reopened->OnCloseDocument();
}

// The old target holds 3 bytes and no header, so a save that wrote into it or refused it would
// show in the length. One frame of 8 * 2 * 2 = 32 bytes makes the new file 4132 bytes long.
TEST_F(KxdNewFile, SaveAsOverAnExistingFileReplacesIt)
{
    const std::string target = Path("old.kxd");
    WriteAll(target, {1, 2, 3});
    CKxdDoc* doc = NewDocument(8, 2, 1);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->DoSave(QString::fromStdString(target)));
    EXPECT_EQ(fs::file_size(target), 4100u + 32u);
    doc->OnCloseDocument();
}

using KxdOpen = DocTest;

// The number of frames offered is the count of whole frames on disk: 57500 / 8200 gives 7, and the
// last 100 bytes belong to no frame. The same file is opened twice, once accepting the offer and
// once declining it.
TEST_F(KxdOpen, HeaderClaimingMoreFramesThanTheFileHoldsOffersTheFramesItHolds)
{
    // 10 frames of 8200 bytes claimed, 7 frames and 100 bytes present.
    const auto bytes = MakeKxd(100, 41, 10, X_SHORT, 8200 * 7 + 100);
    for (int answer : {fw::IDOK, fw::IDCANCEL}) {
        const std::string path = Path(answer == fw::IDOK ? "ok.kxd" : "cancel.kxd");
        WriteAll(path, bytes);
        // The answer has to be queued before Open, since the question is asked while the document
        // is opening. Clearing the log keeps the first pass out of the count of the second.
        fw::MessageBoxService::QueueAnswer(answer);
        fw::MessageBoxService::ClearLog();
        CKxdDoc* doc = Open(path);
        const auto log = fw::MessageBoxService::Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(log[0].text.contains(QStringLiteral("(10)")));
        EXPECT_TRUE(log[0].text.contains(QStringLiteral("change the header to 7 frames")));
        // Declining makes the open fail, and the file must keep every byte, including the header
        // that claims 10 frames. There is no document to check after that, so the loop goes on.
        if (answer == fw::IDCANCEL) {
            EXPECT_EQ(doc, nullptr);
            EXPECT_EQ(ReadAll(path), bytes);
            continue;
        }
        ASSERT_NE(doc, nullptr);
        int32_t frames = 0;
        doc->GetParam(DM_NUMFRAMES, frames);
        EXPECT_EQ(frames, 7);
        // Frame 8 was within the claimed 10 but lies past the 7 accepted, so the new count limits
        // access at once and not just after a reopen.
        EXPECT_EQ(doc->GetFramePointer(8, FALSE), nullptr);
        EXPECT_NE(doc->GetFramePointer(7, FALSE), nullptr);
        doc->OnCloseDocument();
        // Repaired here, so the file is cut to the frames it holds.
        EXPECT_EQ(fs::file_size(path), 4100u + 8200u * 7u);
        // The count is read from the file itself, to show that the change was written to disk and
        // not merely kept in the open document.
        EXPECT_EQ(FileHeader::FromBytes(ReadAll(path))->FrameCount(), 7u);
    }
}

// Every file here must be turned down with one report of severity 3, no question to the user and
// no changed byte. The variants start from a valid file and spoil one property each, so a case
// that opens points to the check that let it through.
TEST_F(KxdOpen, FilesThatAreNotNativeDataAreRefusedAndLeftAlone)
{
    auto badMark = MakeKxd(8, 2, 1);
    // Exclusive-or with 0xFF flips all eight bits, so the byte differs from the valid one whatever
    // that was.
    badMark[2996] ^= 0xFF;
    FileHeader zero;
    // The header is copied into a FileHeader so that its own setter can change the frame count,
    // then copied back over the first 4100 bytes. The frame data behind it stays as it was.
    std::memcpy(zero.Bytes(), MakeKxd(8, 2, 1).data(), 4100);
    zero.SetFrameCount(0);
    auto zeroFrames = MakeKxd(8, 2, 1);
    std::memcpy(zeroFrames.data(), zero.Bytes(), 4100);
    auto zeroWidth = MakeKxd(8, 2, 1);
    zeroWidth[42] = zeroWidth[43] = 0;
    auto shortFile = MakeKxd(8, 2, 1);
    // One byte less than the header needs, which is the longest file that still has no complete
    // header.
    shortFile.resize(4099);
    // A data type code no reader knows: pixels of no size, so any frame count "fits".
    auto unknownType = MakeKxd(8, 2, 1);
    unknownType[108] = 64;
    unknownType[1446] = unknownType[1447] = unknownType[1448] = 0x7F;
    // A read-only file too short for its frames cannot be repaired.
    auto readOnlyShort = MakeKxd(8, 2, 3, X_SHORT, 40);

    // Frames are 32 bytes in these files. The ro.kxd case has 40 bytes, so one whole frame is
    // present and a repair would be possible if the file could be written. The nofit.kxd case has
    // 20 bytes, less than one frame, so there is no count to offer even though the file is
    // writable.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool readOnly;
    } cases[] = {
        {"mark.kxd", badMark, false},   {"frames.kxd", zeroFrames, false}, {"width.kxd", zeroWidth, false},
        {"short.kxd", shortFile, false}, {"empty.kxd", {}, false},          {"ro.kxd", readOnlyShort, true},
        {"nofit.kxd", MakeKxd(8, 2, 3, X_SHORT, 20), false}, {"type.kxd", unknownType, false},
    };
    for (const Case& c : cases) {
        const std::string path = Path(c.name);
        WriteAll(path, c.bytes);
        // The attribute is set after the bytes are written, because WriteAll has to open the file
        // for writing first.
        if (c.readOnly) win32::SetFileAttributes(path, win32::FILE_ATTRIBUTE_READONLY);
        // Without this the reports of earlier cases would be counted with those of the current
        // file.
        host.reports.clear();
        EXPECT_EQ(Open(path), nullptr) << c.name;
        ASSERT_EQ(host.reports.size(), 1u) << c.name;
        EXPECT_EQ(host.reports[0].severity, 3);
        EXPECT_EQ(host.reports[0].text, QString::fromStdString(path) + QStringLiteral(" does not have experiment format"));
        EXPECT_EQ(ReadAll(path), c.bytes) << c.name;
    }
    EXPECT_TRUE(fw::MessageBoxService::Log().empty()); // no repair was offered
}

// A write-protected file still opens, with one status message giving the reason. After that each
// call that would change the file is refused, while reading frames and the run's own flags go on
// working. The final comparison shows that neither the accepted flag nor the close wrote anything.
TEST_F(KxdOpen, FileWithoutWriteBitOpensReadOnly)
{
    const std::string path = Path("locked.kxd");
    const auto bytes = MakeKxd(8, 2, 2);
    WriteAll(path, bytes);
    ASSERT_TRUE(win32::SetFileAttributes(path, win32::FILE_ATTRIBUTE_READONLY));
    CKxdDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsReadOnly());
    ASSERT_EQ(host.status.size(), 1u);
    EXPECT_EQ(host.status[0], QStringLiteral("locked.kxd is Read Only because the file is write-protected."));

    EXPECT_EQ(doc->SetParam(DM_XDIM, 10), DOC_READ_ONLY);
    EXPECT_EQ(doc->SetParam(DM_YT_AREAS_EQUS, 1), DOC_READ_ONLY); // unserved, still read-only first
    EXPECT_EQ(doc->SetParam(DM_STOREFLAG, 1), DOC_DONE);          // run bookkeeping is kept
    EXPECT_EQ(doc->SetParamDouble(DM_EXPOSEC, 1.0), DOC_READ_ONLY);
    EXPECT_EQ(doc->SetParamString(DM_USERCOMMENT1, "x", 1), DOC_READ_ONLY);
    EXPECT_EQ(doc->SetRoi(0, RoiRecord{}), DOC_READ_ONLY);
    EXPECT_FALSE(doc->StampDate());
    NewFileInfo more;
    more.frames = 1;
    EXPECT_FALSE(doc->AppendFrames(more));
    EXPECT_EQ(doc->GetFramePointer(1, TRUE), nullptr); // a read-only view cannot take stores
    EXPECT_NE(doc->GetFramePointer(1, FALSE), nullptr);
    doc->OnCloseDocument();
    EXPECT_EQ(ReadAll(path), bytes);
}

// The stored sizes are 100 and 20, and the document takes them as 20 points by 100 strips. A frame
// is 4000 bytes either way, so the exchange does not affect how many frames fit. The close writes
// the new order together with its marker, without which the next open would exchange the sizes
// again.
TEST_F(KxdOpen, OldDimensionOrderIsExchangedAndFixedInAWritableFile)
{
    auto bytes = MakeKxd(100, 20, 1);
    bytes[658] = bytes[659] = 0; // old file: sizes stored exchanged
    const std::string path = Path("old.kxd");
    WriteAll(path, bytes);
    CKxdDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->DataBlock()->points, 20u);
    EXPECT_EQ(doc->DataBlock()->strips, 100u);
    doc->OnCloseDocument();
    const auto h = FileHeader::FromBytes(ReadAll(path));
    EXPECT_EQ(h->XDim(), 20);
    EXPECT_EQ(h->YDim(), 100);
    EXPECT_TRUE(h->HasCurrentDimensionOrder());
}

// The two frames take 64 bytes and the 50 after them are unknown to the document. Opening and
// closing must not cut them off, unlike a file the program has repaired or extended, which is
// trimmed to its frames.
TEST_F(KxdOpen, ANamedFileKeepsItsLengthUnlessThisProgramShapedIt)
{
    const std::string path = Path("long.kxd");
    const auto bytes = MakeKxd(8, 2, 2, X_SHORT, 64 + 50); // 50 bytes after the frames
    WriteAll(path, bytes);
    CKxdDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    doc->OnCloseDocument();
    EXPECT_EQ(ReadAll(path), bytes);
}

// Frames are numbered from 1, so 0 and 4 are both outside a file of three. The limit that counts
// is the length of the file, not the parameters a caller can write.
TEST_F(KxdOpen, FramePointersStayInsideTheFileWhateverTheParametersSay)
{
    const std::string path = Path("f.kxd");
    WriteAll(path, MakeKxd(8, 2, 3));
    CKxdDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetFramePointer(0, FALSE), nullptr);
    EXPECT_EQ(doc->GetFramePointer(4, FALSE), nullptr);
    // A caller widening the counts does not make frames appear.
    doc->SetParam(DM_FRAMECOUNT, -1);
    doc->SetParam(DM_FRAMESIZE, 1 << 30);
    // Frame 2 exists, but with a frame size of 1073741824 bytes it would begin far past the end of
    // this 4196-byte file, so null is the right answer even for a number that is in range.
    EXPECT_EQ(doc->GetFramePointer(2, FALSE), nullptr);
    EXPECT_EQ(doc->GetFramePointer(100000, FALSE), nullptr);
    doc->OnCloseDocument();
}

using KxdAppend = DocTest;

// With append set, name is the file to extend and frames is the number to add, not the new total.
// The sizes are left unset and come from the file. Five frames end at 4100 + 5120 = 9220 bytes,
// and three more bring the file to 12292.
TEST_F(KxdAppend, AppendingKeepsTheExistingFrames)
{
    const std::string path = Path("five.kxd");
    const auto bytes = MakeKxd(512, 1, 5); // frames of 1024 bytes
    WriteAll(path, bytes);
    auto* doc = new CKxdDoc;
    NewFileInfo info;
    info.name = QString::fromStdString(path);
    info.frames = 3;
    info.append = true;
    ASSERT_TRUE(doc->CreateNewFile(&info));
    EXPECT_EQ(fs::file_size(path), 12292u);
    int32_t v = 0;
    doc->GetParam(DM_NUMFRAMES, v);
    EXPECT_EQ(v, 8);
    doc->GetParam(DM_LASTFRAMERDY, v);
    // The last ready frame stays at the 5 already stored, while the frame count includes the 3
    // that are still to be filled.
    EXPECT_EQ(v, 5);
    EXPECT_NE(doc->GetFramePointer(8, TRUE), nullptr);
    doc->OnCloseDocument();
    const auto after = ReadAll(path);
    ASSERT_EQ(after.size(), 12292u);
    // The comparison starts behind the header, because the header now carries a different frame
    // count.
    EXPECT_TRUE(std::equal(bytes.begin() + 4100, bytes.end(), after.begin() + 4100));
}

// --- saving under a name ---

using KxdSave = DocTest;

// Saving under the document's own name must write into the existing file. Replacing it by a rename
// would give the path a new inode number, which is what the two stat calls compare.
TEST_F(KxdSave, UnderItsOwnNameOnlyFlushes)
{
    const std::string path = Path("own.kxd");
    WriteAll(path, MakeKxd(8, 2, 1));
    CKxdDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    struct stat before{};
    ::stat(path.c_str(), &before);
    SetPixel(doc->GetFramePointer(1, TRUE), 1, 1, 77.0);
    ASSERT_TRUE(doc->DoSave(QString::fromStdString(path)));
    struct stat after{};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino); // not replaced
    // The file is read while the document is still open, so the save and not the close must have
    // brought the pixel there. Offset 4100 is the low byte of the first pixel, and 77 fits in it.
    EXPECT_EQ(ReadAll(path)[4100], 77);
    doc->OnCloseDocument();
}

// A named document is copied and its old file stays behind unchanged. The pixel is stored after
// the save, so finding it in the copy alone shows that the document has moved on to the new file.
TEST_F(KxdSave, ANamedDocumentIsCopiedAndContinuesOnTheCopy)
{
    const std::string path = Path("a.kxd");
    const auto bytes = MakeKxd(8, 2, 2);
    WriteAll(path, bytes);
    CKxdDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    const std::string copy = Path("b.kxd");
    ASSERT_TRUE(doc->DoSave(QString::fromStdString(copy)));
    EXPECT_EQ(doc->DataFilePath().toStdString(), copy);
    SetPixel(doc->GetFramePointer(1, TRUE), 1, 1, 5.0);
    doc->OnCloseDocument();
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_EQ(ReadAll(copy)[4100], 5);
}

// Names that differ in case before the extension are two files here, so this save copies instead
// of flushing. The test needs a file system that distinguishes case.
TEST_F(KxdSave, ACaseChangeOfTheNameIsARealSave)
{
    const std::string path = Path("run.kxd");
    WriteAll(path, MakeKxd(8, 2, 1));
    CKxdDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->DoSave(QPath("Run.kxd")));
    EXPECT_TRUE(fs::exists(Path("Run.kxd")));
    EXPECT_TRUE(fs::exists(path));
    doc->OnCloseDocument();
}

// Three targets fail for different reasons: a folder that does not exist, a plain file used as a
// folder, and a write-protected file. Each is tried with a temporary and with a named document,
// since the two are saved in different ways. The same document takes all three attempts, so a
// failure that damaged it would show in the next one.
TEST_F(KxdSave, FailedSaveAsLeavesBothFilesAsTheyWere)
{
    const std::string plain = Path("plain");
    WriteAll(plain, {9, 9, 9});
    const std::string lockedTarget = Path("locked.kxd");
    const std::vector<uint8_t> oldTarget = {1, 2, 3, 4};
    WriteAll(lockedTarget, oldTarget);
    win32::SetFileAttributes(lockedTarget, win32::FILE_ATTRIBUTE_READONLY);

    // The locked target has to stay last, because the check after the loops looks at the error
    // that the final attempt left in the host.
    const std::string targets[] = {Path("missing/x.kxd"), plain + "/x.kxd", lockedTarget};
    for (bool temporary : {true, false}) {
        CKxdDoc* doc = nullptr;
        std::string own;
        if (temporary) {
            doc = NewDocument(8, 2, 2);
        } else {
            own = Path("mine.kxd");
            WriteAll(own, MakeKxd(8, 2, 2));
            doc = Open(own);
        }
        ASSERT_NE(doc, nullptr);
        SetPixel(doc->GetFramePointer(2, TRUE), 2, 2, 321.0);
        // Flushed before the bytes are read, so that ownBytes includes the new pixel and later
        // comparisons do not fail on a store that was merely delayed.
        doc->FlushFile();
        const std::string ownFile = doc->DataFilePath().toStdString();
        const auto ownBytes = ReadAll(ownFile);
        for (const std::string& target : targets) {
            host.systemErrors.clear();
            EXPECT_FALSE(doc->DoSave(QString::fromStdString(target))) << target;
            EXPECT_EQ(host.systemErrors.size(), 1u) << target; // the real error is reported
            EXPECT_EQ(ReadAll(ownFile), ownBytes) << target;
            EXPECT_EQ(doc->DataFilePath().toStdString(), ownFile);
            EXPECT_EQ(GetPixel(doc->GetFramePointer(2, FALSE), 2, 2), 321.0); // still working
        }
        EXPECT_EQ(ReadAll(plain), (std::vector<uint8_t>{9, 9, 9}));
        EXPECT_EQ(ReadAll(lockedTarget), oldTarget);
        EXPECT_FALSE(fs::exists(Path("missing")));
        doc->OnCloseDocument();
    }
    EXPECT_NE(host.systemErrors[0].indexOf(QStringLiteral(": 5")), -1); // access denied, not a made-up reason
}

// A rename cannot cross file systems, so both kinds of document have to be copied to reach the
// target. The tmpfs is mounted inside the test's own folder.
TEST_F(KxdSave, SaveAsOntoAnotherFileSystem)
{
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string mountPoint = Path("tmpfs");
    fs::create_directory(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=16m") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
    // Unmounts on every way out of the test, a failed ASSERT included, and before the fixture
    // removes the folder that holds the mount point. MNT_DETACH lets this succeed even if a
    // document still has a file open there.
    struct Unmount
    {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    for (bool temporary : {true, false}) {
        CKxdDoc* doc = nullptr;
        if (temporary) {
            doc = NewDocument(64, 64, 3);
        } else {
            WriteAll(Path("here.kxd"), MakeKxd(64, 64, 3));
            doc = Open(Path("here.kxd"));
        }
        ASSERT_NE(doc, nullptr);
        // This is the last pixel of the last frame, so a copy that ended early would lose it.
        SetPixel(doc->GetFramePointer(3, TRUE), 64, 64, -5.0);
        const std::string target = mountPoint + (temporary ? "/new.kxd" : "/copy.kxd");
        WriteAll(target, {7}); // an old file there is replaced
        ASSERT_TRUE(doc->DoSave(QString::fromStdString(target)));
        EXPECT_EQ(fs::file_size(target), 4100u + 64u * 64u * 2u * 3u);
        EXPECT_EQ(GetPixel(doc->GetFramePointer(3, FALSE), 64, 64), -5.0);
        EXPECT_EQ(doc->DataFilePath().toStdString(), target);
        doc->OnCloseDocument();
        if (temporary) {
            EXPECT_TRUE(TempFilesOfNewDocuments().empty());
        }
        // Looks for temporary names in the target folder as well, anywhere in the name, since an
        // unfinished copy could be left beside the target.
        std::vector<std::string> leftovers;
        for (const auto& e : fs::directory_iterator(mountPoint))
            if (e.path().filename().string().find("~QR32") != std::string::npos) leftovers.push_back(e.path());
        EXPECT_TRUE(leftovers.empty());
    }
}

// A run planned for 10 frames and stopped after 7 leaves the count at 7; every
// save hands over header plus those 7 frames, whether the file is renamed into
// place, copied onto another file system or kept under its own name.
TEST_F(KxdSave, ARunStoppedEarlyIsSavedAsHeaderPlusStoredFrames)
{
    // A frame is 512 bytes, so seven frames and the header make 7684 bytes. All ten planned frames
    // would make 9220.
    const uint64_t frameBytes = 32u * 8u * 2u;
    const uint64_t expected = 4100u + 7u * frameBytes;
    // /dev/shm is a tmpfs: another file system than the test folder's here.
    struct stat tmp{}, shm{};
    // The device numbers are compared only after both stat calls have succeeded, which the order
    // of the conditions ensures. The folder must also be writable for this process.
    const bool otherFileSystem = ::stat(dir.path().toUtf8().constData(), &tmp) == 0 &&
                                 ::stat("/dev/shm", &shm) == 0 && tmp.st_dev != shm.st_dev &&
                                 ::access("/dev/shm", W_OK) == 0;
    std::string farTarget;
    if (otherFileSystem) {
        // The process number keeps two test runs at the same time from writing to the same file.
        farTarget = "/dev/shm/lumetra-stopped-" + std::to_string(::getpid()) + ".kxd";
    }
    // Removes the file outside the test folder on every way out of the test. The path is empty
    // when there is no second file system, and then nothing is unlinked.
    struct Remove
    {
        std::string path;
        ~Remove()
        {
            if (!path.empty()) ::unlink(path.c_str());
        }
    } removeFar{farTarget};

    struct Case
    {
        const char* name;
        std::string target; // empty: under its own name
        bool temporary;
    };
    std::vector<Case> cases = {
        {"new run saved beside", Path("stopped.kxd"), true},
        {"named file saved as a copy", Path("copy.kxd"), false},
        {"named file saved under its own name", std::string(), false},
    };
    // Both cases use the same target, so the second one also replaces the file the first one left.
    if (otherFileSystem) {
        cases.push_back({"new run onto another file system", farTarget, true});
        cases.push_back({"named file copied onto another file system", farTarget, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKxdDoc* doc = nullptr;
        if (c.temporary) {
            doc = NewDocument(32, 8, 10);
        } else {
            // A named file this program extended for the run.
            WriteAll(Path("named.kxd"), MakeKxd(32, 8, 3));
            doc = Open(Path("named.kxd"));
            ASSERT_NE(doc, nullptr);
            NewFileInfo more;
            more.frames = 7;
            // Three frames and seven more give ten, the same length as the new document in the
            // other branch.
            ASSERT_TRUE(doc->AppendFrames(more));
        }
        ASSERT_NE(doc, nullptr);
        for (uint32_t k = 1; k <= 10; ++k)
            SetPixel(doc->GetFramePointer(k, TRUE), 1, 1, 100.0 + k);
        // What the run does when it stops after frame 7.
        ASSERT_EQ(doc->SetParam(DM_FRAMEINPROS, 7), DOC_DONE);
        // Lowering the count does not have to shorten the file at once. The length is checked
        // after the save.
        ASSERT_EQ(doc->SetParam(DM_NUMFRAMES, 7), DOC_DONE);

        const std::string target = c.target.empty() ? Path("named.kxd") : c.target;
        ASSERT_TRUE(doc->DoSave(QString::fromStdString(target)));
        EXPECT_EQ(fs::file_size(target), expected);
        for (uint32_t k = 1; k <= 7; ++k)
            EXPECT_EQ(GetPixel(doc->GetFramePointer(k, FALSE), 1, 1), 100.0 + k) << k;
        EXPECT_EQ(doc->GetFramePointer(8, FALSE), nullptr);
        doc->OnCloseDocument();
        // Checked again because closing may trim the file too, and it must arrive at the same
        // length.
        EXPECT_EQ(fs::file_size(target), expected);
        EXPECT_TRUE(TempFilesOfNewDocuments().empty());
        auto* reopened = Open(target);
        ASSERT_NE(reopened, nullptr);
        // Each frame was marked with 100 plus its number, so 107 shows that frame 7 is in its own
        // place.
        EXPECT_EQ(GetPixel(reopened->GetFramePointer(7, FALSE), 1, 1), 107.0);
        reopened->OnCloseDocument();
    }
    // Comes last so that the cases on one file system have already run and their failures still
    // count.
    if (!otherFileSystem) GTEST_SKIP() << "no second file system at /dev/shm";
}
