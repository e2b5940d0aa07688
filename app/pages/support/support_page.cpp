/*
 * Builds the support page as a scroll area that holds one rounded card: the logo, three contact
 * rows, the remote-support button and a row of log-file buttons with an export progress bar.
 * Button clicks go to the view model, start the log-export coroutine or open the log file viewer
 * as a sub-page. The view model's exportingChanged and progressChanged signals drive the bar and
 * its text. Colours and icons are rebuilt from the palette at construction and on every palette
 * change, and placeCard resizes and realigns the card on every resize. Sending logs awaits the
 * export and then the ready notice, whose OK asks the view model to open the folder and the mail
 * program.
 */
#include "pages/support/support_page.h"

#include "pages/log_viewer/log_file_viewer.h"
#include "pages/support/support_icons.h"
#include "pages/support/support_page_vm.h"
#include "shared/app_scope.h"
#include "shared/app_config.h"
#include "shared/icons.h"

#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/progress_controls.h"
#include "qr_widgets/helpers/dialog_awaiter.h"
#include "qr_widgets/helpers/window_watch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Upper bound for the card's width; placeCard narrows the card below this on narrow pages.
constexpr int cardWidth = 600;
// Window width from which the card is centred vertically; below it the card sits at the top.
constexpr int centredFromWidth = 550;
// Fixed width of the bold label column, so the grey value boxes of every contact row start at the
// same x.
constexpr int labelColumnWidth = 80;

} // namespace

// The view model is parented to the page, so Qt deletes it with the page; it gets the scope's
// config manager, desktop opener and process launcher.
SupportPage::SupportPage(AppScope &scope, QWidget *parent)
    : PageBase(parent), m_scope(scope),
      m_vm(new SupportPageVm({scope.configManager(), scope.desktopOpener(), scope.processLauncher()}, this))
{
    setObjectName(QStringLiteral("supportPage"));
    setViewModel(m_vm);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // widgetResizable makes the host follow the viewport's size, so the alignment set on
    // m_hostLayout can centre the card inside the visible area.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("supportScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *host = new QWidget(m_scroll);
    host->setObjectName(QStringLiteral("supportHost"));
    m_hostLayout = new QVBoxLayout(host);
    m_hostLayout->setContentsMargins(16, 16, 16, 16);
    // buildCard must run before the connects below, because it creates the buttons, the bar and
    // the label they use.
    m_hostLayout->addWidget(buildCard(), 0, Qt::AlignHCenter);
    m_scroll->setWidget(host);
    layout->addWidget(m_scroll);

    // The connection's context is m_vm, so it ends with the view model; the bool result is dropped
    // because the view model reports its own failures.
    connect(m_quickSupport, &QPushButton::clicked, m_vm, [this] { m_vm->startQuickSupport(); });
    // sendLogFiles is a coroutine; runDetached lets it keep running after the click handler
    // returns.
    connect(m_sendLogs, &QPushButton::clicked, this, [this] { runDetached(sendLogFiles()); });
    connect(m_showLogs, &QPushButton::clicked, this, [this] { showLogFiles(); });
    connect(m_vm, &SupportPageVm::exportingChanged, this, &SupportPage::showExporting);
    connect(m_vm, &SupportPageVm::progressChanged, this, &SupportPage::showProgress);

    // followPalette only reacts to later palette changes, so the two calls after it apply the
    // current palette once.
    icons::followPalette(this, [this] {
        applyColors();
        applyIcons();
    });
    applyColors();
    applyIcons();
    // Starts in the idle state: Send enabled, bar and text hidden.
    showExporting(false);
    // Sizes the card once before the first resize event arrives.
    placeCard();
}

// Selectable so the user can copy the address, phone or mail. The label has no parent until
// greyBox puts it into a layout.
QLabel *SupportPage::valueLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAccessibleName(text);
    return label;
}

// Each box is recorded in m_greyBoxes; its object name is what the stylesheet that applyColors
// sets on the card matches, since a widget stylesheet also applies to its children.
QFrame *SupportPage::greyBox(QWidget *content)
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("supportGreyBox"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(content);
    m_greyBoxes.append(box);
    return box;
}

// The name label gets an 8 px top margin, matching greyBox's 8 px inner margin, so its text lines
// up with the first line inside the box; the box takes all remaining width (stretch 1).
QWidget *SupportPage::contactRow(const QString &label, QWidget *value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    auto *name = new QLabel(label, row);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setFixedWidth(labelColumnWidth);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    name->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(name, 0, Qt::AlignTop);
    layout->addWidget(greyBox(value), 1);
    return row;
}

