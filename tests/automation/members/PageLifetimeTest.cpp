// A sheet's page objects and the sheet itself let go of in every order a macro can: explicit
// "Set x = Nothing" in each order, and the language's own release of a Sub's locals and of a
// script's variables. Each macro is a saved file run through Macro > Execute Macro in the
// program; the program must stay up, the macro must end, and every object must go.
#include "platform/com/ClassRegistry.h"
#include "platform/com/ModuleLock.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "timing/ActivePulser.h"
#include "ui/QVPropSheet.h"

#include <algorithm>
#include <array>

namespace {

using program_test::Pump;

struct Sheet
{
    QString progId;
    int pages = 0;
};

class PageLifetime : public program_test::ScriptedProgramTest
{
protected:
    // Every class a script can create whose object is a sheet with pages.
    // A generator's sheet is made only while no other model is the active pulser: each
    // sheet here starts as on a fresh set-up, and makes its own model's generator active.
    static void ForgetActivePulser()
    {
        if (timing::ActivePulserRecord* record = timing::GetActivePulserRecord()) record->generator = 0;
    }
    static std::vector<Sheet> ScriptSheets()
    {
        std::vector<Sheet> sheets;
        for (const QString& progId : com::ClassRegistry::ProgIds()) {
            if (progId.back().isDigit()) continue; // the versioned twin of a name
            com::ComPtr<com::Dispatch> object;
            ForgetActivePulser();
            if (com::FAILED(com::ClassRegistry::CreateObject(progId, object))) continue;
            if (auto* sheet = dynamic_cast<ui::CQVPropSheet*>(object.Get());
                sheet && sheet->GetPageCount() > 0)
                sheets.push_back({progId, sheet->GetPageCount()});
            object = nullptr;
            Pump(5);
        }
        return sheets;
    }

    // The texts of the boxes the macro showed, one a line.
    std::string Run(const QString& text) { return RunMacroText(text).join(QLatin1Char('\n')).toStdString(); }
};

// The sheet and two of its pages (the first and the last, the same one for a one-page sheet).
QString Acquire(const Sheet& sheet, const QString& indent)
{
    return QStringLiteral("%1Set Sheet1 = CreateObject(\"%2\")\r\n"
                          "%1Set Page1 = Sheet1.GetPageObj(0)\r\n"
                          "%1Set Page2 = Sheet1.GetPageObj(%3)\r\n")
        .arg(indent, sheet.progId)
        .arg(sheet.pages - 1);
}

// Lets the three go in this order; a page still held after the sheet went is still usable.
QString Release(const std::array<QString, 3>& order, const QString& indent)
{
    QString text;
    bool sheetGone = false;
    for (const QString& name : order) {
        text += QStringLiteral("%1Set %2 = Nothing\r\n").arg(indent, name);
        sheetGone = sheetGone || name == QLatin1String("Sheet1");
        if (sheetGone && name != order.back())
            text += QStringLiteral("%1%2.HideControl 1, False\r\n").arg(indent, order.back());
    }
    return text;
}

std::vector<std::array<QString, 3>> AllOrders()
{
    std::array<QString, 3> order{QStringLiteral("Page1"), QStringLiteral("Page2"), QStringLiteral("Sheet1")};
    std::vector<std::array<QString, 3>> orders;
    do
        orders.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));
    return orders;
}

// Each order in a Sub of its own, then two Subs that leave the release to the language, with
// the sheet declared first and last. Main calls them all.
QString InSubs(const Sheet& sheet)
{
    QString text;
    QString calls;
    int n = 0;
    for (const auto& order : AllOrders()) {
        text += QStringLiteral("Sub Order%1()\r\n  Dim Sheet1, Page1, Page2\r\n").arg(++n) +
                Acquire(sheet, "  ") + Release(order, "  ") + QStringLiteral("End Sub\r\n");
        calls += QStringLiteral("  Order%1\r\n").arg(n);
    }
    for (const char* declared : {"Sheet1, Page1, Page2", "Page2, Page1, Sheet1"}) {
        text += QStringLiteral("Sub Order%1()\r\n  Dim %2\r\n").arg(++n).arg(QLatin1String(declared)) +
                Acquire(sheet, "  ") + QStringLiteral("End Sub\r\n");
        calls += QStringLiteral("  Order%1\r\n").arg(n);
    }
    return text + QStringLiteral("Sub Main()\r\n") + calls +
           QStringLiteral("End Sub\r\nMain\r\nMsgBox \"done\"\r\n");
}

