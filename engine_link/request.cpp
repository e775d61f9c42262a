#include "engine_link/request.h"

#include "databank/data.h"

namespace engine_link {

std::vector<std::pair<std::string, std::string>> Request::entries() const
{
    std::vector<std::pair<std::string, std::string>> result;
    const auto add = [&result](const char* key, const std::optional<std::string>& value) {
        if (value)
            result.emplace_back(key, *value);
    };
    add("ReturnFile", returnFile);
    add("FromName", fromName);
    add("FromPath", fromPath);
    add("ToName", toName);
    add("ToPath", toPath);
    result.emplace_back("moxAction", moxAction);
    return result;
}

Request callDirectory(const std::string& returnFile, std::optional<std::string> node,
                      const std::string& directory)
{
    return Request{.returnFile = returnFile,
                   .fromName = std::nullopt,
                   .fromPath = std::nullopt,
                   .toName = std::move(node),
                   .toPath = directory,
                   .moxAction = "Call_Directory"};
}

std::string writeRequest(databank::Data& data, const Request& request, Guarding guarding)
{
    std::string directory;
    runStep(guarding, [&] { directory = data.Query(databank::Data::LocationDatabank, "VORN_MOX_Input"); });
    std::string name;
    runStep(guarding, [&] { name = data.ClaimNumberedFile(directory); });
    for (const auto& [key, value] : request.entries())
        runStep(guarding, [&] { data.Set(name, key, value); });
    return name;
}

} // namespace engine_link
