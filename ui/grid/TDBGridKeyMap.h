// TDBGridKeyMap: what each key asks of a data grid, whether or not the cell
// editor is open.
//
// Keys not in the map are no grid keys: a printable character is typing into
// the current cell, anything else is left to the editor while it is open and
// to the grid's parents (their shortcuts) while it is not. Shift makes no
// difference but for Tab; Ctrl makes a key another key (Home is the first
// column, Ctrl+Home the first row), and Ctrl with a key the map does not name
// with Ctrl is no grid key. Since the grid keeps Tab for its cells, Ctrl+Tab
// and Ctrl+Shift+Tab take the focus out of it, as in Qt's other widgets that
// take Tab. The context menu has two keys, Menu and Shift+F10 (F10 alone is
// no grid key). Ctrl+C, Ctrl+V and the menu keys are the open editor's own
// (EditorKeeps): it has its own clipboard and menu.
#pragma once

#include <Qt>

class QKeyEvent;

enum class GridAction {
    None,
    PriorRow,      // Up
    NextRow,       // Down; on the last row a new row after it
    PriorPage,     // PgUp
    NextPage,      // PgDn
    FirstRow,      // Ctrl+Home
    LastRow,       // Ctrl+End
    PriorColumn,   // Left
    NextColumn,    // Right
    FirstColumn,   // Home
    LastColumn,    // End
    NextCell,      // Tab: the next column, past the last one the next row
    PriorCell,     // Shift+Tab
    NextControl,   // Ctrl+Tab: the next control of the window
    PriorControl,  // Ctrl+Shift+Tab: the previous control of the window
    InsertRow,     // Insert
    DeleteRow,     // Ctrl+Del, after asking
    OpenEditor,    // F2
    Enter,         // Enter: opens the editor, or puts its text into the field
    Escape,        // Esc: undoes the typing, else cancels the row's changes
    Copy,          // Ctrl+C: the current cell's text to the clipboard
    Paste,         // Ctrl+V: the clipboard's text typed into the current cell
    ContextMenu,   // Menu, Shift+F10: the grid's menu of Copy and Paste
};

class TDBGridKeyMap {
public:
    static GridAction ActionOf(const QKeyEvent& key);
    static GridAction ActionOf(Qt::Key key, Qt::KeyboardModifiers modifiers);
    // Whether the open cell editor takes the action's key as its own.
    static bool EditorKeeps(GridAction action) noexcept;
};
