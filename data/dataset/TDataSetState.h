// TDataSetState: what a dataset is doing with its current row.
#pragma once

enum class TDataSetState {
    dsInactive,  // closed: no rows, no fields
    dsBrowse,    // open, rows as read
    dsEdit,      // the current row has unposted changes or is being changed
    dsInsert,    // a new row, not yet in the database, is current
};
