// The schema has the shape its consumers (the designer page, the generated reference) read:
// parsed here as JSON and walked, not compared with the catalogue it is printed from.
#include "compiler/format/schema.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <variant>
#include <vector>

#include "compiler/format/catalogue.h"

namespace vmx::format {
namespace {

// Just enough JSON to walk the schema: objects, arrays, strings without escapes beyond \" and
// \\, numbers, true, false, null. A syntax error fails the test.
struct Json {
  std::variant<std::nullptr_t, bool, double, std::string, std::vector<Json>,
               std::map<std::string, Json>>
      v;
  const Json& operator[](const std::string& key) const {
    static const Json missing;
    auto& object = std::get<std::map<std::string, Json>>(v);
    auto it = object.find(key);
    return it == object.end() ? missing : it->second;
  }
  bool has(const std::string& key) const {
    return std::get<std::map<std::string, Json>>(v).count(key) != 0;
  }
  const std::vector<Json>& array() const { return std::get<std::vector<Json>>(v); }
  const std::string& text() const { return std::get<std::string>(v); }
  double number() const { return std::get<double>(v); }
};

class Parser {
 public:
  explicit Parser(const std::string& s) : s_(s) {}
  Json parse() {
    Json j = value();
    blank();
    if (i_ != s_.size()) throw std::runtime_error("text after the value");
    return j;
  }

 private:
  void blank() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  void expect(char c) {
    blank();
    if (i_ >= s_.size() || s_[i_] != c) throw std::runtime_error(std::string("expected ") + c);
    ++i_;
  }
  std::string string() {
    expect('"');
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\\') ++i_;
      out += s_[i_++];
    }
    expect('"');
    return out;
  }
  Json value() {
    blank();
    if (i_ >= s_.size()) throw std::runtime_error("unexpected end");
    char c = s_[i_];
    if (c == '{') {
      ++i_;
      std::map<std::string, Json> object;
      blank();
      if (s_[i_] == '}') return ++i_, Json{object};
      for (;;) {
        std::string key = string();
        expect(':');
        if (!object.emplace(key, value()).second) throw std::runtime_error("duplicate " + key);
        blank();
        if (s_[i_] == '}') return ++i_, Json{object};
        expect(',');
      }
    }
    if (c == '[') {
      ++i_;
      std::vector<Json> array;
      blank();
      if (s_[i_] == ']') return ++i_, Json{array};
      for (;;) {
        array.push_back(value());
        blank();
        if (s_[i_] == ']') return ++i_, Json{array};
        expect(',');
      }
    }
    if (c == '"') return Json{string()};
    for (const char* word : {"true", "false", "null"}) {
      if (s_.compare(i_, std::strlen(word), word) == 0) {
        i_ += std::strlen(word);
        if (word[0] == 'n') return Json{nullptr};
        return Json{word[0] == 't'};
      }
    }
    size_t used = 0;
    double d = std::stod(s_.substr(i_), &used);
    i_ += used;
    return Json{d};
  }

