/*
 * Shows the devices that the Ethernet search finds and lets the user filter them and pick one. A
 * single model from EthernetSearchVm feeds both a QTableView and a QListView of painted cards, and
 * applyWidth() shows exactly one of them, depending on the width of the window that holds the
 * page. The filter drop-downs and the text field write into the view model, whose changed signal
 * rebuilds the filter controls in refresh(). While the view model reports a search, a loading
 * dialog is shown. Clicking or activating a row hands that device to the OnSelected callback and
 * then asks for the page to close.
 */
#include "pages/ethernet_search/ethernet_search_view.h"

#include "shared/texts.h"

#include "pages/ethernet_search/ethernet_search_vm.h"

#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// One card per device: the IP address as title, then "MAC Address: ...",
// "Location: ...", "Type: ...", "Connections: ...".
class DeviceCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height holds the padding, five text lines and the margins: with a font 14 px high it
    // comes to 16 + 20 * 5 + 16 + 8 = 140 px.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const QFontMetrics metrics(option.font);
        return QSize(240, 16 + (metrics.height() + 6) * 5 + 16 + 8);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The card is inset 8 px on each side and 4 px at top and bottom, so neighbouring cards
        // keep a gap between them.
        const QRect card = option.rect.adjusted(8, 4, -8, -4);
        const QWidget *widget = option.widget;
        QColor fill = surfaceColor(widget);
        // On hover or selection the fill turns 30 % lighter on a dark palette and a little darker
        // on a light one, because a factor of 97 is below 100.
        if (option.state.testFlag(QStyle::State_MouseOver) || option.state.testFlag(QStyle::State_Selected))
            fill = fill.lighter(isDarkPalette(option.palette) ? 130 : 97);
        QPainterPath path;
        path.addRoundedRect(QRectF(card), 12, 12);
        painter->fillPath(path, fill);
        painter->setPen(QPen(outlineColor(widget), 1));
        painter->drawPath(path);
        // The focus ring is a 2 px path in the primary colour drawn over the 1 px outline.
        if (option.state.testFlag(QStyle::State_HasFocus)) {
            painter->setPen(QPen(primaryColor(widget), 2));
            painter->drawPath(path);
        }

        const QFontMetrics metrics(option.font);
        const int line = metrics.height() + 6;
        QRect text = card.adjusted(16, 12, -16, -12);
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(bodyColor(widget));
        const QAbstractItemModel *model = index.model();
        // Column 0 is the card's bold title on the first line, cut with an ellipsis when it is
        // wider than the card's text area.
        painter->drawText(text.left(), text.top() + metrics.ascent(),
                          metrics.elidedText(model->index(index.row(), 0).data().toString(), Qt::ElideRight,
                                             text.width()));
        painter->setFont(option.font);
        // Columns 1 to 4 each sit on the line with their own number and are prefixed by the
        // translated column name, so row 2 of a card shows the name of column 2 and its value.
        for (int column = 1; column < 5; ++column) {
            const QString value = L(columnName(FilterColumn(column)).toUtf8().constData()) + QStringLiteral(": ")
                                  + model->index(index.row(), column).data().toString();
            painter->drawText(text.left(), text.top() + column * line + metrics.ascent(),
                              metrics.elidedText(value, Qt::ElideRight, text.width()));
        }
        // Restoring the painter undoes the font, pen and antialiasing changes before the next item
        // is painted.
        painter->restore();
    }
};

} // namespace

