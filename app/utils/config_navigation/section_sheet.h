#pragma once

#include "utils/config_navigation/config_navigation.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// The "Jump To Section" sheet: a panel at the bottom of the window (at most 640 wide and
// 9/16 of the window high, scrolling beyond) over a dimmed window, listing a page's
// sections. An entry with sub-entries is open from the start; its sub-entries are
// indented by 16. A tap (or Enter) on an entry closes the sheet and reports the entry's
// section; a tap beside the sheet or Escape closes it without a choice. Keyboard: the
// list has the focus, the arrows move through the entries and open or close a group.
class SectionSheet : public QDialog {
    Q_OBJECT
public:
    SectionSheet(const QList<SectionEntry> &entries, QWidget *window);
    ~SectionSheet() override;

    QTreeWidget *list() const { return m_list; }
    // The entry as a tap does it: closes the sheet and reports the entry's section.
    void choose(QTreeWidgetItem *item);

signals:
    void chosen(const QString &sectionKey);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void retranslate();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_scrim;
    QLabel *m_heading;
    QLabel *m_empty;
    QTreeWidget *m_list;
    bool m_chosen = false;
};
