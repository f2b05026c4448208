#pragma once
// FactGrid: a bold heading over a two-column grid of facts, the label in
// the secondary colour and the value selectable, 10 points between the
// columns and 6 between the rows, in the callout font. Labels and values
// are shown verbatim. The file facts of one clip (MetadataGrid) and of a
// selection (FilesSummary) use it.
//
// GUI thread only.
#include <QList>
#include <QString>
#include <QWidget>

class QGridLayout;
class QLabel;

namespace frondel {

struct Fact
{
    QString label;
    QString value;
    friend bool operator==(const Fact &, const Fact &) = default;
};

class FactGrid final : public QWidget
{
    Q_OBJECT

public:
    FactGrid(const QString &heading, QWidget *parent = nullptr);
    // Rebuilds the rows only when they changed.
    void setFacts(const QList<Fact> &facts);
    const QList<Fact> &facts() const { return m_facts; }

private:
    QGridLayout *m_grid = nullptr;
    QList<Fact> m_facts;
    QList<QLabel *> m_labels;
};

} // namespace frondel
