// Tests of the scripts of the host's world on their own: the web engine's interpreter runs each,
// as the web view gets it, against a stub document (scripts/testing/document_stub.js) and feeds
// it what a page could send: whatever comes from the page's world may be forged.
#include "host/browser/bridge_scripts.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <fstream>
#include <sstream>

#include "host/browser/bridge_protocol.h"

namespace vmx::host {
namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";
const std::string kLocalPage = "file:///p/page.html";
// What a top-level local page's requests begin with.
const std::string kLocalCaller = "32:" + kKey + ",7:file://,3:top,19:" + kLocalPage + ",";

struct StubPage {
  std::string origin = "null";  // as the engine names it: "null" for a local document
  std::string href = kLocalPage;
  bool top = true;
  bool opaque = false;
};

// One script of the host's world in a context of its own, on a stub document.
class WorldScript {
 public:
  WorldScript(const std::string& script, const StubPage& page) : context_(jsc_context_new()) {
    Run("var stubPage = {origin: '" + page.origin + "', href: '" + page.href +
        "', top: " + (page.top ? "true" : "false") +
        ", opaque: " + (page.opaque ? "true" : "false") + ", answer: 'true'};");
    std::ifstream stub(BRIDGE_SCRIPTS_TESTING_DIR "/document_stub.js", std::ios::binary);
    std::ostringstream text;
    text << stub.rdbuf();
    EXPECT_FALSE(text.str().empty()) << "no stub document";
    Run(text.str());
    Run(script);
  }
  ~WorldScript() { g_object_unref(context_); }
  WorldScript(const WorldScript&) = delete;
  WorldScript& operator=(const WorldScript&) = delete;

  // The script's answer to an event `type` whose detail is the JavaScript expression `detail`,
  // then a line for each request it made.
  std::string Forge(std::string_view type, const std::string& detail) {
    return Run("forge('" + std::string(type) + "', " + detail + ")");
  }

 private:
  std::string Run(const std::string& code) {
    JSCValue* value = jsc_context_evaluate(context_, code.data(), static_cast<gssize>(code.size()));
    std::string out;
    if (JSCException* exception = jsc_context_get_exception(context_)) {
      ADD_FAILURE() << jsc_exception_get_message(exception);
      jsc_context_clear_exception(context_);
    } else if (jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      out = text;
      g_free(text);
    }
    g_object_unref(value);
    return out;
  }

