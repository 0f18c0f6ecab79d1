// Document manager: template choice, open-once, prompts and the default type.
#include "app/application/PellamDocMgr.h"

#include "app/application/PellamApp.h"
#include "app/application/PellamDocTemplate.h"
#include "app/mainframe/DisplayLayoutHost.h"
#include "app/mainframe/MainFrame.h"
#include "display/GrafState.h"
#include "documents/DocHost.h"
#include "documents/FileFormat.h"
#include "documents/PellamDoc.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/View.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/CLocale.h"
#include "ui/AppStrings.h"
#include "ui/MacroRecorder.h"

#include <QFileInfo>
#include <algorithm>

using namespace fw;

namespace {

constexpr int kMaxPath = 260;

CPellamDocMgr::FilePrompt& Prompt()
{
    static CPellamDocMgr::FilePrompt prompt;
    return prompt;
}

// The platform's dialog, unless boxes are answered by policy or suppressed (then: cancel).
// The program's own file dialog with its panels; cancel while message boxes
// are answered by policy or suppressed (tests); a hidden program still asks.
int ShowFileDialog(QStringList& names, BOOL openDialog, const QStringList& filters, int initialFilter,
                   const QString& title, DWORD flags, CDispInfo* displayDefaults, SaveRangeRecord* range)
{
    if (MessageBoxService::IsPolicyActive() || MessageBoxService::IsSuppressed()) return 0;
    if (MessageBoxService::IsHiddenMode()) {
        // Said (unseen), so the client whose call needed a name learns why it failed.
        AfxMessageBox(QStringLiteral("No file name was asked for: a hidden program shows no dialog."),
                      MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    CDocFileDialog dialog(openDialog != FALSE, names.value(0), flags, displayDefaults, range);
    std::vector<CFileDialog::Filter> list;
    for (const QString& f : filters) {
        const qsizetype open = f.lastIndexOf(QLatin1String(" ("));
        QString pattern = open >= 0 ? f.mid(open + 2).chopped(1) : QStringLiteral("*");
        list.push_back({f, pattern});
    }
    dialog.SetFilters(std::move(list));
    dialog.m_ofn.lpstrTitle = title;
    dialog.m_ofn.nFilterIndex = static_cast<DWORD>(std::max(initialFilter, 1));
    if (dialog.DoModal() != IDOK) return 0;
    if (openDialog) appsvc::PendingOpenDisplaySettings() = dialog.TakeDisplaySettings();
    dialog.RecordChoice();
    names = dialog.GetPathNames();
    return static_cast<int>(dialog.m_ofn.nFilterIndex);
}

QString ProfileSection()
{
    return app::LoadAppString(app::IDS_PREFERENCES_SECTION);
}
QString ProfileEntry()
{
    return app::LoadAppString(app::IDS_DEFAULT_FILE_TYPE_ENTRY);
}

// Quotes, length and links taken off a path as a shell hands it over.
QString CleanPath(QString path)
{
    if (path.startsWith(QLatin1Char('"'))) path.remove(0, 1);
    path = path.left(kMaxPath);
    const qsizetype quote = path.lastIndexOf(QLatin1Char('"'));
    if (quote >= 0) path.truncate(quote);
    QFileInfo info(path);
    if (info.isSymLink()) info = QFileInfo(info.symLinkTarget());
    return info.absoluteFilePath();
}

} // namespace

CPellamDocMgr::CPellamDocMgr() = default;

CPellamDocMgr::~CPellamDocMgr()
{
    SaveDefaultFileType();
}

void CPellamDocMgr::SetFilePrompt(FilePrompt prompt)
{
    Prompt() = std::move(prompt);
}

CDocument* CPellamDocMgr::OpenDocumentFile(const QString& path, BOOL makeVisible)
{
    return OpenDocumentFile(path, makeVisible, nullptr, FALSE);
}

CDocument* CPellamDocMgr::OpenDocumentFile(const QString& path, BOOL makeVisible, const NewFileInfo* openInfo)
{
    return OpenDocumentFile(path, makeVisible, openInfo, FALSE);
}

CDocument* CPellamDocMgr::OpenDocumentFile(const QString& pathIn, BOOL makeVisible,
                                           const NewFileInfo* openInfo, BOOL flag)
{
    bool untitled = false;
    QString path = pathIn;
    if (path.isEmpty()) {
        untitled = true;
        if (openInfo && !openInfo->name.isEmpty()) path = openInfo->name;
    }
    QString full;
    if (!path.isEmpty()) full = CleanPath(path);
    // A name that is no file but the title of an open, unsaved data document (a run or
    // a result not saved yet) means that document: processing and scripts name their
    // input, whether or not it was saved.
    if (!untitled && !QFileInfo::exists(full))
        if (CDocument* unsaved = FindUnsavedDataDocument(pathIn)) return unsaved;

    CDocTemplate* best = nullptr;
    CDocument* open = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    for (CDocTemplate* t : m_templateList) {
        CDocument* matched = nullptr;
        const CDocTemplate::Confidence c = t->MatchDocType(full, matched);
        if (c > bestMatch) {
            bestMatch = c;
            best = t;
            if (c == CDocTemplate::yesAlreadyOpen) open = matched;
        }
        if (c == CDocTemplate::yesAlreadyOpen) break;
    }
    // A named file that cannot be opened is named in the message.
    auto about = [&](const QString& text) { return full.isEmpty() ? text : AboutFile(full, text); };
    if (bestMatch == CDocTemplate::yesAttemptForeign && !open) {
        AfxMessageBox(about(QStringLiteral("Unable to open file (invalid file extension).")),
                      MB_ICONEXCLAMATION);
        return nullptr;
    }
    if (open) {
        if (untitled) {
            // A new document replaces the open one of that name: its changes are asked for first.
            if (open->IsModified() && !open->SaveModified()) return nullptr;
            open->OnCloseDocument();
        } else {
            // File > Open of a file already open (a run's background file) while recording:
            // a later line may name it, so a document no line has declared yet records its Open.
            if (auto* data = dynamic_cast<CPellamDoc*>(open);
                data && ui::IsMacroRecording() && DocHost::Get().IsInFileCommand() &&
                !ui::IsDeclaredInRecording(data->ObjectVariable()))
                data->RecordOpen();
            if (makeVisible) {
                if (CView* view = open->GetFirstView()) {
                    if (CFrameWnd* frame = view->GetParentFrame()) {
                        frame->ActivateFrame();
                        // A hidden main window stays hidden: a hidden program shows nothing.
                        CWnd* main = AfxGetMainWnd();
                        if (main && frame != main && main->IsWindowVisible())
                            if (auto* mainFrame = dynamic_cast<CFrameWnd*>(main)) mainFrame->ActivateFrame();
                    }
                }
            }
            return open;
        }
    }
    if (!best) {
        AfxMessageBox(about(QStringLiteral("Failed to open document.")), MB_ICONEXCLAMATION);
        return nullptr;
    }
    if (auto* data = dynamic_cast<CPellamDocTemplate*>(best))
        return data->OpenDocumentFile(untitled ? QString() : full, makeVisible, openInfo, flag);
    return best->OpenDocumentFile(untitled ? QString() : full, makeVisible);
}

QStringList CPellamDocMgr::BuildPromptFilters(CDocTemplate* only, BOOL openDialog, int* initialFilter,
                                              QString* defaultExt, std::vector<int>* types,
                                              bool exports) const
{
    if (types) types->clear();
    QStringList filters;
    if (initialFilter) *initialFilter = 1;
    auto add = [&](const QString& name, const QString& ext, int type, bool initial) {
        filters << QStringLiteral("%1 (*%2)").arg(name, ext);
        if (types) types->push_back(type);
        if (initial) {
            if (initialFilter) *initialFilter = static_cast<int>(filters.size());
            if (defaultExt) *defaultExt = ext;
        }
    };
    auto addTemplate = [&](CDocTemplate* t) {
        QString name, ext;
        if (!t->GetDocString(name, CDocTemplate::filterName) ||
            !t->GetDocString(ext, CDocTemplate::filterExt))
            return;
        auto* q = dynamic_cast<CQVDocTemplate*>(t);
        const int type = q ? q->GetFileType() : 0;
        add(name.section(QLatin1String(" ("), 0, 0), ext, type, only || (type != 0 && type == m_fileType));
    };
    if (only) {
        addTemplate(only);
    } else if (openDialog) {
        for (CDocTemplate* t : m_templateList)
            addTemplate(t);
    } else {
        for (const FileFormat& f : FileFormat::All())
            if (f.IsListed(exports)) add(f.FilterName(), f.Extension(), f.type, f.type == m_fileType);
    }
    filters << QStringLiteral("All Files (*)");
    if (types) types->push_back(0);
    return filters;
}

int CPellamDocMgr::DoPromptFileName(QStringList& names, unsigned titleId, DWORD setFlags, DWORD clearFlags,
                                    BOOL openDialog, CDocTemplate* docTemplate)
{
    return DoPromptFileName(names, titleId, setFlags, clearFlags, openDialog, docTemplate, nullptr, nullptr);
}

int CPellamDocMgr::DoPromptFileName(QStringList& names, unsigned titleId, DWORD setFlags, DWORD clearFlags,
                                    BOOL openDialog, CDocTemplate* docTemplate, CDispInfo* displayDefaults,
                                    SaveRangeRecord* range)
{
    const DWORD flags = ((OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT) | setFlags) & ~clearFlags;
    QString title = app::LoadAppString(titleId);
    if (title.isEmpty()) title = openDialog ? QStringLiteral("Open") : QStringLiteral("Save As");
    return PromptNames(names, title, flags, openDialog, docTemplate, displayDefaults, range);
}

BOOL CPellamDocMgr::DoPromptFileName(QString& fileName, const QString& title, DWORD flags,
                                     BOOL openFileDialog, CDocTemplate* docTemplate, int* chosenType)
{
    // Answers installed for the framework's own prompt keep working where the
    // program's prompt has none and no dialog may be shown.
    if (!Prompt() && (MessageBoxService::IsPolicyActive() || MessageBoxService::IsSuppressed()))
        return CDocManager::DoPromptFileName(fileName, title, flags, openFileDialog, docTemplate, chosenType);
    QStringList names{fileName};
    if (!PromptNames(names, title, (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT) | flags, openFileDialog,
                     docTemplate, nullptr, nullptr, chosenType))
        return FALSE;
    fileName = names.value(0);
    return TRUE;
}

int CPellamDocMgr::PromptNames(QStringList& names, const QString& title, DWORD flags, BOOL openDialog,
                               CDocTemplate* docTemplate, CDispInfo* displayDefaults, SaveRangeRecord* range,
                               int* chosenType)
{
    int initialFilter = 1;
    QString defaultExt;
    std::vector<int> types;
    // A caller that takes the chosen type can write an export format too.
    const QStringList filters = BuildPromptFilters(docTemplate, openDialog, &initialFilter, &defaultExt,
                                                   &types, chosenType != nullptr);
    if (chosenType) *chosenType = 0;
    QStringList chosen = names.isEmpty() ? QStringList() : QStringList{names.first()};
    const int index = Prompt() ? Prompt()(chosen, openDialog, filters, initialFilter, title)
                               : ShowFileDialog(chosen, openDialog, filters, initialFilter, title, flags,
                                                displayDefaults, range);
    if (index <= 0) return 0;
    names = chosen;
    // The filter's format decides the type, so a save writes what was chosen.
    if (chosenType && index <= static_cast<int>(types.size()))
        *chosenType = types[static_cast<std::size_t>(index - 1)];
    // Only the all-files entry of a list of every template lies above the template count.
    return index > static_cast<int>(m_templateList.size()) ? initialFilter : index;
}

void CPellamDocMgr::OnFileOpen()
{
    QStringList names;
    // The open panel's choice goes into the display defaults the new windows take.
    appsvc::PendingOpenDisplaySettings().reset();
    if (!DoPromptFileName(names, 0, OFN_FILEMUSTEXIST, 0, TRUE, nullptr, ::GetGrafState(), nullptr)) return;
    const std::unique_ptr<CDispInfo> settings = std::move(appsvc::PendingOpenDisplaySettings());
    OpenWithDisplaySettings(names, settings.get());
}

void CPellamDocMgr::OpenWithDisplaySettings(const QStringList& names, const CDispInfo* settings)
{
    CWinApp* app = AfxGetApp();
    CGrafState* defaults = ::GetGrafState();
    // The panel's layout settings are the defaults while the chosen files open; the
    // panel's own choice of picture type and auto-select still holds.
    std::unique_ptr<CDispInfo> saved;
    if (settings && defaults) {
        saved = std::make_unique<CDispInfo>();
        saved->CopyFrom(defaults, true);
        defaults->CopyFrom(settings, true);
        defaults->m_pictureType = saved->m_pictureType;
        defaults->m_autoSelect = saved->m_autoSelect;
        defaults->IsImage();
    }
    // Chosen together, opened from the last to the first; a failure stops the rest.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        if (!app || !app->OpenDocumentFile(*it)) break;
    if (saved) {
        defaults->CopyFrom(saved.get(), true);
        if (settings->m_saveAsDefault) defaults->CopyFrom(settings, false);
    }
}

CDocument* CPellamDocMgr::FindUnsavedDataDocument(const QString& title) const
{
    if (title.isEmpty()) return nullptr;
    for (CDocTemplate* t : m_templateList) {
        if (!dynamic_cast<CPellamDocTemplate*>(t)) continue;
        for (CDocument* doc : t->GetDocuments())
            if (doc->GetPathName().isEmpty() && doc->GetTitle() == title) return doc;
    }
    return nullptr;
}

QString CPellamDocMgr::GetDefaultExtension() const
{
    return FileFormat::Find(FileFormat::IsDataFileType(m_fileType) ? m_fileType : int{dt_KXD})->Extension();
}

CPellamDoc* CPellamDocMgr::FindOpenDataDocument(const QString& path) const
{
    return FileFormat::IsDataFileType(m_fileType) ? CPellamDoc::FindOpenDocumentByPath(path) : nullptr;
}

CDocTemplate* CPellamDocMgr::FindTemplate(const QString& fileTypeId) const
{
    for (CDocTemplate* t : m_templateList) {
        QString id;
        if (t->GetDocString(id, CDocTemplate::regFileTypeId) &&
            id.compare(fileTypeId, Qt::CaseInsensitive) == 0)
            return t;
    }
    return nullptr;
}

void CPellamDocMgr::LoadDefaultFileType()
{
    CWinApp* app = AfxGetApp();
    const QString text = app ? app->GetProfileString(ProfileSection(), ProfileEntry()) : QString();
    // Only the types the data templates write can be in force: anything else stored
    // (a damaged profile, a later version's type) would refuse every new data file.
    const long stored = text.isEmpty() ? long{dt_KXD} : win32::AtolC(text.toStdString());
    const bool usable =
        stored == static_cast<int>(stored) && FileFormat::IsDataFileType(static_cast<int>(stored));
    m_fileType = usable ? static_cast<int>(stored) : int{dt_KXD};
}

void CPellamDocMgr::SaveDefaultFileType() const
{
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileString(ProfileSection(), ProfileEntry(), QString::number(m_fileType));
}
