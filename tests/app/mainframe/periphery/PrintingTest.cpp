// File > Print and Print Preview without a printer: the page-range dialog, the PDF file
// prompt, a data window printing one frame per page and keeping its frame, a print
// window printing its text, and a preview of the same pages.
#include "app/datawindow/SplitFrame.h"
#include "automation/documents/PrintWindow.h"
#include "display/DispInfo.h"
#include "documents/DataType.h"
#include "documents/FileHeader.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/framework/dialogs/PrintDialog.h"
#include "platform/framework/dialogs/PrintPreviewDlg.h"
#include "tests/app/mainframe/periphery/PeripheryFixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QShortcut>

using namespace periphery_test;

namespace {

// Prints data windows and print windows to PDF files through the program's own dialogs, then
// checks the files by scanning their bytes. PrintPages builds the answer that RunModal gives to
// the print dialog, and that answer arms AnswerNext for the file prompt before it sends OK, since
// OK is what brings the prompt up. WriteFrames supplies the multi-frame data files. The tests pump
// events after printing and only then read the PDF.
int PdfPages(const QString& path)
{
    QFile f(path);
    // -1 cannot be mistaken for a page count, so a PDF that was never written fails the
    // comparison.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Latin-1 maps each byte to one character, so binary streams in the PDF do not upset the
    // search.
    const QString text = QString::fromLatin1(f.readAll());
    // The lookahead skips the /Pages tree nodes: one /Type /Pages with two /Type /Page entries
    // counts as 2.
    return int(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
}

// Answers the next shown dialog other than `except` (file dialogs are not application-modal).
void AnswerNext(QWidget* except, std::function<void(QDialog*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, except, answer] {
        QDialog* d = nullptr;
        // Searches the visible top-level windows instead of asking for the active modal one; if
        // several qualify, the last in the list is taken.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog != except && dialog->isVisible())
                d = dialog;
        if (!d)
            return;
        timer->stop();
        timer->deleteLater();
        answer(d);
    });
    timer->start();
}

// The print dialog's answer: pages from..to (0: all), then the PDF prompt answered with path.
std::function<void(QDialog*)> PrintPages(int from, int to, const QString& path)
{
    // Captures by value, because the returned function runs after this call's arguments have gone.
    return [=](QDialog* d) {
        auto* dialog = dynamic_cast<fw::CPrintDialog*>(fw::CWnd::FromHandle(d));
        ASSERT_NE(dialog, nullptr);
        if (from > 0) {
            dialog->CheckRadioButton(fw::CPrintDialog::IDC_ALL, fw::CPrintDialog::IDC_PAGES, fw::CPrintDialog::IDC_PAGES);
            dialog->SetDlgItemInt(fw::CPrintDialog::IDC_FROM, from);
            dialog->SetDlgItemInt(fw::CPrintDialog::IDC_TO, to);
        } else {
            dialog->CheckRadioButton(fw::CPrintDialog::IDC_ALL, fw::CPrintDialog::IDC_PAGES, fw::CPrintDialog::IDC_ALL);
        }
        // The print dialog is excluded because it may still be visible when the timer fires, and
        // it must not be answered as the file prompt.
        AnswerNext(d, [path](QDialog* f) {
            auto* files = dynamic_cast<fw::CFileDialog*>(fw::CWnd::FromHandle(f));
            ASSERT_NE(files, nullptr);
            files->SetFileNameText(path);
            files->PressOK();
        });
        dialog->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
    };
}

} // namespace

