/*
 * A page that lists stored Bluetooth passwords by MAC. Its bar holds back, delete all, export and
 * import, and a body at most 750 px wide holds a stack. The stack's pages are a spinner (index 0),
 * an empty notice (1) and the list (2), and bindState picks one whenever the view model reports a
 * change. StoredGatewayDelegate paints each row with three action icons and turns clicks and
 * tooltips on them into actions; the list's key presses map to the same actions. Each action runs
 * as a detached coroutine. After every await it checks, through a QPointer, that the page still
 * exists, and through shown() that the view model was not disposed.
 */
#include "pages/password_manager/password_manager_page.h"

#include "shared/texts.h"

#include "pages/password_manager/password_manager_dialogs.h"
#include "pages/password_manager/password_manager_vm.h"
#include "service/bluetooth_auth/password_icons.h"
#include "shared/app_config.h"
#include "shared/app_scope.h"
#include "shared/icons.h"

#include "bluetooth_passwords/bluetooth_password_manager.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/helpers/dialog_awaiter.h"
#include "qr_widgets/helpers/notice.h"

#include <QAbstractItemView>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The height sizeHint gives to every row, which lets the list use uniform item sizes.
constexpr int kRowHeight = 64;
constexpr int kActionSize = 40;
constexpr int kBodyWidth = 750;

// Every action the delegate paints, hit-tests and shows a tooltip for, in the order it paints
// them.
const StoredGatewayDelegate::Action kActions[] = {StoredGatewayDelegate::Action::show,
                                                   StoredGatewayDelegate::Action::change,
                                                   StoredGatewayDelegate::Action::remove};

QIcon actionIcon(StoredGatewayDelegate::Action action, const QColor &color)
{
    switch (action) {
    case StoredGatewayDelegate::Action::show: return password_icons::eye(color);
    case StoredGatewayDelegate::Action::change: return password_icons::pencil(color);
    case StoredGatewayDelegate::Action::remove: return password_icons::bin(color);
    }
    // Reached only for a value outside the three enumerators; it yields an empty icon.
    return {};
}

// Bar buttons: a 24 px icon inside a 40×40 minimum target, flat until hovered, and able to take
// keyboard focus.
QToolButton *barButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    button->setMinimumSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// The platform's file dialogs, opened window-modal and awaited without a nested loop.
QCoro::Task<QString> runFileDialog(QFileDialog *dialog)
{
    dialog->setWindowModality(Qt::WindowModal);
    // An empty result from FileChosen is treated by every caller on this page as a cancelled
    // dialog.
    return FileChosen(dialog);
}

QCoro::Task<QString> chooseSaveFile(QWidget *parent, QString title, QString proposedName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The save dialog starts in the user's documents folder with the proposed name already filled
    // in.
    auto *dialog = new QFileDialog(parent, title, QDir(folder).filePath(proposedName), QStringLiteral("JSON (*.json)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets ".json" added.
    dialog->setDefaultSuffix(QStringLiteral("json"));
    co_return co_await runFileDialog(dialog);
}

QCoro::Task<QString> chooseOpenFile(QWidget *parent, QString title)
{
    auto *dialog = new QFileDialog(parent, title, QString(), QStringLiteral("JSON (*.json)"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile makes the dialog accept only a file that already exists.
    dialog->setFileMode(QFileDialog::ExistingFile);
    co_return co_await runFileDialog(dialog);
}

QString failureText(const std::exception &e)
{
    return errorText(e);
}

} // namespace

// ---------------------------------------------------------------------------
// StoredGatewayDelegate

QRect StoredGatewayDelegate::actionRect(const QRect &row, Action action)
{
    // The enum value is used as a slot index: show 0, change 1, remove 2.
    const int index = int(action); // show, change, remove from left to right
    const int right = row.right() - 12 - (2 - index) * kActionSize;
    // Worked example for a row whose right() is 699. Remove has right = 687 and covers x 648..687.
    // Change ends at 647 and starts at 608. Show covers 568..607. Each box is 40×40 and centred on
    // the row's vertical middle.
    return QRect(right - kActionSize + 1, row.center().y() - kActionSize / 2, kActionSize, kActionSize);
}

QString StoredGatewayDelegate::actionText(Action action)
{
    switch (action) {
    case Action::show: return L("Show password");
    case Action::change: return L("Change password");
    case Action::remove: return L("Remove password");
    }
    return {};
}

QSize StoredGatewayDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), kRowHeight);
}

void StoredGatewayDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QWidget *view = option.widget;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so a 1 px antialiased outline falls on whole pixels.
    const QRectF box = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // The keyboard's row (the view has the focus) gets the primary outline.
    const bool current = option.state & QStyle::State_HasFocus;
    QColor fill = surfaceColor(view);
    // When hovered, the surface fill is replaced by the primary colour at 6% opacity.
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = primaryColor(view);
        hover.setAlphaF(0.06);
        painter->setBrush(hover);
    } else {
        painter->setBrush(fill);
    }
    painter->setPen(QPen(current ? primaryColor(view) : outlineColor(view), current ? 2 : 1));
    painter->drawRoundedRect(box, 10, 10);

    // Keeps 12 + 3×40 + 8 = 140 px at the right free for the icons. The MAC is elided in the
    // middle, so its start and end stay readable.
    const QRect textRect = option.rect.adjusted(16, 0, -(12 + 3 * kActionSize + 8), 0);
    QFont font = sizedFont(option.font, 16, QFont::Medium);
    painter->setFont(font);
    painter->setPen(bodyColor(view));
    const QString mac = index.data(Qt::DisplayRole).toString();
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(font).elidedText(mac, Qt::ElideMiddle, textRect.width()));

    const QColor color = iconColor(view);
    for (Action action : kActions) {
        const QRect r = actionRect(option.rect, action);
        // Icons are painted 8 px inside their 40 px box, which makes them 24 px. Remove is drawn
        // in the error colour.
        actionIcon(action, action == Action::remove ? errorColor(view) : color)
            .paint(painter, r.adjusted(8, 8, -8, -8));
    }
    painter->restore();
}

bool StoredGatewayDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    // Only a left-button release inside an icon box emits actionTriggered and consumes the event.
    // Every other event, such as a press or a click on the text, goes to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            for (Action action : kActions)
                if (actionRect(option.rect, action).contains(mouse->position().toPoint())) {
                    emit actionTriggered(index.row(), action);
                    return true;
                }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool StoredGatewayDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    // A tooltip over an icon names its action. Anywhere else the base class handles the event.
    if (event->type() == QEvent::ToolTip)
        for (Action action : kActions)
            if (actionRect(option.rect, action).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), actionText(action), view);
                return true;
            }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---------------------------------------------------------------------------
// PasswordManagerPage

PasswordManagerPage::PasswordManagerPage(AppScope &scope, QWidget *parent)
    : PageBase(parent), m_vm(new PasswordManagerVm(scope.passwordManager(), this)),
      m_chooseSave(&chooseSaveFile), m_chooseOpen(&chooseOpenFile)
{
    setViewModel(m_vm);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The bar: back, title, then delete all, export and import.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 8);
    bar->setSpacing(4);
    m_back = barButton(this);
    m_title = new QLabel(this);
    m_title->setFont(sizedFont(font(), 20, QFont::DemiBold));
    m_deleteAll = barButton(this);
    // Only the internal edition shows delete all. deleteAll() checks the same policy again before
    // doing anything.
    m_deleteAll->setVisible(FeaturePolicy::isInternalEdition());
    m_export = barButton(this);
    m_import = barButton(this);
    bar->addWidget(m_back);
    bar->addSpacing(8);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_deleteAll);
    bar->addWidget(m_export);
    bar->addWidget(m_import);
    column->addLayout(bar);

    // The body: at most 750 px wide, centred.
    auto *centre = new QHBoxLayout;
    centre->setContentsMargins(16, 8, 16, 16);
    m_body = new QWidget(this);
    // Caps the body's width; resizeEvent also fixes its width to follow the page.
    m_body->setMaximumWidth(kBodyWidth);
    centre->addWidget(m_body, 1, Qt::AlignHCenter);
    column->addLayout(centre, 1);
    auto *bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(m_body);
    bodyColumn->addWidget(m_stack);

    auto *loading = new QWidget(m_stack);
    auto *loadingColumn = new QVBoxLayout(loading);
    m_spinner = new BusySpinner(loading);
    loadingColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The stack's pages are added in the order bindState's indexes expect: spinner 0, empty notice
    // 1, list 2.
    m_stack->addWidget(loading);

    auto *empty = new QWidget(m_stack);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 40, 0, 0);
    auto *box = new DecoratedBoxCommon(nullptr, empty);
    m_emptyText = new QLabel(box);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setFont(sizedFont(font(), 16));
    box->contentLayout()->setContentsMargins(24, 24, 24, 24);
    box->contentLayout()->addWidget(m_emptyText);
    emptyColumn->addWidget(box);
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);

    m_list = new QListView(m_stack);
    m_list->setModel(m_vm->listModel());
    m_delegate = new StoredGatewayDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setSpacing(10); // 20 px between rows
    m_list->setFrameShape(QFrame::NoFrame);
    // Mouse tracking lets rows get the hover state the delegate paints while no button is held.
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(true);
    m_list->viewport()->setAutoFillBackground(false);
    // The page filters the list's key presses so Enter, F2 and Delete reach trigger before the
    // list handles them.
    m_list->installEventFilter(this);
    m_stack->addWidget(m_list);

    connect(m_delegate, &StoredGatewayDelegate::actionTriggered, this, &PasswordManagerPage::trigger);
    connect(m_back, &QToolButton::clicked, this, &PageBase::closeRequested);
    // Shown in the window (not in a sub-page frame), back returns to the settings page.
    connect(this, &PageBase::closeRequested, this, [this] {
        if (!SubPage::frameOf(this))
            emit pageRequested(MenuPageEnum::settings);
    });
    // Each button starts its coroutine detached. The coroutine then guards itself against the page
    // going away.
    connect(m_deleteAll, &QToolButton::clicked, this, [this] { runDetached(deleteAll()); });
    connect(m_export, &QToolButton::clicked, this, [this] { runDetached(exportPasswords()); });
    connect(m_import, &QToolButton::clicked, this, [this] { runDetached(importPasswords()); });
    // Every change reported by the view model re-runs bindState: the loading state, the MAC list,
    // and the current row.
    connect(m_vm, &PasswordManagerVm::changed, this, &PasswordManagerPage::bindState);
    icons::followPalette(this, [this] { updateIcons(); });
    bindTexts(this, [this] { retranslate(); });
    updateIcons();
    // bindState runs before reload, so the stack shows the state the view model has before the
    // load starts.
    bindState();
    reload();
}

