// The backward read of a scan's last rows: the two programs compared, the
// setting held only while the backward statement lives, the rows put back
// in forward order.
#include "SqliteTailRead.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "SqliteConnection.h"
#include "SqliteStatement.h"
#include "data/result/ResultColumn.h"

namespace {

struct Instruction {
    std::string opcode;
    std::string operands;  // p1 to p5
    std::string cursor;    // p1
};

// The program SQLite compiles for the statement now, with its parameters
// (their values may choose the plan); empty when it does not compile.
std::vector<Instruction> programOf(const SqliteConnection& connection, const std::string& sql,
                                   const std::vector<Value>& parameters) {
    std::vector<Instruction> program;
    auto explain = connection.PrepareOwn("EXPLAIN " + sql, parameters);
    if (!explain) return program;
    // Columns: addr, opcode, p1, p2, p3, p4, p5, comment.
    while (explain->Step()) {
        Instruction instruction{std::string(explain->Text(1)), {}, std::string(explain->Text(2))};
        for (int column = 2; column <= 6; ++column) {
            instruction.operands += explain->Text(column);
            instruction.operands += '\x1f';
        }
        program.push_back(std::move(instruction));
    }
    return program;
}

// Whether `forward` and `backward` are one loop over one cursor, run the
// other way, and nothing else: no sorter, temporary table (DISTINCT, IN
// lists), automatic index, subquery, virtual table or aggregate, whose
// results the direction would change otherwise than by reversing them, and
// no LIMIT or OFFSET, which would pick other rows backwards.
bool reversesOneLoop(const std::vector<Instruction>& forward,
                     const std::vector<Instruction>& backward) {
    if (forward.empty() || forward.size() != backward.size()) return false;
    constexpr std::string_view kRefused[] = {
        "DecrJumpZero",  "OffsetLimit",   "IfPos",    "Last",          "Prev",  "SorterOpen",
        "OpenEphemeral", "OpenAutoindex", "OpenDup",  "InitCoroutine", "VOpen", "AggStep",
        "AggStep1",      "AggFinal",      "AggValue", "AggInverse"};
    const Instruction* rewind = nullptr;
    const Instruction* next = nullptr;
    for (size_t i = 0; i < forward.size(); ++i) {
        const Instruction& ahead = forward[i];
        const Instruction& back = backward[i];
        if (std::find(std::begin(kRefused), std::end(kRefused), ahead.opcode) != std::end(kRefused))
            return false;
        if (ahead.operands != back.operands) return false;
        if (ahead.opcode == "Rewind") {
            if (back.opcode != "Last" || rewind != nullptr) return false;
            rewind = &ahead;
        } else if (ahead.opcode == "Next") {
            if (back.opcode != "Prev" || next != nullptr) return false;
            next = &ahead;
        } else if (ahead.opcode != back.opcode) {
            return false;
        }
    }
    return rewind != nullptr && next != nullptr && rewind->cursor == next->cursor;
}

// Turns reverse_unordered_selects on for the length of a scope and then
// back to what it was. Changing it expires the connection's prepared
// statements, which those under way do not notice and the others are
// compiled again for at their next run, with the setting restored by then.
class Backwards {
public:
    explicit Backwards(sqlite3* db) : db_(db) {
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA reverse_unordered_selects", -1, &query, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(query) == SQLITE_ROW)
            before_ = sqlite3_column_int(query, 0) != 0;
        sqlite3_finalize(query);
        on_ = set(true);
    }
    ~Backwards() { set(before_); }
    Backwards(const Backwards&) = delete;
    Backwards& operator=(const Backwards&) = delete;
    bool On() const noexcept { return on_; }

private:
    bool set(bool on) {
        return sqlite3_exec(db_,
                            on ? "PRAGMA reverse_unordered_selects = 1"
                               : "PRAGMA reverse_unordered_selects = 0",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    sqlite3* db_;
    bool before_ = false;
    bool on_ = false;
};

}  // namespace

namespace SqliteTailRead {

int64_t Read(const SqliteConnection& connection, sqlite3* db, const std::string& sql,
             const std::vector<Value>& parameters, const std::vector<bool>& asText, size_t rows,
             ResultColumn* columns) {
    if (rows == 0) return -1;
    const std::vector<Instruction> forward = programOf(connection, sql, parameters);
    std::vector<ResultColumn> backwards(asText.size());
    size_t read = 0;
    {
        const Backwards reversed(db);
        if (!reversed.On() || !reversesOneLoop(forward, programOf(connection, sql, parameters)))
            return -1;
        auto statement = connection.PrepareOwn(sql, parameters);
        if (!statement || statement->ColumnCount() != static_cast<int>(asText.size())) return -1;
        read = statement->AppendRows(backwards.data(), asText, rows);
    }
    // Fewer rows than counted: the count is not this scan's; read forwards.
    if (read != rows) return -1;
    for (size_t column = 0; column < backwards.size(); ++column) {
        for (size_t row = read; row-- > 0;) columns[column].Append(backwards[column].At(row));
    }
    return static_cast<int64_t>(read);
}

}  // namespace SqliteTailRead
