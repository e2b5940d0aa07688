/*
 * Edits a sensor's analog output configuration: a config model holds the error behaviour, the
 * sensor channel count and one child model per channel with quantity, unit, autoscale and the 4 mA
 * and 20 mA scales. The view model copies the shared sensor model into its own model, so edits
 * touch only the copy, and it keeps baselines that every dirty mark compares against. init loads
 * the drop-down lists and takes those baselines. A save writes the whole copy, waits
 * settleAfterSave, reads the settings back, puts the result into both models and takes new
 * baselines, and a false guard after any await ends the coroutine without touching state. The view
 * builds one expandable section per channel, each refreshing its widgets in place from the view
 * model, plus the error-behaviour drop-down and the "✓" button.
 */
#include "pages/config_output/controls/ana_out_config_001.h"

#include "pages/config_output/controls/alarm_out_001.h"

#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/helpers/observable_bool.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

// --- models ------------------------------------------------------------------------------------------

void AnaOutChannelModel001::setValues(const AnaOutChannelValues &v)
{
    setValueType(v.iValueType);
    setValueUnit(v.iValueUnit);
    setAutoScale(v.xAutoScale);
    setScale4mA(v.dfScale4mA);
    setScale20mA(v.dfScale20mA);
}

AnaOutConfigModel001::AnaOutConfigModel001(const AnaOutConfigValues &values)
{
    // Delegates to setValues, so the first build creates the channel children the same way every
    // later reload does.
    setValues(values);
}

AnaOutConfigValues AnaOutConfigModel001::values() const
{
    // Channel values are appended in list order, so out.channels[i] matches channelsList[i];
    // iNumOfChannels is not copied out, because setValues derives it again.
    AnaOutConfigValues out;
    out.iErrorBehaviourIdx = iErrorBehaviourIdx;
    out.iSensorChannelCount = iSensorChannelCount;
    for (const AnaOutChannelModel001 *channel : channelsList)
        out.channels << channel->values();
    return out;
}

void AnaOutConfigModel001::setValues(const AnaOutConfigValues &values)
{
    // The old channel objects are deleted, so any channel pointer taken before this call is
    // invalid afterwards; callers look channels up again by position.
    qDeleteAll(channelsList);
    channelsList.clear();
    for (const AnaOutChannelValues &v : values.channels) {
        auto *channel = new AnaOutChannelModel001;
        // Parenting the channel to the model means it is also deleted when the model is.
        channel->setParent(this);
        channel->setValues(v);
        channelsList << channel;
    }
    // iNumOfChannels counts the channels actually built; it is stored separately from
    // iSensorChannelCount, which is copied as given.
    iNumOfChannels = int(channelsList.size());
    iSensorChannelCount = values.iSensorChannelCount;
    iErrorBehaviourIdx = values.iErrorBehaviourIdx;
    // A single changed signal is emitted only after every field and channel has been replaced.
    emit changed();
}

// --- view model --------------------------------------------------------------------------------------

AnaOutConfigVm001::AnaOutConfigVm001(std::shared_ptr<AnaOutConfigModel001> sensorModel,
                                     std::shared_ptr<AnaOutConfigService001> service)
    : m_sensorModel(std::move(sensorModel)), m_service(std::move(service))
{
    // Edits go into a copy: closing the control drops them, and the page's record keeps
    // only what the sensor holds.
    if (m_sensorModel)
        m_model.setValues(m_sensorModel->values());
}

