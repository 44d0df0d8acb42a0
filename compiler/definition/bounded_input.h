// Definition text as TinyXML gets it: read by us (pipes included), padded against over-reads,
// and measured before the library parses it, so that no definition can overflow the stack,
// hold a compile for minutes or make the library read past its buffer.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/base/log.h"

namespace vmx {

// TinyXML parses elements by recursion, one level per nesting level, and its time grows with
// the square of the depth; real definitions nest five levels. 500 is the bound tinyxml2 chose.
inline constexpr int kMaxNesting = 500;
// TinyXML compares each new attribute with every earlier one of its element, so one element
// costs the square of its attribute count (100,000 attributes: 40 s). Real elements carry fewer
// than ten. At 1000 the worst element costs about half a million short comparisons (a few
// milliseconds), and a whole definition at most 1000 comparisons per attribute it holds.
inline constexpr int kMaxAttributes = 1000;
// The library keeps the text and a tree of about fifteen times its size; 64 MiB is seven times
// a definition of 100,000 actions and keeps one definition well below a gigabyte of memory.
inline constexpr size_t kMaxDefinitionBytes = 64 << 20;

// Zero bytes behind the terminator. TinyXML steps over a UTF-8 sequence by its lead byte (up to
// four bytes) and over an end mark after an unterminated value (up to three) without looking
// for the terminator; a text cut inside either lets it run on past the end. A few zeros more
// than it can step keep every such read inside the buffer, where it stops at a zero.
inline constexpr size_t kTextPadding = 16;

// A definition text, terminated and padded as TinyXML may read it.
class DefinitionText {
 public:
  explicit DefinitionText(std::string_view text);
  const char* c_str() const { return bytes_.data(); }
  size_t size() const { return bytes_.size() - kTextPadding; }

 private:
  std::string bytes_;  // the text, then kTextPadding zero bytes (the first is the terminator)
};

// The line-end pass of TiXmlDocument::LoadFile: CR LF and a lone CR become LF.
std::string normalised_line_ends(std::string_view raw);

// Reads a definition file the way TinyXML's own file loader would, without trusting the size the
// file reports: to its end (so pipes and /dev/stdin work) or its first zero byte (where the
// loader's line-end pass stops reading), turning CR LF and a lone CR into LF as that pass does.
// Reads at most one byte more than kMaxDefinitionBytes. Nothing for a folder, a file that cannot
// be opened or read, and, with `regular_only`, anything but a regular file (a numbered job's
// definition must not block the server on a FIFO).
std::optional<DefinitionText> read_definition_file(const std::string& path, bool regular_only);

// How far TinyXML's parse of `text` would nest and how many attributes its fullest element would
// carry, following the library's own parse (its leaf parsers do the reading) without recursion or
// tree. Stops early once a value exceeds its bound.
struct TextShape {
  int nesting = 0;     // elements inside one another, the root counting 1
  int attributes = 0;  // on one element
  size_t nodes = 0;             // elements, texts and the other nodes, in all
  size_t all_attributes = 0;    // on every element together
};
TextShape measure_text(const char* text, int max_nesting = kMaxNesting,
                       int max_attributes = kMaxAttributes);

enum class Loaded {
  kParsed,     // TinyXML parsed the text without error
  kNotParsed,  // unreadable, or TinyXML reported an error (its partial tree stays in the document)
  kRefused,    // beyond a bound: the document stays empty and the reason has been logged
};

// Parses `text` into `document` when it is within the bounds; `shown_name` names the definition
// in the messages: its path, or what stands for a text without one.
//
// Before the library builds its tree, the memory that tree will take is asked for (and given back
// at once): the library cannot free a tree whose building ran out of memory, so a definition that
// would not fit must never be started. It is reported as std::bad_alloc, after the message
// "load_definition: xml(...) does not fit in memory!", for the job's edge to report as memory
// that ran out.
Loaded parse_bounded(TiXmlDocument& document, const DefinitionText& text, const char* shown_name,
                     Log& log);

// An in-line text: parsed as given, without the file loader's line-end pass.
Loaded parse_definition(TiXmlDocument& document, std::string_view text, Log& log,
                        const char* shown_name = kInMemoryName);

// A generous estimate of the bytes TinyXML's tree of `text` takes, from the counts of
// measure_text: it allocates every node, attribute and name or value on its own.
size_t tree_bytes(const TextShape& shape, size_t text_bytes);

}  // namespace vmx
