// The file dialog over QFileDialog: filters, checks of the chosen names through the
// program's message boxes, the extra panel and the type-change hook.
#include "platform/framework/dialogs/FileDialog.h"

#include "platform/framework/dialogs/MessageBox.h"
#include "platform/gdi/ScreenMetrics.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTreeView>
#include <QWindow>

namespace fw {

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

namespace {

// Room for a name, a size, a type and a date side by side.
constexpr QSize kDetailsSize(760, 440);

// A file still selected in the list wins over the typed name, and Qt deselects it
// only while the name field has the keyboard focus.
void ClearFileSelection(QFileDialog* dialog)
{
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
        if (view->selectionModel()) view->selectionModel()->clearSelection();
}

// The dialog's list of file types ("Files of type").
QComboBox* TypeList(QFileDialog* dialog)
{
    return dialog ? dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
}

} // namespace

// Qt's dialog, with its end routed through the dialog's commands and its own message
// boxes replaced by the checks of CFileDialog (which go through the answer policy).
class FileDialogWidget : public QFileDialog
{
public:
    explicit FileDialogWidget(QWidget* parent) : QFileDialog(parent)
    {
        setOption(QFileDialog::DontUseNativeDialog, true);
        setOption(QFileDialog::DontConfirmOverwrite, true);
        setOption(QFileDialog::HideNameFilterDetails, true);
    }
    void Press() { accept(); }

    // The name field's completion list is a window of its own. Left with the field when the
    // dialog ends (Enter typed while it showed, or the folder's listing coming in after), it
    // would stay over the program while the chosen file is used, a macro run say, and take
    // the user's next click: it goes with the dialog and comes back when the dialog shows.
    void ParkCompleter()
    {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QCompleter* completer = edit ? edit->completer() : nullptr;
        if (!completer) return;
        if (QAbstractItemView* list = completer->popup()) list->hide();
        edit->setCompleter(nullptr);
        m_parked = completer;
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            if (m_parked) {
                edit->setCompleter(m_parked);
                m_parked = nullptr;
            }
            if (QCompleter* completer = edit->completer(); completer && completer->popup())
                completer->popup()->installEventFilter(this);
        }
        QFileDialog::showEvent(event);
    }

    // A click on the dialog while the name's completion list shows would only close the list:
    // the list closes and the click goes on to what it landed on, so that Open takes one click.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* list = qobject_cast<QAbstractItemView*>(watched);
        if (event->type() != QEvent::MouseButtonPress || !list || !list->isVisible())
            return QFileDialog::eventFilter(watched, event);
        auto* press = static_cast<QMouseEvent*>(event);
        const QPoint global = press->globalPosition().toPoint();
        QWindow* window = windowHandle();
        if (list->rect().contains(list->mapFromGlobal(global)) || !window ||
            !rect().contains(mapFromGlobal(global)))
            return QFileDialog::eventFilter(watched, event);
        list->hide();
        const QPointF at = mapFromGlobal(press->globalPosition());
        QMouseEvent again(QEvent::MouseButtonPress, at, at, press->globalPosition(), press->button(),
                          press->buttons(), press->modifiers(), press->pointingDevice());
        QCoreApplication::sendEvent(window, &again);
        return true;
    }

private:
    QPointer<QCompleter> m_parked;

public:
    void accept() override
    {
        QStringList files = selectedFiles();
        // A folder typed or chosen is opened, as the dialog itself does.
        if (files.size() == 1 && QFileInfo(files.first()).isDir()) {
            QFileDialog::accept();
            return;
        }
        // The object is found through the window: it may go before the widget does.
        auto* owner = dynamic_cast<CFileDialog*>(CWnd::FromHandlePermanent(this));
        if (owner) files = owner->FinalNames(files);
        if (owner && !owner->AcceptSelection(files)) return;

        QFileDialog::accept();
    }
    void done(int result) override
    {
        ParkCompleter();
        CWnd* wnd = CWnd::FromHandlePermanent(this);
        if (!wnd) {
            QFileDialog::done(result);
            return;
        }
        const UINT id = result == QDialog::Accepted ? IDOK : IDCANCEL;
        wnd->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    }
};

