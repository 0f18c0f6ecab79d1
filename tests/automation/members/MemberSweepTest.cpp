// Every member of every object a script can create, and of the objects those hand out (a
// sheet's pages, objects answered by members), called from macros the program runs through
// Macro > Execute Macro, with typical arguments of each declared type: numbers, strings,
// arrays, objects and variables passed by reference. Then the variables go in each order the
// language allows. Failing calls are the macro's business (On Error Resume Next); what must
// hold is the program still running, every macro ending, and every object gone after it.
#include "platform/com/ClassRegistry.h"
#include "platform/com/ModuleLock.h"
#include "platform/framework/dialogs/Dialog.h"
#include "platform/framework/dialogs/PropertySheet.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/QVPropSheet.h"

#include <QDialog>
#include <QSet>
#include <iostream>

namespace {

using program_test::Pump;

// Members that cannot return in a test run: they end the program or start an acquisition
// that runs until it is stopped (the acquisition tests drive those).
bool Skipped(const char* member)
{
    static const QSet<QString> names{QStringLiteral("quit"), QStringLiteral("startfocus"),
                                     QStringLiteral("startfocus2")};
    return names.contains(QString::fromLatin1(member).toLower());
}

// A typical argument of the declared type; the second set swaps in empty text, arrays and
// Nothing where the first has numbers, text and objects.
QString Argument(com::VARTYPE type, bool second)
{
    const com::VARTYPE base = type & ~(com::VT_BYREF | com::VT_ARRAY);
    if (type & com::VT_ARRAY) return QStringLiteral("a");
    if (type & com::VT_BYREF) return QStringLiteral("v");
    switch (base) {
    case com::VT_BSTR: return second ? QStringLiteral("\"\"") : QStringLiteral("folder & \"sweep.kxd\"");
    case com::VT_BOOL: return second ? QStringLiteral("False") : QStringLiteral("True");
    case com::VT_R4:
    case com::VT_R8:
    case com::VT_CY:
    case com::VT_DATE: return QStringLiteral("1.5");
    case com::VT_DISPATCH:
    case com::VT_UNKNOWN: return second ? QStringLiteral("Nothing") : QStringLiteral("o");
    case com::VT_VARIANT: return second ? QStringLiteral("a") : QStringLiteral("v");
    default: return second ? QStringLiteral("0") : QStringLiteral("1");
    }
}

bool ReturnsObject(const com::MemberInfo& m)
{
    return m.returnType == com::VT_DISPATCH || m.returnType == com::VT_UNKNOWN;
}

// The statements calling one member of the object in variable obj, once per argument set.
QString CallLines(const QString& obj, const com::MemberInfo& m)
{
    QString text;
    for (const bool second : {false, true}) {
        QStringList args;
        for (const com::ParamInfo& p : m.params)
            args << Argument(p.type, second);
        const QString name = QString::fromLatin1(m.name);
        QString line;
        switch (m.kind) {
        case com::INVOKE_PROPERTYPUT:
        case com::INVOKE_PROPERTYPUTREF: {
            if (args.isEmpty()) continue;
            const QString value = args.takeLast();
            const QString target = args.isEmpty() ? QStringLiteral("%1.%2").arg(obj, name)
                                                  : QStringLiteral("%1.%2(%3)").arg(obj, name, args.join(", "));
            line = m.kind == com::INVOKE_PROPERTYPUTREF ? QStringLiteral("Set %1 = o").arg(target)
                                                        : QStringLiteral("%1 = %2").arg(target, value);
            break;
        }
        default: {
            const QString call = args.isEmpty() ? QStringLiteral("%1.%2").arg(obj, name)
                                                : QStringLiteral("%1.%2(%3)").arg(obj, name, args.join(", "));
            if (m.kind == com::INVOKE_FUNC && m.returnType == com::VT_EMPTY)
                line = args.isEmpty() ? call : QStringLiteral("%1.%2 %3").arg(obj, name, args.join(", "));
            else
                line = (ReturnsObject(m) ? QStringLiteral("Set r = %1") : QStringLiteral("r = %1")).arg(call);
        }
        }
        text += QStringLiteral("v = 1 : a = Array(1, \"two\", 3.5)\r\n") + line + QStringLiteral("\r\n");
    }
    return text;
}

QString SweepLines(const QString& obj, const com::InterfaceInfo& info)
{
    QString text;
    for (const com::InterfaceInfo* i = &info; i; i = i->base)
        for (const com::MemberInfo& m : i->members)
            if (m.memid == com::DISPID_NEWENUM) // a script reaches it only through For Each
                text += QStringLiteral("For Each v In %1 : r = v : Next\r\n").arg(obj);
            else if (!Skipped(m.name))
                text += CallLines(obj, m);
    return text;
}

struct Target
{
    QString progId;
    const com::InterfaceInfo* info = nullptr;
    // A sheet's pages by index, with their interfaces.
    std::vector<const com::InterfaceInfo*> pages;
    // Objects its members answer: the call that answers one, and its interface.
    std::vector<std::pair<QString, const com::InterfaceInfo*>> answered;
};

// The first argument set of the macro as values, for members that answer objects; false for
// a member taking arrays or references.
bool Values(const com::MemberInfo& m, com::Dispatch* self, const QString& folder, std::vector<com::Variant>& out)
{
    for (const com::ParamInfo& p : m.params) {
        if (p.type & (com::VT_BYREF | com::VT_ARRAY)) return false;
        switch (p.type) {
        case com::VT_BSTR: out.emplace_back(folder + QStringLiteral("/sweep.kxd")); break;
        case com::VT_BOOL: out.push_back(com::Variant::Bool(true)); break;
        case com::VT_R4:
        case com::VT_R8:
        case com::VT_CY:
        case com::VT_DATE: out.emplace_back(1.5); break;
        case com::VT_DISPATCH:
        case com::VT_UNKNOWN: out.emplace_back(self); break;
        default: out.emplace_back(std::int32_t{1}); break;
        }
    }
    return true;
}

// The objects the object's members answer, found by calling those members once.
void FindAnswered(Target& t, com::Dispatch* object, const QString& folder)
{
    QSet<const com::InterfaceInfo*> seen{t.info};
    for (const com::InterfaceInfo* i = t.info; i; i = i->base)
        for (const com::MemberInfo& m : i->members) {
            if (!(ReturnsObject(m) || m.returnType == com::VT_VARIANT) || m.kind == com::INVOKE_PROPERTYPUT || m.kind == com::INVOKE_PROPERTYPUTREF ||
                m.memid == com::DISPID_NEWENUM || Skipped(m.name) || qstrcmp(m.name, "GetPageObj") == 0)
                continue;
            std::vector<com::Variant> args;
            if (!Values(m, object, folder, args)) continue;
            com::Variant result;
            const std::uint16_t flags = m.kind == com::INVOKE_FUNC ? com::DISPATCH_METHOD : com::DISPATCH_PROPERTYGET;
            if (com::FAILED(object->Invoke(t.info->DispIdOf(m), flags, args, &result))) continue;
            com::Dispatch* answered = result.DispatchVal();
            if (!answered || !answered->TypeInfo() || seen.contains(answered->TypeInfo())) continue;
            seen.insert(answered->TypeInfo());
            QStringList text;
            for (const com::ParamInfo& p : m.params)
                text << Argument(p.type, false);
            const QString call = QString::fromLatin1(m.name) +
                                 (text.isEmpty() ? QString() : QStringLiteral("(%1)").arg(text.join(", ")));
            t.answered.emplace_back(call, answered->TypeInfo());
        }
}

class MemberSweep : public program_test::ScriptedProgramTest
{
protected:
    void SetUp() override
    {
        ScriptedProgramTest::SetUp();
        // Members given an empty name write beside the current folder's files.
        m_previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
        // Text arguments name a real native file, so document members find a document.
        const std::vector<std::uint16_t> pixels(16 * 8, 100);
        ASSERT_FALSE(program_test::WriteFrame(folder, QStringLiteral("sweep.kxd"), 16, 8, X_UINT16, pixels.data(),
                                              qint64(pixels.size() * 2))
                         .isEmpty());
        // A member that opens a modal window in a test run would wait for a user: close it
        // and note which.
        m_guard.setInterval(20);
        QObject::connect(&m_guard, &QTimer::timeout, [this] { CloseModalWindows(); });
        m_guard.start();
    }
    void TearDown() override
    {
        m_guard.stop();
        ProgramTest::TearDown();
        QDir::setCurrent(m_previousFolder);
    }

