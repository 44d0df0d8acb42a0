// Web site addresses.
#include "host/runner/site.h"

#ifndef VMX_SITE_BASE
// An empty default means the build names no site, so SiteBase falls back to the local base.
#define VMX_SITE_BASE ""
#endif

namespace vmx::host {

std::string SiteBase(const std::optional<std::string>& base_override,
                     std::string_view local_base) {
  std::string base;
  // An override that is set but empty counts as unset.
  if (base_override && !base_override->empty()) {
    base = *base_override;
  } else if (std::string_view(VMX_SITE_BASE).empty()) {
    base = local_base;
  } else {
    base = VMX_SITE_BASE;
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string SiteAddress(const std::optional<std::string>& base_override,
                        std::string_view local_base, std::string_view path) {
  return SiteBase(base_override, local_base) + std::string(path);
}

}  // namespace vmx::host