  const std::string& s_;
  size_t i_ = 0;
};

TEST(Schema, HasTheShapeItsReadersExpect) {
  std::ostringstream out;
  JsonWriter writer(out);
  write_schema(writer);
  Json schema;
  ASSERT_NO_THROW(schema = Parser(out.str()).parse());
  EXPECT_EQ(schema["format"].text(), "vmf");
  EXPECT_EQ(schema["formatVersion"].number(), 1);
  EXPECT_EQ(schema["scrambleMask"].number(), 0x5A);

  // Header fields tile the header in order; fields read from the definition name their child.
  double next = 0;
  for (const Json& f : schema["header"]["fields"].array()) {
    EXPECT_EQ(f["offset"].number(), next) << f["name"].text();
    next += f["width"].number();
    if (f.has("child") && f["kind"].text() == "text") {
      EXPECT_EQ(f["maxBytes"].number(), f["width"].number() - 1);
    }
  }
  EXPECT_EQ(next, schema["header"]["size"].number());

  std::vector<std::string> attributes;
  for (const Json& a : schema["element"]["attributes"].array())
    attributes.push_back(a["name"].text());
  EXPECT_EQ(attributes,
            (std::vector<std::string>{"photo_index", "frame_index", "frame_delay", "first_op",
                                      "left", "top", "width", "height", "actions"}));

  const std::vector<Json>& actions = schema["actions"].array();
  EXPECT_EQ(actions.size(), kActionCount);
  std::map<std::string, const Json*> by_name;
  for (const Json& a : actions) {
    SCOPED_TRACE(a["name"].text());
    by_name[a["name"].text()] = &a;
    for (const char* key : {"type", "family", "size", "variableSize", "params"})
      EXPECT_TRUE(a.has(key)) << key;
    if (a["params"].array().empty()) {
      EXPECT_EQ(a["size"].number(), 12);
    }
    for (const Json& p : a["params"].array()) {
      for (const char* key :
           {"name", "path", "where", "kind", "storage", "offset", "default", "required"})
        EXPECT_TRUE(p.has(key)) << p["path"].text() << " lacks " << key;
      // A number for numeric kinds, a text for the others.
      bool numeric = p["kind"].text() == "int" || p["kind"].text() == "float";
      EXPECT_EQ(std::holds_alternative<double>(p["default"].v), numeric) << p["path"].text();
      if (p["kind"].text() == "choice") {
        EXPECT_FALSE(p["choices"].array().empty());
      }
      if (p["kind"].text() == "colour") {
        EXPECT_EQ(p["colourOrder"].array().size(), 4u) << p["path"].text();
      }
    }
  }
  ASSERT_TRUE(by_name.count("round2") && by_name.count("pcl_blinds") && by_name.count("text"));
  EXPECT_EQ((*by_name["round2"])["type"].number(), 63);
  EXPECT_EQ((*by_name["pcl_blinds"])["params"].array()[2]["where"].text(), "attribute");
  EXPECT_TRUE(std::get<bool>((*by_name["text"])["variableSize"].v));
  const Json& color1 = (*by_name["text"])["params"].array()[11];
  EXPECT_EQ(color1["path"].text(), "front_brush/color1");
  EXPECT_EQ(color1["name"].text(), "color1");
  EXPECT_EQ(color1["default"].text(), "255,0,0,0");
  // A brush colour is written alpha first: its first number lands in the highest byte.
  std::vector<double> order;
  for (const Json& n : color1["colourOrder"].array()) order.push_back(n.number());
  EXPECT_EQ(order, (std::vector<double>{3, 2, 1, 0}));

  // The kernel names the param that gives its side, as the rule book does.
  const Json& filter = *by_name["filter"];
  EXPECT_EQ(filter["params"].array()[3]["sizeParam"].text(), "KSize");

  // Words in both languages on every row a person reads.
  std::vector<const Json*> worded = {by_name["rgb"], &color1};
  for (const Json& f : schema["header"]["fields"].array()) worded.push_back(&f);
  for (const Json& a : schema["element"]["attributes"].array()) worded.push_back(&a);
  for (const Json* row : worded)
    for (const char* language : {"zh", "en"})
      EXPECT_FALSE((*row)["words"][language]["label"].text().empty()) << (*row)["name"].text();
  EXPECT_EQ(color1["words"]["en"]["label"].text(), "Text colour 1");

  // The rules carry what the page needs to apply them without a literal of its own; every
  // result code a rule ends with has its meaning.
  std::map<std::string, const Json*> rules;
  for (const Json& r : schema["rules"].array()) rules[r["id"].text()] = &r;
  std::map<double, std::string> meanings;
  for (const Json& m : schema["resultCodes"].array())
    meanings[m["code"].number()] = m["meaning"].text();
  for (const auto& [id, r] : rules) {
    SCOPED_TRACE(id);
    for (const char* key : {"kind", "level", "result", "what", "limits"}) EXPECT_TRUE(r->has(key));
    EXPECT_TRUE(meanings.count((*r)["result"].number()));
  }
  ASSERT_TRUE(rules.count("no-header") && rules.count("element-count") &&
              rules.count("kernel-too-large"));
  EXPECT_EQ((*rules["no-header"])["result"].number(), 14);
  EXPECT_EQ((*rules["element-count"])["limits"]["max"].number(), 100);
  EXPECT_EQ((*rules["kernel-too-large"])["limits"]["side"].number(), 8192);
  EXPECT_EQ((*rules["kernel-too-large"])["param"].text(), "KSize");
  EXPECT_EQ((*rules["kernel-too-large"])["kind"].text(), "dropped-action");
  EXPECT_EQ(meanings[16], "no usable action");
}

}  // namespace
}  // namespace vmx::format
