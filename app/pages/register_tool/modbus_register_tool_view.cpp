/*
 * Provides the Modbus register tool's widgets: a form of register cards, an editor dialog for one
 * register definition, and a picker for parameter-ID templates. The form builds one card per
 * register from its view model. It rebuilds every card on changed() and refreshes a single card in
 * place on registerChanged(). Card buttons and editor results go back to the view model as
 * detached coroutines. The editor keeps its working definition in m_state and recreates its body
 * after each structural choice, while typing only updates that state. Dialogs awaited in
 * coroutines are held by QPointer, so a page or dialog destroyed meanwhile ends the coroutine
 * without touching it.
 */
#include "pages/register_tool/modbus_register_tool_view.h"

#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/helpers/dialog_awaiter.h"
#include "service/bluetooth_auth/password_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

using F = ModbusRegisterValueFormat001;

QString valueText(const std::optional<ParaValue> &value)
{
    // An absent value shows as empty text; strings pass through as they are, and every other value
    // goes through paraValueText.
    if (!value)
        return QString();
    if (const auto *text = std::get_if<QString>(&*value))
        return *text;
    return paraValueText(*value);
}

// A value shown in a text field: strings, the version, date and locked formats, and raw
// bytes as hexadecimal pairs.
bool takesText(const ModbusRegisterDefinition001 &d)
{
    // Any non-standard format forces a text field whatever the data type, so a numeric type with a
    // special format is edited as text.
    return d.dataType == ModbusDataType::string || d.dataType == ModbusDataType::raw || d.valueFormat != F::standard;
}

bool takesReal(ModbusDataType type)
{
    // uint32float counts as real here, so it gets a decimal field rather than an integer one.
    return type == ModbusDataType::float_ || type == ModbusDataType::double_ || type == ModbusDataType::uint32float;
}

// The range of the integer value field: the values the type holds.
std::pair<qint64, qint64> integerRange(ModbusDataType type)
{
    // Example: int16 allows -32768 to 32767, boolean 0 to 1, and any type not listed falls back to
    // the unsigned 32-bit range 0 to 4294967295.
    switch (type) {
    case ModbusDataType::int16: return {std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()};
    case ModbusDataType::uint16: return {0, std::numeric_limits<quint16>::max()};
    case ModbusDataType::boolean: return {0, 1};
    case ModbusDataType::int32: return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    default: return {0, std::numeric_limits<quint32>::max()};
    }
}

DropDownItems dataTypeItems()
{
    DropDownItems items;
    for (ModbusDataType type : allModbusDataTypes())
        items.append({modbusDataTypeLabel(type), qint64(type)});
    return items;
}

DropDownItems formatItems(ModbusDataType type)
{
    DropDownItems items;
    for (F format : valueFormatsFor(type))
        items.append({L(registerValueFormatLabel(format).toUtf8().constData()), qint64(format)});
    return items;
}

DropDownItems accessItems()
{
    DropDownItems items;
    for (ModbusRegisterAccess001 access : allRegisterAccesses())
        items.append({L(registerAccessLabel(access).toUtf8().constData()), qint64(access)});
    return items;
}

// An icon-only button of a card, its line icon in the theme's icon colour.
QToolButton *iconButton(const QIcon &icon, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize(QSize(22, 22));
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    return button;
}

CheckboxCommon *checkBox(const QString &text, bool checked, QWidget *parent)
{
    auto *box = new CheckboxCommon(text, checked, parent);
    // The label becomes the inner box's accessible name, so screen readers announce the check box
    // by its text.
    box->box()->setAccessibleName(text);
    return box;
}

