// A properties file is edited by hand or by an AI agent, so its bytes are
// outside input. Reading them must never crash, hang or run past the
// reader's limits; a document that parses must come back equal after being
// written and read again (migrations are not written, so they are compared
// apart).
#include "Schema/Json5Reader.h"
#include "Schema/PropertySchemaDocument.h"
#include "Schema/PropertySchemaError.h"

#include <QByteArray>
#include <QDateTime>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        frondel::Json5Reader::read(bytes);
    } catch (const frondel::Json5Failure &) {
    }
    frondel::PropertySchemaDocument doc;
    try {
        doc = frondel::PropertySchemaDocument::parse(bytes);
    } catch (const frondel::PropertySchemaError &e) {
        if (e.problems().size() != 1)
            std::abort(); // the parser reports exactly one problem
        return 0;
    }
    const QString text = doc.jsonc(QStringLiteral("fuzz"), QDateTime::fromSecsSinceEpoch(0));
    frondel::PropertySchemaDocument again;
    try {
        again = frondel::PropertySchemaDocument::parse(text.toUtf8());
    } catch (const frondel::PropertySchemaError &) {
        std::abort(); // what the writer writes must read back
    }
    doc.propertyMigrations.clear();
    doc.optionMigrations.clear();
    // The writer fills in what the file left out: the mode, the symbol of a
    // scale property and the flag of a text property.
    for (auto &p : doc.properties) {
        p.aiMode = p.aiMode.value_or(frondel::FieldAIMode::Ai);
        p.scaleSymbol = p.type == frondel::FieldType::Scale ? p.scaleSymbol.value_or(frondel::ScaleSymbol::Star)
                                                             : std::optional<frondel::ScaleSymbol>();
        p.multiline = p.type == frondel::FieldType::Text ? p.multiline.value_or(false) : std::optional<bool>();
        if (!frondel::isSelect(p.type))
            p.options.clear();
    }
    if (!(again == doc))
        std::abort();
    return 0;
}
