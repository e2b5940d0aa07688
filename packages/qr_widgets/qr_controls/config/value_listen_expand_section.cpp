/*
 * Wraps an expansion tile in a decorated box and keeps its open state in step with a shared
 * ObservableBool in both directions: a user tap on the tile writes the flag, and a flag change
 * from elsewhere opens or closes the tile. Each change also passes through follow, which, once a
 * factory is set, builds the body on opening and deletes it on closing.
 */
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"

#include "qr_widgets/common/frames.h"

#include <QVBoxLayout>

ValueListenExpandSection::ValueListenExpandSection(const QString &title, ObservableBool *expanded, QWidget *parent)
    : QWidget(parent), m_flag(expanded)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 4);
    m_box = new DecoratedBoxCommon(nullptr, this);
    m_tile = new ExpansionTileCommon(title, expanded && expanded->value(), m_box);
    // The body takes the section's whole width (a parameter grid chooses its columns by it).
    m_tile->contentLayout()->setAlignment(Qt::Alignment());
    m_box->contentLayout()->addWidget(m_tile);
    outer->addWidget(m_box);
    setAccessibleName(title);
    connect(m_tile, &ExpansionTileCommon::expansionChanged, this, [this](bool open) {
        follow(open);
        if (m_flag)
            m_flag->setValue(open);
    });
    if (m_flag)
        connect(m_flag, &ObservableBool::changed, this, [this](bool open) {
            m_tile->setExpanded(open);
            follow(open);
        });
}

ValueListenExpandSection::~ValueListenExpandSection() = default;

void ValueListenExpandSection::setTitle(const QString &title)
{
    m_tile->setTitle(title);
    setAccessibleName(title);
}

QString ValueListenExpandSection::title() const
{
    return m_tile->header()->text();
}

void ValueListenExpandSection::setOuterMargin(int vertical)
{
    layout()->setContentsMargins(0, vertical, 0, vertical);
}

bool ValueListenExpandSection::isExpanded() const
{
    return m_tile->isExpanded();
}

void ValueListenExpandSection::toggle()
{
    m_tile->toggle();
}

void ValueListenExpandSection::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    // The previous body is deleted even when content is nullptr; m_content is a QPointer, so a
    // body already deleted elsewhere reads as null here.
    delete m_content;
    m_content = content;
    if (content)
        m_tile->addContent(content);
}

void ValueListenExpandSection::setContentFactory(std::function<QWidget *()> factory)
{
    m_factory = std::move(factory);
    follow(isExpanded());
}

void ValueListenExpandSection::follow(bool expanded)
{
    if (!m_factory)
        return;
    // Opening while a body already exists keeps it, so follow can run twice for one change (once
    // from the tile, once from the flag) without building twice.
    if (expanded && !m_content)
        setContent(m_factory());
    else if (!expanded)
        setContent(nullptr);
}
