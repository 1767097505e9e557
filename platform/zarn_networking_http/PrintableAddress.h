#pragma once

#include <string>
#include <string_view>

namespace zarn::networking {

// What the console and the error log may say of a network address: its scheme, server and
// path. A download link carries its token in the query, and an address may carry a name and
// password before the server ("user:secret@host"): neither is ever printed, so a log passed
// round for help gives nobody the show's files.
//
// "https://u:pw@host:8443/changelogs/2.0/file?token=abc#x" -> "https://host:8443/changelogs/2.0/file";
// a target without a scheme keeps its path: "/changelogs/2.0/file?token=abc" -> "/changelogs/2.0/file".
std::string PrintableAddress(std::string_view address);

// `text` with every address in it made printable as above: for messages that may quote one
// (Qt's network errors do, whole). Words are separated by white space, quotes and brackets;
// a word that holds "://", or a path ('/' before '?'), is an address.
std::string WithoutCredentials(std::string_view text);

} // namespace zarn::networking
