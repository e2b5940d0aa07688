/*
 * Provides the dialogs for inspecting a loaded data log and the helpers they share.
 * DecodedLogDialog shows summary counts and, when the file holds whole records, a table backed by
 * DataLogRecordModel, which decodes rows on demand into a bounded cache; otherwise it shows a text
 * preview. Its Hex button opens HexViewDialog, whose HexPartModel cuts the bytes into parts sized
 * from the channel definitions and dumps the selected part. ErrDetailsDialog::showAbove loads the
 * status catalogue asynchronously, decodes a record's status word and shows the set bits with
 * their texts, or the reason the texts are missing.
 */
#include "pages/history/history_dialogs.h"

#include "global_logger/global_logger.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/helpers/dialog_awaiter.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Number of decoded records DataLogRecordModel keeps at once; the row inserted earliest is dropped
// first.
constexpr int kCachedRows = 512;
// A file with no records shows at most this many bytes (64 KiB) as text.
constexpr qsizetype kTextPreviewBytes = 64 * 1024;

QFont monospace(int pixelSize)
{
    // The system's fixed-pitch font, so hex columns and record values line up.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

QLabel *smallLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Wrapped in a narrow window rather than widening the dialog past it.
    label->setWordWrap(true);
    return label;
}

// The dialog's title in its content (the window frame may show none).
QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(18);
    font.setBold(true);
    label->setFont(font);
    return label;
}

void placeAbove(QDialog *dialog, QWidget *context)
{
    // Sizes the dialog to the context's window less 80 pixels each way, but at least 320 by 240;
    // without a context the dialog keeps its own size.
    QWidget *window = context ? context->window() : nullptr;
    if (window)
        dialog->resize(std::max(320, window->width() - 80), std::max(240, window->height() - 80));
    dialog->setWindowModality(Qt::WindowModal);
    // With delete-on-close off, the dialog survives its close; the showAbove() coroutines delete
    // it with deleteLater() once DialogFinished completes.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // show() returns at once; callers wait for the end through DialogFinished.
    dialog->show();
}

QPlainTextEdit *monospaceText(QWidget *parent)
{
    auto *text = new QPlainTextEdit(parent);
    text->setReadOnly(true);
    text->setFont(monospace(12));
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    return text;
}

} // namespace

// --- Part rules and texts

qint64 dataLogSplitBytes(const QList<HistoryFieldDef> &fields)
{
    // No field definitions, or a total below 1 byte, falls back to 512 bytes per part.
    if (fields.isEmpty())
        return 512;
    qint64 size = 0;
    // One part is the sum of every field's recordBytes().
    for (const HistoryFieldDef &field : fields)
        size += field.recordBytes();
    return size < 1 ? 512 : size;
}

QString toHexDump(QByteArrayView bytes)
{
    QString dump;
    // Room for three characters per byte and eleven per line for the offset, colon, space and line
    // break.
    dump.reserve(bytes.size() * 3 + (bytes.size() / 16 + 1) * 11);
    for (qsizetype line = 0; line < bytes.size(); line += 16) {
        if (line > 0)
            dump += QLatin1Char('\n');
        // Each line starts with its byte offset as 8 hex digits; example: the second line begins
        // "00000010: " and goes on with up to 16 bytes in hex separated by spaces.
        dump += QStringLiteral("%1: ").arg(line, 8, 16, QLatin1Char('0'));
        const QByteArrayView part = bytes.sliced(line, std::min<qsizetype>(16, bytes.size() - line));
        dump += QString::fromLatin1(part.toByteArray().toHex(' '));
    }
    return dump;
}

QString formatErrorBits(quint64 word, int byteCount)
{
    // Example: word 5 with one byte gives "0b00000101"; a word wider than the given bytes is shown
    // in full, not cut.
    return QStringLiteral("0b") + QString::number(word, 2).rightJustified(std::max(0, byteCount * 8), QLatin1Char('0'));
}

