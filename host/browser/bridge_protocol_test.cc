// Tests of the bridge's request decoding and of its scripts as the web view gets them.
#include "host/browser/bridge_protocol.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include "host/browser/bridge_scripts.h"

namespace vmx::host {
namespace {

using namespace std::string_literals;

// The call prefix as a std::string, so cases can build addresses with + on literals.
const std::string kCall = "trelvan-external://call/";
// The caller's part that every body begins with: key, origin, frame, address.
const std::string kCaller = "3:k3y,7:file://,3:top,19:file:///p/page.html,";

// Each body begins with kCaller, so every case must give the same four caller fields; only the
// method and argument texts vary, and the method keeps the case it was sent in.
TEST(BridgeRequestTest, DecodesCallerMethodAndArguments) {
  struct Case {
    const char* label;
    std::string uri, body;
    std::string method;
    std::vector<std::string> args;
  } cases[] = {
      {"no arguments", kCall + "ShowDialog", kCaller, "ShowDialog", {}},
      {"three",
       kCall + "FinishMakeBat",
       kCaller + "7:frame01,3:<a>,13:file:///a%20b,",
       "FinishMakeBat",
       {"frame01", "<a>", "file:///a%20b"}},
      {"empty arguments", kCall + "FinishMake", kCaller + "0:,0:,", "FinishMake", {"", ""}},
      {"separators inside", kCall + "x", kCaller + "5:a:1,b,", "x", {"a:1,b"}},
      {"UTF-8 counted in bytes", kCall + "x", kCaller + "6:\xe5\xb9\xbb\xe6\xa0\xbc,", "x",
       {"幻格"}},
      // The methods decide what a zero byte means (a batch name with one is refused).
      {"zero bytes kept", kCall + "x", kCaller + "3:a\0b,1:c,"s, "x", {"a\0b"s, "c"}},
      {"name case kept", kCall + "finishmake", kCaller, "finishmake", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::optional<BridgeCall> call = DecodeBridgeRequest(c.uri, c.body);
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->method, c.method);
    EXPECT_EQ(call->args, c.args);
    EXPECT_EQ(call->caller.key, "k3y");
    EXPECT_EQ(call->caller.origin, "file://");
    EXPECT_TRUE(call->caller.top_frame);
    EXPECT_EQ(call->caller.address, "file:///p/page.html");
  }
  // "0:," decodes to an empty key and "5:frame" clears top_frame. The count 19 spans all of
  // "data:text/html,<p>x", so the comma inside it is data, not framing.
  std::optional<BridgeCall> frame =
      DecodeBridgeRequest(kCall + "x", "0:,4:null,5:frame,19:data:text/html,<p>x,");
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->caller.key, "");
  EXPECT_EQ(frame->caller.origin, "null");
  EXPECT_FALSE(frame->caller.top_frame);
}

// The prefix picks the object. "sites/" matches neither call prefix, and "site/" with nothing
// after it leaves an empty method, which the name check refuses.
TEST(BridgeRequestTest, TheAddressNamesTheObject) {
  std::optional<BridgeCall> external = DecodeBridgeRequest(kCall + "FinishMake", kCaller);
  ASSERT_TRUE(external.has_value());
  EXPECT_EQ(external->object, BridgeObject::kExternal);
  std::optional<BridgeCall> site =
      DecodeBridgeRequest("trelvan-external://site/saveDesign", kCaller + "3:<a>,1:x,");
  ASSERT_TRUE(site.has_value());
  EXPECT_EQ(site->object, BridgeObject::kSite);
  EXPECT_EQ(site->method, "saveDesign");
  EXPECT_EQ(site->args, (std::vector<std::string>{"<a>", "x"}));
  EXPECT_FALSE(DecodeBridgeRequest("trelvan-external://sites/saveDesign", kCaller).has_value());
  EXPECT_FALSE(DecodeBridgeRequest("trelvan-external://site/", kCaller).has_value());
}

// "9:abc," fails because 9 is not below the 4 bytes left. "2:abc," fails because body[2] is 'c',
// not ','. "99999999999:" fails because its colon sits at 11, past the 10-digit limit. "1:a,z"
// fails because "z" has no colon. "caller cut short" yields three texts, one short of the caller's
// four.
TEST(BridgeRequestTest, RefusesWhatIsNotACompleteCall) {
  struct Case {
    const char* label;
    std::string uri, body;
  } cases[] = {
      {"other scheme", "https://call/FinishMake", kCaller},
      {"no method", kCall, kCaller},
      {"method with a path", kCall + "FinishMake/x", kCaller},
      {"method with a query", kCall + "FinishMake?a=1", kCaller},
      {"non-ASCII method", kCall + "Finish\xc3\xa9", kCaller},
      {"no caller", kCall + "x", ""},
      {"caller cut short", kCall + "x", "3:k3y,7:file://,3:top,"},
      {"frame neither top nor frame", kCall + "x", "0:,4:null,4:self,1:x,"},
      {"missing comma", kCall + "x", kCaller + "3:abc"},
      {"wrong terminator", kCall + "x", kCaller + "3:abc;"},
      {"length too long", kCall + "x", kCaller + "9:abc,"},
      {"length too short", kCall + "x", kCaller + "2:abc,"},
      {"no length", kCall + "x", kCaller + ":abc,"},
      {"sign in length", kCall + "x", kCaller + "+3:abc,"},
      {"no colon", kCall + "x", kCaller + "3abc,"},
      {"huge length", kCall + "x", kCaller + "99999999999:a,"},
      {"trailing bytes", kCall + "x", kCaller + "1:a,z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(DecodeBridgeRequest(c.uri, c.body).has_value());
  }
}

// The key goes only into the script of the host's own world: the page's world, whose every object
// page script can reach, gets the forwarder alone. Both halves offer the table's methods.
TEST(BridgeScriptsTest, TheKeyStaysInTheHostsWorld) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  const BridgeMethod methods[] = {{"ShowDialog", 2}, {"FinishMakeBat", 3}};
  const std::string origins[] = {"file://"};
  // The script pairs of both objects get the same checks: the key appears only in the world half,
  // and each table name appears in both halves.
  for (const BridgeScripts& scripts :
       {ExternalScripts(methods, key, origins), SiteScripts(methods, key)}) {
    EXPECT_EQ(scripts.page.find(key), std::string::npos);
    EXPECT_NE(scripts.world.find(key), std::string::npos);
    for (const std::string& script : {scripts.page, scripts.world}) {
      EXPECT_NE(script.find("'FinishMakeBat'"), std::string::npos);
      // A '$' left in a filled script means a "$NAME$" that FillTemplate found no slot for, since
      // Filled offers every slot a script of the bridge may have.
      EXPECT_EQ(script.find('$'), std::string::npos) << "a slot left unfilled";
    }
  }
  // The external page table is keyed by the lowered name, so the lowered form shows up in the page
  // script; the world table keeps the name as given.
  EXPECT_NE(ExternalScripts(methods, key, origins).page.find("'finishmakebat'"),
            std::string::npos);
}

TEST(BridgeScriptsTest, FillsEachSlotOnceAndKeepsOtherDollars) {
  // The ORIGINS value itself holds "$KEY$", and the expected text keeps it, which shows that a
  // filled value is never scanned again.
  const TemplateSlot slots[] = {{"KEY", "k3y"}, {"ORIGINS", "['$KEY$']"}, {"EMPTY", ""}};
  struct Case {
    const char* label;
    std::string_view text, filled;
  } cases[] = {
      {"slots", "var a = '$KEY$', b = $ORIGINS$;", "var a = 'k3y', b = ['$KEY$'];"},
      {"side by side", "$KEY$$KEY$$EMPTY$.", "k3yk3y."},
      {"not a slot", "$NOPE$ $key$ $$ $", "$NOPE$ $key$ $$ $"},
      {"a lone dollar before a slot", "/x$/.test(y) && $KEY$", "/x$/.test(y) && k3y"},
      {"doubled", "$$KEY$", "$k3y"},
      {"unclosed", "a $KEY", "a $KEY"},
  };
  // "$$KEY$" gives "$k3y": the first '$' pairs with the second around an empty name, which is no
  // slot. One '$' is kept and the search resumes at the second '$', which then opens "$KEY$".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FillTemplate(c.text, slots), c.filled);
  }
}

