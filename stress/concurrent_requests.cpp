// Concurrent requests: random Copy, Rename and Delete requests (and a few listings) over six names
// in two folders on two local nodes, written in batches into the input directory as the window
// writes them and carried out by an engine whose cluster settings allow four transfers at once; the
// same requests carried out one by one (each written and carried out in a pass of its own) by a
// second engine, allowed one transfer at a time, on a copy of the starting trees. Paths and node
// names come in either letter case, as local nodes take them. After every batch:
// - the trees of the two are equal (names, sizes, contents) and hold no partial file;
// - each request of the batch was answered exactly once ("request N done" once in the batch's log
//   for each request written as N: the spool reuses numbers, so the lines are counted per batch),
//   got one id of its own in the states databank and ended there done or failed, as it did one by
//   one, with the same reason;
// - each failure gave one message box (taken as the window takes them) and nothing is left waiting
//   or rejected;
// - the return databank shows the newest listing asked for, as that directory stands now.
// Some files are several MiB, so that copies overlap in time. The first batch with a violation ends
// the campaign, printing its requests.
// Arguments: requests (default 300), seconds (no batch starts after them), seed (random unless
// given; printed first, so that a run can be replayed with the same requests).

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "databank/text.h"
#include "engine/engine.h"
#include "engine/engine_config.h"
#include "engine/engine_log.h"
#include "engine/partial_files.h"
#include "engine_link/request.h"
#include "platform/clock.h"
#include "protocol/request.h"
#include "protocol/request_states.h"
#include "protocol/return_databank.h"
#include "stress/stress_support.h"

namespace {

using namespace stress;
namespace fs = std::filesystem;

constexpr const char* ReturnDatabank = "C:\\Data\\ret";
const std::array<std::string, 2> Nodes{"node-a", "node-b"};
const std::array<std::string, 2> Folders{"Alpha", "Beta"};
constexpr int Names = 6;
constexpr int BatchMost = 16;
constexpr std::size_t BlockBytes = 64 << 10;
// Of the files planted at the start, this share is large: 4 to 12 MiB.
constexpr int LargePercent = 40;
// How long the states databank may lag behind the end of a batch (its writes are throttled).
constexpr double StatesPatienceSeconds = 5;

std::string nameOf(int i)
{
    return "file" + std::to_string(i) + ".dat";
}

// The text with each letter's case flipped at random, now and then: local nodes find names and
// nodes regardless of case, so the engine must take "C:\alpha\FILE1.dat" for "C:\Alpha\file1.dat".
std::string inSomeCase(std::mt19937_64& random, std::string text)
{
    if (random() % 5 != 0)
        return text;
    for (char& c : text) {
        if (random() % 2 == 0)
            c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c)
                                                                              : std::toupper(c));
    }
    return text;
}

class RequestMaker
{
  public:
    explicit RequestMaker(std::uint64_t seed) : m_random(seed) {}

    protocol::Request next()
    {
        const int roll = static_cast<int>(m_random() % 100);
        if (roll < 45) {
            // Each draw a statement of its own, so that a seed gives the same requests whatever
            // order a compiler evaluates arguments in.
            const std::string fromNode = node();
            const std::string fromPath = path();
            const std::string toNode = node();
            const std::string toPath = path();
            // A copy from one node to another, as the window asks for it (both nodes local here).
            protocol::Request copy =
                protocol::uploadRequest(ReturnDatabank, fromNode, fromPath, toNode, toPath);
            copy.overwrite = m_random() % 3 != 0 ? protocol::OverwriteChoice::Replace : protocol::OverwriteChoice::Refuse;
            return copy;
        }
        if (roll < 70) {
            const std::string onNode = node();
            const std::string fromPath = path();
            protocol::Request rename =
                protocol::remoteRenameRequest(ReturnDatabank, onNode, fromPath, path());
            rename.overwrite = m_random() % 3 == 0 ? protocol::OverwriteChoice::Replace : protocol::OverwriteChoice::Refuse;
            return rename;
        }
        if (roll < 85) {
            const std::string onNode = node();
            return protocol::deleteRequest(ReturnDatabank, onNode, path());
        }
        const std::string onNode = node();
        return protocol::listingRequest(ReturnDatabank, onNode, "C:\\" + inSomeCase(m_random, folder()));
    }
    std::size_t batchSize() { return 1 + m_random() % BatchMost; }

