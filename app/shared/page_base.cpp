/*
 * Links a page widget to its view model, and gives pages shared ways to open sub-pages and show
 * common dialogs. setViewModel routes the model's failed signal to showFailure. The first
 * showEvent starts the model and then calls onFirstShow, and the destructor disposes it. SubPage
 * puts a page in a modal dialog that is deleted on close, and frameOf recognises that dialog by
 * its object name. DisconnectedView and TimeoutQuestion build the shared disconnected view and
 * time-out question.
 */
#include "shared/page_base.h"

#include "shared/texts.h"

#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/common_icons.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/helpers/dialog_awaiter.h"

#include <QDialog>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

PageBase::PageBase(QWidget *parent) : QWidget(parent) {}

PageBase::~PageBase()
{
    // The view model is usually a child of this page, and children are deleted only after this
    // body runs, so it is still alive here. The QPointer is null if the model was deleted earlier.
    if (m_vm)
        m_vm->dispose();
}

void PageBase::setViewModel(PageViewModel *vm)
{
    m_vm = vm;
    if (!vm)
        return;
    // A view model that already has an owner keeps it; only an unowned one becomes the page's
    // child.
    if (!vm->parent())
        vm->setParent(this);
    connect(vm, &PageViewModel::failed, this,
            [this](const QString &title, const QString &message) { showFailure(this, title, message); });
}

void PageBase::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // showEvent fires every time the page is shown again, but only the first one starts the model.
    if (m_shown)
        return;
    m_shown = true;
    if (m_vm)
        m_vm->start();
    onFirstShow();
}

void PageBase::showFailure(QWidget *context, const QString &title, const QString &message)
{
    // Not awaited: the caller goes on at once while the dialog is open.
    runDetached(AlertInfo::show(context, message, title));
}

namespace {

// The marker that frameOf() looks for on a page's parent.
const char *const kFrameName = "subPageFrame";

} // namespace

QCoro::Task<> SubPage::open(QWidget *context, PageBase *page, QString title)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *made = new QDialog(window);
    QPointer<QDialog> frame = made;
    frame->setObjectName(QLatin1String(kFrameName));
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(title);
    frame->setModal(true);
    // Example: an 800x600 window gives a 720x520 frame, and a 300x300 window gives the minimum
    // 360x400.
    if (window)
        frame->resize(std::max(360, window->width() - 80), std::max(400, window->height() - 80));
    auto *layout = new QVBoxLayout(made);
    layout->setContentsMargins(0, 0, 0, 0);
    // The page becomes the dialog's child, so WA_DeleteOnClose deletes the page together with the
    // frame.
    page->setParent(made);
    layout->addWidget(page);
    // accept() closes the frame, which then deletes itself and the page.
    QObject::connect(page, &PageBase::closeRequested, made, &QDialog::accept);
    made->open();
    co_await DialogFinished(made);
}

QWidget *SubPage::frameOf(const PageBase *page)
{
    QWidget *parent = page ? page->parentWidget() : nullptr;
    // Only a parent named as the frame counts. A page embedded anywhere else gives nullptr.
    return parent && parent->objectName() == QLatin1String(kFrameName) ? parent : nullptr;
}

DisconnectedView::DisconnectedView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("disconnectedView"));
    const QColor grey(0x9e, 0x9e, 0x9e);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    layout->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    // The pixmap is drawn once, at the device pixel ratio of construction time.
    m_icon->setPixmap(commonIconPixmap(CommonIcon::LinkOff, grey, 48, devicePixelRatioF()));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("disconnectedText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    QFont font = m_text->font();
    font.setPixelSize(22);
    m_text->setFont(font);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, grey);
    m_text->setPalette(palette);
    layout->addWidget(m_icon);
    layout->addSpacing(12);
    layout->addWidget(m_text);
    layout->addStretch(1);
    bindTexts(this, [this] { refresh(); });
}

void DisconnectedView::refresh()
{
    // The accessible name is taken from the label, so both are in the same language.
    m_text->setText(L("Disconnected"));
    setAccessibleName(m_text->text());
}

QString TimeoutQuestion::text()
{
    // A fixed English string with no L() lookup.
    return QStringLiteral("It is not possible to read data from sensor. Disconnect ?");
}

QCoro::Task<std::optional<bool>> TimeoutQuestion::ask(QWidget *context, QPointer<AlertConfirmDialog> *shown)
{
    // Parented to the window: it stays when the page that asked goes, whose answer
    // then only ends the question.
    QWidget *window = context ? context->window() : nullptr;
    // A QPointer, so the check after the co_await sees whether the dialog was deleted while open.
    QPointer<AlertConfirmDialog> dialog =
        new AlertConfirmDialog(QString(), text(), QStringLiteral("Yes"), QStringLiteral("No"), window);
    dialog->setObjectName(QStringLiteral("timeoutQuestion"));
    if (shown)
        *shown = dialog;
    dialog->open();
    const std::optional<int> code = co_await DialogFinished(dialog);
    // Deleted here only if it still exists; nothing deletes it on close.
    if (dialog)
        dialog->deleteLater();
    if (!code)
        co_return std::nullopt;
    // Only Confirmed counts as Yes. Any other result code, including a rejection, gives false.
    co_return *code == AlertConfirmDialog::Confirmed;
}
