#include "qr_widgets/helpers/notice.h"

#include "qr_widgets/common/common_look.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

NoticeWidget::NoticeWidget(QWidget *window, const QString &text, Kind kind) : QWidget(window), m_kind(kind)
{
    setObjectName(QStringLiteral("qrNotice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    m_label = new QLabel(text, this);
    m_label->setWordWrap(true);
    QFont f = m_label->font();
    f.setPixelSize(14);
    m_label->setFont(f);
    QPalette p = m_label->palette();
    // An information is a card of the theme (body text on the raised surface); success
    // and failure keep their signal colours with white text in both themes.
    p.setColor(QPalette::WindowText, kind == Kind::info ? bodyColor(this) : QColor(Qt::white));
    m_label->setPalette(p);
    row->addWidget(m_label);
    window->installEventFilter(this);
}

NoticeWidget *NoticeWidget::show(QWidget *context, const QString &text, Kind kind, std::chrono::milliseconds duration)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    // The notice shown before leaves at once (not after the event loop's next turn), so
    // the window never holds two and whoever looks finds the one just shown.
    for (auto *old : window->findChildren<NoticeWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    auto *notice = new NoticeWidget(window, text, kind);
    notice->place();
    notice->QWidget::show();
    notice->raise();
    QTimer::singleShot(duration, notice, &QObject::deleteLater);
    return notice;
}

QString NoticeWidget::text() const
{
    return m_label->text();
}

void NoticeWidget::place()
{
    QWidget *window = parentWidget();
    const int w = std::min(window->width() - 32, 560);
    m_label->setFixedWidth(w - 32);
    adjustSize();
    resize(w, sizeHint().height());
    move((window->width() - w) / 2, window->height() - height() - 16);
}

bool NoticeWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void NoticeWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor background;
    p.setPen(Qt::NoPen);
    switch (m_kind) {
    case Kind::info: {
        background = surfaceColor(this);
        QColor edge = outlineColor(this);
        edge.setAlphaF(0.6);
        p.setPen(QPen(edge, 1));
        break;
    }
    case Kind::success:
        background = QColor(0x2e, 0x7d, 0x32);
        break;
    case Kind::failure:
        background = QColor(0xc6, 0x28, 0x28);
        break;
    }
    p.setBrush(background);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}
