#pragma once

#include <cstdint>
#include <string>

#include <QStatusBar>

class QLabel;

namespace window {

// The bar under the two panes: the node and directory of the remote listing on show, how far a
// refresh has filled the lists, and the engine's state.
class StatusBar : public QStatusBar
{
    Q_OBJECT

  public:
    explicit StatusBar(QWidget* parent);

    void showListingPlace(const std::string& node, const std::string& directory);
    void showFillProgress(std::int64_t shown, std::int64_t total);
    void showEngineState(const std::string& text);

  private:
    QLabel* m_place;
    QLabel* m_fill;
    QLabel* m_engine;
};

} // namespace window
