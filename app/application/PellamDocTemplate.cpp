// Data-document template.
#include "app/application/PellamDocTemplate.h"

#include "app/application/PellamApp.h"
#include "app/application/StartupHooks.h"
#include "documents/PellamDoc.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>

using namespace fw;

// Creates data documents and their windows, for new and for existing files. An open makes the
// document first, then its frame if it is to be visible, then fills the document from the path or
// the creation record, and runs the frame's first update last, once there is content. A new
// document takes its title from the creation record, else from the experiment settings' data file
// name, else from a running number.
IMPLEMENT_DYNAMIC(CPellamDocTemplate, CQVDocTemplate)

namespace {

const QString kFailedToCreate = QStringLiteral("Failed to create empty document.");

// The wait cursor for the length of a file open.
struct WaitCursor
{
    // The override cursor needs a GUI application, so under a plain core application, or none,
    // both ends do nothing. Qt stacks override cursors, hence exactly one restore for each set.
    WaitCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
};

} // namespace

CPellamDocTemplate::CPellamDocTemplate(UINT nIDResource, const QString& docStrings,
                                       const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                                       const CRuntimeClass* viewClass, int fileType)
    : CQVDocTemplate(nIDResource, docStrings, docClass, frameClass, viewClass), m_fileType(fileType)
{
}

// The document name is read from the experiment settings at each call; without an application,
// settings or a non-empty name the answer is FALSE, which sends SetDefaultTitle to its numbered
// title.
BOOL CPellamDocTemplate::GetDocString(QString& out, DocStringIndex index) const
{
    if (index != docName) return CQVDocTemplate::GetDocString(out, index);
    out.clear();
    CPellamApp* app = GetPellamApp();
    if (IExpSettingsObject* settings = app ? app->GetExpSettings() : nullptr) {
        QString name;
        if (settings->GetStringParam(EXP_DATFILENAME, name) == 0) out = name;
    }
    return out.isEmpty() ? FALSE : TRUE;
}

void CPellamDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible)
{
    if (auto* data = dynamic_cast<CPellamDoc*>(doc)) data->UpdateFrameSize();
    if (!frame || !makeVisible) return;
    // The hook hears of a split frame before the base class runs the first update.
    if (frame->IsKindOf(CRuntimeClass::FromName("CSplitFrame")) && StartupHooks::Get().notifyNewWindow)
        StartupHooks::Get().notifyNewWindow(frame);
    CQVDocTemplate::InitialUpdateFrame(frame, doc, makeVisible);
}

void CPellamDocTemplate::SetDefaultTitle(CDocument* doc)
{
    QString title;
    // The count rises only when this fallback is used: from 2 it gives "Untitled3".
    if (!GetDocString(title, docName) || title.isEmpty())
        title = QStringLiteral("Untitled%1").arg(++m_nUntitledCount);
    doc->SetTitle(title);
}

CDocument* CPellamDocTemplate::OpenDocumentFile(const QString& path, BOOL makeVisible)
{
    return OpenDocumentFile(path, makeVisible, nullptr, FALSE);
}

CDocument* CPellamDocTemplate::OpenDocumentFile(const QString& path, BOOL makeVisible,
                                                const NewFileInfo* openInfo, BOOL)
{
    CDocument* doc = CreateNewDocument();
    if (!doc) {
        AfxMessageBox(kFailedToCreate, MB_ICONEXCLAMATION);
        return nullptr;
    }
    const BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE; // a failed frame must not take the document with it
    CFrameWnd* frame = nullptr;
    if (makeVisible) {
        frame = CreateNewFrame(doc, nullptr);
        if (!frame) {
            AfxMessageBox(kFailedToCreate, MB_ICONEXCLAMATION);
            delete doc;
            return nullptr;
        }
    }
    // Restored before the later steps can fail, because with a frame the failure path leaves
    // deleting the document to the closing of its last view.
    doc->m_bAutoDelete = autoDelete;
    auto fail = [&]() -> CDocument* {
        if (frame)
            frame->DestroyWindow(); // the last view going closes the document
        else
            delete doc;
        return nullptr;
    };

    if (path.isEmpty()) {
        if (openInfo) {
            const QString name = openInfo->name.isEmpty() ? QStringLiteral("Untitled") : openInfo->name;
            // Only the last path part becomes the title: "data/run1.kxd" gives "run1.kxd", cut at
            // 256 characters.
            doc->SetTitle(QFileInfo(name).fileName().left(256));
        } else {
            SetDefaultTitle(doc);
        }
        if (!makeVisible && !openInfo) doc->m_bEmbedded = TRUE;
        auto* data = dynamic_cast<CPellamDoc*>(doc);
        if (data ? !data->CreateNewFile(openInfo) : !doc->OnNewDocument()) return fail();
    } else {
        WaitCursor wait;
        if (!doc->OnOpenDocument(path)) return fail();
        // Set only after a successful load, so a file that failed to open is not listed as recent.
        doc->SetPathName(path); // also the recent-file list
    }
    if (frame) InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}
