// A window's region set and read back by a macro (Macro > Execute Macro) through its DocWindow
// object, on a 1024 x 1024 picture shown smaller than 1:1: the region reads back as it was
// set (in order when given reversed), and the Z profile sums over it.
#include "app/datawindow/SplitFrame.h"
#include "display/DispInfo.h"
#include "documents/DataBlock.h"
#include "documents/PellamDoc.h"
#include "processing/ZView.h"
#include "tests/app/e2e/ProgramFixture.h"

#include <QMdiSubWindow>

namespace {

using namespace program_test;
using WindowRegionMacro = ScriptedProgramTest;

constexpr int kSide = 1024;

// Two frames of kSide x kSide: every pixel of frame f is f.
QString WriteTwoFrames(const QTemporaryDir& folder)
{
    FileHeader header;
    FileHeader::NewValues v;
    v.xdim = kSide;
    v.ydim = kSide;
    v.frames = 2;
    v.dataType = X_UINT16;
    v.swVersion = "test";
    header.InitNew(v);
    const QString path = folder.filePath(QStringLiteral("flat.kxd"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
    for (uint16_t frame : {uint16_t(1), uint16_t(2)}) {
        const std::vector<uint16_t> pixels(std::size_t(kSide) * kSide, frame);
        f.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * sizeof(uint16_t)));
    }
    return path;
}

} // namespace

TEST_F(WindowRegionMacro, ARegionSetThroughTheWindowReadsBackAsSetAndTheZProfileSumsOverIt)
{
    ASSERT_NE(app->OpenDocumentFile(WriteTwoFrames(folder)), nullptr);
    Pump(50);
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(window, nullptr);
    window->GetSubWindow()->resize(700, 600);
    Pump(30);
    ASSERT_LT(window->GetDispInfo()->m_zoomX, 0.9) << "the picture is shown smaller than 1:1";

    const struct Case
    {
        const char* set;  // top, left, bottom, right
        const char* read; // as GetROI gives them
    } cases[] = {
        {"10, 20, 110, 220", "10 20 110 220"},
        {"1, 1, 1024, 1024", "1 1 1024 1024"},
        {"7, 2, 5, 3", "5 2 7 3"},
        {"1, 10, 2, 8", "1 8 2 10"},
        {"333, 401, 334, 402", "333 401 334 402"},
    };
    for (const Case& c : cases) {
        const QStringList shown =
            RunMacroText(QStringLiteral("Dim W, R, B\r\n"
                                        "Set W = CreateObject(\"Pellam32.DocWindows\").GetActive\r\n"
                                        "Set R = CreateObject(\"Pellam32.ROIRect\")\r\n"
                                        "R.Set %1, 1, 1\r\n"
                                        "W.SetROI R\r\n"
                                        "Set B = W.GetROI\r\n"
                                        "MsgBox B.top & \" \" & B.left & \" \" & B.bottom & \" \" & B.right\r\n")
                             .arg(QLatin1String(c.set)));
        EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), c.read) << c.set;
    }

    // The region of the last case, 2 x 2 pixels: the Z profile's points are its sums.
    MainFrame->SendMessage(fw::WM_COMMAND, CZView::kCommand, 0);
    Pump(30);
    auto* profileWindow = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_TRUE(profileWindow && profileWindow != window) << "no Z profile";
    CPellamDoc* profile = profileWindow->GetDataDocument();
    ASSERT_NE(profile, nullptr);
    const CDataBlock* sums = profile->GetFramePointer(1, FALSE);
    ASSERT_NE(sums, nullptr);
    ASSERT_EQ(sums->points, 2u);
    EXPECT_EQ(GetPixel(sums, 1, 1), 4.0);
    EXPECT_EQ(GetPixel(sums, 2, 1), 8.0);
}

// DocWindow.MoveCursor names a pixel and a strip, as the recorder writes the line: on a
// picture shown smaller than 1:1 the cursor lands on that pixel.
TEST_F(WindowRegionMacro, TheCursorAMacroMovesLandsOnThePixelItNames)
{
    ASSERT_NE(app->OpenDocumentFile(WriteTwoFrames(folder)), nullptr);
    Pump(50);
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(window, nullptr);
    window->GetSubWindow()->resize(700, 600);
    Pump(30);
    ASSERT_LT(window->GetDispInfo()->m_zoomX, 0.9);
    const QStringList shown =
        RunMacroText(QStringLiteral("Dim W: Set W = CreateObject(\"Pellam32.DocWindows\").GetActive\r\n"
                                    "W.MoveCursor 300, 200\r\n"));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->GetDispInfo()->m_cursor.indexX, 300);
    EXPECT_EQ(window->GetDispInfo()->GetCursorStrip(), 200);
}
