// Diagnostics and their text form.
#include "compiler/check/diagnostics.h"

#include <algorithm>

namespace vmx::check {

std::string_view severity_name(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      return "note";
  }
  return "note";
}

std::string format_diagnostic(std::string_view file, const Diagnostic& d) {
  std::string s(file);
  // A line of 0 means the diagnostic has no place, so file is followed directly by ": "; otherwise
  // the output looks like "defs.vmf:3:7: error: message [id]".
  if (d.line > 0) s += ":" + std::to_string(d.line) + ":" + std::to_string(d.column);
  s += ": ";
  s += severity_name(d.severity);
  s += ": ";
  s += d.message;
  // The rule id wins over the kind, so the kind is shown only for diagnostics added without a
  // rule.
  if (!d.rule.empty())
    s += " [" + d.rule + "]";
  else if (!d.kind.empty())
    s += " [" + d.kind + "]";
  return s;
}

void Diagnostics::add(Severity severity, int line, int column, std::string kind,
                      std::string message) {
  // The rule field is left empty here, so format_diagnostic tags these with their kind.
  list_.push_back({severity, line, column, std::move(kind), "", std::move(message)});
}

void Diagnostics::add(const format::Rule& rule, int line, int column, std::string message) {
  // Any level other than error or warning becomes a note.
  Severity severity = rule.level == format::Level::kError     ? Severity::kError
                      : rule.level == format::Level::kWarning ? Severity::kWarning
                                                              : Severity::kNote;
  list_.push_back(
      {severity, line, column, std::string(rule.kind), std::string(rule.id), std::move(message)});
}

bool Diagnostics::has_errors() const {
  return std::any_of(list_.begin(), list_.end(),
                     [](const Diagnostic& d) { return d.severity == Severity::kError; });
}

void Diagnostics::sort_by_place() {
  // The sort is stable, so diagnostics at the same line and column keep the order in which they
  // were added.
  std::stable_sort(list_.begin(), list_.end(), [](const Diagnostic& a, const Diagnostic& b) {
    // Problems without a place (a missing element) come last: they concern the whole document.
    auto key = [](const Diagnostic& d) {
      return std::pair(d.line == 0 ? INT32_MAX : d.line, d.column);
    };
    return key(a) < key(b);
  });
}

}  // namespace vmx::check
