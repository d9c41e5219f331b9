// What a folder export takes in.
#pragma once

namespace vuzazuz {

// The folder alone, or the folder with every folder below it.
enum class TExpImpFolderOptions { tExpImpFolderOnly, tExpImpFolderWithSubFolder };

}  // namespace vuzazuz