EthernetSearchView::EthernetSearchView(OnSelected onSelected, QWidget *parent)
    : PageBase(parent), m_onSelected(std::move(onSelected)), m_vm(new EthernetSearchVm(this))
{
    setViewModel(m_vm);
    setObjectName(QStringLiteral("ethernetSearchView"));

    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    m_column = new DropDownMenuCommon(QString(), this);
    m_column->setObjectName(QStringLiteral("filterColumnChoice"));
    m_type = new DropDownMenuCommon(QString(), this);
    m_type->setObjectName(QStringLiteral("filterTypeChoice"));
    m_filter = new TextFieldCommon(QString(), QString(), this);
    m_filter->setObjectName(QStringLiteral("filterField"));
    auto *filterContent = new QWidget(this);
    m_filterLayout = new QBoxLayout(QBoxLayout::LeftToRight, filterContent);
    m_filterLayout->setContentsMargins(12, 12, 12, 12);
    m_filterLayout->setSpacing(20);
    m_filterLayout->addWidget(m_column);
    m_filterLayout->addWidget(m_type);
    m_filterLayout->addWidget(m_filter);
    m_filterBox = new DecoratedBoxCommon(filterContent, this);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("deviceTable"));
    // The table and the cards share the view model's single model, so filtering changes what both
    // of them show.
    m_table->setModel(m_vm->model());
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(int(FilterColumn::location), QHeaderView::Stretch);
    m_table->horizontalHeader()->setMinimumSectionSize(90);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_cards = new QListView(this);
    m_cards->setObjectName(QStringLiteral("deviceCards"));
    m_cards->setModel(m_vm->model());
    m_cards->setItemDelegate(new DeviceCardDelegate(m_cards));
    m_cards->setFrameShape(QFrame::NoFrame);
    m_cards->setMouseTracking(true);
    m_cards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both views react to clicked and activated signals, so a mouse click and a keyboard
    // activation both lead to choose().
    connect(m_table, &QTableView::activated, this, [this](const QModelIndex &index) { choose(index.row()); });
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    connect(m_cards, &QListView::activated, this, [this](const QModelIndex &index) { choose(index.row()); });
    connect(m_cards, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });

    m_search = new ButtonFilledCommon(QString(), this);
    m_search->setObjectName(QStringLiteral("searchButton"));
    m_close = new ButtonFilledCommon(QString(), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    for (ButtonFilledCommon *button : {m_search, m_close}) {
        button->setMinimumWidth(140);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    connect(m_search, &QPushButton::clicked, this, &EthernetSearchView::runSearch);
    connect(m_close, &QPushButton::clicked, this, &PageBase::closeRequested);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(20);
    footer->addStretch(1);
    footer->addWidget(m_search);
    footer->addWidget(m_close);
    footer->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(20);
    layout->addWidget(m_title);
    layout->addWidget(m_filterBox, 0, Qt::AlignHCenter);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_cards, 1);
    layout->addLayout(footer);

    // The drop-down item's value is its index in getColumnNames(), and the view model receives the
    // column name found at that index.
    connect(m_column, &DropDownMenuCommon::changed, m_vm,
            [this](const DropDownItem &item) { m_vm->chooseColumn(getColumnNames().value(int(item.value))); });
    // When filtering by type, the chosen type's label becomes the filter text.
    connect(m_type, &DropDownMenuCommon::changed, m_vm,
            [this](const DropDownItem &item) { m_vm->setFilterText(item.label); });
    connect(m_filter, &TextFieldCommon::textChanged, m_vm, &EthernetSearchVm::setFilterText);
    connect(m_vm, &EthernetSearchVm::changed, this, &EthernetSearchView::refresh);
    // The loading dialog follows the view model's searching state and is shown while a search
    // runs.
    connect(m_vm, &EthernetSearchVm::searchingChanged, this, [this](bool searching) {
        if (searching)
            LoadingDialog::show(this, L("Searching devices..."));
        else
            LoadingDialog::hide();
    });
    bindTexts(this, [this] { retranslate(); });
    applyWidth();
}

EthernetSearchView::~EthernetSearchView()
{
    // If the page is destroyed while a search is still running, the loading dialog it opened is
    // hidden here, because no later searchingChanged(false) reaches this page anymore.
    if (m_vm->isSearching())
        LoadingDialog::hide();
}

void EthernetSearchView::start()
{
    runSearch();
}

void EthernetSearchView::runSearch()
{
    // The search coroutine runs detached, so the button's click handler returns at once and
    // results come in through the changed signal.
    runDetached(m_vm->search());
}

