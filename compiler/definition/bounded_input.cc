// Reading, padding and measuring definitions before TinyXML parses them. The measure walks the
// text with the library's own pieces: its white-space, name and string tests, and the parsers of
// every node that holds no other node (attribute, text, CDATA, comment, declaration, unknown).
// Only the nesting of elements, which the library handles by recursion, is walked here, as a
// loop; its steps follow TiXmlDocument::Parse, TiXmlNode::Identify, TiXmlElement::Parse and
// TiXmlElement::ReadValue one for one, so the measure stops where the library would stop.
#include "compiler/definition/bounded_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "compiler/base/log.h"

namespace vmx {
namespace {

// Trees from this size on are asked for before they are built (see parse_bounded).
constexpr size_t kProbedTreeBytes = 4 << 20;

// The library's scanning helpers are protected members of its base class.
struct Library : TiXmlBase {
  using TiXmlBase::IsAlpha;
  using TiXmlBase::ReadName;
  using TiXmlBase::SkipWhiteSpace;
  using TiXmlBase::StringEqual;
};

// Null at the end of the text, as the library's SkipWhiteSpace returns it.
const char* skip(const char* p, TiXmlEncoding encoding) {
  return Library::SkipWhiteSpace(p, encoding);
}

// StringEqual asserts on an empty text; the library never calls it there, nor do we.
bool starts_with(const char* p, const char* tag, TiXmlEncoding encoding, bool ignore_case = false) {
  return p && *p && Library::StringEqual(p, tag, ignore_case, encoding);
}

enum class Node { kNone, kDeclaration, kComment, kCdata, kUnknown, kElement };

// TiXmlNode::Identify's decision, in its order.
Node identify(const char* p, TiXmlEncoding encoding) {
  p = skip(p, encoding);
  if (!p || *p != '<') return Node::kNone;
  if (starts_with(p, "<?xml", encoding, true)) return Node::kDeclaration;
  if (starts_with(p, "<!--", encoding)) return Node::kComment;
  if (starts_with(p, "<![CDATA[", encoding)) return Node::kCdata;
  if (starts_with(p, "<!", encoding)) return Node::kUnknown;
  if (Library::IsAlpha(static_cast<unsigned char>(p[1]), encoding) || p[1] == '_')
    return Node::kElement;
  return Node::kUnknown;
}

// Parses a node that holds no other node with the library's own parser; null where it fails.
// `declared` receives a declaration's encoding.
const char* parse_leaf(Node kind, const char* p, TiXmlEncoding encoding, std::string* declared) {
  switch (kind) {
    case Node::kDeclaration: {
      TiXmlDeclaration declaration;
      p = declaration.Parse(p, nullptr, encoding);
      if (declared) *declared = declaration.Encoding();
      return p;
    }
    case Node::kComment:
      return TiXmlComment().Parse(p, nullptr, encoding);
    case Node::kCdata: {
      TiXmlText text("");
      text.SetCDATA(true);
      return text.Parse(p, nullptr, encoding);
    }
    case Node::kUnknown:
      return TiXmlUnknown().Parse(p, nullptr, encoding);
    case Node::kNone:
    case Node::kElement:
      break;
  }
  return nullptr;
}

// One element with everything inside it, from its start tag at `p`: TiXmlElement::Parse and
// ReadValue with the recursion turned into `open`, the end tags (up to the name) of the elements
// whose content is being read. Returns where the library would continue, or null where it would stop (an error,
// or a bound passed).
const char* measure_element(const char* p, TiXmlEncoding encoding, TextShape& shape,
                            int max_nesting, int max_attributes) {
  std::vector<std::string> open;
  std::unordered_set<std::string> names;
  for (;;) {
    // The start tag and its attributes. The library links the element into its tree, one call
    // deeper, before it reads the tag, so the element counts from here.
    int depth = static_cast<int>(open.size()) + 1;
    shape.nesting = std::max(shape.nesting, depth);
    ++shape.nodes;
    if (depth > max_nesting) return nullptr;
    p = skip(p, encoding);
    if (!p || *p != '<') return nullptr;
    p = skip(p + 1, encoding);
    std::string name;
    if (p) p = Library::ReadName(p, &name, encoding);
    if (!p || !*p) return nullptr;
    names.clear();
    bool has_content = false;
    for (;;) {
      p = skip(p, encoding);
      if (!p || !*p) return nullptr;
      if (*p == '/') {
        if (p[1] != '>') return nullptr;
        p += 2;
        break;
      }
      if (*p == '>') {
        ++p;
        has_content = true;
        break;
      }
      TiXmlAttribute attribute;
      p = attribute.Parse(p, nullptr, encoding);
      if (!p || !*p) return nullptr;
      // A repeated name ends the library's parse.
      if (!names.insert(attribute.NameTStr()).second) return nullptr;
      ++shape.all_attributes;
      int count = static_cast<int>(names.size());
      shape.attributes = std::max(shape.attributes, count);
      if (count > max_attributes) return nullptr;
    }
    if (has_content) {
      open.push_back("</" + name);
    } else if (open.empty()) {
      return p;
    }

    // The content of the innermost open element, entered after its start tag or resumed after
    // a child: text, leaves and end tags here; a child element goes back to the top.
    const char* with_space = p;
    p = skip(p, encoding);
    for (;;) {
      if (!p || !*p) return nullptr;
      if (*p != '<') {
        ++shape.nodes;
        TiXmlText text("");
        p = text.Parse(TiXmlBase::IsWhiteSpaceCondensed() ? p : with_space, nullptr, encoding);
      } else if (starts_with(p, "</", encoding)) {
        // "</name", blanks allowed, then ">".
        if (!starts_with(p, open.back().c_str(), encoding)) return nullptr;
        p = skip(p + open.back().size(), encoding);
        if (!p || *p != '>') return nullptr;
        ++p;
        open.pop_back();
        if (open.empty()) return p;
      } else {
        Node kind = identify(p, encoding);
        if (kind == Node::kNone) return nullptr;
        if (kind == Node::kElement) break;
        ++shape.nodes;
        p = parse_leaf(kind, p, encoding, nullptr);
      }
      with_space = p;
      p = skip(p, encoding);
    }
  }
}

// The encoding TiXmlDocument::Parse takes from the first declaration.
TiXmlEncoding declared_encoding(const std::string& declared) {
  const char* text = declared.c_str();
  if (*text == 0 || starts_with(text, "UTF-8", TIXML_ENCODING_UNKNOWN, true) ||
      starts_with(text, "UTF8", TIXML_ENCODING_UNKNOWN, true))
    return TIXML_ENCODING_UTF8;
  return TIXML_ENCODING_LEGACY;
}

}  // namespace

std::string normalised_line_ends(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      text.push_back('\n');
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      text.push_back(raw[i]);
    }
  }
  return text;
}