  private:
    std::string node() { return inSomeCase(m_random, Nodes[m_random() % Nodes.size()]); }
    std::string folder() { return Folders[m_random() % Folders.size()]; }
    std::string path()
    {
        const std::string folderName = folder();
        return "C:\\" +
               inSomeCase(m_random, folderName + "\\" + nameOf(static_cast<int>(m_random() % Names)));
    }

    std::mt19937_64 m_random;
};

// The starting files: by node, then by path below the node's drive ("Alpha/file1.dat").
using Trees = std::map<std::string, std::map<std::string, std::string>>;

Trees plantedTrees(std::uint64_t seed)
{
    std::mt19937_64 random(seed ^ 0x9e3779b97f4a7c15ULL);
    Trees trees;
    for (const std::string& node : Nodes) {
        for (const std::string& folder : Folders) {
            for (int i = 0; i < Names; ++i) {
                if (random() % 2 == 0)
                    continue;
                const bool large = static_cast<int>(random() % 100) < LargePercent;
                const std::size_t size = large ? (4u << 20) + random() % (8u << 20)
                                               : static_cast<std::size_t>(random() % (64 << 10));
                // A random block of its own, repeated, each repetition opened by its number: every
                // file and every block of it differs from all others, at little cost.
                std::string block(BlockBytes, '\0');
                for (char& c : block)
                    c = static_cast<char>(random());
                std::string bytes;
                bytes.reserve(size);
                for (std::uint64_t n = 0; bytes.size() < size; ++n) {
                    std::memcpy(block.data(), &n, sizeof n);
                    bytes.append(block, 0, std::min(block.size(), size - bytes.size()));
                }
                trees[node][folder + "/" + nameOf(i)] = std::move(bytes);
            }
        }
    }
    return trees;
}

// How a request ended, as the states databank and the message boxes tell it.
struct Ending
{
    std::string spool;
    std::optional<protocol::RequestPhase> phase; // none: the states databank never showed it
    std::string reason;
};

std::string phaseText(const std::optional<protocol::RequestPhase>& phase)
{
    return phase ? protocol::phaseName(*phase) : "unseen";
}

std::string describe(const protocol::Request& request)
{
    std::string text = protocol::actionName(request.action);
    for (const auto& [key, value] : protocol::requestEntries(request)) {
        if (key != protocol::request_key::ReturnFile && key != protocol::request_key::MoxAction)
            text += " " + key + "=" + value;
    }
    return text;
}

// One desk: a site of its own with an engine over it, two local nodes node-a and node-b whose drives
// C: are folders of the site, and the window's part (requests written into C:\Data\in, message
// boxes taken from the return databank C:\Data\ret).
class Desk
{
  public:
    Desk(const std::string& name, int transfersAtOnce, const Trees& trees)
        : m_name(name), m_onWorkers(transfersAtOnce > 1)
    {
        m_site.write("FileLoc", "Temporary path=C:\\TEMP\r\nVORN_MOX_Input=C:\\Data\\in\r\n"
                                "VORN_MOX_Return=C:\\Data\\ret\r\nOLMK Settings=C:\\Data\\settings\r\n"
                                "OLMK Cluster Nodes=C:\\Data\\nodes\r\n");
        // Where the user says how many transfers may run at once.
        m_site.write("Data/settings",
                     "Describtion=local-pc\r\nTransfers At Once=" + std::to_string(transfersAtOnce) + "\r\n");
        m_site.write("Data/in/.keep", "");
        for (const std::string& node : Nodes) {
            m_site.write("Data/nodes/" + node, "Drive C=" + nodeRoot(node) + "\r\n");
            for (const std::string& folder : Folders)
                fs::create_directories(nodeRoot(node) + "/" + folder);
            for (const auto& [path, bytes] : trees.at(node))
                testsupport::TempPrefix::writeFile(nodeRoot(node) + "/" + path, bytes);
        }
        m_library = std::make_unique<Library>(m_site, m_clock);
        m_config = engine::readEngineConfig(m_library->data());
        m_log = std::make_unique<engine::EngineLog>(m_library->hostFiles(), m_clock, "C:\\Data\\engine.log",
                                                    m_logText);
        m_engine = std::make_unique<engine::Engine>(m_library->data(), m_config, *m_log);
    }