CFileDialog::CFileDialog(bool openFileDialog, const QString& defaultExt, const QString& fileName, DWORD flags,
                         const QString& filter, CWnd* parent)
    : CDialog(0, parent), m_open(openFileDialog), m_defExt(defaultExt), m_initialName(fileName),
      m_filters(ParseFilter(filter))
{
    m_ofn.Flags = flags | OFN_EXPLORER;
}

std::vector<CFileDialog::Filter> CFileDialog::ParseFilter(const QString& filter)
{
    std::vector<Filter> out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) break;
        out.push_back({parts[i], parts[i + 1]});
    }
    return out;
}

QWidget* CFileDialog::CreateWidget(QWidget* parent, const CREATESTRUCT&)
{
    auto* dialog = new FileDialogWidget(parent);
    dialog->setModal(false);
    dialog->setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (m_open && (m_ofn.Flags & OFN_ALLOWMULTISELECT))
        dialog->setFileMode(QFileDialog::ExistingFiles);
    else if (m_open && (m_ofn.Flags & OFN_FILEMUSTEXIST))
        dialog->setFileMode(QFileDialog::ExistingFile);
    else
        dialog->setFileMode(QFileDialog::AnyFile);

    // Each pattern also in upper and lower case: paths are case-sensitive here, but
    // extensions compare without regard to case.
    m_qtFilters.clear();
    for (const Filter& f : m_filters) {
        QStringList patterns;
        for (const QString& p : f.patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            for (const QString& variant : {p.trimmed(), p.trimmed().toLower(), p.trimmed().toUpper()})
                if (!patterns.contains(variant)) patterns << variant;
        m_qtFilters << f.name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    if (!m_qtFilters.isEmpty()) dialog->setNameFilters(m_qtFilters);
    QString suffix = m_defExt;
    if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    dialog->setDefaultSuffix(suffix);

    // The extra panel sits below the standard controls, across the whole width.
    m_panel = new QWidget(dialog);
    m_panel->setObjectName(QStringLiteral("extraPanel"));
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(m_panel, grid->rowCount(), 0, 1, grid->columnCount());

    // A name the user types is the file: the list's selection (the file the dialog
    // started on) no longer counts, wherever the keyboard focus is.
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        QObject::connect(edit, &QLineEdit::textEdited, dialog, [dialog] { ClearFileSelection(dialog); });
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [this](const QString& f) { FilterChosen(f); });
    QObject::connect(dialog, &QFileDialog::directoryEntered, dialog,
                     [this](const QString&) { OnFolderChange(); });
    // The details list reads whole: the name takes the room left by size, type and date,
    // each as wide as its widest entry, and the dialog starts wide enough for all four.
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    dialog->resize(dialog->sizeHint().expandedTo(kDetailsSize).boundedTo(gdi::WorkArea().size()));
    return dialog;
}

BOOL CFileDialog::OnInitDialog()
{
    QFileDialog* dialog = GetFileDialog();
    if (!dialog) return FALSE;
    dialog->setWindowTitle(!m_ofn.lpstrTitle.isEmpty() ? m_ofn.lpstrTitle
                           : m_open                    ? QStringLiteral("Open")
                                                       : QStringLiteral("Save As"));
    const QFileInfo initial(m_initialName);
    if (!m_ofn.lpstrInitialDir.isEmpty())
        dialog->setDirectory(m_ofn.lpstrInitialDir);
    else if (!m_initialName.isEmpty() && initial.isAbsolute())
        dialog->setDirectory(initial.absolutePath());
    const int index = static_cast<int>(m_ofn.nFilterIndex);
    if (index >= 1 && index <= m_qtFilters.size()) dialog->selectNameFilter(m_qtFilters[index - 1]);
    if (!m_initialName.isEmpty())
        dialog->selectFile(initial.isAbsolute() ? initial.fileName() : m_initialName);
    CDialog::OnInitDialog();
    OnInitDone();
    return TRUE;
}

void CFileDialog::PressOK()
{
    if (auto* dialog = dynamic_cast<FileDialogWidget*>(GetSafeHwnd())) dialog->Press();
}

QFileDialog* CFileDialog::GetFileDialog() const
{
    return qobject_cast<QFileDialog*>(GetSafeHwnd());
}

void CFileDialog::FilterChosen(const QString& qtFilter)
{
    // Qt names the user's pick by the text shown, which without the filter details
    // is not the filter itself: the list's position says which one it was.
    qsizetype index = m_qtFilters.indexOf(qtFilter);
    if (QComboBox* types = TypeList(GetFileDialog()); types && types->count() == m_qtFilters.size())
        index = types->currentIndex();
    if (index < 0) return;
    m_ofn.nFilterIndex = static_cast<DWORD>(index + 1);
    OnTypeChange();
}

int CFileDialog::GetCurrentFilterIndex() const
{
    if (QFileDialog* dialog = GetFileDialog()) {
        if (QComboBox* types = TypeList(dialog);
            types && types->count() == m_qtFilters.size() && types->currentIndex() >= 0)
            return types->currentIndex() + 1;
        const qsizetype index = m_qtFilters.indexOf(dialog->selectedNameFilter());
        if (index >= 0) return static_cast<int>(index + 1);
    }
    return static_cast<int>(m_ofn.nFilterIndex);
}

void CFileDialog::SetCurrentFilterIndex(int index)
{
    QFileDialog* dialog = GetFileDialog();
    if (!dialog || index < 1 || index > m_qtFilters.size()) return;
    dialog->selectNameFilter(m_qtFilters[index - 1]);
    // Qt tells only of the user's own choice.
    FilterChosen(m_qtFilters[index - 1]);
}

QString CFileDialog::GetFileNameText() const
{
    QFileDialog* dialog = GetFileDialog();
    if (!dialog) return QString();
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) return edit->text();
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? QString() : QFileInfo(files.first()).fileName();
}

