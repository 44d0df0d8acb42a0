// The action dispatcher: one record per usable "action", built from the catalogue, action id
// stamped, scrambled.
#include <new>

#include "compiler/base/bytes.h"
#include "compiler/base/log.h"
#include "compiler/definition/readers.h"
#include "compiler/format/build.h"
#include "compiler/format/catalogue.h"
#include "compiler/records/records.h"

namespace vmx {

int action_records(const TiXmlElement& actions, Log& log, const RecordSink& emit) {
  int written = 0;
  for (const TiXmlElement* a = actions.FirstChildElement("action"); a;
       a = a->NextSiblingElement("action")) {
    const char* name = attr_text(*a, "name", "");
    if (*name == '\0') {
      log_message(log, "parser_actions: action name isn't empty!");
      continue;
    }
    int32_t id = attr_int(*a, "id", 0);
    if (id == 0) {
      log_message(log, "parser_actions: action id isn't zero!(%s, zero)", name);
      continue;
    }
    const format::Action* action = format::find_action(name);
    if (!action) {
      log_message(log, "parser_actions: invalid action name(%s)!\n", name);
      continue;
    }
    std::optional<Record> record;
    try {
      record = format::build_action(*action, *a, log);
    } catch (const std::bad_alloc&) {
      // A definition can ask for a record larger than memory; that action is skipped.
      log_message(log, "parser_actions: out of memory for action(%s)!\n", name);
      continue;
    }
    if (!record) continue;
    put_i32(*record, format::kActionIdOffset, id);
    scramble(std::span(record->data() + 4, record->size() - 4));
    emit(*record);
    ++written;
  }
  return written;
}

}  // namespace vmx
