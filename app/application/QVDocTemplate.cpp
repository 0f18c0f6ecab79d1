// Template choice by extension and close-all that spares a recording macro.
#include "app/application/QVDocTemplate.h"

#include "app/application/PellamDocMgr.h"
#include "app/application/StartupHooks.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/WinApp.h"

#include <QFileInfo>

using namespace fw;

// Rates how well a path fits this template and closes its documents on request. MatchDocType looks
// for an already open document first, then compares extensions, and falls back on the document
// manager's file type for a name without a dot.
IMPLEMENT_DYNAMIC(CQVDocTemplate, CMultiDocTemplate)

CQVDocTemplate::CQVDocTemplate(UINT nIDResource, const QString& docStrings, const CRuntimeClass* docClass,
                               const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
    : CMultiDocTemplate(nIDResource, docStrings, docClass, frameClass, viewClass)
{
}

CDocTemplate::Confidence CQVDocTemplate::MatchDocType(const QString& path, CDocument*& matched)
{
    matched = nullptr;
    const QString full = QFileInfo(path).absoluteFilePath();
    for (CDocument* doc : GetDocuments()) {
        // A document that has no path yet is compared by its title, resolved against the current
        // directory.
        const QString docPath =
            doc->GetPathName().isEmpty() ? QFileInfo(doc->GetTitle()).absoluteFilePath() : doc->GetPathName();
        if (docPath == full) {
            matched = doc;
            return yesAlreadyOpen;
        }
    }
    QString ext;
    if (!GetDocString(ext, filterExt) || ext.isEmpty()) return yesAttemptForeign;
    // Only the file name is searched, so a dot in a folder name is not taken for an extension.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        // No extension: the template of the default data-file type takes it; the content is never sniffed.
        auto* manager = dynamic_cast<CPellamDocMgr*>(AfxGetApp() ? AfxGetApp()->GetDocManager() : nullptr);
        const int wanted = manager ? manager->GetFileType() : 1;
        // Type 0 never matches here, even if the wanted type were 0.
        return GetFileType() != 0 && GetFileType() == wanted ? yesAttemptNative : yesAttemptForeign;
    }
    // The dot is part of the comparison: "a.b.TIF" yields ".TIF", which fits ".tif".
    return name.mid(dot).compare(ext, Qt::CaseInsensitive) == 0 ? yesAttemptNative : yesAttemptForeign;
}

void CQVDocTemplate::CloseAllDocuments(BOOL)
{
    const auto& keep = StartupHooks::Get().keepOpenOnCloseAll;
    const std::vector<CDocument*> docs = GetDocuments(); // closing changes the list
    for (CDocument* doc : docs) {
        // An empty hook keeps nothing open.
        if (keep && keep(doc)) continue;
        doc->OnCloseDocument();
    }
}