QCoro::Task<> AnaOutConfigVm001::init()
{
    // m_loaded is set before the first await, so a second call made while the sensor read is still
    // running also returns at once.
    if (isDisposed() || m_loaded)
        co_return;
    m_loaded = true;
    // A list the service cannot give becomes an empty list rather than an error.
    m_valueTypes = m_service->getValueTypesList().value_or(DropDownItems{});
    m_errorBehaviours = m_service->getAnaOutErrList().value_or(DropDownItems{});
    for (AnaOutChannelModel001 *channel : m_model.channelsList) {
        // A channel with a quantity but no unit gets the first unit of that quantity, or none when
        // the list is empty. This runs before takeBaselines, so the filled-in unit becomes the
        // baseline and does not show as dirty.
        if (channel->iValueType && !channel->iValueUnit) {
            const DropDownItems units = loadUnits(*channel);
            channel->setValueUnit(units.isEmpty() ? std::nullopt : std::optional<int>(int(units.first().value)));
        }
    }
    // The error behaviour shown is the one the sensor reports now (the model's when none).
    std::optional<DropDownItem> sensorError;
    // The sensor is asked only when there are behaviours to match its answer against.
    if (!m_errorBehaviours.isEmpty()) {
        const Guard guard = this->guard();
        // The local shared_ptr copy keeps the service alive in the coroutine frame across the
        // await.
        auto service = m_service;
        auto read = service->getAnaOutErr(m_errorBehaviours);
        sensorError = co_await std::move(read);
        if (!guard)
            co_return;
    }
    // takeBaselines sets m_shownError from the model, so the sensor's answer has to be applied
    // after it. Example: the model holds 1 and the sensor reports 2, so 2 is shown while the model
    // and baseline stay 1, and no dirty mark appears.
    takeBaselines();
    if (sensorError)
        m_shownError = sensorError->value;
    notify();
}

// Called after init and after every save; the dirty checks compare against what it stores.
void AnaOutConfigVm001::takeBaselines()
{
    // The shown error behaviour is the one the model holds, so what is shown is what a
    // save writes.
    m_shownError = m_model.iErrorBehaviourIdx;
    // The baselines are rebuilt in channel order, so baselineAt(i) pairs with channelAt(i).
    m_baselines.clear();
    for (const AnaOutChannelModel001 *channel : m_model.channelsList)
        m_baselines << channel->values();
    m_errorBaseline = m_model.iErrorBehaviourIdx;
}

QCoro::Task<> AnaOutConfigVm001::setConfiguration()
{
    const Guard guard = this->guard();
    auto service = m_service;
    // These values are taken once, before any await: edits made during the save change neither
    // what is written nor the fallback used when the read-back fails.
    const AnaOutConfigValues written = m_model.values();
    // m_saving goes up before the first await and comes down on the write-failure path and after
    // the read-back.
    m_saving = true;
    setSaveError({});
    // failureOf turns a raising write into its error text; an empty text means the write
    // succeeded.
    auto save = failureOf(service->setAnaOutputSettings(written));
    const QString failure = co_await std::move(save);
    if (!guard)
        co_return;
    // After a failed write the edits and baselines stay as they were, so the dirty marks remain
    // and "✓" can be pressed again.
    if (!failure.isEmpty()) {
        m_saving = false;
        setSaveError(L("Saving failed: %1").arg(failure));
        co_return;
    }
    // The read-back waits settleAfterSave so that it sees the settings after the sensor has
    // applied them.
    co_await delay(settleAfterSave);
    if (!guard)
        co_return;
    std::optional<AnaOutConfigValues> readBack;
    QString readFailure;
    // A failed read-back is caught here, not raised; the write still counts as done.
    try {
        auto read = service->getAnaOutputSettings();
        readBack = co_await std::move(read);
    } catch (const std::exception &error) {
        readFailure = errorText(error);
    }
    if (!guard)
        co_return;
    m_saving = false;
    // What the sensor holds now: as read back, else as written.
    const AnaOutConfigValues now = readBack.value_or(written);
    // Both models get the same values; setValues rebuilds the channel objects in each of them.
    m_model.setValues(now);
    if (m_sensorModel)
        m_sensorModel->setValues(now);
    // New baselines clear every dirty mark, including that of a pending scale refresh.
    takeBaselines();
    if (!readFailure.isEmpty())
        setSaveError(L("Saved, but reading the settings back failed: %1").arg(readFailure));
    notify();
}

AnaOutChannelModel001 *AnaOutConfigVm001::channelAt(int position) const
{
    // A position outside the list yields null, which every caller treats as no channel.
    return position >= 0 && position < m_model.channelsList.size() ? m_model.channelsList[position] : nullptr;
}

const AnaOutChannelValues *AnaOutConfigVm001::baselineAt(int position) const
{
    return position >= 0 && position < m_baselines.size() ? &m_baselines[position] : nullptr;
}