  JSCContext* context_;
};

const BridgeMethod kExternalMethods[] = {{"ShowDialog", 2}, {"FinishMake", 2}};
const std::string kLocalOnly[] = {"file://"};

std::string ExternalWorld() { return ExternalScripts(kExternalMethods, kKey, kLocalOnly).world; }

// The host's world checks every call the page's world sends, as the host itself does after it:
// what it refuses makes no request.
TEST(WorldScriptTest, ExternalWorldRefusesWhatIsNoCallOfTheTable) {
  const std::string cap = std::to_string(kMaxCallBytes);
  // Past the cap in UTF-16 units, and past it in UTF-8 bytes only (two for each).
  const std::string past_in_units = "'a'.repeat(" + std::to_string(kMaxCallBytes + 1) + ")";
  const std::string past_in_bytes =
      "'\\u00e9'.repeat(" + std::to_string(kMaxCallBytes / 2 + 1) + ")";
  struct Case {
    const char* label;
    std::string detail, answer;
  } cases[] = {
      {"a call", "['FinishMake', 'a', '\\u00e9']",
       "ok:true\nPOST trelvan-external://call/FinishMake sync " + kLocalCaller +
           "1:a,2:\\xc3\\xa9,"},
      {"no array", "'FinishMake'", "TypeError:not a call"},
      {"nothing", "[]", "TypeError:not a call"},
      {"no such name", "['Nope', 'a', 'b']", "TypeError:no such method"},
      {"a name that is no text", "[{toString: function () { return 'FinishMake'; }}, 'a', 'b']",
       "TypeError:no such method"},
      {"name in another case", "['finishmake', 'a', 'b']", "TypeError:no such method"},
      {"too few", "['FinishMake', 'a']", "TypeError:FinishMake takes 2 arguments"},
      {"too many", "['FinishMake', 'a', 'b', 'c']", "TypeError:FinishMake takes 2 arguments"},
      {"an argument that is no text",
       "['FinishMake', 'a', {toString: function () { return 'b'; }}]",
       "TypeError:FinishMake: an argument is no text"},
      {"past the cap", "['FinishMake', " + past_in_units + ", '']",
       "RangeError:FinishMake: the arguments exceed " + cap + " bytes"},
      {"past the cap in bytes only", "['FinishMake', " + past_in_bytes + ", '']",
       "RangeError:FinishMake: the arguments exceed " + cap + " bytes"},
  };
  WorldScript world(ExternalWorld(), {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(world.Forge(kExternalCallEvent, c.detail), c.answer);
  }
  // Names every object has: a table that is a plain object must not find them.
  for (const char* name : {"constructor", "__proto__", "toString", "hasOwnProperty"}) {
    SCOPED_TRACE(name);
    std::string answer = world.Forge(kExternalCallEvent, "['" + std::string(name) + "']");
    EXPECT_TRUE(answer.starts_with("TypeError:")) << answer;
    EXPECT_EQ(answer.find('\n'), std::string::npos) << "a request was made";
  }
}

// The key goes only into the requests of documents of an allowed origin, as the script saw the
// document; the rest of who calls is sent as it saw it too.
TEST(WorldScriptTest, ExternalWorldSendsTheKeyOnlyForAllowedDocuments) {
  struct Case {
    const char* label;
    StubPage page;
    std::string caller;
  } cases[] = {
      {"local page", {}, kLocalCaller},
      {"local frame", {.top = false}, "32:" + kKey + ",7:file://,5:frame,19:" + kLocalPage + ","},
      {"other origin",
       {.origin = "https://evil.example", .href = "https://evil.example/"},
       "0:,20:https://evil.example,3:top,21:https://evil.example/,"},
      // A sandboxed local document is opaque, though its address is a file's.
      {"opaque local page", {.opaque = true}, "0:,4:null,3:top,19:" + kLocalPage + ","},
      {"data frame",
       {.href = "data:text/html,x", .top = false},
       "0:,4:null,5:frame,16:data:text/html,x,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WorldScript world(ExternalWorld(), c.page);
    EXPECT_EQ(world.Forge(kExternalCallEvent, "['ShowDialog', 'a', '']"),
              "ok:true\nPOST trelvan-external://call/ShowDialog sync " + c.caller + "1:a,0:,");
  }
}

TEST(WorldScriptTest, SiteWorldAnswersOnlyCallsOfItsTable) {
  const BridgeMethod methods[] = {{"saveDesign", 2}, {"listFonts", 0}};
  const std::string script = SiteScripts(methods, kKey).world;
  struct Case {
    const char* label;
    std::string detail, answer;
  } cases[] = {
      {"the admission", "['1', '']",
       "1:ok:true\nPOST trelvan-external://admit/site sync " + kLocalCaller},
      {"a call", "['2', 'saveDesign', 'a', '\\u00e9']",
       "2:ok:true\nPOST trelvan-external://site/saveDesign async " + kLocalCaller +
           "1:a,2:\\xc3\\xa9,"},
      {"no arguments", "['2', 'listFonts']",
       "2:ok:true\nPOST trelvan-external://site/listFonts async " + kLocalCaller},
      // Without a text id nothing can be answered.
      {"no array", "'saveDesign'", "(none)"},
      {"no name", "['3']", "(none)"},
      {"an id that is no text", "[3, 'listFonts']", "(none)"},
      {"no such name", "['3', 'nope']", "3:error:no such method"},
      {"a name every object has", "['3', 'constructor']", "3:error:no such method"},
      {"a name that is no text", "['3', ['listFonts']]", "3:error:no such method"},
      {"too few", "['4', 'saveDesign', 'a']", "4:error:wrong number of arguments"},
      {"an argument that is no text", "['5', 'saveDesign', 'a', 1]",
       "5:error:an argument is no text"},
  };
  WorldScript world(script, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(world.Forge(kSiteCallEvent, c.detail), c.answer);
  }
  // Nowhere but in a top-level local document does it listen at all.
  for (const StubPage& page : {StubPage{.top = false}, StubPage{.origin = "https://evil.example",
                                                       .href = "https://evil.example/"}}) {
    WorldScript elsewhere(script, page);
    EXPECT_EQ(elsewhere.Forge(kSiteCallEvent, "['1', '']"), "(none)") << page.href;
  }
}

}  // namespace
}  // namespace vmx::host
