// What the view shows when a top-level page cannot be loaded: the local site's error page, which
// names the address and the error and offers to try again; and, should that page itself be
// missing, a page the host carries.
#pragma once

#include <string>
#include <string_view>

namespace vmx::host {

inline constexpr std::string_view kErrorPageName = "error.html";

// The error page's address for a failed load: the local site's error.html with the query
// "?url=<failed address>&error=<the engine's message>", both escaped.
std::string ErrorPageAddress(std::string_view site_folder, std::string_view failed_address,
                             std::string_view error);

// Whether `address` is the local site's error page: a failure to load it must not lead to it
// again.
bool IsErrorPage(std::string_view address, std::string_view site_folder);

// The page shown when the error page cannot be loaded either: the same texts, built in.
std::string FallbackErrorPage(std::string_view failed_address, std::string_view error);

}  // namespace vmx::host
