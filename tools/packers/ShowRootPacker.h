#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarn::tools {

struct ShowRootOptions {
    std::filesystem::path showFolder;   // show.json, audio, art, change logs, optional credential.json
    std::filesystem::path pagesFolder;  // optional: PNG pages, packed as <scoreName>.score
    std::string scoreName = "score";
    std::filesystem::path outputRoot;
    std::string authHash;
    std::string showId;
    std::string showName;
    std::string customerName;
    std::string accountData;
    std::vector<std::filesystem::path> extraFiles; // copied into the show's top folder (album art)
    std::filesystem::path sfxFolder;    // optional: sound effects, copied into the show's sfx/ folder
    std::vector<std::string> encipheredLogs; // change-log names to store enciphered on the server
    bool replace = false;                   // replace an existing output root
};

// A file of a folder given to the packer that did not go into the root, and why.
struct LeftOutFile {
    std::string folder; // "show folder" or "sound-effects folder"
    std::string path;   // relative to that folder, "/" between components
    std::string why;    // plain words that read after "is"

    bool operator==(const LeftOutFile&) const = default;
};

// Makes a show server root from a show folder: server.json with the credential and the
// show's record, show/ with the show's files, its sound effects under sfx/, its
// credential.json and the packed score,
// changelogs/ with the show's change logs. What the program keeps for itself in a show folder
// (cmn::OwnShowFiles, read on every component of a file's path: its descent record, its device
// map, their set-aside copies, temporaries, change logs but those of the top folder, and
// whatever lies in a folder of such a name) stays out of the root, so an operator's own show
// folder can be packed; an extra file of such a name is refused. Hidden files, scores (the
// root's comes from the pages folder alone), credentials below the top folder, change logs
// named not in lower case and, with a sound-effects folder, the show folder's own sfx/ stay out
// too. Built beside the target, in a work folder made for the run, and renamed into place, so a
// failure leaves no half-made root and the old root as it was; nothing else beside the target
// is touched. Returns every file left out but the show folder's top credential.json (the root's
// own is written from it), sorted by folder and path, so that nothing goes missing unsaid.
// Throws std::runtime_error with the reason.
class ShowRootPacker {
public:
    static std::vector<LeftOutFile> Pack(const ShowRootOptions& options);
};

} // namespace zarn::tools