    const std::string& name() const { return m_name; }
    const std::string& prefix() const { return m_site.prefix(); }
    std::string nodeRoot(const std::string& node) const { return m_site.host("cluster/" + node); }

    // Carries out requests, all written before the engine looks (together) or each written and
    // carried out before the next is written; gives each request's ending, in order. What the engine
    // owes each request is checked here.
    std::vector<Ending> carryOut(const std::vector<protocol::Request>& requests, bool together,
                                 Figures& figures)
    {
        const std::size_t logStart = m_logText.str().size();
        std::vector<std::string> spools;
        for (const protocol::Request& request : requests) {
            spools.push_back(write(request));
            if (!together)
                passUntilNoneWaits(figures);
        }
        if (together)
            passUntilNoneWaits(figures);

        std::vector<Ending> endings = endingsOf(spools, figures);
        checkAnsweredOnce(m_logText.str().substr(logStart), spools, figures);
        checkMessages(endings, figures);
        if (!m_site.list("Data/rejected").empty())
            figures.violation(m_name + ": a request was rejected");
        return endings;
    }

    // Whether the return databank shows the listing of directory (the newest one asked for) as the
    // directory now stands.
    void checkListing(const std::string& node, const std::string& directory, Figures& figures)
    {
        protocol::ReturnReader reader(m_library->data(), ReturnDatabank);
        const protocol::ListingVersion listing = reader.listing();
        using namespace protocol::return_key;
        if (!databank::equalsIgnoringCase(listing.value(CurrentNode), node) ||
            !databank::equalsIgnoringCase(listing.value(CurrentDir), directory)) {
            figures.violation(m_name + ": the return databank shows " + listing.value(CurrentNode) + " " +
                              listing.value(CurrentDir) + ", not the newest listing asked for, " + node +
                              " " + directory);
            return;
        }
        std::map<std::string, std::string> shown;
        for (std::size_t n = 1; !listing.value(File, n).empty(); ++n)
            shown[listing.value(File, n)] = listing.value(ByteSize, n);
        std::map<std::string, std::string> there;
        for (const auto& entry : fs::directory_iterator(nodeRoot(node) + "/" + directory.substr(3)))
            there[entry.path().filename().string()] = std::to_string(entry.file_size());
        if (shown != there)
            figures.violation(m_name + ": the listing of " + node + " " + directory + " shows " +
                              std::to_string(shown.size()) + " entries, the directory holds " +
                              std::to_string(there.size()) + " (or their sizes differ)");
    }

  private:
    std::string write(const protocol::Request& request)
    {
        const engine_link::WrittenRequest written =
            engine_link::writeRequest(m_library->data(), request, engine_link::Guarding::Unguarded);
        if (!written.whole())
            throw std::runtime_error("cannot write a request: " + written.failure);
        return written.name.substr(written.name.find_last_of("\\/") + 1);
    }

    std::size_t waiting() const
    {
        std::size_t requests = 0;
        for (const std::string& name : m_site.list("Data/in"))
            requests += name.front() == '.' ? 0 : 1;
        return requests;
    }

