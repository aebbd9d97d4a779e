// Unit1: the main window of rowdesk, TForm1, and its instance Form1.
//
// Everything the window holds comes from its stored definition (unit1.ui)
// and the record store's settings; the window has no logic of its own. Its
// four click handlers only bind each button to its record command, with the
// edit boxes as the command's input and output.
#pragma once

#include "data/dataset/TADOQuery.h"
#include "data/dataset/TDataSource.h"
#include "ui/forms/TButton.h"
#include "ui/forms/TEdit.h"
#include "ui/forms/TForm.h"
#include "ui/forms/TLabel.h"
#include "ui/forms/TXPManifest.h"
#include "ui/grid/TDBGrid.h"

class TForm1 : public TForm {
    Q_OBJECT
public:
    TEdit* Edit1;
    TEdit* Edit2;
    TDataSource* DataSource1;
    TDBGrid* DBGrid1;
    TButton* Button1;
    TButton* Button2;
    TButton* Button3;
    TADOQuery* ADOQuery1;
    TLabel* Label1;
    TLabel* Label2;
    TEdit* Edit3;
    TLabel* Label3;
    TButton* Button4;
    TXPManifest* XPManifest1;

    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Button4Click(QObject* Sender);

    // Builds the window from its stored definition: the controls in their
    // stored order, then the non-visual components; then the links between
    // them, and only then the query opens, so the grid holds the rows when
    // the window is first shown. A query that cannot open is reported by the
    // default error display and leaves the window with a closed query.
    explicit TForm1(QWidget* parent = nullptr);
};

extern TForm1* Form1;
