// The ASCII output set-up dialog: the choices it falls back to, what OK and
// Cancel store, its recorded lines and the texts its automation properties take.
#include "tests/automation/macro/MacroFixture.h"

#include "documents/ASCIIOutputSetup.h"
#include "documents/DocHost.h"
#include "platform/com/ClassRegistry.h"

#include <QTimer>

namespace {

// Each test gets its own host object, installed as the current document host, so separators stored
// by one test can't reach the next.
class AsciiOutputSetupTest : public MacroFixture {
protected:
    void SetUp() override
    {
        MacroFixture::SetUp();
        // The program's class factories register the ProgID at start-up.
        com::ClassRegistry::RegisterProgId(QString::fromLatin1(ASCIIOutputSetup::kProgId), automation::UiClassGuid(10));
        // Install hands back the host it replaces, which TearDown needs.
        previous = DocHost::Install(&host);
    }
    void TearDown() override
    {
        // The old host goes back before this fixture is destroyed; otherwise the installed pointer
        // would outlive the host member it points to.
        DocHost::Install(previous);
        MacroFixture::TearDown();
    }
    std::pair<QString, QString> Stored() const
    {
        std::pair<QString, QString> s;
        // Fills the delimiter into first and the terminator into second.
        host.AsciiSeparators(s.first, s.second);
        return s;
    }
    IDocumentHost host;
    IDocumentHost* previous = nullptr;
};

TEST_F(AsciiOutputSetupTest, UnknownStoredTextsShowTheFallbacksAndOkStoresThem)
{
    const QString odd = QStringLiteral("|");
    host.SetAsciiSeparators(&odd, &odd);
    ASCIIOutputSetup dlg(main);
    // DoModal blocks until the dialog closes, so the checks and the OK command are queued first
    // and run inside its modal loop.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dlg.IsDlgButtonChecked(209), 1) << "Comma";
        EXPECT_EQ(dlg.IsDlgButtonChecked(1310), 1) << "Line Feed, Carriage Return";
        dlg.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
    });
    EXPECT_EQ(dlg.DoModal(), fw::IDOK);
    // The order is line feed, then carriage return, the reverse of vbCrLf.
    EXPECT_EQ(Stored(), std::make_pair(QStringLiteral(","), QStringLiteral("\n\r")));
}

TEST_F(AsciiOutputSetupTest, CancelStoresNothing)
{
    ASCIIOutputSetup dlg(main);
    QTimer::singleShot(0, [&] {
        dlg.ClickControl(207);
        dlg.ClickControl(5581);
        dlg.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
    });
    EXPECT_EQ(dlg.DoModal(), fw::IDCANCEL);
    // Nothing was stored beforehand, so this pair is what a fresh host holds. A stored click on
    // 207 would show as a tab here.
    EXPECT_EQ(Stored(), std::make_pair(QStringLiteral(","), QStringLiteral("\n\r")));
}

TEST_F(AsciiOutputSetupTest, OkWithTabAndCrLfStoresAndRecordsTwoLines)
{
    // Recording starts before the dialog exists, so that its CreateObject line is among the
    // recorded ones.
    StartRecording();
    com::ComPtr<ASCIIOutputSetup> dlg(new ASCIIOutputSetup);
    // Create makes the controls before the modal loop runs, so choices can be clicked directly;
    // only the OK click has to wait for GoModal.
    ASSERT_TRUE(dlg->Create(main, false));
    ASSERT_TRUE(dlg->ClickControl(207));
    ASSERT_TRUE(dlg->ClickControl(5580));
    QTimer::singleShot(0, [&] { dlg->ClickControl(fw::IDOK); });
    EXPECT_EQ(dlg->GoModal(), fw::IDOK);
    EXPECT_EQ(Stored(), std::make_pair(QStringLiteral("\t"), QStringLiteral("\r\n")));
    const QStringList lines = Recorded();
    // Stops the test here when lines are short, since the checks below index up to lines[2].
    ASSERT_GE(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("CreateObject(\"Pellam32.ASCIIOutputSetupUI\")")))
        << lines[0].toStdString();
    // The macro variable carries the dialog's object name, so the expected lines are built from it
    // rather than from a fixed name.
    const QString var = dlg->GetObjectName();
    EXPECT_EQ(lines[1], var + QStringLiteral(".Delimiter = vbTab"));
    EXPECT_EQ(lines[2], var + QStringLiteral(".Terminator = vbCrLf"));
}

TEST_F(AsciiOutputSetupTest, PropertiesTakeOnlyTheListedTextsAndStoreThemAtOnce)
{
    com::ComPtr<ASCIIOutputSetup> dlg(new ASCIIOutputSetup);
    ASSERT_TRUE(dlg->Create(main, false));
    // An unlisted text is ignored without an error: Put still returns S_OK and the comma stays
    // stored.
    EXPECT_EQ(dlg->Put(QStringLiteral("Delimiter"), com::Variant(QStringLiteral(":"))), com::S_OK);
    EXPECT_EQ(Stored().first, QStringLiteral(","));
    EXPECT_EQ(dlg->Put(QStringLiteral("Delimiter"), com::Variant(QStringLiteral(";"))), com::S_OK);
    EXPECT_EQ(Stored().first, QStringLiteral(";")) << "stored without OK";
    EXPECT_EQ(dlg->IsDlgButtonChecked(208), 1);
    // The lists are separate: a comma is a valid delimiter but no terminator, so the line feed and
    // carriage return pair stays.
    EXPECT_EQ(dlg->Put(QStringLiteral("Terminator"), com::Variant(QStringLiteral(","))), com::S_OK);
    EXPECT_EQ(Stored().second, QStringLiteral("\n\r"));
    EXPECT_EQ(dlg->Put(QStringLiteral("Terminator"), com::Variant(QStringLiteral("\r"))), com::S_OK);
    EXPECT_EQ(Stored().second, QStringLiteral("\r"));
    const std::pair<const char*, const char*> recorded[] = {
        {"\n\r", "vbLf & vbCr"}, {"\r\n", "vbCrLf"}, {"\r", "vbCr"}, {"\n", "vbLf"}};
    // The reversed pair is written as two joined constants, while the other three terminators each
    // have a single one.
    for (const auto& [text, macro] : recorded)
        EXPECT_EQ(ASCIIOutputSetup::TerminatorMacroText(QString::fromLatin1(text)), QLatin1String(macro));
    // A comma has no vb constant, so the recorded text is a quoted literal, quotes included.
    EXPECT_EQ(ASCIIOutputSetup::DelimiterMacroText(QStringLiteral(",")), QStringLiteral("\",\""));
}

} // namespace
