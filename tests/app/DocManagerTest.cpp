// Template choice, open-once, untitled replacement, naming and close-all of the
// document manager, over probe documents that never touch a file.
#include "app/application/PellamDocMgr.h"
#include "app/application/PellamDocTemplate.h"
#include "app/application/StartupHooks.h"
#include "documents/PellamDoc.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "ui/AppStrings.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace fw;

// Runs the document manager inside an application object built afresh for each test, with five
// templates registered that all create the same probe class. The probe accepts every open and
// every new request without reading anything, so which template, title or document comes back is
// decided by the manager and the templates alone. Tests set a default file type, open by path or
// with an empty path for an untitled document, then compare pointers, titles, counts and the
// logged message boxes. The close-all hook and the file prompt live outside the fixture's objects
// and have to be cleared after use.
class CProbeDoc : public CDocument
{
    // The templates are given only a runtime class to create documents from, so this declaration
    // and its implementation macro below the class are both needed.
    DECLARE_DYNCREATE(CProbeDoc)
public:
    BOOL OnOpenDocument(const QString&) override { return TRUE; }
    BOOL OnNewDocument() override { return TRUE; }
};
IMPLEMENT_DYNCREATE(CProbeDoc, CDocument)

namespace {

class DocManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto manager = std::make_unique<CPellamDocMgr>();
        // The raw pointer is taken before the move, because the application owns the manager
        // afterwards.
        m_manager = manager.get();
        // The manager goes in before any template is added, so that the templates end up with the
        // one under test.
        m_app.SetDocManager(std::move(manager));
        // Data templates in registration order, then two text templates.
        for (auto [id, type] : {std::pair{app::IDS_TEMPLATE_KXD, 1}, std::pair{app::IDS_TEMPLATE_TIFF, 2},
                                std::pair{app::IDS_TEMPLATE_TIFF8, 3}}) {
            // The last argument is the number that SetFileType selects by: 1 KXD, 2 TIFF, 3 8-bit
            // TIFF. The two text templates below have none.
            auto* t = new CPellamDocTemplate(id, app::LoadAppString(id), RUNTIME_CLASS(CProbeDoc), nullptr,
                                             nullptr, type);
            m_templates[id] = t;
            m_app.AddDocTemplate(t);
        }
        m_templates[app::IDS_TEMPLATE_MACRO] =
            new CQVDocTemplate(app::IDS_TEMPLATE_MACRO, app::LoadAppString(app::IDS_TEMPLATE_MACRO),
                               RUNTIME_CLASS(CProbeDoc), nullptr, nullptr);
        m_app.AddDocTemplate(m_templates[app::IDS_TEMPLATE_MACRO]);
        m_templates[app::IDS_TEMPLATE_PRINT] =
            new CMultiDocTemplate(app::IDS_TEMPLATE_PRINT, app::LoadAppString(app::IDS_TEMPLATE_PRINT),
                                  RUNTIME_CLASS(CProbeDoc), nullptr, nullptr);
        m_app.AddDocTemplate(m_templates[app::IDS_TEMPLATE_PRINT]);
        m_dir = QDir::tempPath();
    }
    // The hook sits in a shared object and its lambda holds a document pointer of the finished
    // test. Clearing it here also covers a test that stopped at a failed ASSERT.
    void TearDown() override { StartupHooks::Get().keepOpenOnCloseAll = nullptr; }

    QString Path(const char* name) const { return m_dir + QLatin1Char('/') + QLatin1String(name); }

    CWinApp m_app{QStringLiteral("Lumetra/32")};
    CPellamDocMgr* m_manager = nullptr;
    // Keyed by string id, so a test can check by pointer which template was chosen.
    std::map<unsigned, CDocTemplate*> m_templates;
    QString m_dir;
};

