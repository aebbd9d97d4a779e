// The grid's keys: one table from key and Ctrl to the action asked for. Alt
// and Meta make no grid key; Shift matters only as Tab's, which is Backtab,
// and as F10's, which with Shift is the menu key.
#include "ui/grid/TDBGridKeyMap.h"

#include <QKeyEvent>
#include <iterator>

namespace {

struct Entry {
    Qt::Key key;
    bool control;
    GridAction action;
};

constexpr Entry keys[] = {
    {Qt::Key_Up, false, GridAction::PriorRow},
    {Qt::Key_Down, false, GridAction::NextRow},
    {Qt::Key_PageUp, false, GridAction::PriorPage},
    {Qt::Key_PageDown, false, GridAction::NextPage},
    {Qt::Key_Home, true, GridAction::FirstRow},
    {Qt::Key_End, true, GridAction::LastRow},
    {Qt::Key_Left, false, GridAction::PriorColumn},
    {Qt::Key_Right, false, GridAction::NextColumn},
    {Qt::Key_Home, false, GridAction::FirstColumn},
    {Qt::Key_End, false, GridAction::LastColumn},
    {Qt::Key_Tab, false, GridAction::NextCell},
    {Qt::Key_Backtab, false, GridAction::PriorCell},
    {Qt::Key_Tab, true, GridAction::NextControl},
    {Qt::Key_Backtab, true, GridAction::PriorControl},
    {Qt::Key_Insert, false, GridAction::InsertRow},
    {Qt::Key_Delete, true, GridAction::DeleteRow},
    {Qt::Key_F2, false, GridAction::OpenEditor},
    {Qt::Key_Return, false, GridAction::Enter},
    {Qt::Key_Enter, false, GridAction::Enter},
    {Qt::Key_Escape, false, GridAction::Escape},
    {Qt::Key_C, true, GridAction::Copy},
    {Qt::Key_V, true, GridAction::Paste},
    {Qt::Key_Menu, false, GridAction::ContextMenu},
};

}  // namespace

GridAction TDBGridKeyMap::ActionOf(const QKeyEvent& key) {
    return ActionOf(static_cast<Qt::Key>(key.key()), key.modifiers());
}

GridAction TDBGridKeyMap::ActionOf(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier)) return GridAction::None;
    const bool control = modifiers & Qt::ControlModifier;
    // Shift+Tab arrives as Backtab; a Tab with Shift is the same key.
    if (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier)) key = Qt::Key_Backtab;
    if (key == Qt::Key_F10)
        return (modifiers & Qt::ShiftModifier) && !control ? GridAction::ContextMenu
                                                           : GridAction::None;
    for (const Entry& entry : keys) {
        if (entry.key == key && entry.control == control) return entry.action;
    }
    return GridAction::None;
}

bool TDBGridKeyMap::EditorKeeps(GridAction action) noexcept {
    return action == GridAction::Copy || action == GridAction::Paste ||
           action == GridAction::ContextMenu;
}
