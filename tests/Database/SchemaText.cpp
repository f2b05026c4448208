#include "Database/SchemaText.h"

#include "Database/Migrator.h"

#include <QStringList>

namespace frondel::test {

namespace {

QString quoteList(const QStringList &items) { return QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')'); }

// Ordered by position in the key, since an index on (a, b) differs from one on (b, a).
QStringList indexColumns(Connection &c, const QString &index)
{
    QStringList columns;
    c.forEach(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"),
              [&](const Statement &s) { columns << s.text(0); }, index);
    return columns;
}

} // namespace

QString schemaText(Connection &c)
{
    QStringList lines;
    QStringList tables;
    // Leaves out SQLite's own tables, such as sqlite_sequence, and the migration bookkeeping
    // table, so their presence does not alter the text. Names are gathered first and the per-table
    // queries run after this one has finished.
    c.forEach(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                             "AND name <> ? ORDER BY name"),
              [&](const Statement &s) { tables << s.text(0); }, QString::fromLatin1(Migrator::kMigrationTable));
    for (const QString &table : tables) {
        const QString sql =
            c.scalarText(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"), table)
                .value_or(QString());
        const bool autoincrement = sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
        const bool ignoresConflicts = sql.contains(QLatin1String("ON CONFLICT IGNORE"), Qt::CaseInsensitive);
        lines << QStringLiteral("table %1").arg(table);
        c.forEach(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid"),
                  [&](const Statement &s) {
                      QString line = QStringLiteral("  %1 %2").arg(s.text(0), s.text(1));
                      if (s.int64(2))
                          line += QStringLiteral(" NOT NULL");
                      // A null means the column has no DEFAULT clause. The value is SQL source
                      // text, so a string default keeps its quotes.
                      if (!s.isNull(3))
                          line += QStringLiteral(" DEFAULT ") + s.text(3);
                      // pk is the column's 1-based place in the primary key and 0 outside it, so
                      // every column of a composite key is marked.
                      if (s.int64(4))
                          line += autoincrement ? QStringLiteral(" PK AUTOINCREMENT") : QStringLiteral(" PK");
                      lines << line;
                  },
                  table);
        // The quoted names are SQL keywords. A foreign key over two columns gives two rows with
        // the same id, and so two lines in seq order.
        c.forEach(QStringLiteral("SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?) "
                                 "ORDER BY id, seq"),
                  [&](const Statement &s) {
                      lines << QStringLiteral("  fk %1 -> %2(%3) ON DELETE %4")
                                   .arg(s.text(0), s.text(1), s.text(2), s.text(3));
                  },
                  table);
        struct Index
        {
            QString name;
            bool unique;
            QString origin;
        };
        std::vector<Index> indexes;
        c.forEach(QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY name"),
                  [&](const Statement &s) { indexes.push_back({s.text(0), s.int64(1) != 0, s.text(2)}); }, table);
        for (const Index &index : indexes) {
            const QStringList columns = indexColumns(c, index.name);
            // Origin u is a UNIQUE constraint, whose index name SQLite generates, so only its
            // columns are printed, as in "unique (a, b)". Origin c is a CREATE INDEX and keeps its
            // name. Primary key indexes match neither branch, as the column lines already show the
            // key.
            if (index.origin == QLatin1String("u"))
                lines << QStringLiteral("  unique %1%2")
                             .arg(quoteList(columns), ignoresConflicts ? QStringLiteral(" ON CONFLICT IGNORE") : QString());
            else if (index.origin == QLatin1String("c"))
                lines << QStringLiteral("  index %1 %2%3")
                             .arg(index.name, quoteList(columns), index.unique ? QStringLiteral(" UNIQUE") : QString());
        }
    }
    // Descending type order puts views before triggers.
    c.forEach(QStringLiteral("SELECT type, name, tbl_name FROM sqlite_master WHERE type IN ('view', 'trigger') "
                             "ORDER BY type DESC, name"),
              [&](const Statement &s) {
                  if (s.text(0) == QLatin1String("view"))
                      lines << QStringLiteral("view %1").arg(s.text(1));
                  else
                      lines << QStringLiteral("trigger %1 ON %2").arg(s.text(1), s.text(2));
              });
    return lines.join(QLatin1Char('\n'));
}

} // namespace frondel::test
