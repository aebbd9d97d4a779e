#include "TDBGrid.h"

TDBGrid::TDBGrid(QWidget* parent) : QWidget(parent) {}
