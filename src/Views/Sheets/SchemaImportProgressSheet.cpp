#include "Views/Sheets/SchemaImportProgressSheet.h"

#include "Views/Common/TextStyle.h"
#include "Views/Sheets/SchemaImportSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace frondel {

SchemaImportProgressSheet::SchemaImportProgressSheet(quint64 generation, const QString &fileName, QWidget *parent)
    : QDialog(parent), m_generation(generation)
{
    setObjectName(QStringLiteral("SchemaImportProgressSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(SchemaImportSheet::kWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Import “%1”").arg(fileName));
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(TextStyle::font(TextStyle::Style::Headline));
    layout->addWidget(title);

    auto *status = new QHBoxLayout;
    status->setSpacing(8);
    auto *busy = new QProgressBar;
    busy->setObjectName(QStringLiteral("busy"));
    busy->setRange(0, 0);
    busy->setFixedSize(40, 8);
    busy->setTextVisible(false);
    status->addWidget(busy);
    auto *text = new QLabel(QStringLiteral("Reading the file and checking it against the library…"));
    text->setObjectName(QStringLiteral("status"));
    text->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(text, TextStyle::secondary());
    status->addWidget(text, 1);
    layout->addLayout(status);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

} // namespace frondel
