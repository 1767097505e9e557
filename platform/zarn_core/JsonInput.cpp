/*
 * Parses outside JSON text into a RapidJSON document and reports any failure as words plus a byte
 * offset instead of throwing, so callers can frame the message with their own file name.
 */
#include "JsonInput.h"

#include <rapidjson/error/en.h>

namespace zarn {

std::string JsonInput::Parse(std::string_view text, rapidjson::Document& doc, bool fullPrecision)
{
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
    // The document is nulled so nothing from an earlier parse survives; for "a\0b" the reason says
    // byte 1.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        doc.SetNull();
        return "it holds a NUL byte (at byte " + std::to_string(nul) + ")";
    }
    // The flags are template arguments, so each flag set needs its own call.
    if (fullPrecision)
        doc.Parse<kFlags | rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
    else
        doc.Parse<kFlags>(text.data(), text.size());
    if (!doc.HasParseError())
        return {};
    return std::string(rapidjson::GetParseError_En(doc.GetParseError())) + " (at byte "
        + std::to_string(doc.GetErrorOffset()) + ")";
}

} // namespace zarn
