// A change whose outcome nobody can tell, through the main window: its
// settings in this test program name a server of the test's own
// (UnansweredCommitServer) whose commits are made and never answered; once
// the window's commit waits there, the postmaster is stopped and the commit's
// session ended, so that no server answers the question of what became of
// it within CommandTimeout. The insert command and the grid's post of an
// inserted and of an edited row each show one error box, by the default
// error display, that says the change may or may not have been applied and
// asks the user to look before typing it again; the grid's row has ended
// its editing, as read, and the row moves that follow write nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "DialogCapture.h"
#include "UnansweredCommitServer.h"
#include "WindowActions.h"
#include "ui/application/TApplication.h"
#include "window/Unit1.h"

#ifndef ROWDESK_WINDOW_OUTCOME_SERVER
#error "ROWDESK_WINDOW_OUTCOME_SERVER must name the folder of the window's server"
#endif

namespace {

enum class Write { InsertCommand, GridInsert, GridUpdate };

struct UnknownOutcomeCase {
    const char* name;
    Write write;
    // The rows named "kept" and "typed" afterwards: the commit was made.
    int kept;
    int typed;
};

const UnknownOutcomeCase kCases[] = {
    {"InsertCommand", Write::InsertCommand, 1, 1},
    {"GridInsert", Write::GridInsert, 1, 1},
    {"GridUpdate", Write::GridUpdate, 0, 1},
};

class UnknownOutcomeWindow : public testing::TestWithParam<UnknownOutcomeCase> {
protected:
    ~UnknownOutcomeWindow() override { form_.reset(); }

    QString cell(int row, int column) const {
        auto* model = form_->DBGrid1->model();
        return model->data(model->index(row, column)).toString();
    }

    UnansweredCommitServer server_{ROWDESK_WINDOW_OUTCOME_SERVER};
    DialogCapture dialogs_;
    std::unique_ptr<TForm1> form_;
};

TEST_P(UnknownOutcomeWindow, TheUserIsToldToLookOnceAndNothingIsWrittenAgain) {
    const UnknownOutcomeCase& c = GetParam();
    form_ = ShowNewWindow();
    ASSERT_TRUE(dialogs_.Dialogs().empty());
    ASSERT_EQ(form_->ADOQuery1->RecordCount(), 1);
    // The question asked after the lost COMMIT waits this long.
    form_->ADOQuery1->CommandTimeout = 2;

    // The user's change, up to the step that writes it.
    switch (c.write) {
        case Write::InsertCommand:
            form_->Edit1->setText("typed");
            form_->Edit2->setText("2");
            break;
        case Write::GridInsert:
            // Down on the last row adds a new row.
            form_->DBGrid1->setFocus();
            form_->DBGrid1->setCurrentIndex(form_->DBGrid1->model()->index(0, 1));
            QTest::keyClick(form_->DBGrid1, Qt::Key_Down);
            ASSERT_EQ(form_->ADOQuery1->State(), TDataSetState::dsInsert);
            TypeIntoGridCell(*form_, 1, 1, "typed");
            break;
        case Write::GridUpdate:
            TypeIntoGridCell(*form_, 0, 1, "typed");
            break;
    }
    std::thread ender = server_.EndWhenWaiting("SyncRep", true);
    if (c.write == Write::InsertCommand) {
        Click(form_->Button1);
    } else {
        // Up from the new row, Down from the edited one: either way a move.
        QTest::keyClick(QApplication::focusWidget(),
                        c.write == Write::GridInsert ? Qt::Key_Up : Qt::Key_Down);
        QApplication::processEvents();
    }
    ender.join();

    ASSERT_EQ(dialogs_.Dialogs().size(), 1u);
    const DialogCapture::Seen error = dialogs_.Last();
    EXPECT_EQ(error.caption, Application->Title());
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    const QString look =
        QString::fromUtf8(TDataSet::LookBeforeTyping.data(),
                          static_cast<qsizetype>(TDataSet::LookBeforeTyping.size()));
    EXPECT_TRUE(error.text.endsWith("; the change may or may not have been applied" + look + "."))
        << error.text.toStdString();
    EXPECT_EQ(error.text.count(look), 1) << error.text.toStdString();
    server_.ResumePostmaster();

    if (c.write == Write::InsertCommand) {
        // The insert leaves the query closed, as its success would.
        EXPECT_FALSE(form_->ADOQuery1->Active());
    } else {
        // The row as read, out of editing; the new row gone.
        EXPECT_EQ(form_->ADOQuery1->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(form_->DBGrid1->model()->rowCount(), 1);
        EXPECT_EQ(cell(0, 1), "kept");
        // The moves a user makes next, back in the grid once the error box
        // has gone: none posts the row again.
        form_->activateWindow();
        form_->DBGrid1->setFocus();
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Tab})
            QTest::keyClick(form_->DBGrid1, key);
        QApplication::processEvents();
        form_->ADOQuery1->Prior();
        EXPECT_EQ(dialogs_.Dialogs().size(), 1u);
    }
    EXPECT_EQ(server_.RowsNamed("kept"), c.kept);
    EXPECT_EQ(server_.RowsNamed("typed"), c.typed);

    // The user looks, as asked: select lists the rows as the server has them.
    Click(form_->Button2);
    EXPECT_EQ(dialogs_.Dialogs().size(), 1u);
    EXPECT_EQ(form_->ADOQuery1->RecordCount(), c.kept + c.typed);
}

INSTANTIATE_TEST_SUITE_P(Writes, UnknownOutcomeWindow, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<UnknownOutcomeCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
