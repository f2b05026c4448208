#pragma once
// The marker lines of the clip editor, drawn by the filmstrip, the highlight
// bars and the page's control panel: the playhead (a white line with a
// round knob, or a thin one) and the skimmer line.
//
// GUI thread only.
#include <QPainter>

namespace frondel::EditorMarks {

// The playhead at `x` over a strip `height` high whose top is at y 0; with
// `knob` it rises 3 points above the strip and carries a 6-point knob.
void paintPlayhead(QPainter &painter, double x, double height, bool knob, const QColor &thinColor = Qt::white);
// The skimmer line at `x`: white at 0.8, 1 point wide, 3 points above and
// below the strip.
void paintSkimmer(QPainter &painter, double x, double height);

// Position ↔ time over a strip `width` wide for media of `duration`.
double xAt(double seconds, double width, double duration);
double timeAt(double x, double width, double duration);

} // namespace frondel::EditorMarks
