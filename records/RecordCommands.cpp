// The four record commands, each a fixed order of steps on the query and the
// edit boxes it is given; nothing is caught.
#include "records/RecordCommands.h"

#include "core/TextConversions.h"

void InsertRecord(TADOQuery& query, const TextBox& name, const TextBox& covert) {
    query.Close();
    query.SQL().Clear();
    // Quoting makes each box's text one SQL text literal, whatever it holds.
    std::string quotedName = QuotedStr(name.Text());
    std::string quotedCovert = QuotedStr(covert.Text());
    query.SQL().Add("insert into new(name,covert)values(" + quotedName + "," + quotedCovert + ")");
    query.ExecSQL();
}

void SelectRecords(TADOQuery& query) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add("select * from new");
    query.Open();
}

void EnterRecord(TADOQuery& query, const TextBox& number, TextBox& name, TextBox& covert) {
    int n = StrToInt(number.Text());
    if (n > query.RecordCount()) return;
    query.SetRecNo(StrToInt(number.Text()));
    name.SetText(query.FieldByName("name").AsString());
    covert.SetText(query.FieldByName("covert").AsString());
}

void SumOfCovert(TADOQuery& query, const ShowMessageFunction& showMessage) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add("select sum(covert)as sims from new");
    query.Open();
    showMessage(query.FieldByName("sims").AsString());
}