// "Cancel" and the dialog's own action at the end of a dialog, as the shared dialogs place them.
QHBoxLayout *dialogButtons(QDialog *dialog, ButtonFilledCommon *action)
{
    auto *row = new QHBoxLayout();
    row->addStretch(1);
    auto *cancel = new ButtonFilledCommon(L("Cancel"), dialog);
    row->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // With no action, as in the picker, the row holds only Cancel.
    if (action)
        row->addWidget(action);
    return row;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The parameter-id picker

RegisterTemplatePicker::RegisterTemplatePicker(QList<ModbusRegisterTemplate001> templates, QWidget *parent)
    : FramedDialog(parent), m_templates(std::move(templates))
{
    setWindowTitle(L("Select parameter ID"));
    setModal(true);
    // No wider than the window it opens over.
    resize(parent ? std::min(420, parent->window()->width()) : 420, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    m_search = new TextFieldCommon(L("Search parameter ID"), QString(), this);
    m_search->lineEdit()->setAccessibleName(L("Search parameter ID"));
    layout->addWidget(m_search);
    m_list = new QListWidget(this);
    m_list->setAccessibleName(L("Parameter ID"));
    m_list->setWordWrap(true);
    layout->addWidget(m_list, 1);
    m_none = new QLabel(L("No matching parameter ID"), this);
    m_none->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_none, 1);
    layout->addLayout(dialogButtons(this, nullptr));
    connect(m_search, &TextFieldCommon::textChanged, this, &RegisterTemplatePicker::search);
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        // m_shown holds the templates in the same order as the rows, because search fills both
        // together; value() gives a default template for a row outside it.
        m_picked = m_shown.value(m_list->row(item));
        accept();
    });
    // A single click also picks, by forwarding to the activation handler.
    connect(m_list, &QListWidget::itemClicked, m_list, &QListWidget::itemActivated);
    // Fills the list before the dialog shows, with the result for an empty search text.
    search(QString());
    m_search->lineEdit()->setFocus();
}

void RegisterTemplatePicker::search(const QString &text)
{
    // The rows are rebuilt from scratch on each keystroke; a description, when present, goes on a
    // second line.
    m_shown = matchingTemplates(m_templates, text);
    m_list->clear();
    for (const ModbusRegisterTemplate001 &t : m_shown)
        m_list->addItem(t.description.isEmpty() ? t.name : t.name + QLatin1Char('\n') + t.description);
    // Exactly one of the list and the "no matching" label is visible.
    m_list->setVisible(!m_shown.isEmpty());
    m_none->setVisible(m_shown.isEmpty());
}

// ---------------------------------------------------------------------------------------
// The editor

RegisterEditorDialog::RegisterEditorDialog(std::optional<ModbusRegisterDefinition001> definition,
                                           QList<ModbusRegisterTemplate001> templates, QWidget *parent)
    : FramedDialog(parent), m_state(definition), m_templates(std::move(templates))
{
    // A given definition means editing it; none means adding a new register.
    setWindowTitle(definition ? L("Edit register") : L("Add register"));
    setModal(true);
    // Capped to the parent window's width, as the picker is.
    resize(parent ? std::min(460, parent->window()->width()) : 460, 620);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    // The title also in the dialog, as the shared dialogs show theirs.
    auto *title = new QLabel(windowTitle(), this);
    title->setFont(sizedFont(title->font(), 18, QFont::Medium));
    layout->addWidget(title);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    m_body = new QWidget(scroll);
    scroll->setWidget(m_body);
    // The fields stand on the dialog's surface, not on the window colour.
    scroll->viewport()->setAutoFillBackground(false);
    m_body->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    m_saveError = new QLabel(this);
    m_saveError->setWordWrap(true);
    m_saveError->hide();
    layout->addWidget(m_saveError);
    auto *save = new ButtonFilledCommon(L("Save"), this);
    save->setDefault(true);
    layout->addLayout(dialogButtons(this, save));
    connect(save, &QPushButton::clicked, this, &RegisterEditorDialog::save);
    rebuild();
}

