// The cell editor: its states on a field of its own, and then against every
// way out of a cell in a grid, as one table of keys and clicks, each started
// from one of the editor's states on the second of three rows and checked
// afterwards in the editor, the field, the dataset's state and position,
// and the database file.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QWheelEvent>
#include <optional>

#include "GridEditingFixture.h"
#include "core/Exception.h"
#include "ui/dialogs/Dialogs.h"

namespace {

TEST_F(GridEditing, TheEditorPutsTypedTextIntoItsFieldByTheFieldsRules) {
    TInplaceEdit editor(&window_);
    TField& covert = query_.FieldByName("covert");
    int typings = 0;
    QObject::connect(&editor, &TInplaceEdit::Typing, [&] {
        ++typings;
        query_.Edit();
    });
    editor.OpenOnField(covert);
    EXPECT_EQ(editor.EditorState(), TInplaceEdit::State::Shown);
    EXPECT_EQ(editor.text(), "1");
    EXPECT_EQ(editor.selectedText(), "1");
    editor.PutIntoField();  // nothing typed, nothing to put
    EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);

    editor.show();
    editor.setFocus();
    QTest::keyClicks(&editor, "2.5x0");  // x is no character of a number
    EXPECT_EQ(editor.text(), "2.50");
    EXPECT_EQ(typings, 1);
    EXPECT_EQ(editor.EditorState(), TInplaceEdit::State::Typed);
    EXPECT_EQ(covert.AsString(), "1");
    editor.PutIntoField();
    EXPECT_EQ(covert.AsString(), "2.5");
    EXPECT_EQ(editor.text(), "2.5");  // the field's own writing of the value
    EXPECT_EQ(editor.EditorState(), TInplaceEdit::State::Shown);

    QTest::keyClick(&editor, Qt::Key_E);
    EXPECT_THROW(editor.PutIntoField(), Exception);
    EXPECT_EQ(editor.EditorState(), TInplaceEdit::State::Typed);
    EXPECT_EQ(editor.text(), "2.5e");
    EXPECT_EQ(covert.AsString(), "2.5");

