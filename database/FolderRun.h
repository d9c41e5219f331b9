// What one folder run has read already, so that it reads it once.
//
// A folder export reads one snapshot (see InReadSnapshot in transfer/Export.cpp): within it the
// same statement answers the same rows, so the component keeps what its statements answered while
// the run lasts and drops it at the end. It keeps the folder rows that a report name's folder path
// climbed, each folder's item listing (the names and ids in id order, values as read), and which
// item row the query still holds unmoved. The component owns it; user-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "component/Vuzazuz.h"
#include "platform/rtl/Variants.h"

namespace vuzazuz {

struct TVuzazuz::TFolderRow {
    bool exists = false;
    rtl::Variant parent;  // as read; converted where it is used, as the statement's caller does
    std::string name;
};

struct TVuzazuz::TListedReport {
    std::string name;
    rtl::Variant id;
};

struct TVuzazuz::TFolderRun {
    std::map<std::int32_t, TFolderRow> folders;
    std::map<std::int32_t, std::vector<TListedReport>> listings;
    // The item whose row the query was opened on by RunSQLSelectReport(ItemId), its text, and
    // what the select answered.
    std::optional<std::int32_t> openItem;
    std::string openText;
    bool openFound = false;
};

}  // namespace vuzazuz