void RegisterEditorDialog::rebuild()
{
    // The dialog is rebuilt after every tick, choice and pick; typing changes the state only.
    qDeleteAll(m_body->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    delete m_body->layout();
    // The old field pointers refer to deleted widgets, so the list is emptied before the fields
    // are made again.
    m_numberFields.clear();
    auto *form = new QVBoxLayout(m_body);
    ModbusRegisterDefinition001 &w = m_state.working();

    if (!m_templates.isEmpty()) {
        auto *use = checkBox(L("Use Parameter ID"), m_state.useParameterId(), m_body);
        form->addWidget(use);
        connect(use, &CheckboxCommon::changed, this, [this](bool on) {
            m_state.setUseParameterId(on);
            // Queued so the rebuild runs after the check box's signal has returned; a direct
            // rebuild would delete the box while it is still emitting.
            QMetaObject::invokeMethod(this, &RegisterEditorDialog::rebuild, Qt::QueuedConnection);
        });
        if (m_state.useParameterId()) {
            // Until a template is picked, the button shows the prompt instead of a name.
            const QString shown = m_state.selectedTemplate() ? m_state.selectedTemplate()->name : L("Select parameter ID");
            auto *pick = new ButtonFilledCommon(shown, m_body);
            pick->setAccessibleName(L("Parameter ID"));
            pick->setToolTip(L("Parameter ID"));
            form->addWidget(new QLabel(L("Parameter ID"), m_body));
            form->addWidget(pick);
            connect(pick, &QPushButton::clicked, this, [this] { runDetached(pickParameterId()); });
        }
    }
    // The typed name field shows whenever no parameter ID is used, including when there are no
    // templates and the check box is absent.
    if (!m_state.useParameterId()) {
        auto *name = new TextFieldCommon(L("Name / Description"), m_state.typedName(), m_body);
        form->addWidget(name);
        connect(name, &TextFieldCommon::textChanged, this, [this](const QString &text) { m_state.setTypedName(text); });
    }

    auto *address = new TextFieldNum(L("Modbus address"), QString::number(w.address), NumberInputType::intType, m_body);
    address->setRange(0, kMaxRegisterAddress);
    form->addWidget(address);
    m_numberFields.append(address);
    // Typing updates the state without a rebuild, so the field keeps its focus and cursor.
    connect(address, &NumberFieldBase::intChanged, this, [this](qint64 v) { m_state.working().address = v; });

    auto *length = new TextFieldNum(L("Length (words)"), QString::number(w.wordCount), NumberInputType::intType, m_body);
    length->setRange(kMinWordCount, kMaxWordCount);
    length->setEnabled(m_state.lengthEnabled());
    form->addWidget(length);
    // A disabled length field stays out of m_numberFields, so its content cannot block saving.
    if (m_state.lengthEnabled())
        m_numberFields.append(length);
    connect(length, &NumberFieldBase::intChanged, this, [this](qint64 v) { m_state.working().wordCount = v; });

    auto *type = new DropDownMenuCommon(L("Data type"), m_body);
    type->setItems(dataTypeItems());
    type->setInitialItem(DropDownItem{modbusDataTypeLabel(w.dataType), qint64(w.dataType)});
    form->addWidget(type);
    connect(type, &DropDownMenuCommon::changed, this, [this](const DropDownItem &item) {
        m_state.setDataType(static_cast<ModbusDataType>(item.value));
        // Queued like the check box. The rebuild is needed because the length field's enabled
        // state and the format choices depend on the data type.
        QMetaObject::invokeMethod(this, &RegisterEditorDialog::rebuild, Qt::QueuedConnection);
    });

    auto *format = new DropDownMenuCommon(L("Value format"), m_body);
    const DropDownItems formats = formatItems(w.dataType);
    format->setItems(formats);
    // The lookup item carries only the current format's value. A miss (-1) is raised to 0, so the
    // first format is shown.
    const qsizetype shownFormat = std::max<qsizetype>(0, formats.indexOf(DropDownItem{QString(), qint64(w.valueFormat)}));
    format->setInitialItem(formats[shownFormat]);
    // A type with a single format gets a disabled drop-down.
    format->setEnabled(formats.size() > 1);
    form->addWidget(format);
    connect(format, &DropDownMenuCommon::changed, this, [this](const DropDownItem &item) {
        m_state.working().valueFormat = static_cast<F>(item.value);
    });

    auto *access = new DropDownMenuCommon(L("Access"), m_body);
    access->setItems(accessItems());
    // The item list is indexed by the access value, which relies on allRegisterAccesses listing
    // the accesses in enum order.
    access->setInitialItem(accessItems()[qsizetype(w.access)]);
    form->addWidget(access);
    connect(access, &DropDownMenuCommon::changed, this, [this](const DropDownItem &item) {
        m_state.working().access = static_cast<ModbusRegisterAccess001>(item.value);
    });

    // These labels are the raw identifiers, untranslated, the same words the cards show.
    auto *secure = checkBox(QStringLiteral("writeSecureRegister"), w.writeSecureRegister, m_body);
    auto *factory = checkBox(QStringLiteral("FactoryMode"), w.factoryMode, m_body);
    auto *gateway = checkBox(QStringLiteral("GatewayMode"), w.gatewayMode, m_body);
    for (CheckboxCommon *box : {secure, factory, gateway})
        form->addWidget(box);
    connect(secure, &CheckboxCommon::changed, this, [this](bool on) { m_state.working().writeSecureRegister = on; });
    connect(factory, &CheckboxCommon::changed, this, [this](bool on) { m_state.working().factoryMode = on; });
    connect(gateway, &CheckboxCommon::changed, this, [this](bool on) { m_state.working().gatewayMode = on; });
    // Screen readers name each field's line edit by the field's label.
    for (TextFieldNum *field : m_body->findChildren<TextFieldNum *>())
        field->lineEdit()->setAccessibleName(field->label());
    for (TextFieldCommon *field : m_body->findChildren<TextFieldCommon *>())
        field->lineEdit()->setAccessibleName(field->label());
    // The stretch keeps the fields packed at the top of the scroll area.
    form->addStretch(1);
}

void RegisterEditorDialog::save()
{
    // A field that shows an error holds no value the definition could take.
    TextFieldNum *wrong = nullptr;
    // Every field is validated, not only up to the first error, so all faulty fields show their
    // errors at once, while focus later goes to the first.
    for (TextFieldNum *field : m_numberFields) {
        field->validateAndNotify();
        const bool hasError = !field->errorText().isEmpty();
        // Each field's error state is handed to m_state under the field's label before result() is
        // asked for.
        m_state.setFieldError(field->label(), hasError);
        if (hasError && !wrong)
            wrong = field;
    }
    const std::optional<ModbusRegisterDefinition001> definition = m_state.result();
    // With no result the dialog stays open, and a message in the error colour appears below the
    // form.
    if (!definition) {
        m_saveError->setText(L("Correct the marked fields before saving."));
        QPalette p = m_saveError->palette();
        p.setColor(QPalette::WindowText, errorColor(this));
        m_saveError->setPalette(p);
        m_saveError->show();
        if (wrong)
            wrong->lineEdit()->setFocus();
        return;
    }
    m_result = definition;
    accept();
}

QCoro::Task<> RegisterEditorDialog::pickParameterId()
{
    // Guards the editor itself, which may be destroyed while the picker is open.
    QPointer<RegisterEditorDialog> self(this);
    QPointer<RegisterTemplatePicker> picker = new RegisterTemplatePicker(m_templates, this);
    picker->open();
    const std::optional<int> code = co_await DialogFinished(picker);
    // If either dialog was destroyed during the wait, nothing more is touched.
    if (!self || !picker)
        co_return;
    // The choice is read before the picker is scheduled for deletion.
    const std::optional<ModbusRegisterTemplate001> picked = picker->picked();
    picker->deleteLater();
    // A cancelled or closed picker leaves the state as it was.
    if (code != QDialog::Accepted)
        co_return;
    if (picked) {
        m_state.pickTemplate(*picked);
        // A direct rebuild is fine here: the pick button's click handler returned at the first
        // await.
        rebuild();
    }
}

// ---------------------------------------------------------------------------------------
// The form

ModbusRegisterToolView001::ModbusRegisterToolView001(std::shared_ptr<ModbusRegisterToolService001> service,
                                                     QWidget *parent)
    : QWidget(parent), m_vm(new ModbusRegisterToolVm001(std::move(service), this))
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    top->addStretch(1);
    m_add = new ButtonFilledCommon(L("Add register"), this);
    // Add stays disabled until loading ends; rebuild enables it once the view model is no longer
    // loading.
    m_add->setEnabled(false);
    top->addWidget(m_add);
    layout->addLayout(top);
    m_warnings = new QLabel(this);
    m_warnings->setWordWrap(true);
    // Warnings can be selected with the mouse, for copying.
    m_warnings->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_warnings->hide();
    layout->addWidget(m_warnings);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *cards = new QWidget(scroll);
    auto *cardsLayout = new QVBoxLayout(cards);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    // Cards go into m_list; the stretch after it keeps them at the top when they are few.
    m_list = new QVBoxLayout();
    cardsLayout->addLayout(m_list);
    cardsLayout->addStretch(1);
    scroll->setWidget(cards);
    layout->addWidget(scroll, 1);

    // No index means the editor adds a new register.
    connect(m_add, &QPushButton::clicked, this, [this] { runDetached(showRegisterEditor(std::nullopt)); });
    // changed() rebuilds every card, while registerChanged() refreshes one card in place, so text
    // being typed elsewhere survives.
    connect(m_vm, &ModbusRegisterToolVm001::changed, this, &ModbusRegisterToolView001::rebuild);
    connect(m_vm, &ModbusRegisterToolVm001::registerChanged, this, &ModbusRegisterToolView001::updateCard);
    rebuild();
}

