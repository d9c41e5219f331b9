// The ".rtm" writer of the template editor and of the component's SaveMemoToFile.
#pragma once

#include <string>

namespace vcl {
class TMemo;
}  // namespace vcl

namespace vuzazuz {

// Writes the memo's lines, each ended by CR LF, into a file (created, or replaced whole: a failed
// write leaves an existing file as it was and raises EInOutError). Where the directory takes no new
// file but the file may be written, it is written in place. Always true.
bool SaveMemoLines(const vcl::TMemo& memo, const std::string& fileName);

}  // namespace vuzazuz
