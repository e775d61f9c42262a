/*
 * Drives the Local pane of a window made without loading. It clicks file-list and directory-tree
 * entries by their exact bytes, types into LFilename and checks files under C:\work on the host.
 * click() waits until background copies end, so checks after a click see their result;
 * deleteEachAlone() combines clickFile(), a queued dialog answer and click().
 */
#include "tests/support/local_pane_fixture.h"

#include <algorithm>
#include <filesystem>

#include <QPushButton>
#include <QTest>

#include "tests/support/list_views.h"
#include "window/dialogs.h"
#include "window/display_text.h"
#include "window/local_copies.h"

namespace windowtest {

void LocalPaneFixture::start()
{
    makeWindow();
    m_window->show();
    // Fails the test when the window is not exposed in time, before any click is sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
}

LocalPaneFixture::Names LocalPaneFixture::listed() const
{
    return testsupport::shownTexts(*fileList());
}

void LocalPaneFixture::clickFile(const std::string& name)
{
    // The name's position among entriesOf() is taken as the model row to click.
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
    dirList()->scrollToItem(found[0]);
    const QPoint at = dirList()->visualItemRect(found[0]).center();
    // A double click follows a click on the same place.
    QTest::mouseClick(dirList()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(dirList()->viewport(), Qt::LeftButton, {}, at);
}

void LocalPaneFixture::deleteEachAlone(const Names& names)
{
    Names left = names;
    for (const std::string& name : names) {
        clickFile(name);
        // Queued before the click, so the confirmation the delete raises is answered Yes.
        m_dialogs.setNextAnswer(window::button::Yes);
        click("LDelete");
        EXPECT_FALSE(onDisk("work/" + name)) << "[" << name << "]";
        // Only names not yet deleted are then checked to remain on disk.
        std::erase(left, name);
        for (const std::string& kept : left)
            EXPECT_TRUE(onDisk("work/" + kept)) << "[" << kept << "] went with [" << name << "]";
    }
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
    // A copy's bytes move beside the window's thread: what a test looks at after a click follows
    // the copy's end, as the user sees it.
    const auto* copies = m_window->findChild<window::LocalCopies*>();
    ASSERT_NE(copies, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return copies->running() == 0; }, CopiesPatienceMs));
}

bool LocalPaneFixture::onDisk(const std::string& relative) const
{
    return std::filesystem::exists(hostC(relative));
}

} // namespace windowtest