    // The caret moves before the grid's keys do.
    const auto keeps = [&](Qt::Key key) {
        return editor.KeepsKey(QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    };
    EXPECT_TRUE(keeps(Qt::Key_Left));
    EXPECT_TRUE(keeps(Qt::Key_Home));
    EXPECT_FALSE(keeps(Qt::Key_Right));
    EXPECT_FALSE(keeps(Qt::Key_End));
    EXPECT_FALSE(keeps(Qt::Key_Down));
    editor.home(false);
    EXPECT_FALSE(keeps(Qt::Key_Left));
    EXPECT_TRUE(keeps(Qt::Key_End));

    editor.UndoTyping();
    EXPECT_EQ(editor.EditorState(), TInplaceEdit::State::Closed);
    EXPECT_EQ(editor.text(), "2.5");
    EXPECT_EQ(editor.Field(), nullptr);
    EXPECT_TRUE(errors().empty());
}

// Where the editor stands when the way out is taken, always on row 2 (code
// 2, name 'b', covert 2).
enum class Start {
    Closed,   // the current cell is name, nothing typed
    Shown,    // F2 on name: the editor holds the field's text
    Typed,    // "xy" typed into name
    InField,  // "xy" typed into name and put into the field by Enter
    Refused,  // "1e" typed into covert, which no float field takes
};

enum class Way {
    Up,
    Down,
    PageUp,
    PageDown,
    CtrlHome,
    CtrlEnd,
    Home,
    End,
    Left,
    Right,
    Tab,
    ShiftTab,
    Enter,
    Insert,
    CtrlDel,  // answered OK
    F2,
    Esc,
    ClickCurrentCell,
    ClickOtherCell,  // code, in the same row
    ClickOtherRow,   // name in row 3
    ScrollBar,
    Wheel,
    Button,       // a button of the window
    OtherWindow,  // another window becomes active, then the grid's again
    OwnDialog,    // a message dialog of the program's own comes and goes
};

struct After {
    std::optional<const char*> editor;  // the open editor's text; none: closed
    TDataSetState state;
    int recNo;
    int column;          // the current cell's column
    const char* held;    // the dataset's value of the edited cell of code 2, "-": no row
    const char* stored;  // the database's text of that cell (a real covert reads 2.0)
    bool refused;        // the field's refusal was reported
};

struct Case {
    Start start;
    Way way;
    After after;
};

constexpr auto none = std::nullopt;
constexpr auto browse = TDataSetState::dsBrowse;
constexpr auto edit = TDataSetState::dsEdit;
constexpr auto insert = TDataSetState::dsInsert;

const Case cases[] = {
    // From typed text the text goes into the field first; then the key acts.
    {Start::Typed, Way::Up, {none, browse, 1, 1, "xy", "xy", false}},
    {Start::Typed, Way::Down, {none, browse, 3, 1, "xy", "xy", false}},
    {Start::Typed, Way::PageUp, {none, browse, 1, 1, "xy", "xy", false}},
    {Start::Typed, Way::PageDown, {none, browse, 3, 1, "xy", "xy", false}},
    {Start::Typed, Way::CtrlHome, {none, browse, 1, 1, "xy", "xy", false}},
    {Start::Typed, Way::CtrlEnd, {none, browse, 3, 1, "xy", "xy", false}},
    {Start::Typed, Way::Home, {"xy", edit, 2, 1, "b", "b", false}},  // the caret moves first
    {Start::Typed, Way::End, {none, edit, 2, 2, "xy", "b", false}},
    {Start::Typed, Way::Left, {"xy", edit, 2, 1, "b", "b", false}},  // the caret moves first
    {Start::Typed, Way::Right, {none, edit, 2, 2, "xy", "b", false}},
    {Start::Typed, Way::Tab, {none, edit, 2, 2, "xy", "b", false}},
    {Start::Typed, Way::ShiftTab, {none, edit, 2, 0, "xy", "b", false}},
    {Start::Typed, Way::Enter, {none, edit, 2, 1, "xy", "b", false}},
    {Start::Typed, Way::Insert, {none, insert, 2, 1, "xy", "xy", false}},
    {Start::Typed, Way::CtrlDel, {none, browse, 2, 1, "-", "-", false}},
    {Start::Typed, Way::F2, {"xy", edit, 2, 1, "xy", "b", false}},
    {Start::Typed, Way::Esc, {none, edit, 2, 1, "b", "b", false}},
    {Start::Typed, Way::ClickOtherCell, {none, edit, 2, 0, "xy", "b", false}},
    {Start::Typed, Way::ClickOtherRow, {none, browse, 3, 1, "xy", "xy", false}},
    {Start::Typed, Way::ScrollBar, {"xy", edit, 2, 1, "xy", "b", false}},
    {Start::Typed, Way::Wheel, {"xy", edit, 2, 1, "xy", "b", false}},
    {Start::Typed, Way::Button, {none, edit, 2, 1, "xy", "b", false}},
    {Start::Typed, Way::OtherWindow, {"xy", edit, 2, 1, "b", "b", false}},
    {Start::Typed, Way::OwnDialog, {"xy", edit, 2, 1, "b", "b", false}},

    // Refused text keeps the editor open on its cell with the error, and
    // nothing moves.
    {Start::Refused, Way::Up, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::Down, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::PageUp, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::PageDown, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::CtrlHome, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::CtrlEnd, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::Home, {"1e", edit, 2, 2, "2", "2.0", false}},
    {Start::Refused, Way::End, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::Left, {"1e", edit, 2, 2, "2", "2.0", false}},
    {Start::Refused, Way::Right, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::Tab, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::ShiftTab, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::Enter, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::Insert, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::CtrlDel, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::F2, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::Esc, {none, edit, 2, 2, "2", "2.0", false}},
    {Start::Refused, Way::ClickOtherCell, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::ClickOtherRow, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::ScrollBar, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::Wheel, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::Button, {"1e", edit, 2, 2, "2", "2.0", true}},
    {Start::Refused, Way::OtherWindow, {"1e", edit, 2, 2, "2", "2.0", false}},
    {Start::Refused, Way::OwnDialog, {"1e", edit, 2, 2, "2", "2.0", false}},

    // The editor closed: Enter, F2 and a click on the current cell open it.
    {Start::Closed, Way::Enter, {"b", browse, 2, 1, "b", "b", false}},
    {Start::Closed, Way::F2, {"b", browse, 2, 1, "b", "b", false}},
    {Start::Closed, Way::ClickCurrentCell, {"b", browse, 2, 1, "b", "b", false}},
    {Start::Closed, Way::Esc, {none, browse, 2, 1, "b", "b", false}},
    {Start::Closed, Way::Insert, {none, insert, 2, 1, "b", "b", false}},
    {Start::Closed, Way::Down, {none, browse, 3, 1, "b", "b", false}},
    {Start::Closed, Way::CtrlDel, {none, browse, 2, 1, "-", "-", false}},
    {Start::Closed, Way::Button, {none, browse, 2, 1, "b", "b", false}},

    // The editor open on the field's text: nothing to put into the field.
    {Start::Shown, Way::Enter, {none, browse, 2, 1, "b", "b", false}},
    {Start::Shown, Way::Esc, {none, browse, 2, 1, "b", "b", false}},
    {Start::Shown, Way::F2, {"b", browse, 2, 1, "b", "b", false}},
    {Start::Shown, Way::Down, {none, browse, 3, 1, "b", "b", false}},
    {Start::Shown, Way::Tab, {none, browse, 2, 2, "b", "b", false}},

    // The text in the field: Esc cancels the row, a row change posts it.
    {Start::InField, Way::Esc, {none, browse, 2, 1, "b", "b", false}},
    {Start::InField, Way::Enter, {"xy", edit, 2, 1, "xy", "b", false}},
    {Start::InField, Way::ClickCurrentCell, {"xy", edit, 2, 1, "xy", "b", false}},
    {Start::InField, Way::Down, {none, browse, 3, 1, "xy", "xy", false}},
    {Start::InField, Way::ClickOtherRow, {none, browse, 3, 1, "xy", "xy", false}},
    {Start::InField, Way::Button, {none, edit, 2, 1, "xy", "b", false}},
    {Start::InField, Way::OtherWindow, {none, edit, 2, 1, "xy", "b", false}},
};

const char* nameOf(Start start) {
    constexpr const char* names[] = {"Closed", "Shown", "Typed", "InField", "Refused"};
    return names[static_cast<int>(start)];
}

const char* nameOf(Way way) {
    constexpr const char* names[] = {"Up",
                                     "Down",
                                     "PageUp",
                                     "PageDown",
                                     "CtrlHome",
                                     "CtrlEnd",
                                     "Home",
                                     "End",
                                     "Left",
                                     "Right",
                                     "Tab",
                                     "ShiftTab",
                                     "Enter",
                                     "Insert",
                                     "CtrlDel",
                                     "F2",
                                     "Esc",
                                     "ClickCurrentCell",
                                     "ClickOtherCell",
                                     "ClickOtherRow",
                                     "ScrollBar",
                                     "Wheel",
                                     "Button",
                                     "OtherWindow",
                                     "OwnDialog"};
    return names[static_cast<int>(way)];
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << nameOf(c.start) << " + " << nameOf(c.way);
}

class CellEditorWays : public GridEditing, public testing::WithParamInterface<Case> {
protected:
    // Row 2, in the state `start`; gives the edited column.
    int begin(Start start) {
        press(Qt::Key_Down);
        const int column = start == Start::Refused ? 2 : 1;
        grid_.setCurrentIndex(grid_.model()->index(1, column));
        switch (start) {
            case Start::Closed:
                break;
            case Start::Shown:
                press(Qt::Key_F2);
                break;
            case Start::Typed:
                type("xy");
                break;
            case Start::InField:
                type("xy");
                press(Qt::Key_Return);
                break;
            case Start::Refused:
                type("1e");
                break;
        }
        return column;
    }