class Printing : public ProgramFixture
{
protected:
    // Writes a file of 64 by 32 frames and returns its path, or an empty string if it cannot be
    // opened. The name is fixed, so a second call in the same test replaces the first file.
    QString WriteFrames(int frames)
    {
        FileHeader header;
        FileHeader::NewValues v;
        v.xdim = 64;
        v.ydim = 32;
        v.frames = std::uint32_t(frames);
        v.dataType = X_SHORT;
        v.swVersion = "3.1.0";
        header.InitNew(v);
        const QString path = folder.filePath(QStringLiteral("three.kxd"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
        QByteArray data(qsizetype(header.FrameBytes()) * frames, '\0');
        // Samples are two bytes wide, so the step of 2 fills the first byte of each and leaves the
        // second zero. The bytes run 0, 2, up to 198 and then start again at 0.
        for (int i = 0; i < data.size(); i += 2)
            data[i] = char(i % 200);
        f.write(data);
        return path;
    }
};

TEST_F(Printing, PagesTwoToThreeOfAThreeFrameWindowMakeATwoPagePdfAndKeepTheFrame)
{
    app->OpenDocumentFile(WriteFrames(3));
    Pump(50);
    auto* frame = dynamic_cast<CSplitFrame*>(MainFrame->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    // Taken before printing and compared afterwards, so a print run that leaves the window at
    // another position fails.
    const int before = frame->GetDispInfo()->GetCursorPixel();
    const QString pdf = folder.filePath(QStringLiteral("out.pdf"));
    EXPECT_TRUE(RunModal(MenuItem(fw::ID_FILE_PRINT), PrintPages(2, 3, pdf)));
    Pump(50);
    // The range includes both ends: 3 - 2 + 1 = 2 pages.
    EXPECT_EQ(PdfPages(pdf), 2);
    EXPECT_EQ(frame->GetDispInfo()->GetCursorPixel(), before);
}

TEST_F(Printing, APageRangeOutsideTheFramesIsRefusedAndTheDialogStays)
{
    app->OpenDocumentFile(WriteFrames(3));
    Pump(50);
    bool stayed = false;
    EXPECT_TRUE(RunModal(MenuItem(fw::ID_FILE_PRINT), [&](QDialog* d) {
        auto* dialog = dynamic_cast<fw::CPrintDialog*>(fw::CWnd::FromHandle(d));
        ASSERT_NE(dialog, nullptr);
        dialog->CheckRadioButton(fw::CPrintDialog::IDC_ALL, fw::CPrintDialog::IDC_PAGES, fw::CPrintDialog::IDC_PAGES);
        dialog->SetDlgItemInt(fw::CPrintDialog::IDC_FROM, 2);
        // The file has three frames, so an end page of 9 is out of range while the start page of 2
        // is valid.
        dialog->SetDlgItemInt(fw::CPrintDialog::IDC_TO, 9);
        dialog->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
        // SendMessage returns once OK has been handled, so visibility at this point shows whether
        // the range was refused. The reject that follows is needed to end the modal loop and let
        // RunModal return.
        stayed = d->isVisible();
        d->reject();
    }));
    EXPECT_TRUE(stayed);
    ASSERT_FALSE(boxes.Log().empty());
    EXPECT_TRUE(boxes.Log().back().text.contains(QStringLiteral("from 1 to 3")));
}

TEST_F(Printing, CtrlPAndTheToolbarButtonTakeTheSamePath)
{
    app->OpenDocumentFile(WriteFrames(3));
    Pump(50);
    QShortcut* ctrlP = nullptr;
    for (QShortcut* s : MainFrame->widget()->findChildren<QShortcut*>())
        if (s->key() == QKeySequence(QStringLiteral("Ctrl+P")))
            ctrlP = s;
    ASSERT_NE(ctrlP, nullptr);
    // RunModal takes an action, so the shortcut is wrapped in one whose trigger emits the
    // activated signal. That runs the shortcut's handler without a real key press.
    QAction viaKey;
    QObject::connect(&viaKey, &QAction::triggered, ctrlP, [ctrlP] { emit ctrlP->activated(); });
    int n = 0;
    for (QAction* way : {&viaKey, ToolButton(fw::ID_FILE_PRINT)}) {
        // Each route gets its own file, way0.pdf and way1.pdf, so the second cannot pass on the
        // output of the first.
        const QString pdf = folder.filePath(QStringLiteral("way%1.pdf").arg(n++));
        EXPECT_TRUE(RunModal(way, PrintPages(1, 1, pdf)));
        Pump(50);
        EXPECT_EQ(PdfPages(pdf), 1);
    }
}

TEST_F(Printing, APrintWindowPrintsItsTextAndThePreviewShowsAsManyPages)
{
    com::ComPtr<automation::CPrintWindow> window(new automation::CPrintWindow);
    ASSERT_EQ(window->OpenWindow(), com::S_OK);
    for (int line = 1; line <= 150; ++line)
        window->PrintLine(0, line, 0, QStringLiteral("line %1").arg(line));
    Pump(30);
    const QString pdf = folder.filePath(QStringLiteral("text.pdf"));
    EXPECT_TRUE(RunModal(MenuItem(fw::ID_FILE_PRINT), PrintPages(0, 0, pdf)));
    Pump(50);
    const int pages = PdfPages(pdf);
    // The preview check below needs a second page, or its Next click could not reach index 1.
    EXPECT_GT(pages, 1);
    int shown = -1;
    EXPECT_TRUE(RunModal(MenuItem(fw::ID_FILE_PRINT_PREVIEW), [&](QDialog* d) {
        auto* preview = dynamic_cast<fw::CPrintPreviewDlg*>(fw::CWnd::FromHandle(d));
        ASSERT_NE(preview, nullptr);
        // Read while the preview is open; the comparison with the printed page count comes after
        // it has closed.
        shown = preview->PageCount();
        preview->ClickControl(fw::CPrintPreviewDlg::IDC_NEXT);
        EXPECT_EQ(preview->CurrentIndex(), 1);
        preview->ClickControl(fw::CPrintPreviewDlg::IDC_ZOOM_IN);
        EXPECT_DOUBLE_EQ(preview->Zoom(), 0.5);
        preview->ClickControl(fw::CPrintPreviewDlg::IDC_CLOSE);
    }));
    EXPECT_EQ(shown, pages);
}

TEST_F(Printing, APrintedPictureIsStoredWithoutLossyCompression)
{
    // One bright pixel on a flat frame: a JPEG would put blocks around it.
    FileHeader header;
    FileHeader::NewValues v;
    v.xdim = 64;
    v.ydim = 64;
    v.frames = 1;
    v.dataType = X_SHORT;
    v.swVersion = "3.1.0";
    header.InitNew(v);
    const QString path = folder.filePath(QStringLiteral("spot.kxd"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
        std::vector<int16_t> pixels(64 * 64, 100);
        // Row 40, column 20 in row order: 40 * 64 + 20 = 2580.
        pixels[40 * 64 + 20] = 5000;
        // Two bytes per pixel: 4096 pixels make 8192 bytes.
        f.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * 2));
    }
    app->OpenDocumentFile(path);
    Pump(50);
    const QString pdf = folder.filePath(QStringLiteral("spot.pdf"));
    EXPECT_TRUE(RunModal(MenuItem(fw::ID_FILE_PRINT), PrintPages(0, 0, pdf)));
    Pump(50);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Without this check a PDF holding no picture at all would also pass the next one. DCTDecode
    // is the PDF name for the JPEG filter.
    EXPECT_TRUE(bytes.contains("/Subtype /Image")) << "no picture in the PDF";
    EXPECT_FALSE(bytes.contains("/DCTDecode")) << "the picture is JPEG-compressed";
}