    // The desk with several transfers at once runs the engine's loop as mox-engine does, transfers on
    // workers; the reference desk carries out one request after another.
    bool look()
    {
        if (!m_onWorkers) {
            m_engine->pass();
            return false;
        }
        const bool running = m_engine->step();
        if (running)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return running;
    }

    void passUntilNoneWaits(Figures& figures)
    {
        const auto started = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
            const bool running = look();
            if (!running && waiting() == 0)
                return;
        }
        figures.violation(m_name + ": " + std::to_string(waiting()) + " requests still wait after 60 s");
    }

    // The requests of this batch in the states databank: the ids above those of earlier batches,
    // each spool number's in the order its requests were written. The databank is written at most a
    // few times a second, so the engine is given passes until it shows every one of them ended.
    std::vector<Ending> endingsOf(const std::vector<std::string>& spools, Figures& figures)
    {
        const auto started = std::chrono::steady_clock::now();
        std::vector<const protocol::RequestState*> fresh;
        protocol::RequestStates states;
        for (;;) {
            states = protocol::readStates(m_library->data(), m_config.statesPath());
            fresh.clear();
            bool allEnded = true;
            for (const protocol::RequestState& state : states.requests) {
                if (state.id <= m_lastId)
                    continue;
                fresh.push_back(&state);
                allEnded = allEnded && protocol::isFinished(state.phase);
            }
            const double waited =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if ((allEnded && fresh.size() >= spools.size()) || waited > StatesPatienceSeconds)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            look();
        }
        if (fresh.size() != spools.size())
            figures.violation(m_name + ": the states databank shows " + std::to_string(fresh.size()) +
                              " new requests for a batch of " + std::to_string(spools.size()));
        std::map<std::string, std::vector<const protocol::RequestState*>> bySpool;
        for (const protocol::RequestState* state : fresh) {
            bySpool[state->spoolNumber].push_back(state);
            m_lastId = std::max(m_lastId, state->id);
        }
        std::map<std::string, std::size_t> taken;
        std::vector<Ending> endings;
        for (const std::string& spool : spools) {
            Ending ending{spool, std::nullopt, ""};
            const auto& ofSpool = bySpool[spool];
            const std::size_t index = taken[spool]++;
            if (index < ofSpool.size()) {
                ending.phase = ofSpool[index]->phase;
                ending.reason = ofSpool[index]->reason;
            }
            if (ending.phase != protocol::RequestPhase::Done &&
                ending.phase != protocol::RequestPhase::Failed)
                figures.violation(m_name + ": request " + spool + " ended " + phaseText(ending.phase) +
                                  ", neither done nor failed");
            endings.push_back(ending);
        }
        return endings;
    }

    // Each request written as N gives one "request N done" line, whatever the batch: the spool
    // reuses numbers, so they are counted within the batch's part of the log.
    void checkAnsweredOnce(const std::string& log, const std::vector<std::string>& spools, Figures& figures)
    {
        static const std::regex doneLine(R"(request (\d+) done$)");
        std::map<std::string, int> answered;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            std::smatch match;
            if (std::regex_search(line, match, doneLine))
                ++answered[match[1]];
        }
        std::map<std::string, int> written;
        for (const std::string& spool : spools)
            ++written[spool];
        for (const auto& [spool, count] : written) {
            if (answered[spool] != count)
                figures.violation(m_name + ": " + std::to_string(count) + " requests written as " + spool +
                                  " were answered " + std::to_string(answered[spool]) + " times");
        }
        for (const auto& [spool, count] : answered) {
            if (!written.contains(spool))
                figures.violation(m_name + ": request " + spool +
                                  " answered though not written in the batch");
        }
    }

    // Takes the message boxes as the window does, one at a time, each marked shown before the engine
    // writes the next; they are the failures' reasons, one each.
    void checkMessages(const std::vector<Ending>& endings, Figures& figures)
    {
        protocol::ReturnReader reader(m_library->data(), ReturnDatabank);
        std::vector<std::string> messages;
        for (int idle = 0; idle < 2;) {
            if (reader.messageWaiting()) {
                messages.push_back(reader.messageText());
                reader.messageShown();
                idle = 0;
            } else {
                ++idle;
            }
            look();
        }
        std::vector<std::string> reasons;
        for (const Ending& ending : endings) {
            if (ending.phase == protocol::RequestPhase::Failed)
                reasons.push_back(databank::trimBlanks(ending.reason));
        }
        // Set leaves a value that differs from the one recorded in letter case alone as it stands,
        // so a message box after one that differed only so shows the earlier one's letters.
        for (auto* texts : {&messages, &reasons}) {
            for (std::string& text : *texts)
                text = databank::upperCase(text);
        }
        std::sort(messages.begin(), messages.end());
        std::sort(reasons.begin(), reasons.end());
        if (messages != reasons) {
            std::string text = m_name + ": the message boxes are not the failed requests' reasons:";
            for (const std::string& message : messages)
                text += "\n    message \"" + message + "\"";
            for (const std::string& reason : reasons)
                text += "\n    reason \"" + reason + "\"";
            figures.violation(text);
        }
        figures.add("message boxes " + m_name, static_cast<std::int64_t>(messages.size()));
    }

    std::string m_name;
    Site m_site;
    platform::SystemClock m_clock;
    std::unique_ptr<Library> m_library;
    engine::EngineConfig m_config;
    std::ostringstream m_logText;
    std::unique_ptr<engine::EngineLog> m_log;
    bool m_onWorkers;
    std::unique_ptr<engine::Engine> m_engine;
    std::uint64_t m_lastId = 0;
};

