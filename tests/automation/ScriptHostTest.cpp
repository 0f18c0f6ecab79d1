// The script host over our engine: the texts it shows for script errors and
// unknown items, the error position it records, the application item, the
// suppression of program messages while a script runs, and the language's
// built-in names for the macro view.
#include "automation/macros/PellamScriptEngine.h"

#include "platform/framework/dialogs/MessageBox.h"
#include "platform/script/ActiveScript.h"

#include <gtest/gtest.h>

using namespace automation;

namespace {

// Opens the protected site answer for the tests.
class TestHost : public CPellamScriptEngine
{
public:
    using CPellamScriptEngine::CPellamScriptEngine;
    using CPellamScriptEngine::OnGetItemInfo;
};

// Runs short VBScript texts through the program's script host and checks the message boxes, the
// returned codes and the recorded error position. The helper adds the Application item before it
// parses, so that the text can use the name, runs the text only if parsing succeeded, and closes
// the host either way. A ScopedMessageBoxPolicy set up before the host catches the boxes, and its
// log is what the tests read. Other tests call the item lookup, the message mask hook, engine
// creation and the language's name lists directly.
com::HRESULT RunMacroText(CPellamScriptEngine& host, const QString& text)
{
    host.AddNamedItem(QStringLiteral("Application"), script::SCRIPTITEM_ISVISIBLE);
    com::HRESULT hr = host.ParseScriptText(text);
    if (com::SUCCEEDED(hr))
        hr = host.Run();
    host.Close();
    return hr;
}

TEST(ScriptHost, SyntaxErrorOnLineFourShowsLineFourWithSourceAndDescription)
{
    fw::ScopedMessageBoxPolicy boxes;
    CPellamScriptEngine host(nullptr, script::CLSID_VBScript);
    const com::HRESULT hr =
        RunMacroText(host, QStringLiteral("Sub Main()\r\n  Dim a\r\n  a = 1\r\n  a = 2 +* 3\r\nEnd Sub\r\nMain"));
    EXPECT_TRUE(com::FAILED(hr));
    const auto log = boxes.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, QStringLiteral("Script error detected at line 4.\nSource line:   a = 2 +* 3\n"
                                          "Description: Expected expression"));
    EXPECT_EQ(log[0].severity, fw::Severity::Warning);
    // Start values that differ from the expected ones, so an untouched output shows. The record is
    // read after the host was closed and has to outlast that.
    std::uint32_t line = 99;
    std::int32_t character = -1;
    // The return value is the recorded script error itself, so a failure code here means that an
    // error is on record.
    EXPECT_TRUE(com::FAILED(host.GetErrorInfo(nullptr, &line, &character)));
    // Lines and characters count from 0 here, while the box counts lines from 1. Character 9 of "
    // a = 2 +* 3" is the '*', where an operand was expected.
    EXPECT_EQ(line, 3u);
    EXPECT_EQ(character, 9);
}

TEST(ScriptHost, RunReturnsTheRecordedErrorOfAMemberCallOnApplication)
{
    fw::ScopedMessageBoxPolicy boxes;
    CPellamScriptEngine host(nullptr, script::CLSID_VBScript);
    const com::HRESULT hr = RunMacroText(
        host, QStringLiteral("Sub Main()\r\n  Dim app: Set app = Application\r\n  app.Visible = True\r\nEnd Sub : Main"));
    EXPECT_TRUE(com::FAILED(hr));
    EXPECT_EQ(hr, host.GetErrorInfo(nullptr, nullptr, nullptr));
    std::uint32_t line = 0;
    host.GetErrorInfo(nullptr, &line, nullptr);
    EXPECT_EQ(line, 2u);
    ASSERT_EQ(boxes.Log().size(), 1u);
    EXPECT_TRUE(boxes.Log()[0].text.startsWith(QStringLiteral("Script error detected at line 3.")));
}

TEST(ScriptHost, AGoodMacroRunsToTheEndWithoutAnyBox)
{
    fw::ScopedMessageBoxPolicy boxes;
    CPellamScriptEngine host(nullptr, script::CLSID_VBScript);
    EXPECT_EQ(RunMacroText(host, QStringLiteral("Option Explicit\r\nSub Main()\r\n  Dim x: x = 1\r\nEnd Sub : Main")),
              com::S_OK);
    EXPECT_TRUE(boxes.Log().empty());
}

