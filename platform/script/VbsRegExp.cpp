// Regular expressions of the script language.
#include "platform/script/VbsRegExp.h"

#include "platform/com/EnumVariant.h"
#include "platform/script/VbsErrors.h"

namespace vbs {

using namespace com;

namespace {

// Gives scripts a RegExp object, backed by QRegularExpression, through COM-style dispatch tables.
// Constant tables describe the members of each interface, and binding tables tie the same names to
// C++ handlers. Property puts store the pattern and options; Test, Execute and Replace then go
// through Compiled, which rebuilds the expression if it is marked stale and reports a bad pattern
// as a script error. Execute wraps each match in a MatchObject and returns them in an ItemList,
// the class that also serves a match's groups. Replace builds a new string, with Expand filling in
// the replacement for each match.
constexpr ParamInfo kBoolValue[] = {{"Value", VT_BOOL}};
constexpr ParamInfo kStrValue[] = {{"Value", VT_BSTR}};
constexpr ParamInfo kSource[] = {{"SourceString", VT_BSTR}};
constexpr ParamInfo kReplaceParams[] = {{"SourceString", VT_BSTR}, {"ReplaceString", VT_BSTR}};
constexpr ParamInfo kIndex[] = {{"Index", VT_I4}};

// A readable and writable property takes two rows with one id, told apart by the invoke kind: the
// get row has a result type and no parameters, the put row has VT_EMPTY and one value parameter.
constexpr MemberInfo kRegExpMembers[] = {
    {"Pattern", 1, INVOKE_PROPERTYGET, VT_BSTR, {}, "The regular expression"},
    {"Pattern", 1, INVOKE_PROPERTYPUT, VT_EMPTY, kStrValue},
    {"IgnoreCase", 2, INVOKE_PROPERTYGET, VT_BOOL, {}, "Letters match in either case"},
    {"IgnoreCase", 2, INVOKE_PROPERTYPUT, VT_EMPTY, kBoolValue},
    {"Global", 3, INVOKE_PROPERTYGET, VT_BOOL, {}, "Every match, not only the first"},
    {"Global", 3, INVOKE_PROPERTYPUT, VT_EMPTY, kBoolValue},
    {"Multiline", 4, INVOKE_PROPERTYGET, VT_BOOL, {}, "^ and $ match at line breaks"},
    {"Multiline", 4, INVOKE_PROPERTYPUT, VT_EMPTY, kBoolValue},
    {"Test", 5, INVOKE_FUNC, VT_BOOL, kSource, "Whether the text holds a match"},
    {"Execute", 6, INVOKE_FUNC, VT_DISPATCH, kSource, "The matches in the text"},
    {"Replace", 7, INVOKE_FUNC, VT_BSTR, kReplaceParams, "The text with the matches replaced"},
};
constexpr InterfaceInfo kRegExpInterface{
    "RegExp", Guid{0x4C554D33, 0x0060, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 0x01}}, "A regular expression",
    kRegExpMembers};

// Shared by the MatchCollection and SubMatches interfaces, since ItemList implements both.
// DISPID_VALUE makes Item the default member, and DISPID_NEWENUM is the standard id by which For
// Each finds the enumerator.
constexpr MemberInfo kCollectionMembers[] = {
    {"Item", DISPID_VALUE, INVOKE_FUNC, VT_VARIANT, kIndex, "The item at an index from 0"},
    {"Count", 1, INVOKE_PROPERTYGET, VT_I4, {}, "The number of items"},
    {"_NewEnum", DISPID_NEWENUM, INVOKE_PROPERTYGET, VT_UNKNOWN, {}, ""},
};
constexpr InterfaceInfo kMatchesInterface{
    "MatchCollection", Guid{0x4C554D33, 0x0061, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 0x01}}, "The matches of Execute",
    kCollectionMembers};
constexpr InterfaceInfo kSubMatchesInterface{
    "SubMatches", Guid{0x4C554D33, 0x0062, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 0x01}}, "The groups of a match",
    kCollectionMembers};