TEST_F(DocManager, TemplateIsChosenByExtensionOrDefaultType)
{
    struct Case
    {
        const char* name;
        int defaultType;
        unsigned expected; // 0: refused with the extension message
    };
    // A known extension wins over the default type and ignores case: FRAME.KXD with default 3
    // still goes to KXD. Only a name without an extension uses the default, as run with 2 goes to
    // TIFF. An unknown extension is refused and does not fall back to the default.
    const Case cases[] = {
        {"frame.tif", 1, app::IDS_TEMPLATE_TIFF}, // TIFF before 8-bit TIFF
        {"FRAME.KXD", 3, app::IDS_TEMPLATE_KXD},
        {"run", 2, app::IDS_TEMPLATE_TIFF},
        {"run3", 3, app::IDS_TEMPLATE_TIFF8},
        {"run1", 1, app::IDS_TEMPLATE_KXD},
        {"notes.prn", 1, app::IDS_TEMPLATE_PRINT},
        {"macro.VBS", 1, app::IDS_TEMPLATE_MACRO},
        {"frame.xyz", 1, 0},
    };
    for (const Case& c : cases) {
        // A new policy for each case starts with an empty log, so the one message counted below
        // belongs to this name.
        ScopedMessageBoxPolicy policy;
        m_manager->SetFileType(c.defaultType);
        CDocument* doc = m_manager->OpenDocumentFile(Path(c.name), FALSE);
        if (c.expected == 0) {
            EXPECT_EQ(doc, nullptr) << c.name;
            ASSERT_EQ(policy.Log().size(), 1u) << c.name;
            EXPECT_EQ(policy.Log()[0].text,
                      Path(c.name) + QStringLiteral("\nUnable to open file (invalid file extension)."));
            continue;
        }
        ASSERT_NE(doc, nullptr) << c.name;
        EXPECT_EQ(doc->GetDocTemplate(), m_templates[c.expected]) << c.name;
        EXPECT_TRUE(policy.Log().empty()) << c.name;
    }
}

TEST_F(DocManager, AnOpenFileIsReturnedInsteadOfOpenedTwice)
{
    CDocument* first = m_manager->OpenDocumentFile(Path("twice.kxd"), FALSE);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_manager->OpenDocumentFile(Path("twice.kxd"), FALSE), first);
    // Quotes around the path must be removed before the comparison with open documents, or the
    // same file would count as another one.
    EXPECT_EQ(m_manager->OpenDocumentFile(QLatin1Char('"') + Path("twice.kxd") + QLatin1Char('"'), FALSE),
              first);
    EXPECT_EQ(m_manager->GetOpenDocumentCount(), 1);
}

TEST_F(DocManager, UntitledReplacementAsksBeforeDroppingChanges)
{
    NewFileInfo info;
    info.name = QStringLiteral("RUN"); // untitled documents are matched by title in the current folder
    CDocument* old = m_manager->OpenDocumentFile(QString(), FALSE, &info);
    ASSERT_NE(old, nullptr);
    // The flag gives the manager changes to ask about; the box answers below depend on it.
    old->SetModifiedFlag(TRUE);
    {
        ScopedMessageBoxPolicy policy{IDCANCEL};
        EXPECT_EQ(m_manager->OpenDocumentFile(QString(), FALSE, &info), nullptr);
        EXPECT_EQ(policy.Log().size(), 1u);
        EXPECT_EQ(m_manager->GetOpenDocumentCount(), 1); // the changed document stays
    }
    ScopedMessageBoxPolicy policy{IDNO};
    CDocument* fresh = m_manager->OpenDocumentFile(QString(), FALSE, &info);
    ASSERT_NE(fresh, nullptr);
    // Answering no discards the changes and lets the replacement go ahead: the count stays at 1,
    // where a second document beside the old one would make it 2.
    EXPECT_EQ(m_manager->GetOpenDocumentCount(), 1);
    EXPECT_EQ(fresh->GetTitle(), QStringLiteral("RUN"));
}

TEST_F(DocManager, NewDataDocumentsCountUntitledPerTemplate)
{
    m_manager->SetFileType(2);
    // An empty path without a NewFileInfo gives a numbered title. The second call finds no
    // document of its own title, so it adds one and replaces nothing.
    CDocument* a = m_manager->OpenDocumentFile(QString(), FALSE);
    CDocument* b = m_manager->OpenDocumentFile(QString(), FALSE);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetTitle(), QStringLiteral("Untitled1"));
    EXPECT_EQ(b->GetTitle(), QStringLiteral("Untitled2"));
    EXPECT_EQ(a->GetDocTemplate(), m_templates[app::IDS_TEMPLATE_TIFF]);
}

