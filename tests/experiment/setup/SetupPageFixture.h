// The frame every setup-page test stands on: the simulated controller, a main window and
// a host answering for it, the sheet opened on one page, and the message boxes shown.
#pragma once

#include "tests/experiment/ExpTestSupport.h"
#include "tests/experiment/FakeDocument.h"

#include "experiment/DocumentServices.h"
#include "experiment/setup/ExpSetupHost.h"
#include "experiment/setup/psExpSet.h"
#include "platform/framework/docview/FrameWnd.h"

#include <QCoreApplication>
#include <QStringList>

inline void Pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The main window's side that no page test looks at.
class SetupHost : public IExpSetupHost
{
public:
    fw::CWnd* MainWindow() override { return main; }
    void EnableMainWindow(bool) override {}
    bool IsHidden() override { return false; }
    bool IsZenluxMode() override { return false; }
    bool ReadActivePulserRecord(NonGatedExposure*) override { return false; }
    std::vector<fw::CFileDialog::Filter> DataFileFilters(QString*, int*) override { return {}; }
    fw::CWnd* main = nullptr;
};

template <class HostType = SetupHost> class SetupPageFixture : public SimulatedController
{
protected:
    void SetUp() override
    {
        SimulatedController::SetUp();
        SetDocumentServices(&documents);
        main = new fw::CFrameWnd;
        ASSERT_TRUE(main->LoadFrame(0));
        host.main = main;
        SetExpSetupHost(&host);
    }
    void TearDown() override
    {
        if (CpsExpSet* open = CpsExpSet::OpenSheet()) open->DestroyWindow();
        Pump();
        ReleaseHostState();
        SetExpSetupHost(nullptr);
        main->DestroyWindow();
        Pump();
        SetDocumentServices(nullptr);
        SimulatedController::TearDown();
    }
    // What a test left with the host, let go once the sheet is closed.
    virtual void ReleaseHostState() {}

    // Opens the sheet on its page of that class; null when the sheet or the page is missing.
    template <class Page> Page* OpenPage()
    {
        sheet = CpsExpSet::Open(nullptr);
        Pump();
        if (!sheet) return nullptr;
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<Page*>(sheet->GetPage(i))) {
                sheet->SetActivePage(i);
                Pump();
                return page;
            }
        return nullptr;
    }
    // A value as the controller holds it.
    int32_t Read(int32_t id)
    {
        int32_t v = -1;
        c->GetParam(c, id, &v);
        return v;
    }
    // A value as the settings hold it.
    int32_t Param(int32_t id)
    {
        int32_t v = -1;
        settings->GetParam(id, &v);
        return v;
    }
    QStringList Boxes()
    {
        QStringList out;
        for (const auto& box : fw::MessageBoxService::Log())
            out << box.text;
        return out;
    }

    FakeDocumentServices documents;
    HostType host;
    fw::CFrameWnd* main = nullptr;
    ControllerFunctionTable* c = nullptr;
    CpsExpSet* sheet = nullptr;
};