    void CloseModalWindows()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Execute Macro's own file dialog is the test's to answer.
            if (!w->isVisible() || w->windowTitle() == QLatin1String("Choose Macro File to Run")) continue;
            fw::CWnd* wnd = fw::CWnd::FromHandlePermanent(w);
            if (auto* dialog = dynamic_cast<fw::CDialog*>(wnd); dialog && dialog->IsInModalLoop()) {
                modalWindows << w->windowTitle();
                dialog->EndDialog(fw::IDCANCEL);
            } else if (auto* sheet = dynamic_cast<fw::CPropertySheet*>(wnd); sheet && sheet->IsInModalLoop()) {
                modalWindows << w->windowTitle();
                sheet->EndDialog(fw::IDCANCEL);
            } else if (auto* qt = qobject_cast<QDialog*>(w); qt && !wnd && qt->isModal()) {
                modalWindows << w->windowTitle();
                qt->reject();
            }
        }
    }

    void OpenDocument() { EXPECT_NE(app->OpenDocumentFile(folder.filePath(QStringLiteral("sweep.kxd"))), nullptr); }

    // Every class a script can create, with the interfaces of the object, of its pages and of
    // the objects it answers.
    std::vector<Target> Targets()
    {
        OpenDocument();
        std::vector<Target> targets;
        for (const QString& progId : com::ClassRegistry::ProgIds()) {
            if (progId.back().isDigit()) continue; // the versioned twin of a name
            com::ComPtr<com::Dispatch> object;
            if (com::FAILED(com::ClassRegistry::CreateObject(progId, object)) || !object->TypeInfo()) continue;
            Target t{progId, object->TypeInfo(), {}, {}};
            if (auto* sheet = dynamic_cast<ui::CQVPropSheet*>(object.Get()))
                for (int i = 0; i < sheet->GetPageCount(); ++i)
                    if (auto* page = dynamic_cast<com::Dispatch*>(sheet->GetPage(i)))
                        t.pages.push_back(page->TypeInfo());
            FindAnswered(t, object.Get(), folder.path());
            targets.push_back(t);
            object = nullptr;
            Pump(2);
        }
        return targets;
    }

    // Runs the macro as a saved file through Execute Macro, with the native file open so that
    // the document, window and collection objects have one to answer; the texts of the boxes
    // it showed.
    QStringList Run(const QString& text)
    {
        OpenDocument();
        return RunMacroText(text);
    }

    QStringList modalWindows;

