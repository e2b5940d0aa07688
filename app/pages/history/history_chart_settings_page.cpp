/*
 * Builds a sub-page where the user picks which history chart series are drawn and whether segment
 * labels show. The page edits its own copy of the visibility map and the label flag. Each checkbox
 * writes its new state into that copy as it is toggled. Nothing leaves the page until Save, which
 * emits saved() with result() and then closeRequested(). The static open() creates the page, shows
 * it through SubPage::open and returns the last saved result, or none when saved() never fired.
 */
#include "pages/history/history_chart_settings_page.h"

#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/outlined_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

HistoryChartSettingsPage::HistoryChartSettingsPage(const QStringList &seriesNames,
                                                   const QHash<QString, bool> &seriesVisible, bool showSegmentLabels,
                                                   QWidget *parent)
    : PageBase(parent), m_seriesVisible(seriesVisible), m_showSegmentLabels(showSegmentLabels)
{
    setObjectName(QStringLiteral("HistoryChartSettingsPage"));
    setAccessibleName(QStringLiteral("History Chart Settings"));
    // Every listed series gets an entry, visible by default, so the saved map covers each
    // checkbox; entries for names not in the list are kept as they were passed in.
    for (const QString &name : seriesNames)
        if (!m_seriesVisible.contains(name))
            m_seriesVisible.insert(name, true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 8);
    auto *bar = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("History Chart Settings"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    bar->addWidget(title, 1);
    m_save = new IconButton(CommonIcon::Check, QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setToolTip(QStringLiteral("Save"));
    bar->addWidget(m_save);
    outer->addLayout(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *list = new QVBoxLayout(content);
    m_labels = new CheckboxCommon(QStringLiteral("Show segment labels"), m_showSegmentLabels, content);
    m_labels->setObjectName(QStringLiteral("segmentLabelsCheck"));
    connect(m_labels, &CheckboxCommon::changed, this, [this](bool value) { m_showSegmentLabels = value; });
    list->addWidget(m_labels);
    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    list->addWidget(divider);
    // With no series only this hint follows the divider, and the loop below adds nothing.
    if (seriesNames.isEmpty()) {
        list->addWidget(new QLabel(QStringLiteral("No series available yet."), content));
        auto *subtitle = new QLabel(QStringLiteral("Load chart data first."), content);
        QFont small = subtitle->font();
        small.setPixelSize(12);
        subtitle->setFont(small);
        list->addWidget(subtitle);
    }
    for (const QString &name : seriesNames) {
        auto *check = new CheckboxCommon(name, m_seriesVisible.value(name, true), content);
        check->setObjectName(QStringLiteral("seriesCheck"));
        // The name is captured by value, so each checkbox keeps writing its own key after the
        // constructor's list is gone.
        connect(check, &CheckboxCommon::changed, this, [this, name](bool value) { m_seriesVisible.insert(name, value); });
        list->addWidget(check);
        m_checks << check;
    }
    list->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    connect(m_save, &IconButton::clicked, this, [this] {
        // saved() is emitted before closeRequested(), so a listener such as the one in open() has
        // stored the result before the page is asked to close.
        emit saved(result());
        emit closeRequested();
    });
}

QCoro::Task<std::optional<HistoryChartSettingsResult>> HistoryChartSettingsPage::open(
    QWidget *context, QStringList seriesNames, QHash<QString, bool> seriesVisible, bool showSegmentLabels)
{
    auto *page = new HistoryChartSettingsPage(seriesNames, seriesVisible, showSegmentLabels);
    // A shared pointer lets the value outlive both the lambda and the page; it stays empty unless
    // saved() fires.
    auto result = std::make_shared<std::optional<HistoryChartSettingsResult>>();
    // The page is the connection's context, so the lambda is dropped together with the page.
    connect(page, &HistoryChartSettingsPage::saved, page,
            [result](const HistoryChartSettingsResult &saved) { *result = saved; });
    co_await SubPage::open(context, page, QStringLiteral("History Chart Settings"));
    co_return *result;
}
