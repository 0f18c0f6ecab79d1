// lumetra-automation: creates an automation object of a running (or
// bus-activated) Lumetra/32 by ProgID and gets, puts or calls its members.
//   lumetra-automation [--service NAME] [--status LPARAM] ProgID [Member | Member=Value | Member(a,b,...)]...
// Values: integers, reals (C locale), True/False, anything else is text.
#include "platform/com/DBusBridge.h"
#include "platform/com/SafeArray.h"
#include "platform/win32/CLocale.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <cstdio>

using namespace com;

namespace {

// The tests run from the narrowest form to the widest and the first match wins. So 12 becomes a
// 32-bit integer, 2.5 a real, true in any letter case a Boolean, and abc stays text.
Variant ParseValue(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return Variant::Bool(true);
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return Variant::Bool(false);
    // Quotes force text: "12" in quotes is sent as text, and blanks inside the quotes survive the
    // trim. The length test keeps a lone quote character, which both starts and ends with a quote,
    // as plain text.
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        return Variant(t.mid(1, t.size() - 2));
    // The range is tested before the cast, so 3000000000 is not cut down to 32 bits but goes on to
    // the test for a real.
    if (auto i = win32::ParseIntC(t.toStdString()); i && *i >= INT32_MIN && *i <= INT32_MAX)
        return Variant(static_cast<std::int32_t>(*i));
    if (auto d = win32::ParseDoubleC(t.toStdString()))
        return Variant(*d);
    return Variant(t);
}

QString Show(const Variant& v)
{
    // An array is shown by its bounds, without its elements. Dimensions count from 1, so a 10 by 5
    // array based at 0 prints as array(0 To 9, 0 To 4).
    if (v.IsArray() && v.ArrayVal()) {
        const SafeArray* a = v.ArrayVal();
        QString text = QStringLiteral("array(");
        for (unsigned d = 1; d <= a->Dims(); ++d) {
            std::int32_t lo = 0, hi = 0;
            a->GetLBound(d, lo);
            a->GetUBound(d, hi);
            text += QStringLiteral("%1%2 To %3").arg(d > 1 ? QStringLiteral(", ") : QString()).arg(lo).arg(hi);
        }
        return text + QLatin1Char(')');
    }
    if (v.IsObject())
        return v.UnknownVal() ? QStringLiteral("<object>") : QStringLiteral("Nothing");
    QString s;
    // A value that cannot be turned into text is shown by its type name instead, so printing a
    // result does not fail the run.
    if (FAILED(v.ToString(s, VARIANT_ALPHABOOL)))
        return QStringLiteral("<%1>").arg(VarTypeName(v.Type()));
    return s;
}

// The program's description, when it gave one, tells the user what to do instead.
int Fail(const QString& what, HRESULT hr, const QString& description = QString())
{
    std::fprintf(stderr, "%s: %s%s\n", qPrintable(what), HResultName(hr).c_str(),
                 description.isEmpty() ? "" : qPrintable(QStringLiteral(" (%1)").arg(description)));
    // Callers return this value straight from main: 1 stands for a failed operation, while
    // mistakes on the command line exit with 2.
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString service = QString::fromLatin1(DBusBridge::kServiceName);
    bool statusAsked = false;
    std::int32_t statusParam = 0;
    // Options count only ahead of the ProgID. An option that lacks its value lands in the last
    // branch and is reported as unknown.
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString opt = args.takeFirst();
        if (opt == QLatin1String("--service") && !args.isEmpty())
            service = args.takeFirst();
        else if (opt == QLatin1String("--status") && !args.isEmpty())
            statusAsked = true, statusParam = args.takeFirst().toInt();
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(opt));
            return 2;
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no D-Bus session bus\n");
        return 1;
    }
    DBusBridge bridge(bus);
    if (statusAsked) {
        std::int32_t answer = 0;
        // QueryStatus reports failure as a bare false, so one fixed code stands for whatever went
        // wrong.
        if (!bridge.QueryStatus(service, statusParam, answer))
            return Fail(QStringLiteral("status"), RPC_E_SERVER_UNAVAILABLE);
        std::printf("%d\n", answer);
        // A status query may stand alone; with a ProgID after it the run goes on over the same
        // bridge.
        if (args.isEmpty())
            return 0;
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: lumetra-automation [--service NAME] [--status LPARAM] ProgID "
                             "[Member | Member=Value | Member(a,b,...)]...\n");
        return 2;
    }
    ComPtr<Dispatch> object;
    const QString progId = args.takeFirst();
    if (HRESULT hr = bridge.CreateRemoteObject(service, progId, object); FAILED(hr))
        return Fail(QStringLiteral("CreateObject(%1)").arg(progId), hr);
    // The steps run in command line order on the one object. The first failure ends the run, and
    // puts already made stay in effect.
    for (const QString& step : args) {
        const qsizetype eq = step.indexOf(QLatin1Char('='));
        const qsizetype paren = step.indexOf(QLatin1Char('('));
        // Whichever of = and ( comes first decides: Find(a=b) is a call, while Title=f(x) is a
        // put.
        if (paren > 0 && step.endsWith(QLatin1Char(')')) && (eq < 0 || eq > paren)) {
            const QString name = step.left(paren);
            // For Add(1,2) the parenthesis is at 3 and the size is 8, so 3 characters from
            // position 4 give 1,2.
            const QString inner = step.mid(paren + 1, step.size() - paren - 2);
            std::vector<Variant> callArgs;
            // Splitting an empty text yields one empty piece, so without this test Name() would
            // pass an empty text as an argument.
            if (!inner.trimmed().isEmpty())
                for (const QString& a : inner.split(QLatin1Char(',')))
                    callArgs.push_back(ParseValue(a));
            Variant result;
            ExcepInfo excep;
            if (HRESULT hr = object->InvokeByName(name, DISPATCH_METHOD, callArgs, &result, &excep); FAILED(hr))
                return Fail(name, hr, excep.description);
            std::printf("%s -> %s\n", qPrintable(name), qPrintable(Show(result)));
        } else if (eq > 0) {
            // The first = divides the step, so a value may hold more of them: Title=a=b puts a=b.
            const QString name = step.left(eq);
            if (HRESULT hr = object->Put(name, ParseValue(step.mid(eq + 1))); FAILED(hr))
                return Fail(name, hr);
        } else {
            Variant result;
            ExcepInfo excep;
            // With both flags a bare name can read a property or call a method without arguments;
            // the user need not know which it is.
            if (HRESULT hr = object->InvokeByName(step, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &result, &excep);
                FAILED(hr))
                return Fail(step, hr, excep.description);
            std::printf("%s = %s\n", qPrintable(step), qPrintable(Show(result)));
        }
    }
    return 0;
}
