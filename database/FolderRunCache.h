// What one folder run has read already, so that it reads it once.
//
// A folder export reads one snapshot (see InReadSnapshot in transfer/Export.cpp): within it the
// same statement answers the same rows, so the component keeps what its statements answered while
// the run lasts and drops it at the end. It keeps the folder rows that a report name's folder path
// climbed, each folder's item listing (the names and ids in id order, values as read), and which
// item row the query still holds unmoved. The component owns it and hands it to the statements
// (TExplorerStatements) for the run; user-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/Variants.h"

namespace vuzazuz {

// A folder's row as the select of its id reads it.
struct TFolderRow {
    bool exists = false;
    rtl::Variant parent;  // as read; converted where it is used, as the statement's caller does
    std::string name;
};

// One item of a folder's listing.
struct TListedReport {
    std::string name;
    rtl::Variant id;
};

struct TFolderRunCache {
    std::map<std::int32_t, TFolderRow> folders;
    std::map<std::int32_t, std::vector<TListedReport>> listings;
    // The item whose row the query was opened on by the select of its id (or reached in a batch),
    // its text, and what the select answered.
    std::optional<std::int32_t> openItem;
    std::string openText;
    bool openFound = false;

    // Where no two items share an id, the rows of the ids that the run will ask for next, in this
    // order, are read a batch at a time in one statement (a select by id answers the row of the
    // batch then); the batch open on the query covers upcoming[batchStart, batchEnd).
    bool batchReads = false;
    std::vector<std::int32_t> upcoming;
    std::size_t nextUpcoming = 0;
    std::string batchText;
    std::size_t batchStart = 0;
    std::size_t batchEnd = 0;
};

}  // namespace vuzazuz
