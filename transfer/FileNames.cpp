/*
 * Translates between a report's place and name and the base name of its exchange file, and finds
 * out before an export whether the trip back would lose anything. Encoding joins the pieces with
 * the configured delimiters; decoding searches for the same delimiters, so both sides must be
 * given the same pair. The problem check runs the real reading steps on the proposed name,
 * extension removal first and decoding second, and compares the outcome with what was meant. The
 * functions work on their arguments alone and open no file.
 */
#include "transfer/FileNames.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"

namespace vuzazuz {

namespace {

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

constexpr const char* kNoName = "the report has no name, and import reads no report without one";

// An empty part is found at position 0 of every text, so without the first test a delimiter that
// is switched off would seem to be in every name.
bool Holds(std::string_view text, std::string_view part) {
    return !part.empty() && text.find(part) != std::string_view::npos;
}

// What in one folder or report name would change the path or the name on the way back.
std::string PieceProblem(std::string_view piece, std::string_view what, bool folderDelimiterCounts,
                         bool recycleBinDelimiterCounts, const TNameDelimiters& delimiters) {
    const std::string named = "the " + std::string(what) + " " + Quoted(piece);
    if (Holds(piece, "/")) {
        return named + " holds a \"/\", which no file name can hold";
    }
    if (folderDelimiterCounts && Holds(piece, delimiters.folder)) {
        return named + " holds the folder delimiter " + Quoted(delimiters.folder);
    }
    if (recycleBinDelimiterCounts && Holds(piece, delimiters.recycleBin)) {
        return named + " holds the recycle-bin delimiter " + Quoted(delimiters.recycleBin);
    }
    return {};
}

// Folders are shown with "/" whichever delimiter is configured, and an empty piece stays visible:
// A followed by an empty folder reads "A//".
std::string Describe(const TDecodedName& decoded) {
    if (decoded.recycleBin) {
        return "the report " + Quoted(decoded.reportName) + " in the recycle bin";
    }
    std::string path;
    for (const std::string& folder : decoded.folders) {
        path += folder + "/";
    }
    return "the report " + Quoted(decoded.reportName) +
           (path.empty() ? std::string(" in the root") : " in the folder " + Quoted(path));
}

}  // namespace

bool ContainsAnyChar(std::string_view text, std::string_view characters) {
    for (const char c : characters) {
        if (text.find(c) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

bool IsValidFileName(std::string_view path) {
    return !path.empty() && !ContainsAnyChar(path, kForbiddenFileNameChars);
}

bool IsPlainBaseName(std::string_view baseName) {
    return !baseName.empty() && baseName != "." && baseName != ".." &&
           baseName.find('/') == std::string_view::npos && baseName.find('\0') == std::string_view::npos;
}

// Looking at the last folder is enough, because decoding stops at the first empty piece. With "#",
// "A##R" gives the folders A and an empty one and the report R, which does not resolve.
bool TDecodedName::Resolves() const {
    return folders.empty() || !folders.back().empty();
}

// Given the delimiter used for decoding, this rebuilds the original text: for "A#B#R", index 0
// gives "B#R" and index 1 gives "R".
std::string TDecodedName::After(std::size_t index, std::string_view folderDelimiter) const {
    std::string rest;
    for (std::size_t i = index + 1; i < folders.size(); ++i) {
        rest += folders[i];
        rest += folderDelimiter;
    }
    return rest + reportName;
}

std::string EncodeBaseName(const std::vector<std::string>& folders, std::string_view reportName,
                           bool recycleBin, const TNameDelimiters& delimiters) {
    // The folders are ignored here, so the form does not keep where the report used to be.
    if (recycleBin) {
        return std::string(delimiters.recycleBin) + rtl::Trim(reportName);
    }
    // Folders A and B with report R give "A#B#R", and a root report gives "#R". The leading
    // delimiter lets a root name hold more of them: "#x#y" comes back as "x#y", where a bare "x#y"
    // would be read as report y in folder x.
    std::string path;
    for (const std::string& folder : folders) {
        path += folder;
        path += delimiters.folder;
    }
    // Folders whose names and delimiter are all empty write no path, as no folder does.
    return (path.empty() ? std::string(delimiters.folder) : path) + std::string(reportName);
}

TDecodedName DecodeBaseName(std::string_view baseName, const TNameDelimiters& delimiters) {
    TDecodedName decoded;
    // The recycle bin is tested before folders and its delimiter counts at any position: "A@B" is
    // report B in the recycle bin, and the text before the delimiter is dropped. An empty
    // delimiter has to be skipped, as it would match every name.
    if (!delimiters.recycleBin.empty()) {
        const std::size_t at = baseName.find(delimiters.recycleBin);
        if (at != std::string_view::npos) {
            decoded.recycleBin = true;
            decoded.reportName = baseName.substr(at + delimiters.recycleBin.size());
            return decoded;
        }
    }
    const std::string_view fd = delimiters.folder;
    if (fd.empty()) {
        decoded.reportName = baseName;
        return decoded;
    }
    std::string_view rest = baseName;
    std::size_t at = rest.find(fd);
    if (at == 0) {
        // Only the leading delimiter goes: further ones stay part of the report's name.
        decoded.reportName = rest.substr(fd.size());
        return decoded;
    }
    // Each pass moves one piece into the folders, and what is left when no delimiter remains is
    // the report name. A name without a delimiter skips the loop and is a root report, just like
    // the form with a leading one.
    while (at != std::string_view::npos) {
        decoded.folders.emplace_back(rest.substr(0, at));
        rest.remove_prefix(at + fd.size());
        if (decoded.folders.back().empty()) {
            break;
        }
        at = rest.find(fd);
    }
    decoded.reportName = rest;
    return decoded;
}

std::string ExchangeBaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The extension may stand anywhere, but the cut is always at the end: "a.vav.txt" becomes
    // "a.vav". A name without the extension is returned untrimmed. The size test keeps the
    // subtraction from wrapping around.
    if (name.size() >= kExchangeExtension.size() &&
        rtl::AnsiUpperCase(name).find(rtl::AnsiUpperCase(kExchangeExtension)) != std::string::npos) {
        return rtl::Trim(name.substr(0, name.size() - kExchangeExtension.size()));
    }
    return std::string(name);
}

// The first problem found is the one returned, so the order of the checks decides which message
// the user sees.
std::string BaseNameProblem(std::string_view baseName, const std::vector<std::string>& folders,
                            std::string_view reportName, bool recycleBin, bool decoded,
                            const TNameDelimiters& delimiters) {
    // Import takes no report without a name: its file would be refused, and two such reports of a
    // folder (one named '', one without a name at all) would share it.
    if (reportName.empty()) {
        return kNoName;
    }
    // First the piece to blame, where one is, for a message that names it.
    if (decoded && !recycleBin) {
        for (const std::string& folder : folders) {
            // With an empty folder delimiter this case is left to the later check, which blames
            // the delimiter instead.
            if (folder.empty() && !delimiters.folder.empty()) {
                return "a folder on its path has an empty name";
            }
            if (std::string p = PieceProblem(folder, "folder name", true, true, delimiters); !p.empty()) {
                return p;
            }
        }
    }
    // In the root, only the leading folder delimiter is taken off: the name may hold more of them.
    const bool inPath = decoded && !recycleBin;
    // Under a folder, a delimiter in the report name would split it: A with "x#y" would come back
    // as report y in A, x. In the recycle bin neither delimiter counts, since everything after the
    // first one is the name.
    if (std::string p =
            PieceProblem(reportName, "report name", inPath && !folders.empty(), inPath, delimiters);
        !p.empty()) {
        return p;
    }
    // This catches what the piece checks pass, such as a NUL, or a "/" that comes from a
    // delimiter.
    if (!IsPlainBaseName(baseName)) {
        return "the file name " + Quoted(std::string(baseName) + std::string(kExchangeExtension)) +
               " is not a plain file name";
    }
    // Then what import would make of the file's name.
    const std::string read = ExchangeBaseName(std::string(baseName) + std::string(kExchangeExtension));
    // The name holds no "/" by now and the appended extension is cut off again, so only the trim
    // can make a difference. This relies on the plain-name check having run first.
    if (read != baseName) {
        return "the file name " + Quoted(std::string(baseName) + std::string(kExchangeExtension)) +
               " begins or ends with a blank or a control character, which import would drop";
    }
    std::string storedName = read;
    if (decoded) {
        const TDecodedName back = DecodeBaseName(read, delimiters);
        // A recycle-bin name from EncodeBaseName starts with its delimiter, so failing to find one
        // there means it is empty.
        if (recycleBin && !back.recycleBin) {
            return "the recycle-bin delimiter is empty, so import would not put the report back into the "
                   "recycle bin";
        }
        if (!recycleBin && !folders.empty() && delimiters.folder.empty()) {
            return "the folder delimiter is empty, so the folder path cannot be written into the file name";
        }
        // This also catches delimiters formed across a join. With "##", folder "A#" and report "R"
        // give "A###R", which is read as folder "A" and report "#R", although neither piece holds
        // the delimiter.
        const bool same = back.recycleBin == recycleBin &&
                          back.reportName == (recycleBin ? rtl::Trim(reportName) : std::string(reportName)) &&
                          (recycleBin || back.folders == folders);
        if (!same) {
            return "import would read " + Quoted(baseName) + " back as " + Describe(back);
        }
        // From here on only the report name counts, so the length of the folder path does not use
        // up the limit.
        storedName = back.reportName;
    } else if (read != reportName) {
        return "import would read " + Quoted(baseName) + " back as the report " + Quoted(read);
    }
    // A recycle-bin name made only of blanks passes the first check but is trimmed to nothing by
    // the encoding.
    if (storedName.empty()) {
        return kNoName;
    }
    // Names that agree in their first 75 characters would be one and the same name to import.
    if (rtl::LeftChars(storedName, kItemNameLength) != storedName) {
        return "the report name is longer than " + std::to_string(kItemNameLength) +
               " characters, which import would cut";
    }
    return {};
}

}  // namespace vuzazuz
