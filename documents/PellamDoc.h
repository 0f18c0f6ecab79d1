// CPellamDoc, the base of every data document (native KXD, TIFF, 8-bit TIFF):
// the header, frame geometry, data block, the open file and its mapping, the
// per-document mutex, watchers, converters to other file types, parameters by
// DM_CMD id and the open/save/close protocol. User-interface thread, except
// frame and parameter access by the run and export threads under the mutex.
#pragma once

#include "documents/CalibRecord.h"
#include "documents/DataBlock.h"
#include "documents/DataType.h"
#include "documents/FileFormat.h"
#include "documents/FileHeader.h"
#include "documents/HeaderParams.h"
#include "platform/framework/docview/Document.h"
#include "platform/win32/File.h"
#include "platform/win32/FileMapping.h"
#include "platform/win32/Kernel.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class CPellamDoc;
class IHeaderLabels;
struct ControllerFunctionTable;
struct RunHeaderSources;

// Description of a new data file (CreateNewFile, AppendFrames). Sizes and
// frame count 0 take the experiment's; dataType 0 is X_SHORT.
struct NewFileInfo
{
    uint32_t xdim = 0;
    uint32_t ydim = 0;
    uint32_t frames = 0;
    int32_t dataType = 0;
    QString name;
    bool append = false;
};

// One recordable action of the document.
struct DocMacroEntry
{
    unsigned firstId;
    uint16_t valueType;
    int argCount;
    const char* methodName;
    const char* helpText;
    uint32_t flags;
};

class CPellamDoc : public fw::CDocument
{
    DECLARE_DYNAMIC(CPellamDoc)
public:
    using BOOL = fw::BOOL;
    using UINT = fw::UINT;

    static constexpr std::size_t kHeaderBytes = FileHeader::kSize;
    static constexpr int kConverters = dt_NUMTYPES; // by docType, FileFormat's rows
    static constexpr const char* kDocFileProgId = "Pellam32.DocFile";

    CPellamDoc();
    ~CPellamDoc() override;

    // --- framework overrides ---
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnOpenDocument(const QString& path) override;
    void OnCloseDocument() override;
    BOOL CanCloseFrame(fw::CFrameWnd* frame) override;
    // The modified mark, or a named native file's header changed since it was opened or last
    // saved (whatever wrote it): that change is the user's to save or decline.
    BOOL IsModified() override;
    // 0 cancel, 1 saved or unchanged, 2 the user declined saving.
    BOOL SaveModified() override;
    BOOL DoSave(const QString& path, BOOL replace = TRUE) override;

    // --- document operations ---
    virtual BOOL CreateNewFile(const NewFileInfo* info);
    // Titles a document without a file by the name a run gives it, as a new file of
    // that name is titled (here: the name as given).
    virtual void TitleAsNewFile(const QString& name);
    void OnFileSave() override;
    void OnFileSaveAs() override;
    // {DM_XDIM, DM_YDIM}; {0, 0} when either read fails.
    virtual std::array<int32_t, 2> GetDimensions();

    // Parameters by DM_CMD id; codes of DocParamResult.
    virtual int16_t SetParam(int32_t id, int32_t value, int16_t index = 0);
    virtual int16_t GetParam(int32_t id, int32_t& value, int16_t index = 0);
    virtual int16_t SetParamDouble(int32_t id, double value, int16_t index = 0);
    virtual int16_t GetParamDouble(int32_t id, double& value, int16_t index = 0);
    virtual int16_t GetParamString(int32_t id, char* buffer, uint16_t size);
    virtual int16_t SetParamString(int32_t id, const char* text, uint16_t length);
    virtual int16_t GetRoi(int16_t index, RoiRecord& roi);
    virtual int16_t SetRoi(int16_t index, const RoiRecord& roi);

    // Frames and strips, numbered from 1. The document has one block: every
    // call re-points it. Users on other threads hold GetFileMutex around it.
    virtual CDataBlock* GetFramePointer(uint32_t frame, BOOL forWriting);
    // For a reader on the user-interface thread while a run writes other frames: the
    // frame's address and shape copied into out, the document's block left alone, so
    // no mutex is needed. False where the document cannot tell (the reader locks).
    virtual bool PeekFrame(uint32_t frame, CDataBlock& out) const;
    virtual uint8_t* GetStripPointer(uint32_t frame, int32_t strip);
    virtual CDataBlock* GetCurrentFramePointer(uint32_t& frame);

