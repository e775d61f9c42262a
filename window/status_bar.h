#pragma once

#include <cstdint>
#include <string>

#include <QStatusBar>

class QLabel;
class QPushButton;

namespace window {

// The bar under the two panes: the node and directory of the remote listing on show, how far a
// refresh has filled the lists, the engine's state, and the button that opens the Transfers window.
class StatusBar : public QStatusBar
{
    Q_OBJECT

  public:
    explicit StatusBar(QWidget* parent);

    void showListingPlace(const std::string& node, const std::string& directory);
    // The lists stand empty until the listing of the node picked comes.
    void showAwaitedListing(const std::string& node);
    void showFillProgress(std::int64_t shown, std::int64_t total);
    void showEngineState(const std::string& text);

  signals:
    void transfersRequested();

  private:
    QLabel* m_place;
    QLabel* m_fill;
    QLabel* m_engine;
    QPushButton* m_transfers;
};

} // namespace window
