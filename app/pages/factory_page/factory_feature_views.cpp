/*
 * Turns a factory feature entry into a widget. The norm-curve writer, the only view that needs the
 * communication service, is checked first; then comes any form that makeFactoryForm returns.
 * Otherwise the entry gets a framed notice titled with the feature name, and a warning is logged.
 */
#include "pages/factory_page/factory_feature_views.h"

#include "pages/factory/fac_normcurve_writer_view001.h"
#include "pages/factory_forms/factory_forms.h"
#include "pages/factory_forms/form_kit.h"
#include "shared/texts.h"

#include "global_logger/global_logger.h"
#include "qr_widgets/common/frames.h"

#include <QLabel>

namespace {

// Logs one warning for each notice it builds. The notice's text is rebuilt on each language change
// through bindTexts.
QWidget *unknownFeatureNotice(const QString &name, QWidget *parent)
{
    GlobalLogger::warn(QStringLiteral("Factory page: no form for the feature \"%1\"").arg(name));
    auto *text = new QLabel;
    text->setObjectName(QStringLiteral("unknownFeatureText"));
    text->setWordWrap(true);
    bindTexts(text, [text, name] {
        text->setText(L("This program has no factory form for the feature \"%1\".").arg(name));
    });
    auto *box = new GroupBoxCommon(name, text, parent);
    box->setObjectName(QStringLiteral("unknownFeatureNotice"));
    return box;
}

} // namespace

QWidget *buildFactoryFeatureView(const FeatureConfig &feature, CommunicationService &comserv, QWidget *parent)
{
    const FeatureIdEnum id = featureIdFromLabel(feature.name);
    if (id == FeatureIdEnum::featureFacNormcurveWriterView001)
        return new FacNormcurveWriterView001(comserv, parent);
    if (FactoryFormView *form = makeFactoryForm(id, parent))
        return form;
    return unknownFeatureNotice(feature.name, parent);
}
