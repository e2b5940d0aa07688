#include "app_menu/main_menu_header.h"

#include "app.h"
#include "shared/app_config.h"
#include "shared/icons.h"
#include "utils/language_constants.h"

#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

MainMenuHeader::MainMenuHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("drawerHeader"));
    setAttribute(Qt::WA_StyledBackground);

    m_logo = new QLabel(this);
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setMinimumHeight(40);
    m_logo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);

    m_nameVersion = new QLabel(this);
    m_nameVersion->setObjectName(QStringLiteral("appNameVersion"));
    m_nameVersion->setAlignment(Qt::AlignCenter);
    m_nameVersion->setContentsMargins(5, 5, 5, 5);

    m_languageIcon = new QLabel(this);
    m_languageIcon->setFixedSize(18, 18);
    m_language = new QComboBox(this);
    m_language->setObjectName(QStringLiteral("languageChoice"));
    m_language->setFrame(false);
    m_language->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    int widest = 0;
    for (const QLocale &locale : App::supportedLocales()) {
        const QString label = language_constants::labelForLocale(locale);
        m_language->addItem(label, QLocale::languageToCode(locale.language()));
        widest = qMax(widest, m_language->fontMetrics().horizontalAdvance(label));
    }
    // The flag characters come from a fallback font, which the size hint of the
    // box does not measure; leave room for them and the arrow.
    m_language->setMinimumWidth(widest + 56);

    auto *languageRow = new QHBoxLayout;
    languageRow->setSpacing(8);
    languageRow->addStretch(1);
    languageRow->addWidget(m_languageIcon);
    languageRow->addWidget(m_language);
    languageRow->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(4);
    layout->addWidget(m_logo, 1);
    layout->addWidget(m_nameVersion);
    layout->addLayout(languageRow);

    connect(m_language, &QComboBox::activated, this, &MainMenuHeader::onLanguageChosen);
    icons::followPalette(this, [this] {
        m_languageIcon->setPixmap(icons::language(palette().color(QPalette::WindowText)).pixmap(18, 18));
    });
    m_languageIcon->setPixmap(icons::language(palette().color(QPalette::WindowText)).pixmap(18, 18));
    AppLocalizations::instance().bindTexts(this, [this] { refresh(); });
}

void MainMenuHeader::refresh()
{
    if (AppConfig::hasShared()) {
        const AppConfig &config = AppConfig::shared();
        m_nameVersion->setText(config.appName + QLatin1Char(' ') + config.version);
    }
    // The entry shown is the current UI language.
    const int index = m_language->findData(AppLocalizations::instance().languageCode());
    if (index >= 0)
        m_language->setCurrentIndex(index);
    updateLogo();
}

void MainMenuHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLogo();
}

void MainMenuHeader::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateLogo();
}

void MainMenuHeader::updateLogo()
{
    // A hidden header (the drawer closed in a narrow window) draws nothing; it is drawn
    // when it is shown.
    if (!isVisible())
        return;
    const QString path = AppConfig::hasShared() ? assetResourcePath(AppConfig::shared().logoAsset)
                                                : assetResourcePath(QStringLiteral("assets/images/logo_qr.png"));
    const qreal ratio = devicePixelRatioF();
    const QSize size = QSize(m_logo->width(), m_logo->height()) * ratio;
    if (path == m_logoShownPath && size == m_logoShownSize)
        return; // already drawn at this size
    m_logoShownPath = path;
    m_logoShownSize = size;
    if (size.isEmpty()) {
        m_logo->clear();
        return;
    }
    // Read as the format its name says, nothing guessed: otherwise the image reader
    // loads every image plug-in (SVG, GIF, ICO, JPEG) to ask each whether it reads it.
    // The full-size image lives only while the picture is scaled from it (the header's
    // size is fixed, so that is about once).
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull()) {
        m_logo->clear();
        return;
    }
    QPixmap scaled = QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    scaled.setDevicePixelRatio(ratio);
    m_logo->setPixmap(scaled);
}

void MainMenuHeader::onLanguageChosen(int index)
{
    const QString code = m_language->itemData(index).toString();
    if (code.isEmpty() || code == AppLocalizations::instance().languageCode())
        return;
    runDetached(App::chooseLanguage(this, code));
}
