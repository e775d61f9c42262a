// Set, RemoveEntry and Query against a model of one databank. The input is a starting file (none,
// raw bytes, or lines ended by CR LF) and a sequence of operations; after each the file must hold
// exactly the model's bytes (a Query answered by the caches may leave an empty entry in place),
// Query must give the model's value (in any letter case), refused arguments must fail with
// InvalidArgument and change nothing, and no swap or new file may be left behind. Writes by
// "another program" in between make the caches notice changes through the file's stamp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/support/databank_model.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_site.h"
#include "fuzz/support/reference_lines.h"
#include "platform/failure.h"

using namespace fuzzsupport;

namespace {

// Two spellings of one databank: the caches and the name memo see two names.
const char* const Names[] = {"C:\\db\\bank", "c:\\DB\\Bank"};
// Texts that make keys and values meet each other more often than random bytes do.
const char* const Words[] = {"k",   "K ",  " k", "Old", "OLD", "old = x", "a",    "ab",  "abc",
                             "YES", "yes", " ",  "",    "=",   "a=b",     "x\ny", "v\r", "New"};

std::string textFrom(FuzzedDataProvider& input)
{
    if (input.ConsumeBool())
        return Words[input.ConsumeIntegralInRange<std::size_t>(0, std::size(Words) - 1)];
    return input.ConsumeRandomLengthString(12);
}

std::optional<std::string> startingFile(FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
        return std::nullopt;
    case 1:
        return input.ConsumeRandomLengthString(200);
    default:
        std::vector<std::string> lines(input.ConsumeIntegralInRange(0, 8));
        for (std::string& line : lines)
            line = textFrom(input) + (input.ConsumeBool() ? "=" + textFrom(input) : "");
        return withCrLf(lines);
    }
}

std::string described(const std::optional<std::string>& bytes)
{
    return bytes ? shown(*bytes) : "no file";
}

class Run
{
  public:
    explicit Run(std::optional<std::string> start) : m_model(start)
    {
        m_site.reset();
        if (start)
            m_site.write("bank", *start);
    }

    void set(const std::string& name, const std::string& key, const std::string& value, bool asRemoveEntry)
    {
        const std::string what =
            (asRemoveEntry ? "RemoveEntry of " : "Set of ") + shown(key) + " to " + shown(value);
        const bool allowed = m_model.set(key, value);
        bool refused = false;
        try {
            if (asRemoveEntry)
                m_fresh.data.RemoveEntry(name, key);
            else
                m_fresh.data.Set(name, key, value);
        } catch (const platform::Failure& failure) {
            FUZZ_REQUIRE(failure.kind() == platform::FailureKind::InvalidArgument,
                         what + " failed: " + failure.what());
            refused = true;
        }
        FUZZ_REQUIRE(refused == !allowed, what + (refused ? " was refused" : " was not refused"));
        checkFile(what);
    }

    void query(const std::string& name, const std::string& key)
    {
        const std::string what = "Query of " + shown(key);
        const std::optional<std::string> before = m_model.bytes();
        const std::string expected = m_model.query(key);
        const std::string value = m_fresh.data.Query(name, key);
        // The write cache answers with the value last Set as it was passed, also when that Set found
        // it in the file already, as letter case is ignored there: the file may hold it in another case.
        FUZZ_REQUIRE(upper(value) == upper(expected),
                     what + " gave " + shown(value) + ", expected " + shown(expected));
        // A read that the caches answer gives the same value without reading the file, and so
        // leaves an entry with an empty value in it until a read of the file meets it.
        if (m_model.bytes() != before && m_site.read("bank") == before)
            m_model.replace(before);
        checkFile(what);
    }

    void writeAsAnotherProgram(const std::string& bytes)
    {
        m_site.write("bank", bytes);
        m_model.replace(bytes);
    }

  private:
    void checkFile(const std::string& what)
    {
        const auto bytes = m_site.read("bank");
        FUZZ_REQUIRE(bytes == m_model.bytes(), "after " + what + " the file holds " + described(bytes) +
                                                   ", expected " + described(m_model.bytes()));
        FUZZ_REQUIRE(m_site.leftovers("bank").empty(),
                     what + " left files behind:" + m_site.leftovers("bank"));
        FUZZ_REQUIRE(m_fresh.files.fileNumbers().lowestFree() == 1, what + " closed its files");
    }

    const FuzzSite& m_site = FuzzSite::instance();
    DatabankModel m_model;
    FreshData m_fresh;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Run run(startingFile(input));
    for (int step = 0; step < 24 && input.remaining_bytes() > 0; ++step) {
        const std::string name = Names[input.ConsumeIntegralInRange(0, 1)];
        switch (input.ConsumeIntegralInRange(0, 9)) {
        case 0:
        case 1:
        case 2:
        case 3: {
            const std::string key = textFrom(input);
            run.set(name, key, textFrom(input), false);
            break;
        }
        case 4:
            run.set(name, textFrom(input), "", true);
            break;
        case 5:
            run.writeAsAnotherProgram(input.ConsumeRandomLengthString(60));
            break;
        default:
            run.query(name, textFrom(input));
        }
    }
    return 0;
}
