// The Firebird floor of the whole-run comparison (bench/compare.sh): the same work as a vuzazuz
// command, done with direct calls of the client library (its ISC API) and plain files. The data set
// comes from bench_Floor gen, which fills any engine's tables through the library.
//
//   bench_FloorFirebird export URL DIR         one select of every item, one file per row
//   bench_FloorFirebird list URL [--heads]     one select of the items' listed columns, printed (with
//                                              --heads each template's first bytes as well)
//   bench_FloorFirebird import URL DIR         one insert per file, one transaction each
// URL is firebird:PATH (the embedded engine) or firebird://USER:PASSWORD@HOST:PORT/DATABASE, as the
// driver reads it.
#include <ibase.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ado/firebird/FirebirdTarget.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned short kSegment = 65535;

struct Status {
    ISC_STATUS_ARRAY v{};
    [[nodiscard]] bool Failed() const { return v[0] == 1 && v[1] != 0; }
};

void Check(const Status& status) {
    if (!status.Failed()) {
        return;
    }
    std::string message;
    char line[1024];
    const ISC_STATUS* at = status.v;
    while (fb_interpret(line, sizeof line, &at) > 0) {
        message += (message.empty() ? "" : "; ") + std::string(line);
    }
    throw std::runtime_error(message);
}

void Add(std::string& buffer, char item, const std::string& value) {
    buffer += item;
    buffer += static_cast<char>(value.size());
    buffer += value;
}