bool AnaOutConfigVm001::isValueTypeDirty(int position) const
{
    const auto *base = baselineAt(position);
    const auto *channel = channelAt(position);
    // A position missing from either list is never dirty.
    return base && channel && base->iValueType != channel->iValueType;
}
bool AnaOutConfigVm001::isUnitDirty(int position) const
{
    const auto *base = baselineAt(position);
    const auto *channel = channelAt(position);
    return base && channel && base->iValueUnit != channel->iValueUnit;
}
bool AnaOutConfigVm001::isAutoScaleDirty(int position) const
{
    const auto *base = baselineAt(position);
    const auto *channel = channelAt(position);
    return base && channel && base->xAutoScale != channel->xAutoScale;
}
bool AnaOutConfigVm001::isScale4mADirty(int position) const
{
    const auto *base = baselineAt(position);
    const auto *channel = channelAt(position);
    // Reals are compared with realDiffers, under which NaN equals nothing, so a NaN scale in both
    // the baseline and the model counts as different.
    return base && channel && realDiffers(base->dfScale4mA, channel->dfScale4mA);
}
bool AnaOutConfigVm001::isScale20mADirty(int position) const
{
    const auto *base = baselineAt(position);
    const auto *channel = channelAt(position);
    return base && channel && realDiffers(base->dfScale20mA, channel->dfScale20mA);
}
bool AnaOutConfigVm001::hasPendingScaleRefresh(int position) const
{
    // A changed quantity, unit or autoscale means the sensor will work out new scales on save,
    // which the view shows as pending.
    return isValueTypeDirty(position) || isUnitDirty(position) || isAutoScaleDirty(position);
}
bool AnaOutConfigVm001::isErrorBehaviorDirty() const
{
    return m_model.iErrorBehaviourIdx != m_errorBaseline;
}

DropDownItems AnaOutConfigVm001::loadUnits(const AnaOutChannelModel001 &channel)
{
    // Without a quantity there is no unit list, and the service is not asked.
    if (!channel.iValueType)
        return {};
    try {
        return m_service->getValueUnitsList(*channel.iValueType).value_or(DropDownItems{});
    } catch (const std::exception &) {
        return {}; // a quantity number the sensor sent that names no quantity
    }
}

// heldChoice keeps a value none of the options carries, showing it as unknown instead of dropping
// it.
HeldChoice AnaOutConfigVm001::valueChoice(const AnaOutChannelModel001 &channel) const
{
    return heldChoice(m_valueTypes, channel.iValueType);
}

HeldChoice AnaOutConfigVm001::unitChoice(const AnaOutChannelModel001 &channel, const DropDownItems &units) const
{
    return heldChoice(units, channel.iValueUnit);
}

std::optional<DropDownItem> AnaOutConfigVm001::getSelectedValueItem(const AnaOutChannelModel001 &channel) const
{
    return valueChoice(channel).shown;
}

DropDownItem AnaOutConfigVm001::getSelectedUnitItem(const AnaOutChannelModel001 &channel, const DropDownItems &units) const
{
    // When nothing is shown, the result is an item with empty text and value 0.
    return unitChoice(channel, units).shown.value_or(DropDownItem{QString(), 0});
}

void AnaOutConfigVm001::edited()
{
    // Every edit handler ends here, so one notify follows each change.
    notify();
}

void AnaOutConfigVm001::onValueChanged(int position, const DropDownItem &item)
{
    AnaOutChannelModel001 *channel = channelAt(position);
    if (!channel)
        return;
    // Changing the quantity always resets the unit: to the first unit of the new list, to 0 for
    // quantity 0 without units, or to none otherwise.
    channel->setValueType(int(item.value));
    const DropDownItems units = loadUnits(*channel);
    if (!units.isEmpty())
        channel->setValueUnit(int(units.first().value));
    else if (item.value == 0)
        // The quantity "none" has no units: the channel gets the unit number of no unit.
        channel->setValueUnit(0);
    else
        channel->setValueUnit(std::nullopt);
    edited();
}

void AnaOutConfigVm001::onUnitChanged(int position, const DropDownItem &item)
{
    if (AnaOutChannelModel001 *channel = channelAt(position)) {
        channel->setValueUnit(int(item.value));
        edited();
    }
}

