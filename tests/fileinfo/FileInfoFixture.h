// The program with native files whose headers a test writes field by field, the
// file-information sheet opened from the File menu, and the text its pages send to
// their print window.
#pragma once

#include "app/datawindow/SplitFrame.h"
#include "documents/CalibRecord.h"
#include "documents/DmCmd.h"
#include "documents/HeaderParams.h"
#include "documents/PellamDoc.h"
#include "documents/PrintDoc.h"
#include "documents/PrintView.h"
#include "fileinfo/FInfoPages.h"
#include "fileinfo/FileInfo.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/FrameWnd.h"
#include "tests/app/mainframe/periphery/PeripheryFixture.h"
#include <QPushButton>

#include <QFile>
#include <functional>

namespace fileinfo_test {

using periphery_test::Pump;

struct Field {
    std::int32_t id;
    double value;
};

class FileInfoTest : public periphery_test::ProgramFixture
{
protected:
    void TearDown() override
    {
        if (MainFrame && MainFrame->m_fileInfoSheet) {
            MainFrame->m_fileInfoSheet->DestroyWindow();
            Pump(20);
        }
        ProgramFixture::TearDown();
    }

    // A 8 x 4 native file of one frame with the fields set (whole numbers unless the id
    // is a double field) and the header then edited further.
    QString WriteFile(const QString& name, std::initializer_list<Field> fields,
                      const std::function<void(FileHeader&)>& edit = {})
    {
        FileHeader header;
        FileHeader::NewValues v;
        v.xdim = 8;
        v.ydim = 4;
        v.frames = 1;
        v.dataType = X_SHORT;
        v.swVersion = "3.1.0";
        header.InitNew(v);
        for (const Field& f : fields) {
            if (HeaderParams::KindOf(f.id) == HeaderParams::ParamKind::Real)
                HeaderParams::SetParamDouble(header, f.id, f.value, 0);
            else
                HeaderParams::SetParam(header, f.id, std::int32_t(f.value), 0);
        }
        if (edit)
            edit(header);
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
        file.write(QByteArray(qsizetype(header.FrameBytes()), '\0'));
        return path;
    }

    // The record into the header's calibration fields (pairs and coefficients past the
    // header's arrays are refused by it, the counts are stored as given).
    static void SetCalibration(FileHeader& h, const CalibRecord& r)
    {
        auto label = [](const std::array<char, CalibRecord::kLabelWidth>& text) {
            return std::string_view(text.data(), ::strnlen(text.data(), text.size()));
        };
        HeaderParams::SetParamDouble(h, DM_xCAL_OFFSET, r.offset, 0);
        HeaderParams::SetParamDouble(h, DM_xCAL_FACTOR, r.factor, 0);
        HeaderParams::SetParam(h, DM_xCAL_CURR_UNIT, r.displayUnit, 0);
        HeaderParams::SetParamString(h, DM_xCAL_STRING, label(r.unitLabel), CalibRecord::kLabelWidth);
        HeaderParams::SetParamString(h, DM_xCAL_FILE_LABEL, label(r.calibLabel), CalibRecord::kLabelWidth);
        HeaderParams::SetParam(h, DM_xCAL_INPUT_UNIT, r.inputUnit, 0);
        HeaderParams::SetParam(h, DM_xCAL_VALID, r.valid, 0);
        HeaderParams::SetParam(h, DM_xCAL_POLYNOM_ORDER, r.order, 0);
        HeaderParams::SetParam(h, DM_xCAL_CALIB_COUNT, r.pairCount, 0);
        HeaderParams::SetParamDouble(h, DM_xCAL_LASERLINE, r.laserLine, 0);
        for (int16_t i = 0; i < CalibRecord::kMaxPairs; ++i) {
            HeaderParams::SetParamDouble(h, DM_xCAL_PXL_POS, r.pixelPos[std::size_t(i)], i);
            HeaderParams::SetParamDouble(h, DM_xCAL_PXL_VAL, r.pixelVal[std::size_t(i)], i);
        }
        for (int16_t i = 0; i < CalibRecord::kCoefficients; ++i)
            HeaderParams::SetParamDouble(h, DM_xCAL_COEFFS, r.coeffs[std::size_t(i)], i);
    }

    // Waits for the window's activation to reach the sheet, not for a fixed time: on a
    // loaded machine 30 ms can pass before the posted refresh is served.
    fw::CDocument* Open(const QString& path)
    {
        fw::CDocument* doc = app->OpenDocumentFile(path);
        program_test::PumpUntil(
            [doc] {
                auto* frame = MainFrame ? dynamic_cast<CSplitFrame*>(MainFrame->MDIGetActive()) : nullptr;
                if (!doc || !frame || static_cast<fw::CDocument*>(frame->GetDataDocument()) != doc)
                    return false;
                auto* sheet = MainFrame->m_fileInfoSheet ? dynamic_cast<app::CFileInfo*>(MainFrame->m_fileInfoSheet)
                                                         : nullptr;
                return !sheet || static_cast<fw::CDocument*>(sheet->CurrentDocument()) == doc;
            },
            5000);
        Pump(30);
        return doc;
    }

    // File > File Information... ; the sheet it made, or null.
    app::CFileInfo* OpenSheet()
    {
        QAction* item = MenuItem(app::CFileInfo::kCommand);
        if (!item || !item->isEnabled())
            return nullptr;
        item->trigger();
        Pump(30);
        return dynamic_cast<app::CFileInfo*>(MainFrame->m_fileInfoSheet);
    }

    static QString Value(app::CFileInfo* sheet, app::CFileInfo::Entry entry, fw::UINT id)
    {
        return sheet->Page(entry)->GetDlgItemText(id);
    }
    static bool Shown(app::CFileInfo* sheet, app::CFileInfo::Entry entry, fw::UINT id)
    {
        fw::CWnd* w = sheet->Page(entry)->GetDlgItem(id);
        return w && w->GetSafeHwnd() && !w->GetSafeHwnd()->isHidden();
    }

    // The text of the print window titled as the sheet's, empty when there is none.
    static QString PrintText(app::CFileInfo* sheet)
    {
        for (int i = 0; i < documents::CPrintView::GetViewCount(); ++i) {
            documents::CPrintView* view = documents::CPrintView::GetViewAt(i);
            fw::CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
            if (frame && frame->GetWindowText() == sheet->PrintWindowTitle())
                return view->GetRichEditCtrl().GetText().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        }
        return {};
    }

    // What one page's "Send Data To Print Window" adds, heading included.
    static QString Export(app::CFileInfo* sheet, app::CFileInfo::Entry entry)
    {
        const QString before = PrintText(sheet);
        sheet->Page(entry)->SendToPrintWindow();
        Pump(5);
        QString added = PrintText(sheet);
        added = added.startsWith(before) ? added.mid(before.size()) : added;
        // A new window starts with the file's heading.
        const QString heading = QStringLiteral("\nFile Information For %1\n").arg(sheet->FileName());
        return added.startsWith(heading) ? added.mid(heading.size()) : added;
    }
};

} // namespace fileinfo_test
