/*
 * Serves the password manager page with a list model of stored gateway MACs and a view model whose
 * coroutines pass each operation on to the password store. Change, remove, delete-all and import
 * reload the list through load() once the store answers. load() feeds both m_macs and the list
 * model through setState, which emits changed() only on a real difference. A guard taken before
 * each await skips the follow-up reload when the view model has gone, but the store's result is
 * still returned. The static helpers read backup files, name export files and check dialog input
 * without touching the store.
 */
#include "pages/password_manager/password_manager_vm.h"

#include "bluetooth_passwords/bluetooth_password_manager.h"
#include "bluetooth_passwords/password_backup.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/errors.h"

#include <QFile>

// The list is flat: only the invisible root has rows, and any valid parent has none.
int StoredGatewayListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_macs.size());
}

QVariant StoredGatewayListModel::data(const QModelIndex &index, int role) const
{
    // A row past the end, such as row 3 of a three-entry list, gives an empty variant.
    if (!index.isValid() || index.row() >= m_macs.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    // Screen readers get the same MAC text the row displays.
    case Qt::AccessibleTextRole: return m_macs.at(index.row());
    default: return {};
    }
}

void StoredGatewayListModel::setMacs(const QStringList &macs)
{
    // An equal list causes no reset, so the view keeps its selection and scroll position.
    if (macs == m_macs)
        return;
    // A full reset rather than row inserts or removes, since the new list may differ anywhere.
    beginResetModel();
    m_macs = macs;
    endResetModel();
}

// Out-of-range rows, including -1 from an invalid index, give an empty string.
QString StoredGatewayListModel::macAt(int row) const
{
    return row >= 0 && row < m_macs.size() ? m_macs.at(row) : QString();
}

// ---------------------------------------------------------------------------

PasswordManagerVm::PasswordManagerVm(BluetoothPasswordManager &store, QObject *parent)
    : PageViewModel(parent), m_store(store), m_model(this)
{
}

void PasswordManagerVm::setState(bool loading, const QStringList &macs)
{
    // After disposal nothing is updated. When both the flag and the list are unchanged, changed()
    // is not emitted.
    if (isDisposed() || (loading == m_loading && macs == m_macs))
        return;
    m_loading = loading;
    m_macs = macs;
    m_model.setMacs(macs);
    emit changed();
}

QCoro::Task<> PasswordManagerVm::load()
{
    // A later load wins over an earlier one that answers after it.
    const auto ticket = m_loads.next(*this);
    // Marks loading but keeps the old MACs, so the current rows stay visible while the store
    // answers.
    setState(true, m_macs);
    const QStringList macs = co_await m_store.getStoredMacAddresses();
    // A false ticket means a later load has taken over; its answer, not this one, sets the list.
    if (!ticket)
        co_return;
    setState(false, macs);
}

QCoro::Task<std::optional<QString>> PasswordManagerVm::passwordOf(QString mac)
{
    const Guard guard = this->guard();
    const std::optional<QString> password = co_await m_store.getPassword(mac);
    // The view model went away during the await: the caller gets none and no reload is started.
    if (!guard)
        co_return std::nullopt;
    // No password means the entry is gone from the store, so the list is refreshed before
    // answering.
    if (!password)
        co_await load();
    co_return password;
}

QCoro::Task<bool> PasswordManagerVm::changePassword(QString mac, QString password)
{
    const Guard guard = this->guard();
    const bool ok = co_await m_store.savePassword(mac, password);
    // The store's result is returned even when the reload is skipped.
    if (guard)
        co_await load();
    co_return ok;
}

QCoro::Task<bool> PasswordManagerVm::removePassword(QString mac)
{
    const Guard guard = this->guard();
    const bool ok = co_await m_store.removePassword(mac);
    if (guard)
        co_await load();
    co_return ok;
}

QCoro::Task<bool> PasswordManagerVm::deleteAll()
{
    const Guard guard = this->guard();
    const bool ok = co_await m_store.clearAllPasswords();
    if (guard)
        co_await load();
    co_return ok;
}

QCoro::Task<> PasswordManagerVm::exportBackup(QString path, QString passphrase)
{
    const QByteArray bytes = co_await m_store.exportPasswordsJson(passphrase);
    // There is no guard here, so the file is written whatever happened to the view model during
    // the await.
    writeBackupFile(path, bytes);
}

QByteArray PasswordManagerVm::readBackupFile(const QString &path)
{
    QFile file(path);
    // A file that can't be opened raises Exception carrying the file system's message.
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(file.errorString());
    // A backup of a few hundred gateways is a few ten kilobytes.
    constexpr qint64 kLimit = 16 * 1024 * 1024;
    // A file over 16 MiB is refused as not a backup before any of it is read into memory.
    if (file.size() > kLimit)
        throw Exception(QStringLiteral("Invalid password backup format."));
    return file.readAll();
}

bool PasswordManagerVm::needsPassphrase(const QByteArray &text)
{
    return password_backup::needsPassphrase(text);
}

QCoro::Task<int> PasswordManagerVm::importBackup(QByteArray text, std::optional<QString> passphrase)
{
    const Guard guard = this->guard();
    const int count = co_await m_store.importPasswordsJson(text, passphrase);
    if (guard)
        co_await load();
    co_return count;
}

QString PasswordManagerVm::proposedFileName(const QDate &date)
{
    // The date goes in as four-digit year, month and day, zero padded and joined by dashes.
    return QStringLiteral("bluetooth_passwords_") + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".json");
}

QString PasswordManagerVm::checkChangedPassword(const QString &text)
{
    // Only whitespace counts as blank, so " a " passes and "   " fails; the text itself is not
    // trimmed here.
    return text.trimmed().isEmpty() ? L("Password is required") : QString();
}

QString PasswordManagerVm::checkPassphrase(const QString &passphrase, const QString &repetition)
{
    // Length is checked first: a 7-character passphrase gets the length error even when the
    // repetition differs.
    if (passphrase.size() < minimumPassphraseLength)
        return L("The passphrase must have at least %1 characters.").arg(minimumPassphraseLength);
    if (passphrase != repetition)
        return L("The passphrases do not match.");
    return QString();
}

QCoro::Task<std::optional<QString>> PasswordManagerVm::storedPassword(QString mac)
{
    // Unlike passwordOf there is no guard and no reload; a missing entry just gives none.
    return m_store.getPassword(mac);
}