ModbusRegisterToolView001::~ModbusRegisterToolView001()
{
    // Runs before QObject deletes the view model as a child of this widget.
    m_vm->dispose();
}

void ModbusRegisterToolView001::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loading starts on the first show only; later shows keep the loaded data.
    if (!m_started) {
        m_started = true;
        runDetached(m_vm->init());
    }
}

void ModbusRegisterToolView001::showFailure(const QString &message)
{
    runDetached(AlertInfo::show(this, message, L("Error")));
}

void ModbusRegisterToolView001::rebuild()
{
    // takeAt(0) until empty removes every item, and each item's widget (card, spinner or empty
    // label) is deleted with it.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The cards' pointers referred to widgets just deleted.
    m_cards.clear();
    m_add->setEnabled(!m_vm->isLoading());

    const QStringList warnings = m_vm->warnings();
    m_warnings->setVisible(!warnings.isEmpty());
    m_warnings->setText(warnings.join(QLatin1Char('\n')));
    QPalette p = m_warnings->palette();
    p.setColor(QPalette::WindowText, errorColor(this));
    m_warnings->setPalette(p);

    // While loading, the list shows only a spinner.
    if (m_vm->isLoading()) {
        m_list->addWidget(new BusySpinner(this), 0, Qt::AlignHCenter);
        return;
    }
    if (m_vm->registers().isEmpty()) {
        auto *empty = new QLabel(L("No Modbus registers configured."), this);
        empty->setAlignment(Qt::AlignCenter);
        m_list->addWidget(empty);
        return;
    }
    // The card index equals the register index, which updateCard and every button lambda rely on.
    for (int i = 0; i < m_vm->registers().size(); ++i) {
        m_cards.append(buildRegisterCard(i));
        m_list->addWidget(m_cards.last().box);
        updateCard(i);
    }
}