// A Maximum vertical policy keeps the card no taller than its contents, which lets placeCard
// centre it vertically.
QWidget *SupportPage::buildCard()
{
    m_card = new QFrame;
    m_card->setObjectName(QStringLiteral("supportCard"));
    m_card->setMaximumWidth(cardWidth);
    m_card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);

    auto *logo = new QLabel(m_card);
    logo->setObjectName(QStringLiteral("supportLogo"));
    // Takes the logo asset from the shared app config when one exists, otherwise the bundled
    // default image.
    const QString logoPath = AppConfig::hasShared() ? assetResourcePath(AppConfig::shared().logoAsset)
                                                    : assetResourcePath(QStringLiteral("assets/images/logo_qr.png"));
    const QPixmap pixmap(logoPath);
    // A missing or unreadable image leaves the label empty but keeps its place in the layout.
    if (!pixmap.isNull())
        logo->setPixmap(pixmap.scaledToHeight(72, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(L("Logo"));
    layout->addWidget(logo);
    layout->addSpacing(20);

    layout->addWidget(contactRow(L("Address:"), valueLabel(m_vm->addressText())));
    layout->addWidget(contactRow(L("Phone:"), valueLabel(m_vm->phone())));
    layout->addWidget(contactRow(L("Email:"), valueLabel(m_vm->mail())));
    layout->addSpacing(10);

    m_quickSupport = new QPushButton(L("Start QuickSupport"), m_card);
    m_quickSupport->setObjectName(QStringLiteral("startQuickSupport"));
    m_quickSupport->setAccessibleName(m_quickSupport->text());
    m_quickSupport->setFixedWidth(300);
    m_quickSupport->setMinimumHeight(40);
    layout->addWidget(m_quickSupport, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    auto *logButtons = new QWidget;
    auto *buttons = new QVBoxLayout(logButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    m_sendLogs = new QPushButton(L("Send Log Files"), logButtons);
    m_sendLogs->setObjectName(QStringLiteral("sendLogFiles"));
    m_showLogs = new QPushButton(L("Show Log Files"), logButtons);
    m_showLogs->setObjectName(QStringLiteral("showLogFiles"));
    // Both log buttons get the same width and height, and their accessible name is their caption.
    for (QPushButton *button : {m_sendLogs, m_showLogs}) {
        button->setAccessibleName(button->text());
        button->setFixedWidth(200);
        button->setMinimumHeight(36);
        buttons->addWidget(button, 0, Qt::AlignLeft);
    }
    // While the export runs: a bar and how far it is.
    m_progressBar = new LinearProgressBar(logButtons);
    m_progressBar->setObjectName(QStringLiteral("exportProgress"));
    m_progressBar->setAccessibleName(L("Log export progress"));
    m_progressText = new QLabel(logButtons);
    m_progressText->setObjectName(QStringLiteral("exportProgressText"));
    m_progressText->setWordWrap(true);
    buttons->addWidget(m_progressBar);
    buttons->addWidget(m_progressText);
    // The log buttons and the progress widgets share one grey-box row, labelled like the contact
    // rows.
    layout->addWidget(contactRow(L("Log Files:"), logButtons));
    return m_card;
}

// Example: on a dark palette the highlight colour gets alpha 0.16, on a light one 0.10. HexArgb
// keeps that alpha in the colour string, so the card stays translucent. A single stylesheet on the
// card styles both the card and every grey box.
void SupportPage::applyColors()
{
    // The card carries a tint of the theme's highlight colour, the value boxes a
    // neutral grey that reads on a light and a dark theme.
    QColor tint = palette().color(QPalette::Highlight);
    tint.setAlphaF(isDarkPalette(palette()) ? 0.16 : 0.10);
    QColor grey = isDarkPalette(palette()) ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 20);
    m_card->setStyleSheet(QStringLiteral("#supportCard { background-color: %1; border-radius: 12px; }"
                                         "#supportGreyBox { background-color: %2; border-radius: 4px; }")
                              .arg(tint.name(QColor::HexArgb), grey.name(QColor::HexArgb)));
}

// Icons are drawn in the palette's ButtonText colour, so they match the button captions in both
// light and dark themes.
void SupportPage::applyIcons()
{
    const QColor color = palette().color(QPalette::ButtonText);
    m_quickSupport->setIcon(support_icons::supportAgent(color));
    m_sendLogs->setIcon(support_icons::send(color));
    m_showLogs->setIcon(support_icons::file(color));
}

void SupportPage::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first; placeCard then reads the new width().
    QWidget::resizeEvent(event);
    placeCard();
}

// The vertical choice uses the window's width, while the card's width uses the page's. Example: a
// page 500 wide with 16 + 16 margins gives min(600, 468) = 468; a page 20 wide gives -12, clamped
// to 0.
void SupportPage::placeCard()
{
    // Centred in the page on a wide window, at the top centre on a narrow one.
    const Qt::Alignment vertical = appWindowWidth(this) >= centredFromWidth ? Qt::AlignVCenter : Qt::AlignTop;
    m_hostLayout->setAlignment(m_card, Qt::AlignHCenter | vertical);
    // 600 wide, or the page's width on a narrower window.
    const QMargins margins = m_hostLayout->contentsMargins();
    m_card->setFixedWidth(std::max(0, std::min(cardWidth, width() - margins.left() - margins.right())));
}

// Disabling Send while the export runs stops a second run from being started from the page. When
// the bar appears it is filled at once with the current value rather than left showing an old one.
void SupportPage::showExporting(bool exporting)
{
    m_sendLogs->setEnabled(!exporting);
    m_progressBar->setVisible(exporting);
    m_progressText->setVisible(exporting);
    if (exporting)
        showProgress(m_vm->progress());
}

// Example: progress 0.427 becomes qRound(42.7) = 43, shown as "Packing log files... 43 %".
void SupportPage::showProgress(double progress)
{
    m_progressBar->setFraction(progress);
    m_progressText->setText(L("Packing log files... %1 %").arg(qRound(progress * 100)));
}

// m_viewer is a QPointer, so this returns nullptr once the viewer has been destroyed.
LogFileViewer *SupportPage::logFileViewer() const
{
    return m_viewer;
}

// While a viewer is still alive, repeated clicks return it instead of stacking another one.
LogFileViewer *SupportPage::showLogFiles()
{
    if (m_viewer)
        return m_viewer;
    m_viewer = new LogFileViewer(m_scope.desktopOpener());
    // The open runs detached; the page does not wait for the sub-page to close.
    runDetached(openViewer(this, m_viewer));
    return m_viewer;
}

// Static and given a QPointer, so after the await it touches the page only if the page still
// exists. The open task is created first so the viewer can take focus before the await; once the
// task completes, focus goes back to the Show button.
QCoro::Task<> SupportPage::openViewer(QPointer<SupportPage> self, LogFileViewer *viewer)
{
    QCoro::Task<> shown = SubPage::open(self, viewer, L("Log Files"));
    viewer->setFocus(Qt::OtherFocusReason);
    co_await std::move(shown);
    if (self)
        self->m_showLogs->setFocus(Qt::OtherFocusReason);
}

// The connection copies the folder of logFilesReady into a local; it is removed after the export.
// An empty folder means no success signal came (a failure or a refused run), so no notice is
// shown.
QCoro::Task<> SupportPage::sendLogFiles()
{
    QPointer<SupportPage> self(this);
    QString folder;
    auto ready = connect(m_vm, &SupportPageVm::logFilesReady, this, [&folder](const QString &f) { folder = f; });
    co_await m_vm->sendLogFiles();
    // If the page died during the export, its members are gone; the connection went with it,
    // because `this` was its context.
    if (!self)
        co_return;
    disconnect(ready);
    if (!folder.isEmpty()) {
        QCoro::Task<> ready = showReady(folder);
        co_await std::move(ready);
    }
}

// The dialog deletes itself on close; open() returns at once and DialogFinished is awaited. self
// is checked afterwards because the page may be destroyed while the notice is open.
QCoro::Task<> SupportPage::showReady(QString folder)
{
    QPointer<SupportPage> self(this);
    auto *dialog = new AlertInfoDialog(
        L("The log files have been saved to:\n\n%1\n\nYou can attach and send them using your email client.").arg(folder),
        L("Log Files Ready"), this);
    dialog->setObjectName(QStringLiteral("logFilesReadyDialog"));
    dialog->okButton()->setText(L("OK"));
    dialog->okButton()->setAccessibleName(L("OK"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const std::optional<int> result = co_await DialogFinished(dialog);
    // "OK" goes on to the folder and the mail; Escape only closes the notice.
    if (!self || result != QDialog::Accepted)
        co_return;
    // Reached only through Accepted, i.e. the OK button.
    m_vm->openLogFolderAndMail();
}

