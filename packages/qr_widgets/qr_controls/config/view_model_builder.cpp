/*
 * Runs the load cycle behind a control's view. Each retry drops the old view, makes a fresh view
 * model through the typed front's functions, connects its notifications and starts its init as a
 * detached coroutine, with the busy label shown meanwhile. When init ends, runReady either shows
 * the failure text with Retry or builds the view, adds it to the layout and updates it once. A
 * generation counter lets only the newest run change the widget.
 */
#include "qr_widgets/qr_controls/config/view_model_builder.h"

#include "global_logger/global_logger.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

ViewModelBuilderBase::ViewModelBuilderBase(QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_busy = new QLabel(L("Reading from the sensor..."), this);
    m_busy->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(m_busy);
    m_failureBox = new QWidget(this);
    auto *failureColumn = new QVBoxLayout(m_failureBox);
    m_failureText = new QLabel(m_failureBox);
    m_failureText->setWordWrap(true);
    m_failureText->setAlignment(Qt::AlignCenter);
    m_retry = new QPushButton(L("Retry"), m_failureBox);
    m_retry->setAccessibleName(L("Retry"));
    failureColumn->addWidget(m_failureText);
    failureColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    m_layout->addWidget(m_failureBox);
    m_failureBox->hide();
    connect(m_retry, &QPushButton::clicked, this, &ViewModelBuilderBase::retry);
}

ViewModelBuilderBase::~ViewModelBuilderBase() = default;

void ViewModelBuilderBase::begin()
{
    // After the constructor of the typed front has filled the functions.
    QTimer::singleShot(0, this, [this] { retry(); });
}

void ViewModelBuilderBase::retry()
{
    clearView();
    ++m_generation;
    m_create();
    // The callback calls m_update, which does nothing until a view exists, so notifications that
    // arrive during loading change nothing.
    m_listen([this] { m_update(); });
    setState(State::loading);
    runDetached(runReady(QPointer<ViewModelBuilderBase>(this), m_ready(), m_generation));
}

QCoro::Task<> ViewModelBuilderBase::runReady(QPointer<ViewModelBuilderBase> self, QCoro::Task<> ready, int generation)
{
    QString failure;
    bool failed = false;
    try {
        co_await std::move(ready);
    } catch (const std::exception &error) {
        failed = true;
        failure = QString::fromUtf8(error.what());
    }
    // self is a QPointer, so a widget destroyed during the await is noticed. A stale generation is
    // dropped: run 1 ending after Retry has started run 2 touches nothing.
    if (!self || self->m_generation != generation)
        co_return;
    if (failed) {
        GlobalLogger::error(QStringLiteral("Unhandled exception"), failure);
        self->m_failure = failure;
        self->m_failureText->setText(L("Reading from the sensor failed: %1").arg(failure));
        self->setState(State::failed);
        co_return;
    }
    self->m_view = self->m_build();
    self->m_layout->addWidget(self->m_view);
    self->m_update();
    self->setState(State::ready);
}

void ViewModelBuilderBase::clearView()
{
    delete m_view;
    m_view = nullptr;
    m_failure.clear();
}

void ViewModelBuilderBase::setState(State state)
{
    m_state = state;
    m_busy->setVisible(state == State::loading);
    m_failureBox->setVisible(state == State::failed);
    emit stateChanged(state);
}