ModbusRegisterToolView001::Card ModbusRegisterToolView001::buildRegisterCard(int index)
{
    // The lambdas below capture the index, not this reference, since the register list may be
    // replaced later.
    const ModbusRegisterDefinition001 &d = m_vm->registers()[index];
    Card card;
    auto *content = new QWidget();
    auto *layout = new QVBoxLayout(content);
    card.box = new GroupBoxCommon(registerTitle(d, index), content, this);

    QStringList info = {L("Address: %1").arg(d.address), L("Type: %1").arg(modbusDataTypeLabel(d.dataType)),
                        L("Access: %1").arg(L(registerAccessLabel(d.access).toUtf8().constData()))};
    if (d.factoryMode)
        info.append(QStringLiteral("FactoryMode"));
    if (d.gatewayMode)
        info.append(QStringLiteral("GatewayMode"));
    if (d.writeSecureRegister)
        info.append(QStringLiteral("writeSecureRegister"));
    card.info = new QLabel(info.join(QStringLiteral("   ")), content);
    card.info->setWordWrap(true);
    layout->addWidget(card.info);

    // A read-only register shows its value as a selectable label and gets no value field and no
    // write button.
    if (d.access == ModbusRegisterAccess001::read) {
        card.valueText = new QLabel(content);
        card.valueText->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(card.valueText);
    } else if (takesText(d)) {
        card.textField = new TextFieldCommon(L("Value"), valueText(d.value), content);
        // Two characters per word, clamped to 0..250; for example, 10 words allow 20 characters,
        // and 200 words allow 250.
        if (d.dataType == ModbusDataType::string)
            card.textField->setMaxLength(static_cast<int>(std::clamp<qint64>(d.wordCount * 2, 0, 250)));
        layout->addWidget(card.textField);
        connect(card.textField, &TextFieldCommon::textChanged, this,
                [this, index](const QString &text) { m_vm->setRegisterValue(index, ParaValue(text)); });
    } else if (takesReal(d.dataType)) {
        card.numberField = new TextFieldNum(L("Value"), valueText(d.value), NumberInputType::doubleType, content);
        layout->addWidget(card.numberField);
        connect(card.numberField, &NumberFieldBase::numberChanged, this,
                [this, index](double v) { m_vm->setRegisterValue(index, ParaValue(v)); });
    } else {
        card.numberField = new TextFieldNum(L("Value"), valueText(d.value), NumberInputType::intType, content);
        const auto [low, high] = integerRange(d.dataType);
        card.numberField->setRange(low, high);
        layout->addWidget(card.numberField);
        connect(card.numberField, &NumberFieldBase::intChanged, this,
                [this, index](qint64 v) { m_vm->setRegisterValue(index, ParaValue(v)); });
    }

    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    // A register that is readable gets Read; below, a register that is writable gets Write; a
    // read-write register gets both.
    if (d.access != ModbusRegisterAccess001::write) {
        card.read = new ButtonFilledCommon(L("Read"), content);
        actions->addWidget(card.read);
        connect(card.read, &QPushButton::clicked, this, [this, index] { runDetached(m_vm->readRegister(index)); });
    }
    if (d.access != ModbusRegisterAccess001::read) {
        card.write = new ButtonFilledCommon(L("Write"), content);
        actions->addWidget(card.write);
        connect(card.write, &QPushButton::clicked, this, [this, index] { writeShownValue(index); });
    }
    card.edit = iconButton(password_icons::pencil(iconColor(this)), L("Edit register"), content);
    card.remove = iconButton(password_icons::bin(iconColor(this)), L("Delete register"), content);
    actions->addWidget(card.edit);
    actions->addWidget(card.remove);
    layout->addLayout(actions);
    connect(card.edit, &QToolButton::clicked, this, [this, index] { runDetached(showRegisterEditor(index)); });
    connect(card.remove, &QToolButton::clicked, this, [this, index] { runDetached(deleteRegister(index)); });

    // The spinner and status label are always created; updateCard shows or hides them.
    card.busy = new BusySpinner(content);
    layout->addWidget(card.busy, 0, Qt::AlignHCenter);
    card.status = new QLabel(content);
    card.status->setWordWrap(true);
    card.status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(card.status);
    return card;
}

