/*
 * Builds the list of write kinds the stress campaigns run. Each WriteKind pairs a prepare step
 * that lays down a starting databank or an empty input directory, a write step that makes change
 * number i through databank::Data, and a check that rebuilds the content expected after n writes
 * and compares it with the bytes on disk. The checks read the file with parseDatabank rather than
 * through the library, so they judge what was actually written. The helpers at the end find or
 * clear swap files and other leftovers in TEMP, Data and the input directory.
 */
#include "stress/write_kinds.h"

#include <cstdio>
#include <map>
#include <set>

#include "engine_link/request.h"

namespace stress {

namespace {

using Values = std::map<std::string, std::string>;

constexpr const char* ReturnDatabank = "C:\\Data\\ret";

// Lines every kind starts with: a few kilobytes, so that rewrites and page boundaries matter.
std::string baseLines()
{
    std::string text;
    // Line j takes 23 bytes for one digit, 25 for two and 27 for three, so the 120 lines total 207
    // + 2250 + 567 = 3024 bytes, below the first 4096-byte page.
    for (int j = 1; j <= 120; ++j)
        text += "line" + std::to_string(j) + "=value of line " + std::to_string(j) + "\r\n";
    return text;
}

Values valuesOf(const std::string& lines)
{
    return parseDatabank(lines).values;
}

// Compares the databank with the expected entries: well formed, each key once, the same values.
std::string compare(const Site& site, const Values& expected)
{
    if (!site.exists(DatabankFile))
        return "the databank is missing";
    const ParsedDatabank parsed = parseDatabank(site.read(DatabankFile));
    if (!parsed.fault.empty())
        return parsed.fault;
    // parseDatabank keeps every line in entries but only the first value of each key in values, so
    // unequal sizes mean a repeated key.
    if (parsed.entries.size() != parsed.values.size())
        return "a key stands twice";
    for (const auto& [key, value] : expected) {
        // The has() test is needed because value() gives an empty string for an absent key, which
        // would match an expected empty value; once every expected key is found, the size test
        // below can only catch extra keys.
        if (parsed.value(key) != value || !parsed.has(key))
            return key + "=\"" + parsed.value(key) + "\", expected \"" + value + "\"";
    }
    if (parsed.values.size() != expected.size())
        return std::to_string(parsed.values.size()) + " keys, expected " + std::to_string(expected.size());
    return {};
}

// Eight letters that mostly all differ from one write to the next.
std::string inscribed(std::int64_t i)
{
    // Any i of 0 or less gives the starting value, so the check's inscribed(n - 1) for n = 0
    // yields the base file's value. Every result has eight characters, so an inscription keeps the
    // file's length.
    if (i <= 0)
        return "00000000";
    std::string text;
    auto mixed = static_cast<std::uint64_t>(i) * 2654435761u;
    for (int k = 0; k < 8; ++k, mixed /= 26)
        text += static_cast<char>('a' + mixed % 26);
    return text;
}

// A value longer than the one before, except when i passes a multiple of 64.
std::string longer(std::int64_t i)
{
    // The length is 8 + i % 64 unless the prefix is longer: i = 1 gives "r1-xxxxxx" (9
    // characters), i = 63 gives 71 characters, and i = 64 drops back to "r64-xxxx" (8 characters).
    std::string text = "r" + std::to_string(i) + "-";
    text.resize(static_cast<std::size_t>(8 + i % 64), 'x');
    return text;
}

WriteKind append()
{
    WriteKind kind{"append", 1000000, nullptr, nullptr, nullptr};
    kind.prepare = [](const Site& site) { site.write(DatabankFile, baseLines()); };
    kind.write = [](databank::Data& data, std::int64_t i) {
        data.Set(Databank, "a" + std::to_string(i), "v" + std::to_string(i));
    };
    kind.check = [](const Site& site, std::int64_t n) {
        Values expected = valuesOf(baseLines());
        for (std::int64_t i = 1; i <= n; ++i)
            expected["a" + std::to_string(i)] = "v" + std::to_string(i);
        return compare(site, expected);
    };
    return kind;
}

// insA lies within a page; the value of insB straddles the first page boundary (bytes 4092..4099),
// so that its inscriptions go both ways: one write call or a whole new file.
std::string inscriptionBase()
{
    // Sized so that insB's value starts at byte 4092: everything through the fill line totals 4087
    // bytes, "insB=" adds 5, and the eight letters fill bytes 4092 to 4099. This holds whatever
    // the base lines hold, as long as they stay under that size.
    std::string text = baseLines() + "insA=" + inscribed(0) + "\r\n";
    const std::size_t fillTo = 4092 - std::string("insB=").size();
    const std::size_t fillValue = fillTo - text.size() - std::string("fill=\r\n").size();
    text += "fill=" + std::string(fillValue, 'f') + "\r\n";
    return text + "insB=" + inscribed(0) + "\r\n";
}

WriteKind inscription()
{
    WriteKind kind{"inscription", 1000000, nullptr, nullptr, nullptr};
    kind.prepare = [](const Site& site) { site.write(DatabankFile, inscriptionBase()); };
    kind.write = [](databank::Data& data, std::int64_t i) {
        data.Set(Databank, i % 2 == 1 ? "insA" : "insB", inscribed(i));
    };
    kind.check = [](const Site& site, std::int64_t n) {
        Values expected = valuesOf(inscriptionBase());
        // The last write to each key decides. n = 1 gives insA = inscribed(1) and insB =
        // inscribed(0), n = 2 gives inscribed(1) and inscribed(2), and n = 0 gives the starting
        // value for both.
        expected["insA"] = inscribed(n % 2 == 1 ? n : n - 1);
        expected["insB"] = inscribed(n % 2 == 0 ? n : n - 1);
        return compare(site, expected);
    };
    return kind;
}

WriteKind rewrite()
{
    WriteKind kind{"standard rewrite", 1000000, nullptr, nullptr, nullptr};
    kind.prepare = [](const Site& site) { site.write(DatabankFile, baseLines() + "rw=init\r\n"); };
    // Each write usually lengthens rw, so the new value no longer fits where the old one stood;
    // every 64th write shortens it instead.
    kind.write = [](databank::Data& data, std::int64_t i) { data.Set(Databank, "rw", longer(i)); };
    kind.check = [](const Site& site, std::int64_t n) {
        Values expected = valuesOf(baseLines());
        expected["rw"] = n == 0 ? "init" : longer(n);
        return compare(site, expected);
    };
    return kind;
}

// Write i removes del<i>, so only writes 1 to 300 have a key to remove, which is why removal
// passes this bound where the other kinds pass 1000000.
constexpr int RemovableKeys = 300;

std::string removalBase()
{
    std::string text = baseLines();
    for (int j = 1; j <= RemovableKeys; ++j)
        text += "del" + std::to_string(j) + "=d" + std::to_string(j) + "\r\n";
    return text;
}

WriteKind removal()
{
    WriteKind kind{"removal", RemovableKeys, nullptr, nullptr, nullptr};
    kind.prepare = [](const Site& site) { site.write(DatabankFile, removalBase()); };
    kind.write = [](databank::Data& data, std::int64_t i) {
        data.RemoveEntry(Databank, "del" + std::to_string(i));
    };
    kind.check = [](const Site& site, std::int64_t n) {
        Values expected = valuesOf(removalBase());
        for (std::int64_t i = 1; i <= n; ++i)
            expected.erase("del" + std::to_string(i));
        return compare(site, expected);
    };
    return kind;
}

WriteKind serialAppend()
{
    WriteKind kind{"serial append", 1000000, nullptr, nullptr, nullptr};
    kind.prepare = [](const Site& site) { site.write(DatabankFile, baseLines()); };
    kind.write = [](databank::Data& data, std::int64_t i) {
        // The check expects write i to appear as ser<i> with value s<i>, so the library must
        // number each new entry right after the last one.
        data.AppendSerial(Databank, "ser", "s" + std::to_string(i));
    };
    kind.check = [](const Site& site, std::int64_t n) {
        Values expected = valuesOf(baseLines());
        for (std::int64_t i = 1; i <= n; ++i)
            expected["ser" + std::to_string(i)] = "s" + std::to_string(i);
        return compare(site, expected);
    };
    return kind;
}

constexpr int SerialGroups = 300;

std::string groupsBase()
{
    std::string text = baseLines();
    for (int g = 1; g <= SerialGroups; ++g) {
        for (int j = 1; j <= 3; ++j)
            text += "grp" + std::to_string(g) + "_" + std::to_string(j) + "=m" + std::to_string(j) + "\r\n";
    }
    return text;
}

WriteKind removeAllSerials()
{
    WriteKind kind{"RemoveAllSerials", SerialGroups, nullptr, nullptr, nullptr};
    kind.prepare = [](const Site& site) { site.write(DatabankFile, groupsBase()); };
    kind.write = [](databank::Data& data, std::int64_t i) {
        // Removal works by the prefix "grp<i>_". Its underscore keeps grp1_ from also matching
        // grp10_ to grp19_, whose three members must survive until their own write.
        data.RemoveAllSerials(Databank, "grp" + std::to_string(i) + "_");
    };
    kind.check = [](const Site& site, std::int64_t n) {
        Values expected = valuesOf(groupsBase());
        for (std::int64_t g = 1; g <= n; ++g) {
            for (int j = 1; j <= 3; ++j)
                expected.erase("grp" + std::to_string(g) + "_" + std::to_string(j));
        }
        return compare(site, expected);
    };
    return kind;
}

protocol::Request requestNumber(std::int64_t i)
{
    return protocol::listingRequest(ReturnDatabank, std::nullopt, "C:\\dir" + std::to_string(i));
}

// The request files: exactly requests 1..n complete, and at most one incomplete file holding the
// first entries of a request (a writer stopped while writing it).
std::string checkRequests(const Site& site, std::int64_t n)
{
    // Only the keys of request 0 are used, as the order every request file's entries must follow.
    const auto order = protocol::requestEntries(requestNumber(0));
    std::multiset<std::string> complete;
    int incomplete = 0;
    for (const std::string& name : site.list(InputDirectory)) {
        if (name.front() == '.')
            continue;
        const ParsedDatabank parsed = parseDatabank(site.read(std::string(InputDirectory) + "/" + name));
        if (!parsed.fault.empty())
            return "request " + name + ": " + parsed.fault;
        if (parsed.entries.size() > order.size())
            return "request " + name + " holds " + std::to_string(parsed.entries.size()) + " entries";
        // A file may hold fewer entries than a full request, as when a writer stopped partway, but
        // those it holds must be the first ones in protocol order.
        for (std::size_t k = 0; k < parsed.entries.size(); ++k) {
            if (parsed.entries[k].first != order[k].first)
                return "request " + name + ": entry " + std::to_string(k + 1) + " is " +
                       parsed.entries[k].first;
        }
        // A file holding moxAction counts as complete and is known by its ToPath. Because the
        // collection is a multiset, a request written twice shows up as a mismatch against
        // expected.
        if (parsed.has("moxAction"))
            complete.insert(parsed.value("ToPath"));
        else
            ++incomplete;
    }
    std::multiset<std::string> expected;
    for (std::int64_t i = 1; i <= n; ++i)
        expected.insert(*requestNumber(i).toPath);
    if (complete != expected)
        return std::to_string(complete.size()) + " complete requests, expected " + std::to_string(n);
    if (incomplete > 1)
        return std::to_string(incomplete) + " incomplete requests";
    return {};
}

WriteKind requestWriting()
{
    WriteKind kind{"request writing", 1000000, nullptr, nullptr, nullptr};
    kind.prepare = [](const Site& site) {
        // Emptying the input directory gives every run a clean start. The .keep entry keeps the
        // directory present and is skipped by the dot test when counting.
        for (const std::string& name : site.list(InputDirectory))
            site.remove(std::string(InputDirectory) + "/" + name);
        site.write(std::string(InputDirectory) + "/.keep", "");
    };
    kind.write = [](databank::Data& data, std::int64_t i) {
        engine_link::writeRequest(data, requestNumber(i), engine_link::Guarding::Unguarded);
    };
    kind.check = checkRequests;
    return kind;
}

} // namespace

std::vector<WriteKind> writeKinds()
{
    return {append(),       inscription(),      rewrite(),       removal(),
            serialAppend(), removeAllSerials(), requestWriting()};
}

std::vector<std::string> swapFilesLeft(const Site& site)
{
    std::vector<std::string> left;
    for (const std::string& name : site.list("TEMP")) {
        if (name.starts_with("DSP.") && name.ends_with(".TMP"))
            left.push_back(name);
    }
    return left;
}

int clearAbandonedRequestSwaps(const Site& site)
{
    int cleared = 0;
    for (const std::string& name : swapFilesLeft(site)) {
        // Only the swap files whose names start with DSP.in. are removed, and the count of those
        // is returned.
        if (name.starts_with("DSP.in.")) {
            site.remove("TEMP/" + name);
            ++cleared;
        }
    }
    return cleared;
}

int clearLeftovers(const Site& site)
{
    int cleared = 0;
    for (const std::string& name : site.list("TEMP")) {
        // In TEMP, DSP. files without the .TMP ending are removed; in Data and the input
        // directory, any name ending in .new is removed. The total removed is returned.
        if (name.starts_with("DSP.") && !name.ends_with(".TMP")) {
            site.remove("TEMP/" + name);
            ++cleared;
        }
    }
    for (const std::string directory : {"Data", InputDirectory}) {
        for (const std::string& name : site.list(directory)) {
            if (name.ends_with(".new")) {
                site.remove(directory + "/" + name);
                ++cleared;
            }
        }
    }
    return cleared;
}

} // namespace stress
