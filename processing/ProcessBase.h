// CProcessBase, the output control shared by every process object (image
// math, orientation, statistics, the processing automation objects): where
// the result document comes from, its name, overwrite and append, whether it
// is shown and saved. User-interface thread only.
#pragma once

#include "experiment/DataDescription.h"
#include "processing/ProcCmd.h"

#include <QString>
#include <array>
#include <cstdint>

class CPellamDoc;

// The folder an output name names when that folder does not exist; empty for a name with
// no folder or one whose folder exists.
QString MissingOutputFolder(const QString& name);
// Tells the user that a result was refused because its folder does not exist.
void ReportMissingOutputFolder(const QString& folder);

class CProcessBase
{
public:
    // Takes a snapshot of the process defaults (the increment counter stays theirs).
    CProcessBase();
    virtual ~CProcessBase();
    CProcessBase(const CProcessBase&) = delete;
    CProcessBase& operator=(const CProcessBase&) = delete;

    virtual int32_t SetDoubleParam(int32_t id, double value);
    virtual int32_t SetParam(int32_t id, int32_t value);
    virtual int32_t SetParam(int32_t id, long value);
    virtual int32_t SetLongParam(int32_t id, int32_t value);
    virtual int32_t SetParam(int32_t id, const QString& text);
    virtual int32_t SetStringParam(int32_t id, const QString& text);
    virtual int32_t GetDoubleParam(int32_t id, double* value);
    virtual int32_t GetParam(int32_t id, int32_t* value);
    virtual int32_t GetParam(int32_t id, long* value);
    virtual int32_t GetLongParam(int32_t id, int32_t* value);
    virtual int32_t GetStringParam(int32_t id, QString& text);
    virtual bool GetNoSave();
    // Returns the previous value.
    virtual bool SetNoSave(bool noSave);
    virtual bool IsRunning();

    // The output document for a run sized by the record (whose name the caller
    // fills, or leaves empty for the output name); null when the user refused,
    // a document operation failed, the output would replace an input or its
    // folder does not exist (the user is told; nothing is written elsewhere).
    CPellamDoc* OpenOutputDocument(DataDescription& record, bool show);
    // The document's save result, or false when nothing was saved. A result this
    // process opened under a name the caller gave is saved under it even while
    // the defaults hold no output name.
    bool SaveOutputDocument(CPellamDoc* document, bool force);
    // Why the last SaveOutputDocument could not write the result to its file (the file and
    // what the user was told); empty when it wrote it or had nothing to write.
    const QString& SaveFailure() const { return m_saveFailure; }
    // Closes an output that a stopped or failed run leaves unfinished: it is neither saved
    // nor moved to its name.
    void DiscardOutputDocument(CPellamDoc* document);

    // Inputs of the running process: an output that names one of them is refused.
    void AddInputDocument(CPellamDoc* document);
    void ClearInputDocuments();

    CPellamDoc* ResultDocument() const { return m_result; }
    // True when the last OpenOutputDocument failed because the user said No or was told why,
    // or the last SaveOutputDocument failed and the user was told why.
    bool OutputRefusedByUser() const { return m_userRefused; }

private:
    bool IsInputDocument(CPellamDoc* document, const QString& path) const;
    void ReleaseResult();

    QString m_outputName;
    int32_t m_fileAccess = PRCFA_OVERWRITE;
    int32_t m_saveOption = PRCAS_AUTO;
    int32_t m_confirmOverwrite = 1;
    int32_t m_incrementEnable = 0;
    int32_t m_newWindow = 1;
    int32_t m_displayOutput = 1;
    bool m_noSave = false;
    bool m_userRefused = false;
    QString m_saveFailure;
    // Cleared by the document when it closes (watcher).
    CPellamDoc* m_result = nullptr;
    bool m_resultNamed = false;
    // Watched input documents (fixed slots: the documents keep their addresses).
    std::array<CPellamDoc*, 4> m_inputs{};
};
