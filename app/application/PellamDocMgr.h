// The one document manager of the program: picks the template of a file by its
// extension (or the default data-file type), refuses unknown extensions,
// activates an already open document instead of opening it twice, prompts for
// file names with the templates' filters, and keeps the default data-file type
// in the profile. User-interface thread.
#pragma once

#include "app/application/DocFileDialog.h"
#include "documents/DataType.h"
#include "platform/framework/docview/DocManager.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct NewFileInfo;
class CPellamDoc;
class CDispInfo;

class CPellamDocMgr : public fw::CDocManager
{
public:
    CPellamDocMgr();
    ~CPellamDocMgr() override;

    fw::CDocument* OpenDocumentFile(const QString& path, fw::BOOL makeVisible = TRUE) override;
    fw::CDocument* OpenDocumentFile(const QString& path, fw::BOOL makeVisible, const NewFileInfo* openInfo);
    virtual fw::CDocument* OpenDocumentFile(const QString& path, fw::BOOL makeVisible,
                                            const NewFileInfo* openInfo, fw::BOOL flag);
    void OnFileOpen() override;
    // Opens the chosen files with the open panel's display settings (may be null) as
    // the defaults meanwhile; the defaults come back afterwards unless saved.
    void OpenWithDisplaySettings(const QStringList& names, const CDispInfo* settings);

    // 0 when cancelled, else the chosen filter index (from 1); names holds the
    // initial name on entry and every chosen path on return.
    virtual int DoPromptFileName(QStringList& names, unsigned titleId, fw::DWORD setFlags,
                                 fw::DWORD clearFlags, fw::BOOL openDialog, fw::CDocTemplate* docTemplate);
    // The framework's prompt (a document's Save As) through the same dialog.
    // chosenType receives the data-file type of the chosen filter (0 for all files).
    fw::BOOL DoPromptFileName(QString& fileName, const QString& title, fw::DWORD flags,
                              fw::BOOL openFileDialog, fw::CDocTemplate* docTemplate,
                              int* chosenType = nullptr) override;
    // The same with the dialog's panels: displayDefaults (open dialog) takes the
    // "Open Display As" choice; range (save dialog) shows "Specify Range to Save"
    // and receives the chosen range. Either may be null.
    int DoPromptFileName(QStringList& names, unsigned titleId, fw::DWORD setFlags, fw::DWORD clearFlags,
                         fw::BOOL openDialog, fw::CDocTemplate* docTemplate, CDispInfo* displayDefaults,
                         SaveRangeRecord* range);

    int GetFileType() const { return m_fileType; }
    void SetFileType(int type) { m_fileType = type; }
    // ".KXD", ".TIF" ... of the default data-file type (native for unknown types).
    // The open data document without a file whose title is the name given; null if none.
    fw::CDocument* FindUnsavedDataDocument(const QString& title) const;
    QString GetDefaultExtension() const;
    CPellamDoc* FindOpenDataDocument(const QString& path) const;
    // The first template whose registry file-type id equals the text (any case).
    fw::CDocTemplate* FindTemplate(const QString& fileTypeId) const;
    void LoadDefaultFileType();
    void SaveDefaultFileType() const;

    // The filter list of a prompt (name then "*<ext>"; all files last): an open dialog's
    // per template, a save dialog's per data-file type and, with exports, per listed
    // export format (documents/FileFormat.h); initialFilter gets the 1-based entry of
    // the default type. types, when given, receives the data-file type of each entry
    // (0 for other templates and all files).
    QStringList BuildPromptFilters(fw::CDocTemplate* only, fw::BOOL openDialog, int* initialFilter,
                                   QString* defaultExt, std::vector<int>* types = nullptr,
                                   bool exports = false) const;

    // What shows the file dialog: returns the chosen filter index (from 1) or 0
    // for cancel, and fills names. Tests and scripts install their own.
    using FilePrompt = std::function<int(QStringList& names, fw::BOOL openDialog, const QStringList& filters,
                                         int initialFilter, const QString& title)>;
    static void SetFilePrompt(FilePrompt prompt);

private:
    // chosenType as for DoPromptFileName.
    int PromptNames(QStringList& names, const QString& title, fw::DWORD flags, fw::BOOL openDialog,
                    fw::CDocTemplate* docTemplate, CDispInfo* displayDefaults, SaveRangeRecord* range,
                    int* chosenType = nullptr);

    int m_fileType = dt_KXD;
};