// Every entry below a node's drive by path: a file's size, or -1 for a directory.
std::map<std::string, std::int64_t> entriesBelow(const std::string& root)
{
    std::map<std::string, std::int64_t> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        entries[relative] = entry.is_directory() ? -1 : static_cast<std::int64_t>(entry.file_size());
    }
    return entries;
}

bool sameContents(const std::string& a, const std::string& b)
{
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    std::string blockA(1 << 20, '\0');
    std::string blockB(1 << 20, '\0');
    while (first && second) {
        first.read(blockA.data(), static_cast<std::streamsize>(blockA.size()));
        second.read(blockB.data(), static_cast<std::streamsize>(blockB.size()));
        if (first.gcount() != second.gcount() ||
            std::memcmp(blockA.data(), blockB.data(), static_cast<std::size_t>(first.gcount())) != 0)
            return false;
    }
    return first.eof() && second.eof();
}

void checkTrees(const Desk& together, const Desk& oneByOne, Figures& figures)
{
    for (const std::string& node : Nodes) {
        const auto a = entriesBelow(together.nodeRoot(node));
        const auto b = entriesBelow(oneByOne.nodeRoot(node));
        for (const auto* entries : {&a, &b}) {
            for (const auto& [path, size] : *entries) {
                if (engine::PartialFiles::isPartialName(fs::path(path).filename().string()))
                    figures.violation((entries == &a ? together : oneByOne).name() +
                                      ": a partial file is left: " + node + " " + path);
            }
        }
        for (const auto& [path, size] : a) {
            const auto other = b.find(path);
            if (other == b.end())
                figures.violation("only " + together.name() + " has " + node + " " + path);
            else if (other->second != size)
                figures.violation(node + " " + path + " is " + std::to_string(size) + " bytes " +
                                  together.name() + ", " + std::to_string(other->second) + " " +
                                  oneByOne.name());
            else if (size >= 0 && !sameContents(together.nodeRoot(node) + "/" + path,
                                                oneByOne.nodeRoot(node) + "/" + path))
                figures.violation(node + " " + path + " has other contents " + together.name());
        }
        for (const auto& [path, size] : b) {
            if (!a.contains(path))
                figures.violation("only " + oneByOne.name() + " has " + node + " " + path);
        }
    }
}