    virtual void FillPixelGroups(CalibRecord& record);
    virtual void ReadCalibration(CalibRecord& record);
    virtual void WriteCalibration(const CalibRecord& record);
    // The header a native file of this program starts with: the fixed marks, this program's
    // version, the display defaults' labels and calibration and today's date, with the sizes,
    // frame count and pixel type of `values` (its other fields are filled here).
    static void InitNewHeader(FileHeader& header, FileHeader::NewValues values);
    virtual BOOL StampDate();
    virtual win32::HANDLE GetFileMutex() { return m_mutex.handle; }
    virtual int GetDocumentIndex();
    virtual void UpdateFrameSize();
    virtual BOOL AppendFrames(const NewFileInfo& info);
    // An appended run's frames reach the file's header only as they are stored, so a program
    // that dies during the run leaves a file that claims only the frames it holds. The
    // document counts every frame of the run meanwhile. Hold: the header keeps `stored`
    // frames (before the run's thread starts). Raise: the header counts up to the last frame
    // ready (user-interface thread, as frames land). Settle: the header counts the document's
    // frames again (the run's end); setting DM_NUMFRAMES settles as well.
    void HoldFileFrameCount(uint32_t stored);
    void RaiseFileFrameCount();
    void SettleFileFrameCount();
    // Takes back the frames AppendFrames added for a run that was then refused: the frame
    // count goes back to frames and the file to its length before. FALSE when nothing was
    // appended past frames or the file could not be cut.
    BOOL DropAppendedFrames(int32_t frames);
    virtual BOOL SetFileLength(uint64_t length);
    virtual BOOL MapFile(BOOL readOnly, uint64_t length);
    virtual BOOL UnmapFile();
    // Releases the file: trimmed to header plus frames when this program made
    // it that way, a temporary file deleted (or moved to the path name).
    virtual void ReleaseDataFile();
    // Bytes of header plus frames.
    virtual uint64_t GetDataFileSize() = 0;
    virtual std::span<const DocMacroEntry> GetMacroMap() const;

    // --- watchers: the document writes null into each pointer when it lets go ---
    void AddWatcher(CPellamDoc** pointer, uint8_t flag = 0);
    void RemoveWatcher(CPellamDoc** pointer, BOOL allFlagged = FALSE);
    void ClearWatchers();

    // --- converters by docType (documents/FileFormat.h) ---
    // Null outside the formats. The class's own converter, else the format's writer;
    // the document's own type and a format without a writer refuse.
    DocConverter GetConverter(int type) const;
    // A class's own writer of a format (null: refused).
    void SetConverter(int type, DocConverter converter);
    // The ASCII format's writer: all frames as a text table (documents/AsciiExport.h); an
    // empty target is the document's folder + title + ".TXT". TRUE when complete.
    static fw::BOOL ExportAscii(CPellamDoc* source, const QString& target);
    // Shows "Can't do this type of conversion!" and answers FALSE.
    static fw::BOOL RefuseConversion(CPellamDoc* source, const QString& target);

