/*
 * Shows one factory form at a time in a scroll area, under a picker that lists every form id.
 * Choosing an item in the picker replaces the hosted form with a freshly built one for that id.
 */
#include "pages/factory_forms/factory_forms_page.h"

#include "pages/factory_forms/factory_forms.h"
#include "pages/factory_forms/form_kit.h"
#include "shared/texts.h"

#include "qr_widgets/common/drop_down_menu.h"

#include <QScrollArea>
#include <QVBoxLayout>

FactoryFormsPage::FactoryFormsPage(AppScope &, QWidget *parent) : PageBase(parent)
{
    setObjectName(QStringLiteral("factoryFormsPage"));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(FormBody::gap);
    m_picker = new DropDownMenuCommon(QString(), content);
    m_picker->setObjectName(QStringLiteral("formPicker"));
    DropDownItems items;
    // Each item carries the id as its qint64 value, which the changed handler converts back into a
    // FeatureIdEnum.
    for (FeatureIdEnum id : factoryFormIds())
        items << DropDownItem{featureIdLabel(id), qint64(id)};
    m_picker->setItems(items);
    column->addWidget(m_picker);
    m_host = new QVBoxLayout;
    column->addLayout(m_host);
    column->addStretch(1);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    connect(m_picker, &DropDownMenuCommon::changed, this,
            [this](const DropDownItem &item) { showForm(FeatureIdEnum(item.value)); });
    bindTexts(this, [this] { m_picker->setLabel(L("Form")); });
    // first() needs a non-empty id list; the table holds seventeen forms, so one is always shown
    // at start.
    showForm(factoryFormIds().first());
}

void FactoryFormsPage::showForm(FeatureIdEnum id)
{
    FactoryFormView *form = makeFactoryForm(id);
    if (!form)
        return;
    // The old form is deleted before the new one is hosted, so its typed values are lost. On the
    // first call m_form is null, and deleting it does nothing.
    delete m_form;
    m_form = form;
    m_shown = id;
    m_host->addWidget(form);
    // Keeps the picker on the shown id; the item's text is empty, since only its value identifies
    // the entry.
    m_picker->setInitialItem(DropDownItem{QString(), qint64(id)});
}
