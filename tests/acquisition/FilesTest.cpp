// The blemish file and the kernel and look-up-table files: their formats, and
// that a bad file changes nothing.
#include "experiment/BlemishFile.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/Paths.h"
#include "processing/CustomFilterFiles.h"

#include <QTemporaryDir>
#include <array>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Binary mode keeps each "\r\n" exactly as the test spells it, and truncation drops what an
// earlier case left. The stream is a temporary, so the file is flushed and closed when the
// statement ends, before any reader opens it.
void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that can't be opened gives an empty string, so a missing file shows up as a failed
// comparison or size check in the caller.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fw::MessageBoxService::Reset();
        fw::MessageBoxService::SetPolicyActive(true);
        // The kernel and table files live at the program's own write path, not in the temporary
        // directory, so they outlast a test. Several tests start from "no such file" and would
        // fail on a leftover.
        std::remove(custfilt::WritePathOf(custfilt::kKernelFileNameId).c_str());
        std::remove(custfilt::WritePathOf(custfilt::kLookUpTableNameId).c_str());
    }
    void TearDown() override { fw::MessageBoxService::Reset(); }
    std::string Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(FilesTest, BadBlemishFilesAreRefusedAndLeaveTheDestinationAlone)
{
    struct Case
    {
        const char* what;
        std::string text;
        // The number of flags the caller asks for, which is also the size of its buffer. In the
        // first case the file says 4 and holds four flags, but the caller wants 5.
        uint32_t expected;
    };
    const std::vector<Case> cases{
        {"count differs", "4\r\n0\r\n1\r\n0\r\n0\r\n", 5},
        {"a flag of 2", "3\r\n0\r\n2\r\n0\r\n", 3},
        {"fewer lines than counted", "3\r\n0\r\n1\r\n", 3},
        {"not a number", "3\r\n0\r\nx\r\n0\r\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(Path("b.ble"), c.text);
        // 7 is neither of the valid flags 0 and 1, so even a partial write before the refusal
        // would show.
        std::vector<int32_t> flags(c.expected, 7);
        EXPECT_EQ(ReadBlemishFile(QString::fromStdString(Path("b.ble")), flags.data(), c.expected), 0u);
        EXPECT_EQ(flags, std::vector<int32_t>(c.expected, 7));
    }
    // One message per refused file, since nothing clears the log between cases.
    EXPECT_EQ(fw::MessageBoxService::Log().size(), cases.size());
    EXPECT_TRUE(fw::MessageBoxService::Log().back().text.startsWith(QStringLiteral("Error Reading Blemish File")));
}

TEST_F(FilesTest, ABlemishFileWrittenReadsBackWithOtherValuesAsZero)
{
    const QString path = QString::fromStdString(Path("w.ble"));
    // The 7 is neither 0 nor 1: it goes into the file as 0, so it can't come back as 7.
    const std::array<int32_t, 4> flags{1, 0, 7, 1};
    ASSERT_TRUE(WriteBlemishFile(path, 4, flags.data(), false));
    EXPECT_EQ(Read(path.toStdString()), "4\r\n1\r\n0\r\n0\r\n1\r\n");
    std::array<int32_t, 4> back{};
    EXPECT_EQ(ReadBlemishFile(path, back.data(), 4), 4u);
    EXPECT_EQ(back, (std::array<int32_t, 4>{1, 0, 0, 1}));
}

TEST_F(FilesTest, SavingOneKernelSlotCreatesAZeroFileWithOnlyThatSlot)
{
    EXPECT_EQ(LoadCustomKernel(5), nullptr);
    std::array<uint8_t, 72> slot;
    slot.fill(0xAB);
    ASSERT_TRUE(WriteKernelSlot(slot.data(), 32833)); // sharpening
    const std::string bytes = Read(custfilt::WritePathOf(custfilt::kKernelFileNameId));
    ASSERT_EQ(bytes.size(), 2680u);
    // The slot's 72 bytes fill offsets 2464 to 2535; every other byte of the new file must be
    // zero.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(uint8_t(bytes[i]), i >= 2464 && i < 2536 ? 0xAB : 0) << i;
    std::array<uint8_t, 72> back{};
    EXPECT_TRUE(ReadKernelSlot(back.data(), 32833));
    EXPECT_EQ(back, slot);
}

TEST_F(FilesTest, CustomKernelsComeFromTheirOffsetsAndOtherSidesStayZero)
{
    // The 3 x 3 kernel starts at byte 40 and each coefficient is an 8-byte double, so element 1
    // lies at 40 + 8 = 48. The shifts store the low byte first.
    std::array<uint8_t, 2680> block{};
    const double v = 2.5;
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int b = 0; b < 8; ++b)
        block[48 + b] = uint8_t(bits >> (8 * b)); // 3 x 3, row 0, column 1
    ASSERT_TRUE(SaveCustomKernels(block.data()));
    auto k3 = LoadCustomKernel(3);
    ASSERT_NE(k3, nullptr);
    EXPECT_EQ(k3[1], 2.5);
    EXPECT_EQ(k3[0], 0.0);
    auto k4 = LoadCustomKernel(4);
    ASSERT_NE(k4, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(k4[i], 0.0);
    // A side from a damaged setting never sizes an allocation.
    EXPECT_EQ(LoadCustomKernel(12), nullptr);
    EXPECT_EQ(LoadCustomKernel(1000000), nullptr);
}

TEST_F(FilesTest, AShortKernelFileIsReadButRefusedForASlot)
{
    // 2000 of the 2680 bytes: the block read accepts this and reports the count, leaving the tail
    // zero, while the slot read fails and keeps the caller's 9s.
    Write(custfilt::WritePathOf(custfilt::kKernelFileNameId), std::string(2000, '\1'));
    std::array<uint8_t, 2680> block{};
    uint32_t count = 0;
    EXPECT_TRUE(ReadCustomKernelFile(block.data(), &count));
    EXPECT_EQ(count, 2000u);
    EXPECT_EQ(block[2679], 0);
    std::array<uint8_t, 72> slot{};
    slot.fill(9);
    EXPECT_FALSE(ReadKernelSlot(slot.data(), 32834));
    EXPECT_EQ(slot[0], 9);
}

TEST_F(FilesTest, AShortLookUpTableIsRefusedWithAMessage)
{
    EXPECT_EQ(LoadLookUpTableFile(), nullptr); // no file: no table, no message
    EXPECT_TRUE(fw::MessageBoxService::Log().empty());
    Write(custfilt::WritePathOf(custfilt::kLookUpTableNameId), std::string(1000, '\2'));
    EXPECT_EQ(LoadLookUpTableFile(), nullptr);
    EXPECT_EQ(fw::MessageBoxService::Log().size(), 1u);
    // 131072 bytes are 65536 entries of two bytes, so index 131071 below checks the last byte of
    // the table.
    std::vector<uint8_t> table(131072, 5);
    ASSERT_TRUE(SaveLookUpTableFile(table.data()));
    auto loaded = LoadLookUpTableFile();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded[131071], 5);
}