struct Database {
    explicit Database(const std::string& url) {
        const ado::firebird::TFirebirdTarget target = ado::firebird::ParseFirebirdTarget(url);
        std::string dpb(1, isc_dpb_version1);
        Add(dpb, isc_dpb_config, target.Embedded ? "Providers=Engine12" : "Providers=Remote");
        Add(dpb, isc_dpb_lc_ctype, "NONE");
        if (!target.User.empty()) {
            Add(dpb, isc_dpb_user_name, target.User);
        }
        if (!target.Password.empty()) {
            Add(dpb, isc_dpb_password, target.Password);
        }
        Status s;
        isc_attach_database(s.v, 0, target.Database.c_str(), &db, static_cast<short>(dpb.size()), dpb.data());
        Check(s);
    }
    ~Database() {
        Status s;
        isc_detach_database(s.v, &db);
    }
    isc_tr_handle Start(bool write) {
        const char tpb[] = {isc_tpb_version3, static_cast<char>(write ? isc_tpb_write : isc_tpb_read),
                            isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
        isc_tr_handle tr = 0;
        Status s;
        isc_start_transaction(s.v, &tr, 1, &db, static_cast<unsigned short>(sizeof tpb), tpb);
        Check(s);
        return tr;
    }
    isc_db_handle db = 0;
};

// A statement and its output, each column in a buffer of its own.
struct Statement {
    Statement(Database& d, isc_tr_handle* tr, const char* sql) : out(XSQLDA_LENGTH(8)) {
        Status s;
        isc_dsql_allocate_statement(s.v, &d.db, &handle);
        Check(s);
        Out()->version = SQLDA_VERSION1;
        Out()->sqln = 8;
        isc_dsql_prepare(s.v, tr, &handle, 0, sql, 3, Out());
        Check(s);
        for (int i = 0; i < Out()->sqld; ++i) {
            XSQLVAR& var = Out()->sqlvar[i];
            data.emplace_back(static_cast<std::size_t>(var.sqllen) + 2, '\0');
            nulls.push_back(0);
        }
        for (int i = 0; i < Out()->sqld; ++i) {
            Out()->sqlvar[i].sqldata = data[static_cast<std::size_t>(i)].data();
            Out()->sqlvar[i].sqlind = &nulls[static_cast<std::size_t>(i)];
        }
    }
    ~Statement() {
        Status s;
        isc_dsql_free_statement(s.v, &handle, DSQL_drop);
    }
    XSQLDA* Out() { return reinterpret_cast<XSQLDA*>(out.data()); }
    bool Fetch() {
        Status s;
        const ISC_STATUS rc = isc_dsql_fetch(s.v, &handle, SQLDA_VERSION1, Out());
        if (rc == 100) {
            return false;
        }
        Check(s);
        return true;
    }
    // The column's value as text (integers, doubles, strings).
    std::string Text(int i) {
        const XSQLVAR& var = Out()->sqlvar[i];
        if (*var.sqlind < 0) {
            return "";
        }
        switch (var.sqltype & ~1) {
            case SQL_LONG: {
                ISC_LONG v = 0;
                std::memcpy(&v, var.sqldata, sizeof v);
                return std::to_string(v);
            }
            case SQL_DOUBLE: {
                double v = 0;
                std::memcpy(&v, var.sqldata, sizeof v);
                return std::to_string(v);
            }
            case SQL_VARYING: {
                unsigned short length = 0;
                std::memcpy(&length, var.sqldata, sizeof length);
                return std::string(var.sqldata + 2, length);
            }
            default:
                return std::string(var.sqldata, static_cast<std::size_t>(var.sqllen));
        }
    }
    isc_stmt_handle handle = 0;
    std::vector<char> out;
    std::vector<std::string> data;
    std::vector<short> nulls;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadBlob(Database& d, isc_tr_handle* tr, ISC_QUAD id, std::string& segment) {
    isc_blob_handle blob = 0;
    Status s;
    isc_open_blob2(s.v, &d.db, tr, &blob, &id, 0, nullptr);
    Check(s);
    std::string bytes;
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS rc = isc_get_segment(s.v, &blob, &got, kSegment, segment.data());
        if (rc == isc_segstr_eof) {
            break;
        }
        if (rc != 0 && rc != isc_segment) {
            Check(s);
        }
        bytes.append(segment.data(), got);
    }
    isc_close_blob(s.v, &blob);
    Check(s);
    return bytes;
}

void Export(const std::string& url, const fs::path& dir) {
    fs::create_directories(dir);
    Database d(url);
    isc_tr_handle tr = d.Start(false);
    Statement q(d, &tr, "SELECT ItemId, Template FROM RBITEM ORDER BY ItemId");
    Status s;
    isc_dsql_execute(s.v, &tr, &q.handle, SQLDA_VERSION1, nullptr);
    Check(s);
    std::string segment(kSegment, '\0');
    while (q.Fetch()) {
        ISC_QUAD id{};
        std::memcpy(&id, q.Out()->sqlvar[1].sqldata, sizeof id);
        const std::string bytes =
            *q.Out()->sqlvar[1].sqlind < 0 ? std::string() : ReadBlob(d, &tr, id, segment);
        WriteFile(dir / (q.Text(0) + ".vav"), bytes);
    }
    isc_commit_transaction(s.v, &tr);
    Check(s);
}

// heads: each template's first 8 bytes too, read in the select as the listing reads them.
void List(const std::string& url, bool heads) {
    Database d(url);
    isc_tr_handle tr = d.Start(false);
    Statement q(
        d, &tr,
        heads ? "SELECT ItemId, FolderId, Name, Size, ItemType, Modified, CAST(SUBSTRING(Template FROM 1 "
                "FOR 8) AS VARCHAR(8) CHARACTER SET OCTETS) FROM RBITEM ORDER BY FolderId, ItemId"
              : "SELECT ItemId, FolderId, Name, Size, ItemType, Modified FROM RBITEM ORDER BY FolderId, "
                "ItemId");
    Status s;
    isc_dsql_execute(s.v, &tr, &q.handle, SQLDA_VERSION1, nullptr);
    Check(s);
    std::string out;
    const int columns = heads ? 7 : 6;
    while (q.Fetch()) {
        out.clear();
        for (int i = 0; i < columns; ++i) {
            out += q.Text(i);
            out += ' ';
        }
        std::puts(out.c_str());
    }
    isc_commit_transaction(s.v, &tr);
    Check(s);
}

void Import(const std::string& url, const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        files.push_back(e.path());
    }
    Database d(url);
    isc_tr_handle prepare = d.Start(false);
    Statement insert(d, &prepare,
                     "INSERT INTO RBITEM (FolderId, Name, Size, ItemType, Template) VALUES (0, ?, ?, 1, ?)");
    Status s;
    isc_commit_transaction(s.v, &prepare);
    Check(s);
    std::vector<char> in(XSQLDA_LENGTH(3));
    auto* sqlda = reinterpret_cast<XSQLDA*>(in.data());
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = 3;
    isc_dsql_describe_bind(s.v, &insert.handle, SQLDA_VERSION1, sqlda);
    Check(s);
    short present = 0;
    for (const fs::path& file : files) {
        const std::string bytes = ReadFile(file);
        const std::string name = file.stem().string();
        isc_tr_handle tr = d.Start(true);
        isc_blob_handle blob = 0;
        ISC_QUAD id{};
        isc_create_blob2(s.v, &d.db, &tr, &blob, &id, 0, nullptr);
        Check(s);
        for (std::size_t at = 0; at < bytes.size(); at += kSegment) {
            const auto size = static_cast<unsigned short>(std::min<std::size_t>(kSegment, bytes.size() - at));
            isc_put_segment(s.v, &blob, size, bytes.data() + at);
            Check(s);
        }
        isc_close_blob(s.v, &blob);
        Check(s);
        ISC_LONG size = static_cast<ISC_LONG>(bytes.size());
        sqlda->sqlvar[0].sqltype = SQL_TEXT + 1;
        sqlda->sqlvar[0].sqllen = static_cast<short>(name.size());
        sqlda->sqlvar[0].sqldata = const_cast<char*>(name.data());
        sqlda->sqlvar[0].sqlind = &present;
        sqlda->sqlvar[1].sqltype = SQL_LONG + 1;
        sqlda->sqlvar[1].sqllen = sizeof size;
        sqlda->sqlvar[1].sqlscale = 0;
        sqlda->sqlvar[1].sqldata = reinterpret_cast<char*>(&size);
        sqlda->sqlvar[1].sqlind = &present;
        sqlda->sqlvar[2].sqltype = SQL_BLOB + 1;
        sqlda->sqlvar[2].sqllen = sizeof id;
        sqlda->sqlvar[2].sqldata = reinterpret_cast<char*>(&id);
        sqlda->sqlvar[2].sqlind = &present;
        isc_dsql_execute(s.v, &tr, &insert.handle, SQLDA_VERSION1, sqlda);
        Check(s);
        isc_commit_transaction(s.v, &tr);
        Check(s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 3 && args[0] == "export") {
            Export(args[1], args[2]);
        } else if ((args.size() == 2 || (args.size() == 3 && args[2] == "--heads")) && args[0] == "list") {
            List(args[1], args.size() == 3);
        } else if (args.size() == 3 && args[0] == "import") {
            Import(args[1], args[2]);
        } else {
            std::cerr << "usage: bench_FloorFirebird export|list|import URL ...\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_FloorFirebird: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
