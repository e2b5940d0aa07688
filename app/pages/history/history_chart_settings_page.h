#pragma once

#include "shared/page_base.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

class CheckboxCommon;
class IconButton;

// What a saved history chart settings page returns.
struct HistoryChartSettingsResult {
    QHash<QString, bool> seriesVisible;
    bool showSegmentLabels = true;
};

// "History Chart Settings": which series are drawn and whether the segment labels show.
// It edits its own copy; "Save" reports it through saved() and asks to close.
class HistoryChartSettingsPage : public PageBase {
    Q_OBJECT
public:
    HistoryChartSettingsPage(const QStringList &seriesNames, const QHash<QString, bool> &seriesVisible,
                             bool showSegmentLabels, QWidget *parent = nullptr);

    const QHash<QString, bool> &seriesVisible() const { return m_seriesVisible; }
    bool showSegmentLabels() const { return m_showSegmentLabels; }
    CheckboxCommon *segmentLabelsCheck() const { return m_labels; }
    const QList<CheckboxCommon *> &seriesChecks() const { return m_checks; }
    IconButton *saveButton() const { return m_save; }
    HistoryChartSettingsResult result() const { return {m_seriesVisible, m_showSegmentLabels}; }

    // Opens the page as a sub-page over `context`'s window; the result when saved, none
    // when it was left by its back control.
    static QCoro::Task<std::optional<HistoryChartSettingsResult>> open(QWidget *context, QStringList seriesNames,
                                                                      QHash<QString, bool> seriesVisible,
                                                                      bool showSegmentLabels);

signals:
    void saved(const HistoryChartSettingsResult &result);

private:
    QHash<QString, bool> m_seriesVisible;
    bool m_showSegmentLabels;
    CheckboxCommon *m_labels;
    QList<CheckboxCommon *> m_checks;
    IconButton *m_save;
};
