#include "component/Vuzazuz.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/Errors.h"

namespace vuzazuz {

namespace {

// The explorer rereads a list when its pipeline's data set is closed and opened again.
void Reopen(const rb::TppDBPipeline& pipeline, const char* which) {
    const ado::TDataSource* source = pipeline.GetDataSource();
    ado::TDataSet* dataSet = source != nullptr ? source->DataSet : nullptr;
    if (dataSet == nullptr) {
        throw rtl::EInvalidOperation(std::string("The explorer's ") + which + " pipeline has no data set");
    }
    dataSet->Close();
    dataSet->Open();
}

}  // namespace

void TVuzazuz::RefreshLists() {
    rb::TppReportExplorer& explorer = Explorer();
    Reopen(explorer.FolderPipeline, "folder");
    Reopen(explorer.ItemPipeline, "item");
}

}  // namespace vuzazuz
