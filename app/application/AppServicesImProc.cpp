// The main frame's side of the image-processing sheet: its parent, the hidden start, the
// active data window's region for the input page, opening data files by name, the Process
// menu's enable flags, the "Image Processing" registry subkey and the file prompts.
// User-interface thread.
#include "app/application/PellamApp.h"
#include "app/application/PellamDocMgr.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "automation/server/PellamObjectFactory.h"
#include "display/DispInfo.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "hardware/CommandEnable.h"
#include "platform/win32/Registry.h"
#include "processing/improc/ImProcHost.h"
#include "processing/improc/psPhotonEstimation.h"
#include "ui/RegistryHelpers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace appsvc {

namespace {

// Answers the image-processing sheet's requests by looking up the application and the main frame
// anew on each call, so nothing here caches a window or document. InstallImProcHost hands out the
// one static host object and registers the script creators; RemoveImProcHost undoes both. In
// between, registry calls go through two shared helpers that differ in opening or creating the
// key, and region, file and prompt calls are forwarded to the active window or the document
// manager. Where the application or main frame is missing, the lookups return null, false or an
// empty string.
constexpr const char* kSubkey = "Image Processing";

class AppImProcHost : public IImProcHost
{
public:
    fw::CWnd* MainWindow() override { return MainFrame; }

    bool IsHidden() override
    {
        CPellamApp* app = GetPellamApp();
        // A main frame that has no window yet counts as not hidden, and a hidden start stops
        // counting once the window has been shown.
        return app && app->StartedHidden() && MainFrame && MainFrame->GetSafeHwnd() &&
               !MainFrame->GetSafeHwnd()->isVisible();
    }

    bool ActiveRegion(ImProcRegion& out) override
    {
        auto* frame = MainFrame ? dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow()) : nullptr;
        CPellamDoc* doc = frame ? frame->GetDataDocument() : nullptr;
        CDispInfo* state = frame ? frame->DisplayState() : nullptr;
        if (!doc || !state) return false;
        int32_t x = 0, y = 0;
        doc->GetParam(DM_XDIM, x);
        doc->GetParam(DM_YDIM, y);
        out.document = doc;
        out.xStart = 1;
        out.xEnd = x;
        out.yStart = 1;
        out.yEnd = y;
        // Frames count from 1 here, so a cursor index of 0 or below gives frame 1.
        out.frame = std::max(state->Cursor().indexZ, 1);
        if (state->GetRoiBoxOn()) {
            const CDRect& box = state->Roi().box;
            // The box may have been dragged from any corner, so min and max put the edges in order
            // before rounding to whole pixels. With left 40.6 and right 10.4, xStart becomes 10
            // and xEnd 41. A start that rounds to 0 or below is raised to 1.
            out.xStart = std::max(int32_t(std::lround(std::min(box.left, box.right))), 1);
            out.xEnd = int32_t(std::lround(std::max(box.left, box.right)));
            out.yStart = std::max(int32_t(std::lround(std::min(box.top, box.bottom))), 1);
            out.yEnd = int32_t(std::lround(std::max(box.top, box.bottom)));
        }
        out.accepted = true;
        return true;
    }

    CPellamDoc* OpenDataDocument(const QString& path) override
    {
        CPellamApp* app = GetPellamApp();
        // Null covers a missing application, an open that gave no document, and a document that is
        // not a CPellamDoc.
        return app ? dynamic_cast<CPellamDoc*>(app->OpenDocumentFileEx(path, FALSE, nullptr, FALSE))
                   : nullptr;
    }

    void CloseDocument(CPellamDoc* document) override
    {
        if (document) document->OnCloseDocument();
    }

    // The leading :: is needed: without it the name would resolve to this member and the call
    // would recurse.
    void SetCommandEnable(uint32_t commandId, bool enable) override { ::SetCommandEnable(commandId, enable); }

    bool ReadPhotonRegistryValue(const char* name, uint32_t size, void* data) override
    {
        return Read("Photon Estimation", name, size, data);
    }

    bool ReadRegistryValue(const char* name, uint32_t size, void* data) override
    {
        return Read(kSubkey, name, size, data);
    }

    static bool Read(const char* subkey, const char* name, uint32_t size, void* data)
    {
        win32::HKEY key = nullptr;
        if (!OpenPellamRegistryKey(&key, subkey)) return false;
        // The result is held so that the key is closed whether or not the read worked.
        const bool ok = ReadRegistryData(key, name, size, data, false);
        win32::RegCloseKey(key);
        return ok;
    }

    void WritePhotonRegistryValue(const char* name, uint32_t size, const void* data) override
    {
        Write("Photon Estimation", name, size, data);
    }

    void WriteRegistryValue(const char* name, uint32_t size, const void* data) override
    {
        Write(kSubkey, name, size, data);
    }

    static void Write(const char* subkey, const char* name, uint32_t size, const void* data)
    {
        win32::HKEY key = nullptr;
        if (!CreatePellamRegistryKey(&key, subkey)) return;
        WriteRegistryData(key, name, size, data, false);
        win32::RegCloseKey(key);
    }

    QString BrowseFile(bool open, const QString& title, const QString& initial) override
    {
        CPellamApp* app = GetPellamApp();
        CPellamDocMgr* manager = app ? app->GetPellamDocMgr() : nullptr;
        // The prompt edits this copy in place, so the initial name goes in and the chosen one
        // comes out; a refused prompt discards it.
        QString name = initial;
        if (!manager || !manager->DoPromptFileName(name, title, 0, open ? TRUE : FALSE, nullptr))
            return QString();
        return name;
    }
};

AppImProcHost g_host;

// The photon-estimation sheet and its two pages alone, for scripts.
const std::pair<const char*, com::HRESULT (*)(com::ComPtr<com::Dispatch>&)> kPhotonClasses[] = {
    {"Pellam32.psPhotonEstimation", CreatePhotonEstimationObject},
    {"Pellam32.ppPESetup", CreatePESetupObject},
    {"Pellam32.ppLookUpTable", CreateLookUpTableObject},
};

} // namespace

void InstallImProcHost()
{
    SetImProcHost(&g_host);
    for (const auto& [progId, creator] : kPhotonClasses)
        automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(progId), creator);
}

void RemoveImProcHost()
{
    // Script creators go first, so none stays registered once the host pointer is cleared.
    for (const auto& [progId, creator] : kPhotonClasses)
        automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(progId), nullptr);
    SetImProcHost(nullptr);
}

} // namespace appsvc