// Value is the default member, so a match used where a plain value is wanted yields its matched
// text.
constexpr MemberInfo kMatchMembers[] = {
    {"Value", DISPID_VALUE, INVOKE_PROPERTYGET, VT_BSTR, {}, "The matched text"},
    {"FirstIndex", 1, INVOKE_PROPERTYGET, VT_I4, {}, "Where the match starts, from 0"},
    {"Length", 2, INVOKE_PROPERTYGET, VT_I4, {}, "The length of the matched text"},
    {"SubMatches", 3, INVOKE_PROPERTYGET, VT_DISPATCH, {}, "The groups of the match"},
};
constexpr InterfaceInfo kMatchInterface{"Match", Guid{0x4C554D33, 0x0063, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 0x01}},
                                        "One match", kMatchMembers};

// A read-only list: the matches of Execute or the groups of one match.
class ItemList : public DispatchImpl<ItemList>
{
public:
    // The caller picks the interface description, kMatchesInterface or kSubMatchesInterface;
    // behaviour is the same for both. The list owns its items and nothing here changes them later.
    ItemList(const InterfaceInfo* info, std::vector<Variant> items)
        : DispatchImpl(info, kBindings, false), m_items(std::move(items))
    {
    }

    HRESULT Item(CallArgs& a)
    {
        const std::int32_t i = a.I4(0);
        // The negative test must come before the cast to size_t, which would turn -1 into a huge
        // index. With three items, 0 to 2 are valid and 3 gives DISP_E_BADINDEX; an empty list
        // rejects every index.
        if (i < 0 || i >= static_cast<std::int32_t>(m_items.size()))
            return DISP_E_BADINDEX;
        a.Result() = m_items[static_cast<std::size_t>(i)];
        return S_OK;
    }
    HRESULT Count(CallArgs& a)
    {
        a.Result() = Variant(static_cast<std::int32_t>(m_items.size()));
        return S_OK;
    }
    HRESULT NewEnum(CallArgs& a)
    {
        a.Result() = Variant::Unknown(EnumVariant::Create(m_items).Get());
        return S_OK;
    }

    // Names and invoke kinds here pair with the rows of kCollectionMembers; a member added to one
    // table needs its counterpart in the other.
    static constexpr MemberBinding<ItemList> kBindings[] = {
        {"Item", INVOKE_FUNC, &ItemList::Item},
        {"Count", INVOKE_PROPERTYGET, &ItemList::Count},
        {"_NewEnum", INVOKE_PROPERTYGET, &ItemList::NewEnum},
    };

private:
    std::vector<Variant> m_items;
};

// A snapshot of one match: text, position and groups are copied out in the constructor, so the
// object does not depend on the QRegularExpressionMatch or the iterator afterwards. Positions
// count UTF-16 units, as QString does.
class MatchObject : public DispatchImpl<MatchObject>
{
public:
    explicit MatchObject(const QRegularExpressionMatch& m)
        : DispatchImpl(&kMatchInterface, kBindings, false), m_value(m.captured(0)),
          m_first(static_cast<std::int32_t>(m.capturedStart(0))), m_length(static_cast<std::int32_t>(m.capturedLength(0)))
    {
        // A group that took no part in the match is Empty.
        for (int g = 1; g <= m.lastCapturedIndex(); ++g)
            m_groups.push_back(m.capturedStart(g) < 0 ? Variant() : Variant(m.captured(g)));
        // lastCapturedIndex stops at the last group that captured something, so trailing unused
        // groups are padded with Empty. The list then always has captureCount items: (a)|(b) on
        // "a" gives "a" and Empty, while on "b" the loop above gives Empty and "b".
        for (int g = m.lastCapturedIndex() + 1; g <= m.regularExpression().captureCount(); ++g)
            m_groups.emplace_back();
    }

    HRESULT Value(CallArgs& a)
    {
        a.Result() = Variant(m_value);
        return S_OK;
    }
    HRESULT FirstIndex(CallArgs& a)
    {
        a.Result() = Variant(m_first);
        return S_OK;
    }
    HRESULT Length(CallArgs& a)
    {
        a.Result() = Variant(m_length);
        return S_OK;
    }
    HRESULT SubMatches(CallArgs& a)
    {
        // Each read builds a new list from a copy of m_groups. The temporary ComPtr keeps the list
        // alive only until the end of this statement, so the result has to hold a reference of its
        // own.
        a.Result() = Variant(ComPtr<ItemList>(new ItemList(&kSubMatchesInterface, m_groups)).Get());
        return S_OK;
    }

