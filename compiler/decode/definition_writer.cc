// From a decoded frame back to a definition. Each value is written as the shortest text that the
// compiler's own reader turns into the stored bytes; what has no such text is noted.
#include "compiler/decode/definition_writer.h"

#include <tinyxml.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <set>

#include "compiler/base/bytes.h"
#include "compiler/base/json.h"
#include "compiler/base/log.h"
#include "compiler/base/xml_text.h"
#include "compiler/definition/convert.h"
#include "compiler/definition/readers.h"
#include "compiler/format/build.h"
#include "compiler/records/header.h"
#include "compiler/records/records.h"

namespace vmx::decode {
namespace {

using format::Kind;
using format::Param;
using format::Storage;

bool same_bits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}
bool same_bits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// Whether the float reader, storing into `storage`, turns `text` into `stored`.
bool float_reads_back(const std::string& text, Storage storage, double stored) {
  double read = to_double(text);
  if (storage == Storage::kF32) return same_bits(to_float(read), static_cast<float>(stored));
  return same_bits(read, stored);
}

std::optional<std::string> float_text(Storage storage, double stored) {
  if (std::isnan(stored)) return std::nullopt;
  std::vector<std::string> candidates;
  if (storage == Storage::kF32) candidates.push_back(shortest_f32(static_cast<float>(stored)));
  candidates.push_back(shortest(stored));
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", stored);
  candidates.push_back(buffer);
  // The reader knows no "inf"; a number beyond every double goes to infinity.
  if (std::isinf(stored)) candidates = {stored > 0 ? "1e999" : "-1e999"};
  for (const std::string& c : candidates)
    if (float_reads_back(c, storage, stored)) return c;
  return std::nullopt;
}

// An integer read into a floating field: an int32 whose conversion is the stored number. Single
// precision rounds large integers, so 2^31 itself comes from 2147483647.
std::optional<std::string> int_as_float_text(Storage storage, double stored) {
  if (std::isnan(stored) || stored != std::floor(stored)) return std::nullopt;
  double clamped = std::clamp(stored, double(INT32_MIN), double(INT32_MAX));
  auto value = static_cast<int32_t>(clamped);
  double read = value;
  bool same = storage == Storage::kF32 ? same_bits(to_float(read), static_cast<float>(stored))
                                       : same_bits(read, stored);  // -0.0 has no integer text
  if (!same) return std::nullopt;
  return std::to_string(value);
}

// The stored value the reader's default gives in this storage.
int64_t stored_int(Storage storage, int32_t value) {
  switch (storage) {
    case Storage::kU8:
      return static_cast<uint8_t>(value);
    case Storage::kU16:
      return static_cast<uint16_t>(value);
    default:
      return value;
  }
}

bool is_default(const Param& p, const Value& v) {
  if (p.required) return false;
  switch (p.kind) {
    case Kind::kInt:
      if (v.floating) {
        double d = static_cast<int32_t>(p.dflt);
        return p.storage == Storage::kF32 ? same_bits(static_cast<float>(v.number), to_float(d))
                                          : same_bits(v.number, d);
      }
      return v.integer == stored_int(p.storage, static_cast<int32_t>(p.dflt));
    case Kind::kFloat: {
      double d = static_cast<float>(p.dflt);  // the float reader's default is single precision
      return p.storage == Storage::kF32 ? same_bits(static_cast<float>(v.number), to_float(d))
                                        : same_bits(v.number, d);
    }
    case Kind::kColour: {
      std::array<int32_t, 4> d = read_colour(p.dflt_text, p.colour.presets);
      for (size_t i = 0; i < 4; ++i)
        if (v.numbers[i] && *v.numbers[i] != (d[i] & 0xFF)) return false;
      return true;
    }
    case Kind::kText:
      return v.text.empty();
    default:
      return false;
  }
}

// Whether the value's bytes are all 0 (an absent brush leaves its bytes so).
bool is_zero(const Value& v) {
  if (v.floating) return same_bits(v.number, 0.0);
  for (const std::optional<int32_t>& n : v.numbers)
    if (n && *n != 0) return false;
  return v.integer == 0 && v.text.empty();
}

std::string_view leaf(std::string_view path) { return path.substr(path.rfind('/') + 1); }

std::string_view group_of(std::string_view path) {
  size_t slash = path.find('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Writes the definition record by record, as the decoder hands the records over: only one record
// and its text are held at a time, and each is checked by compiling its text back on its own.
class Writer {
 public:
  // With `stream`, the text goes there as it is made; otherwise it is kept for finish.
  explicit Writer(std::ostream* stream = nullptr) : stream_(stream) {}

  // No XML declaration: one without an encoding makes TinyXML read the text as UTF-8, which
  // would swallow the markup after a byte that starts a multibyte sequence (a name cut in the
  // middle of a character, a GBK name). Without one every byte is read as it stands.
  void begin(const DecodedFrame& frame, std::span<const uint8_t> header_bytes) {
    out_ = "<frame>\n";
    size_t before = out_.size();
    header(frame);
    verify_header(frame, out_.substr(before), header_bytes);
    flush();
  }

  void element(const ElementRecord& e, std::span<const uint8_t> raw) {
    to(1);
    size_t before = out_.size();
    bool noted = write_element(e);
    if (!noted) verify("element", ++elements_, e.offset, out_.substr(before), raw);
    else ++elements_;
    flush();
  }

  void action(const ActionRecord& a, std::span<const uint8_t> raw) {
    to(2);
    size_t before = out_.size();
    bool noted = write_action(a);
    if (!noted) verify("action", ++actions_, a.offset, out_.substr(before), raw);
    else ++actions_;
    flush();
  }

  WrittenDefinition finish() {
    to(3);
    out_ += "</frame>\n";
    flush();
    return {std::move(out_), std::move(notes_)};
  }

 private:
  // 1: inside <elements>, 2: inside <actions>, 3: after them.
  void to(int section) {
    for (; section_ < section; ++section_) {
      if (section_ == 0) out_ += "  <elements>\n";
      if (section_ == 1) out_ += "  </elements>\n  <actions>\n";
      if (section_ == 2) out_ += "  </actions>\n";
    }
  }

  void flush() {
    if (!stream_) return;
    stream_->write(out_.data(), std::streamsize(out_.size()));
    out_.clear();
  }

  void note(std::string message) { notes_.push_back(std::move(message)); }

  // One child element on its own line; nothing (with a note) when no content reads back.
  std::string child(int indent, std::string_view name, const std::string& text,
                    const std::string& where) {
    std::optional<std::string> written = element_text(text);
    if (!written) {
      note(where + ": the text " + quote(text) + " has no form that reads back byte for byte");
      return "";
    }
    return std::string(indent, ' ') + "<" + std::string(name) + ">" + *written + "</" +
           std::string(name) + ">\n";
  }

  static std::string quote(const std::string& text) {
    std::string s = "\"";
    for (char c : text) {
      if (static_cast<uint8_t>(c) < 0x20) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<uint8_t>(c));
        s += buffer;
      } else {
        s += c;
      }
    }
    return s + "\"";
  }

  std::string attribute(std::string_view name, const std::string& text, const std::string& where) {
    std::optional<std::string> written = attribute_text(text);
    if (!written) {
      note(where + ": the text " + quote(text) + " has no form that reads back byte for byte");
      return "";
    }
    return " " + std::string(name) + "=\"" + *written + "\"";
  }

  void header(const DecodedFrame& frame) {
    out_ += "  <header>\n";
    for (size_t i = 0; i < frame.header.size(); ++i) {
      const format::HeaderField& f = format::kHeaderFields[i];
      const Value& v = frame.header[i];
      if (f.source != format::Source::kDefinition) continue;
      std::string where = "header " + std::string(f.name);
      if (f.storage == Storage::kText) {
        if (!v.text_clean) note(where + ": bytes after the text's end cannot be written");
        if (!v.text.empty()) out_ += child(4, f.child, v.text, where);
      } else if (f.required || v.integer != f.value) {
        if (f.required && v.integer != *f.required)
          note(where + ": " + std::to_string(v.integer) + " is refused by vmxmk");
        out_ += child(4, f.child, std::to_string(v.integer), where);
      }
    }
    out_ += "  </header>\n";
  }

  // One element line; true when a note says it cannot compile back as it was.
  bool write_element(const ElementRecord& e) {
    size_t number = elements_ + 1;
    bool noted = false;
    {
      std::string where = "element record " + std::to_string(number);
      std::string line = "    <element";
      for (size_t i = 0; i < e.fields.size(); ++i) {
        const format::ElementField& f = format::kElementFields[i];
        const Value& v = e.fields[i];
        if (f.kind == Kind::kIdList) {
          std::string ids;
          for (const std::optional<int32_t>& id : v.numbers) {
            if (*id == 0) {
              note(where + ": the action id 0 cannot be written; vmxmk ends the list there");
              noted = true;
            }
            ids += (ids.empty() ? "" : ",") + std::to_string(*id);
          }
          if (!ids.empty()) line += attribute(f.name, ids, where);
          continue;
        }
        if (f.non_zero && v.integer == 0) {
          note(where + ": " + std::string(f.name) + " 0 makes vmxmk drop the element");
          noted = true;
        }
        if (v.integer != f.dflt || f.non_zero)
          line += attribute(f.name, std::to_string(v.integer), where);
      }
      out_ += line + "/>\n";
    }
    return noted;
  }

  // One action; true when a note says it cannot compile back as it was.
  bool write_action(const ActionRecord& a) {
    size_t number = actions_ + 1;
    {
      std::string where = "action record " + std::to_string(number);
      if (!a.action) {
        note(where + ": the type id " + std::to_string(a.type) + " has no action name; left out");
        return true;
      }
      where += " (" + std::string(a.action->name) + ", id " + std::to_string(a.id) + ")";
      if (a.id == 0) note(where + ": the action id 0 makes vmxmk skip the action");
      size_t notes_before = notes_.size() - (a.id == 0 ? 1 : 0);
      std::string open = "    <action" + attribute("name", std::string(a.action->name), where) +
                         attribute("id", std::to_string(a.id), where);
      std::string body;
      std::string_view open_group;
      for (size_t i = 0; i < a.params.size(); ++i) {
        const Value& v = a.params[i];
        const Param& p = *format::find_param(*a.action, v.name);
        std::optional<std::string> text = param_text(p, v, where);
        if (p.where == format::Where::kAttribute) {
          if (text && !is_default(p, v)) open += attribute(p.path, *text, where);
          continue;
        }
        std::string_view group = group_of(p.path);
        if (group != open_group) {
          if (!open_group.empty()) body += "      </" + std::string(open_group) + ">\n";
          open_group = {};
          // An absent group leaves all its bytes 0; only a group with something stored is written.
          if (!group.empty() && !group_is_zero(a, group)) {
            body += "      <" + std::string(group) + ">\n";
            open_group = group;
          }
        }
        if (!group.empty() && open_group.empty()) continue;
        if (!text || is_default(p, v)) continue;
        body += child(group.empty() ? 6 : 8, leaf(p.path), *text, where);
      }
      if (!open_group.empty()) body += "      </" + std::string(open_group) + ">\n";
      out_ += open + (body.empty() ? "/>\n" : ">\n" + body + "    </action>\n");
      return notes_.size() != notes_before || a.id == 0;
    }
  }

  static bool group_is_zero(const ActionRecord& a, std::string_view group) {
    for (const Value& v : a.params)
      if (group_of(v.name) == group && !is_zero(v)) return false;
    return true;
  }

  // The text the param's reader turns into the stored value, or nothing (with a note).
  std::optional<std::string> param_text(const Param& p, const Value& v, const std::string& where) {
    std::string what = where + ": " + std::string(p.path);
    switch (p.kind) {
      case Kind::kInt:
        if (!v.floating) return std::to_string(v.integer);
        if (auto text = int_as_float_text(p.storage, v.number)) return text;
        note(what + ": " + shortest(v.number) + " is read as an integer, so no text gives it");
        return std::nullopt;
      case Kind::kFloat:
        if (auto text = float_text(p.storage, v.number)) return text;
        note(what + ": no decimal text reads back as " + shortest(v.number));
        return std::nullopt;
      case Kind::kColour: {
        if (!v.colour_consistent) note(what + ": the colour's bytes disagree; the first is kept");
        std::array<int32_t, 4> presets = p.colour.presets;
        std::string text;
        for (size_t i = 0; i < 4; ++i)
          text += (i ? "," : "") + std::to_string(v.numbers[i].value_or(presets[i]));
        return text;
      }
      case Kind::kText:
        if (!v.text_clean) note(what + ": bytes after the text's end cannot be written");
        if (v.text.empty() && p.required) note(what + ": empty, so vmxmk drops the action");
        return v.text;
      case Kind::kKernel: {
        std::string text;
        for (const std::optional<int32_t>& n : v.numbers)
          text += (text.empty() ? "" : ",") + std::to_string(*n);
        return text;
      }
      case Kind::kChoice: {
        std::string text = v.choice.empty() ? std::to_string(v.integer) : std::string(v.choice);
        if (stored_int(p.storage, format::choice_value(p, text.c_str())) != v.integer ||
            v.integer == 0) {
          note(what + ": " + std::to_string(v.integer) +
               " cannot be written; vmxmk reads no text "
               "as it and drops the action");
          return std::nullopt;
        }
        return text;
      }
      default:
        return std::nullopt;
    }
  }

  // Compiles a record's text back on its own and compares it with the record's bytes: a last
  // check that catches what the per-value rules above could miss. The first mismatch of each
  // kind is noted.
  void verify(const char* what, size_t number, uint64_t offset, const std::string& text,
              std::span<const uint8_t> raw) {
    bool& reported = what[0] == 'e' ? element_mismatch_ : action_mismatch_;
    if (reported) return;
    std::string list = what[0] == 'e' ? "elements" : "actions";
    std::string xml = "<" + list + ">" + text + "</" + list + ">";
    TiXmlDocument document;
    document.Parse(xml.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    const TiXmlElement* root = document.FirstChildElement();
    std::vector<Record> again;
    if (!document.Error() && root) {
      StringLog log;
      auto keep = [&](std::span<const uint8_t> r) { again.emplace_back(r.begin(), r.end()); };
      if (what[0] == 'e')
        element_records(*root, Scale{}, log, keep);
      else
        action_records(*root, log, keep);
    }
    if (again.size() == 1 && std::equal(raw.begin(), raw.end(), again[0].begin(), again[0].end()))
      return;
    reported = true;
    note(std::string(what) + " record " + std::to_string(number) + " at offset " +
         std::to_string(offset) + " does not compile back to the same bytes");
  }

  void verify_header(const DecodedFrame& frame, const std::string& text,
                     std::span<const uint8_t> bytes) {
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    const TiXmlElement* head = document.FirstChildElement();
    if (document.Error() || !head) {
      note("the written header does not parse: " + std::string(document.ErrorDesc()));
      return;
    }
    Sections s;
    s.element_count = int32_t(frame.header_int("element_count"));
    s.elements_offset = int32_t(frame.header_int("elements_offset"));
    s.action_count = int32_t(frame.header_int("action_count"));
    s.actions_offset = int32_t(frame.header_int("actions_offset"));
    s.image_offset = int32_t(frame.header_int("image_offset"));
    s.image_size = int32_t(frame.header_int("image_size"));
    HeaderBytes again = encode_header(read_header(*head), s);
    if (bytes.size() < again.size() || !std::equal(again.begin(), again.end(), bytes.begin()))
      note("the header does not compile back to the same bytes");
  }

  std::ostream* stream_;
  std::string out_;
  std::vector<std::string> notes_;
  int section_ = 0;
  size_t elements_ = 0, actions_ = 0;
  bool element_mismatch_ = false, action_mismatch_ = false;
};

}  // namespace

WrittenDefinition write_definition(const DecodedFrame& frame, std::span<const uint8_t> bytes) {
  Writer writer;
  writer.begin(frame, bytes);
  auto raw = [&bytes](uint64_t offset, int32_t size) {
    return offset <= bytes.size() && uint64_t(size) <= bytes.size() - offset
               ? bytes.subspan(size_t(offset), size_t(size))
               : std::span<const uint8_t>();
  };
  for (const ElementRecord& e : frame.elements) writer.element(e, raw(e.offset, e.size));
  for (const ActionRecord& a : frame.actions) writer.action(a, raw(a.offset, a.size));
  return writer.finish();
}

namespace {

class WritingSink final : public FrameSink {
 public:
  WritingSink(std::ostream& out, const std::vector<uint8_t>& header_bytes)
      : writer_(&out), header_bytes_(header_bytes) {}
  void header(const DecodedFrame& frame) override { writer_.begin(frame, header_bytes_); }
  void element(ElementRecord&& record, std::span<const uint8_t> raw) override {
    writer_.element(record, raw);
  }
  void action(ActionRecord&& record, std::span<const uint8_t> raw) override {
    writer_.action(record, raw);
  }
  Writer& writer() { return writer_; }

 private:
  Writer writer_;
  const std::vector<uint8_t>& header_bytes_;
};

}  // namespace

std::vector<std::string> stream_definition(FrameSource& source, uint64_t file_size,
                                           std::ostream& out) {
  std::vector<uint8_t> header_bytes;
  WritingSink sink(out, header_bytes);
  decode_frame(source, file_size, sink, &header_bytes);
  return sink.writer().finish().notes;
}

}  // namespace vmx::decode
