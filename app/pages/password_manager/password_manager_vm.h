#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QStringList>

#include "shared/page_view_model.h"

#include <QCoro/QCoroTask>

#include <optional>

class BluetoothPasswordManager;

// The stored gateways as a list model: one row per MAC address (lower case, sorted).
class StoredGatewayListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void setMacs(const QStringList &macs);
    QString macAt(int row) const;

private:
    QStringList m_macs;
};

// The state and the store operations of the password manager page; no widgets. Every
// operation that changes the store reloads the list afterwards. After dispose() nothing
// is emitted and results are dropped (the store operation itself has happened).
class PasswordManagerVm : public PageViewModel {
    Q_OBJECT
public:
    explicit PasswordManagerVm(BluetoothPasswordManager &store, QObject *parent = nullptr);

    bool isLoading() const { return m_loading; }
    QStringList macs() const { return m_macs; }
    StoredGatewayListModel *listModel() { return &m_model; }

    QCoro::Task<> load();
    // The stored password, or none (the entry vanished: the list is reloaded).
    QCoro::Task<std::optional<QString>> passwordOf(QString mac);
    // The stored password as the store gives it (the change dialog's starting text).
    QCoro::Task<std::optional<QString>> storedPassword(QString mac);
    QCoro::Task<bool> changePassword(QString mac, QString password);
    QCoro::Task<bool> removePassword(QString mac);
    QCoro::Task<bool> deleteAll();
    // Writes the protected backup to the path (owner-only permissions). Raises Exception.
    QCoro::Task<> exportBackup(QString path, QString passphrase);
    // Raises Exception for an unreadable file.
    static QByteArray readBackupFile(const QString &path);
    static bool needsPassphrase(const QByteArray &text);
    // Saves the valid entries of the backup; the number saved. Raises Exception.
    QCoro::Task<int> importBackup(QByteArray text, std::optional<QString> passphrase);

    // "bluetooth_passwords_<yyyy-MM-dd>.json"
    static QString proposedFileName(const QDate &date);
    // The error of a changed password: the same rule as the gateway prompt (not blank).
    static QString checkChangedPassword(const QString &text);
    // The error of a new backup passphrase and its repetition; empty when they pass.
    static QString checkPassphrase(const QString &passphrase, const QString &repetition);
    static constexpr int minimumPassphraseLength = 8;

signals:
    void changed();

private:
    void setState(bool loading, const QStringList &macs);

    BluetoothPasswordManager &m_store;
    StoredGatewayListModel m_model;
    QStringList m_macs;
    bool m_loading = true;
    Requests m_loads;
};