void AnaOutConfigVm001::onAutoScaleChanged(int position, bool on)
{
    if (AnaOutChannelModel001 *channel = channelAt(position)) {
        channel->setAutoScale(on);
        edited();
    }
}

void AnaOutConfigVm001::onScale4mAChanged(int position, double value)
{
    if (AnaOutChannelModel001 *channel = channelAt(position)) {
        channel->setScale4mA(value);
        edited();
    }
}

void AnaOutConfigVm001::onScale20mAChanged(int position, double value)
{
    if (AnaOutChannelModel001 *channel = channelAt(position)) {
        channel->setScale20mA(value);
        edited();
    }
}

void AnaOutConfigVm001::onErrorBehaviorChanged(const DropDownItem &item)
{
    // m_shownError follows the pick, so the drop-down no longer shows the behaviour the sensor
    // reported at init.
    m_shownError = item.value;
    m_model.setErrorBehaviourIdx(int(item.value));
    edited();
}

// --- view --------------------------------------------------------------------------------------------

namespace {

// Text shown in a scale field while the sensor is due to recompute that scale.
const QString pendingScale = QStringLiteral("---");

// The widgets of one channel, updated in place.
class ChannelSection : public QWidget {
public:
    // The section is bound to a position, not to a channel object, so it survives setValues
    // replacing the channels; it keeps a reference to the view model and must not outlive it.
    ChannelSection(AnaOutConfigVm001 &vm, int position) : m_vm(vm), m_position(position)
    {
        setObjectName(QStringLiteral("channel%1").arg(position + 1));
        m_value = new DropDownMenuCommon(L("Value"), this);
        m_value->setObjectName(QStringLiteral("valueType"));
        connect(m_value, &DropDownMenuCommon::changed, this,
                [this](const DropDownItem &item) { m_vm.onValueChanged(m_position, item); });
        m_unit = new DropDownMenuCommon(L("Unit"), this);
        m_unit->setObjectName(QStringLiteral("valueUnit"));
        connect(m_unit, &DropDownMenuCommon::changed, this,
                [this](const DropDownItem &item) { m_vm.onUnitChanged(m_position, item); });
        m_autoScale = new CheckboxCommon(L("Autoscale"), false, this);
        m_autoScale->setObjectName(QStringLiteral("autoScale"));
        m_autoScale->box()->setAccessibleName(L("Autoscale"));
        connect(m_autoScale, &CheckboxCommon::changed, this, [this](bool on) { m_vm.onAutoScaleChanged(m_position, on); });
        m_scale4 = scaleField("Scale 4mA", "scale4mA");
        connect(m_scale4, &NumberFieldBase::numberChanged, this, [this](double v) {
            // Only a number that differs from the model's is passed on, so entering the value
            // already held causes no edit and no notify.
            if (const auto *channel = model(); channel && realDiffers(v, channel->dfScale4mA))
                m_vm.onScale4mAChanged(m_position, v);
        });
        m_scale20 = scaleField("Scale 20mA", "scale20mA");
        connect(m_scale20, &NumberFieldBase::numberChanged, this, [this](double v) {
            if (const auto *channel = model(); channel && realDiffers(v, channel->dfScale20mA))
                m_vm.onScale20mAChanged(m_position, v);
        });
        m_hint = new QLabel(this);
        m_hint->setObjectName(QStringLiteral("scaleHint"));
        m_hint->setWordWrap(true);
        QFont small = m_hint->font();
        // A font sized in points has a positive pointSizeF; otherwise it is sized in pixels.
        // Example: 12 px gives int(10.2) = 10 px, never below 1.
        if (small.pointSizeF() > 0)
            small.setPointSizeF(small.pointSizeF() * 0.85);
        else
            small.setPixelSize(std::max(1, int(small.pixelSize() * 0.85)));
        m_hint->setFont(small);

        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_pair1 = new QGridLayout;
        m_pair2 = new QGridLayout;
        column->addLayout(m_pair1);
        column->addWidget(m_autoScale);
        column->addLayout(m_pair2);
        column->addWidget(m_hint);
        // The two grids are laid out again by arrange whenever the window width changes.
        followWindowWidth(this, [this] { arrange(); });
        refresh();
    }

