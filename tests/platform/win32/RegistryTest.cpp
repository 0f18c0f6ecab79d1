/*
 * Drives the registry calls and their RegKey wrapper against hive files in a temporary
 * configuration folder, and checks the outcome through the same calls, the file's text or a second
 * process. The fixture points XDG_CONFIG_HOME at a new folder, and RegUnloadHives makes the next
 * open read from disk, which is how a test tells saved data from data merely held in memory. Some
 * tests write hive text by hand, fill the disk or fork to reach damaged files, refused saves and
 * concurrent writers. The last test feeds the text parser directly and needs no folder.
 */
#include "platform/win32/Registry.h"
#include "platform/win32/Hive.h"
#include "platform/win32/Paths.h"
#include "platform/win32/RegKey.h"
#include "tests/common/SmallDisk.h"
#include "tests/common/TestEnv.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace win32;

namespace {

using lumetra::test::ReadText;
using lumetra::test::WriteText;

// Each test starts from a fresh configuration folder, so hives never leak between tests.
class Registry : public ::testing::Test
{
protected:
    // Hives loaded by an earlier test are dropped before the folder changes. XDG_CONFIG_HOME must
    // already be set when a test starts, since a std::string is built straight from what getenv
    // returns.
    void SetUp() override
    {
        RegUnloadHives();
        static int n = 0;
        // The counter separates tests within one process and the pid separates test programs
        // running at once: the third test of process 812 gets reg3-812, a sibling of the current
        // configuration folder.
        m_folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/../reg" + std::to_string(++n) + "-" +
                   std::to_string(::getpid());
        CreateFolders(m_folder);
        // Copied into a string before setenv runs, because the pointer getenv returns may not
        // survive a change of the variable.
        m_oldConfig = std::getenv("XDG_CONFIG_HOME");
        setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
    }
    void TearDown() override
    {
        // Unloading comes before the variable is restored, so that whatever the hives still do
        // with their files happens while the path points at this test's folder.
        RegUnloadHives();
        setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
    }
    // Has to match the file the registry code uses for HKEY_CURRENT_USER, because tests read,
    // replace and compare that file directly.
    std::string HivePath() const { return m_folder + "/Quillan/HKEY_CURRENT_USER.hive"; }