DefinitionText::DefinitionText(std::string_view text) {
  bytes_.reserve(text.size() + kTextPadding);
  bytes_.assign(text);
  bytes_.append(kTextPadding, '\0');
}

std::optional<DefinitionText> read_definition_file(const std::string& path, bool regular_only) {
  int flags = O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0);
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return std::nullopt;
  struct stat st;
  bool usable =
      ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode) && (!regular_only || S_ISREG(st.st_mode));
  std::string raw;
  constexpr size_t kChunk = 64 << 10;
  // A regular file's size is known: the first read asks for all of it and one byte more, so that
  // a small definition costs one read and no buffer larger than itself.
  size_t want = usable && S_ISREG(st.st_mode) && st.st_size >= 0
                    ? static_cast<size_t>(std::min<int64_t>(st.st_size + 1, kChunk))
                    : kChunk;
  while (usable) {
    size_t old = raw.size();
    raw.resize(old + want);
    ssize_t n = ::read(fd, raw.data() + old, want);
    if (n < 0 && errno == EINTR) {
      raw.resize(old);
      continue;
    }
    if (n < 0) usable = false;
    raw.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n <= 0) break;
    // A short read has all but certainly met the end: confirm it without a full chunk.
    want = static_cast<size_t>(n) < want ? 512 : kChunk;
    // Nothing after a zero byte reaches the library.
    const void* zero = std::memchr(raw.data() + old, 0, static_cast<size_t>(n));
    if (zero) {
      raw.resize(static_cast<size_t>(static_cast<const char*>(zero) - raw.data()));
      break;
    }
    if (raw.size() > kMaxDefinitionBytes) break;
  }
  ::close(fd);
  if (!usable) return std::nullopt;
  // Too long to parse: kept only for the size test that refuses it.
  if (raw.size() > kMaxDefinitionBytes) {
    raw.resize(kMaxDefinitionBytes + 1);
    return DefinitionText(raw);
  }
  return DefinitionText(normalised_line_ends(raw));
}