void ModbusRegisterToolView001::updateCard(int index)
{
    // An index that is stale, such as one from registerChanged after the list shrank, is ignored.
    if (index < 0 || index >= m_cards.size() || index >= m_vm->registers().size())
        return;
    const ModbusRegisterDefinition001 &d = m_vm->registers()[index];
    Card &card = m_cards[index];
    // While a register is busy, its field and every button of its card are disabled.
    const bool idle = !d.isBusy;
    if (card.valueText)
        card.valueText->setText(L("Value: ") + (d.value ? valueText(d.value) : QStringLiteral("–")));
    if (card.textField) {
        card.textField->setValueText(valueText(d.value));
        card.textField->setEnabled(idle);
    }
    if (card.numberField) {
        card.numberField->setValueText(valueText(d.value)); // a field being typed in keeps its text
        card.numberField->setEnabled(idle);
    }
    for (QWidget *w : {static_cast<QWidget *>(card.read), static_cast<QWidget *>(card.write),
                       static_cast<QWidget *>(card.edit), static_cast<QWidget *>(card.remove)})
        if (w)
            w->setEnabled(idle);
    card.busy->setVisible(d.isBusy);
    card.status->setVisible(d.statusText.has_value());
    const QString status = d.statusText.value_or(QString());
    // The status text goes through L so known messages are translated. The "Error" prefix that
    // picks the error colour is checked on the untranslated text.
    card.status->setText(L(status.toUtf8().constData()));
    QPalette p = card.status->palette();
    p.setColor(QPalette::WindowText, status.startsWith(QLatin1String("Error")) ? errorColor(this) : bodyColor(this));
    card.status->setPalette(p);
}

