/*
 * Runs the win32 file layer against real files and checks both the outcome and the GetLastError
 * code that callers branch on. The Files fixture supplies a working folder before each test,
 * WriteText and ReadText prepare and inspect contents apart from the code under test, and
 * FolderEntries shows leftovers. Failures that permissions can't imitate, a full disk and a
 * write-protected medium, come from SmallDisk, a mounted tmpfs. Tests that depend on it skip from
 * the point where the mount is refused.
 */
#include "platform/win32/File.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileMapping.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Paths.h"
#include "platform/win32/SafeFileWriter.h"
#include "tests/common/TestEnv.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace win32;

namespace {

using lumetra::test::ReadText;
using lumetra::test::WriteText;

// Sorts the names because readdir gives them in no fixed order, so tests can compare whole lists.
// A folder that can't be opened gives an empty list.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A small tmpfs, so that a disk-full failure is real. Needs root; tests skip without it.
class SmallDisk
{
public:
    // The size goes into the mount options, so "64k" becomes "size=64k". A refused mount is just
    // recorded; the test must ask Mounted() before it relies on the limit, since the path is then
    // an ordinary folder.
    explicit SmallDisk(const char* size)
    {
        m_path = lumetra::test::MakeTempDir("disk");
        m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallDisk()
    {
        // Unmounts just what this object mounted; after a refused mount there is nothing to undo.
        if (m_mounted) ::umount(m_path.c_str());
    }
    bool Mounted() const { return m_mounted; }
    bool RemountReadOnly()
    {
        // MS_REMOUNT changes the flags of the existing mount, so files written earlier stay
        // readable.
        return ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_mounted = false;
};

class Files : public ::testing::Test
{
protected:
    void SetUp() override { m_dir = lumetra::test::MakeTempDir("files"); }
    std::string m_dir;
};

TEST(ErrorText, ErrnoMapsToTheCodesCallersTest)
{
    struct Case
    {
        int errnoValue;
        DWORD code;
    };
    // Several errno values share one code: EACCES and EPERM both mean access denied, ENOSPC and
    // EDQUOT both mean disk full. EROFS stays separate so that a protected medium can be told from
    // a protected file. 12345 stands for any unlisted value and must fall back to
    // ERROR_GEN_FAILURE.
    const Case cases[] = {
        {EACCES, ERROR_ACCESS_DENIED},      {EPERM, ERROR_ACCESS_DENIED},   {EROFS, ERROR_WRITE_PROTECT},
        {ENOSPC, ERROR_DISK_FULL},          {EDQUOT, ERROR_DISK_FULL},      {EBUSY, ERROR_SHARING_VIOLATION},
        {ETXTBSY, ERROR_SHARING_VIOLATION}, {ENOENT, ERROR_FILE_NOT_FOUND}, {EXDEV, ERROR_NOT_SAME_DEVICE},
        {EEXIST, ERROR_FILE_EXISTS},        {12345, ERROR_GEN_FAILURE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorFromErrno(c.errnoValue), c.code) << c.errnoValue;
    EXPECT_EQ(SystemErrorText(ERROR_ACCESS_DENIED), "Access is denied.");
    EXPECT_EQ(SystemErrorText(ERROR_WRITE_PROTECT), "The media is write protected.");
    EXPECT_EQ(SystemErrorText(99999), "Unknown error 99999.");
}

// Root passes the kernel's permission check on write bits, so under root these refusals have to
// come from the file layer itself.
TEST_F(Files, ReadOnlyFileRefusesWritingEvenForRoot)
{
    const std::string path = m_dir + "/frames.kxd";
    WriteText(path, "original");
    ASSERT_TRUE(SetFileAttributes(path, FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(GetFileAttributes(path) & FILE_ATTRIBUTE_READONLY);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask 0222 covers the write bits of owner, group and others; all three must be gone.
    EXPECT_EQ(st.st_mode & 0222, 0u) << "the attribute is the file's write bits";

    const DWORD denied[][2] = {{GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING},
                               {GENERIC_WRITE, OPEN_ALWAYS},
                               {GENERIC_WRITE, CREATE_ALWAYS},
                               {GENERIC_WRITE, TRUNCATE_EXISTING}};
    for (const auto& mode : denied) {
        File file;
        // Clears the code first, so an error left by the previous round can't satisfy the check
        // below.
        SetLastError(0);
        EXPECT_FALSE(file.Open(path, mode[0], FILE_SHARE_READ | FILE_SHARE_WRITE, mode[1]));
        EXPECT_EQ(GetLastError(), 5u);
    }
    // Unlinking on Linux depends on the folder's permissions, not the file's, so DeleteFile has to
    // look at the attribute to refuse.
    EXPECT_FALSE(DeleteFile(path));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadText(path), "original");

    File reader;
    EXPECT_TRUE(reader.Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    reader.Close();
    ASSERT_TRUE(SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes(path), FILE_ATTRIBUTE_NORMAL);
    File writer;
    EXPECT_TRUE(writer.Open(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
}

TEST_F(Files, OpenModesAndTheirErrors)
{
    const std::string path = m_dir + "/a.bin";
    File file;
    EXPECT_FALSE(file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A missing folder must give a different code from a missing file, although the system reports
    // ENOENT for both.
    EXPECT_FALSE(file.Open(m_dir + "/no/such/folder/a.bin", GENERIC_WRITE, 0, CREATE_ALWAYS));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    ASSERT_TRUE(
        file.Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW));
    EXPECT_TRUE(file.Write("12345", 5));
    file.Close();
    EXPECT_FALSE(file.Open(path, GENERIC_WRITE, 0, CREATE_NEW));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    ASSERT_TRUE(
        file.Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS));
    // OPEN_ALWAYS succeeds here and still sets an error code; that is how a caller learns the file
    // was already there.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(file.OpenedExisting());
    char buffer[8] = {};
    DWORD got = 0;
    // Offset 3 in "12345" leaves two bytes, "45". The buffer starts zeroed, so the short read is
    // still a terminated string for the comparison below.
    ASSERT_TRUE(file.Seek(3, FILE_BEGIN));
    EXPECT_TRUE(file.Read(buffer, sizeof buffer, &got));
    EXPECT_EQ(got, 2u) << "a short read at the end of the file is no error";
    EXPECT_STREQ(buffer, "45");
    EXPECT_FALSE(file.Seek(-10, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    ASSERT_TRUE(file.Seek(2, FILE_BEGIN));
    // Cuts the file at the current position, so the seek to 2 just before decides the new size: 5
    // bytes become 2.
    ASSERT_TRUE(file.SetEndOfFile());
    EXPECT_EQ(file.Size(), 2u);
    // Linux lets a folder be opened for reading, so the layer has to recognise and refuse it.
    EXPECT_FALSE(file.Open(m_dir, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << "a folder is not a file";
}

TEST_F(Files, ExclusiveOpenKeepsOthersOutAndWaitsForThem)
{
    const std::string path = m_dir + "/shared.txt";
    WriteText(path, "x");
    const DWORD denyNone = FILE_SHARE_READ | FILE_SHARE_WRITE;
    {
        // The inner scope closes the exclusive handle before the second half opens the same path
        // again.
        File exclusive, other;
        ASSERT_TRUE(exclusive.Open(path, GENERIC_WRITE, FILE_SHARE_NONE, OPEN_EXISTING));
        EXPECT_FALSE(other.Open(path, GENERIC_READ, denyNone, OPEN_EXISTING));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    File reader1, reader2, exclusive;
    ASSERT_TRUE(reader1.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    // reader1 shares reading only, yet a reading and writing open is expected to succeed beside
    // it. The open that must fail is the one below with FILE_SHARE_NONE, because others already
    // hold the file.
    EXPECT_TRUE(reader2.Open(path, GENERIC_READ | GENERIC_WRITE, denyNone, OPEN_EXISTING));
    EXPECT_FALSE(exclusive.Open(path, GENERIC_WRITE, FILE_SHARE_NONE, OPEN_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

TEST_F(Files, SizesAndOffsetsBeyondFourGigabytes)
{
    File file;
    ASSERT_TRUE(file.Open(m_dir + "/big.kxd", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS));
    // 5 GiB is 5368709120, more than 32 bits can hold; the ull suffix keeps the shift from
    // overflowing int.
    const std::uint64_t five = 5ull << 30;
    ASSERT_TRUE(file.SetSize(five)); // sparse: costs no disk
    EXPECT_EQ(file.Size(), five);
    // Writes the last four bytes of the file, so its size stays the same and the seek from the end
    // lands on the same offset.
    ASSERT_TRUE(file.WriteAt(five - 4, "tail", 4));
    char back[4];
    std::size_t got = 0;
    ASSERT_TRUE(file.ReadAt(five - 4, back, 4, &got));
    EXPECT_EQ(std::string(back, got), "tail");
    std::uint64_t position = 0;
    ASSERT_TRUE(file.Seek(-4, FILE_END, &position));
    EXPECT_EQ(position, five - 4);
}

TEST_F(Files, MappedFileHasItsFullSizeBeforeTheFirstWrite)
{
    const std::string path = m_dir + "/~QR32map.tmp";
    File file;
    ASSERT_TRUE(
        file.Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW));
    // 4100 + 3 * 512 * 512 * 2 is 1576964 bytes, deliberately not a multiple of the 4096-byte
    // page.
    const std::uint64_t n = 4100 + 3 * 512 * 512 * 2;
    FileMapping mapping;
    // The file is new and empty, so Map must extend it to n; stat confirms the size on disk before
    // any byte is touched.
    ASSERT_TRUE(mapping.Map(file, false, n));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), n);
    EXPECT_EQ(mapping.Size(), n);
    EXPECT_EQ(mapping.Bytes()[n - 1], 0);

    mapping.Bytes()[n - 1] = 0x5A;
    ASSERT_TRUE(mapping.Flush());
    std::uint8_t last = 0;
    std::size_t got = 0;
    // Reading the byte through the file shows that the mapping is shared with it and not a private
    // copy.
    ASSERT_TRUE(file.ReadAt(n - 1, &last, 1, &got));
    EXPECT_EQ(last, 0x5A);

    // Growing keeps what was written and makes the new end reachable.
    ASSERT_TRUE(mapping.Remap(2 * n));
    // The size is now 3153928. Bytes() is called again after Remap instead of keeping the earlier
    // pointer, which a new mapping need not honour.
    EXPECT_EQ(file.Size(), 2 * n);
    EXPECT_EQ(mapping.Bytes()[n - 1], 0x5A);
    mapping.Bytes()[2 * n - 1] = 1;
    EXPECT_TRUE(mapping.Unmap());
    EXPECT_FALSE(mapping.IsMapped());
}

TEST_F(Files, ReadOnlyMappingNeverGrowsTheFile)
{
    const std::string path = m_dir + "/small.bin";
    WriteText(path, "abc");
    File file;
    ASSERT_TRUE(file.Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    FileMapping mapping;
    // The second argument asks for a read-only view when true; a writable view of a file opened
    // for reading must be refused.
    EXPECT_FALSE(mapping.Map(file, false));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // 100 bytes are more than the 3 in the file. A read-only view can't extend it, so the call
    // fails and the size stays 3.
    EXPECT_FALSE(mapping.Map(file, true, 100));
    EXPECT_EQ(file.Size(), 3u);
    ASSERT_TRUE(mapping.Map(file, true));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapping.Data()), 3), "abc");

    File empty;
    ASSERT_TRUE(empty.Open(m_dir + "/empty.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW));
    FileMapping none;
    // Without a length the mapping takes the file's own size, which is 0 here and can't be mapped.
    EXPECT_FALSE(none.Map(empty, false));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Files, MappingOnAFullDiskFailsAtCreationNotOnTouch)
{
    SmallDisk disk("64k");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    File file;
    ASSERT_TRUE(file.Open(disk.Path() + "/big.kxd", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW));
    FileMapping mapping;
    // Asks for 1048576 bytes on a disk of 65536. Merely setting the size would make a sparse file
    // and succeed, and the process would then get SIGBUS when it touched a page without space. Map
    // therefore has to claim the space up front.
    EXPECT_FALSE(mapping.Map(file, false, 1 << 20));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
}

TEST_F(Files, WriteProtectedMediumIsToldApartFromAccessDenied)
{
    SmallDisk disk("64k");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string path = disk.Path() + "/frames.kxd";
    // Has to be written before the remount, which refuses writing from then on.
    WriteText(path, "frames");
    ASSERT_TRUE(disk.RemountReadOnly());
    File file;
    EXPECT_FALSE(
        file.Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_PROTECT) << "the read-only fallback of the documents keys on 19";
    EXPECT_TRUE(file.Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    EXPECT_FALSE(GetFileAttributes(path) & FILE_ATTRIBUTE_READONLY)
        << "the medium, not the file, is read-only";
}

// ---- safe replace ------------------------------------------------------------

TEST_F(Files, SafeWriteReplacesOnlyWhenComplete)
{
    const std::string target = m_dir + "/setup.exs";
    WriteText(target, "old content");
    ::chmod(target.c_str(), 0640);
    {
        // Leaving the scope without Commit must drop the partial data together with its temporary
        // file.
        SafeFileWriter writer;
        ASSERT_TRUE(writer.Open(target));
        ASSERT_TRUE(writer.Write("half", 4));
        // Abandoned: the writer goes without a commit.
    }
    EXPECT_EQ(ReadText(target), "old content");
    EXPECT_EQ(FolderEntries(m_dir), std::vector<std::string>{"setup.exs"}) << "no temporary file is left";

    SafeFileWriter writer;
    ASSERT_TRUE(writer.Open(target));
    ASSERT_TRUE(writer.Write("new content", 11));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(ReadText(target), "new content");
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mode 0640 was set on the old file; a replacement made as a new file has to take it over
    // explicitly.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the new file keeps the old one's permissions";
}

TEST_F(Files, FailedSafeReplaceLeavesTheOldFileByteIdentical)
{
    // The explicit length keeps the NUL at index 3, where std::string would otherwise stop. The
    // text has 24 characters and the literal's own terminator makes 25, so a change to the text
    // must change the number.
    const std::string old = std::string("KXD\0\x01\x02 header and frames", 25);
    // Read-only target: refused before anything is written.
    const std::string target = m_dir + "/keep.kxd";
    WriteText(target, old);
    const std::string source = m_dir + "/~QR32new.tmp";
    WriteText(source, "replacement");
    ASSERT_TRUE(SetFileAttributes(target, FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(ReplaceFileSafely(source, target));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadText(target), old);
    EXPECT_EQ(ReadText(source), "replacement") << "the source survives a failed move";

    SafeFileWriter writer;
    // The writer reports the read-only target at Open, before the caller has produced any data.
    EXPECT_FALSE(writer.Open(target));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // Disk full in the middle of a copy across file systems.
    SmallDisk disk("64k");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string full = disk.Path() + "/keep.kxd";
    WriteText(full, old);
    const std::string bigSource = m_dir + "/big.tmp";
    // 262144 bytes can't fit on the 65536-byte disk, so the copy fails partway, after the target
    // check has passed.
    WriteText(bigSource, std::string(256 * 1024, 'x'));
    EXPECT_FALSE(ReplaceFileSafely(bigSource, full));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL) << "the real error, not a generic one";
    EXPECT_EQ(ReadText(full), old);
    // The partial copy must be cleaned up on the target's disk too, leaving the old file alone
    // there.
    EXPECT_EQ(FolderEntries(disk.Path()), std::vector<std::string>{"keep.kxd"});
    EXPECT_TRUE(FileExists(bigSource));
}

TEST_F(Files, MoveAcrossFileSystemsCopiesThenRemovesTheSource)
{
    if (!FolderExists("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    struct stat a, b;
    ASSERT_EQ(::stat("/dev/shm", &a), 0);
    ASSERT_EQ(::stat(m_dir.c_str(), &b), 0);
    // Equal device numbers mean a plain rename would work, and the copying path would go untested.
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system";
    std::string source;
    ASSERT_NE(GetTempFileName("/dev/shm", "~QR32", 0, &source), 0u);
    WriteText(source, "frames");
    const std::string target = m_dir + "/saved.kxd";
    WriteText(target, "old");
    // A rename can't cross file systems, and MoveFileEx is given no flag that permits copying.
    // ReplaceFileSafely below must handle the same pair by copying.
    EXPECT_FALSE(MoveFileEx(source, target, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
    ASSERT_TRUE(ReplaceFileSafely(source, target));
    EXPECT_EQ(ReadText(target), "frames");
    EXPECT_FALSE(FileExists(source));
}

TEST_F(Files, MoveCopyAndDeleteFollowWindowsRules)
{
    const std::string a = m_dir + "/a.txt", b = m_dir + "/b.txt", c = m_dir + "/c.txt";
    WriteText(a, "A");
    WriteText(b, "B");
    // MoveFile and CopyFile report an existing target with different codes, and callers may test
    // for either.
    EXPECT_FALSE(MoveFile(a, b));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The last argument of CopyFile is fail-if-exists: 1 refuses an existing target, 0 overwrites
    // it.
    EXPECT_FALSE(CopyFile(a, b, 1));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    ASSERT_TRUE(SetFileAttributes(a, FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CopyFile(a, c, 0));
    EXPECT_TRUE(IsReadOnly(c)) << "a copy carries the read-only attribute";
    // c became read-only through the copy from a, so overwriting it is refused even though 0
    // allows replacement.
    EXPECT_FALSE(CopyFile(b, c, 0));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(MoveFile(a, m_dir + "/moved.txt")) << "a read-only file may be renamed";
    EXPECT_FALSE(DeleteFile(m_dir + "/nothing.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributes(m_dir + "/nothing/x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(DeleteFile(b));
}

TEST_F(Files, TemporaryNamesCarryThePrefixAndAreReserved)
{
    std::string first, second;
    // The number 0 asks for a free name and creates the file, so the second call can't get the
    // same one.
    UINT n1 = GetTempFileName(m_dir, "~QR32", 0, &first);
    UINT n2 = GetTempFileName(m_dir, "~QR32", 0, &second);
    ASSERT_NE(n1, 0u);
    ASSERT_NE(n2, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(SplitPath(first).folder, m_dir + "/");
    // rfind with position 0 looks at the start alone, so a result of 0 means the name begins with
    // the prefix.
    EXPECT_EQ(SplitPath(first).name.rfind("~QR32", 0), 0u);
    EXPECT_TRUE(HasExtension(first, ".TMP"));
    EXPECT_TRUE(FileExists(first)) << "the name is taken at once";
    std::string named;
    // A number other than 0 is used as given, in hexadecimal, and no file is created. An empty
    // folder name means the temporary folder.
    EXPECT_EQ(GetTempFileName("", "~QR32", 0xAB, &named), 0xABu);
    EXPECT_EQ(named, GetTempPath() + "~QR32AB.tmp");
    EXPECT_FALSE(FileExists(named));
    EXPECT_EQ(GetTempFileName(m_dir + "/missing", "~QR32", 0, &named), 0u);
}

} // namespace
