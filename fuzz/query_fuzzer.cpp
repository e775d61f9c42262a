// Query against the lookup rules: a random databank file (or none) and random keys. The first entry
// of the key gives its trimmed value; an entry found with an empty value is removed from the file.
// A second key is read under another spelling of the databank's name, and the first key again, so
// that the caches answer from what the first reads left there.

#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/support/databank_model.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_site.h"

using namespace fuzzsupport;

namespace {

void checkQuery(FreshData& fresh, DatabankModel& model, const std::string& name, const std::string& key)
{
    const std::string expected = model.query(key);
    const std::string value = fresh.data.Query(name, key);
    const FuzzSite& site = FuzzSite::instance();
    FUZZ_REQUIRE(value == expected,
                 "Query of " + shown(key) + " gave " + shown(value) + ", expected " + shown(expected));
    const auto bytes = site.read("bank");
    FUZZ_REQUIRE(bytes == model.bytes(), "after Query of " + shown(key) + " the file holds " +
                                             (bytes ? shown(*bytes) : "nothing") + ", expected " +
                                             (model.bytes() ? shown(*model.bytes()) : "nothing"));
    FUZZ_REQUIRE(site.leftovers("bank").empty(), "Query left files behind:" + site.leftovers("bank"));
    FUZZ_REQUIRE(fresh.files.fileNumbers().lowestFree() == 1, "Query closed its files");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string key = input.ConsumeRandomLengthString(24);
    const std::string otherKey = input.ConsumeRandomLengthString(24);
    const bool present = input.ConsumeBool();
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    const FuzzSite& site = FuzzSite::instance();
    site.reset();
    if (present)
        site.write("bank", bytes);
    DatabankModel model(present ? std::optional(bytes) : std::nullopt);
    FreshData fresh;
    checkQuery(fresh, model, "C:\\db\\bank", key);
    checkQuery(fresh, model, "c:\\DB\\Bank", otherKey);
    checkQuery(fresh, model, "C:\\db\\bank", key);
    return 0;
}
