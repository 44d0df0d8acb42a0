// What a call of the local site's object answers, now or later.
#pragma once

#include <functional>
#include <string>

namespace vmx::host {

// A call's answer: a JSON text when `ok`; else the reason, which the page's promise rejects with.
// `pending`: the answer comes later, through the call's SiteReply, and this one says nothing.
struct SiteAnswer {
  bool ok = false;
  std::string text;
  bool pending = false;
};

// Delivers the answer of a call that answers later; called once, on the main loop's thread.
using SiteReply = std::function<void(SiteAnswer)>;

}  // namespace vmx::host
