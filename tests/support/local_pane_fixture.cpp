#include "tests/support/local_pane_fixture.h"

#include <algorithm>
#include <filesystem>

#include <QPushButton>
#include <QTest>

#include "tests/support/list_views.h"
#include "window/display_text.h"

namespace windowtest {

void LocalPaneFixture::start()
{
    makeWindow();
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
}

LocalPaneFixture::Names LocalPaneFixture::listed() const
{
    return testsupport::shownTexts(*fileList());
}

void LocalPaneFixture::clickFile(const std::string& name)
{
    const Names entries = window::entriesOf(*fileList());
    const auto found = std::find(entries.begin(), entries.end(), name);
    ASSERT_NE(found, entries.end()) << name;
    const QModelIndex entry = fileList()->model()->index(static_cast<int>(found - entries.begin()), 0);
    fileList()->scrollTo(entry);
    QTest::mouseClick(fileList()->viewport(), Qt::LeftButton, {}, fileList()->visualRect(entry).center());
}

void LocalPaneFixture::openDirectory(const std::string& name)
{
    const auto found = dirList()->findItems(window::displayText(name), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << name;
    const QPoint at = dirList()->visualItemRect(found[0]).center();
    // A double click follows a click on the same place.
    QTest::mouseClick(dirList()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(dirList()->viewport(), Qt::LeftButton, {}, at);
}

void LocalPaneFixture::type(const std::string& text)
{
    lFilename()->setText(window::displayText(text));
}

std::string LocalPaneFixture::typed() const
{
    return window::bytesOf(lFilename()->text());
}

void LocalPaneFixture::click(const char* button)
{
    QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
}

bool LocalPaneFixture::onDisk(const std::string& relative) const
{
    return std::filesystem::exists(hostC(relative));
}

} // namespace windowtest