QString dataLogTextPreview(const QByteArray &bytes)
{
    if (bytes.size() <= kTextPreviewBytes)
        return QString::fromUtf8(bytes);
    // Example: a 100000-byte file shows its first 65536 bytes, then a note that 34464 more bytes
    // are not shown.
    return QString::fromUtf8(bytes.first(kTextPreviewBytes)) +
           QStringLiteral("\n\n... %1 more bytes not shown (the first %2 bytes of %3 are shown).")
               .arg(bytes.size() - kTextPreviewBytes)
               .arg(kTextPreviewBytes)
               .arg(bytes.size());
}

// --- Record table

DataLogRecordModel::DataLogRecordModel(LoadedDataLog log, QObject *parent)
    : QAbstractTableModel(parent), m_log(std::move(log)), m_count(dataLogRecordCount(m_log.bytes.size(), m_log.layout))
{
}

int DataLogRecordModel::rowCount(const QModelIndex &parent) const
{
    // Record counts past the int range are capped, because Qt's model rows are ints.
    return parent.isValid() ? 0 : int(std::min<qint64>(m_count, std::numeric_limits<int>::max()));
}

int DataLogRecordModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_log.layout.keys.size());
}

const DataLogRecord &DataLogRecordModel::record(int row) const
{
    // A hit is returned without changing its place in the eviction order, so the cache drops the
    // row decoded earliest, not the one used least recently.
    auto it = m_cache.find(row);
    if (it != m_cache.end())
        return *it;
    // At the limit the oldest inserted row is removed before the new one is decoded.
    if (m_cacheOrder.size() >= kCachedRows)
        m_cache.remove(m_cacheOrder.takeFirst());
    m_cacheOrder.append(row);
    // Decoding happens only on a miss, so scrolling through millions of records decodes just the
    // rows the view asks for.
    return *m_cache.insert(row, decodeDataLogRecord(m_log.bytes, m_log.layout, row));
}

bool DataLogRecordModel::isErrorColumn(int column) const
{
    // Columns outside the layout's keys are never error columns.
    return column >= 0 && column < m_log.layout.keys.size() && isErrorField(m_log.layout.keys[column]);
}

QVariant DataLogRecordModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // A column past the record's values yields an empty QVariant from value().
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return record(index.row()).values.value(index.column());
    // The tooltip appears only on error-column cells whose record carries an error code, the same
    // cells that open ERR details when activated.
    if (role == Qt::ToolTipRole && isErrorColumn(index.column()) && record(index.row()).errorCode)
        return QStringLiteral("Show ERR details");
    return {};
}

QVariant DataLogRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_log.layout.keys.value(section);
    // Records are numbered from 1 in the vertical header.
    return QStringLiteral("Record %1").arg(section + 1);
}

// --- Hex parts

HexPartModel::HexPartModel(QByteArray bytes, qint64 partSize, QObject *parent)
    : QAbstractListModel(parent), m_bytes(std::move(bytes)), m_partSize(partSize)
{
    // Example: 1000 bytes in 512-byte parts gives (1000 + 511) / 512 = 2 parts.
    if (m_partSize >= 1 && !m_bytes.isEmpty())
        m_parts = (m_bytes.size() + m_partSize - 1) / m_partSize;
    else {
        // Empty bytes or a part size below 1 give one part covering everything, with a part size
        // of at least 1.
        m_partSize = std::max<qint64>(1, m_bytes.size());
        m_parts = 1;
    }
}

int HexPartModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(std::min<qint64>(m_parts, std::numeric_limits<int>::max()));
}

