/*
 * Builds the status bar's four text sections and the Transfers button, and sets each section's
 * text from engine_link's wording. Every text except the fill progress and the first place text
 * goes through shownText. A notice starts a single-shot timer that clears it and its tool tip
 * after NoticeMs.
 */
#include "window/status_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "engine_link/engine_status.h"
#include "window/display_text.h"

namespace window {

namespace {

QLabel* section(QStatusBar* bar, const char* name, int stretch)
{
    auto* label = new QLabel(bar);
    label->setObjectName(QString::fromLatin1(name));
    // Sections name nodes, folders and files: shown as they stand, never as rich text.
    label->setTextFormat(Qt::PlainText);
    // Sections line up left to right in the order they are made, and the members are initialised
    // in declaration order: place, fill, notice, engine. The stretches 3, 1, 3, 3 give the fill
    // section a third of each other section's share of spare width.
    bar->addWidget(label, stretch);
    return label;
}

} // namespace

StatusBar::StatusBar(QWidget* parent)
    : QStatusBar(parent), m_place(section(this, "StatusPlace", 3)), m_fill(section(this, "StatusFill", 1)),
      m_notice(section(this, "StatusNotice", 3)), m_noticeTimer(new QTimer(this)),
      m_engine(section(this, "StatusEngine", 3)),
      m_transfers(new QPushButton(QStringLiteral("Transfers"), this))
{
    // A notice names files: cut where it does not fit rather than widening the window.
    m_notice->setSizePolicy(QSizePolicy::Ignored, m_notice->sizePolicy().verticalPolicy());
    m_noticeTimer->setObjectName(QStringLiteral("StatusNoticeTimer"));
    // Single-shot and restarted by each showNotice, so a notice clears NoticeMs after the latest
    // notice, not after the first.
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(NoticeMs);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice->clear();
        m_notice->setToolTip(QString());
    });
    setObjectName(QStringLiteral("StatusBar"));
    m_transfers->setObjectName(QStringLiteral("TransfersButton"));
    m_transfers->setFlat(true);
    m_transfers->setToolTip(QStringLiteral("Show the engine's transfers"));
    // A permanent widget sits at the right end, and temporary messages do not cover it.
    addPermanentWidget(m_transfers);
    connect(m_transfers, &QPushButton::clicked, this, &StatusBar::transfersRequested);
    setSizeGripEnabled(false);
    m_place->setText(QString::fromStdString(engine_link::listingPlaceText("", "")));
}

void StatusBar::showListingPlace(const std::string& node, const std::string& directory)
{
    m_place->setText(shownText(engine_link::listingPlaceText(node, directory)));
}

void StatusBar::showAwaitedListing(const std::string& node)
{
    m_place->setText(shownText(engine_link::awaitedListingText(node)));
}

void StatusBar::showMissingListing(const std::string& node)
{
    m_place->setText(shownText(engine_link::missingListingText(node)));
}

void StatusBar::showFillProgress(std::int64_t shown, std::int64_t total)
{
    m_fill->setText(QString::fromStdString(engine_link::fillProgressText(shown, total)));
}

void StatusBar::showEngineState(const std::string& text)
{
    m_engine->setText(shownText(text));
}

void StatusBar::showNotice(const std::string& text, const std::string& detail)
{
    m_notice->setText(shownText(text));
    // An empty detail clears the tool tip left by an earlier notice.
    m_notice->setToolTip(detail.empty() ? QString() : toolTipText(detail));
    m_noticeTimer->start();
}

} // namespace window
