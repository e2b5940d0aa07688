#pragma once

#include "pages/history/history_page_vm.h"

#include "sensor_config/sensor_error_catalog.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QDialog>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTableView;

// The records of a data log as a table: one row per record, one column per key. Texts
// are made only for the rows the view asks for (a large log has millions of records);
// the last rows asked for are kept.
class DataLogRecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataLogRecordModel(LoadedDataLog log, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The decoded record (cached).
    const DataLogRecord &record(int row) const;
    // Whether `column` shows an error channel (its key names one).
    bool isErrorColumn(int column) const;

private:
    LoadedDataLog m_log;
    qint64 m_count = 0;
    mutable QHash<int, DataLogRecord> m_cache;
    mutable QList<int> m_cacheOrder;
};

// The parts of the hex view: consecutive slices of `partSize` bytes; titles and dumps are
// made when asked for.
class HexPartModel : public QAbstractListModel {
    Q_OBJECT
public:
    HexPartModel(QByteArray bytes, qint64 partSize, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    qint64 partCount() const { return m_parts; }
    // "Part 3/3  [32..39]"
    QString title(qint64 part) const;
    QString dump(qint64 part) const;

private:
    QByteArray m_bytes;
    qint64 m_partSize;
    qint64 m_parts;
};

// Part size of the hex view: the record size of the entry's channels, 512 without any.
qint64 dataLogSplitBytes(const QList<HistoryFieldDef> &fields);
// One line per 16 bytes: "00000010: 00 01 ..."; offsets from the start of `bytes`.
QString toHexDump(QByteArrayView bytes);
// "0b" and the status word in base 2, 8 digits per byte.
QString formatErrorBits(quint64 word, int byteCount);
// A file with no record shown as text: at most the first 64 KiB, and a line saying how
// much was left out.
QString dataLogTextPreview(const QByteArray &bytes);

// The decoded records of a data log: counts, remainder, the record table, "Show ERR
// details", "Hex & Split" and "Close".
class DecodedLogDialog : public QDialog {
    Q_OBJECT
public:
    DecodedLogDialog(LoadedDataLog log, QWidget *parent = nullptr);
    QTableView *table() const { return m_table; }
    DataLogRecordModel *model() const { return m_model; }
    QPushButton *errDetailsButton() const { return m_errDetails; }
    QPushButton *hexButton() const { return m_hex; }
    QStringList summaryTexts() const;
    QPlainTextEdit *textView() const { return m_text; }

    // Shows the dialog above `context` and completes when it closes.
    static QCoro::Task<> showAbove(QWidget *context, LoadedDataLog log);

private:
    void updateErrDetails();
    QCoro::Task<> openErrDetails();

    LoadedDataLog m_log;
    QList<QLabel *> m_summary;
    QTableView *m_table = nullptr;
    DataLogRecordModel *m_model = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_errDetails = nullptr;
    QPushButton *m_hex = nullptr;
};

// "Hex View: <file>": the parts in a list, the chosen part's dump below.
class HexViewDialog : public QDialog {
    Q_OBJECT
public:
    HexViewDialog(const LoadedDataLog &log, QWidget *parent = nullptr);
    HexPartModel *model() const { return m_model; }
    QListView *parts() const { return m_parts; }
    QPlainTextEdit *dumpView() const { return m_dump; }
    QStringList summaryTexts() const;

private:
    HexPartModel *m_model;
    QList<QLabel *> m_summary;
    QListView *m_parts;
    QPlainTextEdit *m_dump;
};

// "ERR Details": the status word's bits and the catalogue's messages for them. When the
// catalogue could not be loaded (`catalogueFailure` names why), a word with bits set shows
// its bits and that failure, never "No warnings or errors set.".
class ErrDetailsDialog : public QDialog {
    Q_OBJECT
public:
    ErrDetailsDialog(quint64 word, int bitWidth, const QList<DecodedSensorMessage> &messages, QWidget *parent = nullptr,
                     const QString &catalogueFailure = {});
    QStringList texts() const;

    using CatalogueLoader = std::function<QCoro::Task<std::shared_ptr<const SensorErrorCatalog>>()>;
    // Loads the catalogue (the process's own unless a loader is given), then shows the
    // dialog above `context` until it closes.
    static QCoro::Task<> showAbove(QWidget *context, quint64 word, int bitWidth, CatalogueLoader load = {});
};
