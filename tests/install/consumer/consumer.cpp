// A host built against the installed library: it sets the component up on a new SQLite explorer
// database, exports a report into an exchange file, reads the file back, deletes the report and
// imports it again. Prints what it found; exits 1 when a step answers false or a value differs.
#include <vuzazuz/Vuzazuz.h>

#include <cstdint>
#include <iostream>
#include <string>

namespace {

int Fail(const std::string& what) {
    std::cerr << "consumer: " << what << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return Fail("usage: consumer DIR");
    }
    const std::string dir = argv[1];
    const std::string kTemplate = "object ppReport1: TppReport\r\n  Left = 10\r\nend\r\n";
    try {
        ado::TADOConnection connection("sqlite:" + dir + "/explorer.db");
        connection.Open();
        rb::CreateExplorerTables(connection);
        ado::TADOQuery query(&connection);
        rb::TppReportExplorer explorer(nullptr);
        explorer.TemplateFormat = rb::TppFormatType::ftASCII;
        vuzazuz::TVuzazuz component(nullptr);
        component.SetReportExplorer(&explorer);
        component.SetAdoQuery(&query);
        component.ShowProgress = false;
        component.ExportDirectory = dir;

        if (!component.RunSQLInsertFolder("Sales", 0) || !component.RunSQLSelectFolder("Sales", 0)) {
            return Fail("folder Sales was not created");
        }
        const std::int32_t folder = component.VarToInt(query.FieldByName("FolderId").Value());
        if (!component.RunSQLInsertReport(folder, "Invoice", kTemplate, false)) {
            return Fail("report Invoice was not inserted");
        }
        const std::int32_t item = component.RunSQLGetReportId(folder, "Invoice");
        if (!component.ExportReport(item)) {
            return Fail("report Invoice was not exported");
        }

        const std::string file = dir + "/Sales#Invoice.vav";
        vuzazuz::TZavaItemInfo info;
        {
            vuzazuz::TDataFile data(file, vuzazuz::TDataFileAccess::ReadOnly);
            if (!component.ReadExchangeData(&data, &info)) {
                return Fail(file + ": not an exchange file");
            }
        }
        std::cout << "exported " << info.ItemName << " of folder " << info.FolderId
                  << " into Sales#Invoice.vav\n";
        if (info.ItemName != "Invoice" || info.FolderId != folder || info.Template != kTemplate) {
            return Fail("the exchange file does not hold the report");
        }

        if (!component.RunSQLDeleteReport(folder, "Invoice") ||
            component.RunSQLGetReportId(folder, "Invoice") > 0) {
            return Fail("report Invoice was not deleted");
        }
        if (!component.ImportReport(file, folder)) {
            return Fail(file + ": not imported");
        }
        const std::int32_t imported = component.RunSQLGetReportId(folder, "Invoice");
        const std::string back = component.LoadReportFromDatabase(imported);
        std::cout << "imported Invoice as item " << imported << ": "
                  << (back == kTemplate ? "same" : "different") << " template\n";
        return back == kTemplate ? 0 : 1;
    } catch (const rtl::Exception& e) {
        return Fail(std::string("error: ") + e.what());
    }
}
