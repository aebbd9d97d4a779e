// The main window: its controls from the stored definition, its data source
// and query from the record store's settings, and each button bound to its
// record command. A query that cannot open at start-up is reported and the
// window comes up with the query closed.
#include "window/Unit1.h"

#include "records/RecordCommands.h"
#include "records/RecordStoreSettings.h"
#include "ui/application/TApplication.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/errors/ErrorHandling.h"
#include "window/EditBoxText.h"
// The code uic generates from the stored definition names its parameter after
// the window, Form1, as the global instance is named.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_unit1.h"
#pragma GCC diagnostic pop

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : TForm(parent) {
    Ui::TForm1 definition;
    definition.setupUi(this);
    Label1 = definition.Label1;
    Label2 = definition.Label2;
    Label3 = definition.Label3;
    Edit1 = definition.Edit1;
    Edit2 = definition.Edit2;
    DBGrid1 = definition.DBGrid1;
    Button1 = definition.Button1;
    Button2 = definition.Button2;
    Button3 = definition.Button3;
    Edit3 = definition.Edit3;
    Button4 = definition.Button4;
    DataSource1 = Own(std::make_unique<TDataSource>());
    ADOQuery1 = Own(std::make_unique<TADOQuery>("ADOQuery1"));
    XPManifest1 = Own(std::make_unique<TXPManifest>());

    const RecordStoreSettings settings = RecordStoreSettings::Stored();
    settings.ApplyTo(*ADOQuery1);
    // Without an application there is no event loop to read on between.
    if (Application != nullptr) ADOQuery1->SetReadingHost(Application->Host());
    DataSource1->SetDataSet(ADOQuery1);
    DBGrid1->SetDataSource(DataSource1);
    Button1->OnClick = [this](QObject* sender) { Button1Click(sender); };
    Button2->OnClick = [this](QObject* sender) { Button2Click(sender); };
    Button3->OnClick = [this](QObject* sender) { Button3Click(sender); };
    Button4->OnClick = [this](QObject* sender) { Button4Click(sender); };
    LoadStoredLayout();

    if (settings.Active) Guarded([this] { ADOQuery1->Open(); });
}

void TForm1::Button1Click(QObject*) {
    InsertRecord(*ADOQuery1, EditBoxText(*Edit1), EditBoxText(*Edit2));
}

void TForm1::Button2Click(QObject*) {
    SelectRecords(*ADOQuery1);
}

void TForm1::Button3Click(QObject*) {
    EditBoxText number(*Edit3), name(*Edit1), covert(*Edit2);
    EnterRecord(*ADOQuery1, number, name, covert);
}

void TForm1::Button4Click(QObject*) {
    SumOfCovert(*ADOQuery1, [](const std::string& text) { ShowMessage(text); });
}