private:
    QTimer m_guard;
    QString m_previousFolder;
};

// The object, each of its pages in turn, and the objects its members answered; all held to
// the end, where they go in the order given.
QString Sweep(const Target& t, const QString& folder, bool inSub, bool objectFirst)
{
    QString body = QStringLiteral("On Error Resume Next\r\n"
                                  "Dim folder, o, r, v, a, p\r\n"
                                  "folder = \"%1/\"\r\n"
                                  "Set o = CreateObject(\"%2\")\r\n")
                       .arg(folder, t.progId);
    body += SweepLines(QStringLiteral("o"), *t.info);
    for (std::size_t i = 0; i < t.pages.size(); ++i)
        body += QStringLiteral("Set p = o.GetPageObj(%1)\r\n").arg(i) + SweepLines(QStringLiteral("p"), *t.pages[i]);
    for (const auto& [call, info] : t.answered)
        body += QStringLiteral("Set r = o.%1\r\n").arg(call) + SweepLines(QStringLiteral("r"), *info);
    const QString release = objectFirst ? QStringLiteral("Set o = Nothing\r\nSet p = Nothing\r\nSet r = Nothing\r\n"
                                                         "v = Empty\r\na = Empty\r\n")
                                        : QStringLiteral("a = Empty\r\nv = Empty\r\nSet r = Nothing\r\n"
                                                         "Set p = Nothing\r\nSet o = Nothing\r\n");
    if (inSub) // the language lets the locals go in its own order
        return QStringLiteral("Sub Main()\r\n") + body + QStringLiteral("End Sub\r\nMain\r\nMsgBox \"done\"\r\n");
    return QStringLiteral("Sub Main()\r\nEnd Sub\r\n") + body + release + QStringLiteral("MsgBox \"done\"\r\n");
}

