/*
 * Builds the norm-curve writer form: a CSV picker, a binary image picker, an info label, a
 * progress bar and four transfer buttons, all driven by FacNormcurveWriterVm001. Every changed
 * signal re-runs render, which reads the view model's state into the widgets. Button clicks start
 * view model coroutines detached. Read and verify results open NormcurveSensorReadDialog, which
 * parses the CSV text into a point table and can save it. An event filter on the form, its window
 * and the progress bar switches the button grid between narrow and wide and refits the progress
 * bar's height.
 */
#include "pages/factory/fac_normcurve_writer_view001.h"

#include "qr_widgets/helpers/window_watch.h"

#include "pages/factory/fac_normcurve_writer_vm001.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/progress_controls.h"
#include "qr_widgets/helpers/dialog_awaiter.h"
#include "qr_widgets/helpers/notice.h"
#include "qr_widgets/qr_controls/open_file_dialog_ctrl.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The answer given to the replace question once the form no longer exists.
QCoro::Task<bool> keepTheFile()
{
    co_return false;
}

// init, and anything not listed, shows as no result on the progress bar.
ProgressResultState resultOf(UpdateState state)
{
    switch (state) {
    case UpdateState::ok:
        return ProgressResultState::ok;
    case UpdateState::nok:
        return ProgressResultState::nok;
    case UpdateState::init:
        break;
    }
    return ProgressResultState::unknown;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Buttons

NormcurveActionButton::NormcurveActionButton(const QString &caption, Style style, QWidget *parent)
    : ButtonFilledCommon(caption, parent), m_style(style)
{
    // The caption doubles as the accessible name.
    setAccessibleName(caption);
}

void NormcurveActionButton::paintEvent(QPaintEvent *event)
{
    // Filled buttons are painted wholly by the base class; outlined and tonal ones are painted
    // here.
    if (m_style == Style::filled) {
        ButtonFilledCommon::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QColor primary = enabled ? primaryColor(this) : disabledColor(this);
    // The half-pixel inset puts a 1 px pen on pixel centres so the border is not cut at the
    // widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height rounds both ends into a pill.
    const double radius = r.height() / 2.0;
    QColor background = m_style == Style::tonal ? primary : QColor(Qt::transparent);
    // Tonal fills use the primary colour at 22% opacity, or 12% when disabled.
    if (m_style == Style::tonal)
        background.setAlphaF(enabled ? 0.22 : 0.12);
    // Pressed is 10% darker and hover 10% lighter for tonal buttons. Outlined buttons get primary
    // at alpha 40 or 20 of 255 over their transparent fill.
    if (enabled && isDown())
        background = m_style == Style::tonal ? background.darker(110) : QColor(primary.red(), primary.green(), primary.blue(), 40);
    else if (enabled && underMouse())
        background = m_style == Style::tonal ? background.lighter(110) : QColor(primary.red(), primary.green(), primary.blue(), 20);
    p.setBrush(background);
    // Only outlined buttons draw a border, in the outline colour when enabled and in the disabled
    // colour otherwise.
    p.setPen(m_style == Style::outlined ? QPen(enabled ? outlineColor(this) : primary, 1.0) : Qt::NoPen);
    p.drawRoundedRect(r, radius, radius);
    // The focus ring is inset by 3 px with its radius reduced by the same amount, so it runs
    // parallel to the outer shape.
    if (hasFocus() && enabled) {
        p.setPen(QPen(primary, 1.5, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(3, 3, -3, -3), radius - 3, radius - 3);
    }
    p.setPen(primary);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---------------------------------------------------------------------------------------------
// The sensor-read dialog

NormcurveSensorReadDialog::NormcurveSensorReadDialog(NormcurveSensorReadResult result, QWidget *parent)
    : FramedDialog(parent), m_result(std::move(result))
{
    setWindowTitle(QStringLiteral("NormCurve — Sensor-Daten"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    // The title also in the dialog, as the shared dialogs show theirs.
    auto *title = new QLabel(windowTitle(), this);
    title->setFont(sizedFont(title->font(), 18, QFont::Medium));
    layout->addWidget(title);

    const NormcurveBinaryInfo &info = m_result.info;
    // One bold line of items separated by three spaces; an empty gas shows as "-".
    m_info = new QLabel(QStringList({QStringLiteral("✓"), QStringLiteral("%1 B").arg(info.fileSize),
                                     QStringLiteral("CRC ") + info.crcText, QStringLiteral("v") + info.versionText,
                                     QStringLiteral("Var: ") + info.variant,
                                     QStringLiteral("Gas: ") + (info.gas.isEmpty() ? QStringLiteral("-") : info.gas)})
                            .join(QStringLiteral("   ")),
                        this);
    QFont bold = m_info->font();
    bold.setBold(true);
    m_info->setFont(bold);
    m_info->setWordWrap(true);
    // The fixed width makes the word wrap break at 360 px.
    m_info->setFixedWidth(contentWidth);
    layout->addWidget(m_info);

    // The three columns are the 1-based point number, velocity and power.
    m_rows = new QStandardItemModel(0, 3, this);
    m_rows->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("vel [m/s]"), QStringLiteral("pwr [W]")});
    const QList<QStringList> data = parseCsvData(m_result.csvText);
    for (qsizetype i = 0; i < data.size(); ++i) {
        QList<QStandardItem *> row;
        // parseCsvData keeps only two-field lines, so at(0) and at(1) are in range.
        row << new QStandardItem(QString::number(i + 1)) << new QStandardItem(formatTableValue(data[i].at(0)))
            << new QStandardItem(formatTableValue(data[i].at(1)));
        for (QStandardItem *item : row) {
            item->setEditable(false);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        m_rows->appendRow(row);
    }
    m_table = new QTableView(this);
    m_table->setModel(m_rows);
    m_table->setAccessibleName(QStringLiteral("Norm curve points"));
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // The first two columns take 50 and 140 px, and the power column stretches over the rest.
    m_table->setColumnWidth(0, 50);
    m_table->setColumnWidth(1, 140);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setFixedWidth(contentWidth);
    m_table->setMinimumHeight(300);
    // Stretch factor 1 gives the table any extra height of the dialog.
    layout->addWidget(m_table, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new NormcurveActionButton(QStringLiteral("Close"), NormcurveActionButton::Style::outlined, this);
    m_save = new NormcurveActionButton(QStringLiteral("Save as CSV"), NormcurveActionButton::Style::filled, this);
    buttons->addWidget(m_close);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // Saving runs detached, so the click returns while the file dialog is open.
    connect(m_save, &QPushButton::clicked, this, [this] { runDetached(saveAsCsv()); });
}

QList<QStringList> NormcurveSensorReadDialog::parseCsvData(const QString &csvText)
{
    QList<QStringList> rows;
    // Trimming each piece also removes the carriage return of CRLF lines.
    for (const QString &raw : csvText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // The header is skipped only when it is exactly "vel,pwr" after trimming.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line == QLatin1String("vel,pwr"))
            continue;
        const QStringList fields = line.split(QLatin1Char(','));
        // Lines with any other field count are dropped silently: "1.5,20" stays, "1,2,3" goes. The
        // fields themselves are not trimmed here.
        if (fields.size() == 2)
            rows.append(fields);
    }
    return rows;
}

QString NormcurveSensorReadDialog::formatTableValue(const QString &text)
{
    // Matches an optional sign, digits with an optional fraction or a bare fraction, and an
    // optional exponent: "1.", ".5" and "-3e2" match, "" and "abc" do not. It is compiled once.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    // Text that is not a number comes back untrimmed.
    if (!number.match(trimmed).hasMatch())
        return text;
    // The number passes through float before formatting, so it shows with the same precision and
    // format as the CSV export.
    return NormcurveFile::formatCsvFloat(static_cast<float>(trimmed.toDouble()));
}

QCoro::Task<> NormcurveSensorReadDialog::saveAsCsv()
{
    // The pointer turns null if the dialog is destroyed while the file dialog is awaited.
    const QPointer<NormcurveSensorReadDialog> self(this);
    auto *dialog = new QFileDialog(this, QStringLiteral("Save Normcurve CSV File"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("CSV (*.csv *.CSV)"));
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    if (const std::optional<QString> folder = OpenFileDialogCtrl::lastFolder())
        dialog->setDirectory(*folder);
    dialog->selectFile(m_result.suggestedFileName);
    const QString chosen = co_await FileChosen(dialog);
    // An empty path means the choice was cancelled.
    if (!self || chosen.isEmpty())
        co_return;
    saveTo(chosen);
}

bool NormcurveSensorReadDialog::saveTo(const QString &path)
{
    try {
        // A throwing save ends in a failure notice and false instead of propagating.
        FacNormcurveWriterService001::saveCsvText(path, m_result.csvText);
    } catch (const std::exception &e) {
        NoticeWidget::show(this, QStringLiteral("Saving CSV failed: ") + errorText(e), NoticeWidget::Kind::failure);
        return false;
    }
    NoticeWidget::show(this, QStringLiteral("CSV saved: ") + path, NoticeWidget::Kind::success);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The form

FacNormcurveWriterView001::FacNormcurveWriterView001(CommunicationService &comserv, QWidget *parent)
    : QWidget(parent), m_vm(new FacNormcurveWriterVm001(comserv, this))
{
    // The lambda holds a QPointer, not this, so a question asked after the form is gone is
    // answered by keepTheFile.
    m_vm->setReplaceQuestion([guard = QPointer<FacNormcurveWriterView001>(this)](QString path) {
        return guard ? guard->askReplace(std::move(path)) : keepTheFile();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_csvPicker = new OpenFileDialogCtrl(QStringLiteral("Open Normcurve CSV File"), {QStringLiteral("csv")});
    m_csvPicker->button()->setAccessibleName(QStringLiteral("Open Normcurve CSV File"));
    // Each chosen CSV file is handed to the view model detached, without waiting.
    connect(m_csvPicker, &OpenFileDialogCtrl::fileSelected, this,
            [this](const QString &path) { runDetached(m_vm->setFile(path)); });
    layout->addWidget(new GroupBoxCommon(QStringLiteral("Normcurve CSV File"), m_csvPicker, this));

    // Holds the binary picker, inserted later by renderBinaryPicker, above the info label.
    m_binaryContent = new QWidget;
    auto *binaryLayout = new QVBoxLayout(m_binaryContent);
    binaryLayout->setContentsMargins(0, 0, 0, 0);
    m_info = new QLabel(m_binaryContent);
    m_info->setWordWrap(true);
    m_info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    binaryLayout->addWidget(m_info);
    m_binaryBox = new GroupBoxCommon(QStringLiteral("Generated Binary File"), m_binaryContent, this);
    layout->addWidget(m_binaryBox);

    auto *transfer = new QWidget;
    auto *transferLayout = new QVBoxLayout(transfer);
    transferLayout->setContentsMargins(0, 0, 0, 0);
    transferLayout->setSpacing(12);
    m_progress = new ProgressBarCommon(transfer);
    // Resize events of the bar reach eventFilter, which refits its height.
    m_progress->installEventFilter(this);
    transferLayout->addWidget(m_progress);
    m_write = new NormcurveActionButton(QStringLiteral("Write"), NormcurveActionButton::Style::filled, transfer);
    m_read = new NormcurveActionButton(QStringLiteral("Read"), NormcurveActionButton::Style::outlined, transfer);
    m_restart = new NormcurveActionButton(QStringLiteral("Restart"), NormcurveActionButton::Style::outlined, transfer);
    m_verify = new NormcurveActionButton(QStringLiteral("Write + Read + Verify"), NormcurveActionButton::Style::tonal,
                                         transfer);
    // The grid stays empty here; relayout places the buttons.
    m_buttons = new QGridLayout;
    m_buttons->setHorizontalSpacing(8);
    m_buttons->setVerticalSpacing(8);
    transferLayout->addLayout(m_buttons);
    layout->addWidget(new GroupBoxCommon(QStringLiteral("Transfer"), transfer, this));
    layout->addStretch(1);

    connect(m_write, &QPushButton::clicked, this, [this] { runDetached(m_vm->startUpload()); });
    connect(m_read, &QPushButton::clicked, this, [this] { runDetached(read()); });
    connect(m_restart, &QPushButton::clicked, this, [this] { runDetached(m_vm->restartSensor()); });
    connect(m_verify, &QPushButton::clicked, this, [this] { runDetached(writeReadVerify()); });
    // Every view model change re-renders the whole form.
    connect(m_vm, &FacNormcurveWriterVm001::changed, this, &FacNormcurveWriterView001::render);

    // Catches this widget's ParentChange and Show events to reattach the window and relayout.
    installEventFilter(this);
    // relayout runs first so m_narrow is set before render builds the binary picker with it; the
    // empty grid forces the first placement.
    relayout();
    render();
    // init runs at construction, while start waits for the first show.
    runDetached(m_vm->init());
}

FacNormcurveWriterView001::~FacNormcurveWriterView001()
{
    // The view model is a child of the form and is deleted after this body; dispose runs before
    // that.
    m_vm->dispose();
}

void FacNormcurveWriterView001::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_started keeps start to the first show only.
    if (!m_started) {
        m_started = true;
        m_vm->start();
    }
}

void FacNormcurveWriterView001::attachWindow()
{
    followWindow(this, m_window);
}

bool FacNormcurveWriterView001::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A new parent or a show can mean a different window, so the window is followed again and the
    // buttons relaid.
    if (watched == this && (type == QEvent::ParentChange || type == QEvent::Show)) {
        attachWindow();
        relayout();
    } else if (watched == m_window && type == QEvent::Resize) {
        relayout();
    } else if (watched == m_progress && type == QEvent::Resize) {
        fitProgress();
    }
    // Events are always passed on and never consumed.
    return QWidget::eventFilter(watched, event);
}

void FacNormcurveWriterView001::relayout()
{
    const bool narrow = window()->width() < narrowBelow;
    // Nothing moves unless the mode changed, except on the first call, when the grid is still
    // empty.
    if (narrow == m_narrow && m_buttons->count() > 0)
        return;
    m_narrow = narrow;
    // The buttons are taken out and put back; removeWidget keeps the widgets themselves.
    for (QWidget *button : {static_cast<QWidget *>(m_write), static_cast<QWidget *>(m_read),
                            static_cast<QWidget *>(m_restart), static_cast<QWidget *>(m_verify)})
        m_buttons->removeWidget(button);
    // Clears the stretch of columns 0 to 4, which covers both arrangements.
    for (int c = 0; c < 5; ++c)
        m_buttons->setColumnStretch(c, 0);
    if (narrow) {
        // "Write", "Read", "Restart" in a row, "Write + Read + Verify" below them.
        m_buttons->addWidget(m_write, 0, 0);
        m_buttons->addWidget(m_read, 0, 1);
        m_buttons->addWidget(m_restart, 0, 2);
        // Verify spans the three columns under the first row, and those columns share the width
        // equally.
        m_buttons->addWidget(m_verify, 1, 0, 1, 3);
        for (int c = 0; c < 3; ++c)
            m_buttons->setColumnStretch(c, 1);
    } else {
        m_buttons->addWidget(m_write, 0, 0);
        m_buttons->addWidget(m_read, 0, 1);
        m_buttons->addWidget(m_restart, 0, 2);
        m_buttons->addWidget(m_verify, 0, 3);
        // Wide: four buttons at natural width, with the empty column 4 taking the extra width so
        // they sit left.
        m_buttons->setColumnStretch(4, 1);
    }
    m_csvPicker->setVertical(narrow);
    // The binary picker does not exist yet during the constructor's call.
    if (m_binaryPicker)
        m_binaryPicker->setVertical(narrow);
}

void FacNormcurveWriterView001::renderBinaryPicker()
{
    // Made anew when the image path changes, so it shows an image just made from a CSV file.
    if (m_binaryPicker && m_shownBinaryPath == m_vm->binaryPath())
        return;
    m_shownBinaryPath = m_vm->binaryPath();
    // The old picker may be the one whose choice led here: it goes once its signal is over.
    if (m_binaryPicker) {
        // Hidden and unparented so it leaves the layout at once; deleteLater waits until its
        // signal has returned.
        m_binaryPicker->hide();
        m_binaryPicker->setParent(nullptr);
        m_binaryPicker->deleteLater();
    }
    // The new picker starts with the current path and narrow state.
    m_binaryPicker = new OpenFileDialogCtrl(QStringLiteral("Open Normcurve Binary File"), {QStringLiteral("bin")},
                                            m_shownBinaryPath, m_narrow, m_binaryContent);
    m_binaryPicker->button()->setAccessibleName(QStringLiteral("Open Normcurve Binary File"));
    connect(m_binaryPicker, &OpenFileDialogCtrl::fileSelected, this,
            [this](const QString &path) { runDetached(m_vm->setBinaryFile(path)); });
    static_cast<QVBoxLayout *>(m_binaryContent->layout())->insertWidget(0, m_binaryPicker);
}

void FacNormcurveWriterView001::render()
{
    // Runs first so m_binaryPicker is non-null before it is used below.
    renderBinaryPicker();
    const bool busy = m_vm->busy();
    m_csvPicker->setEnabledFlag(!busy);
    m_binaryPicker->setEnabledFlag(!busy);

    // Red failure text, or the green items of the image the line names.
    if (!m_vm->binaryError().isEmpty()) {
        m_info->setText(m_vm->binaryError());
        // Colours come in as "#rrggbb" names in a style sheet.
        m_info->setStyleSheet(QStringLiteral("color: %1;").arg(errorColor(this).name()));
        m_info->show();
    } else if (const QStringList items = m_vm->binaryInfoItems(); !items.isEmpty()) {
        m_info->setText(m_vm->binaryInfoSource() + QStringLiteral(":   ") + items.join(QStringLiteral("   ")));
        m_info->setStyleSheet(QStringLiteral("color: %1;").arg(okColor(this).name()));
        m_info->show();
    } else {
        m_info->clear();
        m_info->hide();
    }

    m_progress->setPercent(m_vm->progress());
    m_progress->setStatusText(m_vm->message());
    m_progress->setBlinking(busy);
    m_progress->setResult(resultOf(m_vm->state()));
    // A new status text can change its line count, so the height is refitted.
    fitProgress();

    // Write and verify both depend on canWrite; read and restart only need the view model to be
    // idle.
    m_write->setEnabled(m_vm->canWrite());
    m_verify->setEnabled(m_vm->canWrite());
    m_read->setEnabled(!busy);
    m_restart->setEnabled(!busy);
}

void FacNormcurveWriterView001::fitProgress()
{
    // A status text that wraps needs its lines: the scroll area above the form does not
    // ask for the height of a width.
    const int needed = m_progress->hasHeightForWidth() ? m_progress->heightForWidth(m_progress->width()) : -1;
    // heightForWidth is -1 when unsupported, and the minimum is set only when it changes.
    if (needed > 0 && needed != m_progress->minimumHeight())
        m_progress->setMinimumHeight(needed);
}

QCoro::Task<bool> FacNormcurveWriterView001::askReplace(QString path)
{
    // Arguments are locals: GCC 12 may destroy a temporary of a co_await expression twice.
    const QString title = QStringLiteral("Warning");
    const QString text =
        QStringLiteral("The file %1 exists already. Replace it with the new binary file?").arg(QDir::toNativeSeparators(path));
    // Replace gives the answer from AlertConfirm that becomes the replace decision.
    auto question = AlertConfirm::ask(this, title, text, QStringLiteral("Replace"), QStringLiteral("Cancel"));
    co_return co_await std::move(question);
}

QCoro::Task<> FacNormcurveWriterView001::read()
{
    const QPointer<FacNormcurveWriterView001> self(this);
    auto task = m_vm->readFromSensor();
    const std::optional<NormcurveSensorReadResult> result = co_await std::move(task);
    // The dialog opens only if the form still exists, a result came back and the form is visible.
    if (self && result && isVisible())
        showSensorReadDialog(*result);
}

QCoro::Task<> FacNormcurveWriterView001::writeReadVerify()
{
    const QPointer<FacNormcurveWriterView001> self(this);
    auto task = m_vm->writeReadVerify();
    const NormcurveWriteReadVerifyResult result = co_await std::move(task);
    // No notice is shown when the form is gone or hidden.
    if (!self || !isVisible())
        co_return;
    NoticeWidget::show(this, result.summary, result.success ? NoticeWidget::Kind::success : NoticeWidget::Kind::failure);
    // The sensor data dialog follows only a successful run that has data.
    if (result.success && result.sensorRead)
        showSensorReadDialog(*result.sensorRead);
}

NormcurveSensorReadDialog *FacNormcurveWriterView001::showSensorReadDialog(const NormcurveSensorReadResult &result)
{
    // Only one dialog at a time. WA_DeleteOnClose deletes the old one on close, and m_dialog, a
    // QPointer, then turns null.
    if (m_dialog)
        m_dialog->close();
    m_dialog = new NormcurveSensorReadDialog(result, window());
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the dialog modally and returns at once, without a nested event loop.
    m_dialog->open();
    return m_dialog;
}
