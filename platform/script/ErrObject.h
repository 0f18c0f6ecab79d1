// The script's Err object: the last run-time error (Number, Description,
// Source, HelpFile, HelpContext) with Clear and Raise, as an automation object so the script reaches
// it like any other. Number is the default member. One per engine, engine thread.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/script/VbsErrors.h"

namespace vbs {

class ErrObject : public com::DispatchImpl<ErrObject>
{
public:
    static com::ComPtr<ErrObject> Create();

    void Set(const ScriptException& e);
    void Clear();
    int Number() const { return m_number; }
    const QString& Description() const { return m_description; }
    // The source named by the last Raise (the exception record carries only the member name).
    const QString& RaisedSource() const { return m_raisedSource; }

    static const com::InterfaceInfo& Interface();

private:
    ErrObject();

    com::HRESULT GetNumber(com::CallArgs& a);
    com::HRESULT PutNumber(com::CallArgs& a);
    com::HRESULT GetDescription(com::CallArgs& a);
    com::HRESULT PutDescription(com::CallArgs& a);
    com::HRESULT GetSource(com::CallArgs& a);
    com::HRESULT PutSource(com::CallArgs& a);
    com::HRESULT GetHelpFile(com::CallArgs& a);
    com::HRESULT PutHelpFile(com::CallArgs& a);
    com::HRESULT GetHelpContext(com::CallArgs& a);
    com::HRESULT PutHelpContext(com::CallArgs& a);
    com::HRESULT DoClear(com::CallArgs& a);
    com::HRESULT DoRaise(com::CallArgs& a);

    static const com::MemberBinding<ErrObject> kBindings[];

    int m_number = 0;
    QString m_description;
    QString m_source;
    QString m_raisedSource;
    QString m_helpFile;
    std::int32_t m_helpContext = 0;
    QString m_raisedHelpFile;
    std::int32_t m_raisedHelpContext = 0;
};

} // namespace vbs