TEST_F(MemberSweep, EveryMemberOfEveryObjectCalledFromAMacroLeavesTheProgramRunning)
{
    const std::vector<Target> targets = Targets();
    QStringList created;
    std::size_t members = 0;
    for (const Target& t : targets) {
        created << t.progId;
        for (const com::InterfaceInfo* i = t.info; i; i = i->base)
            members += i->members.size();
        for (const com::InterfaceInfo* page : t.pages)
            for (const com::InterfaceInfo* i = page; i; i = i->base)
                members += i->members.size();
        for (const auto& answered : t.answered)
            for (const com::InterfaceInfo* i = answered.second; i; i = i->base)
                members += i->members.size();
    }
    for (const char* expected : {"Pellam32.Application", "Pellam32.DocFile", "Pellam32.ExpSetup", "Pellam32.QVTG",
                                 "Pellam32.ContDiag", "Pellam32.ProcessManager", "Pellam32.ExpSetupUI",
                                 "Pellam32.HWSetupUI", "Pellam32.DisplayLayoutUI", "Pellam32.PeakFindUI"})
        EXPECT_TRUE(created.contains(QLatin1String(expected), Qt::CaseInsensitive))
            << expected << " not created: " << created.join(' ').toStdString();
    std::cout << targets.size() << " objects, " << members << " members\n";
    // A member numbered like a member of its base is called by the base's level; a class
    // that tells its members apart by number alone would answer the base's call with its own.
    // Only those telling them apart by table entry may do so.
    const QSet<QString> byEntry{"IHWSetupUI", "IDG535SetupUI", "IStrobixSetupUI", "IVantorSetupUI", "IPreferencesUI"};
    for (const Target& t : targets) {
        std::vector<const com::InterfaceInfo*> tops{t.info};
        tops.insert(tops.end(), t.pages.begin(), t.pages.end());
        for (const auto& answered : t.answered)
            tops.push_back(answered.second);
        for (const com::InterfaceInfo* top : tops)
            for (const com::InterfaceInfo* i = top; i; i = i->base)
                for (const com::MemberInfo& m : i->members)
                    for (const com::InterfaceInfo* b = i->base; b; b = b->base)
                        for (const com::MemberInfo& hidden : b->members)
                            EXPECT_FALSE(hidden.memid == m.memid && qstrcmp(hidden.name, m.name) != 0 &&
                                         !byEntry.contains(QLatin1String(i->name)))
                                << i->name << "." << m.name << " numbered like " << b->name << "." << hidden.name;
    }

    const std::int32_t objects = com::ModuleLock::LockCount();
    for (const Target& t : targets) {
        for (const auto& [inSub, objectFirst] : {std::pair{false, true}, std::pair{false, false}, std::pair{true, true}}) {
            const QString text = Sweep(t, folder.path(), inSub, objectFirst);
            const QStringList shown = Run(text);
            EXPECT_TRUE(!shown.isEmpty() && shown.back() == QLatin1String("done"))
                << t.progId.toStdString() << (inSub ? " in a Sub" : " at script level") << ": "
                << shown.join('\n').toStdString();
            EXPECT_EQ(com::ModuleLock::LockCount(), objects) << t.progId.toStdString() << " outlived the macro";
        }
    }
    std::cout << "modal windows closed: " << modalWindows.join(" | ").toStdString() << "\n";
}

} // namespace