PasswordManagerPage::~PasswordManagerPage()
{
    // Disposing the view model makes shown() false. Coroutines that resume after this point then
    // return without touching the page.
    m_vm->dispose();
}

void PasswordManagerPage::setFileChoosers(SaveFileChooser save, OpenFileChooser open)
{
    m_chooseSave = std::move(save);
    m_chooseOpen = std::move(open);
}

void PasswordManagerPage::retranslate()
{
    m_title->setText(L("Password Manager"));
    const auto name = [](QToolButton *button, const QString &text) {
        button->setToolTip(text);
        button->setAccessibleName(text);
    };
    name(m_back, L("Back"));
    name(m_deleteAll, L("Delete all passwords"));
    name(m_export, L("Export passwords"));
    name(m_import, L("Import passwords"));
    m_emptyText->setText(L("No stored Bluetooth passwords found."));
    m_list->setAccessibleName(L("Password Manager"));
    m_list->setAccessibleDescription(L("Enter: show password, F2: change password, Delete: remove password"));
    m_list->viewport()->update();
}

void PasswordManagerPage::updateIcons()
{
    const QColor color = iconColor(this);
    m_back->setIcon(password_icons::back(color));
    m_deleteAll->setIcon(password_icons::sweep(errorColor(this)));
    m_export->setIcon(password_icons::upload(color));
    m_import->setIcon(password_icons::download(color));
}

void PasswordManagerPage::bindState()
{
    if (m_vm->isLoading())
        m_stack->setCurrentIndex(0);
    else
        m_stack->setCurrentIndex(m_vm->macs().isEmpty() ? 1 : 2);
    // A keyboard user lands on the first row.
    if (!m_list->currentIndex().isValid() && m_list->model()->rowCount() > 0)
        m_list->selectionModel()->setCurrentIndex(m_list->model()->index(0, 0), QItemSelectionModel::NoUpdate);
}

void PasswordManagerPage::reload()
{
    runDetached(m_vm->load());
}

bool PasswordManagerPage::shown() const
{
    return !m_vm->isDisposed();
}

void PasswordManagerPage::trigger(int row, StoredGatewayDelegate::Action action)
{
    const QString mac = m_vm->listModel()->macAt(row);
    // A row that yields no MAC, for example when Enter is pressed with no current row, starts no
    // action.
    if (mac.isEmpty())
        return;
    switch (action) {
    case StoredGatewayDelegate::Action::show: runDetached(showPassword(mac)); break;
    case StoredGatewayDelegate::Action::change: runDetached(changePassword(mac)); break;
    case StoredGatewayDelegate::Action::remove: runDetached(removePassword(mac)); break;
    }
}

