#pragma once
// The prolog of a configuration file, read from its raw bytes before any conversion: an
// optional UTF-8 byte-order mark, white space and an optional "<?xml ...?>" declaration
// whose attributes may only be version ("1.0"), encoding and standalone ("yes" or "no").

#include <cstddef>
#include <string>
#include <string_view>

namespace xmldoc::detail {

// Resets the three fields to "1.0", "UTF-8" and "yes", then stores what the declaration
// says. Returns the offset of the content that follows the prolog. Throws
// XMLSyntaxException "Missing '?>'" or "Invalid prolog attribute"; the fields then keep
// what was read before the fault.
std::size_t read_prolog(std::string_view bytes, std::string& version, std::string& encoding,
                        std::string& standalone);

}  // namespace xmldoc::detail