QVariant HexPartModel::data(const QModelIndex &index, int role) const
{
    if (index.isValid() && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return title(index.row());
    return {};
}

QString HexPartModel::title(qint64 part) const
{
    const qint64 first = part * m_partSize;
    // The last index is clamped to the data's end and never falls below first. Example: part 1 of
    // 1000 bytes at 512 per part gives "Part 2/2  [512..999]"; empty bytes give "[0..0]".
    const qint64 last = std::max<qint64>(first, std::min<qint64>(m_bytes.size(), first + m_partSize) - 1);
    return QStringLiteral("Part %1/%2  [%3..%4]").arg(part + 1).arg(m_parts).arg(first).arg(last);
}

QString HexPartModel::dump(qint64 part) const
{
    const qint64 first = part * m_partSize;
    // A part starting at or past the end, such as the only part of empty bytes, dumps nothing.
    if (first >= m_bytes.size())
        return {};
    return toHexDump(QByteArrayView(m_bytes).sliced(first, std::min<qint64>(m_partSize, m_bytes.size() - first)));
}

// --- Decoded dialog

DecodedLogDialog::DecodedLogDialog(LoadedDataLog log, QWidget *parent) : QDialog(parent), m_log(std::move(log))
{
    setObjectName(QStringLiteral("DecodedLogDialog"));
    setWindowTitle(m_log.fileName);
    setAccessibleName(m_log.fileName);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel(m_log.fileName, this));
    const qint64 records = dataLogRecordCount(m_log.bytes.size(), m_log.layout);
    // Without channels there are no records to be short of; a file shorter than one
    // record is all remainder.
    const qint64 remainder = m_log.layout.recordSize > 0 ? dataLogRemainder(m_log.bytes.size(), m_log.layout) : 0;
    m_summary << smallLabel(QStringLiteral("Bytes: %1").arg(m_log.bytes.size()), this)
              << smallLabel(QStringLiteral("Fields: %1").arg(parseFieldDefs(m_log.entry.channels).size()), this)
              << smallLabel(QStringLiteral("Records: %1").arg(records), this);
    // A remainder, the bytes left after the last whole record, gets its own label in a separate
    // text colour.
    if (remainder >= 1) {
        QLabel *label = smallLabel(QStringLiteral("Remainder bytes: %1").arg(remainder), this);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(0xD32F2F));
        label->setPalette(palette);
        m_summary << label;
    }
    for (QLabel *label : m_summary)
        layout->addWidget(label);

    // The table is built only when at least one whole record exists; otherwise the file is shown
    // as text.
    if (records > 0) {
        m_model = new DataLogRecordModel(m_log, this);
        m_table = new QTableView(this);
        m_table->setObjectName(QStringLiteral("recordTable"));
        m_table->setAccessibleName(QStringLiteral("Records"));
        m_table->setModel(m_model);
        // The record headers keep a selection of their own, always empty: a header with a
        // selection marks every section on each repaint, which with millions of records
        // holds up every scroll step. The chosen record is still highlighted in its row.
        m_table->verticalHeader()->setSelectionModel(new QItemSelectionModel(m_model, m_table));
        // Rows are chosen one at a time: the corner's select-all button has no use here.
        m_table->setCornerButtonEnabled(false);
        // Every button among the table's children, the corner button included, is kept out of the
        // focus chain and given an accessible name.
        for (QAbstractButton *corner : m_table->findChildren<QAbstractButton *>()) {
            corner->setFocusPolicy(Qt::NoFocus);
            corner->setAccessibleName(QStringLiteral("Records"));
        }
        m_table->setFont(monospace(12));
        m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_table->setSelectionMode(QAbstractItemView::SingleSelection);
        m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        m_table->horizontalHeader()->setDefaultSectionSize(150);
        layout->addWidget(m_table, 1);
        // Moving the current row re-evaluates whether the ERR details button can be pressed.
        connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this] { updateErrDetails(); });
        connect(m_table, &QTableView::activated, this, [this](const QModelIndex &index) {
            // Activating an error cell of a record with an error code opens its details;
            // runDetached starts the coroutine without holding up the slot.
            if (m_model->isErrorColumn(index.column()) && m_model->record(index.row()).errorCode)
                runDetached(openErrDetails());
        });
    } else {
        // No record: the file as text (the first 64 KiB of it).
        m_text = monospaceText(this);
        m_text->setObjectName(QStringLiteral("fileText"));
        m_text->setAccessibleName(QStringLiteral("File text"));
        m_text->setPlainText(dataLogTextPreview(m_log.bytes));
        layout->addWidget(m_text, 1);
    }

    auto *buttons = new QDialogButtonBox(this);
    // The ERR details button exists only with a table; updateErrDetails() checks for it before
    // reading the table.
    if (m_table) {
        m_errDetails = buttons->addButton(QStringLiteral("Show ERR details"), QDialogButtonBox::ActionRole);
        m_errDetails->setObjectName(QStringLiteral("errDetailsButton"));
        connect(m_errDetails, &QPushButton::clicked, this, [this] { runDetached(openErrDetails()); });
    }
    m_hex = buttons->addButton(QStringLiteral("Hex && Split"), QDialogButtonBox::ActionRole);
    m_hex->setAccessibleName(QStringLiteral("Hex & Split"));
    m_hex->setObjectName(QStringLiteral("hexButton"));
    QPushButton *close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_hex, &QPushButton::clicked, this, [this] {
        // Each click opens a new hex dialog with this dialog as its parent.
        auto *hex = new HexViewDialog(m_log, this);
        hex->setAttribute(Qt::WA_DeleteOnClose);
        placeAbove(hex, this);
    });
    layout->addWidget(buttons);
    // Selecting row 0 makes it current, which fires updateErrDetails() through the connection
    // above; the direct call after it also covers the case without a table.
    if (m_table)
        m_table->selectRow(0);
    updateErrDetails();
}

