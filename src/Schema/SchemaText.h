#pragma once
// How the properties file's check and apply trim and compare texts. Names
// lose Unicode space separators and tabs at both ends (not line breaks);
// descriptions lose white space and line breaks. Names are compared after
// canonical composition, so "é" typed either way is one name.
// Internal to src/Schema.
#include <QChar>
#include <QString>

namespace frondel::schema {

inline bool isNameBlank(QChar ch)
{
    return ch == QLatin1Char('\t') || ch.category() == QChar::Separator_Space;
}

inline QString trimmedName(const QString &name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && isNameBlank(name.at(begin)))
        ++begin;
    while (end > begin && isNameBlank(name.at(end - 1)))
        --end;
    QString out = name.mid(begin, end - begin);
    return out.isNull() ? QString(QLatin1String("")) : out; // never NULL in a NOT NULL column
}

inline QString trimmedDescription(const QString &text)
{
    QString out = text.trimmed();
    return out.isNull() ? QString(QLatin1String("")) : out;
}

// The form two names are compared in.
inline QString nameKey(const QString &trimmed)
{
    return trimmed.normalized(QString::NormalizationForm_C);
}

} // namespace frondel::schema