    void refresh()
    {
        const AnaOutChannelModel001 *channel = model();
        if (!channel)
            return;
        m_value->setChoice(m_vm.valueChoice(*channel));
        m_value->setDirty(m_vm.isValueTypeDirty(m_position));
        // The unit list is fetched from the service again on each refresh, so it always matches
        // the current quantity.
        const DropDownItems units = m_vm.loadUnits(*channel);
        const HeldChoice unit = m_vm.unitChoice(*channel, units);
        m_unit->setChoice(unit);
        m_unit->setDirty(m_vm.isUnitDirty(m_position));
        m_autoScale->setValue(channel->xAutoScale);
        m_autoScale->setActiveColor(m_vm.isAutoScaleDirty(m_position) ? primaryColor(this) : QColor());
        const bool pending = m_vm.hasPendingScaleRefresh(m_position);
        // The scales are labelled with a unit of the list only, never with an unknown one.
        const DropDownItems unitLabel =
            unit.shown && units.contains(*unit.shown) ? DropDownItems{*unit.shown} : DropDownItems{};
        showScale(m_scale4, channel->dfScale4mA, m_vm.isScale4mADirty(m_position), pending, channel->xAutoScale, unitLabel);
        showScale(m_scale20, channel->dfScale20mA, m_vm.isScale20mADirty(m_position), pending, channel->xAutoScale,
                  unitLabel);
        m_hint->setText(L("Scale 4mA and 20mA will be read from sensor after set (✓)."));
        m_hint->setStyleSheet(QStringLiteral("color: %1;").arg(primaryColor(this).name()));
        // The hint is visible only while a scale refresh is pending.
        m_hint->setVisible(pending);
    }

private:
    const AnaOutChannelModel001 *model() const
    {
        const auto &channels = m_vm.channels();
        // The channel is looked up anew on each call, so it yields null once the list has shrunk
        // below this position.
        return m_position < channels.size() ? channels[m_position] : nullptr;
    }

    TextFieldNumWithUnit2 *scaleField(const char *label, const char *name)
    {
        auto *field = new TextFieldNumWithUnit2(L(label), {}, NumberInputType2::doubleType, this);
        field->setObjectName(QString::fromLatin1(name));
        return field;
    }

    static void showScale(TextFieldNumWithUnit2 *field, double value, bool dirty, bool pending, bool autoScale,
                          const DropDownItems &unit)
    {
        field->setUnits(unit);
        // The field offers at most the one unit and selects it.
        field->setSelectedUnit(unit.isEmpty() ? std::nullopt : std::optional<DropDownItem>(unit.first()));
        // While the sensor will work the scales out anew, a scale not typed in shows none.
        const bool placeholder = pending && !dirty;
        // Example: quantity changed but 4 mA not typed in, so the field shows "---" and is
        // disabled; once a value is typed, it shows that value, still marked dirty.
        field->setValueText(placeholder ? pendingScale : realFieldText(value));
        field->setDirty(dirty || pending);
        // Under autoscale the sensor sets the scales itself, so the fields are not editable.
        field->setEnabled(!autoScale && !placeholder);
    }

    void arrange()
    {
        const bool wide = appWindowWidth(this) > 700;
        for (QGridLayout *grid : {m_pair1, m_pair2}) {
            // takeAt only detaches the layout items; the widgets stay alive and are added again
            // below in their new places.
            while (grid->count() > 0)
                grid->takeAt(0);
            grid->setColumnStretch(1, wide ? 1 : 0);
            grid->setColumnStretch(0, 1);
        }
        m_pair1->addWidget(m_value, 0, 0);
        // Example: wider than 700 px puts the unit at row 0, column 1 beside the value; otherwise
        // it goes to row 1, column 0 beneath it.
        m_pair1->addWidget(m_unit, wide ? 0 : 1, wide ? 1 : 0);
        m_pair2->addWidget(m_scale4, 0, 0);
        m_pair2->addWidget(m_scale20, wide ? 0 : 1, wide ? 1 : 0);
    }