void EthernetSearchView::choose(int row)
{
    // The row is checked against the size of shownDevices(), so an index outside that list does
    // nothing.
    if (row < 0 || row >= m_vm->shownDevices().size())
        return;
    // The device is copied before the callback runs, and closeRequested is emitted whether or not
    // a callback was given.
    const Device device = m_vm->shownDevices().at(row);
    if (m_onSelected)
        m_onSelected(device);
    emit closeRequested();
}

void EthernetSearchView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

int EthernetSearchView::layoutWidth() const
{
    // The search opens in a frame over the main window; table or cards follow the width of
    // that window, as if the search filled it.
    const QWidget *frame = window();
    // When the page is itself a top-level window, its own width is used.
    if (frame == this)
        return width();
    // A frame with no parent window uses its own width.
    const QWidget *owner = frame->parentWidget() ? frame->parentWidget()->window() : frame;
    return owner->width();
}

void EthernetSearchView::applyWidth()
{
    const bool wide = isWideWidth(layoutWidth());
    m_table->setVisible(wide);
    m_cards->setVisible(!wide);
    m_filterLayout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Narrow pages use the width minus the 32 px of layout margins, kept between 200 and 250 px: a
    // width of 400 gives 250, and a width of 220 gives 200.
    m_filterBox->setFixedWidth(wide ? 700 : std::min(250, std::max(width() - 32, 200)));
}

void EthernetSearchView::refresh()
{
    const bool found = !m_vm->foundDevices().isEmpty();
    // The filter controls stay hidden until at least one device has been found.
    m_filterBox->setVisible(found);
    DropDownItems columns;
    const QStringList names = getColumnNames();
    for (int i = 0; i < names.size(); ++i)
        columns.append(DropDownItem{L(names[i].toUtf8().constData()), i});
    // The column list is replaced only when it differs from the current one, so a refresh on each
    // change does not set the list again every time.
    if (m_column->items() != std::optional<DropDownItems>(columns))
        m_column->setItems(columns);
    m_column->setInitialItem(DropDownItem{QString(), qint64(m_vm->filterColumn())});
    // When filtering by type, a drop-down of type names takes the place of the free-text field.
    const bool byType = m_vm->filterColumn() == FilterColumn::type;
    m_type->setVisible(byType);
    m_filter->setVisible(!byType);
    if (byType) {
        DropDownItems types;
        const QStringList typeNames = m_vm->typeNames();
        std::optional<DropDownItem> chosen;
        for (int i = 0; i < typeNames.size(); ++i) {
            types.append(DropDownItem{typeNames[i], i});
            // The type whose name equals the current filter text becomes the initial item; when
            // none matches, chosen stays empty.
            if (typeNames[i] == m_vm->filterText())
                chosen = types.last();
        }
        m_type->setItems(types);
        m_type->setInitialItem(chosen);
    } else {
        m_filter->setValueText(m_vm->filterText());
    }
}

void EthernetSearchView::retranslate()
{
    m_title->setText(L("Search Devices"));
    m_column->setLabel(L("Column"));
    m_type->setLabel(L("Type"));
    m_filter->setLabel(L("Filter"));
    m_search->setText(L("Search"));
    m_close->setText(L("Close"));
    m_column->setAccessibleName(L("Column"));
    m_column->button()->setAccessibleName(L("Column"));
    m_type->setAccessibleName(L("Type"));
    m_type->button()->setAccessibleName(L("Type"));
    m_filter->setAccessibleName(L("Filter"));
    m_filter->lineEdit()->setAccessibleName(L("Filter"));
    m_search->setAccessibleName(L("Search"));
    m_close->setAccessibleName(L("Close"));
    m_table->setAccessibleName(L("Devices found"));
    m_cards->setAccessibleName(L("Devices found"));
    // Ending with refresh() translates the column names again, because refresh() passes them
    // through L().
    refresh();
}
