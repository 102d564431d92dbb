#pragma once
// The HTML that Paste HTML inserts, taken from the clipboard's HTML entry as source text
// (tags, attributes and character references stay as they are). Pure functions of the
// entry's bytes; no clipboard access here.

#include <string>
#include <string_view>

namespace corvasta::ui {

// The fragment of a Windows "HTML Format" entry: a header of "Name:value" lines whose
// StartFragment and EndFragment values are byte offsets into the whole entry, followed by
// the HTML. Without StartFragment the fragment starts at the beginning of the data; without
// EndFragment it ends at the first null byte. Offsets outside the data, an end before the
// start, or bytes that are not UTF-8 give the empty text.
std::wstring html_fragment_text(std::string_view data);

// The text of a Linux "text/html" clipboard entry: the Windows header form when the entry
// carries one; otherwise what lies between the <!--StartFragment--> and <!--EndFragment-->
// comments when both are present, else the whole entry. A UTF-16 entry (some browsers
// write one, with its byte-order mark) is read as such. Empty when the bytes are not text.
std::wstring clipboard_html_text(std::string_view data);

}  // namespace corvasta::ui
