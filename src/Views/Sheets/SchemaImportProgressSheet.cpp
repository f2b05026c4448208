/*
 * Builds a window-modal dialog with a title, a busy bar and a status line, in one of two modes
 * fixed at construction. While reading, it has a Cancel button that leads to reject(); while
 * applying, it has no button and reject() is swallowed. The title and button row come from
 * SchemaImportSheet's static helpers.
 */
#include "Views/Sheets/SchemaImportProgressSheet.h"

#include "Views/Common/TextStyle.h"
#include "Views/Sheets/SchemaImportSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace frondel {

SchemaImportProgressSheet::SchemaImportProgressSheet(quint64 generation, const QString &fileName, bool applying,
                                                     QWidget *parent)
    : QDialog(parent), m_generation(generation), m_applying(applying)
{
    setObjectName(QStringLiteral("SchemaImportProgressSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(SchemaImportSheet::kWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    layout->addWidget(SchemaImportSheet::titleLabel(QStringLiteral("Import “%1”").arg(fileName)));

    auto *status = new QHBoxLayout;
    status->setSpacing(8);
    auto *busy = new QProgressBar;
    busy->setObjectName(QStringLiteral("busy"));
    // An equal minimum and maximum put QProgressBar into its endless busy state.
    busy->setRange(0, 0);
    busy->setFixedSize(40, 8);
    busy->setTextVisible(false);
    status->addWidget(busy);
    auto *text = new QLabel(applying ? QStringLiteral("Importing the file into the library…")
                                     : QStringLiteral("Reading the file and checking it against the library…"));
    text->setObjectName(QStringLiteral("status"));
    text->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(text, TextStyle::secondary());
    status->addWidget(text, 1);
    layout->addLayout(status);

    if (!applying)
        layout->addLayout(SchemaImportSheet::buttonRow(*this, nullptr, true, nullptr));
}

// Escape and the window's close button also end up here, so this one test keeps the sheet open
// during an apply.
void SchemaImportProgressSheet::reject()
{
    if (!m_applying)
        QDialog::reject();
}

} // namespace frondel
