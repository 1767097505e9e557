/*
 * Removes everything but scheme, server and path from network addresses, whether given alone or
 * quoted in free text. WithoutCredentials splits the text into words at white space, quotes and
 * brackets, copies each separator unchanged, and passes every word to PrintableWord. PrintableWord
 * keeps any prefix before the scheme and hands the rest to PrintableAddress. PrintableAddress
 * drops the part of the authority up to its last '@' and cuts the path at its query or fragment.
 */
#include "PrintableAddress.h"

#include <cctype>

namespace zarn::networking {

namespace {

// The characters that end an address quoted inside a message.
bool EndsAWord(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '`' || c == '<' || c == '>'
        || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}

bool InScheme(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// The path without its query and fragment.
std::string_view WithoutQuery(std::string_view path)
{
    // find_first_of gives npos when neither mark occurs, and substr(0, npos) keeps the whole path:
    // "/a?x#y" gives "/a", "/a" stays "/a".
    return path.substr(0, path.find_first_of("?#"));
}

std::string PrintableWord(std::string_view word)
{
    const std::size_t separator = word.find("://");
    if (separator == std::string_view::npos) {
        const std::size_t query = word.find_first_of("?#");
        // For example, "/a/b?t=1" has its slash at 0, before the '?' at 4, and becomes "/a/b";
        // "why?" and "a?b/c" have no slash before the mark and are kept whole.
        const std::size_t slash = word.find('/');
        // Only a path loses what follows its '?': a question in words keeps its mark.
        return std::string(slash != std::string_view::npos && slash < query ? WithoutQuery(word) : word);
    }
    // The scheme starts where its letters start: "at:http://..." keeps "at:".
    std::size_t schemeStart = separator;
    while (schemeStart > 0 && InScheme(word[schemeStart - 1]))
        --schemeStart;
    return std::string(word.substr(0, schemeStart)) + PrintableAddress(word.substr(schemeStart));
}

} // namespace

std::string PrintableAddress(std::string_view address)
{
    const std::size_t separator = address.find("://");
    if (separator == std::string_view::npos)
        return std::string(WithoutQuery(address));
    const std::size_t authorityStart = separator + 3;
    std::size_t authorityEnd = address.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string_view::npos)
        authorityEnd = address.size();
    std::string_view server = address.substr(authorityStart, authorityEnd - authorityStart);
    // The authority ends at the first '/', '?' or '#', so an '@' in the path is never searched;
    // the last '@' ends the user part even when a password holds one.
    if (const std::size_t at = server.rfind('@'); at != std::string_view::npos)
        server.remove_prefix(at + 1);
    return std::string(address.substr(0, authorityStart)) + std::string(server)
        + std::string(WithoutQuery(address.substr(authorityEnd)));
}

std::string WithoutCredentials(std::string_view text)
{
    std::string printable;
    printable.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        // Consecutive separators give empty words, which PrintableWord returns empty, so the
        // output keeps every separator in place.
        while (end < text.size() && !EndsAWord(text[end]))
            ++end;
        printable += PrintableWord(text.substr(at, end - at));
        if (end < text.size())
            printable += text[end++];
        at = end;
    }
    return printable;
}

} // namespace zarn::networking