// The one of names that text gives in some letter case.
std::string spelledAs(const std::array<std::string, 2>& names, const std::string& text)
{
    for (const std::string& name : names) {
        if (databank::equalsIgnoringCase(name, text))
            return name;
    }
    throw std::logic_error("no name like " + text);
}

// A reason as it would read on either desk: the host folders of each differ.
std::string sameOnEither(std::string reason, const Desk& desk)
{
    for (std::size_t at; (at = reason.find(desk.prefix())) != std::string::npos;)
        reason.replace(at, desk.prefix().size(), "<prefix>");
    return reason;
}

} // namespace

int main(int argc, char** argv)
{
    const Scale scale = Scale::fromArguments(argc, argv, 300);
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : std::random_device()();
    std::cout << "concurrent_requests: seed " << seed << " (replay: " << argv[0] << " " << scale.runs << " "
              << (argc > 2 ? argv[2] : "1e9") << " " << seed << ")" << std::endl;
    Figures figures("concurrent_requests");

    const Trees trees = plantedTrees(seed);
    Desk together("four at once", 4, trees);
    Desk oneByOne("one by one", 1, trees);
    RequestMaker maker(seed);
    std::optional<std::pair<std::string, std::string>> newestListing;
    double togetherSeconds = 0;
    double oneByOneSeconds = 0;

    std::int64_t done = 0;
    for (std::int64_t batch = 1; scale.more(done); ++batch) {
        std::vector<protocol::Request> requests;
        for (std::size_t n = maker.batchSize();
             n > 0 && done + static_cast<std::int64_t>(requests.size()) < scale.runs; --n)
            requests.push_back(maker.next());

        double started = monotonicNow();
        const std::vector<Ending> endings = together.carryOut(requests, true, figures);
        togetherSeconds += monotonicNow() - started;
        started = monotonicNow();
        const std::vector<Ending> expected = oneByOne.carryOut(requests, false, figures);
        oneByOneSeconds += monotonicNow() - started;

        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (endings[i].phase != expected[i].phase ||
                sameOnEither(endings[i].reason, together) != sameOnEither(expected[i].reason, oneByOne))
                figures.violation("request " + std::to_string(i + 1) + " of batch " + std::to_string(batch) +
                                  " (" + describe(requests[i]) + ") ended " + phaseText(endings[i].phase) +
                                  " \"" + endings[i].reason + "\" four at once, " +
                                  phaseText(expected[i].phase) + " \"" + expected[i].reason +
                                  "\" one by one");
            if (requests[i].action == protocol::Action::CallDirectory)
                newestListing.emplace(spelledAs(Nodes, *requests[i].toName),
                                      "C:\\" + spelledAs(Folders, requests[i].toPath->substr(3)));
            figures.add(std::string(protocol::actionName(requests[i].action)) +
                        (expected[i].phase == protocol::RequestPhase::Done ? " done" : " failed"));
        }
        checkTrees(together, oneByOne, figures);
        if (newestListing) {
            together.checkListing(newestListing->first, newestListing->second, figures);
            oneByOne.checkListing(newestListing->first, newestListing->second, figures);
        }
        done += static_cast<std::int64_t>(requests.size());
        figures.add("batches");
        if (figures.violations() > 0) {
            std::cout << "concurrent_requests: batch " << batch << " (seed " << seed << "), spool numbers "
                      << "four at once:" << std::endl;
            for (std::size_t i = 0; i < requests.size(); ++i)
                std::cout << "  " << endings[i].spool << ": " << describe(requests[i]) << std::endl;
            break;
        }
    }
    figures.add("requests", done);
    figures.add("ms four at once", static_cast<std::int64_t>(togetherSeconds * 1000));
    figures.add("ms one by one", static_cast<std::int64_t>(oneByOneSeconds * 1000));
    return figures.finish();
}
