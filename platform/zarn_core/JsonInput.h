#pragma once

#include <rapidjson/document.h>

#include <string>
#include <string_view>

namespace zarn {

// JSON that comes from outside (a file the program reads, whoever wrote it) into RapidJSON.
// The parser works without recursion, so no depth of nesting can run the stack out; the
// text must be UTF-8; and a NUL byte, which RapidJSON would take for the end of the text
// (reading a file cut short by zeros as whole), is refused. The caller bounds the size.
class JsonInput
{
public:
    // Empty when `text` parsed into `doc`; else why not, in words to follow "is not valid
    // JSON: " ("Invalid value. (at byte 12)"). `fullPrecision` parses numbers exactly.
    static std::string Parse(std::string_view text, rapidjson::Document& doc, bool fullPrecision = false);
};

} // namespace zarn