void ModbusRegisterToolView001::writeShownValue(int index)
{
    // A text the field refuses (not a number, out of the type's range) sends nothing,
    // neither that text's prefix nor an older value.
    if (index >= 0 && index < m_cards.size()) {
        // Only number fields are checked here; a text field sends whatever it holds.
        if (TextFieldNum *field = m_cards[index].numberField; field && !field->acceptForSave()) {
            field->lineEdit()->setFocus();
            return;
        }
    }
    runDetached(m_vm->writeRegister(index));
}

QCoro::Task<> ModbusRegisterToolView001::showRegisterEditor(std::optional<int> index)
{
    QPointer<ModbusRegisterToolView001> self(this);
    std::optional<ModbusRegisterDefinition001> start;
    if (index) {
        // An index outside the list opens nothing.
        if (*index < 0 || *index >= m_vm->registers().size())
            co_return;
        // The editor starts from a copy, so later list changes do not alter what it shows.
        start = m_vm->registers()[*index];
    }
    QPointer<RegisterEditorDialog> editor = new RegisterEditorDialog(start, m_vm->templates(), this);
    editor->open();
    const std::optional<int> code = co_await DialogFinished(editor);
    // The page or the editor was destroyed while the dialog was open.
    if (!self || !editor)
        co_return;
    const std::optional<ModbusRegisterDefinition001> result = editor->result();
    editor->deleteLater();
    // A cancelled dialog, or one that gave no definition, changes nothing.
    if (code != QDialog::Accepted || !result)
        co_return;
    const ModbusRegisterDefinition001 definition = *result;
    QString failure;
    // The view model's errors are caught and shown as an alert instead of escaping the detached
    // coroutine.
    try {
        if (index)
            co_await m_vm->updateRegister(*index, definition);
        else
            co_await m_vm->addRegister(definition);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // The alert is shown only if the page still exists after the await.
    if (self && !failure.isEmpty())
        showFailure(failure);
}

QCoro::Task<> ModbusRegisterToolView001::deleteRegister(int index)
{
    QPointer<ModbusRegisterToolView001> self(this);
    if (index < 0 || index >= m_vm->registers().size())
        co_return;
    // The title is kept so the register can be checked again once the question is answered.
    const QString title = registerTitle(m_vm->registers()[index], index);
    const bool confirmed = co_await AlertConfirm::ask(this, L("Delete register"),
                                                      L("Delete the register \"%1\"?").arg(title), L("Delete"),
                                                      L("Cancel"));
    // The list may have changed while the question was open: delete by the same title only.
    if (!self || !confirmed || index >= m_vm->registers().size()
        || registerTitle(m_vm->registers()[index], index) != title)
        co_return;
    QString failure;
    try {
        // Failures are turned into an alert the same way as for the editor.
        co_await m_vm->deleteRegister(index);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (self && !failure.isEmpty())
        showFailure(failure);
}
