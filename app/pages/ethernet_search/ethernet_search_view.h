#pragma once

#include "shared/page_base.h"

#include "device_detection/device.h"

#include <QWidget>

#include <functional>

class ButtonFilledCommon;
class DecoratedBoxCommon;
class DropDownMenuCommon;
class EthernetSearchVm;
class QBoxLayout;
class QLabel;
class QListView;
class QTableView;
class TextFieldCommon;

// The Ethernet search page: finds sensors and data loggers on the local network
// (UDP discovery), lists them as a table from 750 px on and as cards below, filters
// them by one column, and hands the picked device to the caller, then closes.
class EthernetSearchView : public PageBase {
    Q_OBJECT
public:
    using OnSelected = std::function<void(const Device &)>;

    explicit EthernetSearchView(OnSelected onSelected, QWidget *parent = nullptr);
    ~EthernetSearchView() override;

    EthernetSearchVm &viewModel() const { return *m_vm; }
    // The first search; the owner calls it once the page is on screen.
    void start();
    // A row or card chosen: the callback gets the device, then the page closes.
    void choose(int row);

    static bool isWideWidth(int width) { return width >= 750; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void retranslate();
    int layoutWidth() const;
    void applyWidth();
    void runSearch();

    OnSelected m_onSelected;
    EthernetSearchVm *m_vm;
    QLabel *m_title;
    DecoratedBoxCommon *m_filterBox;
    QBoxLayout *m_filterLayout;
    DropDownMenuCommon *m_column;
    DropDownMenuCommon *m_type;
    TextFieldCommon *m_filter;
    QTableView *m_table;
    QListView *m_cards;
    ButtonFilledCommon *m_search;
    ButtonFilledCommon *m_close;
};
