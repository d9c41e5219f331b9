// The floor of the search comparison (bench/search.sh): every template of the item table read with
// the engine's own client library (sqlite3, libpq) and converted, as little as any look into the
// templates can do; and the data set the runs share.
//
//   bench_SearchFloor gen URL REPORTS FOLDERS   fills an explorer database made by `vuzazuz init`:
//                                               FOLDERS folders, REPORTS reports of 5-50 KB with
//                                               pipelines, data fields, SQL and a sub-report; every
//                                               third one stored in the binary form
//   bench_SearchFloor scan URL                  one streamed select of every template; a binary one
//                                               converted into the text form, a text one read into
//                                               the binary form; prints how many and their bytes
// URL is sqlite:PATH or a postgresql:// URI.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/objstream/BinaryReader.h"
#include "platform/rtl/objstream/BinaryWriter.h"
#include "platform/rtl/objstream/ObjectStream.h"
#include "platform/rtl/objstream/TextReader.h"
#include "platform/rtl/objstream/TextWriter.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

bool IsSqlite(const std::string& url) {
    return url.rfind("sqlite:", 0) == 0;
}

// A report of about size bytes: a detail band of data fields of one of 50 pipelines, a sub-report
// whose child report reads another, and a data module with its SQL.
std::string Template(std::size_t size, unsigned seed) {
    const std::string pipeline = "plOrders" + std::to_string(seed % 50);
    std::string text =
        "object ppReport" + std::to_string(seed) + ": TppReport\r\n  DataPipeline = " + pipeline +
        "\r\n  PrinterSetup.PaperName = 'A4'\r\n  Template.DatabaseSettings.DataPipeline = plItem\r\n"
        "  object ppHeaderBand1: TppHeaderBand\r\n    mmHeight = 13229\r\n  end\r\n"
        "  object ppDetailBand1: TppDetailBand\r\n";
    for (unsigned i = 1; text.size() + 700 < size; ++i) {
        text += "    object ppDBText" + std::to_string(i) + ": TppDBText\r\n      DataField = 'Field" +
                std::to_string((seed + i * 7) % 200) + "'\r\n      DataPipeline = " + pipeline +
                "\r\n      Font.Name = 'Arial'\r\n      Font.Size = 10\r\n      mmLeft = " +
                std::to_string(i * 2540) + "\r\n      mmTop = 1000\r\n      mmWidth = 25400\r\n    end\r\n";
    }
    text +=
        "    object ppSubReport1: TppSubReport\r\n      object ppChildReport1: TppChildReport\r\n"
        "        DataPipeline = plLines\r\n        object ppDBText0: TppDBText\r\n"
        "          DataField = 'CustNo'\r\n        end\r\n      end\r\n    end\r\n  end\r\n"
        "  object TdaDataModule\r\n    object TdaSQL\r\n      SQLText.Strings = (\r\n"
        "        'SELECT orders.OrderNo, orders.CustNo, orders.Amount'\r\n        'FROM orders'\r\n"
        "        'WHERE orders.Year = " +
        std::to_string(1990 + seed % 30) + "')\r\n    end\r\n  end\r\nend\r\n";
    return text;
}

std::string Binary(const std::string& text) {
    rtl::TStringStream in(text);
    rtl::TStringStream out;
    rtl::ObjectTextToBinary(in, out);
    return out.DataString();
}

void Generate(const std::string& url, int reports, int folders) {
    ado::TADOConnection connection(url);
    connection.BeginTrans();
    ado::TADOQuery q(&connection);
    for (int id = 1; id <= folders; ++id) {
        q.Close();
        q.SQL().Clear();
        q.SQL().Add("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (:I, :N, :P)");
        q.ParamByName("I").Value = id;
        q.ParamByName("N").Value = "Folder " + std::to_string(id);
        q.ParamByName("P").Value = id <= 4 ? 0 : id / 4;
        q.ExecSQL();
    }
    for (int item = 1; item <= reports; ++item) {
        std::string body =
            Template(5000 + static_cast<std::size_t>(item * 7919 % 45000), static_cast<unsigned>(item));
        if (item % 3 == 0) {
            body = Binary(body);
        }
        q.Close();
        q.SQL().Clear();
        q.SQL().Add(
            "INSERT INTO RBITEM (FolderId, Name, Size, ItemType, Modified, Deleted, Template) VALUES (:F, "
            ":N, :S, "
            "1, 45000.5, 0, :T)");
        q.ParamByName("F").Value = item % folders + 1;
        q.ParamByName("N").Value = "Report " + std::to_string(item);
        q.ParamByName("S").Value = static_cast<std::int32_t>(body.size());
        q.ParamByName("T").DataType = ado::TFieldType::ftBlob;
        q.ParamByName("T").Value = rtl::Variant::FromBytes(body);
        q.ExecSQL();
    }
    q.Close();
    connection.CommitTrans();
    if (!IsSqlite(url)) {
        connection.Execute("ANALYZE");
    }
}

// Converts one template into its other form; answers the bytes written.
std::size_t Convert(std::string_view stored) {
    rtl::TMemoryStream out;
    if (stored.size() >= 4 && std::memcmp(stored.data(), "TPF0", 4) == 0) {
        rtl::objstream::TTextWriter writer(out);
        (void)rtl::objstream::ReadObjectBinary(stored, writer);
        writer.Finish();
    } else {
        rtl::objstream::TBinaryWriter writer(out);
        (void)rtl::objstream::ReadObjectText(stored, writer);
        writer.Finish();
    }
    return static_cast<std::size_t>(out.Size());
}

constexpr const char* kScanSql = "SELECT Template FROM RBITEM";

void Scan(const std::string& url) {
    std::size_t count = 0;
    std::size_t bytes = 0;
    if (IsSqlite(url)) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(url.substr(7).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            Fail(sqlite3_errmsg(db));
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, kScanSql, -1, &stmt, nullptr) != SQLITE_OK) {
            Fail(sqlite3_errmsg(db));
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
            bytes += Convert({data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0))});
            ++count;
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    } else {
        PGconn* conn = PQconnectdb(url.c_str());
        if (PQstatus(conn) != CONNECTION_OK) {
            Fail(PQerrorMessage(conn));
        }
        // Rows one at a time, as a scan that stays small must read them.
        if (PQsendQueryParams(conn, kScanSql, 0, nullptr, nullptr, nullptr, nullptr, 1) == 0 ||
            PQsetSingleRowMode(conn) == 0) {
            Fail(PQerrorMessage(conn));
        }
        while (PGresult* res = PQgetResult(conn)) {
            for (int row = 0; row < PQntuples(res); ++row) {
                bytes +=
                    Convert({PQgetvalue(res, row, 0), static_cast<std::size_t>(PQgetlength(res, row, 0))});
                ++count;
            }
            PQclear(res);
        }
        PQfinish(conn);
    }
    std::printf("%zu templates converted, %zu bytes written\n", count, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 4 && args[0] == "gen") {
            Generate(args[1], std::stoi(args[2]), std::stoi(args[3]));
        } else if (args.size() == 2 && args[0] == "scan") {
            Scan(args[1]);
        } else {
            std::cerr << "usage: bench_SearchFloor gen URL REPORTS FOLDERS | scan URL\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_SearchFloor: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
