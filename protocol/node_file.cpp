#include "protocol/node_file.h"

#include <cctype>

#include "databank/data.h"
#include "databank/text.h"

namespace protocol {

std::vector<std::string> nodeFileLines(const std::vector<std::string>& databankLines)
{
    std::vector<std::string> lines;
    for (const std::string& line : databankLines) {
        std::size_t start = 0;
        while (start <= line.size()) {
            const std::size_t end = line.find_first_of("\r\n", start);
            const std::size_t stop = end == std::string::npos ? line.size() : end;
            if (stop > start)
                lines.push_back(line.substr(start, stop - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return lines;
}

std::vector<std::string> machineNodeFileLines(const MachineNodeFile& machine)
{
    const auto line = [](const char* key, const std::string& value) {
        return std::string(key) + "=" + value;
    };
    std::vector<std::string> lines{
        line(node_key::Transport, SftpTransport), line(node_key::Host, machine.host),
        line(node_key::Port, std::to_string(machine.port)), line(node_key::User, machine.user)};
    if (!machine.keyFile.empty())
        lines.push_back(line(node_key::KeyFile, machine.keyFile));
    lines.push_back(line(node_key::KnownHostsFile, machine.knownHostsFile));
    for (const auto& [letter, directory] : machine.drives)
        lines.push_back(std::string(node_key::DrivePrefix) + letter + "=" + directory);
    return lines;
}

std::optional<MachineNodeFile> readMachineNodeFile(const std::vector<std::string>& lines)
{
    std::map<std::string, std::string> values;
    MachineNodeFile machine;
    const std::string drivePrefix = databank::upperCase(node_key::DrivePrefix);
    for (const std::string& line : lines) {
        if (line.find('=') == std::string::npos)
            continue;
        const std::string key = databank::upperCase(databank::Data::KeyOfLine(line));
        const std::string value = databank::Data::ValueOfLine(line);
        if (key.size() == drivePrefix.size() + 1 && key.starts_with(drivePrefix) &&
            std::isalpha(static_cast<unsigned char>(key.back()))) {
            machine.drives.try_emplace(key.back(), value);
            continue;
        }
        values.try_emplace(key, value);
    }
    const auto valueOf = [&](const char* key) {
        const auto found = values.find(databank::upperCase(key));
        return found == values.end() ? std::string() : found->second;
    };
    if (valueOf(node_key::Transport).empty())
        return std::nullopt;
    machine.host = valueOf(node_key::Host);
    machine.user = valueOf(node_key::User);
    machine.keyFile = valueOf(node_key::KeyFile);
    machine.knownHostsFile = valueOf(node_key::KnownHostsFile);
    const std::string port = valueOf(node_key::Port);
    if (!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos)
        machine.port = std::stoi(port);
    return machine;
}

} // namespace protocol
