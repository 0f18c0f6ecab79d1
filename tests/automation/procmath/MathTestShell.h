// The test shell of the image-math tests: native documents opened and created through the
// stand-in automation host, inputs opened by name as the program opens them (one more user
// each), results neither saved nor shown nor asked about.
#pragma once

#include "tests/acquisition/RunDocumentServices.h"
#include "tests/automation/objects/ObjectTestHost.h"

#include "automation/server/AutomationHost.h"
#include "automation/server/PellamServerModule.h"
#include "platform/framework/docview/AppProfile.h"
#include "processing/ProcessDefaults.h"

#include <list>

namespace lumetra::test {

class MathDocumentServices : public RunDocumentServices
{
public:
    explicit MathDocumentServices(ObjectTestHost& host) : m_host(host)
    {
        onCreated = [this](CPellamDoc* d) {
            m_host.docs.push_back(d);
            m_watched.push_back({d, d});
            d->AddWatcher(&m_watched.back().live);
        };
    }
    // Results the engine let go of (a stopped run) leave the shell's list.
    void ForgetClosedResults()
    {
        for (const Watched& w : m_watched)
            if (!w.live) std::erase(m_host.docs, static_cast<fw::CDocument*>(w.created));
        for (Watched& w : m_watched)
            if (w.live) w.live->RemoveWatcher(&w.live);
        m_watched.clear();
    }
    // An open document gains a user; another is opened for the caller alone and goes
    // when the caller releases it, as the program's document manager lets it go.
    CPellamDoc* OpenDataFile(const QString& path) override
    {
        for (fw::CDocument* d : m_host.docs)
            if (auto* p = dynamic_cast<CPellamDoc*>(d); p && CPellamDoc::SamePath(p->DataFilePath(), path))
                return m_host.OpenDataDocument(path, nullptr, false);
        auto* doc = new CKxdDoc;
        if (!doc->OnOpenDocument(path)) {
            delete doc;
            return nullptr;
        }
        doc->SetPathName(path, FALSE);
        doc->SetParam(DM_INUSE, 1);
        return doc;
    }

private:
    struct Watched
    {
        CPellamDoc* created;
        CPellamDoc* live;
    };
    ObjectTestHost& m_host;
    std::list<Watched> m_watched;
};

struct MathTestShell
{
    QuietDocumentHost docHost;
    ObjectTestHost host;
    MathDocumentServices services{host};
    fw::MemoryProfileStore profile;

    bool Install()
    {
        DocHost::Install(&docHost);
        automation::AutomationHost::Install(&host);
        SetDocumentServices(&services);
        if (!CreateProcessDefaults(&profile)) return false;
        GetProcessDefaults()->SetLongParam(PRC_AUTOSAVE, PRCAS_NOSAVE);
        GetProcessDefaults()->SetLongParam(PRC_OVERWRITECONFIRM, 0);
        GetProcessDefaults()->SetLongParam(PRC_DISPLAYOUTPUT, 0);
        return true;
    }
    void Remove()
    {
        services.created.clear();
        services.ForgetClosedResults();
        host.CloseEverything();
        DestroyProcessDefaults();
        SetDocumentServices(nullptr);
        automation::AutomationHost::Install(nullptr);
        DocHost::Install(nullptr);
    }
};

} // namespace lumetra::test
