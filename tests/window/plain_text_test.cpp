/*
 * Checks that text from outside is shown without being rendered, in message boxes, the status bar,
 * the Transfers table and the file lists. Two tables of hostile strings pair the bytes that come
 * in with the text that should appear. Markup appears literally, and characters that change how
 * text renders appear as backslash-u escapes. Where a tool tip is rich text, it is rendered
 * through a QTextDocument and compared with the plain text it should show. The listing test also
 * checks that downloads still carry the original bytes.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTextDocument>

#include "protocol/request_states.h"
#include "tests/support/list_views.h"
#include "tests/support/listing_fixture.h"
#include "window/controls.h"
#include "window/dialogs.h"
#include "window/list_controls.h"
#include "window/status_bar.h"

// Texts from outside (names, servers' failures, the engine's answers, node files) are shown as they
// stand: markup never renders, links are never followed, images never loaded, and characters that
// change how text renders are written visibly, while every action still uses the bytes.

namespace {

// For markup the two fields are equal, since markup is shown as typed. Only rendering characters
// are rewritten.
struct Hostile
{
    std::string bytes; // UTF-8, as a server or a folder gives it
    std::string shown; // what the window shows
};

const Hostile markup[] = {
    {"<a href=\"x\">link</a>", "<a href=\"x\">link</a>"},
    {"<img src=\"/etc/passwd\">", "<img src=\"/etc/passwd\">"},
    {"<b>bold</b>", "<b>bold</b>"},
};

// Names a listing can carry: a Windows name holds none of the markup's characters.
const Hostile renderingCharacters[] = {
    {"rtl\xE2\x80\xAEtxt.exe", "rtl\\u202Etxt.exe"},
    {"line\xE2\x80\xA8sep.txt", "line\\u2028sep.txt"},
    {"zero\xE2\x80\x8Djoiner.txt", "zero\\u200Djoiner.txt"},
    {"c1\xC2\x85"
     "control.txt",
     "c1\\u0085control.txt"},
};

// Markup comes first and rendering characters follow. The Transfers test relies on this order,
// because it matches rows to texts by index.
std::vector<Hostile> everyHostileText()
{
    std::vector<Hostile> all(std::begin(markup), std::end(markup));
    all.insert(all.end(), std::begin(renderingCharacters), std::end(renderingCharacters));
    return all;
}

// What a text shows as when the toolkit takes it for rich text, as a tool tip that might be rich does.
std::string renderedAsRichText(const QString& text)
{
    // setHtml parses the text the way a rich tool tip would be parsed, and toPlainText returns
    // what a reader would then see.
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText().toStdString();
}

TEST(PlainText, AMessageBoxShowsItsTextAndTitleAsTheyStand)
{
    for (const Hostile& text : everyHostileText()) {
        // The text has a CRLF line end, and the box is expected to show it as a single LF.
        const auto box =
            window::buildMessageBox("Cannot read\r\n" + text.bytes, 16, "Failed " + text.bytes, nullptr);

        EXPECT_EQ(box->textFormat(), Qt::PlainText) << text.shown;
        EXPECT_EQ(box->text().toStdString(), "Cannot read\n" + text.shown);
        EXPECT_EQ(box->windowTitle().toStdString(), "Failed " + text.shown);
        // qt_msgbox_label is the object name of QMessageBox's own text label. Checking that label
        // too means the displayed text itself is plain, not just the box's setting.
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << text.shown;
    }
}

TEST(PlainText, TheStatusBarShowsPlacesNoticesAndTheirToolTipsAsTheyStand)
{
    window::StatusBar bar(nullptr);
    for (const Hostile& text : everyHostileText()) {
        bar.showListingPlace(text.bytes, "C:\\" + text.bytes);
        bar.showNotice("Download of " + text.bytes + " failed", "Failed: " + text.bytes);
        bar.showEngineState(text.bytes);

        const auto label = [&](const char* name) {
            return bar.findChild<QLabel*>(QString::fromLatin1(name));
        };
        for (const char* name : {"StatusPlace", "StatusFill", "StatusNotice", "StatusEngine"})
            EXPECT_EQ(label(name)->textFormat(), Qt::PlainText) << name;
        // The place reads "Showing", then the directory, then "on", then the node.
        EXPECT_EQ(label("StatusPlace")->text().toStdString(),
                  "Showing C:\\" + text.shown + " on " + text.shown);
        EXPECT_EQ(label("StatusNotice")->text().toStdString(), "Download of " + text.shown + " failed");
        EXPECT_EQ(label("StatusEngine")->text().toStdString(), text.shown);
        const QString tip = label("StatusNotice")->toolTip();
        // This guards the next check: a tool tip that might be rich is parsed as HTML, so its
        // markup must have been escaped for the rendered text to match.
        EXPECT_TRUE(Qt::mightBeRichText(tip)) << "a tool tip that might be rich is taken as rich";
        EXPECT_EQ(renderedAsRichText(tip), "Failed: " + text.shown);
    }
}

// The Transfers window, against an engine played by the test.
class TransfersPlainTextTest : public windowtest::WindowTest
{
  protected:
    TransfersPlainTextTest()
    {
        // node-a is in the cluster, and MOX/Input exists before the window starts.
        writeCluster({"node-a"});
        write("MOX/Input/.keep", "");
    }
};

TEST_F(TransfersPlainTextTest, CellsAndTheirToolTipsShowPathsAndReasonsAsTheyStand)
{
    const std::vector<Hostile> texts = everyHostileText();
    std::vector<protocol::RequestState> requests;
    for (std::size_t n = 0; n < texts.size(); ++n) {
        protocol::RequestState state;
        state.id = n + 1;
        state.spoolNumber = std::to_string(state.id);
        state.action = "Copy";
        state.fromNode = "node-a";
        state.fromPath = "C:\\data\\" + texts[n].bytes;
        state.toNode = "Desk One";
        state.toPath = "C:\\Documents\\" + texts[n].bytes;
        state.phase = protocol::RequestPhase::Failed;
        state.reason = "The server said " + texts[n].bytes;
        requests.push_back(state);
    }
    databank::Data engine{services()};
    // The states file is written before the window starts, so the failed requests are already
    // there when it first reads the file.
    protocol::writeStates(engine, "C:\\MOX\\mox-engine.states", {texts.size() + 1, requests});
    startWindow();
    auto* list = m_window->findChild<QTableView*>(QStringLiteral("TransfersList"));
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* rows = list->model();
    // Waits up to 20 seconds until there is one row for each request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->rowCount() == static_cast<int>(texts.size()); }, 20000));

    // Finished transfers come newest first.
    constexpr int SourceColumn = 1, TargetColumn = 2, OutcomeColumn = 6;
    for (int row = 0; row < rows->rowCount(); ++row) {
        // With seven texts, row 0 holds texts[6] and row 6 holds texts[0].
        const Hostile& text = texts[texts.size() - 1 - static_cast<std::size_t>(row)];
        for (const int column : {SourceColumn, TargetColumn, OutcomeColumn}) {
            const QModelIndex item = rows->index(row, column);
            const std::string cell = item.data().toString().toStdString();
            EXPECT_NE(cell.find(text.shown), std::string::npos) << cell;
            // For markup the shown text and the bytes are the same, so a check that the raw bytes
            // are absent could never pass and is skipped.
            if (text.shown != text.bytes) {
                EXPECT_EQ(cell.find(text.bytes), std::string::npos) << cell;
            }
            // The tool tip, rendered as rich text, must equal the cell, so the tip is the cell's
            // text escaped for HTML.
            EXPECT_EQ(renderedAsRichText(item.data(Qt::ToolTipRole).toString()), cell);
        }
    }
}

// A listed name shows its characters visibly; picking it and downloading it asks for its very bytes.
class ListedNamePlainTextTest : public windowtest::ListingTest
{
};

TEST_F(ListedNamePlainTextTest, ListsShowTheCharactersAndRequestsCarryTheBytes)
{
    // The local- prefix keeps the local names apart from the remote ones, so each list's row can
    // be found on its own.
    for (const Hostile& name : renderingCharacters)
        write("work/local-" + name.bytes, "local");
    start();
    std::vector<windowtest::RemoteFile> files;
    for (const Hostile& name : renderingCharacters)
        files.push_back({name.bytes, "5", ""});
    showListing("C:\\data", files);

    auto* remoteList = control<window::FileTable>("RFileList");
    auto* localList = control<window::FileListBox>("LFileList");
    for (const Hostile& name : renderingCharacters) {
        const std::vector<std::string> remote = window::entriesOf(*remoteList);
        // The row is found by its bytes through entriesOf. shownTexts at that same row then gives
        // what the list displays.
        const auto remoteRow = std::find(remote.begin(), remote.end(), name.bytes) - remote.begin();
        ASSERT_LT(remoteRow, static_cast<long>(remote.size())) << name.shown;
        EXPECT_EQ(testsupport::shownTexts(*remoteList)[static_cast<std::size_t>(remoteRow)], name.shown);
        const std::vector<std::string> local = window::entriesOf(*localList);
        const auto localRow = std::find(local.begin(), local.end(), "local-" + name.bytes) - local.begin();
        ASSERT_LT(localRow, static_cast<long>(local.size())) << name.shown;
        EXPECT_EQ(testsupport::shownTexts(*localList)[static_cast<std::size_t>(localRow)],
                  "local-" + name.shown);

        clickRemoteFile(name.bytes);
        // The filename box shows the escaped path, while the request below must still carry the
        // raw bytes.
        EXPECT_EQ(control<window::TextBox>("RFilename")->text().toStdString(), "C:\\data\\" + name.shown);
        click("Download");
        // Each Download sends exactly one request, and taking it leaves none over for the next
        // name.
        const std::vector<std::string> sent = takeRequests();
        ASSERT_EQ(sent.size(), 1u) << name.shown;
        EXPECT_NE(sent[0].find("FromPath=C:\\data\\" + name.bytes + "\r\n"), std::string::npos) << sent[0];
        EXPECT_NE(sent[0].find("ToPath=C:\\work\\" + name.bytes + "\r\n"), std::string::npos) << sent[0];
    }
    EXPECT_TRUE(m_dialogs.shown().empty());
}

} // namespace
