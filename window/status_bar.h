#pragma once

#include <cstdint>
#include <string>

#include <QStatusBar>

class QLabel;
class QPushButton;
class QTimer;

namespace window {

// The bar under the two panes: the node and directory of the remote listing on show, how far a
// refresh has filled the lists, a notice of what just happened, the engine's state, and the button
// that opens the Transfers window.
class StatusBar : public QStatusBar
{
    Q_OBJECT

  public:
    // How long a notice stays.
    static constexpr int NoticeMs = 10000;

    explicit StatusBar(QWidget* parent);

    void showListingPlace(const std::string& node, const std::string& directory);
    // The lists stand empty until the listing of the node picked comes.
    void showAwaitedListing(const std::string& node);
    // The engine answered with a message while that listing was awaited.
    void showMissingListing(const std::string& node);
    void showFillProgress(std::int64_t shown, std::int64_t total);
    void showEngineState(const std::string& text);
    // Shows text (bytes in the system's code page) for NoticeMs, in place of an earlier notice;
    // detail, when given, as its tool tip.
    void showNotice(const std::string& text, const std::string& detail = "");

  signals:
    void transfersRequested();

  private:
    QLabel* m_place;
    QLabel* m_fill;
    QLabel* m_notice;
    QTimer* m_noticeTimer;
    QLabel* m_engine;
    QPushButton* m_transfers;
};

} // namespace window