TextShape measure_text(const char* p, int max_nesting, int max_attributes) {
  TextShape shape;
  if (!p || !*p) return shape;
  TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN;
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  if (u[0] == 0xef && u[1] == 0xbb && u[2] == 0xbf) encoding = TIXML_ENCODING_UTF8;
  p = skip(p, encoding);
  while (p && *p) {
    Node kind = identify(p, encoding);
    if (kind == Node::kNone) break;
    std::string declared;
    if (kind != Node::kElement) ++shape.nodes;
    p = kind == Node::kElement ? measure_element(p, encoding, shape, max_nesting, max_attributes)
                               : parse_leaf(kind, p, encoding, &declared);
    if (encoding == TIXML_ENCODING_UNKNOWN && kind == Node::kDeclaration)
      encoding = declared_encoding(declared);
    p = skip(p, encoding);
  }
  return shape;
}

size_t tree_bytes(const TextShape& shape, size_t text_bytes) {
  // Measured on this library: an element with its name takes about 220 bytes, an attribute with
  // its name and value about 130, each with the allocator's own overhead (600,000 actions of two
  // attributes: 280 MB). The text once more covers names and values longer than a few bytes.
  constexpr size_t kPerNode = 256;
  constexpr size_t kPerAttribute = 160;
  return shape.nodes * kPerNode + shape.all_attributes * kPerAttribute + text_bytes;
}

Loaded parse_bounded(TiXmlDocument& document, const DefinitionText& text, const char* shown_name,
                     Log& log) {
  const char* name = shown_name ? shown_name : kInMemoryName;
  if (text.size() > kMaxDefinitionBytes) {
    log_message(log, "load_definition: xml(%s) is larger than %d bytes!\n", name,
                static_cast<int>(kMaxDefinitionBytes));
    return Loaded::kRefused;
  }
  TextShape shape = measure_text(text.c_str());
  if (shape.nesting > kMaxNesting) {
    log_message(log, "load_definition: xml(%s) nests deeper than %d levels!\n", name, kMaxNesting);
    return Loaded::kRefused;
  }
  if (shape.attributes > kMaxAttributes) {
    log_message(log, "load_definition: xml(%s) has more than %d attributes in one element!\n", name,
                kMaxAttributes);
    return Loaded::kRefused;
  }
  // Only large trees are asked for: a small one always finds its memory, and its probe would cost
  // the compile a mapping. The probe is written to, so that it cannot be left out.
  size_t need = tree_bytes(shape, text.size());
  if (need >= kProbedTreeBytes) {
    auto* probe = static_cast<volatile char*>(std::malloc(need));
    if (!probe) {
      log_message(log, "load_definition: xml(%s) does not fit in memory!\n", name);
      throw std::bad_alloc();
    }
    probe[need - 1] = 0;
    std::free(const_cast<char*>(probe));
  }
  document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  return document.Error() ? Loaded::kNotParsed : Loaded::kParsed;
}

Loaded parse_definition(TiXmlDocument& document, std::string_view text, Log& log,
                        const char* shown_name) {
  return parse_bounded(document, DefinitionText(text), shown_name, log);
}

}  // namespace vmx
