/*
 * Builds the about page's whole widget tree afresh in rebuild and puts it into one scroll area,
 * which drops the previous tree. rebuild runs when the view model reports a change, when texts are
 * rebound, and when a resize moves the window across wideLayoutMinWidth, so the narrow or wide
 * arrangement always matches the width it was built for. Publisher, product, address and website
 * come from the catalogue's brand, or from the default brand when none is loaded. The version and
 * update outcome come from AboutViewModel, and links open through the scope's desktop opener, with
 * failures only logged.
 */
#include "pages/about/about_page_qr.h"

#include "shared/texts.h"

#include "constants/constants.h"
#include "pages/about/about_view_model.h"
#include "shared/app_config.h"
#include "shared/app_scope.h"
#include "shared/icons.h"

#include "global_logger/global_logger.h"
#include "qr_i18n/app_localizations.h"
#include "qr_platform/desktop_opener.h"
#include "qr_widgets/common/common_icons.h"
#include "qr_widgets/common/common_look.h"
#include "sensor_config/config_manager.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Fixed accents: orange for the update icon and its links, green for the up-to-date check, blue
// for the website link, grey for the value frames.
const QColor kOrange(0xff, 0x98, 0x00);
const QColor kGreen(0x43, 0xa0, 0x47);
const QColor kBlue(0x1e, 0x88, 0xe5);
const QColor kFrameGrey(0x9e, 0x9e, 0x9e);

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
    return label;
}

// A value in a grey 1 px frame with corner radius 4.
QFrame *framed(QWidget *content, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("aboutValueFrame"));
    // The selector names this frame's object name, so the border applies to this frame alone and
    // not to QFrame-based children such as the QLabel inside.
    frame->setStyleSheet(QStringLiteral("QFrame#aboutValueFrame { border: 1px solid %1; border-radius: 4px; }")
                             .arg(kFrameGrey.name()));
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(content, 1);
    return frame;
}

QLabel *valueText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The href is a placeholder and callers react to linkActivated instead of a target. The text is
// HTML-escaped so brand text containing < or & shows literally. Example of the height cap: with a
// line spacing of 16 px it is 16 × 5 + 4 = 84 px.
QLabel *link(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setText(QStringLiteral("<a href=\"#\" style=\"color: %1; text-decoration: none;\">%2</a>")
                       .arg(color.name(), text.toHtmlEscaped()));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setFocusPolicy(Qt::StrongFocus);
    label->setAccessibleName(text);
    // Up to five lines.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 5 + 4);
    return label;
}

QString withScheme(const QString &address)
{
    if (address.contains(QStringLiteral("://")))
        return address;
    return QStringLiteral("https://") + address;
}

} // namespace

// Only the scroll area is made here. The card is built by rebuild, which is reached through the
// view model's changed signal and the text binding.
AboutPageQr::AboutPageQr(AppScope &scope, QWidget *parent)
    : PageBase(parent), m_scope(scope), m_vm(new AboutViewModel(this))
{
    setObjectName(QStringLiteral("aboutPage"));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    setViewModel(m_vm);
    connect(m_vm, &AboutViewModel::changed, this, &AboutPageQr::rebuild);
    bindTexts(this, [this] { rebuild(); });
}

bool AboutPageQr::isNarrow() const
{
    // Measured on the top-level window rather than on the page, so the layout follows the window
    // width even when the page itself is narrower.
    return window()->width() < wideLayoutMinWidth;
}

void AboutPageQr::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // m_builtNarrow is empty until the first build, so the first resize always rebuilds. Later
    // resizes rebuild only when the width crosses 550 px in either direction.
    if (m_builtNarrow != isNarrow())
        rebuild();
}

QWidget *AboutPageQr::entry(const QString &label, QWidget *value, bool narrow)
{
    // The row has no parent until the caller adds it to a layout. Narrow stacks the bold caption
    // over the value with 4 px spacing; wide puts a 150 px caption column beside the value so
    // values line up.
    auto *row = new QWidget;
    QBoxLayout *layout = narrow ? static_cast<QBoxLayout *>(new QVBoxLayout(row)) : new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(narrow ? 4 : 8);
    QLabel *caption = boldLabel(label, row);
    if (!narrow)
        caption->setFixedWidth(150);
    layout->addWidget(caption);
    layout->addWidget(value, 1);
    return row;
}