void CFileDialog::SetFileNameText(const QString& text)
{
    QFileDialog* dialog = GetFileDialog();
    if (!dialog) return;
    ClearFileSelection(dialog); // the name set here is the one that counts
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(text);
    else
        dialog->selectFile(text);
}

bool CFileDialog::AcceptSelection(const QStringList& files)
{
    if (files.isEmpty()) return false;
    for (const QString& file : files) {
        const QFileInfo info(file);
        const QString name = info.fileName();
        if ((m_ofn.Flags & OFN_PATHMUSTEXIST) && !info.absoluteDir().exists()) {
            MessageBox(
                QStringLiteral("%1\nThe path does not exist.\nCheck the path and try again.").arg(file),
                GetWindowText(), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        if (m_open && (m_ofn.Flags & OFN_FILEMUSTEXIST) && !info.exists()) {
            MessageBox(QStringLiteral("%1\nFile not found.\nCheck the file name and try again.").arg(name),
                       GetWindowText(), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        if (!m_open && (m_ofn.Flags & OFN_OVERWRITEPROMPT) && info.exists() &&
            MessageBox(QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(name),
                       GetWindowText(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return false;
    }
    const QStringList before = m_paths;
    m_paths = files;
    if (OnFileNameOK()) {
        m_paths = before;
        return false;
    }
    return true;
}

void CFileDialog::OnOK()
{
    if (QFileDialog* dialog = GetFileDialog()) {
        m_paths = FinalNames(dialog->selectedFiles());
        m_folder = dialog->directory().absolutePath();
        m_ofn.nFilterIndex = static_cast<DWORD>(GetCurrentFilterIndex());
    }
    CDialog::OnOK();
}

void CFileDialog::OnInitDone() {}
void CFileDialog::OnTypeChange() {}
void CFileDialog::OnFolderChange() {}
BOOL CFileDialog::OnFileNameOK()
{
    return FALSE;
}

QString CFileDialog::GetPathName() const
{
    return m_paths.isEmpty() ? QString() : m_paths.first();
}

QString CFileDialog::GetFileName() const
{
    return QFileInfo(GetPathName()).fileName();
}

QString CFileDialog::GetFileExt() const
{
    const QString name = GetFileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString CFileDialog::GetFileTitle() const
{
    const QString name = GetFileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString CFileDialog::GetFolderPath() const
{
    if (QFileDialog* dialog = GetFileDialog(); dialog && dialog->isVisible())
        return dialog->directory().absolutePath();
    return m_folder;
}

} // namespace fw
