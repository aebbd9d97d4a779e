// The main window over a result that does not fit in the memory left for it
// (the query's budget, set small here): the error box says how many rows
// were read and why, the grid shows the closed query as after a failed
// start-up, and the program goes on working. Runs on each provider,
// as the other window tests do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>

#include "ConfiguredStore.h"
#include "DialogCapture.h"
#include "WindowActions.h"
#include "data/dataset/TADOQuery.h"
#include "data/result/MemoryBudget.h"
#include "ui/grid/TDBGrid.h"
#include "window/Unit1.h"

namespace {

constexpr int kRows = 200'000;

class LargeResultWindow : public testing::Test {
protected:
    LargeResultWindow() {
        store_.Make(0);
        store_.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(kRows) +
                    ") INSERT INTO new(name, covert) SELECT 'row ' || i, i + 0.5 FROM n");
    }
    ~LargeResultWindow() override { form_.reset(); }

    // Lets the background reading run until it ends, one way or the other.
    void readToTheEnd() {
        TADOQuery& query = *form_->ADOQuery1;
        // A bound against a hang only: each round reads one slice or more.
        for (int round = 0; round < 1'000'000 && query.Active() && !query.AllRowsRead(); ++round)
            QApplication::processEvents();
    }

    ConfiguredStore store_;
    DialogCapture dialogs_;
    std::unique_ptr<TForm1> form_;
};

TEST_F(LargeResultWindow, AResultTooLargeForTheMemoryLeftClosesWithTheRowsReadAndTheProgramGoesOn) {
    form_ = ShowNewWindow();
    readToTheEnd();
    // Kept in memory whole, so that the budget alone decides.
    form_->ADOQuery1->ResultBudget =
        MemoryBudget::Fixed(uint64_t{1} << 20).KeepingInMemory(UINT64_MAX);
    Click(form_->Button2);
    readToTheEnd();

    ASSERT_EQ(dialogs_.Dialogs().size(), 1u);
    const DialogCapture::Seen error = dialogs_.Last();
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    const QString before = "ADOQuery1: The result does not fit in the memory left (it needs ";
    const QString stopped = " MiB allowed); reading stopped after ";
    const QString after = " rows, so the result was closed.";
    ASSERT_TRUE(error.text.startsWith(before) && error.text.endsWith(after))
        << error.text.toStdString();
    ASSERT_TRUE(error.text.contains("of the 1" + stopped)) << error.text.toStdString();
    const qsizetype from = error.text.indexOf(stopped) + stopped.size();
    const int read = error.text.mid(from, error.text.size() - from - after.size()).toInt();
    EXPECT_GE(read, 1024);
    EXPECT_LT(read, kRows);

    // The grid shows the closed query: its titles over one blank row.
    EXPECT_FALSE(form_->ADOQuery1->Active());
    QAbstractItemModel* model = form_->DBGrid1->model();
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), "");
    EXPECT_FALSE(form_->DBGrid1->RowScrollBar()->isVisible());

    // With room again, select lists every row, and the other commands work.
    form_->ADOQuery1->ResultBudget = MemoryBudget();
    Click(form_->Button2);
    readToTheEnd();
    EXPECT_EQ(dialogs_.Dialogs().size(), 1u);
    ASSERT_TRUE(form_->ADOQuery1->Active());
    EXPECT_EQ(form_->ADOQuery1->RecordCount(), kRows);
    EXPECT_TRUE(form_->ADOQuery1->AllRowsRead());
    EXPECT_TRUE(form_->DBGrid1->RowScrollBar()->isVisible());
    form_->Edit3->setText(QString::number(kRows));
    Click(form_->Button3);  // enter the last row
    EXPECT_EQ(form_->Edit1->Text(), "row " + std::to_string(kRows));
}

}  // namespace
