/*
 * Cuts a string at a single-character delimiter, left to right, with an optional cap on the number
 * of cuts, and returns the pieces in order.
 */
#include "SplitString.h"

namespace zarn::qt {

std::vector<std::string> SplitString(const std::string& text, const char& delimiter, int maxCuts)
{
    std::vector<std::string> pieces;
    if (maxCuts == 0) {
        pieces.push_back(text);
        return pieces;
    }
    std::string::size_type position = 0;
    int cuts = 0;
    while (position < text.size()) {
        const std::string::size_type found = text.find(delimiter, position);
        if (found == std::string::npos)
            break;
        pieces.push_back(text.substr(position, found - position));
        position = found + 1;
        // The cut is counted before the check, so maxCuts 1 on "a,b,c" stops after "a" and leaves
        // "b,c" as the last piece; a negative cap never equals the count.
        if (++cuts == maxCuts)
            break;
    }
    // When the last cut used up the final character, position equals the size and the last piece
    // is empty: "a," gives "a" and "".
    pieces.push_back(position < text.size() ? text.substr(position) : std::string());
    return pieces;
}

} // namespace zarn::qt
