/*
 * Implements the Ethernet control. Its view model reads and writes six network values one at a
 * time through its service. Validators check the IP, host name and MAC formats. The body widget
 * has one text field with Get and ✓ buttons for each value. Edits flow from each field into the
 * model through setText. A read stores its result and notifies, which makes the body reload every
 * field. A radio group switches between automatic and manual addressing, and the rows are laid out
 * by window width.
 */
#include "pages/config_interface/controls/ethernet_int_001.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

using Value = EthernetIntService001::Value;
// The order in which getAll reads the values.
constexpr Value allValues[] = {Value::ipAddress, Value::gateway,  Value::subnetMask,
                               Value::dnsServer, Value::hostName, Value::macAddress};

} // namespace

QCoro::Task<> EthernetIntVm001::getAll()
{
    const Guard guard = this->guard();
    // Reads one value after another, each awaited before the next. If the guard turns false
    // between reads, the rest are skipped.
    for (Value value : allValues) {
        co_await get(value);
        if (!guard)
            co_return;
    }
}

QCoro::Task<> EthernetIntVm001::get(Value value)
{
    const Guard guard = this->guard();
    auto service = m_service;
    auto read = service->get(value);
    const QString text = co_await std::move(read);
    if (!guard)
        co_return;
    // The notify reloads every field, even when the read text equals what was stored.
    setText(value, text);
    notify();
}

QCoro::Task<> EthernetIntVm001::set(Value value)
{
    const Guard guard = this->guard();
    auto service = m_service;
    setSaveError({});
    // Sends only this one value's current text; a non-empty failure text becomes the save error.
    auto write = failureOf(service->set(value, text(value)));
    const QString failure = co_await std::move(write);
    if (guard && !failure.isEmpty())
        setSaveError(L("Saving failed: %1").arg(failure));
}

void EthernetIntVm001::setEthernetSett(EthernetSettingsEnum mode)
{
    // Choosing the mode already held does nothing, so no refresh follows.
    if (mode == m_mode)
        return;
    m_mode = mode;
    notify();
}

QString EthernetIntVm001::text(Value value) const
{
    switch (value) {
    case Value::ipAddress:
        return m_model.sIpAddress;
    case Value::gateway:
        return m_model.sGateway;
    case Value::subnetMask:
        return m_model.sSubnetMask;
    case Value::dnsServer:
        return m_model.sDnsServer;
    case Value::hostName:
        return m_model.sHostName;
    case Value::macAddress:
        return m_model.sMacAddress;
    }
    // Reached only for a value outside the listed enumerators, and gives an empty text.
    return {};
}

void EthernetIntVm001::setText(Value value, const QString &text)
{
    switch (value) {
    case Value::ipAddress:
        return m_model.setIpAddress(text);
    case Value::gateway:
        return m_model.setGateway(text);
    case Value::subnetMask:
        return m_model.setSubnetMask(text);
    case Value::dnsServer:
        return m_model.setDnsServer(text);
    case Value::hostName:
        return m_model.setHostName(text);
    case Value::macAddress:
        return m_model.setMacAddress(text);
    }
}

QString EthernetIntVm001::validateIp(const QString &text)
{
    if (text.isEmpty())
        return L("Required");
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3}\\.){3}\\d{1,3}$"));
    if (!form.match(text).hasMatch())
        return L("Invalid IP address");
    for (const QString &part : text.split(u'.')) {
        if (part.toInt() > 255)
            return L("Invalid IP address");
    }
    return {};
}

QString EthernetIntVm001::validateHostName(const QString &text)
{
    if (text.isEmpty())
        return L("Required");
    // The whole name may have at most 255 characters, and each dot-separated label at most 63.
    if (text.size() > 255)
        return L("Hostname too long (max 255 chars)");
    // A label starts and ends with a letter or digit and may have hyphens inside: "a-b" passes,
    // while "-ab" and "ab-" fail. "host..local" and a trailing dot fail on the empty label they
    // produce.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    for (const QString &part : text.split(u'.')) {
        if (part.isEmpty())
            return L("Invalid hostname (empty label)");
        if (part.size() > 63)
            return L("Hostname label too long (max 63 chars)");
        if (!label.match(part).hasMatch())
            return L("Invalid hostname (allowed: letters, digits, hyphen; labels cannot start/end with -)");
    }
    return {};
}

QString EthernetIntVm001::validateMac(const QString &text)
{
    if (text.isEmpty())
        return L("Required");
    // Six hex pairs joined by hyphens, e.g. 00-1A-2B-3C-4D-5E; colons do not match.
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{2}(-[0-9A-Fa-f]{2}){5}$"));
    return form.match(text).hasMatch() ? QString() : L("Invalid MAC address");
}

