/*
 * Shows GasSetVm's choice. Picking an entry calls choose, Set runs setGas detached, and every
 * changed signal rebuilds the drop-down, the enabled states and the message through refresh.
 */
#include "pages/settings_features/gas_set_view.h"

#include "pages/settings_features/feature_layout.h"
#include "pages/settings_features/gas_set_vm.h"
#include "shared/app_scope.h"
#include "shared/texts.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

GasSetView::GasSetView(AppScope &scope, QWidget *parent)
    : PageBase(parent), m_vm(new GasSetVm(scope.communicationService(), this))
{
    setObjectName(QStringLiteral("GasSetView"));
    setViewModel(m_vm);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The captions are English in both languages.
    m_gas = new DropDownMenuCommon(QStringLiteral("Selected Gas"), this);
    m_gas->setAccessibleName(QStringLiteral("Selected Gas"));
    m_set = new ButtonFilledCommon(QStringLiteral("Set"), this);
    m_set->setAccessibleName(QStringLiteral("Set gas"));
    row->addWidget(m_gas, 1);
    row->addWidget(m_set, 0, Qt::AlignVCenter);
    column->addLayout(row);
    m_message = makeFeatureMessage(this);
    column->addWidget(m_message);

    // Values that are not among the options, such as the unknown entry, are dropped by choose.
    connect(m_gas, &DropDownMenuCommon::changed, m_vm, [this](const DropDownItem &item) { m_vm->choose(item.value); });
    connect(m_set, &QPushButton::clicked, this, [this] {
        m_set->setFocus();
        // The view model is passed as a parameter of the coroutine lambda, so it is stored in the
        // coroutine frame rather than in the temporary lambda object.
        runDetached([](GasSetVm *vm) -> QCoro::Task<> { co_await vm->setGas(); }(m_vm));
    });
    connect(m_vm, &GasSetVm::changed, this, &GasSetView::refresh);
    // message() translates on each call, so running refresh through bindTexts reads its wording
    // again.
    bindTexts(this, [this] { refresh(); });
}

void GasSetView::refresh()
{
    // A gas the sensor's values do not name shows as such, never as the first option.
    std::optional<DropDownItems> items;
    std::optional<DropDownItem> shown = m_vm->selected();
    if (m_vm->isLoaded()) {
        items = m_vm->options();
        if (const std::optional<DropDownItem> unknown = m_vm->unknownItem()) {
            items->prepend(*unknown);
            shown = unknown;
        }
    }
    // Before loading, the items are none and the field is disabled.
    m_gas->setItems(items);
    m_gas->setInitialItem(shown);
    m_gas->setDirty(m_vm->isLoaded() && m_vm->isDirty());
    m_gas->setEnabled(m_vm->isLoaded() && !m_vm->isBusy());
    // Set needs a real selection. The unknown entry never counts, since selected() stays empty
    // while it is shown.
    m_set->setEnabled(m_vm->selected().has_value() && !m_vm->isBusy());
    showFeatureMessage(m_message, m_vm->message());
}
