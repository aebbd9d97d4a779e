// TDBGrid: shows the rows of a data source in a grid.
#pragma once

#include <QWidget>

class TDBGrid : public QWidget {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
};
