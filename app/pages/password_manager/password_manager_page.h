#pragma once

#include "shared/page_base.h"

#include <QCoro/QCoroTask>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class AppScope;
class BusySpinner;
class PasswordManagerVm;
class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

// One stored gateway of the list: the MAC in a bordered row and its three actions
// (show, change, remove) drawn at the right end.
class StoredGatewayDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Action { show, change, remove };
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where an action's icon sits in a row's rectangle.
    static QRect actionRect(const QRect &row, Action action);
    static QString actionText(Action action);

signals:
    void actionTriggered(int row, StoredGatewayDelegate::Action action);
};

// The password manager (internal edition, opened from the settings page): the gateways
// with a stored password, each to show, change or remove; delete all (internal edition),
// export to and import from a passphrase-protected backup file. F5 reloads the list;
// in the list, Enter shows, F2 changes and Delete removes the selected entry.
class PasswordManagerPage : public PageBase {
    Q_OBJECT
public:
    // The file choosers: the chosen path, or the empty text when cancelled. Tests replace them.
    using SaveFileChooser = std::function<QCoro::Task<QString>(QWidget *parent, QString title, QString proposedName)>;
    using OpenFileChooser = std::function<QCoro::Task<QString>(QWidget *parent, QString title)>;

    explicit PasswordManagerPage(AppScope &scope, QWidget *parent = nullptr);
    ~PasswordManagerPage() override;

    PasswordManagerVm *viewModel() const { return m_vm; }
    void setFileChoosers(SaveFileChooser save, OpenFileChooser open);

    QListView *listView() const { return m_list; }
    QToolButton *deleteAllButton() const { return m_deleteAll; }
    QToolButton *exportButton() const { return m_export; }
    QToolButton *importButton() const { return m_import; }
    QToolButton *backButton() const { return m_back; }

    // The page's actions, as the buttons start them.
    QCoro::Task<> showPassword(QString mac);
    QCoro::Task<> changePassword(QString mac);
    QCoro::Task<> removePassword(QString mac);
    QCoro::Task<> deleteAll();
    QCoro::Task<> exportPasswords();
    QCoro::Task<> importPasswords();
    void reload();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void bindState();
    void retranslate();
    void updateIcons();
    void trigger(int row, StoredGatewayDelegate::Action action);
    bool shown() const;

    PasswordManagerVm *m_vm;
    SaveFileChooser m_chooseSave;
    OpenFileChooser m_chooseOpen;
    QLabel *m_title;
    QToolButton *m_back;
    QToolButton *m_deleteAll;
    QToolButton *m_export;
    QToolButton *m_import;
    QStackedWidget *m_stack;
    BusySpinner *m_spinner;
    QLabel *m_emptyText;
    QListView *m_list;
    StoredGatewayDelegate *m_delegate;
    QWidget *m_body;
};