TEST(ScriptHost, OnlyApplicationIsAKnownItem)
{
    fw::ScopedMessageBoxPolicy boxes;
    TestHost host(nullptr);
    com::ComPtr<com::Unknown> unknown;
    const com::InterfaceInfo* typeInfo = nullptr;
    // The name is matched without regard to case. Type information is asked for as well, but the
    // lookup succeeds and leaves it null.
    EXPECT_EQ(host.OnGetItemInfo(QStringLiteral("APPLICATION"), script::SCRIPTINFO_IUNKNOWN | script::SCRIPTINFO_ITYPEINFO,
                                 &unknown, &typeInfo),
              com::S_OK);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(typeInfo, nullptr);
    // Emptied so that the failing lookup below can be seen to leave it empty.
    unknown = nullptr;
    EXPECT_TRUE(boxes.Log().empty());

    EXPECT_EQ(host.OnGetItemInfo(QStringLiteral("Document"), script::SCRIPTINFO_IUNKNOWN, &unknown, &typeInfo),
              com::E_UNEXPECTED);
    EXPECT_FALSE(unknown);
    ASSERT_EQ(boxes.Log().size(), 1u);
    EXPECT_EQ(boxes.Log()[0].text,
              QStringLiteral("The script engine asked for information\nfor an unknown object named \"Document\"."));
}

TEST(ScriptHost, ProgramMessagesAreSuppressedOnlyWhileTheScriptRuns)
{
    std::vector<std::pair<std::int16_t, bool>> calls;
    // The hook is shared by the hosts of the process and refers to a local vector, so it has to be
    // cleared before the test returns.
    CScriptEngine::SetMessageMaskHook([&](std::int16_t bits, bool set) {
        calls.emplace_back(bits, set);
        return true;
    });
    CPellamScriptEngine host(nullptr, script::CLSID_VBScript);
    RunMacroText(host, QStringLiteral("Dim x: x = 1"));
    CScriptEngine::SetMessageMaskHook({});
    // One call sets the mask before the script and one clears the same bits after it; a missing
    // second call would leave the program's messages off.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(std::int16_t(7), true));
    EXPECT_EQ(calls[1], std::make_pair(std::int16_t(7), false));
}

TEST(ScriptHost, AnEngineThatDoesNotExistIsReportedAndLeavesNoInterfaces)
{
    fw::ScopedMessageBoxPolicy boxes;
    CPellamScriptEngine host(nullptr);
    EXPECT_FALSE(host.Create(script::CLSID_JScript));
    ASSERT_EQ(boxes.Log().size(), 1u);
    EXPECT_EQ(boxes.Log()[0].text, QStringLiteral("Failed to create script engine."));
    // Without an engine, Run answers with an error code and does not touch a missing interface.
    EXPECT_EQ(host.Run(), com::E_UNEXPECTED);
}

TEST(ScriptHost, GlobalNamesOfTheLanguageForKeywordColouring)
{
    // With neither output given there is nothing to fill, and that counts as failure.
    EXPECT_FALSE(CScriptEngine::GetEngineGlobalNames(script::LIBID_VBScriptGlobals, nullptr, nullptr));
    QString constants, functions;
    ASSERT_TRUE(CScriptEngine::GetEngineGlobalNames(script::LIBID_VBScriptGlobals, &constants, &functions));
    // A space follows each name, the last one included, so a search for the name plus a space
    // cannot stop at a longer name that begins the same way.
    EXPECT_TRUE(constants.contains(QStringLiteral("vbCrLf ")));
    EXPECT_FALSE(constants.contains(QStringLiteral("MsgBox ")));
    EXPECT_TRUE(functions.contains(QStringLiteral("MsgBox ")));
    EXPECT_TRUE(functions.endsWith(QLatin1Char(' ')));
    QString onlyFunctions;
    // Either output may be left out, and the other is filled just the same.
    EXPECT_TRUE(CScriptEngine::GetEngineGlobalNames(script::LIBID_VBScriptGlobals, nullptr, &onlyFunctions));
    EXPECT_EQ(onlyFunctions, functions);
    EXPECT_FALSE(CScriptEngine::GetEngineGlobalNames(script::LIBID_JScriptGlobals, &constants, &functions));
    EXPECT_FALSE(CScriptEngine::GetEngineGlobalNames(com::Guid{1, 2, 3, {}}, &constants, nullptr));
}

} // namespace
