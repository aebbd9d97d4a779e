// RecordCommands: the four things a user asks of the record store.
//
// Each command works only through the query and the edit boxes handed in, in
// a fixed order of steps, and catches nothing: an error ends the command at
// the step that raised it and every earlier step keeps its effect.
#pragma once

#include <functional>
#include <string>

#include "data/dataset/TADOQuery.h"
#include "records/TextBox.h"

// Shows a text and returns once the user has closed it.
using ShowMessageFunction = std::function<void(const std::string& text)>;

// Adds a row from the name and covert boxes; leaves the query closed on the insert.
void InsertRecord(TADOQuery& query, const TextBox& name, const TextBox& covert);
// Lists every row of the table.
void SelectRecords(TADOQuery& query);
// Goes to the row numbered in `number` (unless it exceeds the row count) and
// copies its name and covert into the boxes.
void EnterRecord(TADOQuery& query, const TextBox& number, TextBox& name, TextBox& covert);
// Opens the sum of covert and shows it.
void SumOfCovert(TADOQuery& query, const ShowMessageFunction& showMessage);
