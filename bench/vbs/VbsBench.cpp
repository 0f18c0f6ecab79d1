// Our VBScript engine on a loop of simple statements: parse and bind once per
// run, then 10^6 iterations of one assignment each inside a For loop.
#include "platform/script/ActiveScript.h"

#include <benchmark/benchmark.h>

namespace {

// A host that does next to nothing. Requests for host data are declined with an error code,
// notifications are acknowledged, and script errors are counted so that the benchmark can test the
// count after Close.
class QuietSite : public script::ActiveScriptSite
{
public:
    com::HRESULT GetLCID(std::uint32_t*) override { return com::E_NOTIMPL; }
    com::HRESULT GetItemInfo(const QString&, std::uint32_t, com::ComPtr<com::Unknown>*, const com::InterfaceInfo**) override
    {
        return com::E_UNEXPECTED;
    }
    com::HRESULT GetDocVersionString(QString*) override { return com::E_NOTIMPL; }
    com::HRESULT OnScriptTerminate(const com::Variant*, const com::ExcepInfo*) override { return com::S_OK; }
    com::HRESULT OnStateChange(script::ScriptState) override { return com::S_OK; }
    com::HRESULT OnScriptError(script::ActiveScriptError*) override
    {
        ++errors;
        return com::S_OK;
    }
    com::HRESULT OnEnterScript() override { return com::S_OK; }
    com::HRESULT OnLeaveScript() override { return com::S_OK; }
    int errors = 0;
};

// Times the whole life of an engine: creation, parsing, the run and Close. The script text is
// built once, before the timed loop. The site is declared ahead of the engine pointer and so is
// destroyed after it, which matters because the engine was given its raw address.
void BM_VbsLoop(benchmark::State& state)
{
    const QString text = QStringLiteral("Sub Main()\r\n"
                                        "  Dim i, x\r\n"
                                        "  For i = 1 To %1\r\n"
                                        "    x = x + i\r\n"
                                        "  Next\r\n"
                                        "End Sub : Main\r\n")
                             .arg(state.range(0));
    for (auto _ : state) {
        QuietSite site;
        com::ComPtr<script::ActiveScript> engine;
        script::CreateScriptEngine(script::CLSID_VBScript, engine);
        engine->SetScriptSite(&site);
        com::ComPtr<script::ActiveScriptParse> parser;
        engine->QueryParse(parser);
        parser->InitNew();
        parser->ParseScriptText(text, {}, nullptr, {}, 0, 0, 0, nullptr, nullptr);
        engine->SetScriptState(script::SCRIPTSTATE_CONNECTED);
        engine->Close();
        if (site.errors)
            state.SkipWithError("script error");
    }
    // One item is one pass of the script's loop: 5 timed iterations with the argument 1000000
    // count as 5,000,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VbsLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