QStringList DecodedLogDialog::summaryTexts() const
{
    QStringList texts;
    for (QLabel *label : m_summary)
        texts << label->text();
    return texts;
}

void DecodedLogDialog::updateErrDetails()
{
    if (!m_errDetails)
        return;
    const int row = m_table->currentIndex().row();
    // The button is enabled only when a row is current and that record has an error code.
    m_errDetails->setEnabled(row >= 0 && m_model->record(row).errorCode.has_value());
}

QCoro::Task<> DecodedLogDialog::openErrDetails()
{
    const int row = m_table ? m_table->currentIndex().row() : -1;
    if (row < 0)
        co_return;
    const DataLogRecord &record = m_model->record(row);
    if (!record.errorCode)
        co_return;
    // A record without a bit width is shown as 32 bits.
    co_await ErrDetailsDialog::showAbove(this, *record.errorCode, record.errorBitWidth.value_or(32));
}

QCoro::Task<> DecodedLogDialog::showAbove(QWidget *context, LoadedDataLog log)
{
    // The dialog is parented to the context's window and may be deleted with it while waiting; the
    // QPointer then reads null and the deletion below is skipped.
    QPointer<DecodedLogDialog> dialog = new DecodedLogDialog(std::move(log), context ? context->window() : nullptr);
    placeAbove(dialog, context);
    co_await DialogFinished(dialog);
    if (dialog)
        dialog->deleteLater();
}

// --- Hex dialog

