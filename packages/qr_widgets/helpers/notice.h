#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>

class QLabel;

// A short notice at the foot of a window (a snack bar): neutral (a card of the theme), green for a
// success, red for a failure. One notice per window; a new one replaces it.
class NoticeWidget : public QWidget {
    Q_OBJECT
public:
    enum class Kind { info, success, failure };

    // Shows the notice at the foot of the context's window for the given time.
    static NoticeWidget *show(QWidget *context, const QString &text, Kind kind = Kind::info,
                              std::chrono::milliseconds duration = std::chrono::seconds(3));
    QString text() const;
    Kind kind() const { return m_kind; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    NoticeWidget(QWidget *window, const QString &text, Kind kind);
    void place();
    QLabel *m_label;
    Kind m_kind;
};
