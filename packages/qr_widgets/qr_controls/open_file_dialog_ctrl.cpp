/*
 * Builds a card that holds a one-line elided path label and a filled button, and runs the
 * open-file flow. The button starts the pickFile coroutine, which keeps at most one dialog open
 * per control and awaits its answer, then hands a non-empty choice to acceptFile. acceptFile
 * checks the extension. On success it stores the file's folder in a process-wide optional shared
 * by every instance, updates the shown path and emits fileSelected. retranslate refreshes the
 * label text and tool tip on language change and after each path change; relayout rebuilds the
 * body's box layout when the orientation changes.
 */
#include "qr_widgets/qr_controls/open_file_dialog_ctrl.h"

#include "qr_widgets/common/text_common.h"
#include "qr_widgets/helpers/dialog_awaiter.h"
#include "qr_widgets/helpers/notice.h"

#include "global_logger/global_logger.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QVBoxLayout>

namespace {
std::optional<QString> &sharedLastFolder()
{
    // A function-local static: one value for all choosers, empty until a first file is accepted,
    // and initialised on first use.
    static std::optional<QString> folder;
    return folder;
}
} // namespace

OpenFileDialogCtrl::OpenFileDialogCtrl(const QString &buttonCaption, const QStringList &allowedExtensions,
                                       std::optional<QString> initialPath, bool vertical, QWidget *parent)
    : CardCommon(nullptr, parent), m_allowed(allowedExtensions), m_path(initialPath), m_vertical(vertical)
{
    setContentPadding(8);
    m_body = new QWidget(this);
    contentLayout()->addWidget(m_body);
    m_pathText = new ElidedLabel(QString(), m_body);
    m_pathText->setWordWrap(false);
    m_pathText->setMaxLines(1);
    // An Ignored horizontal policy lets the label shrink below its text width, so elision takes
    // over instead of the path widening the card.
    m_pathText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont f = m_pathText->font();
    f.setPixelSize(14);
    m_pathText->setFont(f);
    m_button = new ButtonFilledCommon(buttonCaption, m_body);
    m_button->setLeadingIcon(CommonIcon::FolderOpen);
    // The coroutine is started detached: the click handler returns at once while the dialog stays
    // open.
    connect(m_button, &QAbstractButton::clicked, this, [this] { runDetached(pickFile()); });
    connect(&AppLocalizations::instance(), &AppLocalizations::languageChanged, this, &OpenFileDialogCtrl::retranslate);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    relayout();
    retranslate();
}

void OpenFileDialogCtrl::relayout()
{
    // A widget holds at most one layout, so the old one is deleted first. The label and button
    // remain children of m_body and are added to the new layout.
    delete m_body->layout();
    QBoxLayout *layout = m_vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(m_body))
                                    : static_cast<QBoxLayout *>(new QHBoxLayout(m_body));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(m_vertical ? 10 : 8);
    layout->addWidget(m_pathText, 1);
    // In the vertical arrangement the button is left-aligned, so it keeps its own width instead of
    // spanning the row.
    layout->addWidget(m_button, 0, m_vertical ? Qt::AlignLeft : Qt::Alignment());
}

void OpenFileDialogCtrl::retranslate()
{
    m_pathText->setText(shownText());
    // The tool tip shows the full path that elision may cut; it is empty when no path is set.
    m_pathText->setToolTip(m_path.value_or(QString()));
}

QString OpenFileDialogCtrl::shownText() const
{
    // An empty string counts as no path and shows the localized placeholder.
    return m_path && !m_path->isEmpty() ? *m_path : L("No file selected");
}

void OpenFileDialogCtrl::showPath(const std::optional<QString> &path)
{
    // Setting an equal value, including nullopt over nullopt, does not touch the label.
    if (path == m_path)
        return;
    m_path = path;
    retranslate();
}

void OpenFileDialogCtrl::setEnabledFlag(bool enabled)
{
    // Only the button is disabled. pickFile checks the same state, so a call from code is refused
    // too.
    m_button->setEnabled(enabled);
}

void OpenFileDialogCtrl::setVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    m_vertical = vertical;
    relayout();
}

void OpenFileDialogCtrl::setButtonCaption(const QString &caption)
{
    m_button->setText(caption);
    // updateGeometry makes the layout re-measure the button for the new caption.
    m_button->updateGeometry();
}

void OpenFileDialogCtrl::setAllowedExtensions(const QStringList &extensions)
{
    // The new list applies to later checks and to the filter of the next dialog opened.
    m_allowed = extensions;
}

bool OpenFileDialogCtrl::extensionAllowed(const QString &path, const QStringList &allowedExtensions)
{
    if (allowedExtensions.isEmpty())
        return true;
    // Only the file's suffix is lower-cased; list entries are compared as given. "curve.CSV"
    // passes for {"csv"}, while "noext" has an empty suffix and fails.
    return allowedExtensions.contains(QFileInfo(path).suffix().toLower());
}

std::optional<QString> OpenFileDialogCtrl::lastFolder()
{
    return sharedLastFolder();
}

void OpenFileDialogCtrl::resetLastFolder()
{
    sharedLastFolder().reset();
}

QCoro::Task<> OpenFileDialogCtrl::pickFile()
{
    if (!m_button->isEnabled())
        co_return;
    // A second request while a dialog is open brings that dialog to the front instead of opening
    // another.
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        co_return;
    }
    // The guard turns null if this control is deleted while the coroutine is suspended on the
    // dialog.
    QPointer<OpenFileDialogCtrl> self(this);
    // The dialog is parented to the top-level window and titled with the button caption.
    QPointer<QFileDialog> dialog = new QFileDialog(window(), m_button->text());
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (sharedLastFolder())
        dialog->setDirectory(*sharedLastFolder());
    if (!m_allowed.isEmpty()) {
        QStringList patterns;
        for (const QString &ext : m_allowed)
            patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
        dialog->setNameFilter(m_button->text() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                              QStringLiteral(")"));
    }
    // Held in a QPointer, so fileDialog() answers null once the dialog object is destroyed.
    m_dialog = dialog;
    // The coroutine suspends here until the dialog finishes. An empty result is treated as no
    // choice.
    const QString chosen = co_await FileChosen(dialog);
    // A chooser removed while its dialog was open does nothing more.
    if (!self || chosen.isEmpty())
        co_return;
    acceptFile(chosen);
}

bool OpenFileDialogCtrl::acceptFile(const QString &path)
{
    if (!extensionAllowed(path, m_allowed)) {
        // A refused file is logged and announced, and the shown path and shared folder stay
        // unchanged.
        GlobalLogger::info(QStringLiteral("Refused file of another type: ") + path);
        NoticeWidget::show(this, L("Invalid file type. Allowed: ") + m_allowed.join(QStringLiteral(", ")),
                           NoticeWidget::Kind::failure, std::chrono::seconds(3));
        return false;
    }
    // The folder is stored before the signal is emitted, so slots already see the new last folder.
    sharedLastFolder() = QFileInfo(path).absolutePath();
    m_path = path;
    retranslate();
    emit fileSelected(path);
    return true;
}
