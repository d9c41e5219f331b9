// TppDBPipeline: the explorer's link from a report pipeline to a data set, through a data source.
//
// A pipeline refers to its data source, and the source to its data set; neither owns. The explorer
// has one pipeline for its folders and one for its items, and refreshes its lists by closing and
// reopening their data sets. TppExplorerDataSets is the usual way to give them data sets: it owns
// one query on the explorer's folder table and one on its item table (RBFOLDER and RBITEM by
// default; the items' fields with their templates' first bytes, see kTemplateHeadColumn), ordered by id, and
// points the explorer's pipelines at them until it goes away. Raises what the queries raise
// (ado::EDatabaseError), and rtl::EArgumentError for a table or column name that is no identifier.
// User-interface thread only.
#pragma once

#include "platform/ado/ADOQuery.h"
#include "platform/ado/DataSet.h"

namespace rb {

class TppReportExplorer;

class TppDBPipeline {
  public:
    TppDBPipeline() = default;
    explicit TppDBPipeline(ado::TDataSource* dataSource) : DataSource(dataSource) {}

    [[nodiscard]] ado::TDataSource* GetDataSource() const { return DataSource; }
    void SetDataSource(ado::TDataSource* dataSource) { DataSource = dataSource; }

    ado::TDataSource* DataSource = nullptr;  // not owned
};

// The item list's column that holds the first bytes of each item's template (enough to tell its
// form), in place of the template, read as the engine's driver reads the head of a value (where it
// can, without loading the rest of a large template); the bytes are SUBSTR's either way.
inline constexpr const char* kTemplateHeadColumn = "TemplateHead";
inline constexpr int kTemplateHeadLength = 8;

class TppExplorerDataSets {
  public:
    // Builds the two queries from the explorer's current field names and opens them.
    TppExplorerDataSets(TppReportExplorer& explorer, ado::TADOConnection& connection);
    ~TppExplorerDataSets();
    TppExplorerDataSets(const TppExplorerDataSets&) = delete;
    TppExplorerDataSets& operator=(const TppExplorerDataSets&) = delete;

    ado::TADOQuery Folders;
    ado::TADOQuery Items;
    ado::TDataSource FolderSource{&Folders};
    ado::TDataSource ItemSource{&Items};

  private:
    TppReportExplorer& explorer_;
};

}  // namespace rb
