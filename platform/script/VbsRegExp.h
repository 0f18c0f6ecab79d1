// The language's regular-expression object (New RegExp) and the match
// collection, match and sub-match objects its Execute gives, over
// QRegularExpression. Engine thread only.
#pragma once

#include "platform/com/Dispatch.h"

#include <QRegularExpression>

namespace vbs {

class RegExpObject : public com::DispatchImpl<RegExpObject>
{
public:
    RegExpObject();

    com::HRESULT GetPattern(com::CallArgs& a);
    com::HRESULT PutPattern(com::CallArgs& a);
    // IgnoreCase, Global and Multiline.
    template <bool RegExpObject::*flag>
    com::HRESULT GetFlag(com::CallArgs& a)
    {
        a.Result() = com::Variant::Bool(this->*flag);
        return com::S_OK;
    }
    template <bool RegExpObject::*flag>
    com::HRESULT PutFlag(com::CallArgs& a)
    {
        this->*flag = a.Bool(0);
        m_dirty = true;
        return com::S_OK;
    }
    com::HRESULT Test(com::CallArgs& a);
    com::HRESULT Execute(com::CallArgs& a);
    com::HRESULT Replace(com::CallArgs& a);

    static const com::MemberBinding<RegExpObject> kBindings[];

private:
    // The compiled pattern, or a failed call with the language's error 5017.
    const QRegularExpression* Compiled(com::CallArgs& a, com::HRESULT& hr);

    QString m_pattern;
    bool m_ignoreCase = false;
    bool m_global = false;
    bool m_multiline = false;
    QRegularExpression m_re;
    bool m_dirty = true;
};

} // namespace vbs
