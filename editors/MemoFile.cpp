#include "editors/MemoFile.h"

#include "platform/rtl/Errors.h"
#include "platform/rtl/SafeFile.h"
#include "platform/vcl/StdCtrls.h"

namespace vuzazuz {

bool SaveMemoLines(const vcl::TMemo& memo, const std::string& fileName) {
    std::string text;
    for (const std::string& line : memo.Lines) {
        text += line;
        text += "\r\n";
    }
    try {
        // Where the directory takes no new file but the file may be written, it is written in place.
        rtl::WriteFileReplacing(fileName, text, {.InPlaceWhenDirectoryRefuses = true, .Sync = true});
        return true;
    } catch (const rtl::EStreamError& error) {
        // Creating, writing and closing the file fail alike: as an input/output error.
        throw rtl::EInOutError(error.Message());
    }
}

}  // namespace vuzazuz
