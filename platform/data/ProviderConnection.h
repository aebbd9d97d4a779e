// ProviderConnection: an open connection to one database.
//
// Prepare() accepts exactly one statement: any text after it other than blanks,
// semicolons and comments is an error, and none of it ever runs. Every failure
// raises EOleException with the provider's text.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "ProviderStatement.h"

class ProviderConnection {
public:
    virtual ~ProviderConnection() = default;

    virtual std::unique_ptr<ProviderStatement> Prepare(std::string_view sql) = 0;
    // Runs one statement to its end and discards any rows; gives the rows changed.
    virtual int64_t Execute(std::string_view sql) = 0;
    // The rows that the last finished insert, update or delete changed.
    virtual int64_t RowsChanged() const = 0;
    // The key that the database gave the last inserted row.
    virtual int64_t LastInsertKey() const = 0;
    // How long a statement waits for a database that another process holds.
    virtual void SetTimeout(int seconds) = 0;
};
