// Loading a definition file into a TinyXML document.
#pragma once

#include <tinyxml.h>

#include <string>

#include "compiler/definition/bounded_input.h"

namespace vmx {

// TinyXML's LoadFile with its default encoding, except that the file is read by us (see
// read_definition_file) and refused beyond the bounds of bounded_input.h. A folder is left
// unread, as a file that cannot be opened is. `regular_only` also leaves unread anything that is
// not a regular file, whose opening or reading could block.
Loaded load_definition(TiXmlDocument& document, const std::string& path, Log& log,
                       bool regular_only = false);

}  // namespace vmx