HexViewDialog::HexViewDialog(const LoadedDataLog &log, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HexViewDialog"));
    setWindowTitle(QStringLiteral("Hex View: ") + log.fileName);
    setAccessibleName(windowTitle());
    // The part size follows the log's channel definitions through dataLogSplitBytes().
    const qint64 partSize = dataLogSplitBytes(parseFieldDefs(log.entry.channels));
    m_model = new HexPartModel(log.bytes, partSize, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel(windowTitle(), this));
    m_summary << smallLabel(QStringLiteral("Bytes per part (auto): %1").arg(partSize), this)
              << smallLabel(QStringLiteral("Rule: aggregation 0/2 = byteLength, aggregation 1 = 3*byteLength"), this)
              << smallLabel(QStringLiteral("Parts: %1").arg(m_model->partCount()), this);
    for (QLabel *label : m_summary)
        layout->addWidget(label);
    m_parts = new QListView(this);
    m_parts->setObjectName(QStringLiteral("hexParts"));
    m_parts->setAccessibleName(QStringLiteral("Parts"));
    m_parts->setUniformItemSizes(true);
    m_parts->setModel(m_model);
    layout->addWidget(m_parts, 1);
    m_dump = monospaceText(this);
    m_dump->setObjectName(QStringLiteral("hexDump"));
    m_dump->setAccessibleName(QStringLiteral("Hex dump"));
    m_dump->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(m_dump, 2);
    // The dump follows the current part; setting the current index to 0 just below fills it for
    // the first part.
    connect(m_parts->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { m_dump->setPlainText(m_model->dump(current.row())); });
    m_parts->setCurrentIndex(m_model->index(0));
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QStringList HexViewDialog::summaryTexts() const
{
    QStringList texts;
    for (QLabel *label : m_summary)
        texts << label->text();
    return texts;
}

// --- Status-bit dialog

ErrDetailsDialog::ErrDetailsDialog(quint64 word, int bitWidth, const QList<DecodedSensorMessage> &messages,
                                   QWidget *parent, const QString &catalogueFailure)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ErrDetailsDialog"));
    setWindowTitle(QStringLiteral("ERR Details"));
    setAccessibleName(windowTitle());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel(windowTitle(), this));
    // Digits are written for bitWidth / 8 bytes, so 32 bits give 32 binary digits.
    const QString bits = QStringLiteral("Status: ") + formatErrorBits(word, bitWidth / 8);
    // Set bits with a catalogue failure show the bits and the reason in a separate text colour; no
    // messages otherwise say nothing is set; else each message gets a row. A zero word with a
    // failure lands in the second case, since nothing is set.
    if (messages.isEmpty() && word != 0 && !catalogueFailure.isEmpty()) {
        // Set bits without their texts: the failure is said, not "nothing set".
        layout->addWidget(smallLabel(bits, this));
        layout->addSpacing(8);
        QLabel *failure =
            smallLabel(QStringLiteral("The status catalogue could not be loaded: %1").arg(catalogueFailure), this);
        failure->setObjectName(QStringLiteral("catalogueFailure"));
        failure->setWordWrap(true);
        QPalette palette = failure->palette();
        palette.setColor(QPalette::WindowText, QColor(0xD32F2F));
        failure->setPalette(palette);
        layout->addWidget(failure);
    } else if (messages.isEmpty()) {
        layout->addWidget(smallLabel(bits + QStringLiteral("\n\nNo warnings or errors set."), this));
    } else {
        layout->addWidget(smallLabel(bits, this));
        layout->addSpacing(8);
        for (const DecodedSensorMessage &message : messages) {
            auto *row = new QWidget(this);
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 2, 0, 2);
            auto *icon = new QLabel(row);
            // Any severity other than warning gets the critical icon.
            const bool warning = message.severity == SensorMessageSeverity::warning;
            icon->setPixmap(style()->standardIcon(warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxCritical)
                                .pixmap(20, 20));
            icon->setAccessibleName(warning ? QStringLiteral("Warning") : QStringLiteral("Error"));
            rowLayout->addWidget(icon);
            auto *texts = new QVBoxLayout;
            texts->addWidget(smallLabel(message.text, row));
            texts->addWidget(smallLabel(QStringLiteral("Bit %1").arg(message.bit), row));
            rowLayout->addLayout(texts, 1);
            layout->addWidget(row);
        }
    }
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QStringList ErrDetailsDialog::texts() const
{
    QStringList texts;
    // Labels without text, such as the icon labels that hold only a pixmap, are skipped; the title
    // is included.
    for (QLabel *label : findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

QCoro::Task<> ErrDetailsDialog::showAbove(QWidget *context, quint64 word, int bitWidth, CatalogueLoader load)
{
    // The context may be destroyed while the catalogue loads; the guard is checked before the
    // context is used as the parent.
    QPointer<QWidget> guard(context);
    QList<DecodedSensorMessage> messages;
    QString failure;
    try {
        // A loader passed by the caller replaces SensorErrorCatalog::load().
        auto loading = load ? load() : SensorErrorCatalog::load();
        const std::shared_ptr<const SensorErrorCatalog> catalog = co_await std::move(loading);
        messages = catalog->decodeStatusBits(word);
    } catch (const std::exception &e) {
        // Without the catalogue the bits are still shown, with the reason their texts are not.
        failure = errorText(e);
        // The failure is logged and passed to the dialog, which still shows the raw bits.
        GlobalLogger::warn(QStringLiteral("The status catalogue could not be loaded: ") + failure);
    }
    if (!guard)
        co_return;
    // The dialog is parented to the context itself, not its window, and is shown window-modal.
    QPointer<ErrDetailsDialog> dialog = new ErrDetailsDialog(word, bitWidth, messages, context, failure);
    dialog->setMinimumWidth(360);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    co_await DialogFinished(dialog);
    // deleteLater() runs after DialogFinished unless the dialog was already deleted along with its
    // parent.
    if (dialog)
        dialog->deleteLater();
}
