// The General page's comment editing: the byte limit, Save, Cancel and a read-only file.
#include "tests/fileinfo/FileInfoFixture.h"

#include "documents/PellamDoc.h"

#include <QLineEdit>

using namespace fileinfo_test;
using app::CFileInfo;
using app::CFInfoGen;

namespace {

// Checks how comment lines on the General page are edited, by typing into the page and comparing
// its text with what the document's header holds. Page and Type act on the sheet, while Comment
// reads the header past the page and so shows what was really stored. Each test opens a file and
// the sheet, calls OnEditComments before typing, and then saves or cancels.
QString Comment(CPellamDoc* doc, int line)
{
    // One byte more than the 80 asked for, and zeroed, so a full 80-byte comment still ends in a
    // zero for fromUtf8.
    char buffer[81] = {};
    doc->GetParamString(DM_USERCOMMENT1 + line, buffer, 80);
    return QString::fromUtf8(buffer);
}

} // namespace

class GeneralPageTest : public FileInfoTest
{
protected:
    CFInfoGen* Page(CFileInfo* sheet) { return static_cast<CFInfoGen*>(sheet->Page(CFileInfo::General)); }
    void Type(CFInfoGen* page, int line, const QString& text)
    {
        // The line boxes have consecutive ids, so line counts from 0.
        page->SetDlgItemText(CFInfoGen::IDC_LINE1 + fw::UINT(line), text);
        Pump(2);
    }
};

TEST_F(GeneralPageTest, An81stByteShowsTheMessageAndSaveStoresTheLineAsBeforeIt)
{
    auto* doc = dynamic_cast<CPellamDoc*>(Open(WriteFile(QStringLiteral("g.kxd"), {{DM_SWMADE, 3}})));
    ASSERT_NE(doc, nullptr);
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    CFInfoGen* page = Page(sheet);
    EXPECT_EQ(page->GetDlgItemText(5678), QStringLiteral("Unknown (3)"));
    page->OnEditComments();
    EXPECT_TRUE(page->IsEditing());
    const QString eighty(80, QLatin1Char('a'));
    Type(page, 0, eighty);
    // The refusal puts the box's earlier text back, which is why the save below stores the 80
    // letters without the b.
    Type(page, 0, eighty + QLatin1Char('b'));
    ASSERT_FALSE(boxes.Log().empty());
    EXPECT_EQ(boxes.Log().back().text, QStringLiteral("Comments Must Have From 0 to 80 Characters"));
    // 79 ASCII and one two-byte letter: 81 bytes, refused as well.
    Type(page, 1, QString(79, QLatin1Char('c')) + QChar(0x00E9));
    // A refusal affects its own line only: this one is still saved after two others were turned
    // down.
    Type(page, 2, QStringLiteral("third"));
    page->OnSaveAllEdits();
    EXPECT_FALSE(page->IsEditing());
    EXPECT_EQ(Comment(doc, 0), eighty);
    EXPECT_EQ(Comment(doc, 1), QString());
    EXPECT_EQ(Comment(doc, 2), QStringLiteral("third"));
}

TEST_F(GeneralPageTest, CancelRestoresAllFiveLinesFromTheHeader)
{
    auto* doc = dynamic_cast<CPellamDoc*>(Open(WriteFile(QStringLiteral("g.kxd"), {}, [](FileHeader& h) {
        for (int k = 0; k < 5; ++k)
            HeaderParams::SetParamString(h, DM_USERCOMMENT1 + k, std::string("line ") + char('1' + k), 80);
    })));
    ASSERT_NE(doc, nullptr);
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    CFInfoGen* page = Page(sheet);
    page->OnEditComments();
    for (int k = 0; k < 5; ++k)
        Type(page, k, QStringLiteral("changed"));
    page->OnCancelAllEdits();
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(page->GetDlgItemText(CFInfoGen::IDC_LINE1 + fw::UINT(k)), QStringLiteral("line %1").arg(k + 1));
    // Read from the header, to show that the typed text never reached it.
    EXPECT_EQ(Comment(doc, 4), QStringLiteral("line 5"));
    const QString out = Export(sheet, CFileInfo::General);
    EXPECT_TRUE(out.contains(QStringLiteral("  Comments:\n    Line 1: line 1\n")));
    EXPECT_TRUE(out.startsWith(QStringLiteral("\nGeneral:\nFile Created By:  Lumetra/32\nSoftware Version:  3.1.0\n")));
}

TEST_F(GeneralPageTest, AReadOnlyFileReportsAndStaysInEditing)
{
    const QString path = WriteFile(QStringLiteral("ro.kxd"), {});
    // Has to come after WriteFile, which opens the file for writing, and before Open, so that the
    // file is already read-only when the document is loaded.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    Open(path);
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    CFInfoGen* page = Page(sheet);
    page->OnEditComments();
    Type(page, 0, QStringLiteral("kept"));
    page->OnSaveAllEdits();
    // The failed save leaves the page in editing with the typed text in place, so the user's words
    // are not lost.
    EXPECT_TRUE(page->IsEditing());
    EXPECT_EQ(page->GetDlgItemText(CFInfoGen::IDC_LINE1), QStringLiteral("kept"));
    ASSERT_FALSE(boxes.Log().empty());
    EXPECT_EQ(boxes.Log().back().text, QStringLiteral("Comments Not Saved: %1 Is Read-Only").arg(path));
}