    void FlushFile();
    // What a run, an appended run or result, or an averaging wrote through into a named native
    // file is saved as it stands: the file is flushed, its header becomes the state a No at
    // close goes back to, and the modified mark is cleared. FALSE, with nothing done, for any
    // other document (a temporary, read-only or TIFF one).
    BOOL TakeStoredFileAsSaved();
    QString GetDirectory() const { return m_directory; }
    // The folder a document not saved yet is saved into under its title: a run that
    // reuses the document of an earlier run names it anew, folder and all.
    void SetDirectory(const QString& folder);
    // Whether the last run into the document was a script's or another program's: such a
    // run's unsaved frames may make way for that caller's next run, a user's never do.
    void SetUnattendedRun(bool unattended) { m_unattendedRun = unattended; }
    bool IsUnattendedRun() const { return m_unattendedRun; }
    // Why the system refused to store the run the document holds, as its caller was told;
    // empty once it is saved. A script's or another program's next run does not take its place.
    void SetRunNotStored(const QString& why) { m_runNotStored = why; }
    const QString& RunNotStored() const { return m_runNotStored; }
    // After a run stored into the named file: FALSE while the file is where its name says.
    // TRUE when it has gone from there (its folder was removed meanwhile): the user is told
    // why, and the document keeps what it holds unsaved under its title (in a temporary file,
    // its folder kept for the save), so its frames stay until the user decides.
    virtual BOOL KeepFramesOfGoneFile() { return FALSE; }
    uint32_t GetLastFrameReady() const { return m_lastFrameReady; }
    uint8_t* GetData() const { return m_mapping.IsMapped() ? m_mapping.Bytes() : nullptr; }
    void FillDataBlock();
    BOOL DeleteFileReporting(const QString& path);
    BOOL MoveFileReporting(const QString& from, const QString& to);
    void RecordOpen();
    // The program, not the user, closes it next (a run takes its window over): no Close line.
    void CloseUnrecorded()
    {
        m_recording = false;
        OnCloseDocument();
    }

    FileHeader* Header() const { return m_header; }
    CDataBlock* DataBlock() const { return m_block.get(); }
    int DocumentType() const { return m_docType; }
    bool IsReadOnly() const { return m_readOnly; }
    bool IsTemporary() const { return m_temporary; }
    bool IsClosing() const { return m_closingDoc; }
    int16_t InUseCount() const { return m_inUse; }
    const QString& ObjectVariable() const { return m_objectVar; }
    // While recording: the variable a line about this document (shown in the active window)
    // names, declared through the active window when no line of the macro has; empty when
    // nothing is recorded.
    QString DeclareThroughActiveWindow();
    // Path of the open data file; empty when none.
    QString DataFilePath() const;
    // Target and file type of the last Save As through the dialog (a conversion
    // leaves the document on its own file), for the recorded SaveAs line.
    const QString& LastSaveAsTarget() const { return m_lastSaveAsTarget; }
    int LastSaveAsType() const { return m_lastSaveAsType; }
    // Work that waits for a document without a file to be saved as one (a sweep's values
    // file goes beside the run's data): beforeSave may fill the header with the chosen
    // path, afterSave follows a good native save. Kept until a save gives the document its
    // name; a failed save keeps it for the next.
    struct SaveCompanion
    {
        std::function<void(CPellamDoc&, const QString& path)> beforeSave;
        std::function<void(CPellamDoc&, const QString& path)> afterSave;
    };
    void SetSaveCompanion(SaveCompanion companion) { m_saveCompanion = std::move(companion); }
    // The dialog's file type entry chose the type (the all-files entry leaves it to the
    // name's extension).
    bool LastSaveAsTypeFromFilter() const { return m_lastSaveAsTypeFromFilter; }

    // The open data document of a path (canonical paths, extension without case).
    static CPellamDoc* FindOpenDocumentByPath(const QString& path);
    // Puts the default directory in front of a bare name and appends the
    // default extension to a name without one.
    static void MakeFullName(QString& name, const QString& defaultDir, const QString& defaultExt);
    static QString ReadOnlyReason(uint32_t systemError);
    // Same file: equal canonical absolute paths, the extension compared without case
    // (unless the other spelling names a different existing file).
    static bool SamePath(const QString& a, const QString& b);

    // The end of a run: the header from the experiment settings, the controller,
    // the pulser and the display state's labels (documents/RunHeader.h). FALSE,
    // reported, without a controller; the header is then left as it was.
    static BOOL FillHeaderFromExperiment(CPellamDoc* document, const IHeaderLabels* labels,
                                         ControllerFunctionTable* controller);
    static BOOL FillHeaderFromExperiment(CPellamDoc* document, const IHeaderLabels* labels,
                                         ControllerFunctionTable* controller,
                                         const RunHeaderSources& sources);

