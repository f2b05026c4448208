#pragma once
// A horizontal splitter for a window's columns: one-point dividers drawn in
// the palette's divider colour, and no column that can be collapsed.
//
// GUI thread only.
#include <QSplitter>

namespace frondel {

class ColumnSplitter final : public QSplitter
{
    Q_OBJECT

public:
    explicit ColumnSplitter(QWidget *parent = nullptr);

    // Adds a column that cannot be collapsed and takes `stretch` of the
    // space the window gains or loses.
    void addColumn(QWidget *column, int stretch);

protected:
    QSplitterHandle *createHandle() override;
};

} // namespace frondel
