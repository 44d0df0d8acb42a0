// Addresses on the system's web site: the editor's download page and the authoring page. The site
// is the local one installed with the host unless the build or the environment names another.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vmx::host {

inline constexpr std::string_view kDownloadPagePath = "/download.html";
inline constexpr std::string_view kOnlinePagePath = "/html/zuvuzedu_ol.html";

// The environment variable that replaces the site's base address chosen at build time.
inline constexpr const char* kSiteBaseVariable = "VIMOX_SITE_BASE";

// The site's base address, without a trailing "/": the override when it is set and not empty,
// else the build's (VMX_SITE_BASE) when the build names one, else `local_base`, the file: address
// of the local site's folder.
std::string SiteBase(const std::optional<std::string>& base_override, std::string_view local_base);

// SiteBase followed by `path`.
std::string SiteAddress(const std::optional<std::string>& base_override,
                        std::string_view local_base, std::string_view path);

}  // namespace vmx::host