// The web engine's own parser reads each template as the build carries it, and each script as the
// web view gets it: a script that does not parse fails silently in the page, with no object.
TEST(BridgeScriptsTest, EveryScriptParses) {
  const CarriedScript carried[] = {ExternalPageScript(), ExternalWorldScript(), SitePageScript(),
                                   SiteWorldScript(), TransportScript()};
  std::vector<std::pair<std::string, std::string>> scripts;
  for (const CarriedScript& script : carried) {
    // Filled depends on this for the transport: it drops the transport's final newline because the
    // template line holding "$TRANSPORT$" ends itself.
    EXPECT_TRUE(script.text.ends_with("\n")) << script.file;
    scripts.emplace_back(script.file, script.text);
  }
  const BridgeMethod methods[] = {{"ShowDialog", 2}, {"FinishMakeBat", 3}, {"renderPreview", 4}};
  // Origins that must stay inside their string literal.
  const std::string origins[] = {"file://", "https://a'b\\c", "x\n<y>\r\u2028", ""};
  const std::string key = "0123456789abcdef0123456789abcdef";
  // The odd origins above go through QuotedForScript, so each must stay inside its string literal
  // for the world script to parse. The empty lists check that a bare "{}", "[]" or origin list
  // still parses.
  for (const auto& [label, made] :
       {std::pair{"external", ExternalScripts(methods, key, origins)},
        std::pair{"site", SiteScripts(methods, key)},
        std::pair{"external without methods", ExternalScripts({}, key, {})},
        std::pair{"site without methods", SiteScripts({}, key)}}) {
    scripts.emplace_back(std::string(label) + " page", made.page);
    scripts.emplace_back(std::string(label) + " world", made.world);
  }
  // One context serves every check; check_syntax only parses, so nothing in any script runs.
  JSCContext* context = jsc_context_new();
  for (const auto& [label, text] : scripts) {
    JSCException* exception = nullptr;
    // Script mode, with the label as source name and 1 as the first line, so a failure points into
    // the named script.
    JSCCheckSyntaxResult result =
        jsc_context_check_syntax(context, text.data(), static_cast<gssize>(text.size()),
                                 JSC_CHECK_SYNTAX_MODE_SCRIPT, label.c_str(), 1, &exception);
    EXPECT_EQ(result, JSC_CHECK_SYNTAX_RESULT_SUCCESS)
        << label << ": " << (exception ? jsc_exception_get_message(exception) : "");
    if (exception) g_object_unref(exception);
  }
  g_object_unref(context);
}

// The admission address must match exactly, and its method stays empty without a name check. With
// "/x" appended it equals no address and begins with neither call prefix.
TEST(BridgeRequestTest, TheSiteAdmissionIsNoMethod) {
  std::optional<BridgeCall> admission = DecodeBridgeRequest(kSiteAdmissionAddress, kCaller);
  ASSERT_TRUE(admission.has_value());
  EXPECT_EQ(admission->object, BridgeObject::kSiteAdmission);
  EXPECT_EQ(admission->method, "");
  EXPECT_FALSE(DecodeBridgeRequest(std::string(kSiteAdmissionAddress) + "/x", kCaller));
}

}  // namespace
}  // namespace vmx::host