    void take(Way way) {
        switch (way) {
            case Way::Up:
                return press(Qt::Key_Up);
            case Way::Down:
                return press(Qt::Key_Down);
            case Way::PageUp:
                return press(Qt::Key_PageUp);
            case Way::PageDown:
                return press(Qt::Key_PageDown);
            case Way::CtrlHome:
                return press(Qt::Key_Home, Qt::ControlModifier);
            case Way::CtrlEnd:
                return press(Qt::Key_End, Qt::ControlModifier);
            case Way::Home:
                return press(Qt::Key_Home);
            case Way::End:
                return press(Qt::Key_End);
            case Way::Left:
                return press(Qt::Key_Left);
            case Way::Right:
                return press(Qt::Key_Right);
            case Way::Tab:
                return press(Qt::Key_Tab);
            case Way::ShiftTab:
                return press(Qt::Key_Backtab, Qt::ShiftModifier);
            case Way::Enter:
                return press(Qt::Key_Return);
            case Way::Insert:
                return press(Qt::Key_Insert);
            case Way::CtrlDel:
                dialogs_.Press("OK");
                return press(Qt::Key_Delete, Qt::ControlModifier);
            case Way::F2:
                return press(Qt::Key_F2);
            case Way::Esc:
                return press(Qt::Key_Escape);
            case Way::ClickCurrentCell:
                return clickCell(grid_.currentIndex().row(), grid_.currentIndex().column());
            case Way::ClickOtherCell:
                return clickCell(1, 0);
            case Way::ClickOtherRow:
                return clickCell(2, 1);
            case Way::ScrollBar: {
                QScrollBar* bar = grid_.RowScrollBar();
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                                  QPoint(bar->width() / 2, bar->height() - 4));
                QApplication::processEvents();
                return;
            }
            case Way::Wheel: {
                QWheelEvent notch(QPointF(50, 50), grid_.viewport()->mapToGlobal(QPointF(50, 50)),
                                  QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(grid_.viewport(), &notch);
                QApplication::processEvents();
                return;
            }
            case Way::Button:
                QTest::mouseClick(&button_, Qt::LeftButton);
                QApplication::processEvents();
                return;
            case Way::OtherWindow: {
                QWidget away;
                QLineEdit there(&away);
                away.show();
                QApplication::setActiveWindow(&away);
                there.setFocus();
                QApplication::processEvents();
                QApplication::setActiveWindow(&window_);
                QApplication::processEvents();
                return;
            }
            case Way::OwnDialog:
                dialogs_.Press("OK");
                ShowMessage("a note");
                QApplication::processEvents();
                return;
        }
    }

