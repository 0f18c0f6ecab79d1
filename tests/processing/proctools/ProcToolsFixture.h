// Helpers of the processing-tool tests in the program: native fixture files written
// directly, and the pixels of an open result document.
#pragma once

#include "automation/macros/MacroDoc.h"
#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/MacroRecorder.h"

#include <functional>

namespace program_test {

// A native file of w x h x frames pixels of one type, pixel(f, i) at index i of frame f.
inline QString WriteFile(const QTemporaryDir& folder, const QString& name, int w, int h, int frames, int32_t type,
                  const std::function<double(int, int)>& pixel)
{
    FileHeader header;
    FileHeader::NewValues v;
    v.xdim = uint16_t(w);
    v.ydim = uint16_t(h);
    v.frames = uint32_t(frames);
    v.dataType = type;
    v.swVersion = "test";
    header.InitNew(v);
    const QString path = folder.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
    for (int fr = 1; fr <= frames; ++fr)
        for (int i = 0; i < w * h; ++i) {
            const double p = pixel(fr, i);
            if (type == X_FLOAT) {
                const float x = float(p);
                f.write(reinterpret_cast<const char*>(&x), 4);
            } else {
                const uint16_t x = uint16_t(p);
                f.write(reinterpret_cast<const char*>(&x), 2);
            }
        }
    return path;
}

// Every pixel of every frame of the open document of path, frame after frame.
inline std::vector<double> OpenPixels(const QString& path)
{
    std::vector<double> out;
    CPellamDoc* d = CPellamDoc::FindOpenDocumentByPath(path);
    if (!d) return out;
    int32_t x = 0, y = 0, n = 0;
    d->GetParam(DM_XDIM, x);
    d->GetParam(DM_YDIM, y);
    d->GetParam(DM_NUMFRAMES, n);
    for (int f = 1; f <= n; ++f) {
        CDataBlock* block = d->GetFramePointer(uint32_t(f), FALSE);
        for (int i = 0; i < x * y; ++i) out.push_back(GetPixel(block, i % x + 1, i / x + 1));
    }
    return out;
}

// The main frame's update answer for a command, as a menu or toolbar would ask it.
inline bool CommandEnabledNow(fw::UINT id)
{
    fw::CCmdUI state;
    state.m_nID = id;
    return MainFrame->OnCmdMsg(id, fw::CN_UPDATE_COMMAND_UI, &state, nullptr) && state.m_bEnabled;
}

// Ends the recording and answers its lines without their indent, each ended by "\n";
// empty when nothing was being recorded.
inline QString StopRecordingLines()
{
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    QString body;
    if (macro)
        for (const QString& line : macro->GetText().split(QLatin1Char('\n'))) body += line.trimmed() + QLatin1Char('\n');
    ui::OnStopRecording();
    return body;
}

} // namespace program_test