// Each order at script level, then the three left held for the script's end. (A macro file
// without a Main of its own is run inside one the program wraps around it.)
QString AtScriptLevel(const Sheet& sheet, const char* declared)
{
    QString text = QStringLiteral("Sub Main()\r\nEnd Sub\r\nDim %1\r\n").arg(QLatin1String(declared));
    for (const auto& order : AllOrders())
        text += Acquire(sheet, QString()) + Release(order, QString());
    return text + Acquire(sheet, QString()) + QStringLiteral("MsgBox \"done\"\r\n");
}

TEST_F(PageLifetime, EveryReleaseOrderOfEverySheetAndItsPagesLeavesTheProgramRunning)
{
    const std::vector<Sheet> sheets = ScriptSheets();
    QStringList found;
    for (const Sheet& s : sheets)
        found << s.progId;
    for (const char* expected : {"Pellam32.ExpSetupUI", "Pellam32.HWSetupUI", "Pellam32.DisplayLayoutUI",
                                 "Pellam32.psPhotonEstimation", "Pellam32.DG535SetupUI",
                                 "Pellam32.StrobixSetupUI", "Pellam32.VantorSetupUI"})
        EXPECT_TRUE(found.contains(QLatin1String(expected), Qt::CaseInsensitive))
            << expected << " not a sheet with pages: " << found.join(' ').toStdString();
    const std::int32_t objects = com::ModuleLock::LockCount();
    for (const Sheet& sheet : sheets) {
        const QString macros[] = {InSubs(sheet), AtScriptLevel(sheet, "Sheet1, Page1, Page2"),
                                  AtScriptLevel(sheet, "Page2, Page1, Sheet1")};
        for (const QString& text : macros) {
            ForgetActivePulser();
            EXPECT_EQ(Run(text), "done") << sheet.progId.toStdString() << "\n" << text.toStdString();
            EXPECT_EQ(com::ModuleLock::LockCount(), objects) << "an object outlived its last reference\n"
                                                             << text.toStdString();
        }
    }
}

// The two macros that ended the program: a page held when a Sub's locals go (after its
// commands, and after a failing call skipped the script's own releases).
TEST_F(PageLifetime, ASubLeavingItsSheetAndPageToTheLanguageEndsCleanly)
{
    const std::int32_t objects = com::ModuleLock::LockCount();
    const QString recorded =
        QStringLiteral("Sub Main()\r\n"
                       "Dim Sheet1: Set Sheet1 = CreateObject(\"Pellam32.ExpSetupUI\")\r\n"
                       "Dim Page1: Set Page1 = Sheet1.GetPageObj(0)\r\n"
                       "Page1.SetET 250\r\n"
                       "Page1.NumberOfShots 3\r\n"
                       "Sheet1.Download\r\n"
                       "End Sub\r\n"
                       "Main\r\n"
                       "MsgBox \"done\"\r\n");
    EXPECT_EQ(Run(recorded), "done");
    EXPECT_EQ(com::ModuleLock::LockCount(), objects);

    const QString failing =
        QStringLiteral("Sub Main()\r\n"
                       "Dim Sheet1: Set Sheet1 = CreateObject(\"Pellam32.ExpSetupUI\")\r\n"
                       "Dim Page2: Set Page2 = Sheet1.GetPageObj(1)\r\n"
                       "Page2.SetDataFilePathAndName \"/some/folder/run2.KXD\"\r\n"
                       "Set Page2 = Nothing\r\n"
                       "Set Sheet1 = Nothing\r\n"
                       "End Sub\r\n"
                       "Main\r\n");
    const std::string shown = Run(failing);
    EXPECT_NE(shown.find("Argument not optional"), std::string::npos) << shown;
    EXPECT_EQ(com::ModuleLock::LockCount(), objects);
}

} // namespace
