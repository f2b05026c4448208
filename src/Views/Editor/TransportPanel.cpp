#include "Views/Editor/TransportPanel.h"

#include "Playback/TrimController.h"
#include "Views/Editor/EditorMarks.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace frondel {

namespace {

class PanelPlayhead final : public QWidget
{
public:
    PanelPlayhead(TrimController &controller, QWidget *parent) : QWidget(parent), m_controller(controller)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(&controller, &TrimController::currentTimeChanged, this, qOverload<>(&QWidget::update));
        connect(&controller, &TrimController::durationChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.translate(0, 16);
        EditorMarks::paintPlayhead(
            p, TransportPanel::playheadX(width(), m_controller.currentTime(), m_controller.duration()),
            height() - 16 - 3, true);
    }

private:
    TrimController &m_controller;
};

} // namespace

double TransportPanel::playheadX(double width, double current, double duration)
{
    const double f = duration > 0 ? std::clamp(current, 0.0, duration) / duration : 0.0;
    return 50 + std::max(width - 62, 1.0) * f;
}

TransportPanel::TransportPanel(TrimController &controller, QWidget *parent) : QWidget(parent)
{
    QPalette dark = palette();
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    dark.setColor(QPalette::Text, QColor(235, 235, 240));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::Window, QColor(20, 20, 22));
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    setPalette(dark);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 36, 16, 14);
    m_stack = new QWidget(this);
    outer->addWidget(m_stack);
    m_playhead = new PanelPlayhead(controller, this);
    m_playhead->raise();
}

void TransportPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0, 0, 0, 0));
    gradient.setColorAt(0.5, QColor(0, 0, 0, int(0.55 * 255)));
    gradient.setColorAt(1, QColor(0, 0, 0, int(0.8 * 255)));
    p.fillRect(rect(), gradient);
}

void TransportPanel::resizeEvent(QResizeEvent *)
{
    m_playhead->setGeometry(m_stack->geometry().adjusted(0, -3, 0, 0));
    m_playhead->raise();
}

} // namespace frondel
