// Test helpers for the action records: build an action of the catalogue from an "action" element
// given as XML, keeping what it logs, and show records as hex for readable failures.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "compiler/base/bytes.h"
#include "compiler/base/log.h"
#include "compiler/format/build.h"
#include "compiler/format/catalogue.h"
#include "compiler/testing/support.h"

namespace vmx::testing {

struct Built {
  std::optional<Record> record;
  std::string log;
};

// Builds the action called `name` from "<action>" + body + "</action>".
inline Built build(std::string_view name, const std::string& body) {
  const format::Action* action = format::find_action(name);
  if (!action) {
    ADD_FAILURE() << "no action " << name;
    return {};
  }
  auto doc = parse("<action>" + body + "</action>");
  StringLog log;
  std::optional<Record> record = format::build_action(*action, root(*doc), log);
  return {std::move(record), log.text()};
}

inline std::string hex(const Record& bytes) {
  std::string out;
  char cell[4];
  for (uint8_t b : bytes) {
    std::snprintf(cell, sizeof cell, "%02X ", b);
    out += cell;
  }
  return out;
}

// A record and the bytes it must hold, one comment per field where the vector is written.
struct Golden {
  const char* what;
  std::string_view action;
  std::string body;
  Record bytes;
};

inline void expect_golden(const Golden& g) {
  SCOPED_TRACE(g.what);
  Built b = build(g.action, g.body);
  ASSERT_TRUE(b.record.has_value());
  EXPECT_EQ(hex(*b.record), hex(g.bytes));
  EXPECT_EQ(b.log, "");
}

// Records whose one field is an int32 at 12, with the child it is read from and its default.
struct OneInt {
  std::string_view action;
  const char* child;
  int32_t type;
  int32_t size;
  int32_t dflt;
};

inline void expect_one_int(const OneInt& c) {
  SCOPED_TRACE(c.child);
  for (bool given : {false, true}) {
    Built b = build(c.action, given ? std::string("<") + c.child + ">-70000</" + c.child + ">"
                                    : "<other>5</other>");
    ASSERT_TRUE(b.record.has_value());
    const Record& r = *b.record;
    ASSERT_EQ(r.size(), size_t(c.size));
    EXPECT_EQ(get_i32(r, 0), c.size);
    EXPECT_EQ(get_i32(r, 4), 0);
    EXPECT_EQ(get_i32(r, 8), c.type);
    EXPECT_EQ(get_i32(r, 12), given ? -70000 : c.dflt);
    for (size_t i = 16; i < r.size(); ++i) EXPECT_EQ(r[i], 0) << "byte " << i;
  }
}

}  // namespace vmx::testing