    static constexpr MemberBinding<MatchObject> kBindings[] = {
        {"Value", INVOKE_PROPERTYGET, &MatchObject::Value},
        {"FirstIndex", INVOKE_PROPERTYGET, &MatchObject::FirstIndex},
        {"Length", INVOKE_PROPERTYGET, &MatchObject::Length},
        {"SubMatches", INVOKE_PROPERTYGET, &MatchObject::SubMatches},
    };

private:
    QString m_value;
    std::int32_t m_first;
    std::int32_t m_length;
    std::vector<Variant> m_groups;
};

// The replacement text of one match: $1..$99, $& (the match), $` and $' (the
// text before and after it), $$ (a dollar sign); anything else stays as written.
QString Expand(const QString& replacement, const QRegularExpressionMatch& m, const QString& source)
{
    QString out;
    const int groups = m.regularExpression().captureCount();
    // Each branch that consumes more than the dollar sign advances i by the extra characters; the
    // loop's own increment covers the dollar sign.
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement[i];
        // A dollar sign at the very end has nothing after it to select a meaning, so it is copied
        // like ordinary text.
        if (c != QLatin1Char('$') || i + 1 >= replacement.size()) {
            out += c;
            continue;
        }
        const QChar n = replacement[i + 1];
        // Skipping the second dollar sign keeps it from starting another sequence: "$$1" gives the
        // text "$1", not group 1.
        if (n == QLatin1Char('$')) {
            out += QLatin1Char('$');
            ++i;
        } else if (n == QLatin1Char('&')) {
            out += m.captured(0);
            ++i;
        } else if (n == QLatin1Char('`')) {
            // Taken from the original source, so replacements already made for earlier matches do
            // not show up here.
            out += source.left(m.capturedStart(0));
            ++i;
        } else if (n == QLatin1Char('\'')) {
            out += source.mid(m.capturedEnd(0));
            ++i;
        } else if (n.isDigit()) {
            int g = n.digitValue();
            qsizetype used = 1;
            // A second digit is taken only if the two-digit number is an existing group. With 12
            // groups "$12" is group 12; with 3 groups it is group 1 followed by the character 2. A
            // leading zero works too: "$01" is group 1.
            if (i + 2 < replacement.size() && replacement[i + 2].isDigit() && g * 10 + replacement[i + 2].digitValue() <= groups) {
                g = g * 10 + replacement[i + 2].digitValue();
                used = 2;
            }
            if (g >= 1 && g <= groups) {
                // A group that took no part in the match yields a null string and so adds nothing.
                out += m.captured(g);
                i += used;
            } else {
                // Only the dollar sign is written; the digits follow as ordinary characters on the
                // next passes. "$0", or "$5" with two groups, therefore stays as written.
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// The rows pair with kRegExpMembers by name and invoke kind. The three flags share the GetFlag and
// PutFlag templates, each instantiated with a pointer to the field it reads or writes.
const MemberBinding<RegExpObject> RegExpObject::kBindings[] = {
    {"Pattern", INVOKE_PROPERTYGET, &RegExpObject::GetPattern},
    {"Pattern", INVOKE_PROPERTYPUT, &RegExpObject::PutPattern},
    {"IgnoreCase", INVOKE_PROPERTYGET, &RegExpObject::GetFlag<&RegExpObject::m_ignoreCase>},
    {"IgnoreCase", INVOKE_PROPERTYPUT, &RegExpObject::PutFlag<&RegExpObject::m_ignoreCase>},
    {"Global", INVOKE_PROPERTYGET, &RegExpObject::GetFlag<&RegExpObject::m_global>},
    {"Global", INVOKE_PROPERTYPUT, &RegExpObject::PutFlag<&RegExpObject::m_global>},
    {"Multiline", INVOKE_PROPERTYGET, &RegExpObject::GetFlag<&RegExpObject::m_multiline>},
    {"Multiline", INVOKE_PROPERTYPUT, &RegExpObject::PutFlag<&RegExpObject::m_multiline>},
    {"Test", INVOKE_FUNC, &RegExpObject::Test},
    {"Execute", INVOKE_FUNC, &RegExpObject::Execute},
    {"Replace", INVOKE_FUNC, &RegExpObject::Replace},
};

RegExpObject::RegExpObject() : DispatchImpl(&kRegExpInterface, kBindings, false) {}

HRESULT RegExpObject::GetPattern(CallArgs& a)
{
    a.Result() = Variant(m_pattern);
    return S_OK;
}
HRESULT RegExpObject::PutPattern(CallArgs& a)
{
    // Storing a pattern does not check it. A malformed one is reported only when Test, Execute or
    // Replace next compiles it.
    m_pattern = a.Str(0);
    m_dirty = true;
    return S_OK;
}
// Returns the expression for the current pattern and options, or null with hr set, in which case
// the caller must return hr at once. The pointer refers to m_re, which the next rebuild
// overwrites, so it should not be kept beyond the call.
const QRegularExpression* RegExpObject::Compiled(CallArgs& a, HRESULT& hr)
{
    if (m_dirty) {
        QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
        if (m_ignoreCase)
            options |= QRegularExpression::CaseInsensitiveOption;
        if (m_multiline)
            options |= QRegularExpression::MultilineOption;
        m_re = QRegularExpression(m_pattern, options);
        m_dirty = false;
    }
    // Checked on every call, not just after a rebuild: m_dirty is already cleared for a bad
    // pattern, so this test is what makes later calls fail as well until the pattern is changed.
    if (!m_re.isValid()) {
        hr = a.Fail(ErrorHResult(kErrRegExpSyntax), ErrorText(kErrRegExpSyntax));
        return nullptr;
    }
    return &m_re;
}

HRESULT RegExpObject::Test(CallArgs& a)
{
    HRESULT hr = S_OK;
    const QRegularExpression* re = Compiled(a, hr);
    if (!re)
        return hr;
    // One match settles the answer, so the Global flag plays no part here.
    a.Result() = Variant::Bool(re->match(a.Str(0)).hasMatch());
    return S_OK;
}

HRESULT RegExpObject::Execute(CallArgs& a)
{
    HRESULT hr = S_OK;
    const QRegularExpression* re = Compiled(a, hr);
    if (!re)
        return hr;
    std::vector<Variant> matches;
    // The iterator finds matches on demand, so leaving the loop after the first one spares
    // searching the rest when Global is off. No match at all gives a collection with Count 0, not
    // an error.
    auto it = re->globalMatch(a.Str(0));
    while (it.hasNext()) {
        matches.emplace_back(ComPtr<MatchObject>(new MatchObject(it.next())).Get());
        if (!m_global)
            break;
    }
    a.Result() = Variant(ComPtr<ItemList>(new ItemList(&kMatchesInterface, std::move(matches))).Get());
    return S_OK;
}

HRESULT RegExpObject::Replace(CallArgs& a)
{
    HRESULT hr = S_OK;
    const QRegularExpression* re = Compiled(a, hr);
    if (!re)
        return hr;
    const QString source = a.Str(0);
    const QString replacement = a.Str(1);
    QString out;
    // End of the last match in source; everything before it has already been written to out. With
    // Global on, replacing \d by "<$&>" in "a1b2" gives "a<1>" with last at 2, then "b<2>" with
    // last at 4. An empty match removes nothing and merely inserts its expansion.
    qsizetype last = 0;
    auto it = re->globalMatch(source);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += source.mid(last, m.capturedStart(0) - last);
        out += Expand(replacement, m, source);
        last = m.capturedEnd(0);
        if (!m_global)
            break;
    }
    // Copies what follows the last replaced match: "b2" in the example above when Global is off.
    // Without any match last is still 0, so the whole source comes back unchanged.
    out += source.mid(last);
    a.Result() = Variant(out);
    return S_OK;
}

} // namespace vbs