    std::string m_folder;
    std::string m_oldConfig;
};

TEST_F(Registry, KeyNamedWithSlashIsOneKeyAndSurvivesReload)
{
    {
        // The inner scope ends the key's life, and with it the handle, before the hives are
        // unloaded.
        RegKey key;
        DWORD disposition = 0;
        ASSERT_EQ(
            key.Create(HKEY_CURRENT_USER, "Software\\Quillan\\Lumetra/32\\Display", "Display", &disposition),
            ERROR_SUCCESS);
        EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
        ASSERT_EQ(key.SetString("Font", "Liberation Sans"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDword("Zoom", 4), ERROR_SUCCESS);
    }
    RegUnloadHives();

    RegKey quillan;
    // Spelled in another case than at creation: lookup ignores case, while SubKeyNames must return
    // the name as it was created. The single entry also proves that the slash did not split the
    // name into two levels.
    ASSERT_EQ(quillan.Open(HKEY_CURRENT_USER, "software\\QUILLAN"), ERROR_SUCCESS);
    EXPECT_EQ(quillan.SubKeyNames(), std::vector<std::string>{"Lumetra/32"});
    RegKey display;
    ASSERT_EQ(display.Open(HKEY_CURRENT_USER, "Software\\Quillan\\LUMETRA/32\\display"), ERROR_SUCCESS);
    std::string font;
    DWORD zoom = 0;
    EXPECT_EQ(display.QueryString("font", font), ERROR_SUCCESS);
    EXPECT_EQ(font, "Liberation Sans");
    EXPECT_EQ(display.QueryDword("ZOOM", zoom), ERROR_SUCCESS);
    EXPECT_EQ(zoom, 4u);
    char cls[32];
    // Passes in the buffer's capacity of 32 bytes. The class was given at creation, so finding it
    // here shows that it is saved with the key.
    DWORD clsSize = sizeof cls;
    EXPECT_EQ(RegQueryInfoKey(display.Get(), cls, &clsSize, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(cls, "Display");
}

TEST_F(Registry, TypedValuesAreKeptApart)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Quillan\\Lumetra/32\\Types"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword("Count", 7), ERROR_SUCCESS);
    const BYTE blob[4] = {1, 2, 3, 4};
    ASSERT_EQ(key.SetBinary("Blob", blob, 4), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("Text", "abc"), ERROR_SUCCESS);
    // The key is still open here, so its values must survive an unload that no Close came before.
    // The Open that follows gives the same object a new handle.
    RegUnloadHives();
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Quillan\\Lumetra/32\\Types"), ERROR_SUCCESS);

    // A binary reader refuses the REG_DWORD of the same size, and each reader its foreign types.
    std::vector<BYTE> bytes;
    EXPECT_EQ(key.QueryBinary("Count", bytes), ERROR_INVALID_DATA);
    DWORD type = 0, size = 0;
    EXPECT_EQ(key.QueryInfo("Count", &type, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    DWORD number = 0;
    // Blob holds four bytes, just as many as a DWORD, so only the stored type can make this read
    // fail.
    EXPECT_EQ(key.QueryDword("Blob", number), ERROR_INVALID_DATA);
    std::string text;
    EXPECT_EQ(key.QueryString("Blob", text), ERROR_INVALID_DATA);
    EXPECT_EQ(key.QueryBinary("Blob", bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, std::vector<BYTE>({1, 2, 3, 4}));
    EXPECT_EQ(key.QueryString("Text", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(key.QueryInfo("Text", &type, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u) << "REG_SZ keeps its terminating zero";
}

TEST_F(Registry, QueryWithSmallBufferGivesMoreDataAndTheSize)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Sizes"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("Name", "0123456789"), ERROR_SUCCESS);
    // The fill pattern differs from the text's first character, '0' (0x30), so a partial copy
    // would show in small[0].
    BYTE small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    DWORD size = sizeof small, type = 0;
    EXPECT_EQ(RegQueryValueEx(key.Get(), "Name", nullptr, &type, small, &size), ERROR_MORE_DATA);
    // Ten digits and the terminating zero make 11, the size a caller needs for its second attempt.
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(small[0], 0xEE) << "nothing written on ERROR_MORE_DATA";
    EXPECT_EQ(RegQueryValueEx(key.Get(), "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A data buffer without a size pointer is refused, as the call could not know how much it may
    // write.
    EXPECT_EQ(RegQueryValueEx(key.Get(), "Name", nullptr, &type, small, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, DeleteKeyFailsWhileSubKeysExist)
{
    RegKey key;
    // Creating the deep path also creates Hardware on the way, which gives the test a key with
    // exactly one subkey.
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Quillan\\Hardware\\Controller1"), ERROR_SUCCESS);
    key.Close();
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Quillan"), ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteSubKey("Hardware"), ERROR_ACCESS_DENIED);
    // A path of several levels removes only its last key. Hardware stays behind, now empty, so
    // deleting it two lines further down succeeds.
    EXPECT_EQ(key.DeleteSubKey("Hardware\\Controller1"), ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteSubKey("Hardware\\Controller1"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.DeleteSubKey("HARDWARE"), ERROR_SUCCESS);
    EXPECT_TRUE(key.SubKeyNames().empty());
}

TEST_F(Registry, HandleToDeletedKeyReportsKeyDeleted)
{
    RegKey parent, child;
    ASSERT_EQ(parent.Create(HKEY_CURRENT_USER, "Software\\Gone"), ERROR_SUCCESS);
    // The child's handle stays open while its key is deleted through the parent. It must remain a
    // recognised handle that reports the deletion, unlike the made-up value below, which was never
    // handed out.
    ASSERT_EQ(child.Create(parent.Get(), "Child"), ERROR_SUCCESS);
    ASSERT_EQ(parent.DeleteSubKey("Child"), ERROR_SUCCESS);
    EXPECT_EQ(child.SetDword("x", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(std::uintptr_t{0x7777})), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, DeleteValueAndReadOnlyHandles)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Values"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword("a", 1), ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteValue("A"), ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteValue("a"), ERROR_FILE_NOT_FOUND);
    RegKey reader;
    // The rights belong to the handle and not to the key: the same key accepted a write through
    // the other handle a moment ago.
    ASSERT_EQ(reader.Open(HKEY_CURRENT_USER, "Software\\Values", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(reader.SetDword("b", 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Nothing"), ERROR_FILE_NOT_FOUND);
    // The doubled backslash leaves an empty name between Software and Empty, and an empty path
    // component is invalid even when creating.
    EXPECT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\\\Empty"), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, EnumerationIsOrderedAndReportsLongestNames)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Enum"), ERROR_SUCCESS);
    // Created out of order on purpose, so that the sorted list expected below cannot come from
    // creation order.
    for (const char* name : {"beta", "Alpha", "gamma-long-name"}) {
        RegKey sub;
        ASSERT_EQ(sub.Create(key.Get(), name), ERROR_SUCCESS);
    }
    ASSERT_EQ(key.SetString("v1", "x"), ERROR_SUCCESS);
    // The explicit length of 6 leaves out the literal's terminator. This makes it the longest
    // data, since the string "x" takes only 2 bytes with its zero.
    ASSERT_EQ(key.SetBinary("Value-Two", "123456", 6), ERROR_SUCCESS);

    DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKey(key.Get(), nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values,
                              &maxName, &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    // Name lengths count characters without the terminator: gamma-long-name has 15 and Value-Two
    // has 9.
    EXPECT_EQ(maxSub, 15u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 9u);
    EXPECT_EQ(maxData, 6u);
    EXPECT_EQ(key.SubKeyNames(), (std::vector<std::string>{"Alpha", "beta", "gamma-long-name"}));

    // Index 2 is gamma-long-name, too long for four bytes, so the call fails but still reports the
    // 15 characters. nameSize has been overwritten by then and must be reset before the next call.
    char name[4];
    DWORD nameSize = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(key.Get(), 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    EXPECT_EQ(nameSize, 15u);
    nameSize = sizeof name;
    // With three subkeys the valid indexes are 0 to 2, so 3 is the first one past the end, where
    // an enumeration loop stops.
    EXPECT_EQ(RegEnumKeyEx(key.Get(), 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    char valueName[16];
    DWORD valueNameSize = sizeof valueName, type = 0, dataSize = 0;
    // A plain byte comparison would put Value-Two first, as 'V' sorts before 'v'; index 1 expects
    // it after v1. The null data pointer asks for the size alone.
    EXPECT_EQ(RegEnumValue(key.Get(), 1, valueName, &valueNameSize, nullptr, &type, nullptr, &dataSize),
              ERROR_SUCCESS);
    EXPECT_STREQ(valueName, "Value-Two");
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(dataSize, 6u);
}

TEST_F(Registry, NamesOfAnyCharacterButBackslashRoundTrip)
{
    // Brackets, quotes, the equals sign and the percent sign also occur in the hive's own syntax,
    // so the name only comes back whole if writing and parsing escape it alike.
    const std::string odd = "a]b[c=\"d\"%e\tf;Ünï";
    {
        RegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\" + odd), ERROR_SUCCESS);
        ASSERT_EQ(key.SetString(odd, "line1\nline2 \"quoted\" \\ end"), ERROR_SUCCESS);
        // The empty name is a value of its own, the key's default value, and must not be mixed up
        // with a missing name.
        ASSERT_EQ(key.SetString("", "default"), ERROR_SUCCESS);
        // Two strings, each with its zero, and one more zero to close the list: 5 bytes. The inner
        // zeros must not cut the data short.
        const BYTE twoStrings[] = {'a', 0, 'b', 0, 0};
        ASSERT_EQ(RegSetValueEx(key.Get(), "multi", 0, REG_MULTI_SZ, twoStrings, sizeof twoStrings),
                  ERROR_SUCCESS);
    }
    RegUnloadHives();
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\A]B[C=\"D\"%E\tF;üNÏ"), ERROR_SUCCESS)
        << "non-ASCII names compare without case too";
    std::string value;
    EXPECT_EQ(key.QueryString(odd, value), ERROR_SUCCESS);
    EXPECT_EQ(value, "line1\nline2 \"quoted\" \\ end");
    EXPECT_EQ(key.QueryString("", value), ERROR_SUCCESS);
    EXPECT_EQ(value, "default");
    BYTE buffer[8];
    DWORD size = sizeof buffer, type = 0;
    EXPECT_EQ(RegQueryValueEx(key.Get(), "MULTI", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(size, 5u);
}

// A save the disk refuses keeps the file as it was and names it with the reason until a save
// of it succeeds: what the program's exit tells the user is the state of the last save.
TEST_F(Registry, ARefusedSaveIsListedWithItsReasonUntilASaveSucceeds)
{
    // Declared before the key, so the key is destroyed first and its closing does not come after
    // the disk's destructor.
    lumetra::test::SmallDisk disk(ConfigFolder(), "64k");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Kept"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword("Runs", 1), ERROR_SUCCESS);
    ASSERT_EQ(RegFlushKey(key.Get()), ERROR_SUCCESS);
    EXPECT_TRUE(RegFailedSaves().empty());
    const std::string saved = ReadText(HivePath());

    ASSERT_TRUE(disk.Fill());
    // Setting a value succeeds on a full disk because it changes the hive in memory; the refusal
    // only appears when the flush tries to write.
    ASSERT_EQ(key.SetDword("Runs", 2), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(key.Get()), ERROR_DISK_FULL);
    const std::vector<RegSaveFailure> failed = RegFailedSaves();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].file, HivePath());
    EXPECT_EQ(failed[0].error, ERROR_DISK_FULL);
    // The old text must be intact after the failed write, so a save may not truncate the file
    // before the new content is known to fit.
    EXPECT_EQ(ReadText(HivePath()), saved);

    ASSERT_EQ(::unlink((ConfigFolder() + "filler").c_str()), 0);
    // No value is set again before this call. The hive must therefore still count as unsaved after
    // the failure, so that 2 reaches the file now that there is room.
    RegFlushAll();
    EXPECT_TRUE(RegFailedSaves().empty());
    EXPECT_NE(ReadText(HivePath()).find("\"Runs\"=dword:00000002"), std::string::npos)
        << ReadText(HivePath());
}

TEST_F(Registry, DamagedHiveIsSetAsideNotEmptied)
{
    CreateFolders(m_folder + "/Quillan");
    // The DWORD has two digits where the format wants eight, which makes the whole file count as
    // damaged and not just this line.
    const std::string garbage = "LUMETRA-HIVE 1\n[Software]\n\"x\"=dword:12\nEND\n";
    {
        std::ofstream out(HivePath());
        out << garbage;
    }
    RegKey key;
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software"), ERROR_FILE_NOT_FOUND);
    // The report is the path of the renamed file, which is why it can be read back and compared
    // byte for byte.
    std::string aside = RegDamagedHiveReport();
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(ReadText(aside), garbage) << "the damaged file is kept for the user";
    EXPECT_FALSE(FileExists(HivePath()));

    // A truncated file (no end line) counts as damaged too.
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\New"), ERROR_SUCCESS);
    key.Close();
    RegUnloadHives();
    // Read only after the unload, when the new key has been written out and the hive is no longer
    // in memory.
    std::string saved = ReadText(HivePath());
    {
        std::ofstream out(HivePath());
        // Cuts the last four bytes, the END line with its newline, and leaves every line before it
        // valid.
        out << saved.substr(0, saved.size() - 4);
    }
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\New"), ERROR_FILE_NOT_FOUND);
    // The second damaged file needs a name of its own, or it would replace the one set aside
    // earlier.
    EXPECT_NE(RegDamagedHiveReport(), aside);
}

// No call can name a key or value holding a NUL; enumerated, such a key opened
// its parent instead, and the set-up's tree walks recursed without end.
TEST_F(Registry, HiveNamingAKeyOrValueWithANulIsSetAside)
{
    CreateFolders(m_folder + "/Quillan");
    // Three ways to bring in a NUL: a percent escape in a key name, a raw zero byte, and an \x00
    // escape in a value name. The raw case passes its length of 34, since a string built from the
    // pointer alone would end at the zero.
    const std::string cases[] = {
        std::string("LUMETRA-HIVE 1\n[Software\\%00]\nEND\n"),
        std::string("LUMETRA-HIVE 1\n[Software\\a\0b]\nEND\n", 34),
        std::string("LUMETRA-HIVE 1\n[Software]\n\"a\\x00b\"=dword:00000001\nEND\n"),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        // Without this the hive loaded in the previous round would still be in memory when the
        // next damaged file is written.
        RegUnloadHives();
        {
            std::ofstream out(HivePath(), std::ios::binary);
            out << text;
        }
        RegKey key;
        EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software"), ERROR_FILE_NOT_FOUND);
        const std::string aside = RegDamagedHiveReport();
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(ReadText(aside), text);
    }
}

TEST_F(Registry, TwoProcessesWritingKeepEachOthersValues)
{
    constexpr int kWrites = 40;
    RegKey shared;
    ASSERT_EQ(shared.Create(HKEY_CURRENT_USER, "Software\\Shared"), ERROR_SUCCESS);
    shared.Close();
    // The key is on disk before the fork, so both processes start from the same saved state.
    RegFlushAll();

    auto writer = [](const char* prefix) {
        for (int i = 0; i < kWrites; ++i) {
            // A new handle in each round gives 40 separate saves per process. Each save must merge
            // with what the other process wrote meanwhile, or values would be lost.
            RegKey key;
            if (key.Create(HKEY_CURRENT_USER, "Software\\Shared") != ERROR_SUCCESS) return false;
            if (key.SetDword(prefix + std::to_string(i), static_cast<DWORD>(i)) != ERROR_SUCCESS)
                return false;
        } // closing the key saves
        return true;
    };
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running the test framework's remaining tests or exit handlers,
    // which the fork copied. The exit code is the only result that reaches the parent.
    if (child == 0) ::_exit(writer("child") ? 0 : 1);
    EXPECT_TRUE(writer("parent"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Drops the parent's copy in memory, so the 80 values are counted from the file.
    RegUnloadHives();
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Shared"), ERROR_SUCCESS);
    EXPECT_EQ(key.ValueNames().size(), 2u * kWrites);
    DWORD v = 0;
    EXPECT_EQ(key.QueryDword("child39", v), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryDword("parent39", v), ERROR_SUCCESS);
}

TEST_F(Registry, OpenSeesWhatAnotherProcessSaved)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Seen"), ERROR_SUCCESS);
    key.Close();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RegKey k;
        bool ok =
            k.Create(HKEY_CURRENT_USER, "Software\\Seen") == ERROR_SUCCESS && k.SetString("by", "child") == 0;
        // Closed by hand because _exit runs no destructors, and closing is what saves the value.
        k.Close();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // There is no RegUnloadHives before this, unlike in the test above: the open itself must
    // notice that the file has changed since this process loaded it.
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Seen"), ERROR_SUCCESS);
    std::string by;
    EXPECT_EQ(key.QueryString("by", by), ERROR_SUCCESS);
    EXPECT_EQ(by, "child");
}

TEST_F(Registry, DumpToolPrintsTheSavedHive)
{
    {
        RegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Quillan\\Lumetra/32\\Windows", "Windows"),
                  ERROR_SUCCESS);
        ASSERT_EQ(key.SetDword("Main", 0x10), ERROR_SUCCESS);
        ASSERT_EQ(key.SetString("Title", "Lumetra/32"), ERROR_SUCCESS);
    }
    // The tool is a separate process that sees only the file, so the values must be on disk before
    // it starts.
    RegFlushAll();
    // Standard error is joined to the output, so an unexpected message fails the comparison and
    // shows up in it.
    const std::string command = "XDG_CONFIG_HOME='" + m_folder +
                                "' " + lumetra::test::BinaryDir() + "/bin/lumetra-reg HKCU 'Software\\Quillan' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << output;
    // The parent keys down to the requested one are printed too, names keep their case, and 0x10
    // appears as eight hexadecimal digits.
    EXPECT_EQ(output, "LUMETRA-HIVE 1\n"
                      "[Software]\n"
                      "[Software\\Quillan]\n"
                      "[Software\\Quillan\\Lumetra/32]\n"
                      "[Software\\Quillan\\Lumetra/32\\Windows]\n"
                      "class=\"Windows\"\n"
                      "\"Main\"=dword:00000010\n"
                      "\"Title\"=sz:\"Lumetra/32\"\n"
                      "END\n");
}

TEST(HiveText, ParserRefusesBrokenLines)
{
    struct Case
    {
        const char* text;
        // Counted from 1. Text that lacks its END line is reported one past its last line, so
        // three lines without END give 4.
        int badLine;
    };
    const Case cases[] = {
        {"", 1},
        {"SOMETHING ELSE\nEND\n", 1},
        {"LUMETRA-HIVE 1\n[a\n", 2},
        {"LUMETRA-HIVE 1\n[a]\n\"v\"=dword:1\nEND\n", 3},
        {"LUMETRA-HIVE 1\n[a]\n\"v\"=hex:0g\nEND\n", 3},
        {"LUMETRA-HIVE 1\n[a]\n\"v\"=sz:\"open\nEND\n", 3},
        {"LUMETRA-HIVE 1\n[a\\\\b]\nEND\n", 2},
        {"LUMETRA-HIVE 1\n[a]\n\"v\"=sz:\"x\"\n", 4},
        {"LUMETRA-HIVE 1\nEND\n[a]\n", 3},
    };
    for (const Case& c : cases) {
        // A new root for each case, so keys left by a parse that failed halfway cannot affect the
        // next.
        HiveKey root;
        int bad = 0;
        EXPECT_FALSE(Hive::Parse(c.text, root, &bad)) << c.text;
        EXPECT_EQ(bad, c.badLine) << c.text;
    }
    HiveKey root;
    // Carriage returns and comment lines are accepted, and the line pointer may be null. The path
    // a\b creates both levels, and hex(7) carries the type number of REG_MULTI_SZ.
    EXPECT_TRUE(Hive::Parse("LUMETRA-HIVE 1\r\n# a comment\r\n[a\\b]\r\n\"v\"=hex(7):61,00,00\r\nEND\r\n",
                            root, nullptr));
    ASSERT_NE(root.Find("A"), nullptr);
    EXPECT_EQ(root.Find("a")->Find("B")->values.at("v").type, REG_MULTI_SZ);
}

} // namespace