    // The dataset's text for column `column` of code 2, "-" without that row.
    std::string held(int column) {
        for (size_t row = 0; row < query_.RowCount(); ++row) {
            if (query_.ValueAt(row, 0) == Value::Integer(2))
                return query_.Fields(column).DisplayTextAt(row);
        }
        return "-";
    }
    std::string stored(int column) {
        const char* names[] = {"code", "name", "covert"};
        auto rows = db_.Rows(std::string("select ") + names[column] + " from new where code = 2");
        return rows.empty() ? "-" : rows[0][0];
    }
    size_t questions() const {
        size_t asked = 0;
        for (const auto& dialog : dialogs_.Dialogs()) asked += dialog.caption == "Confirm";
        return asked;
    }
};

TEST_P(CellEditorWays, PutTheTextIntoTheFieldFirstThenDoWhatTheKeyDoes) {
    const Case& c = GetParam();
    const int column = begin(c.start);
    ASSERT_EQ(query_.RecNo(), 2);
    ASSERT_TRUE(errors_.Messages().empty());
    take(c.way);

    const After& after = c.after;
    TInplaceEdit* editor = grid_.InplaceEditor();
    if (after.editor) {
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text().toStdString(), *after.editor);
        EXPECT_TRUE(editor->hasFocus());
        EXPECT_EQ(grid_.visualRect(grid_.currentIndex()).adjusted(1, 1, -1, -1),
                  editor->geometry());
    } else {
        EXPECT_EQ(editor, nullptr);
    }
    EXPECT_EQ(query_.State(), after.state);
    EXPECT_EQ(query_.RecNo(), after.recNo);
    EXPECT_EQ(grid_.SelectedIndex(), after.column);
    EXPECT_EQ(held(column), after.held);
    EXPECT_EQ(stored(column), after.stored);
    const std::vector<std::string> refusal{
        "'1e' is not a valid floating point value for field 'covert'"};
    EXPECT_EQ(errors_.Messages(), after.refused ? refusal : std::vector<std::string>{});
    EXPECT_EQ(clicks_, c.way == Way::Button && !after.refused ? 1 : 0);
    EXPECT_EQ(questions(), c.way == Way::CtrlDel && !after.refused ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, CellEditorWays, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& test) {
                             return std::string(nameOf(test.param.start)) + "_" +
                                    nameOf(test.param.way);
                         });

}  // namespace