void AboutPageQr::rebuild()
{
    const bool narrow = isNarrow();
    m_builtNarrow = narrow;
    const ConfigManager &catalogue = m_scope.configManager();
    // Taken by value; without a loaded brand, every field comes from the default brand.
    const BrandConfig shown = catalogue.hasBrand() ? *catalogue.brand() : BrandConfig::defaultBrand();

    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(16, 16, 16, 16);

    auto *card = new QFrame(holder);
    card->setObjectName(QStringLiteral("aboutCard"));
    // A tint of the theme's highlight colour, as the Support page's card.
    QColor tint = palette().color(QPalette::Highlight);
    // A stronger tint on dark palettes keeps the card distinct. The stylesheet receives alpha() as
    // the 0–255 integer that rgba in Qt style sheets expects.
    tint.setAlphaF(isDarkPalette(palette()) ? 0.16f : 0.10f);
    card->setStyleSheet(QStringLiteral("QFrame#aboutCard { background-color: rgba(%1, %2, %3, %4); border-radius: 12px; }")
                            .arg(tint.red()).arg(tint.green()).arg(tint.blue()).arg(tint.alpha()));
    card->setMaximumWidth(600);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(20, 20, 20, 20);
    cardLayout->setSpacing(0);

    // Logo, then publisher, product and version.
    auto *top = new QWidget(card);
    QBoxLayout *topLayout = narrow ? static_cast<QBoxLayout *>(new QVBoxLayout(top)) : new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(10);
    auto *logo = new QLabel(top);
    logo->setObjectName(QStringLiteral("aboutLogo"));
    const QString logoAsset = AppConfig::hasShared() ? AppConfig::shared().logoAsset : QStringLiteral("assets/images/logo_qr.png");
    QPixmap logoPixmap(assetResourcePath(logoAsset));
    if (!logoPixmap.isNull()) {
        // Scaled in device pixels, then tagged with the ratio. At a ratio of 2 the bitmap is at
        // most 240 × 160 pixels and shows as 120 × 80, sharp on dense screens. A missing asset
        // leaves the label empty.
        logoPixmap = logoPixmap.scaled(QSize(120, 80) * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        logoPixmap.setDevicePixelRatio(devicePixelRatioF());
        logo->setPixmap(logoPixmap);
    }
    logo->setAlignment(narrow ? Qt::AlignHCenter : (Qt::AlignLeft | Qt::AlignTop));
    topLayout->addWidget(logo, 0, narrow ? Qt::AlignHCenter : Qt::AlignTop);
    auto *entries = new QVBoxLayout;
    entries->setSpacing(8);
    entries->addWidget(entry(L("Publisher:"), framed(valueText(shown.company, card), card), narrow));
    entries->addWidget(entry(L("Product:"), framed(valueText(shown.appname, card), card), narrow));
    auto *versionValue = new QWidget(card);
    auto *versionLayout = new QHBoxLayout(versionValue);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    QLabel *versionText = valueText(m_vm->appVersion(), versionValue);
    versionText->setObjectName(QStringLiteral("aboutVersion"));
    versionLayout->addWidget(versionText, 1);
    // The icon appears only after a real answer: the orange update icon when another version is
    // offered, the green check when they are equal. No icon is shown while the check runs or after
    // it failed.
    if (m_vm->showStatusIcon()) {
        auto *status = new QLabel(versionValue);
        status->setObjectName(QStringLiteral("aboutUpdateStatus"));
        const bool update = m_vm->available();
        status->setPixmap(update ? icons::appBar(AppBarIcon::update, kOrange).pixmap(20, 20)
                                 : commonIconPixmap(CommonIcon::CheckCircle, kGreen, 20, devicePixelRatioF()));
        status->setAccessibleName(update ? L("New version available") : L("Up to date"));
        status->setToolTip(status->accessibleName());
        versionLayout->addWidget(status);
    }
    entries->addWidget(entry(L("Version:"), framed(versionValue, card), narrow));
    topLayout->addLayout(entries, 1);
    cardLayout->addWidget(top);

    if (m_vm->showUpdateBlock()) {
        cardLayout->addSpacing(20);
        auto *block = new QWidget(card);
        block->setObjectName(QStringLiteral("aboutUpdateBlock"));
        auto *blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(5);
        blockLayout->addWidget(boldLabel(L("New version available"), block));
        QLabel *download = link(L("→ Download here"), kOrange, block);
        download->setObjectName(QStringLiteral("downloadLink"));
        connect(download, &QLabel::linkActivated, this, [this] {
            openLink(constants::sAppSetupDownloadURI(), QStringLiteral("Could not launch App setup download url: "));
        });
        QLabel *guide = link(L("→ Installation instructions"), kOrange, block);
        guide->setObjectName(QStringLiteral("installationGuideLink"));
        connect(guide, &QLabel::linkActivated, this, [this] {
            openLink(constants::sHowToInstallAppURI(), QStringLiteral("Could not launch install instcurtions url: "));
        });
        blockLayout->addWidget(download);
        blockLayout->addWidget(guide);
        cardLayout->addWidget(block);
    }

    cardLayout->addSpacing(20);
    cardLayout->addWidget(boldLabel(L("Address:"), card));
    cardLayout->addSpacing(5);
    // Brand address and street each take their own line, then postcode and city share the last
    // one.
    cardLayout->addWidget(framed(valueText(shown.address + QLatin1Char('\n') + shown.street + QLatin1Char('\n')
                                               + shown.postcode + QLatin1Char(' ') + shown.city,
                                           card),
                                 card));
    cardLayout->addSpacing(10);
    cardLayout->addWidget(boldLabel(L("Website:"), card));
    cardLayout->addSpacing(5);
    QLabel *website = link(shown.website, kBlue, card);
    website->setObjectName(QStringLiteral("websiteLink"));
    // Captured by value, since shown ends with this call while the link and its lambda live on.
    const QString websiteAddress = shown.website;
    connect(website, &QLabel::linkActivated, this, [this, websiteAddress] {
        openLink(withScheme(websiteAddress), QStringLiteral("Could not launch QR Website url: "));
    });
    cardLayout->addWidget(website);

    // As wide as the page allows up to 600 px; centred, or at the top when narrow.
    auto *row = new QHBoxLayout;
    row->addStretch(0);
    row->addWidget(card, 1);
    row->addStretch(0);
    if (!narrow)
        holderLayout->addStretch(1);
    holderLayout->addLayout(row);
    holderLayout->addStretch(1);
    m_scroll->setWidget(holder); // deletes the previous card
    m_card = card;
}

// Failures are not shown to the user; only the log records the caller's message followed by the
// address as displayed.
void AboutPageQr::openLink(const QString &url, const QString &failureMessage)
{
    const QUrl address(url);
    if (!m_scope.desktopOpener().openUrl(address))
        GlobalLogger::error(failureMessage + QStringLiteral("the desktop could not open ") + address.toDisplayString());
}