void PasswordManagerPage::keyPressEvent(QKeyEvent *event)
{
    // F5 reloads the list from anywhere on the page; other keys go to QWidget.
    if (event->key() == Qt::Key_F5) {
        reload();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PasswordManagerPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        // Without a current index, row is -1 and is passed on as is. trigger then acts only if
        // macAt gives a MAC for it.
        const int row = m_list->currentIndex().row();
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: trigger(row, StoredGatewayDelegate::Action::show); return true;
        case Qt::Key_F2: trigger(row, StoredGatewayDelegate::Action::change); return true;
        case Qt::Key_Delete: trigger(row, StoredGatewayDelegate::Action::remove); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PasswordManagerPage::resizeEvent(QResizeEvent *event)
{
    // The body keeps 16 px on each side and never goes below zero. A width of 500 gives 468, 1000
    // gives 750, and 20 gives 0.
    m_body->setFixedWidth(std::min(kBodyWidth, std::max(0, width() - 32)));
    QWidget::resizeEvent(event);
}

QCoro::Task<> PasswordManagerPage::showPassword(QString mac)
{
    // The QPointer becomes null if the page is destroyed while the coroutine waits, so every await
    // is followed by a check of self.
    QPointer<PasswordManagerPage> self(this);
    const std::optional<QString> password = co_await m_vm->passwordOf(mac);
    if (!self || !shown())
        co_return;
    // Both a missing password and an empty one get the same notice, and then no dialog opens.
    if (!password || password->isEmpty()) {
        NoticeWidget::show(this, L("No password stored for this device."));
        co_return;
    }
    // The dialog is parented through AuthDialog::parentFor rather than to the page itself.
    auto *dialog = new ShowPasswordDialog(mac, *password, AuthDialog::parentFor(this));
    co_await AuthDialog::run(dialog);
}

QCoro::Task<> PasswordManagerPage::changePassword(QString mac)
{
    QPointer<PasswordManagerPage> self(this);
    const std::optional<QString> current = co_await m_vm->storedPassword(mac);
    if (!self || !shown())
        co_return;
    // Held by a QPointer because the dialog can be destroyed while run() is awaited; it is read
    // only when still alive and accepted.
    QPointer<EditPasswordDialog> dialog = new EditPasswordDialog(mac, current.value_or(QString()), AuthDialog::parentFor(this));
    const std::optional<int> code = co_await AuthDialog::run(dialog);
    if (!dialog || code != QDialog::Accepted || !self)
        co_return;
    // The password is copied out before the next await, because the dialog may be gone after it.
    const QString password = dialog->password();
    // A device with no stored password opens the dialog with an empty field, and saving then
    // stores the new one.
    const bool ok = co_await m_vm->changePassword(mac, password);
    if (!self || !shown())
        co_return;
    NoticeWidget::show(this, ok ? L("Stored password updated.") : L("Stored password could not be updated."),
                       ok ? NoticeWidget::Kind::success : NoticeWidget::Kind::failure);
}

QCoro::Task<> PasswordManagerPage::removePassword(QString mac)
{
    QPointer<PasswordManagerPage> self(this);
    const QString title = L("Remove Stored Password");
    const QString question = L("Remove the stored password for %1?").arg(mac);
    const QString confirm = L("Remove");
    const QString cancel = QStringLiteral("Cancel");
    // Declining or closing the confirmation removes nothing.
    const bool yes = co_await AlertConfirm::ask(this, title, question, confirm, cancel);
    if (!yes || !self)
        co_return;
    const bool ok = co_await m_vm->removePassword(mac);
    if (!self || !shown())
        co_return;
    NoticeWidget::show(this, ok ? L("Stored password removed.") : L("Stored password could not be removed."),
                       ok ? NoticeWidget::Kind::success : NoticeWidget::Kind::failure);
}

QCoro::Task<> PasswordManagerPage::deleteAll()
{
    // Checked again here, because the coroutine could be started even where the button is hidden.
    if (!FeaturePolicy::isInternalEdition())
        co_return;
    QPointer<PasswordManagerPage> self(this);
    QPointer<AlertConfirmDialog> dialog = new AlertConfirmDialog(
        L("Delete all passwords"), L("Delete all stored Bluetooth passwords?"), L("Delete all"),
        QStringLiteral("Cancel"), AuthDialog::parentFor(this));
    // The destructive action in the theme's error colours.
    QPalette danger = dialog->confirmButton()->palette();
    danger.setColor(QPalette::Highlight, errorColor(this));
    danger.setColor(QPalette::HighlightedText, Qt::white);
    dialog->confirmButton()->setPalette(danger);
    const std::optional<int> code = co_await AuthDialog::run(dialog);
    // Only AlertConfirmDialog::Confirmed goes on; any other result, or an empty one, stops here.
    if (code != AlertConfirmDialog::Confirmed || !self)
        co_return;
    const bool ok = co_await m_vm->deleteAll();
    if (!self || !shown())
        co_return;
    NoticeWidget::show(this,
                       ok ? L("All stored passwords were deleted.")
                          : L("The stored passwords could not be completely deleted."),
                       ok ? NoticeWidget::Kind::success : NoticeWidget::Kind::failure);
}

QCoro::Task<> PasswordManagerPage::exportPasswords()
{
    QPointer<PasswordManagerPage> self(this);
    QPointer<PassphraseDialog> ask = new PassphraseDialog(PassphraseDialog::Purpose::exportBackup, AuthDialog::parentFor(this));
    const std::optional<int> code = co_await AuthDialog::run(ask);
    if (!ask || code != QDialog::Accepted || !self)
        co_return;
    // From here on every exit wipes this copy: a cancelled save dialog, a successful export, and a
    // failed one.
    QString passphrase = ask->passphrase();
    const QString title = L("Export passwords");
    const QString proposed = PasswordManagerVm::proposedFileName(QDate::currentDate());
    // m_chooseSave is the platform dialog unless setFileChoosers replaced it. An empty path means
    // the user cancelled.
    const QString path = co_await m_chooseSave(this, title, proposed);
    if (!self || path.isEmpty()) {
        passphrase.fill(QLatin1Char(' '));
        co_return;
    }
    // The loading dialog opens only after both the passphrase and the path are known, and closes
    // again whether the export succeeded or threw.
    LoadingDialog::show(this, L("Export passwords"));
    QString message;
    bool failed = false;
    try {
        co_await m_vm->exportBackup(path, passphrase);
        message = L("Password backup saved: %1").arg(QDir::toNativeSeparators(path));
    } catch (const std::exception &e) {
        failed = true;
        message = L("Password export failed: %1").arg(failureText(e));
    }
    passphrase.fill(QLatin1Char(' '));
    LoadingDialog::hide();
    if (self && shown())
        NoticeWidget::show(this, message, NoticeWidget::Kind::info,
                           failed ? std::chrono::seconds(6) : std::chrono::seconds(4));
}

QCoro::Task<> PasswordManagerPage::importPasswords()
{
    QPointer<PasswordManagerPage> self(this);
    const QString title = L("Import passwords");
    const QString path = co_await m_chooseOpen(this, title);
    if (!self || path.isEmpty())
        co_return;
    QString message;
    try {
        // The file is read inside the try, so a read error becomes the same failure notice as an
        // import error.
        const QByteArray text = PasswordManagerVm::readBackupFile(path);
        std::optional<QString> passphrase;
        // The passphrase is asked for only when the backup needs one. Otherwise nullopt is passed
        // to importBackup.
        if (PasswordManagerVm::needsPassphrase(text)) {
            QPointer<PassphraseDialog> ask =
                new PassphraseDialog(PassphraseDialog::Purpose::importBackup, AuthDialog::parentFor(this));
            const std::optional<int> code = co_await AuthDialog::run(ask);
            // Cancelling returns before the loading dialog is shown, so no hide call is needed on
            // this path.
            if (!ask || code != QDialog::Accepted || !self)
                co_return;
            passphrase = ask->passphrase();
        }
        LoadingDialog::show(this, L("Import passwords"));
        // The count importBackup returns is shown in the success notice.
        const int count = co_await m_vm->importBackup(text, passphrase);
        message = L("Imported %1 passwords.").arg(count);
    } catch (const std::exception &e) {
        message = L("Password import failed: %1").arg(failureText(e));
        // The reload runs only while the page exists, since the page is the parent of m_vm.
        if (self)
            runDetached(m_vm->load()); // entries saved before the failure stay saved
    }
    // Runs on success and on failure, after the try block has finished.
    LoadingDialog::hide();
    if (self && shown())
        NoticeWidget::show(this, message, NoticeWidget::Kind::info, std::chrono::seconds(5));
}