    // The mixin's declaration of the document's object variable in a recording.
    void DeclareObjectVariable();
    // Unmaps and closes the file without trimming; a temporary file is deleted (a result
    // given up before it is complete never reaches its name).
    void AbandonDataFile();

protected:
    // Opens the file read-write, or read-only with the reason in the status bar.
    BOOL OpenDataFile(const QString& path);
    void MarkFileShaped() { m_fileShaped = true; }
    // Forgets the file without touching it (after it was handed over).
    void ForgetDataFile();
    // Cuts a file this program created, extended or repaired to header plus
    // frames, so a save hands over only the stored frames. The view is taken
    // down and put back: frame addresses handed out before move. FALSE, with
    // the system error set, when the file could not be cut or mapped again.
    BOOL TrimDataFile();
    bool IsFileShaped() const { return m_fileShaped; }
    // Takes the header as the file now holds it as the state a No to the save question
    // returns to; only a named, writable file whose header is the file keeps one.
    void KeepHeaderAsSaved();
    // Writes the header as opened or last saved back into the file (when it differs).
    void RestoreSavedHeader();
    // A kept header that the header in use no longer equals.
    bool HeaderChangedSinceSaved() const;
    // The frame count written back, which retires the legacy scan counts; nothing is
    // written when the header holds it so already.
    void RetireLegacyFrameCounts();

    bool m_closingDoc = false;
    bool m_destroying = false;
    QString m_directory;
    std::unique_ptr<win32::File> m_file;
    win32::FileMapping m_mapping;
    std::unique_ptr<CDataBlock> m_block;
    struct Mutex
    {
        win32::HANDLE handle;
        Mutex() : handle(win32::CreateMutex(FALSE)) {}
        ~Mutex()
        {
            if (handle) win32::CloseHandle(handle);
        }
        Mutex(const Mutex&) = delete;
        Mutex& operator=(const Mutex&) = delete;
    } m_mutex;
    std::unique_ptr<FileHeader> m_headerStore; // borrowed over the view, or in memory
    FileHeader* m_header = nullptr;
    bool m_temporary = false;
    bool m_readOnly = false;
    uint32_t m_frameBytes = 0;
    int16_t m_inUse = 0;
    int32_t m_dataType = 0;
    int16_t m_bytesPerPixel = 0;
    uint32_t m_xdim = 0;
    uint32_t m_ydim = 0;
    int16_t m_extra = 0;
    std::time_t m_created = 0;
    uint32_t m_frames = 0;
    uint32_t m_stripsPerFrame = 0;
    // Written by the run thread, read by the views while they paint.
    std::atomic<int16_t> m_storeFlag = 0;
    int16_t m_storeFlagSave = 0;
    std::atomic<uint32_t> m_lastFrameReady = 0;
    std::atomic<uint32_t> m_frameInProcess = 0;
    bool m_creating = false;
    bool m_savedByCommand = false;
    bool m_saveAsCommand = false; // File > Save As runs: its header touch waits for the user's OK
    std::array<DocConverter, kConverters> m_converters;
    struct Watcher
    {
        CPellamDoc** pointer;
        uint8_t flag;
    };
    std::vector<Watcher> m_watchers;
    int m_docType = dt_NONE;
    // This program created, extended or repaired the file, so its length is
    // ours to set on release.
    bool m_fileShaped = false;
    // The header as the named file held it when opened or last saved (empty otherwise).
    std::vector<uint8_t> m_savedHeader;
    // While an appended run stores: the frames the file's header counts (below m_frames);
    // 0 when the header counts the document's frames.
    std::atomic<uint32_t> m_fileFrames = 0;
    // Frames went into the named file since then (set by the run's thread): they are in
    // the file, and no answer could take them out.
    std::atomic<bool> m_framesStored = false;
    // The user answered No to saving: the close puts the kept header back.
    bool m_declinedSave = false;
    bool m_unattendedRun = false;
    QString m_runNotStored;

    QString m_lastSaveAsTarget;
    int m_lastSaveAsType = dt_NONE;
    bool m_lastSaveAsTypeFromFilter = false;
    SaveCompanion m_saveCompanion;

    // Mixin state of the recorder.
    QString m_objectVar;
    QString m_openingPath; // the file being opened, for its recorded line
    bool m_declared = false;
    bool m_recording = false;

    // Set when a document is destroyed during command routing.
    static bool s_documentDestroyed;
};