TEST_F(DocManager, CloseAllOfTheMacroTemplateKeepsARecordingMacro)
{
    CDocument* recording = m_manager->OpenDocumentFile(Path("rec.vbs"), FALSE);
    CDocument* other = m_manager->OpenDocumentFile(Path("other.vbs"), FALSE);
    ASSERT_TRUE(recording && other);
    // Returning true keeps the document open; every other document of the template is closed.
    StartupHooks::Get().keepOpenOnCloseAll = [recording](CDocument* d) { return d == recording; };
    m_templates[app::IDS_TEMPLATE_MACRO]->CloseAllDocuments(FALSE);
    const auto& left = m_templates[app::IDS_TEMPLATE_MACRO]->GetDocuments();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], recording);
}

TEST_F(DocManager, TemplatesByFileTypeIdAndDefaultExtension)
{
    EXPECT_EQ(m_manager->FindTemplate(QStringLiteral("pellam.printfile")),
              m_templates[app::IDS_TEMPLATE_PRINT]);
    EXPECT_EQ(m_manager->FindTemplate(QStringLiteral("Nope.File")), nullptr);
    // Type 9 belongs to no registered template and yields the extension of type 1.
    for (auto [type, ext] : {std::pair{1, ".KXD"}, std::pair{2, ".TIF"}, std::pair{9, ".KXD"}}) {
        m_manager->SetFileType(type);
        EXPECT_EQ(m_manager->GetDefaultExtension(), QLatin1String(ext)) << type;
    }
}

TEST_F(DocManager, PromptListsEveryTemplateForOpenAndDataTemplatesForSave)
{
    m_manager->SetFileType(2);
    int initial = 0;
    QString ext;
    const QStringList open = m_manager->BuildPromptFilters(nullptr, TRUE, &initial, &ext);
    EXPECT_EQ(open.size(), 6); // five templates and all files
    // Entries count from 1, so type 2 is the second filter.
    EXPECT_EQ(initial, 2);
    EXPECT_EQ(ext, QStringLiteral(".TIF"));
    // Three data templates and all files make 4; both output pointers may be null.
    EXPECT_EQ(m_manager->BuildPromptFilters(nullptr, FALSE, nullptr, nullptr).size(), 4);

    // The all-files entry of the open dialog answers the default type's index.
    CPellamDocMgr::SetFilePrompt(
        [](QStringList& names, BOOL, const QStringList& filters, int, const QString&) {
            names = {QStringLiteral("/tmp/a.tif")};
            // The size of the list is the number of its last entry, all files: 6 when opening, 4
            // when saving.
            return static_cast<int>(filters.size());
        });
    QStringList names;
    EXPECT_EQ(m_manager->DoPromptFileName(names, 0, 0, 0, TRUE, nullptr), 2);
    EXPECT_EQ(names, QStringList{QStringLiteral("/tmp/a.tif")});
    // For a save the all-files answer comes back unchanged as 4, not turned into the default type.
    EXPECT_EQ(m_manager->DoPromptFileName(names, 0, 0, 0, FALSE, nullptr), 4);
    // The prompt is static and TearDown leaves it alone, so this line must be reached; an ASSERT
    // above it could skip it.
    CPellamDocMgr::SetFilePrompt(nullptr);
}

TEST_F(DocManager, DefaultTypeIsKeptInThePreferences)
{
    EXPECT_EQ(m_manager->GetFileType(), 1);
    m_manager->SetFileType(3);
    m_manager->SaveDefaultFileType();
    EXPECT_EQ(m_app.GetProfileString(QStringLiteral("Preferences"), QStringLiteral("Default Data File Type")),
              QStringLiteral("3"));
    // Moving away from 3 first proves that the 3 read next comes from the preferences.
    m_manager->SetFileType(1);
    m_manager->LoadDefaultFileType();
    EXPECT_EQ(m_manager->GetFileType(), 3);
    m_app.WriteProfileString(QStringLiteral("Preferences"), QStringLiteral("Default Data File Type"),
                             QString());
    // With the entry emptied, loading returns to type 1 and does not keep the current 3.
    m_manager->LoadDefaultFileType();
    EXPECT_EQ(m_manager->GetFileType(), 1);
}

} // namespace
