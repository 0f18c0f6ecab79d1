// A stand-in application shell for the data-file objects: native documents
// created and opened directly, kept in one list in opening order, with a main
// window whose presence and visibility the test sets, and the in-use count
// kept as the application's open operation keeps it.
#pragma once

#include "automation/server/AutomationHost.h"
#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "documents/KxdDoc.h"

#include <QString>
#include <algorithm>
#include <vector>

namespace lumetra::test {

// Gives the automation objects an application to run against without a real shell. Message reports
// are collected in a vector instead of being shown, and a run counts as active exactly while a
// document is set on the run state. The host opens and closes documents through one list, and
// opening a path that is already open raises that document's in-use count instead of loading it
// again. The remaining answers come from public fields or fixed values, so a test sets the field
// first and then calls the object under test.
class QuietDocumentHost : public IDocumentHost
{
public:
    int ReportMessage(int, const QString& text, uint32_t) override
    {
        messages.push_back(text);
        return 1;
    }
    void ShowLastSystemError(const QString& caption, uint32_t, const QString&) override
    {
        messages.push_back(caption);
    }
    void ShowStatusMessage(const QString&) override {}
    IRunState* RunState() const override { return run; }
    std::vector<QString> messages;
    IRunState* run = nullptr;
};

class FixedRun : public IRunState
{
public:
    bool IsRunActive() const override { return document != nullptr; }
    CPellamDoc* RunDocument() const override { return document; }
    void StopAcquisition() override {}
    CPellamDoc* document = nullptr;
};

class ObjectTestHost : public automation::IAutomationHost
{
public:
    std::vector<fw::CDocument*> OpenDocuments() const override { return docs; }

    // Tries three ways in order: with info it creates a new file and ignores name, then it looks
    // for an open document on the same path, and last it loads from disk. A document enters the
    // list only after it was created or loaded; on failure it is deleted and null is returned.
    CPellamDoc* OpenDataDocument(const QString& name, const NewFileInfo* info, bool) override
    {
        if (info) {
            auto* doc = new CKxdDoc;
            if (!doc->CreateNewFile(info)) {
                delete doc;
                return nullptr;
            }
            doc->SetParam(DM_INUSE, 1);
            docs.push_back(doc);
            return doc;
        }
        for (fw::CDocument* d : docs)
            if (auto* p = dynamic_cast<CPellamDoc*>(d); p && CPellamDoc::SamePath(p->DataFilePath(), name)) {
                // A second open of the same path returns the same pointer with the count raised
                // from 1 to 2.
                std::int32_t inUse = 0;
                p->GetParam(DM_INUSE, inUse);
                p->SetParam(DM_INUSE, inUse + 1);
                return p;
            }
        auto* doc = new CKxdDoc;
        if (!doc->OnOpenDocument(name)) {
            delete doc;
            return nullptr;
        }
        doc->SetPathName(name, FALSE);
        doc->SetParam(DM_INUSE, 1);
        docs.push_back(doc);
        return doc;
    }

    void CloseDocument(fw::CDocument* doc) override
    {
        // A pointer that is not in the list is ignored, so closing it changes neither the list nor
        // the closed count.
        auto it = std::find(docs.begin(), docs.end(), doc);
        if (it == docs.end())
            return;
        // The entry goes before OnCloseDocument runs, so the list does not name a document that is
        // being closed.
        docs.erase(it);
        ++closed;
        doc->OnCloseDocument();
    }

    bool IsBusyMacroDocument(fw::CDocument* doc) const override { return doc == busyMacro; }
    bool HasMainWindow() const override { return mainWindow; }
    bool IsMainWindowVisible() const override { return mainWindow && visible; }
    void PumpMessagesAndIdle() override { ++pumps; }
    int DefaultDataFileType() const override { return fileType; }

    bool SaveAllModified() override { return !cancelSave; }
    void CloseAllDocuments(bool) override { CloseEverything(); }
    void MainClientRect(std::int32_t& top, std::int32_t& left, std::int32_t& bottom,
                        std::int32_t& right) const override
    {
        // Four different values, so that swapped edges show up in a test.
        top = 10;
        left = 20;
        bottom = 300;
        right = 400;
    }
    void SetMainWindowVisible(bool v) override { visible = v; }
    bool SetStatusBarPane(int pane, std::uint8_t, std::uint8_t, std::uint8_t, const QString& text) override
    {
        // Pane 2 stores its text; pane 3 is refused and paneText keeps its old value.
        if (pane >= 3)
            return false;
        paneText = text;
        return true;
    }
    bool CloseMainWindow() override { return !cancelSave; }

    // Ends because CloseDocument removes the front entry each time, oldest document first.
    void CloseEverything()
    {
        while (!docs.empty())
            CloseDocument(docs.front());
    }

    std::vector<fw::CDocument*> docs;
    fw::CDocument* busyMacro = nullptr;
    bool mainWindow = true;
    bool visible = false;
    int pumps = 0;
    int closed = 0;
    int fileType = 1;
    bool cancelSave = false;
    QString paneText;
};

} // namespace lumetra::test
