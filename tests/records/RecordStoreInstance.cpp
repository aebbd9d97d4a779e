// record_store_instance: one more rowdesk on a database file, for tests that
// need a second program or one that dies. It holds one query with the
// store's settings on the file named by its argument and answers requests on
// its standard input, one per line, fields separated by tabs:
//
//   insert <name> <covert>     the insert command, as the insert button runs it
//   inserts <prefix> <count>   inserts <prefix><i> with covert i for i = 1..count,
//                              writing "acked\t<i>" as soon as each has returned
//   select                     the select command; replies with the row count
//   edit <row> <field> <text>  the grid's editing: go to the row, edit the field
//   post | delete <row>        the grid's post, or its delete of a row
//   timeout <seconds>          the query's CommandTimeout
//   write-lock | read-lock     opens a transaction that holds the file for
//                              writing (a row "held" inserted) or for reading
//   exclusive-lock             as write-lock, but keeps every other program
//                              from reading the file too, in either journal mode
//   hold <milliseconds>        write-lock, replies "ok", waits, then commits
//                              and replies "ok\treleased"
//   unlock                     commits the open transaction and lets go of
//                              the file
//
// Each request ends with "ok", "ok\t<detail>" or "error\t<class>\t<message>";
// an error of the Exception tree is reported, never fatal.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/Exception.h"
#include "records/RecordCommands.h"
#include "records/RecordStoreSettings.h"
#include "support/PlainTextBox.h"

namespace {

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

void reply(const std::string& line) {
    std::cout << line << '\n' << std::flush;
}

void writeLock(TADOQuery& query) {
    query.Connection().Execute("BEGIN IMMEDIATE");
    query.Connection().Execute("insert into new(name,covert)values('held',0)");
}

// Runs one request; gives the detail of its "ok".
std::string run(TADOQuery& query, const std::vector<std::string>& request) {
    const std::string& verb = request[0];
    auto argument = [&](size_t index) -> const std::string& {
        static const std::string none;
        return index < request.size() ? request[index] : none;
    };
    if (verb == "insert") {
        InsertRecord(query, PlainTextBox(argument(1)), PlainTextBox(argument(2)));
    } else if (verb == "inserts") {
        const int count = std::stoi(argument(2));
        for (int i = 1; i <= count; ++i) {
            InsertRecord(query, PlainTextBox(argument(1) + std::to_string(i)),
                         PlainTextBox(std::to_string(i)));
            reply("acked\t" + std::to_string(i));
        }
    } else if (verb == "select") {
        SelectRecords(query);
        return std::to_string(query.RecordCount());
    } else if (verb == "edit") {
        query.SetRecNo(std::stoi(argument(1)));
        query.Edit();
        query.FieldByName(argument(2)).SetAsString(argument(3));
    } else if (verb == "post") {
        query.Post();
    } else if (verb == "delete") {
        query.SetRecNo(std::stoi(argument(1)));
        query.Delete();
    } else if (verb == "timeout") {
        query.CommandTimeout = std::stoi(argument(1));
    } else if (verb == "write-lock") {
        writeLock(query);
    } else if (verb == "exclusive-lock") {
        // The file's lock is then kept past the transaction's end, and in
        // WAL mode it keeps readers out as well.
        query.Connection().Execute("PRAGMA locking_mode=EXCLUSIVE");
        query.Connection().Execute("BEGIN EXCLUSIVE");
        query.Connection().Execute("insert into new(name,covert)values('held',0)");
    } else if (verb == "read-lock") {
        query.Connection().Execute("BEGIN");
        query.Connection().Execute("select count(*) from new");
    } else if (verb == "hold") {
        writeLock(query);
        reply("ok");
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argument(1))));
        query.Connection().Execute("COMMIT");
        return "released";  // the second reply of this request
    } else if (verb == "unlock") {
        query.Connection().Execute("COMMIT");
        // Leaving exclusive locking takes effect at the next access.
        query.Connection().Execute("PRAGMA locking_mode=NORMAL");
        query.Connection().Execute("select count(*) from new");
    } else {
        throw Exception("Unknown request " + verb);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: record_store_instance DATABASE\n";
        return 2;
    }
    TADOQuery query("ADOQuery1");
    RecordStoreSettings::ForDatabase(argv[1]).ApplyTo(query);
    std::string line;
    while (std::getline(std::cin, line)) {
        try {
            const std::string detail = run(query, fieldsOf(line));
            reply(detail.empty() ? "ok" : "ok\t" + detail);
        } catch (const Exception& error) {
            reply(std::string("error\t") + error.ClassName() + "\t" + error.Message());
        }
    }
    return 0;
}
