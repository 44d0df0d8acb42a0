// Diagnostics in the compiler convention, "file:line:column: error|warning|note: message", and
// the list a check collects them in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler/format/format_rules.h"

namespace vmx::check {

enum class Severity { kError, kWarning, kNote };
std::string_view severity_name(Severity severity);  // "error", "warning", "note"

struct Diagnostic {
  Severity severity;
  int line = 0;         // 1-based; 0 when the problem has no place in the text (a missing element)
  int column = 0;       // 1-based; 0 with line 0
  std::string kind;     // a stable identifier scripts can match ("unknown-child", "dropped-action")
  std::string rule;     // the rule book's row ("kernel-short"); the kind for most rules
  std::string message;  // one sentence: the thing, what is wrong, what vmxmk does with it
};

// "file:line:column: severity: message [rule]"; without a place, "file: severity: message [rule]"
// (the kind when there is no rule).
std::string format_diagnostic(std::string_view file, const Diagnostic& d);

class Diagnostics {
 public:
  void add(Severity severity, int line, int column, std::string kind, std::string message);
  // A finding of a rule: its level, kind and id from the rule's row.
  void add(const format::Rule& rule, int line, int column, std::string message);
  const std::vector<Diagnostic>& list() const { return list_; }
  bool has_errors() const;
  // In the order of their place in the text (stable for equal places), as a reader scans them.
  void sort_by_place();

 private:
  std::vector<Diagnostic> list_;
};

}  // namespace vmx::check