namespace {

// One field row: the value it edits, its English label (translated where shown), the characters
// its input filter lets through, and its validator.
struct FieldSpec {
    Value value;
    const char *label;
    const char *characters;
    QString (*validate)(const QString &);
};

// This order is the order of the rows on screen, and refresh indexes this array by row index, so
// m_rows and fieldSpecs must stay in the same order.
const FieldSpec fieldSpecs[] = {
    {Value::ipAddress, "IP Address", "[0-9.]", &EthernetIntVm001::validateIp},
    {Value::gateway, "Default Gateway", "[0-9.]", &EthernetIntVm001::validateIp},
    {Value::subnetMask, "Subnet Mask", "[0-9.]", &EthernetIntVm001::validateIp},
    {Value::dnsServer, "DNS Server", "[0-9.]", &EthernetIntVm001::validateIp},
    {Value::hostName, "Host Name", "[A-Za-z0-9\\-.]", &EthernetIntVm001::validateHostName},
    {Value::macAddress, "MAC Address", "[0-9A-Fa-f\\-]", &EthernetIntVm001::validateMac},
};

class EthernetIntBody : public QWidget {
public:
    explicit EthernetIntBody(EthernetIntVm001 &vm) : m_vm(vm)
    {
        setObjectName(QStringLiteral("EthernetIntView001"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // When the view model does not read the sensor, a note says the values are only examples.
        if (!vm.readsSensor()) {
            auto *note = new QLabel(L("Example values, not read from the sensor; \"✓\" sends nothing."), this);
            note->setObjectName(QStringLiteral("notReadNote"));
            note->setWordWrap(true);
            column->addWidget(note);
        }
        m_mode = RadioGroup<EthernetSettingsEnum>::create(
            {EthernetSettingsEnum::automatic, EthernetSettingsEnum::manual}, vm.ethernetSett(),
            [](const EthernetSettingsEnum &mode) {
                return mode == EthernetSettingsEnum::automatic ? L("Obtain an IP address automatically")
                                                               : L("Use the following IP address:");
            },
            [this](const EthernetSettingsEnum &mode) { m_vm.setEthernetSett(mode); }, this);
        column->addWidget(m_mode);
        m_grid = new QGridLayout;
        column->addLayout(m_grid);
        for (const FieldSpec &spec : fieldSpecs) {
            Row row;
            row.field = new TextFieldValidateFormat(L(spec.label), {}, this);
            // The object name is the label without spaces, e.g. "IP Address" gives "IPAddress".
            row.field->setObjectName(QString::fromLatin1(spec.label).remove(u' '));
            row.field->setInputFilters({TextFieldValidateFormat::allowCharacters(QString::fromLatin1(spec.characters))});
            const auto validate = spec.validate;
            // Validation is skipped while the view model is not editable, so a disabled field
            // shows no error.
            row.field->setValidator([this, validate](const QString &text) -> std::optional<QString> {
                if (!m_vm.isEditable())
                    return std::nullopt;
                const QString error = validate(text);
                return error.isEmpty() ? std::nullopt : std::optional<QString>(error);
            });
            const Value value = spec.value;
            // Each edit goes into the view model at once; nothing reaches the sensor until ✓ is
            // pressed.
            connect(row.field, &TextFieldValidateFormat::textChanged, this,
                    [this, value](const QString &text) { m_vm.setText(value, text); });
            row.buttons = new QWidget(this);
            auto *buttons = new QHBoxLayout(row.buttons);
            buttons->setContentsMargins(0, 0, 0, 0);
            auto *get = new ButtonFilledCommon(L("Get"), row.buttons);
            get->setAccessibleName(L("Get %1").arg(L(spec.label)));
            connect(get, &QPushButton::clicked, this, [this, value] { runDetached(m_vm.get(value)); });
            buttons->addWidget(get);
            // The MAC address can only be read, so it has no ✓. Spacing as wide as the Get button
            // plus one layout gap keeps its row as wide as the others.
            if (value != Value::macAddress) {
                auto *save = new ButtonFilledCommon(QStringLiteral("✓"), row.buttons);
                save->setAccessibleName(L("Save %1").arg(L(spec.label)));
                connect(save, &QPushButton::clicked, this, [this, value] { runDetached(m_vm.set(value)); });
                buttons->addWidget(save);
            } else {
                buttons->addSpacing(get->sizeHint().width() + buttons->spacing());
            }
            m_rows << row;
        }
        m_error = makeSaveErrorLabel(this);
        column->addWidget(m_error);
        // The rows are arranged again on each change of window width; the first arrangement is
        // made right after.
        followWindowWidth(this, [this] { arrange(); });
        arrange();
        refresh();
    }

    void refresh()
    {
        // Every notification (a read, a mode change) rebuilds the control: the error texts
        // of all fields go, each field validates again at its next edit.
        for (int i = 0; i < m_rows.size(); ++i) {
            m_rows[i].field->setValueText(m_vm.text(fieldSpecs[i].value));
            m_rows[i].field->setEnabled(m_vm.isEditable());
            m_rows[i].field->clearError();
        }
        showSaveError(m_error, m_vm.saveError());
    }

private:
    struct Row {
        TextFieldValidateFormat *field;
        QWidget *buttons;
    };

    // Empties the grid (takeAt removes the layout items but leaves the widgets) and lays the rows
    // out again. Above 750 px of window width, each field and its buttons sit side by side.
    // Otherwise the buttons go under their field, so row i takes grid rows 2i and 2i+1.
    void arrange()
    {
        while (m_grid->count() > 0)
            m_grid->takeAt(0);
        const bool wide = appWindowWidth(this) > 750;
        for (int i = 0; i < m_rows.size(); ++i) {
            if (wide) {
                m_grid->addWidget(m_rows[i].field, i, 0);
                m_grid->addWidget(m_rows[i].buttons, i, 1, Qt::AlignVCenter);
            } else {
                m_grid->addWidget(m_rows[i].field, 2 * i, 0);
                m_grid->addWidget(m_rows[i].buttons, 2 * i + 1, 0, Qt::AlignHCenter);
            }
        }
        m_grid->setColumnStretch(0, 1);
    }

    EthernetIntVm001 &m_vm;
    RadioGroupCommon *m_mode;
    QGridLayout *m_grid;
    QList<Row> m_rows;
    QLabel *m_error;
};

} // namespace

EthernetIntView001::EthernetIntView001(std::shared_ptr<EthernetIntService001> service, QWidget *parent)
    : QWidget(parent), m_service(std::move(service))
{
    // The binding creates the view model from m_service once the body is needed.
    m_binding = bindControl<EthernetIntVm001, EthernetIntBody>(this, [this] { return std::make_shared<EthernetIntVm001>(m_service); });
}