    AnaOutConfigVm001 &m_vm;
    int m_position;
    DropDownMenuCommon *m_value, *m_unit;
    CheckboxCommon *m_autoScale;
    TextFieldNumWithUnit2 *m_scale4, *m_scale20;
    QLabel *m_hint;
    QGridLayout *m_pair1, *m_pair2;
};

class AnaOutConfigBody : public QWidget {
public:
    explicit AnaOutConfigBody(AnaOutConfigVm001 &vm) : m_vm(vm)
    {
        setObjectName(QStringLiteral("AnaOutConfigView001"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_channels = new QVBoxLayout;
        m_channels->setContentsMargins(0, 0, 0, 0);
        column->addLayout(m_channels);
        m_error = new DropDownMenuCommon(L("Error Behavior"), this);
        m_error->setObjectName(QStringLiteral("errorBehaviour"));
        connect(m_error, &DropDownMenuCommon::changed, this,
                [this](const DropDownItem &item) { m_vm.onErrorBehaviorChanged(item); });
        column->addWidget(m_error);
        m_set = new ButtonFilledCommon(QStringLiteral("✓"), this);
        m_set->setObjectName(QStringLiteral("setButton"));
        m_set->setAccessibleName(L("Save the analog output configuration"));
        connect(m_set, &QPushButton::clicked, this, [this] {
            // The save starts only when every number field in the body accepts its text;
            // runDetached starts the coroutine without awaiting it.
            if (NumberFieldBase::acceptForSave(findChildren<NumberFieldBase *>()))
                runDetached(m_vm.setConfiguration());
        });
        column->addWidget(m_set, 0, Qt::AlignHCenter);
        m_saveError = makeSaveErrorLabel(this);
        column->addWidget(m_saveError);
        refresh();
    }

    QList<ValueListenExpandSection *> sections() const { return m_sections; }

    void refresh()
    {
        // Sections are rebuilt only when the channel count changes; otherwise the existing ones
        // refresh in place and keep their open state.
        if (m_sections.size() != m_vm.channels().size())
            buildChannels();
        for (ValueListenExpandSection *section : m_sections) {
            // content() can return null; such sections are skipped.
            if (auto *content = static_cast<ChannelSection *>(section->content()))
                content->refresh();
        }
        m_error->setChoice(m_vm.errorBehaviourChoice());
        m_error->setDirty(m_vm.isErrorBehaviorDirty());
        showSaveError(m_saveError, m_vm.saveError());
    }

private:
    // A section per channel, each open whenever the view is built.
    void buildChannels()
    {
        // The old sections are deleted together with their channel widgets before new ones are
        // built.
        qDeleteAll(m_sections);
        m_sections.clear();
        for (int i = 0; i < m_vm.channels().size(); ++i) {
            // Each section starts open; the flag is parented to its section, so it is deleted with
            // it.
            auto *open = new ObservableBool(true);
            auto *section = new ValueListenExpandSection(L("Channel %1").arg(i + 1), open, this);
            open->setParent(section);
            section->setObjectName(QStringLiteral("channelSection%1").arg(i + 1));
            // The factory captures the position, so each content widget looks its channel up
            // through the view model.
            section->setContentFactory([this, i]() -> QWidget * { return new ChannelSection(m_vm, i); });
            m_channels->addWidget(section);
            m_sections << section;
        }
    }

    AnaOutConfigVm001 &m_vm;
    QVBoxLayout *m_channels;
    QList<ValueListenExpandSection *> m_sections;
    DropDownMenuCommon *m_error;
    ButtonFilledCommon *m_set;
    QLabel *m_saveError;
};

} // namespace

AnaOutConfigView001::AnaOutConfigView001(std::shared_ptr<AnaOutConfigService001> service,
                                         std::shared_ptr<AnaOutConfigModel001> model, QWidget *parent)
    : QWidget(parent), m_service(std::move(service)), m_model(std::move(model))
{
    // The view model is made by this factory from the shared sensor model and service the view
    // holds.
    m_binding = bindControl<AnaOutConfigVm001, AnaOutConfigBody>(
        this, [this] { return std::make_shared<AnaOutConfigVm001>(m_model, m_service); });
}

AnaOutConfigVm001 *AnaOutConfigView001::viewModel() const
{
    return m_binding->viewModel();
}
